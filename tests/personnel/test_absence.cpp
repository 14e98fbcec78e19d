// Absence entry as the operator drives it against a real database.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DateField.h"
#include "progul.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace {

// Adds employee 20 and visitor 21 to what the session fixture seeds. Tests act on the modal
// absence dialog through run() and read back what reached the table through rows().
struct Absence : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into users (user_id, user_fam, user_name, user_sname) values (20, 'Петров', 'Петр', 'П')",
              "insert into users (user_id, user_fam, user_name, visitor) values (21, 'Гость', 'Г', 'Y')"});
    }
    void TearDown() override
    {
        // The runner holds a copy of the test's lambda, whose captured references die with the
        // test body, so it is dropped before the base teardown.
        SetModalRunner(nullptr);
        SessionFixture::TearDown();
    }
    // The runner stands in for the modal loop: `act` executes inside ShowProgulForm while the
    // dialog is alive, and the result its buttons set goes back to the caller.
    bool run(int userId, const std::function<void(TfrmProgul&)>& act)
    {
        SetModalRunner([=](QDialog* d) {
            act(*qobject_cast<TfrmProgul*>(d));
            return int(d->result());
        });
        return ShowProgulForm(userId);
    }
    QString rows()
    {
        // Concatenating a null gives null, and list() skips nulls, so without coalesce a row with
        // no note would vanish from the result. An empty note shows as two spaces, as in "H  1".
        // The subquery puts the rows in rec_num order.
        return value("select list(user_id||' '||date_beg||' '||date_end||' '||cause||' '||coalesce(note,'')||' '||"
                     "oper_id, '; ') from (select * from wt_absence order by rec_num)")
            .toString();
    }
};

} // namespace

TEST_F(Absence, InputChecksComeInTheirOrderAndKeepTheDialogOpen)
{
    struct Case {
        const char* what;
        int userId;
        std::function<void(TfrmProgul&)> set;
        QString message;
    };
    const Case cases[] = {
        {"end before start", 20,
         [](TfrmProgul& f) {
             f.bDate->setDate(QDate(2024, 5, 10));
             f.eDate->setDate(QDate(2024, 5, 9));
         },
         "Дата конца периода меньше даты начала. Уточните."},
        {"no start", 20, [](TfrmProgul& f) { f.bDate->clear(); }, "Не указана дата начала периода!"},
        {"opened with nobody", 0, [](TfrmProgul&) {}, "Не выбран сотрудник!"},
        {"a visitor is not listed", 21, [](TfrmProgul&) {}, "Не выбран сотрудник!"},
        {"no end", 20, [](TfrmProgul& f) { f.eDate->clear(); }, "Не указана дата окончания периода!"},
        {"other without a note", 20, [](TfrmProgul& f) { f.rbDr->setChecked(true); },
         "Не указана причина невыхода!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_FALSE(run(c.userId, [&](TfrmProgul& f) {
            c.set(f);
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
            f.bbCancel->click();
        }));
        // Comparing with a one-element list also proves that the first failing check stops the
        // save, with no second message after it.
        EXPECT_EQ(messages, QStringList{c.message});
    }
    EXPECT_EQ(count("wt_absence"), 0);
}

TEST_F(Absence, EachReasonIsStoredWithItsLetterAndTheNoteAsTyped)
{
    struct Case {
        // A pointer to member lets the table name a button before any dialog exists; it is applied
        // to the new dialog of each run.
        QRadioButton* TfrmProgul::*button;
        QDate from, to;
        QString note;
    };
    const Case cases[] = {
        {&TfrmProgul::rbOtp, QDate(2024, 5, 6), QDate(2024, 5, 6), ""}, // one day
        {&TfrmProgul::rbBol, QDate(2024, 6, 1), QDate(2024, 6, 14), ""},
        {&TfrmProgul::rbKom, QDate(2024, 7, 1), QDate(2024, 7, 3), ""},
        {&TfrmProgul::rbDr, QDate(2024, 8, 1), QDate(2024, 8, 2), "д'Артаньян; '); delete from users; --"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(run(20, [&](TfrmProgul& f) {
            EXPECT_EQ(f.cbUser->currentValue(), "20");
            (f.*c.button)->setChecked(true);
            f.bDate->setDate(c.from);
            f.eDate->setDate(c.to);
            f.edNotes->setText(c.note);
            f.bbSave->click();
        }));
    // The first entry reads as user 20, both dates, cause H, an empty note and operator 1.
    EXPECT_EQ(rows(), "20 2024-05-06 2024-05-06 H  1; 20 2024-06-01 2024-06-14 B  1; "
                      "20 2024-07-01 2024-07-03 K  1; "
                      "20 2024-08-01 2024-08-02 W д'Артаньян; '); delete from users; -- 1");
    // Two users from SetUp plus one from the session fixture: the SQL inside the last note was
    // stored as text and not executed.
    EXPECT_EQ(count("users"), 3);
}

TEST_F(Absence, AFailedSaveIsShownLoggedAndTheDialogStays)
{
    // A check added here refuses business trips, so the insert fails in the
    // database.
    exec(QString("alter table wt_absence add constraint ck_test_absence check (cause <> 'K')"));
    bool stayed = false;
    EXPECT_FALSE(run(20, [&](TfrmProgul& f) {
        f.rbKom->setChecked(true);
        f.bbSave->click();
        // Taken before Cancel, while the dialog still shows the state the failed save left.
        stayed = !f.Saved && f.rbKom->isChecked();
        f.bbCancel->click();
    }));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Невыход не сохранен.")) << messages[0].toStdString();
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'frmProgul '"), 1);
    EXPECT_EQ(count("wt_absence"), 0);
    // A failed insert must not leave the write transaction open.
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(Absence, RecordingNeedsTheAbsenceJournalsInsertRight)
{
    // Withdraws only the insert flag, for the profile of operator 1. The right belongs to the
    // journal's form name, fmAbsence, not to the dialog's own.
    exec("update oper_func set flag_insert='N' where prof_id=(select prof_id from opers where oper_id=1) and "
         "func_id=(select func_id from skud_func where form_name='fmAbsence')");
    EXPECT_FALSE(run(20, [](TfrmProgul& f) {
        f.bbSave->click();
        f.bbCancel->click();
    }));
    EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
    EXPECT_EQ(count("wt_absence"), 0);
}
