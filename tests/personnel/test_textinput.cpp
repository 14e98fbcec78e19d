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
#include "edVisitor.h"
#include "ed_token_func.h"
#include "ed_user.h"
#include "formguards.h"
#include "testtoken.h"
#include "tokencodes.h"
#include "tokens.h"

#include <QLineEdit>
#include <QPushButton>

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
    EXPECT_EQ(UnstorableTextMessage("日😀"), "Эти символы нельзя сохранить в базе данных: 日 😀");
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
