// Indication profiles: the list and its editor driven as an operator drives
// them against a real database, and what a save queues for the controllers.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Query.h"
#include "ed_leds.h"
#include "formactions.h"
#include "hardware.h"
#include "leds.h"
#include "registry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// One stored leds_param row.
struct StoredOutput {
    // Repeats columns.ledNum; outputs() fills both from led_num. The columns and the packed string
    // are kept side by side so that tests can check one against the other.
    int ledNum = 0;
    TLedParam columns;
    QString ledStr;
};

// The shipped profiles 1 "Доступ", 2 "Охрана", 3 "Доступ и охрана" and the
// reserved rows 0 and 255; profile 4 "Склад" (a copy of profile 1 with its
// own name). Line 1 with controllers 5 "Вход" (kind 0), 6 "Сейф" (kind 2)
// and 7 "Ворота" (kind 4) on profile 4, and 8 "Касса" (kind 3) on
// profile 2.
struct Leds : SessionFixture {

    void SetUp() override
    {
        SessionFixture::SetUp();
        // Profile 4 is copied with its strings from profile 1, so it starts complete and
        // consistent and is still free to be changed or deleted, unlike profiles 1 to 3.
        exec({"insert into leds_display (led_id, led_name, notes, oper_id) values (4, 'Склад', 'Для склада', 0)",
              "insert into leds_param select 4, led_num, out_name, alg, dev_mask, out_time, param1, param2, param3, "
              "param4, param5, led_str from leds_param where led_id=1",
              "insert into leds_custom select 4, custom_num, flags, t_sync, t_on, t_off, kolvo, custom_led_str from "
              "leds_custom where led_id=1",
              "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 0)",
              "insert into controllers (ctrl_id, client_id, ctrl_name, state_id, led_id) values (5, 1, 'Вход', 0, 4)",
              "insert into controllers (ctrl_id, client_id, ctrl_name, state_id, led_id) values (6, 1, 'Сейф', 2, 4)",
              "insert into controllers (ctrl_id, client_id, ctrl_name, state_id, led_id) values (7, 1, 'Ворота', 4, "
              "4)",
              "insert into controllers (ctrl_id, client_id, ctrl_name, state_id, led_id) values (8, 1, 'Касса', 3, "
              "2)"});
    }

    void TearDown() override
    {
        // The runner may refer to local variables of the finished test, so it is dropped before
        // anything else. The window goes before the base fixture ends its session.
        SetModalRunner(nullptr);
        delete fmLeds;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // Calls FormActivate() directly, so the tests do not depend on the window system activating
    // the window.
    TfmLeds& open()
    {
        ShowLedsForm();
        fmLeds->FormActivate();
        return *fmLeds;
    }

    // Sets what happens when an editor is next opened modally: work runs on it at once, in place
    // of the modal loop. The result is 0 even after a save, so callers have to judge by the
    // editor's Saved. The runner stays installed until it is replaced, so variables that work
    // refers to must live until the editor has been opened.
    void onEditor(const std::function<void(TfmEdLeds&)>& work)
    {
        SetModalRunner([work](QDialog* d) {
            work(*static_cast<TfmEdLeds*>(d));
            return 0;
        });
    }

    // A failed ASSERT leaves only this helper, and the calling test goes on with whatever row is
    // current.
    void standOn(int ledId) { ASSERT_TRUE(fmLeds->quPos->locate("led_id", ledId)); }

    // Reads the rows in a transaction of its own, so it sees what has been committed and not what
    // a save still holds open. On the way it checks for each row that param5 is 0 and that the
    // name belongs to the output number.
    QList<StoredOutput> outputs(int ledId)
    {
        QList<StoredOutput> rows;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select * from leds_param where led_id=" + QString::number(ledId) + " order by led_num");
        for (q.open(); !q.eof(); q.next()) {
            StoredOutput r;
            r.ledNum = q.value("led_num").toInt();
            r.columns.ledNum = r.ledNum;
            r.columns.alg = TLedAlgorithm(q.value("alg").toInt());
            r.columns.devMask = q.value("dev_mask").toInt();
            r.columns.outTime = q.value("out_time").toInt();
            // The columns count from 1 and the array from 0: param1 is params[0].
            for (int i = 0; i < 4; ++i)
                r.columns.params[i] = TLedMode(q.value(QString("param%1").arg(i + 1)).toInt());
            r.ledStr = q.value("led_str").toString();
            EXPECT_EQ(q.value("param5").toInt(), 0);
            EXPECT_EQ(q.value("out_name").toString(), LedOutputs()[r.ledNum].outName);
            rows << r;
        }
        return rows;
    }

    // Pairs each pattern's columns with its stored string, ordered by pattern number, so whole
    // lists can be compared before and after a save.
    QList<std::pair<TLedCustom, QString>> customs(int ledId)
    {
        QList<std::pair<TLedCustom, QString>> rows;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select * from leds_custom where led_id=" + QString::number(ledId) + " order by custom_num");
        for (q.open(); !q.eof(); q.next()) {
            TLedCustom c;
            c.customNum = q.value("custom_num").toInt();
            c.kind = TLedCustomKind(q.value("flags").toInt());
            c.tSync = q.value("t_sync").toInt();
            c.tOn = q.value("t_on").toInt();
            c.tOff = q.value("t_off").toInt();
            c.kolvo = q.value("kolvo").toInt();
            rows << std::pair{c, q.value("custom_led_str").toString()};
        }
        return rows;
    }

    // The command data queued for a controller, in queue order.
    QStringList queued(int ctrlId)
    {
        // Checks the command code and the flag of each row as it reads, so callers need to compare
        // only the data. Ordering by command_id makes the order of the commands part of that
        // comparison.
        QStringList data;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select command_code, flag, command_data from control_commands where ctrl_id=" +
                 QString::number(ctrlId) + " order by command_id");
        for (q.open(); !q.eof(); q.next()) {
            EXPECT_EQ(q.value(0).toInt(), 21);
            EXPECT_EQ(q.value(1).toString(), "Y");
            data << q.value(2).toString();
        }
        return data;
    }

    // What an operator does to the editor's controls to make them show p.
    static void type(TfmEdLeds& f, const TLedProfile& p)
    {
        f.edName->setText(p.name);
        f.edNote->setText(p.notes);
        for (int k = 0; k < kLedCustomCount; ++k) {
            const TLedCustomControls& c = f.Customs[k];
            // Position 0 of the box is the two-level kind and position 1 synchronisation.
            c.cbCustFlags->setCurrentIndex(p.customs[k].kind == lcTwoLevel ? 0 : 1);
            c.edTSync->setValue(p.customs[k].tSync);
            c.edTOn->setValue(p.customs[k].tOn);
            c.edTOff->setValue(p.customs[k].tOff);
            c.edTKolvo->setValue(p.customs[k].kolvo);
        }
        for (int n = 0; n < kLedOutputCount; ++n) {
            const TLedOutputControls& c = f.Outputs[n];
            const TLedParam& t = p.params[n];
            // Looks up the position by the stored value, since the boxes list algorithms and modes
            // in pick order and not by number.
            c.cbAlg->setCurrentIndex(c.cbAlg->findData(int(t.alg)));
            c.edTime->setValue(t.outTime);
            // Clicks the boxes instead of setting them, so the editor's own reaction to a click
            // runs. A click toggles, so only boxes that differ from the mask are clicked.
            for (int k = 1; k <= 8; ++k)
                if (c.chbDev[k - 1]->isChecked() != LoopInDevMask(t.devMask, k))
                    c.chbDev[k - 1]->click();
            // Fills the four mode boxes even where the algorithm shows fewer rows, because hidden
            // modes are saved too.
            for (int row = 0; row < 4; ++row)
                c.cbP[row]->setCurrentIndex(c.cbP[row]->findData(int(t.params[row])));
        }
    }

    // A profile unlike the defaults in every output and pattern.
    static TLedProfile varied()
    {
        TLedProfile p;
        // The single quotes in the name would break a statement that pasted it in unescaped.
        p.name = "Проходная 'Север'";
        p.notes = "Второй этаж";
        const TLedCustomKind kinds[] = {lcSync, lcTwoLevel, lcTwoLevel, lcSync};
        // Both ends of the 16-bit range, 0 and 65535, are among the numbers.
        const int numbers[][4] = {{0, 300, 7, 65535}, {1, 2, 3, 4}, {1000, 0, 250, 9}, {17, 18, 19, 20}};
        for (int k = 0; k < kLedCustomCount; ++k)
            p.customs[k] = {k, kinds[k], numbers[k][0], numbers[k][1], numbers[k][2], numbers[k][3]};
        const auto modes = LedModePickOrder();
        // The formulas vary each output and stay in range: output 0 gets algorithm 3 and mask 1,
        // which is loop 8 alone, and output 17 gets the longest time, 17 * 5 + 15 = 100. Stepping
        // by 5 through the twelve modes gives an output four different ones.
        for (int n = 0; n < kLedOutputCount; ++n) {
            TLedParam& t = p.params[n];
            t.ledNum = n;
            t.alg = TLedAlgorithm((n + 3) % 8);
            t.devMask = (n * 37 + 1) & 0xFF;
            t.outTime = n * 5 + 15;
            for (int row = 0; row < 4; ++row)
                t.params[row] = modes[(n + row * 5) % modes.size()];
        }
        return p;
    }

    // flags is the SQL list of assignments, such as "flag_insert='N'", applied to the profile
    // list's rights in operator profile 1.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmLeds')");
    }

    // Uses isHidden(), which tells whether a widget was hidden itself; isVisible() would be false
    // for the controls of an editor that has not been shown. The label and the box of a row must
    // be hidden or shown together.
    static QStringList shownStates(const TLedOutputControls& c)
    {
        QStringList states;
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(c.la[row]->isHidden(), c.cbP[row]->isHidden());
            if (!c.la[row]->isHidden())
                states << c.la[row]->text();
        }
        return states;
    }
};

TEST_F(Leds, ListShowsProfilesByNameWithoutTheReservedRowsAndLogsEachOpening)
{
    open();
    QStringList names;
    for (int r = 0; r < fmLeds->quPos->rowCount(); ++r)
        names << fmLeds->quPos->value(r, "led_name").toString();
    // Four of the six stored profiles, sorted by name; rows 0 and 255 are still in the table, as
    // the count below shows.
    EXPECT_EQ(names, (QStringList{"Доступ", "Доступ и охрана", "Охрана", "Склад"}));
    fmLeds->bbRefresh->click();
    EXPECT_EQ(fmLeds->quPos->rowCount(), 4);
    EXPECT_EQ(count("leds_display where led_id in (0, 255)"), 2);

    ShowLedsForm();
    // Two openings make two entries, though the second finds the window already there. The refresh
    // in between adds none.
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр справочника параметров индикации'"), 2);
    EXPECT_EQ(fmLeds->minimumSize(), QSize(501, 501));
}

// Profiles 1 to 3 come with the database: the list never lets them go.
TEST_F(Leds, BuiltInProfilesCannotBeDeleted)
{
    open();
    for (int id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        standOn(id);
        EXPECT_FALSE(fmLeds->formActions->action("bbDel")->isEnabled());
        // Calls the handler directly, past the disabled action. That no question was asked, as
        // checked below, shows the refusal comes before the confirmation.
        fmLeds->bbDelTokenClick();
        EXPECT_EQ(count("leds_display where led_id=" + QString::number(id)), 1);
    }
    standOn(4);
    EXPECT_TRUE(fmLeds->formActions->action("bbDel")->isEnabled());
    EXPECT_TRUE(questions.isEmpty());
    // Nor does the delete itself, whoever calls it.
    EXPECT_THROW(DeleteLedProfile(3), HwConfigError);
    EXPECT_EQ(count("leds_display where led_id=3"), 1);
}

// A new profile with the values the editor starts with: the whole profile,
// its strings as the controller takes them, the list standing on it.
TEST_F(Leds, NewProfileWithTheDesignValuesIsStoredWhole)
{
    // The new profile gets id 5, one above the highest ordinary id, 4; the reserved 255 does not
    // count.
    open();
    onEditor([](TfmEdLeds& f) {
        EXPECT_EQ(f.windowTitle(), "Управление выходами");
        // Alarm outputs start with their full first state name.
        EXPECT_EQ(f.Outputs[6].la[0]->text(), "нет трев");
        EXPECT_EQ(shownStates(f.Outputs[2]), (QStringList{"закрыто", "открыто"}));
        f.edName->setText("Новый");
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmLeds->bbAdd->click();

    EXPECT_EQ(count("leds_display where led_id=5 and led_name='Новый' and notes='' and oper_id=1"), 1);
    const auto rows = outputs(5);
    ASSERT_EQ(rows.size(), 18);
    EXPECT_EQ(rows[0].ledStr, "00 00 FF 00 00 00 00 00 00");
    // Read byte by byte: output 2, its default algorithm 5, the eight loops, no delay and four
    // modes "off". Output 10 is 0A with algorithm 6.
    EXPECT_EQ(rows[2].ledStr, "02 05 FF 00 00 00 00 00 00");
    EXPECT_EQ(rows[5].ledStr, "05 01 FF 00 00 00 00 00 00");
    EXPECT_EQ(rows[10].ledStr, "0A 06 FF 00 00 00 00 00 00");
    for (const auto& r : rows)
        EXPECT_EQ(r.columns.alg, LedOutputs()[r.ledNum].defaultAlg) << r.ledNum;
    const auto pats = customs(5);
    ASSERT_EQ(pats.size(), 4);
    // Pattern 0 starts as the two-level kind, 20, and the others as synchronisation, 10, each with
    // the four numbers at 5.
    EXPECT_EQ(pats[0].second, "00 20 00 05 00 05 00 05 00 05 00");
    EXPECT_EQ(pats[1].second, "01 10 00 05 00 05 00 05 00 05 00");
    EXPECT_EQ(pats[3].second, "03 10 00 05 00 05 00 05 00 05 00");

    EXPECT_EQ(fmLeds->CurrentLedId(), 5);
    EXPECT_EQ(count("oper_log where msg_type=7 and n_msg='Параметры индикации \"Новый\" добавлены в систему'"), 1);
    // A new profile has no controllers yet.
    EXPECT_EQ(count("control_commands"), 0);
}

// Everything the operator set is stored in all 23 rows, each row's string
// agreeing with its columns, and comes back when the profile is opened
// again.
TEST_F(Leds, ProfileTypedSavedAndReopenedIsTheSame)
{
    const TLedProfile typed = varied();
    open();
    onEditor([&typed](TfmEdLeds& f) {
        type(f, typed);
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmLeds->bbAdd->click();
    const int id = fmLeds->CurrentLedId();
    ASSERT_EQ(id, 5);

    const auto rows = outputs(id);
    ASSERT_EQ(rows.size(), 18);
    // Two separate checks: the columns hold what was typed, and the string decodes to those
    // columns. Either could go wrong alone.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ledNum);
        EXPECT_EQ(r.columns, typed.params[r.ledNum]);
        EXPECT_EQ(DecodeLedStr(r.ledStr), r.columns);
    }
    const auto pats = customs(id);
    ASSERT_EQ(pats.size(), 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pats[k].first, typed.customs[k]);
        EXPECT_EQ(DecodeCustomLedStr(pats[k].second), typed.customs[k]);
    }

    // The checks inside the lambda run only if an editor opens, so the flag keeps the test from
    // passing without them.
    bool opened = false;
    onEditor([&](TfmEdLeds& f) {
        opened = true;
        EXPECT_TRUE(f.EditMode);
        EXPECT_EQ(f.edName->text(), typed.name);
        EXPECT_EQ(f.edNote->text(), typed.notes);
        // Profile() is read back from the controls, so this covers loading as well as storing. The
        // lines after it check the texts, which it does not contain.
        EXPECT_EQ(f.Profile(), typed);
        // Spot checks of what the operator sees.
        EXPECT_EQ(f.Outputs[0].cbAlg->currentText(), "Индикация охранная");
        EXPECT_EQ(shownStates(f.Outputs[0]), (QStringList{"снято", "невзятие", "охрана", "задержки"}));
        // Output 0 has mask 1, loop 8 alone, so the box for the eight loops must be off.
        EXPECT_EQ(f.Outputs[0].chbAll->isChecked(), false);
        EXPECT_EQ(f.Customs[0].cbCustFlags->currentText(), "синхронизация");
        EXPECT_EQ(f.Customs[0].edTKolvo->value(), 65535);
        f.bbCancel->click();
    });
    fmLeds->bbEdit->click();
    EXPECT_TRUE(opened);
}

TEST_F(Leds, AlgorithmChangeRelabelsTheStateRowsAndHiddenRowsKeepTheirModes)
{
    // After a change of algorithm the first alarm state reads "нет тр", while output 6 opens with
    // the longer "нет трев".
    const struct {
        TLedAlgorithm alg;
        QStringList states;
    } cases[] = {
        {algNone, {"при вкл."}},
        {algArm, {"снято", "охрана"}},
        {algAlarm, {"нет тр", "тревога"}},
        {algGuardIndication, {"снято", "невзятие", "охрана", "задержки"}},
        {algAlarmIndication, {"снято", "охрана", "невзятие", "тревога"}},
        {algLock1, {"закрыто", "открыто"}},
        {algLock2, {"закрыто", "открыто"}},
        {algAccessIndication, {"закрыто", "открыто", "кнопка"}},
    };
    TfmEdLeds f;
    // Runs one editor through the eight algorithms on each output, so rows that were hidden for
    // one algorithm have to come back for the next.
    for (int n = 0; n < kLedOutputCount; ++n)
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("%1 %2").arg(n).arg(int(c.alg)).toStdString());
            const TLedOutputControls& out = f.Outputs[n];
            out.cbAlg->setCurrentIndex(out.cbAlg->findData(int(c.alg)));
            EXPECT_EQ(shownStates(out), c.states);
        }

    // Output "lock": from four states to one; the hidden modes are saved.
    const TLedOutputControls& lock = f.Outputs[2];
    lock.cbAlg->setCurrentIndex(lock.cbAlg->findData(int(algGuardIndication)));
    // lmBlink500 is mode 2, so the four rows get the modes 2, 3, 4 and 5. They are the bytes 02 03
    // 04 05 in the string checked below, though only the first row is still shown.
    for (int row = 0; row < 4; ++row)
        lock.cbP[row]->setCurrentIndex(lock.cbP[row]->findData(int(lmBlink500) + row));
    lock.cbAlg->setCurrentIndex(lock.cbAlg->findData(int(algNone)));
    EXPECT_EQ(shownStates(lock), QStringList{"при вкл."});
    // A save without a name is refused, so the new profile needs one here.
    f.edName->setText("Скрытые");
    f.bbSaveClick();
    ASSERT_TRUE(f.Saved);
    EXPECT_EQ(value("select led_str from leds_param where led_id=5 and out_name='lock'").toString(),
              "02 00 FF 00 02 03 04 05 00");
}

TEST_F(Leds, AllBoxSetsTheEightLoopsAndALoopLeavesIt)
{
    TfmEdLeds f;
    const TLedOutputControls& c = f.Outputs[9];
    EXPECT_TRUE(c.chbAll->isChecked());
    // The box starts checked, so this click clears the loops and the single clicks below begin
    // from none.
    c.chbAll->click();
    for (QCheckBox* chb : c.chbDev)
        EXPECT_FALSE(chb->isChecked());
    for (int k : {1, 2, 8})
        c.chbDev[k - 1]->click();
    EXPECT_FALSE(c.chbAll->isChecked());
    // Loops 1, 2 and 8 are 128 + 64 + 1, which is C1 in hex. Clicking the common box from this
    // mixed state selects the eight loops again.
    EXPECT_EQ(f.Profile().params[9].devMask, 0xC1);
    c.chbAll->click();
    EXPECT_EQ(f.Profile().params[9].devMask, 0xFF);
}

// The save of a profile queues it, output by output and pattern by pattern,
// for its controllers of kinds 2 to 4 only.
TEST_F(Leds, SaveQueuesTheProfileForItsSecurityControllersOnly)
{
    open();
    standOn(4);
    onEditor([](TfmEdLeds& f) {
        EXPECT_EQ(f.edName->text(), "Склад");
        const TLedOutputControls& red = f.Outputs[0];
        red.cbAlg->setCurrentIndex(red.cbAlg->findData(int(algArm)));
        red.cbP[1]->setCurrentIndex(red.cbP[1]->findData(int(lmCustom4)));
        red.edTime->setValue(100);
        f.Customs[1].edTOn->setValue(300);
        f.Customs[1].cbCustFlags->setCurrentIndex(1);
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmLeds->bbEdit->click();

    // The description stays as it was when the operator did not touch it.
    EXPECT_EQ(count("leds_display where led_id=4 and led_name='Склад' and notes='Для склада'"), 1);
    const auto rows = outputs(4);
    const auto pats = customs(4);
    ASSERT_EQ(rows.size(), 18);
    ASSERT_EQ(pats.size(), 4);
    // Algorithm 1, the untouched mask FF, 100 seconds as 64 and special mode 31 as 1F in the
    // second state. The first state's 01 was copied from profile 1.
    EXPECT_EQ(rows[0].ledStr, "00 01 FF 64 01 1F 00 00 00");
    EXPECT_EQ(pats[1].second, "01 10 00 05 00 2C 01 05 00 05 00");
    // The command data is the stored string with a prefix, 30 for an output and 31 for a pattern,
    // so each controller gets 18 + 4 = 22 commands. Building the expected list from the stored
    // rows ties the queue to what was saved.
    QStringList expected;
    for (const auto& r : rows)
        expected << "30 " + r.ledStr;
    for (const auto& p : pats)
        expected << "31 " + p.second;
    EXPECT_EQ(queued(6), expected);
    EXPECT_EQ(queued(7), expected);
    EXPECT_EQ(queued(5), QStringList{});  // kind 0 has no indication
    EXPECT_EQ(queued(8), QStringList{});  // another profile
    EXPECT_EQ(count("oper_log where msg_type=8 and n_msg='Параметры индикации \"Склад\" изменены.'"), 1);
    EXPECT_EQ(fmLeds->quPos->field("led_name").toString(), "Склад");
}

// Another workstation holds a row the save has to write: nothing of the
// profile and nothing for its controllers is written, the operator is told
// and keeps his input, and the error is logged instead of the change.
TEST_F(Leds, FailedSaveChangesNothingAndSaysSo)
{
    // Each lock makes the save fail at a different point: the first while the profile itself is
    // written, the second when controller 6 has been served already. Setting a column to itself
    // changes nothing but holds the row.
    const struct {
        const char* what;
        QStringList setup;
        QString lock;
    } cases[] = {
        {"an output of the profile", {}, "update leds_param set alg=alg where led_id=4 and out_name='бузер2'"},
        // A pattern of the profile still waiting for controller 7, which the
        // save brings up to date last of all.
        {"the queue of its last controller",
         {"insert into control_commands (command_id, ctrl_id, command_code, command_data, flag) values (900, 7, "
          "21, '31 03 20 00 05 00 05 00 05 00 05 00', 'Y')"},
         "update control_commands set flag=flag where command_id=900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from control_commands");
        if (!c.setup.isEmpty())
            exec(c.setup);
        // Entries of type 2 are left out, because opening the list writes one each time.
        const int logged = count("oper_log where msg_type<>2");
        messages.clear();
        SecondWorkstation peer(file);
        peer.hold({c.lock});
        const auto before = outputs(4);
        const auto patsBefore = customs(4);

        open();
        standOn(4);
        bool saved = true;
        onEditor([&saved](TfmEdLeds& f) {
            // Touches the name, a pattern and the last output, so a save that was only partly
            // undone would show in one of the three tables.
            f.edName->setText("Другое");
            f.Customs[0].edTSync->setValue(99);
            f.Outputs[17].edTime->setValue(42);
            f.bbSave->click();
            saved = f.Saved;
            EXPECT_EQ(f.edName->text(), "Другое");
            EXPECT_EQ(f.Outputs[17].edTime->value(), 42);
        });
        fmLeds->bbEdit->click();
        peer.release();

        EXPECT_FALSE(saved);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Параметры индикации не сохранены.")) << messages[0].toStdString();
        EXPECT_EQ(count("leds_display where led_id=4 and led_name='Склад'"), 1);
        const auto after = outputs(4);
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].ledStr, before[i].ledStr);
        EXPECT_EQ(customs(4), patsBefore);
        // Controller 6 comes before 7 in the queue, so its commands had been written in the second
        // case and must be gone with the rest.
        EXPECT_EQ(count("control_commands where ctrl_id=6"), 0);
        EXPECT_EQ(count("control_commands"), c.setup.size());
        EXPECT_EQ(count("oper_log where msg_type<>2"), logged + 1);  // the error only
        // The error entries add up over the cases: one after the first and two after the second.
        // The expression gives the position of the case plus one.
        EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmEdLeds '"), int(&c - cases) + 1);
        // The next case has to open a new window and load the profile afresh.
        delete fmLeds;
    }
}

// Two workstations add a profile at the same moment and both take id 5:
// the second save fails and says so instead of writing into the other's
// profile.
TEST_F(Leds, NewProfileWhoseIdAnotherWorkstationTakesMeanwhileFails)
{
    auto peer = other();
    dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
    // The row is not committed yet, so this session cannot see it and also arrives at id 5.
    dbkit::execSql(*peer, tr, "insert into leds_display (led_id, led_name) values (5, 'Чужой')");
    onEditor([](TfmEdLeds& f) {
        f.edName->setText("Свой");
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
        EXPECT_EQ(f.edName->text(), "Свой");
    });
    int id = 0;
    EXPECT_FALSE(ShowNewLedsForm(id));
    // Committed only after the save has failed, so the two really overlap. The other profile must
    // then be there with its own name and without outputs of ours.
    tr.commit();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Параметры индикации не сохранены.")) << messages[0].toStdString();
    EXPECT_EQ(count("leds_display where led_id=5 and led_name='Чужой'"), 1);
    EXPECT_EQ(count("leds_param where led_id=5"), 0);
    EXPECT_EQ(count("leds_display where led_name='Свой'"), 0);
}

TEST_F(Leds, EmptyNameOrCancelWritesNothing)
{
    open();
    onEditor([](TfmEdLeds& f) {
        // Blanks alone count as no name. The editor stays open after the refusal, which lets the
        // same run go on to cancel.
        f.edName->setText("   ");
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
        f.edName->setText("Отменённый");
        f.bbCancel->click();
        EXPECT_FALSE(f.Saved);
    });
    int id = -1;
    EXPECT_FALSE(ShowNewLedsForm(id));
    EXPECT_EQ(messages, QStringList{"Не указано название алгоритма индикации!"});
    // The six are the reserved rows 0 and 255 and the profiles 1 to 4. The range below leaves out
    // 255, which may have outputs of its own.
    EXPECT_EQ(count("leds_display"), 6);
    EXPECT_EQ(count("leds_param where led_id between 5 and 254"), 0);
}

// The controller editor's view of a profile: shown as stored, nothing can
// be changed or saved.
TEST_F(Leds, ViewShowsTheProfileAndCannotSave)
{
    bool opened = false;
    onEditor([&opened](TfmEdLeds& f) {
        opened = true;
        EXPECT_EQ(f.edName->text(), "Доступ");
        // Profile 1: "led_red" on algorithm 5, "led_gr" on 7.
        EXPECT_EQ(shownStates(f.Outputs[0]), (QStringList{"закрыто", "открыто"}));
        EXPECT_EQ(shownStates(f.Outputs[1]), (QStringList{"закрыто", "открыто", "кнопка"}));
        EXPECT_TRUE(f.bbSave->isHidden());
        EXPECT_TRUE(f.bbCancel->isHidden());
        EXPECT_FALSE(f.RzPageControl1->isEnabled());
        EXPECT_TRUE(f.edName->isReadOnly());
        // setText() works on a read-only field and the handler is called past the hidden button,
        // so the save itself has to refuse.
        f.edName->setText("Изменено");
        f.bbSaveClick();
        EXPECT_FALSE(f.Saved);
        // The help opens and closes in the view too.
        f.RzBitBtn3->click();
        EXPECT_FALSE(f.paHint->isHidden());
        EXPECT_TRUE(f.RzRichEdit1->isReadOnly());
        EXPECT_TRUE(f.RzRichEdit1->toPlainText().contains("Спецалгоритм1"));
        f.RzBitBtn4->click();
        EXPECT_TRUE(f.paHint->isHidden());
    });
    ShowViewLedsForm(1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(count("leds_display where led_id=1 and led_name='Доступ'"), 1);
    // Looking at a profile leaves no error, added or changed entry in the log, even after the
    // attempt to save.
    EXPECT_EQ(count("oper_log where msg_type in (3, 7, 8)"), 0);
    // The view must clear the global pointer when it closes.
    EXPECT_EQ(fmEdLeds, nullptr);
}

// Outputs and patterns missing from a stored profile open with the design
// values, and the next save writes them.
TEST_F(Leds, MissingRowsOpenWithTheDesignValuesAndAreWrittenBySave)
{
    exec({"delete from leds_param where led_id=4 and out_name in ('lock', 'бузер2')",
          "delete from leds_custom where led_id=4 and custom_num=2"});
    open();
    standOn(4);
    onEditor([](TfmEdLeds& f) {
        // Outputs 2 and 17 and pattern 2 are the deleted rows; 17 is the last output, so a gap at
        // the end is covered as well as one in the middle.
        const TLedProfile p = f.Profile();
        const TLedProfile design = DefaultLedProfile();
        EXPECT_EQ(p.params[2], design.params[2]);
        EXPECT_EQ(p.params[17], design.params[17]);
        EXPECT_EQ(p.customs[2], design.customs[2]);
        f.bbSave->click();
    });
    fmLeds->bbEdit->click();
    // The full counts show that the save inserts rows that are not there, where updating existing
    // ones would have left the gaps.
    EXPECT_EQ(count("leds_param where led_id=4"), 18);
    EXPECT_EQ(count("leds_custom where led_id=4"), 4);
    EXPECT_EQ(value("select led_str from leds_param where led_id=4 and out_name='lock'").toString(),
              "02 05 FF 00 00 00 00 00 00");
    EXPECT_EQ(value("select custom_led_str from leds_custom where led_id=4 and custom_num=2").toString(),
              "02 10 00 05 00 05 00 05 00 05 00");
}

// The controllers that use a deleted profile are told in its question and
// left without one.
TEST_F(Leds, DeleteOfAProfileInUseTellsItsControllersAndLeavesThemWithout)
{
    open();
    standOn(4);
    // The first round answers no: the question must name the three controllers 5, 6 and 7, and
    // nothing may change.
    answerYes = false;
    fmLeds->bbDel->click();
    EXPECT_EQ(questions, QStringList{"Удалить параметры индикации \"Склад\"?\n\n"
                                     "Их используют 3 контроллера: они останутся без параметров индикации."});
    EXPECT_EQ(count("leds_display where led_id=4"), 1);
    EXPECT_EQ(count("controllers where led_id=4"), 3);

    // One more takes it after the question: the delete leaves it without
    // one as well.
    exec("update controllers set led_id=4 where ctrl_id=8");
    // Now four, with controller 8 added. The next question must count again and not repeat the
    // earlier number.
    const int users = count("controllers where led_id=4");
    answerYes = true;
    fmLeds->bbDel->click();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].endsWith("Их используют 4 контроллера: они останутся без параметров индикации."));
    EXPECT_EQ(count("leds_display where led_id=4"), 0);
    EXPECT_EQ(count("leds_param where led_id=4"), 0);
    EXPECT_EQ(count("leds_custom where led_id=4"), 0);
    EXPECT_EQ(count("controllers where led_id=4"), 0);
    // A controller without a profile has led_id 0. The condition on ctrl_id keeps rows with id 0
    // or below out of the count.
    EXPECT_EQ(count("controllers where led_id=0 and ctrl_id>0"), users);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Параметры индикации \"Склад\" id=4 удалены'"), 1);
    EXPECT_EQ(fmLeds->quPos->rowCount(), 3);
    EXPECT_EQ(fmLeds->quPos->currentRow(), 0);
    EXPECT_FALSE(DM->trWrite.isActive());
}

TEST_F(Leds, RightsAreRefusedByKeyAndButton)
{
    // Takes the controllers off profile 4, so their use of it plays no part in the refused delete.
    exec("update controllers set led_id=1 where led_id=4");
    revoke("flag_insert='N', flag_update='N', flag_delete='N'");
    open();
    QApplication::processEvents();
    EXPECT_FALSE(fmLeds->formActions->action("bbAdd")->isVisible());
    EXPECT_FALSE(fmLeds->formActions->action("bbEdit")->isVisible());
    EXPECT_FALSE(fmLeds->formActions->action("bbDel")->isVisible());
    standOn(4);
    // Any editor that opens in spite of the missing rights is reported as a failure and closed at
    // once.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    // Qt delivers shortcuts only within the active window, so the window is made active and the
    // grid focused before the keys are sent.
    QApplication::setActiveWindow(fmLeds);
    fmLeds->RzDBGrid2->setFocus();
    QTest::keyClick(fmLeds->RzDBGrid2, Qt::Key_Delete);
    QTest::keyClick(fmLeds->RzDBGrid2, Qt::Key_Insert);
    fmLeds->formActions->action("bbDel")->trigger();
    fmLeds->formActions->action("bbAdd")->trigger();
    fmLeds->formActions->action("bbEdit")->trigger();
    // One refusal for each of the two keys and the three actions. The delete is refused before its
    // question is asked.
    EXPECT_EQ(messages, QStringList(5, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("leds_display"), 6);
}

TEST_F(Leds, TextFieldsAreLimitedToTheirColumns)
{
    // The limits keep typed values within what can be stored: the encoder refuses a time above 100
    // seconds, and a pattern number has 16 bits.
    TfmEdLeds f;
    EXPECT_EQ(f.edName->maxLength(), 100);
    EXPECT_EQ(f.edNote->maxLength(), 255);
    EXPECT_EQ(f.Outputs[0].edTime->maximum(), 100);
    EXPECT_EQ(f.Customs[0].edTSync->maximum(), 65535);
}

// The editor's four panels a row are wider than a small screen: it opens
// within the free area, and the pages scroll to show the rest.
TEST_F(Leds, EditorOpensWithinTheScreenAndItsPagesScroll)
{
    TfmEdLeds f;
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // On a wider screen the editor would fit at its full size and the checks below would prove
    // nothing, so the test stops here.
    ASSERT_LT(room.width(), 1290) << "a screen narrower than the editor's design";
    EXPECT_LE(f.width(), room.width());
    EXPECT_LE(f.height(), room.height());
    // Shown because the scroll bars get their ranges only when the window is laid out.
    f.show();
    auto* page = qobject_cast<QScrollArea*>(f.RzPageControl1->currentWidget());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->horizontalScrollBar()->maximum() > 0) << "the panels keep their size";
    ASSERT_TRUE(page->widget());
    EXPECT_FALSE(page->widget()->findChildren<QComboBox*>().isEmpty()) << "the panels sit in the scrolled page";
}

TEST_F(Leds, MainMenuItemOpensTheProfileList)
{
    registerHardwareWindows();
    const TWindowEntry* entry = FindWindowByMenu("miLeds");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->formName, WellKnownForms::Leds);
    // Opens the window by its registered name, the way the menu does, and not through
    // ShowLedsForm(). The instance the registry reports must be the same window as the global
    // pointer.
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Leds));
    ASSERT_NE(fmLeds, nullptr);
    EXPECT_EQ(WindowInstance(WellKnownForms::Leds), fmLeds);
    EXPECT_EQ(fmLeds->windowTitle(), "Параметры индикации");
}

} // namespace
