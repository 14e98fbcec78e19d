// What an operator types into the personnel windows' fields, key by key:
// token codes on the Russian layout or with Cyrillic look-alikes, and
// characters the database cannot store.
#include "ModalRunner.h"
#include "Operator.h"
#include "SessionFixture.h"

#include "Query.h"
#include "Sql.h"
#include "Transaction.h"

#include "arc_tokens.h"
#include "ed_firm.h"
#include "edVisitor.h"
#include "ed_token_func.h"
#include "ed_user.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "testtoken.h"
#include "tokencodes.h"
#include "tokens.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The code as typed on the Russian layout without looking at it.
QString russianKeys(const QString& code)
{
    QString typed = code;
    const QString latin = "ABCDEF", keys = "фисвуа";
    for (QChar& c : typed)
        if (const int i = latin.indexOf(c); i >= 0)
            c = keys.at(i);
    return typed;
}

// The code copied by eye: A, B, C and E written in Cyrillic capitals.
QString lookAlikes(const QString& code)
{
    QString typed = code;
    const QString latin = "ABCE", cyrillic = "АВСЕ";
    for (QChar& c : typed)
        if (const int i = latin.indexOf(c); i >= 0)
            c = cyrillic.at(i);
    return typed;
}

struct TextInput : SessionFixture {
    // Every hex letter in it, the check byte too.
    const QString code = TokenCodeWithCrc("01ABCDEF3A5C0E");

    void TearDown() override
    {
        SetModalRunner(nullptr);
        SessionFixture::TearDown();
    }
};

} // namespace

TEST_F(TextInput, EveryTokenCodeFieldReadsRussianKeysAsTheDigitsMeant)
{
    ASSERT_EQ(code.size(), 16);
    struct Field {
        const char* window;
        std::function<std::pair<std::unique_ptr<QWidget>, QLineEdit*>()> make;
    };
    const auto in = [](auto* w, QLineEdit* edit) {
        return std::make_pair(std::unique_ptr<QWidget>(w), edit);
    };
    const Field fields[] = {
        {"issuing a token", [&] { auto* w = new TfrmEdTokenFunc; return in(w, w->edToken); }},
        {"visitor", [&] { auto* w = new TfmEdVisitor; return in(w, w->edToken); }},
        {"token list filter", [&] { auto* w = new TfmTokens; return in(w, w->edToken); }},
        {"token test", [&] { auto* w = new TfmTestToken; return in(w, w->edToken); }},
        {"token history filter", [&] { auto* w = new TfmArcTokens; return in(w, w->edToken); }},
    };
    for (const Field& f : fields) {
        for (const QString& typed : {russianKeys(code), lookAlikes(code), code.toLower()}) {
            SCOPED_TRACE(std::string(f.window) + ": " + typed.toStdString());
            auto [window, edit] = f.make();
            op::typeInto(edit, typed);
            EXPECT_EQ(edit->text(), code);
        }
    }
}

// The whole road: a code typed on the Russian layout is issued as that card.
TEST_F(TextInput, ACodeTypedOnTheRussianLayoutIsIssued)
{
    exec("insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Иван')");
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenFunc*>(d);
        op::typeInto(f.edToken, russianKeys(code));
        f.bbSave->click();
        if (!f.Saved)
            f.bbCancelClick();
        return f.result();
    });
    EXPECT_TRUE(ShowNewTokenFuncForm(0, 7, "Иванов Иван")) << messages.join("\n").toStdString();
    EXPECT_EQ(value(QString("select user_id from tokens where token_code_number='%1'").arg(code)).toInt(), 7);
}

// Characters outside the database's character set never reach a save: each
// is taken out as it is typed and named to the operator.
TEST_F(TextInput, NameFieldsRefuseWhatTheDatabaseCannotStore)
{
    struct Field {
        const char* what;
        std::function<std::pair<std::unique_ptr<QWidget>, QLineEdit*>()> make;
    };
    const auto in = [](auto* w, QLineEdit* edit) {
        return std::make_pair(std::unique_ptr<QWidget>(w), edit);
    };
    const Field fields[] = {
        {"employee's surname", [&] { auto* w = new TfmEdUser; return in(w, w->edFam); }},
        {"employee's name", [&] { auto* w = new TfmEdUser; return in(w, w->edName); }},
        {"visitor's surname", [&] { auto* w = new TfmEdVisitor; return in(w, w->edFam); }},
        {"visitor's patronymic", [&] { auto* w = new TfmEdVisitor; return in(w, w->edSName); }},
        {"token list filter", [&] { auto* w = new TfmTokens; return in(w, w->edToken); }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        messages.clear();
        auto [window, edit] = f.make();
        op::typeInto(edit, "Ab日本😀Ё");
        EXPECT_EQ(edit->text().toUpper(), "ABЁ");
        EXPECT_EQ(messages, (QStringList{UnstorableTextMessage("日"), UnstorableTextMessage("本"),
                                         UnstorableTextMessage("😀")}));
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    }
}

// The message names each refused character as the box can show it: by
// itself, or by its code where the box would show an empty square or
// nothing at all.
TEST_F(TextInput, TheRefusalNamesWhatItCannotShowByItsCode)
{
    struct Case {
        QString chars;
        QString named;
    } cases[] = {
        {"ü", "ü"},                   // a font has it
        {QString(QChar(0x0378)), "U+0378"}, // no character at all
        {QString(QChar(0xE000)), "U+E000"}, // private use
        {QString(QChar(0x200B)), "U+200B"}, // zero width space
        {QString(QChar(0x0306)), "U+0306"}, // a combining mark left alone
        {"ü" + QString(QChar(0x0378)), "ü U+0378"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnstorableTextMessage(c.chars), "Эти символы нельзя сохранить в базе данных: " + c.named)
            << c.named.toStdString();
    // The character the operators met, where no installed font draws it.
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) {
        EXPECT_EQ(UnstorableTextMessage("日"), "Эти символы нельзя сохранить в базе данных: U+65E5");
    }
}

// A letter typed or pasted as its base and a combining mark is judged as
// the letter it makes, and kept as that letter; a mark that makes no
// storable letter is refused.
TEST_F(TextInput, ADecomposedLetterIsKeptAsTheLetter)
{
    const QString breve(QChar(0x0306)), diaeresis(QChar(0x0308));
    TfmEdUser w;
    QLineEdit* e = w.edFam;
    op::typeInto(e, "Кра" + QString("и") + breve);
    EXPECT_EQ(e->text(), "Край");
    EXPECT_EQ(e->cursorPosition(), 4);
    QGuiApplication::clipboard()->setText("ново" + QString("е") + diaeresis);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "Крайновоё");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    op::typeInto(e, "z" + breve);
    EXPECT_EQ(e->text(), "Крайновоёz");
    EXPECT_EQ(messages, QStringList{UnstorableTextMessage(breve)});
}

// A refused character typed over a selection leaves the field as it was,
// the selection too, in a line and in a memo alike; a storable one still
// takes the selection's place.
TEST_F(TextInput, ARefusedCharacterTypedOverASelectionLeavesItSelected)
{
    TfmEdUser user;
    QLineEdit* line = user.edFam;
    line->setText("Иванов");
    line->setSelection(1, 3);
    op::typeInto(line, "日");
    EXPECT_EQ(line->text(), "Иванов");
    EXPECT_EQ(line->selectionStart(), 1);
    EXPECT_EQ(line->selectedText(), "ван");
    op::typeInto(line, "з");
    EXPECT_EQ(line->text(), "Изов");

    TfmEdFirm firm;
    QPlainTextEdit* memo = firm.edNotes;
    memo->setPlainText("Склад");
    QTextCursor c = memo->textCursor();
    c.setPosition(1);
    c.setPosition(4, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    op::typeInto(memo, "😀");
    EXPECT_EQ(memo->toPlainText(), "Склад");
    EXPECT_EQ(memo->textCursor().selectedText(), "кла");
    EXPECT_EQ(messages, (QStringList{UnstorableTextMessage("日"), UnstorableTextMessage("😀")}));
}

// A new employee whose name was typed with such characters is saved with the
// rest of the name.
TEST_F(TextInput, TheNameLeftAfterARefusalIsSaved)
{
    SetModalRunner([&](QDialog* d) {
        auto& e = *static_cast<TfmEdUser*>(d);
        op::typeInto(e.edFam, "Сато日本");
        op::typeInto(e.edName, "Кэн");
        e.bbSave->click();
        if (!e.Saved)
            e.reject();
        return e.result();
    });
    int id = 0;
    EXPECT_TRUE(ShowNewUserForm(id)) << messages.join("\n").toStdString();
    EXPECT_EQ(value(QString("select user_fam || '/' || user_name from users where user_id=%1").arg(id)).toString(),
              "Сато/Кэн");
}

// A refusal of the database reaches the operator as its reason; the
// statement that was refused goes to the operator log only.
TEST_F(TextInput, ARefusedStatementIsLoggedNotShown)
{
    ASSERT_EQ(count("users where user_id=0"), 1);
    QObject form;
    form.setObjectName("fmProbe");
    const QString statement = "update users set user_fam=:fam where user_id=0";
    EXPECT_FALSE(RunSave(&form, [&] {
        dbkit::TransactionGuard guard(DM->trWrite);
        dbkit::execSql(DM->IBDB, DM->trWrite, statement, dbkit::Params({{"fam", "日本"}}));
        guard.commit();
    }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Изменения не сохранены.\n\nТекст содержит символы, которые нельзя сохранить "
                                       "в базе данных."))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("update users")) << messages[0].toStdString();
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmProbe ' and n_msg containing " +
                    Sql::quote(statement)),
              1);
}
