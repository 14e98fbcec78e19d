// Two workstations and the rights grids: a token's rights and an access
// profile's rows changed or added elsewhere while an editor shows them are
// never written over by its save, and nothing of a refused save reaches the
// database or the command queue.
#include "Operator.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ModalRunner.h"
#include "ed_token.h"
#include "ed_token_func.h"
#include "fmEdProf.h"
#include "fmProf.h"
#include "rightsgrid.h"
#include "savekit.h"
#include "tokencodes.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Controllers 1 (time windows; readers 10, 11), 2 (shift schedules; readers
// 20, 21) and 3 (time windows; reader 30). Token 31 of Петров (8) has rights
// on readers 10, 20 and 30, none on 11 and 21; profile 1 has rows on readers
// 10 and 20, and token 70 carries it.
struct RightsConflicts : SessionFixture {
    std::unique_ptr<SecondWorkstation> peer;

    void SetUp() override
    {
        SessionFixture::SetUp();
        reloadAnswer = false;
        peer = std::make_unique<SecondWorkstation>(file);
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'rights-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (2, 1, 0, 2, 'Б цех', 1, 1, 4098)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (3, 1, 0, 3, 'В склад', 1, 0, 4099)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (11, 1, 'выход', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (20, 2, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (21, 2, 'выход', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (30, 3, 'вход', 0)",
            "insert into workmask (exec_id, name) values (2, 'Вторая смена')",
            "insert into users (user_id, user_fam, user_name) values (8, 'Петров', 'Пётр')",
            "insert into profiles values (1, 'Офис', ' ', current_timestamp, 1)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (10, 1, 1, 255, 'N', 0)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (20, 1, 0, 255, 'N', 255)",
        });
        exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag, "
                     "notes, date_record) values (31, '%1', '049.00000', 8, -1, 'N', 'старое', "
                     "'2020-01-01 00:00:00')")
                 .arg(TokenCodeWithCrc("01310000000000")));
        exec(QString("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, flag) "
                     "values (70, '%1', '0000000000000A70', 8, 1, 'N')")
                 .arg(TokenCodeWithCrc("01700000000000")));
        const auto right = [](int reader, int token, int access, int exec) {
            return QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, "
                           "exec_id, ohr_flag, flag) values (%1, %2, %3, 255, 'N', %4, 0, 'N')")
                .arg(reader)
                .arg(token)
                .arg(access)
                .arg(exec);
        };
        exec({right(10, 31, 1, 0), right(20, 31, 0, 255), right(30, 31, 1, 0), right(10, 70, 1, 0),
              right(20, 70, 0, 255), "update access_rights set flag='N'", "delete from control_commands",
              "delete from control_plan"});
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

    std::string text(const QString& sql) { return value(sql).toString().toStdString(); }
    // Anything queued for the controllers.
    int queued() { return count("control_commands") + count("control_plan"); }
    // A rights row as "apb_flag exec_id access_flag", from the database or
    // from an editor's grid.
    std::string stored(const QString& table, const QString& owner, int reader)
    {
        return text(QString("select apb_flag || ' ' || exec_id || ' ' || access_flag from %1 where %2 and "
                            "reader_id=%3")
                        .arg(table, owner)
                        .arg(reader));
    }
    static std::string shown(const dbkit::DataSet& grid, int reader)
    {
        const int row = grid.findRow("reader_id", reader);
        return (grid.value(row, "apb_flag").toString() + " " + grid.value(row, "exec_id").toString() + " " +
                grid.value(row, "access_flag").toString())
            .toStdString();
    }

    // Shows the editor as the operator has it in front of him.
    static bool shownOnScreen(QDialog* d)
    {
        d->show();
        return QTest::qWaitForWindowExposed(d);
    }
    // Replaces the text of an edit as the operator does.
    static void retype(QLineEdit* edit, const QString& text)
    {
        op::click(edit);
        op::key(Qt::Key_A, Qt::ControlModifier);
        op::type(text);
    }
    // A click on the "Доступ" cell of the reader's (first) row.
    static bool clickAccess(TRightsGrid* rights, int reader)
    {
        DataGrid* grid = rights->gridAccess;
        if (!rights->dataSet())
            return false;
        const int column = grid->findField("r1");
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            if (grid->isRowHidden(r) || rights->dataSet()->value(grid->dataSetRow(r), "reader_id").toInt() != reader)
                continue;
            const QModelIndex cell = grid->model()->index(r, column);
            grid->scrollTo(cell);
            op::click(grid->viewport(), grid->visualRect(cell).center());
            return true;
        }
        return false;
    }

    bool refusedAsChangedElsewhere()
    {
        return !questions.isEmpty() && questions.last().contains("изменено на другом рабочем месте") &&
               questions.last().contains(RowReloadQuestion);
    }

    // What an editor did when another workstation changed reader 20's row
    // (`elsewhere`) between the operator's click and his save, and he read
    // the row again and saved once more.
    struct TSavedTwice {
        bool first = true;
        bool second = false;
        std::string reread;
    };
    template <class Editor>
    TSavedTwice saveAcrossAChangeElsewhere(const QString& elsewhere, const std::function<void()>& show)
    {
        reloadAnswer = true;
        TSavedTwice out;
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<Editor*>(d);
            if (!shownOnScreen(&f))
                return int(QDialog::Rejected);
            EXPECT_TRUE(clickAccess(f.rights, 20));
            peer->commit({elsewhere});
            op::click(f.bbSave);
            out.first = f.Saved;
            if (out.first)
                return d->result();
            out.reread = shown(*f.quAccess, 20);
            EXPECT_TRUE(clickAccess(f.rights, 20));
            op::click(f.bbSave);
            out.second = f.Saved;
            return d->result();
        });
        show();
        return out;
    }
};

// The two token editors: the token list's (a row per reader) and the
// employee's (a row per reader zone).
struct TTokenEditor {
    const char* name;
    std::function<bool()> open;
};
const TTokenEditor RightsTokenEditors[] = {
    {"token list's editor", [] { return ShowEdTokenForm(31, 8, "Петров Пётр"); }},
    {"employee's editor", [] { return ShowEdTokenFuncForm(31, 8, "Петров Пётр"); }},
};

// What the operator does in the editor and what another workstation commits
// meanwhile.
struct TTokenCase {
    const char* what;
    const char* levelReader; // the operator's reader scope
    int reader;              // the reader whose "Доступ" he clicks
    const char* elsewhere;
    bool refused;
    int storedReader;        // the reader whose right is read back
    const char* storedRight; // and what it holds afterwards
    const char* shownRight;  // the clicked reader's row in the grid after the save
};
const TTokenCase TokenCases[] = {
    {"a right changed elsewhere", "A", 20,
     "update access_rights set apb_flag='B', exec_id=2 where token_id=31 and reader_id=20", true, 20, "B 2 0",
     "N 255 1"},
    {"a right added elsewhere on a reader shown with no right", "A", 21,
     "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, ohr_flag, flag) "
     "values (21, 31, 0, 255, 'B', 2, 0, 'N')",
     true, 21, "B 2 0", "N 255 1"},
    // Another token editor saved the token with what it showed: its rights
    // may have changed where this operator does not see them.
    {"the token saved by another token editor", "A", 20,
     "update tokens set notes='старое', date_record=current_timestamp where token_id=31", true, 20, "N 255 0",
     "N 255 1"},
    // A right the operator's grid does not show is not his to guard.
    {"a right beyond the operator's readers changed elsewhere", "R", 20,
     "update access_rights set apb_flag='B', exec_id=2 where token_id=31 and reader_id=30", false, 30, "B 2 1",
     nullptr},
};

} // namespace

TEST_F(RightsConflicts, ATokensRightsChangedOrAddedElsewhereRefuseTheTokenEditorsSave)
{
    exec({"insert into oper_readers (prof_id, ctrl_id) values (1, 1)",
          "insert into oper_readers (prof_id, ctrl_id) values (1, 2)"});
    for (const TTokenEditor& editor : RightsTokenEditors) {
        for (const TTokenCase& c : TokenCases) {
            SCOPED_TRACE(std::string(editor.name) + ": " + c.what);
            exec({"update access_rights set apb_flag='N', exec_id=iif(reader_id=20, 255, 0), "
                  "access_flag=iif(reader_id=20, 0, 1), flag='N' where token_id=31",
                  "delete from access_rights where token_id=31 and reader_id=21",
                  "update tokens set notes='старое', flag='N', date_record='2020-01-01 00:00:00' where token_id=31",
                  "delete from control_commands", "delete from control_plan"});
            login(1, 1, "A", c.levelReader);
            questions.clear();
            bool saved = false;
            int queuedBefore = 0;
            std::string notes, shownRight;
            SetModalRunner([&](QDialog* d) {
                auto* f = qobject_cast<TfrmEdTokenBase*>(d);
                if (!f || !shownOnScreen(f))
                    return int(QDialog::Rejected);
                retype(f->edNotes, "наше");
                EXPECT_TRUE(clickAccess(f->rights, c.reader));
                peer->commit({c.elsewhere});
                queuedBefore = queued();
                op::click(f->bbSave);
                saved = f->Saved;
                if (!saved) {
                    notes = f->edNotes->text().toStdString();
                    shownRight = shown(*f->quAccess, c.reader);
                    f->reject();
                }
                return d->result();
            });
            editor.open();
            EXPECT_EQ(stored("access_rights", "token_id=31", c.storedReader), c.storedRight);
            if (!c.refused) {
                EXPECT_TRUE(saved) << questions.join(" | ").toStdString();
                EXPECT_EQ(stored("access_rights", "token_id=31", c.reader), "N 255 1");
                continue;
            }
            EXPECT_FALSE(saved);
            EXPECT_TRUE(refusedAsChangedElsewhere()) << questions.join(" | ").toStdString();
            // Nothing written, nothing queued: neither the token nor any right.
            EXPECT_EQ(text("select notes from tokens where token_id=31"), "старое");
            EXPECT_EQ(text("select flag from tokens where token_id=31"), "N");
            EXPECT_EQ(stored("access_rights", "token_id=31", 10), "N 0 1");
            EXPECT_EQ(queued(), queuedBefore);
            // The input stays, on the grid's values as it read them.
            EXPECT_EQ(notes, "наше");
            EXPECT_EQ(shownRight, c.shownRight);
        }
    }
}

TEST_F(RightsConflicts, ReadingTheTokenAgainShowsTheOtherRightAndTheNextSaveKeepsIt)
{
    const TSavedTwice saved = saveAcrossAChangeElsewhere<TfrmEdTokenBase>(
        "update access_rights set apb_flag='B', exec_id=2 where token_id=31 and reader_id=20",
        [] { ShowEdTokenForm(31, 8, "Петров Пётр"); });
    EXPECT_FALSE(saved.first);
    EXPECT_EQ(saved.reread, "B 2 0");
    EXPECT_TRUE(saved.second) << messages.join(" | ").toStdString();
    EXPECT_EQ(stored("access_rights", "token_id=31", 20), "B 2 1");
}

namespace {

struct TProfileCase {
    const char* what;
    int reader; // the reader whose "Доступ" the operator clicks
    const char* elsewhere;
};
const TProfileCase ProfileCases[] = {
    {"a row changed elsewhere", 20,
     "update access_profiles set apb_flag='B', exec_id=2 where profile_id=1 and reader_id=20"},
    {"a row added elsewhere on a reader shown with no row", 21,
     "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
     "values (21, 1, 0, 255, 'B', 2)"},
};

} // namespace

// The profile's own row is not stamped by what changed its rows: the rows
// themselves refuse the save.
TEST_F(RightsConflicts, AProfilesRowsChangedOrAddedElsewhereRefuseTheProfileEditorsSave)
{
    ShowProfForm();
    ASSERT_TRUE(frmProf);
    for (const TProfileCase& c : ProfileCases) {
        SCOPED_TRACE(c.what);
        exec({"update access_profiles set apb_flag='N', exec_id=iif(reader_id=20, 255, 0), "
              "access_flag=iif(reader_id=20, 0, 1) where profile_id=1",
              "delete from access_profiles where profile_id=1 and reader_id=21", "delete from control_commands",
              "delete from control_plan"});
        questions.clear();
        bool saved = true;
        int queuedBefore = 0;
        std::string name, shownRight;
        SetModalRunner([&](QDialog* d) {
            auto* f = qobject_cast<TfrmEdProf*>(d);
            if (!f || !shownOnScreen(f))
                return int(QDialog::Rejected);
            retype(f->edName, "Офис 2");
            EXPECT_TRUE(clickAccess(f->rights, c.reader));
            peer->commit({c.elsewhere});
            queuedBefore = queued();
            op::click(f->bbSave);
            saved = f->Saved;
            name = f->edName->text().toStdString();
            shownRight = shown(*f->quAccess, c.reader);
            if (!saved)
                f->reject();
            return d->result();
        });
        int id = 1;
        ShowEdProfForm(frmProf->quProf, frmProf, id);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(refusedAsChangedElsewhere()) << questions.join(" | ").toStdString();
        EXPECT_EQ(stored("access_profiles", "profile_id=1", c.reader), "B 2 0");
        // Nothing written, nothing carried over to the profile's token, nothing queued.
        EXPECT_EQ(text("select profile_name from profiles where profile_id=1"), "Офис");
        EXPECT_EQ(stored("access_rights", "token_id=70", 20), "N 255 0");
        EXPECT_EQ(count("access_rights where token_id=70 and reader_id=21"), 0);
        EXPECT_EQ(queued(), queuedBefore);
        // The input stays, on the grid's values as it read them.
        EXPECT_EQ(name, "Офис 2");
        EXPECT_EQ(shownRight, "N 255 1");
    }
}

TEST_F(RightsConflicts, ReadingTheProfileAgainShowsTheOtherRowAndTheNextSaveKeepsIt)
{
    ShowProfForm();
    ASSERT_TRUE(frmProf);
    const TSavedTwice saved = saveAcrossAChangeElsewhere<TfrmEdProf>(
        "update access_profiles set apb_flag='B', exec_id=2 where profile_id=1 and reader_id=20", [] {
            int id = 1;
            ShowEdProfForm(frmProf->quProf, frmProf, id);
        });
    EXPECT_FALSE(saved.first);
    EXPECT_EQ(saved.reread, "B 2 0");
    EXPECT_TRUE(saved.second) << messages.join(" | ").toStdString();
    EXPECT_EQ(stored("access_profiles", "profile_id=1", 20), "B 2 1");
    EXPECT_EQ(stored("access_rights", "token_id=70", 20), "B 2 1");
}
