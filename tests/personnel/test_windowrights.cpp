// The time-zone and access-profile lists in the hands of an operator whose
// profile grants or withholds each of their functions: every way to start an
// action (button, key, double click, Enter) is done or refused alike.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ch_sched.h"
#include "ed_sched.h"
#include "fmProf.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The number of the way goes into the failure trace, so "bbEdit way 2 granted" means the double
// click with the right granted.
enum class Way { Button, Key, DoubleClick, Enter };

// One row pairs a way of starting an action with what it must lead to. The key is read for
// Way::Key alone; the other rows hold Qt::Key_unknown.
struct Case {
    const char* action; // the action's (and its button's) name
    // A column of oper_func. grant() puts this text straight into its SQL, so it has to be the
    // exact column name.
    const char* flag;
    Way way;
    Qt::Key key;
    // The class name of the dialog, or "?" for an action that asks a question instead of opening
    // one.
    const char* done; // what the action shows when it runs
};

void act(QWidget* form, DataGrid* grid, const Case& c, bool granted)
{
    // Qt matches window-wide shortcuts only in the active window, so the form is activated before
    // a key is sent.
    QApplication::setActiveWindow(form);
    grid->setFocus();
    switch (c.way) {
    case Way::Button:
        // Button and action share one name, and findChild tells them apart by type. With the right
        // withheld the button is hidden, so the action is triggered directly and has to refuse by
        // itself.
        if (granted)
            form->findChild<QToolButton*>(c.action)->click();
        else // hidden, yet reached somehow
            form->findChild<QAction*>(c.action)->trigger();
        break;
    case Way::Key:
        QTest::keyClick(grid, c.key);
        break;
    case Way::DoubleClick:
        emit grid->doubleClicked(grid->currentIndex());
        break;
    case Way::Enter:
        QTest::keyClick(grid, Qt::Key_Return);
        break;
    }
}

struct WindowRights : SessionFixture {
    QStringList opened;   // the dialogs an action ran
    QStringList refusals; // "Недостаточно прав ..." shown
    QStringList asked;    // questions, answered No

    void SetUp() override
    {
        SessionFixture::SetUp();
        // Operator 2 belongs to profile 2, the one whose rights grant() writes. Schedule 5 and
        // profile 1 are the rows on which the two tests place the cursor.
        exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'p2', 'A', 'A')",
              "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)",
              "insert into schedules (schedule_id, name, from_time, to_time, weekday) values (5, 'День', '8:00', "
              "'17:00', 31)",
              "insert into profiles values (1, 'Офис', 'главный', current_timestamp, 5)"});
        CurOperId = 2;
        CurProfId = 2;
        // A refusal is recognised by its exact text. Every message gets No, so a granted delete
        // stops at its question and the row is still there for the next case.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.text == "Недостаточно прав для выполнения операции.")
                refusals << r.text;
            if (r.kind == MessageKind::Question)
                asked << r.text;
            return QMessageBox::No;
        });
        // The dialog is not run, only its class name is noted. The 0 returned equals
        // QDialog::Rejected, so the caller sees a cancelled dialog.
        SetModalRunner([this](QDialog* d) {
            opened << d->metaObject()->className();
            return 0;
        });
    }

    void TearDown() override
    {
        // The runner captures this fixture, so it is dropped before the fixture goes away.
        SetModalRunner(nullptr);
        for (QWidget* w : {static_cast<QWidget*>(fmChoiceSched), static_cast<QWidget*>(frmProf)})
            if (w) {
                w->close();
                delete w;
            }
        SessionFixture::TearDown();
    }

    void grant(int funcId, const QString& flag, bool on)
    {
        // Only the named flag is written. For example grant(30, "flag_delete", true) sets
        // flag_delete to 'Y' in the row of profile 2 and function 30, adding the row if there is
        // none.
        exec(QString("update or insert into oper_func (prof_id, func_id, %1) values (2, %2, '%3') "
                     "matching (prof_id, func_id)")
                 .arg(flag)
                 .arg(funcId)
                 .arg(on ? "Y" : "N"));
    }

    // Each case once with its flag withheld and once granted: the button
    // shows exactly when granted, a refusal is said once, and a granted
    // action opens its dialog (or asks its question, answered No).
    template <class Form>
    void checkEveryWay(Form* form, DataGrid* grid, int funcId, const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            for (bool granted : {false, true}) {
                SCOPED_TRACE(std::string(c.action) + " way " + std::to_string(int(c.way)) +
                             (granted ? " granted" : ""));
                // The old rows go first, so that a flag granted for the previous case cannot let
                // this one through.
                exec("delete from oper_func where prof_id=2");
                grant(funcId, c.flag, granted);
                form->FormActivate();
                QApplication::processEvents();
                EXPECT_EQ(form->template findChild<QToolButton*>(c.action)->isVisible(), granted);
                // Cleared after FormActivate(), so that the counts below cover the action alone.
                opened.clear();
                refusals.clear();
                asked.clear();
                // Armed before the action, because a granted print does not return until the
                // preview closes. In the withheld round the timer finds no modal window and does
                // nothing.
                if (QString(c.done) == "TfmPreview")
                    closePreviewWhenShown();
                act(form, grid, c, granted);
                QApplication::processEvents();
                EXPECT_EQ(refusals.size(), granted ? 0 : 1);
                if (QString(c.done) == "?")
                    EXPECT_EQ(asked.size(), granted ? 1 : 0);
                else
                    EXPECT_EQ(opened, granted ? QStringList{c.done} : QStringList{});
            }
    }

    // The preview of a print runs modally: it is noted and closed.
    void closePreviewWhenShown()
    {
        QTimer::singleShot(0, [this] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                opened << m->metaObject()->className();
                m->close();
            }
        });
    }
};

TEST_F(WindowRights, TimeZonesDoOrRefuseEachActionByItsFlag)
{
    const std::vector<Case> cases = {
        {"bbAdd", "flag_insert", Way::Button, Qt::Key_unknown, "TfmEdShed"},
        {"bbAdd", "flag_insert", Way::Key, Qt::Key_Insert, "TfmEdShed"},
        {"bbEdit", "flag_update", Way::Button, Qt::Key_unknown, "TfmEdShed"},
        {"bbEdit", "flag_update", Way::DoubleClick, Qt::Key_unknown, "TfmEdShed"},
        {"bbEdit", "flag_update", Way::Enter, Qt::Key_unknown, "TfmEdShed"},
        {"bbDel", "flag_delete", Way::Button, Qt::Key_unknown, "?"},
        {"bbDel", "flag_delete", Way::Key, Qt::Key_Delete, "?"},
        {"bbPrint", "flag_print", Way::Button, Qt::Key_unknown, "TfmPreview"},
    };
    ShowChoiceSchedForm();
    ASSERT_TRUE(fmChoiceSched);
    // Editing and deleting work on the current row, so the cursor is put on a known one first.
    fmChoiceSched->quSched->locate("schedule_id", 5);
    checkEveryWay(fmChoiceSched, fmChoiceSched->RzDBGrid1, 30, cases);
    // Both granted deletes, by button and by key, were answered No, so the row must have survived
    // them.
    EXPECT_EQ(count("schedules where schedule_id=5"), 1);
}

TEST_F(WindowRights, AccessProfilesDoOrRefuseEachActionByItsFlag)
{
    // tbClone goes by flag_update, as bbEdit does, and not by flag_insert, though all three open
    // the same dialog.
    const std::vector<Case> cases = {
        {"bbAdd", "flag_insert", Way::Button, Qt::Key_unknown, "TfrmEdProf"},
        {"bbAdd", "flag_insert", Way::Key, Qt::Key_Insert, "TfrmEdProf"},
        {"tbClone", "flag_update", Way::Button, Qt::Key_unknown, "TfrmEdProf"},
        {"bbEdit", "flag_update", Way::Button, Qt::Key_unknown, "TfrmEdProf"},
        {"bbEdit", "flag_update", Way::DoubleClick, Qt::Key_unknown, "TfrmEdProf"},
        {"bbEdit", "flag_update", Way::Enter, Qt::Key_unknown, "TfrmEdProf"},
        {"bbDel", "flag_delete", Way::Button, Qt::Key_unknown, "?"},
        {"bbDel", "flag_delete", Way::Key, Qt::Key_Delete, "?"},
        {"bbPrint", "flag_print", Way::Button, Qt::Key_unknown, "TfmPreview"},
    };
    ShowProfForm();
    ASSERT_TRUE(frmProf);
    frmProf->quProf->locate("profile_id", 1);
    checkEveryWay(frmProf, frmProf->RzDBGrid1, 5, cases);
    EXPECT_EQ(count("profiles where profile_id=1"), 1);
}

} // namespace
