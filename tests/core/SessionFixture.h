#pragma once

#include "DmFixture.h"
#include "MessageBox.h"
#include "savekit.h"

#include <optional>

// What an action outside the operator's rights says; spelled out here, not
// taken from the program, so that a changed wording fails.
inline const QString Refusal = QStringLiteral("Недостаточно прав для выполнения операции.");

// The data module's fixture, on workstation "test: OM", with every message
// box's text kept; questions are also kept apart and answered Yes, or No
// while answerYes is false; other boxes are answered Ok. A test of changed
// rows sets reloadAnswer: the question that offers to read a row again is
// then answered by it, every other question Yes.
struct SessionFixture : DmFixture {
    QStringList messages;
    QStringList questions;
    bool answerYes = true;
    std::optional<bool> reloadAnswer;

    void SetUp() override
    {
        DmFixture::SetUp();
        WorkstationName = "test: OM";
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            questions << r.text;
            if (reloadAnswer && r.text.contains(RowReloadQuestion))
                return *reloadAnswer ? QMessageBox::Yes : QMessageBox::No;
            return answerYes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
        SetMessageResponder(nullptr);
        WorkstationName.clear();
        DmFixture::TearDown();
    }

    // A second connection, as another workstation sees the database.
    std::unique_ptr<dbkit::Database> other() const { return file.connect(); }

    static QVariant readValue(dbkit::Database& db, const QString& sql)
    {
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
        return dbkit::selectValue(db, tr, sql);
    }
};
