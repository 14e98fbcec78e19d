#pragma once

#include "DmFixture.h"
#include "MessageBox.h"

// The data module's fixture, on workstation "test: OM", with every message
// box answered with Ok and its text kept.
struct SessionFixture : DmFixture {
    QStringList messages;

    void SetUp() override
    {
        DmFixture::SetUp();
        WorkstationName = "test: OM";
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            return QMessageBox::Ok;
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
