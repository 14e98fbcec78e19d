// Two workstations editing the same row: an editor that read a row and
// writes it back whole must not overwrite what the other one saved (or
// bring back what it deleted) in between.
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DataSet.h"
#include "edVisitor.h"
#include "ModalRunner.h"
#include "ed_token.h"
#include "ed_user.h"
#include "fmEdProf.h"
#include "fmProf.h"
#include "savekit.h"
#include "tokencodes.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// Employee 20 and visitor 30; token 80 belongs to employee 8, who has a
// namesake 7 to hand it to; access profile 1.
struct ConcurrentEdits : SessionFixture {
    std::unique_ptr<SecondWorkstation> peer;

    void SetUp() override
    {
        SessionFixture::SetUp();
        reloadAnswer = false;
        peer = std::make_unique<SecondWorkstation>(file);
        exec({
            "insert into users (user_id, user_fam, user_name, user_sname, phone, tabnum, sex) "
            "values (20, 'Петров', 'Петр', 'Петрович', '111', 15, 'М')",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (31, 20, 1, '2012-03-26', '2020-01-01 00:00:00')",
            "insert into users (user_id, user_fam, user_name, user_sname, passport, visitor) "
            "values (30, 'Гостева', 'Анна', 'Сергеевна', '4500', 'Y')",
            "insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Иван')",
            "insert into users (user_id, user_fam, user_name) values (8, 'Сидоров', 'Сидор')",
            "insert into profiles values (1, 'Офис', 'главный', current_timestamp, 5)",
        });
        exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag, "
                     "notes) values (80, '%1', '128.00000', 8, -1, 'N', 'старое')")
                 .arg(TokenCodeWithCrc("01800000000000")));
    }

    void TearDown() override
    {
        SetModalRunner(nullptr);
        if (frmProf) {
            frmProf->close();
            delete frmProf;
        }
        peer.reset();
        SessionFixture::TearDown();
    }

    // Another workstation's statement, committed.
    void elsewhere(const QString& sql)
    {
        peer->commit({sql});
    }

    QString text(const QString& sql) { return value(sql).toString(); }

    // Runs the modal editor of type F with `drive` acting in it; an editor
    // left unsaved is cancelled.
    template <class F>
    void onModal(const std::function<void(F&)>& drive)
    {
        SetModalRunner([drive](QDialog* d) {
            auto* f = qobject_cast<F*>(d);
            if (!f)
                return int(QDialog::Rejected);
            drive(*f);
            return int(d->result());
        });
    }
};

// One editor as the operator uses it: it opens the row, the field he types
// `typed` into, `between` running while the editor is open, then one save.
// Returns whether it saved and what the field holds afterwards.
struct TEdit {
    bool saved = false;
    QString field;
};
using TDrive = std::function<TEdit(ConcurrentEdits&, const QString& typed, const std::function<void()>& between)>;

struct TEditorCase {
    const char* editor;
    TDrive drive;
    const char* ours;         // the column the operator changes
    const char* change;       // another column changed elsewhere meanwhile
    const char* theirs;       // that column read back
    const char* theirsValue;  // what elsewhere wrote there
    const char* remove;       // the row deleted elsewhere
    const char* row;          // "table where key" of the row
};

template <class F, class Save>
TEdit DriveField(ConcurrentEdits& t, QLineEdit* F::*field, const QString& typed, const std::function<void()>& between,
                 Save save, const std::function<bool()>& open)
{
    TEdit out;
    t.onModal<F>([&](F& f) {
        (f.*field)->setText(typed);
        between();
        save(f);
        out.saved = f.Saved;
        out.field = (f.*field)->text();
        if (!f.Saved)
            f.reject();
    });
    open();
    return out;
}

const TEditorCase Editors[] = {
    {"employee",
     [](ConcurrentEdits& t, const QString& typed, const std::function<void()>& between) {
         return DriveField<TfmEdUser>(t, &TfmEdUser::edName, typed, between, [](TfmEdUser& f) { f.bbSaveClick(); },
                                      [] { return ShowEdUserForm(20); });
     },
     "select user_name from users where user_id=20", "update users set phone='222' where user_id=20",
     "select phone from users where user_id=20", "222", "delete from users where user_id=20", "users where user_id=20"},
    // The token given to somebody else meanwhile must not go back to the
    // holder the editor showed.
    {"token",
     [](ConcurrentEdits& t, const QString& typed, const std::function<void()>& between) {
         return DriveField<TfrmEdTokenNEw>(t, &TfrmEdTokenNEw::edNotes, typed, between,
                                           [](TfrmEdTokenNEw& f) { f.bbSaveClick(); },
                                           [] { return ShowEdTokenForm(80, 8, "Сидоров Сидор"); });
     },
     "select notes from tokens where token_id=80", "update tokens set user_id=7 where token_id=80",
     "select user_id from tokens where token_id=80", "7", "delete from tokens where token_id=80",
     "tokens where token_id=80"},
    {"visitor",
     [](ConcurrentEdits& t, const QString& typed, const std::function<void()>& between) {
         return DriveField<TfmEdVisitor>(t, &TfmEdVisitor::edNote, typed, between,
                                         [](TfmEdVisitor& f) { f.bbSaveClick(); },
                                         [] { return ShowEdVisitorForm(30); });
     },
     "select notes from users where user_id=30", "update users set passport='9900' where user_id=30",
     "select passport from users where user_id=30", "9900", "delete from users where user_id=30",
     "users where user_id=30"},
    {"access profile",
     [](ConcurrentEdits& t, const QString& typed, const std::function<void()>& between) {
         if (!frmProf)
             ShowProfForm();
         return DriveField<TfrmEdProf>(t, &TfrmEdProf::edName1, typed, between,
                                       [](TfrmEdProf& f) { f.BitBtn1Click(); }, [] {
                                           int id = 1;
                                           return ShowEdProfForm(frmProf->quProf, frmProf, id);
                                       });
     },
     "select notes from profiles where profile_id=1", "update profiles set profile_name='Склад' where profile_id=1",
     "select profile_name from profiles where profile_id=1", "Склад", "delete from profiles where profile_id=1",
     "profiles where profile_id=1"},
};

} // namespace

TEST_F(ConcurrentEdits, AChangeOrADeleteElsewhereWhileTheEditorIsOpenRefusesTheSave)
{
    for (const TEditorCase& c : Editors) {
        SCOPED_TRACE(c.editor);
        const auto errors = [&] { return count("oper_log where msg_type=3"); };

        // Nothing in between: the save goes through.
        messages.clear();
        TEdit e = c.drive(*this, "наше 1", [] {});
        EXPECT_TRUE(e.saved) << messages.join(" | ").toStdString();
        EXPECT_EQ(text(c.ours), "наше 1");

        // Another column changed meanwhile: refused, nothing overwritten,
        // the typed value still in the field, the refusal logged.
        messages.clear();
        questions.clear();
        const int logged = errors();
        e = c.drive(*this, "наше 2", [&] { elsewhere(c.change); });
        EXPECT_FALSE(e.saved);
        EXPECT_EQ(e.field, "наше 2");
        EXPECT_EQ(text(c.ours), "наше 1");
        EXPECT_EQ(text(c.theirs), c.theirsValue);
        ASSERT_FALSE(questions.isEmpty());
        EXPECT_TRUE(questions.last().contains("изменено на другом рабочем месте")) << questions.last().toStdString();
        EXPECT_TRUE(questions.last().contains(RowReloadQuestion));
        EXPECT_EQ(errors(), logged + 1);

        // The row deleted meanwhile: refused clearly and not brought back.
        messages.clear();
        questions.clear();
        e = c.drive(*this, "наше 3", [&] { elsewhere(c.remove); });
        EXPECT_FALSE(e.saved);
        EXPECT_EQ(e.field, "наше 3");
        EXPECT_EQ(count(c.row), 0);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().contains("удалили на другом рабочем месте")) << messages.last().toStdString();
        EXPECT_FALSE(questions.join(" ").contains(RowReloadQuestion)) << "nothing to read again";
    }
}

// Another workstation in the middle of its own save holds the row: the save
// is refused in the operator's words only, with the input kept and nothing
// written; the operator log keeps the server's words. Once the other save
// is over, the same input saves.
TEST_F(ConcurrentEdits, ARowHeldByAnotherSaveIsToldInRussianAndLoggedInTheServersWords)
{
    const QString held = "Запись сейчас изменяется на другом рабочем месте. Повторите сохранение немного позже.";
    for (const TEditorCase& c : Editors) {
        SCOPED_TRACE(c.editor);
        const auto serverWords = [&] {
            return count("oper_log where msg_type=3 and (n_msg containing 'lock conflict' or n_msg containing "
                         "'deadlock' or n_msg containing 'update conflicts')");
        };
        const int logged = serverWords();
        const QString before = text(c.ours);
        messages.clear();
        TEdit e = c.drive(*this, "наше", [&] { peer->hold({c.change}); });
        peer->release();
        EXPECT_FALSE(e.saved);
        EXPECT_EQ(e.field, "наше");
        EXPECT_EQ(text(c.ours), before);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().endsWith("\n\n" + held)) << messages.last().toStdString();
        for (const char* english : {"lock", "deadlock", "conflict", "Сообщение базы данных"})
            EXPECT_FALSE(messages.last().contains(english)) << messages.last().toStdString();
        EXPECT_EQ(serverWords(), logged + 1);

        messages.clear();
        e = c.drive(*this, "наше", [] {});
        EXPECT_TRUE(e.saved) << messages.join(" | ").toStdString();
        EXPECT_EQ(text(c.ours), "наше");
    }
}

TEST_F(ConcurrentEdits, ReadingTheRowAgainShowsTheOtherChangeAndTheNextSaveKeepsBoth)
{
    reloadAnswer = true;
    bool first = false, second = false;
    QString shownPhone;
    onModal<TfmEdUser>([&](TfmEdUser& f) {
        f.edName->setText("Пётр");
        elsewhere("update users set phone='222' where user_id=20");
        f.bbSaveClick();
        first = f.Saved;
        // The stored row replaced the input.
        shownPhone = f.edPhone->text();
        EXPECT_EQ(f.edName->text(), "Петр");
        f.edName->setText("Пётр");
        f.bbSaveClick();
        second = f.Saved;
    });
    ShowEdUserForm(20);
    EXPECT_FALSE(first);
    EXPECT_EQ(shownPhone, "222");
    EXPECT_TRUE(second);
    EXPECT_EQ(text("select user_name || ' ' || phone from users where user_id=20"), "Пётр 222");
    EXPECT_EQ(count("user_exec where user_id=20"), 1) << "the schedule rows read again, not doubled";
}

TEST_F(ConcurrentEdits, ATokenTakenBackElsewhereIsNotGivenToTheVisitorAgainUnasked)
{
    // Visitor 30 holds the pass 80; another workstation takes it back.
    exec("update tokens set user_id=30, profile_id=1, one_time='T', beg_date='2030-02-01 09:00:00', "
         "end_date='2030-02-03 18:00:00' where token_id=80");
    TEdit e = DriveField<TfmEdVisitor>(
        *this, &TfmEdVisitor::edNote, "наше", [&] { elsewhere("update tokens set user_id=0 where token_id=80"); },
        [](TfmEdVisitor& f) { f.bbSaveClick(); }, [] { return ShowEdVisitorForm(30); });
    EXPECT_FALSE(e.saved);
    EXPECT_EQ(value("select user_id from tokens where token_id=80").toInt(), 0);
    EXPECT_NE(text("select notes from users where user_id=30"), "наше");
}
