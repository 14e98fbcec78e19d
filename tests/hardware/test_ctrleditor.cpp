// The controller editor driven as an operator drives it against a real
// database: what each kind shows, how a stored controller is read back into
// the pages, the handlers of its controls, the save button's checks and
// every kind created, saved and opened again.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DataSet.h"
#include "MyDBImage.h"
#include "ctrlkind.h"
#include "ed_ctrl.h"
#include "ed_leds.h"
#include "setaddr.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Building 1 with lines 1 and 2, firm 1, time zones 11 to 14 (11, 12 and
// 13 meant for slots 1, 2 and 5), one shift schedule.
struct CtrlEditor : SessionFixture {
    void SetUp() override
    {
        // The base set-up has to run first, as the inserts below need the database it prepares.
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 1)",
              "insert into clients (client_id, client_name, client_ip, build_id) values (2, 'Линия 2', 'host-b', 1)",
              "insert into firms (firm_id, firm_name, build_id) values (1, 'Альфа', 1)",
              "insert into schedules (schedule_id, name, num_default) values (11, 'Дневная', 1)",
              "insert into schedules (schedule_id, name, num_default) values (12, 'Ночная', 2)",
              "insert into schedules (schedule_id, name, num_default) values (13, 'Выходные', 5)",
              "insert into schedules (schedule_id, name, num_default) values (14, 'Без слота', 0)"});
    }

    void TearDown() override
    {
        // The runners are lambdas that hold references to locals of the test body. Those are gone
        // by now, so the runner is cleared before any other step could open a dialog.
        SetModalRunner(nullptr);
        // The kind chooser stays alive after ShowCtrlKindForm returns, so it is deleted here,
        // before the base fixture is torn down. Deleting a null pointer does nothing, which covers
        // tests that never opened it.
        delete frmCtrlKind;
        delete fmSetAddr;
        QApplication::clipboard()->clear();
        SessionFixture::TearDown();
    }

    static std::unique_ptr<TfmEditCtrl> openNew(TCtrlKind kind, int clientId = 1)
    {
        // The same pointer goes into the global fmEditCtrl and into the unique_ptr, which owns the
        // form. A test that opens a second form moves the global to the newer one while the first
        // stays alive.
        std::unique_ptr<TfmEditCtrl> f(fmEditCtrl = new TfmEditCtrl);
        f->NewCtrl(kind, clientId);
        return f;
    }

    static std::unique_ptr<TfmEditCtrl> openStored(int ctrlId, TCtrlKind kind)
    {
        std::unique_ptr<TfmEditCtrl> f(fmEditCtrl = new TfmEditCtrl);
        // The kind is set up first and the stored values go on top. What the database doesn't hold
        // keeps the form's default, which is what the security controller test expects of the
        // loops without a row.
        f->SetupByKind(kind);
        f->LoadCtrl(ctrlId);
        return f;
    }

    // A new controller of the kind with everything the checks need: a name,
    // a number and, for kinds 2-4, an indication profile.
    static std::unique_ptr<TfmEditCtrl> completeNew(TCtrlKind kind, const QString& name = "Проходная")
    {
        auto f = openNew(kind);
        f->edCtrl->setText(name);
        // Kinds 0 and 1 keep the address that NewCtrl suggested, so only the serial number kinds
        // need a number and a profile. 00A5 is the same each time, so a test that saves two such
        // controllers or stores 165 beforehand must replace it.
        if (CtrlKindInfo(kind).bySerialNumber) {
            f->edCtrlCodeNum->setText("00A5");
            f->cbLeds->selectValue("1");
        }
        return f;
    }

    static bool tabShown(TfmEditCtrl& f, QWidget* page)
    {
        return f.PageControl1->isTabVisible(f.PageControl1->indexOf(page));
    }

    int controllers() { return count("controllers where ctrl_id>0"); }
};

void choose(TComboValues* combo, const QString& value)
{
    const int row = combo->findValue(value);
    // A failed ASSERT leaves only this helper. The calling test runs on with the old choice, so
    // later failures there may come from a value missing in the list.
    ASSERT_GE(row, 0) << value.toStdString();
    // In Qt setCurrentIndex does not emit activated, the signal of a choice made by the user. It
    // is emitted by hand after the change, so handlers that listen to it run and already see the
    // new value.
    combo->setCurrentIndex(row);
    emit combo->activated(row);
}

// Key presses carrying each character, as a keyboard of any layout sends
// them.
void typeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        // The key code is 0 and only the text is set, so the field has to judge the character
        // itself. Press and release are both sent, as for a real key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The kind chooser

TEST_F(CtrlEditor, KindChooserReturnsTheCheckedKindPlusOneAndZeroWhenClosed)
{
    struct Case {
        // A pointer to member lets each row of the table name a button of a dialog that doesn't
        // exist yet when the table is built.
        QRadioButton* TfrmCtrlKind::*radio;
        bool ok;
        int expected;
    };
    const Case cases[] = {
        {&TfrmCtrlKind::rbVx10, true, 1},   {&TfrmCtrlKind::rbVx20, true, 2},   {&TfrmCtrlKind::rbGr30, true, 3},
        {&TfrmCtrlKind::rbGr40_1, true, 4}, {&TfrmCtrlKind::rbGr40_2, true, 5}, {&TfrmCtrlKind::rbGr40_2, false, 0},
    };
    for (const Case& c : cases) {
        bool startedAtVx10 = false;
        SetModalRunner([&](QDialog* d) {
            auto* k = static_cast<TfrmCtrlKind*>(d);
            // The state is read before anything is changed. The same chooser is used for each
            // pass, so a choice left over from the previous one would show up here.
            startedAtVx10 = k->rbVx10->isChecked() && k->Result == 0;
            (k->*c.radio)->setChecked(true);
            c.ok ? k->RzBitBtn1->click() : k->RzBitBtn2->click();
            // The runner returns 0 in every case, while the expected results run from 0 to 5. The
            // answer must therefore come from what the buttons store in the form, not from the
            // dialog's return value.
            return 0;
        });
        EXPECT_EQ(ShowCtrlKindForm(), c.expected);
        // The chooser is kept and starts from the universal controller again.
        EXPECT_TRUE(startedAtVx10);
        EXPECT_NE(frmCtrlKind, nullptr);
    }
    EXPECT_EQ(frmCtrlKind->rbGr30->text(), "Охранный контроллер GR-30");
    EXPECT_EQ(frmCtrlKind->windowTitle(), "Выберите вид контроллера");
}

// ---------------------------------------------------------------------------
// What each kind shows

TEST_F(CtrlEditor, EachKindShowsItsPagesNumberLabelDoorModeAndBoxes)
{
    struct Case {
        TCtrlKind kind;
        bool readers, sched, loops, zones;
        QString label;
        QString mode;
        bool modeEnabled;
        bool setAddr, vzl, apb, ohr, leds, door1;
    };
    // The last row of the chooser's list and of this one are the door kinds, which share all
    // columns but the zones page, the mode and their number of doors. Modes are listed as the text
    // values of the list, and a fixed mode goes with a disabled list.
    const Case cases[] = {
        {ckUniversal, true, true, false, false, "Сетевой адрес:", "0", true, true, false, false, true, false, true},
        {ckAccess, true, false, false, false, "Сетевой адрес:", "0", true, true, true, true, false, false, true},
        {ckSecurity, false, false, true, false, "Серийный номер:", "3", false, true, false, false, false, true, false},
        {ckOneDoor, true, false, true, false, "Серийный номер:", "1", false, false, true, false, false, true, true},
        {ckTwoDoor, true, false, true, true, "Серийный номер:", "0", false, false, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto f = openNew(c.kind);
        EXPECT_EQ(f->PageControl1->currentWidget(), f->tshTokens);
        EXPECT_TRUE(tabShown(*f, f->tshTokens));
        EXPECT_TRUE(tabShown(*f, f->tshDoors));
        EXPECT_EQ(tabShown(*f, f->tshEvents), c.readers);
        EXPECT_EQ(tabShown(*f, f->tshSched), c.sched);
        EXPECT_EQ(tabShown(*f, f->tshDev), c.loops);
        EXPECT_EQ(tabShown(*f, f->tshZones), c.zones);
        EXPECT_EQ(f->RzLabel16->text(), c.label);
        EXPECT_EQ(f->edCtrlMode->currentValue(), c.mode);
        // The check below ties entry "3" to this state: it is expected in the list whenever the
        // list is disabled, which is the case for kinds 2, 3 and 4, and must be missing for kinds
        // 0 and 1.
        EXPECT_EQ(f->edCtrlMode->isEnabled(), c.modeEnabled);
        // The security controller's mode is offered to no other kind.
        EXPECT_EQ(f->edCtrlMode->findValue("3") >= 0, !c.modeEnabled);
        // isHidden is asked instead of isVisible because the form is never shown in this test.
        // isVisible would be false for every control, whatever the kind asked for.
        EXPECT_EQ(!f->chbSetAddr->isHidden(), c.setAddr);
        EXPECT_EQ(!f->chbVzl->isHidden(), c.vzl);
        EXPECT_EQ(!f->chbApb->isHidden(), c.apb);
        EXPECT_EQ(!f->chbOhr->isHidden(), c.ohr);
        EXPECT_EQ(!f->paLeds->isHidden(), c.leds);
        EXPECT_EQ(!f->chbDoor1->isHidden(), c.door1);
        EXPECT_EQ(f->cbPriority->currentText(), "Наивысший");
        EXPECT_EQ(f->cbProt[0]->currentText(), "Dallas");
        EXPECT_EQ(f->edRType[0]->currentText(), "Считыватель");
        EXPECT_EQ(f->edReader[0]->text(), "Вход");
        EXPECT_EQ(f->edReader[1]->text(), "Выход");
        EXPECT_TRUE(f->chbDoor1->isChecked());
        // 5 and 6 are the defaults for the second channel. The door sensor test below sees the
        // same fields fall to 0.
        EXPECT_EQ(f->edGerk[1]->value(), 5);
        EXPECT_EQ(f->edProh[1]->value(), 6);
    }
}

TEST_F(CtrlEditor, TheOneDoorControllerShowsOneLockOneZoneAndChannelTitles)
{
    auto f = openNew(ckOneDoor);
    EXPECT_TRUE(f->paLock[1]->isHidden());
    EXPECT_TRUE(f->paZone2->isHidden());
    EXPECT_TRUE(f->edGerk[1]->isHidden());
    EXPECT_TRUE(f->laProh[1]->isHidden());
    EXPECT_EQ(f->laDoor[0]->text(), "Канал1");
    EXPECT_EQ(f->laDoor[1]->text(), "Канал2");
    EXPECT_EQ(f->laLock[0]->text(), "Замок");
    // With a single door all eight loops start in zone 1, and the box for the whole zone is ticked
    // to match.
    for (int i = 0; i < kLoopCount; ++i) {
        EXPECT_TRUE(f->chbZone1[i]->isChecked()) << i;
        EXPECT_FALSE(f->chbZone2[i]->isChecked()) << i;
    }
    EXPECT_TRUE(f->chbAllZone1->isChecked());

    // The two-door form is the counterpart: loops 1 to 4 start in zone 1, loops 5 to 8 in zone 2.
    auto two = openNew(ckTwoDoor);
    EXPECT_FALSE(two->paLock[1]->isHidden());
    EXPECT_EQ(two->laDoor[0]->text(), "Дверь1");
    EXPECT_EQ(two->laLock[1]->text(), "Замок2");
    for (int i = 0; i < kLoopCount; ++i) {
        EXPECT_EQ(two->chbZone1[i]->isChecked(), i < 4) << i;
        EXPECT_EQ(two->chbZone2[i]->isChecked(), i >= 4) << i;
    }
}

TEST_F(CtrlEditor, DoorModeDecidesAntiPassbackLocksAndZones)
{
    // A new ckAccess controller starts in mode 0, so mode 1 has to be chosen before the
    // anti-passback box can be ticked at all.
    auto f = openNew(ckAccess);
    choose(f->edCtrlMode, "1");
    // click is used and not setChecked, because the check of the door mode must run as it does for
    // an operator. In mode 1 it passes without a message.
    f->chbApb->click();
    EXPECT_TRUE(f->chbApb->isChecked());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(f->paLock[1]->isHidden());

    // Leaving the one-door mode takes anti-passback away and brings the
    // second lock back.
    choose(f->edCtrlMode, "0");
    EXPECT_FALSE(f->chbApb->isChecked());
    EXPECT_FALSE(f->paLock[1]->isHidden());
    EXPECT_FALSE(f->paZone2->isHidden());
    EXPECT_FALSE(f->edGerk[1]->isHidden());
    EXPECT_EQ(f->laDoor[1]->text(), "Дверь2");

    // And it cannot be switched on outside that mode.
    f->chbApb->click();
    EXPECT_FALSE(f->chbApb->isChecked());
    EXPECT_EQ(messages, QStringList{"Локальный антипассбек возможен только при однодверном режиме."});
}

TEST_F(CtrlEditor, OnlyTheDoorSensorBoxResetsTheCloseTimes)
{
    auto f = openNew(ckTwoDoor);
    // Two different values, neither of them the default 5, so a reset to the default or to zero
    // would be noticed on either channel.
    f->edRClose[0]->setValue(12);
    f->edRClose[1]->setValue(14);
    for (QCheckBox* b : {f->chbLockLed[0], f->chbLockDg[0], f->chbLockButton[0], f->chbLockLed[1],
                         f->chbLockDg[1], f->chbLockButton[1]})
        b->click();
    EXPECT_EQ(f->edRClose[0]->value(), 12);
    EXPECT_EQ(f->edRClose[1]->value(), 14);

    // The box starts ticked, so this click clears it. Both channels react to the one box: close
    // times, sensor and hold-open fields go to 0 and are disabled.
    f->chbDoor1->click();
    EXPECT_FALSE(f->chbDoor1->isChecked());
    EXPECT_EQ(f->edRClose[0]->value(), 0);
    EXPECT_EQ(f->edRClose[1]->value(), 0);
    EXPECT_EQ(f->edGerk[1]->value(), 0);
    EXPECT_EQ(f->edProh[1]->value(), 0);
    EXPECT_FALSE(f->edRClose[0]->isEnabled());
    EXPECT_FALSE(f->edGerk[0]->isEnabled());

    f->chbDoor1->click();
    // The values typed before, 12 and 14, are not brought back. Ticking the box again always
    // starts from 5.
    EXPECT_EQ(f->edRClose[0]->value(), 5);
    EXPECT_EQ(f->edRClose[1]->value(), 5);
    EXPECT_TRUE(f->edProh[1]->isEnabled());
}

TEST_F(CtrlEditor, SmallHandlersOfTheForm)
{
    auto f = openNew(ckTwoDoor);
    // An unused channel loses its name.
    f->chb2exists->click();
    EXPECT_TRUE(f->edReader[1]->text().isEmpty());
    EXPECT_EQ(f->edReader[0]->text(), "Вход");

    // Times of a loop count only for entry and walk-through zones.
    EXPECT_FALSE(f->laTp[2]->isEnabled());
    // The order matters: types 2 and 3 enable the fields, 4 and 0 must disable them again, so both
    // directions are covered.
    for (int type : {2, 3, 4, 0}) {
        choose(f->cbDevType[2], QString::number(type));
        EXPECT_EQ(f->laTp[2]->isEnabled(), type == 2 || type == 3) << type;
        EXPECT_EQ(f->laTZ[2]->isEnabled(), type == 2 || type == 3) << type;
    }
    // The same entry of the list reads differently for the first loop than for the others, so the
    // text must be filled in per loop and can't be shared.
    EXPECT_EQ(f->cbDevType[0]->itemText(2), "Входная/выходная зона");
    EXPECT_EQ(f->cbDevType[1]->itemText(2), "Входная зона");

    // "ВСЕ" sets its zone's eight boxes.
    f->chbAllZone2->click();
    for (QCheckBox* b : f->chbZone2)
        EXPECT_TRUE(b->isChecked());
    f->chbAllZone2->click();
    for (QCheckBox* b : f->chbZone2)
        EXPECT_FALSE(b->isChecked());

    // Taking a controller out of polling withdraws a pending address setting.
    auto u = openNew(ckUniversal);
    // setChecked puts the box into the state without a click, and the click on the next line is
    // the action under test.
    u->chbSetAddr->setChecked(true);
    u->chbCtrlRemont->click();
    EXPECT_FALSE(u->chbSetAddr->isChecked());
}

// ">>" shows the chosen indication profile, read-only.
TEST_F(CtrlEditor, TheProfileButtonShowsTheChosenProfileReadOnly)
{
    auto f = openNew(ckSecurity);
    f->cbLeds->selectValue("1");
    QString shown;
    bool readOnly = false;
    // The cast guards against another dialog: if something else opened, shown would stay empty and
    // the checks after the click would fail.
    SetModalRunner([&](QDialog* d) {
        if (auto* v = qobject_cast<TfmEdLeds*>(d)) {
            shown = v->edName->text();
            readOnly = v->ReadOnly && v->bbSave->isHidden();
        }
        return QDialog::Rejected;
    });
    f->RzBitBtn10->click();
    // SetUp adds no indication profiles, so profile 1 and its name come from the rows the test
    // database already holds.
    EXPECT_EQ(shown, "Доступ");
    EXPECT_TRUE(readOnly);
}

TEST_F(CtrlEditor, TheNumberFieldTakesHexDigitsOnlyWhateverIsTyped)
{
    struct Case {
        TCtrlKind kind;
        QString typed;
        QString shown;
    };
    // For a network address the field stops at two digits, so the "a" of "3fa" is dropped. Letters
    // are kept in the case they were typed in; Cyrillic ones are dropped even where they look
    // Latin.
    const Case cases[] = {
        {ckUniversal, "3f", "3f"},  {ckUniversal, "3fa", "3f"}, {ckUniversal, "zфы1", "1"},
        {ckSecurity, "00A5", "00A5"}, {ckSecurity, "ФА-b7", "b7"},
    };
    for (const Case& c : cases) {
        auto f = openNew(c.kind);
        // A new form may already hold a suggested number. Left in place it would use up the digits
        // the field has room for, and the typed ones would be refused.
        f->edCtrlCodeNum->clear();
        typeText(f->edCtrlCodeNum, c.typed);
        EXPECT_EQ(f->edCtrlCodeNum->text(), c.shown) << c.typed.toStdString();
    }
}

TEST_F(CtrlEditor, ANewUniversalControllerStartsWithTheTimeZonesMeantForItsSlots)
{
    auto f = openNew(ckUniversal);
    // Time zones 11, 12 and 13 have num_default 1, 2 and 5 and land in those slots. 14 has 0, so
    // it is preset nowhere, and the slots without a time zone hold "0".
    const QString expected[kSchedSlotCount] = {"11", "12", "0", "0", "13", "0", "0"};
    for (int k = 0; k < kSchedSlotCount; ++k)
        EXPECT_EQ(f->cbSdhed[k]->currentValue(), expected[k]) << k + 1;
    // Each slot list offers never, always and every time zone.
    EXPECT_EQ(f->cbSdhed[2]->currentText(), "никогда");
    EXPECT_EQ(f->cbSdhed[0]->itemText(1), "круглосуточно");
    EXPECT_EQ(f->cbSdhed[0]->value(1), "255");
    // Six entries: never, always and the four time zones from SetUp, including the one that is
    // meant for no slot.
    EXPECT_EQ(f->cbSdhed[0]->count(), 6);
}

TEST_F(CtrlEditor, TheSuggestedAddressIsOneTheSaveAccepts)
{
    exec({"insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (1, 1, 1, 'А', 0)",
          "insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (2, 1, 2, 'Б', 1)",
          "insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (3, 1, 4, 'В', 0)",
          "insert into controllers (ctrl_id, client_id, addr, ser_num, ctrl_name, state_id) values (4, 2, 1, 1, "
          "'Г', 2)"});
    // The lowest free address is suggested, so the gap at 3 is filled before 5 is used.
    EXPECT_EQ(SuggestCtrlNumber(ckUniversal, 1, 0), 3);
    EXPECT_EQ(SuggestCtrlNumber(ckAccess, 2, 0), 2);
    // The controller being edited keeps its own address free.
    EXPECT_EQ(SuggestCtrlNumber(ckUniversal, 1, 1), 1);
    // A serial number is unique in the whole installation.
    EXPECT_EQ(SuggestCtrlNumber(ckSecurity, 1, 0), 2);

    auto f = openNew(ckUniversal, 1);
    EXPECT_EQ(f->edCtrlCodeNum->text(), "03");
    // Leaving the line list with an empty number suggests one for that line.
    f->edCtrlCodeNum->clear();
    choose(f->cbClient, "2");
    EXPECT_EQ(f->edCtrlCodeNum->text(), "02");
    // The global SelClientId follows the choice in the list.
    EXPECT_EQ(SelClientId, 2);
    // A typed number stays.
    f->edCtrlCodeNum->setText("07");
    choose(f->cbClient, "1");
    EXPECT_EQ(f->edCtrlCodeNum->text(), "07");
}

TEST_F(CtrlEditor, ALineWithEveryAddressTakenSuggestsNoneAndSaysSo)
{
    // One controller for each address from 1 to 0x3F, 63 in all. The marker %1 stands in several
    // places, so id, address and name all come from the same number.
    QStringList rows;
    for (int a = 1; a <= 0x3F; ++a)
        rows << QString("insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (%1, 1, %1, "
                        "'К%1', 0)")
                    .arg(a);
    exec(rows);
    // 0 is the answer for "none free", so it can't also mean address 0. The form turns it into an
    // empty field and a message instead of showing "00".
    EXPECT_EQ(SuggestCtrlNumber(ckUniversal, 1, 0), 0);
    auto f = openNew(ckUniversal, 1);
    EXPECT_TRUE(f->edCtrlCodeNum->text().isEmpty());
    EXPECT_EQ(messages, QStringList{"На выбранной линии связи заняты все сетевые адреса (01 - 3F)!"});
}

// ---------------------------------------------------------------------------
// Loading a stored controller

TEST_F(CtrlEditor, PollingLettersAreReadBackWhateverTheirCase)
{
    struct Case {
        QString letter;
        bool remont, invis;
    };
    const Case cases[] = {{"y", true, false}, {"Y", true, false}, {"t", false, true}, {"N", false, false}};
    // Each pass gets its own id, which also serves as address and name, because the rows of
    // earlier passes stay in the database.
    int id = 20;
    for (const Case& c : cases) {
        ++id;
        exec(QString("insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id, invisible) values "
                     "(%1, 1, %1, 'К%1', 1, '%2')")
                 .arg(id)
                 .arg(c.letter));
        auto f = openStored(id, ckAccess);
        EXPECT_EQ(f->chbCtrlRemont->isChecked(), c.remont) << c.letter.toStdString();
        EXPECT_EQ(f->chbInvis->isChecked(), c.invis) << c.letter.toStdString();
        // The boxes are set from the letter in either case, but Loaded keeps the stored letter as
        // it is, so a lower-case "y" is not turned into "Y".
        EXPECT_EQ(f->Loaded.invisible, c.letter);
    }
}

TEST_F(CtrlEditor, AControllerDeletedElsewhereIsSaidAndNotOpened)
{
    bool opened = false;
    // The runner only notes that it was called. If the editor were opened for the missing
    // controller, opened would turn true.
    SetModalRunner([&](QDialog*) {
        opened = true;
        return 0;
    });
    ShowEdCtrlForm(ckAccess, 999);
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages, QStringList{"Контроллер не найден (возможно, он удален с другого рабочего места)."});
    // The global must be null again even though the form was never shown, or later code could
    // reach a deleted form.
    EXPECT_EQ(fmEditCtrl, nullptr);
}

TEST_F(CtrlEditor, LockFlagsOfAChannelSetTheLockBoxes)
{
    struct Case {
        int flags;
        bool led, jumper, button, noBreakIns;
        int lockType; // -1 none chosen
    };
    // Bits as seen here: 0x40 the controlled output, 0x20 opening on power off, 0x08 break-in
    // events. 0x5C lacks only 0x20 of the five, so it ticks the same boxes as 0x7C but gives lock
    // type 0.
    const Case cases[] = {
        {0, false, true, true, true, -1}, // nothing stored: the defaults, and priz decides
        {0x20, false, false, false, true, 1},
        {0x08, false, false, false, false, 0},
        {0x5C, true, true, true, false, 0},
        {0x7C, true, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Controller 30 is removed and written again on each pass, with the channel's flags as the
        // only difference.
        exec({"delete from readers where ctrl_id=30", "delete from controllers where ctrl_id=30",
              "insert into controllers (ctrl_id, client_id, addr, ser_num, ctrl_name, state_id, mode_id, priz, "
              "led_id) values (30, 1, 77, 77, 'Замок', 4, 0, 1, 1)",
              QString("insert into readers (reader_id, ctrl_id, description, reader_code_number, flags, open_delay, "
                      "reader_type) values (300, 30, 'Вход', 0, %1, 5, 1)")
                  .arg(c.flags)});
        auto f = openStored(30, ckTwoDoor);
        EXPECT_EQ(f->chbLockLed[0]->isChecked(), c.led);
        EXPECT_EQ(f->chbLockDg[0]->isChecked(), c.jumper);
        EXPECT_EQ(f->chbLockButton[0]->isChecked(), c.button);
        // priz is 1 in every stored row. With flags 0 that ticks the box, but with 0x08 the box is
        // clear in spite of priz, so a stored channel value wins over the controller's.
        EXPECT_EQ(f->chbVzl->isChecked(), c.noBreakIns);
        EXPECT_EQ(f->cbLockType[0]->currentIndex(), c.lockType);
        if (c.lockType == 1) {
            EXPECT_EQ(f->cbLockType[0]->currentText(), "Открывается снятием");
        }
    }
}

TEST_F(CtrlEditor, AStoredSecurityControllerTakesItsFixedModeAndShowsItsSerialNumber)
{
    // The stored mode is 0, which is not the mode this kind works in. The loop has only its single
    // columns filled, and its delay of 300 lies above 255.
    exec({"insert into controllers (ctrl_id, client_id, addr, ser_num, ctrl_name, state_id, mode_id, led_id, "
          "priority) values (40, 2, 165, 165, 'Охрана', 2, 0, 2, 8)",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number, reader_type) values (400, 40, "
          "'Считыватель', 0, 5)",
          "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, shl_tp, shl_tz, shl_timeout, "
          "shl_ready, posl, par, zone_num) values (901, 40, 'Окно', 3, 2, 7, 9, 300, 1, 0, 1, 2)"});
    auto f = openStored(40, ckSecurity);
    EXPECT_EQ(f->edCtrlCodeNum->text(), "00A5");
    EXPECT_EQ(f->edCtrlMode->currentValue(), "3");
    EXPECT_FALSE(f->edCtrlMode->isEnabled());
    // Loaded takes the fixed mode 3 as well, not the 0 from the row, so the values remembered at
    // opening agree with what the page shows.
    EXPECT_EQ(f->Loaded.modeId, 3);
    EXPECT_EQ(f->Loaded.number, 165);
    EXPECT_EQ(f->Loaded.channelIds[0], 400);
    // -1 marks a channel that has no row. This kind has only channel 0.
    EXPECT_EQ(f->Loaded.channelIds[1], -1);
    EXPECT_EQ(f->cbClient->currentValue(), "2");
    EXPECT_EQ(f->cbLeds->currentValue(), "2");
    EXPECT_EQ(f->cbPriority->currentText(), "Ниже среднего");
    EXPECT_FALSE(tabShown(*f, f->tshEvents));
    // Loop 3 as stored; the others keep the form's defaults.
    EXPECT_EQ(f->laDevName[2]->text(), "Окно");
    // The stored columns go to the controls like this: shl_type 2 to the type, shl_tp 7 to laTp,
    // shl_tz 9 to laTZ and shl_timeout 300 to laZP. Type 2 is also why laTp is enabled further
    // down.
    EXPECT_EQ(f->cbDevType[2]->currentIndex(), 2);
    EXPECT_EQ(f->laTp[2]->value(), 7);
    EXPECT_EQ(f->laTZ[2]->value(), 9);
    EXPECT_EQ(f->laZP[2]->value(), 300);
    EXPECT_TRUE(f->laTp[2]->isEnabled());
    EXPECT_TRUE(f->chbReady[2]->isChecked());
    EXPECT_TRUE(f->chbPar[2]->isChecked());
    EXPECT_FALSE(f->chbPosl[2]->isChecked());
    EXPECT_TRUE(f->chbZone2[2]->isChecked());
    EXPECT_FALSE(f->chbZone1[2]->isChecked());
    EXPECT_EQ(f->laDevName[0]->text(), "1й шлейф");
    EXPECT_TRUE(f->chbPosl[0]->isChecked());
}

// ---------------------------------------------------------------------------
// Slot combinations

TEST_F(CtrlEditor, ClickingASlotColumnTogglesItsBitAndTheNameColumnNothing)
{
    // The values of sched_flags are given by position: the controller, then its seven slots, so
    // slot 1 has time zone 11 and slot 7 has 255. The mask 5 is 1+4, slots 1 and 3.
    exec({"insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (50, 1, 5, 'Унив', 0)",
          "insert into sched_flags values (50, 11, 0, 0, 0, 0, 0, 255, 'Y', current_timestamp, 1)",
          "insert into sched_mask (schedmask_id, ctrl_id, mask_name, schedule_flag) values (500, 50, 'Смена', 5)"});
    auto f = openStored(50, ckUniversal);
    EXPECT_EQ(f->cbSdhed[0]->currentValue(), "11");
    EXPECT_EQ(f->cbSdhed[6]->currentValue(), "255");
    ASSERT_EQ(f->gridAccess->rowCount(), 1);
    EXPECT_EQ(f->gridAccess->item(0, 0)->text(), "Смена");
    // Collects the seven slot cells of the first row into a text such as "1010000". The state is
    // read from the cell's user data, since the visible part is only an icon.
    const auto cells = [&] {
        QString s;
        for (int k = 1; k <= kSchedSlotCount; ++k)
            s += f->gridAccess->item(0, k)->data(Qt::UserRole).toString();
        return s;
    };
    EXPECT_EQ(cells(), "1010000");
    EXPECT_FALSE(f->gridAccess->item(0, 1)->icon().isNull());
    EXPECT_TRUE(f->gridAccess->item(0, 2)->icon().isNull());

    f->gridAccessCellClick(0, 3);
    // Slot 3 is worth 4, so the click takes 5 to 1 and the second click brings it back.
    EXPECT_EQ(f->Masks[0].scheduleFlag, 1);
    EXPECT_TRUE(f->Masks[0].changed);
    EXPECT_EQ(cells(), "1000000");
    f->gridAccessCellClick(0, 3);
    EXPECT_EQ(f->Masks[0].scheduleFlag, 5);
    // Column 0 holds the name, so the slot columns match the slot numbers and no offset is needed.
    // A click here must leave the mask alone.
    f->gridAccessCellClick(0, 0);
    EXPECT_EQ(f->Masks[0].scheduleFlag, 5);
    // Nothing is written before the save.
    EXPECT_EQ(value("select schedule_flag from sched_mask where schedmask_id=500").toInt(), 5);
}

TEST_F(CtrlEditor, MasksAreAddedByNameAndDeletedInTheEditorOnly)
{
    exec({"insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (50, 1, 5, 'Унив', 0)",
          "insert into sched_flags values (50, 0, 0, 0, 0, 0, 0, 0, 'Y', current_timestamp, 1)",
          "insert into sched_mask (schedmask_id, ctrl_id, mask_name, schedule_flag) values (500, 50, 'Смена', 5)"});
    auto f = openStored(50, ckUniversal);
    QString title, prompt;
    // The name is asked for in a QInputDialog, so the runner plays the operator: it notes the
    // texts, types the name and accepts.
    SetModalRunner([&](QDialog* d) {
        auto* in = static_cast<QInputDialog*>(d);
        title = in->windowTitle();
        prompt = in->labelText();
        in->setTextValue("Ночь");
        return int(QDialog::Accepted);
    });
    f->RzToolButton2->click();
    EXPECT_EQ(title, "Введите наименование маски зон");
    EXPECT_EQ(prompt, "Новая маска зон");
    ASSERT_EQ(f->Masks.size(), 2);
    EXPECT_EQ(f->Masks[1].maskName, "Ночь");
    EXPECT_EQ(f->Masks[1].scheduleFlag, 0);
    // Id 0 marks a row the database doesn't know yet. The deletion below relies on it to tell such
    // a row from a stored one.
    EXPECT_EQ(f->Masks[1].schedmaskId, 0);
    EXPECT_EQ(f->gridAccess->rowCount(), 2);

    SetModalRunner([](QDialog*) { return int(QDialog::Rejected); });
    f->RzToolButton2->click();
    // Cancelling the name must add nothing, not even an unnamed mask.
    EXPECT_EQ(f->Masks.size(), 2);

    // A stored row is marked for the save; a row added here just goes.
    f->gridAccess->setCurrentCell(0, 0);
    f->bbDel->click();
    // Deleting the stored row moved the new one up, so the current cell is row 0 again. From here
    // on grid rows and indices of Masks no longer match.
    f->gridAccess->setCurrentCell(0, 0);
    f->bbDel->click();
    // The stored mask stays in the list with its deleted mark because the save needs its id. The
    // grid shows nothing and the table still has the row.
    ASSERT_EQ(f->Masks.size(), 1);
    EXPECT_TRUE(f->Masks[0].deleted);
    EXPECT_EQ(f->gridAccess->rowCount(), 0);
    EXPECT_EQ(count("sched_mask where ctrl_id=50"), 1);
}

// ---------------------------------------------------------------------------
// The save button's checks

TEST_F(CtrlEditor, EachRefusedInputSaysWhyShowsItsPlaceAndWritesNothing)
{
    exec({"insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (60, 1, 5, 'Занятый', 0)",
          "insert into controllers (ctrl_id, client_id, addr, ser_num, ctrl_name, state_id) values (61, 2, 165, 165, "
          "'Серийный', 2)"});
    using Field = std::function<QWidget*(TfmEditCtrl&)>;
    struct Case {
        const char* what;
        TCtrlKind kind;
        // Each case starts from a form that would be accepted and breaks one thing, so the message
        // can only be about that.
        std::function<void(TfmEditCtrl&)> spoil;
        QString message;
        Field page;    // null: the page stays
        Field control; // null: no control to focus
    };
    const Field controller = [](TfmEditCtrl& f) { return f.tshTokens; };
    const Field readers = [](TfmEditCtrl& f) { return f.tshEvents; };
    const Field doors = [](TfmEditCtrl& f) { return f.tshDoors; };
    const Case cases[] = {
        {"no profile", ckOneDoor, [](TfmEditCtrl& f) { f.cbLeds->selectValue("0"); }, "Не указан вид индикации!",
         controller, [](TfmEditCtrl& f) { return f.cbLeds; }},
        {"no serial number", ckTwoDoor, [](TfmEditCtrl& f) { f.edCtrlCodeNum->clear(); }, "Не указан серийный номер!",
         controller, [](TfmEditCtrl& f) { return f.edCtrlCodeNum; }},
        {"no address", ckUniversal, [](TfmEditCtrl& f) { f.edCtrlCodeNum->clear(); }, "Не указан сетевой адрес!",
         controller, [](TfmEditCtrl& f) { return f.edCtrlCodeNum; }},
        {"no channel", ckAccess,
         [](TfmEditCtrl& f) {
             // Both channels start as used, so one click on each leaves the controller without
             // any.
             f.chb1exists->click();
             f.chb2exists->click();
         },
         "Должен быть задействован хотя бы один канал!", nullptr, nullptr},
        {"no protocol 1", ckUniversal, [](TfmEditCtrl& f) { f.cbProt[0]->setCurrentIndex(-1); },
         "Не указан протокол для канала 1!", readers, [](TfmEditCtrl& f) { return f.cbProt[0]; }},
        {"no protocol 2", ckTwoDoor, [](TfmEditCtrl& f) { f.cbProt[1]->setCurrentIndex(-1); },
         "Не указан протокол для канала 2!", readers, [](TfmEditCtrl& f) { return f.cbProt[1]; }},
        {"no point type 1", ckUniversal, [](TfmEditCtrl& f) { f.edRType[0]->setCurrentIndex(-1); },
         "Не указан тип точки доступа 1!", doors, [](TfmEditCtrl& f) { return f.edRType[0]; }},
        {"no point type 2", ckAccess, [](TfmEditCtrl& f) { f.edRType[1]->setCurrentIndex(-1); },
         "Не указан тип точки доступа 2!", doors, [](TfmEditCtrl& f) { return f.edRType[1]; }},
        {"no reader name 1", ckAccess, [](TfmEditCtrl& f) { f.edReader[0]->clear(); },
         "Не указано наименование считывателя 1!", readers, [](TfmEditCtrl& f) { return f.edReader[0]; }},
        {"blank reader name 2", ckOneDoor, [](TfmEditCtrl& f) { f.edReader[1]->setText("  "); },
         "Не указано наименование считывателя 2!", readers, [](TfmEditCtrl& f) { return f.edReader[1]; }},
        {"no line", ckUniversal, [](TfmEditCtrl& f) { f.cbClient->setCurrentIndex(0); }, "Не указана линия связи!",
         controller, [](TfmEditCtrl& f) { return f.cbClient; }},
        {"address 40", ckAccess, [](TfmEditCtrl& f) { f.edCtrlCodeNum->setText("40"); }, "Некорректный адрес!",
         controller, [](TfmEditCtrl& f) { return f.edCtrlCodeNum; }},
        {"address taken", ckUniversal, [](TfmEditCtrl& f) { f.edCtrlCodeNum->setText("05"); },
         "Контроллер с таким сетевым адресом уже существует на выбранной линии связи!", nullptr, nullptr},
        {"serial taken", ckSecurity, [](TfmEditCtrl& f) { f.edCtrlCodeNum->setText("a5"); },
         "Контроллер с таким серийным номером уже существует в системе!", nullptr, nullptr},
        // The save's own checks come back to the same place.
        {"no name", ckUniversal, [](TfmEditCtrl& f) { f.edCtrl->clear(); }, "Не указано наименование!", controller,
         [](TfmEditCtrl& f) { return f.edCtrl; }},
        {"name taken", ckAccess, [](TfmEditCtrl& f) { f.edCtrl->setText("Занятый"); },
         "Контроллер с таким наименованием уже существует!", controller, [](TfmEditCtrl& f) { return f.edCtrl; }},
        {"no door mode", ckUniversal, [](TfmEditCtrl& f) { f.edCtrlMode->setCurrentIndex(0); },
         "Не указан режим дверей!", controller, [](TfmEditCtrl& f) { return f.edCtrlMode; }},
    };
    const int before = controllers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Kinds 2-4 that reach the serial number check get a free one.
        auto f = completeNew(c.kind);
        // completeNew fills in 00A5, which controller 61 holds. Kinds 3 and 4 therefore get 00B0,
        // or they could stop at that clash before their own fault is reached. ckSecurity is left
        // out because its one case is the taken number, typed in lower case.
        if (c.kind != ckSecurity && CtrlKindInfo(c.kind).bySerialNumber)
            f->edCtrlCodeNum->setText("00B0");
        c.spoil(*f);
        f->show();
        // Moves away from the first page before the save. Most refusals must lead to a certain
        // page, and if the form already stood there, showing it could not be told from doing
        // nothing.
        f->PageControl1->setCurrentWidget(f->tshZones);
        // Read back and not assumed, because the zones page is not offered for every kind and
        // another page may be current.
        QWidget* pageBefore = f->PageControl1->currentWidget();
        f->bbOK->click();
        // Exactly one message is expected: the first failed check ends the save.
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(f->PageControl1->currentWidget(), c.page ? c.page(*f) : pageBefore);
        if (c.control) {
            EXPECT_EQ(f->focusWidget(), c.control(*f));
        }
        EXPECT_FALSE(f->Saved);
        EXPECT_NE(f->result(), int(QDialog::Accepted));
        EXPECT_EQ(controllers(), before);
        // No command for the hardware and no log entry may be left behind either. Types 7 and 8
        // are the entries for a created and for a changed controller.
        EXPECT_EQ(count("control_commands"), 0);
        EXPECT_EQ(count("oper_log where msg_type in (7, 8)"), 0);
    }
}

TEST_F(CtrlEditor, ANumberZeroIsSavedOnlyAfterTheOperatorAgrees)
{
    // One kind with a network address and one with a serial number, since the question is worded
    // differently for the two.
    for (TCtrlKind kind : {ckUniversal, ckTwoDoor}) {
        SCOPED_TRACE(kind);
        // Counted anew in each pass, as the pass before has left one saved controller.
        const int before = controllers();
        const QString expected = kind == ckUniversal
            ? "Контроллер с нулевым сетевым адресом не будет обслуживаться сервером оборудования! \nПродолжить "
              "сохранение?"
            : "Контроллер с нулевым серийным номером не будет обслуживаться сервером оборудования! \nПродолжить "
              "сохранение?";
        questions.clear();
        answerYes = false;
        // The names differ because the first controller stays in the database and a name already
        // in use is refused.
        auto f = completeNew(kind, kind == ckUniversal ? "Ноль 0" : "Ноль 4");
        f->edCtrlCodeNum->setText(kind == ckUniversal ? "00" : "0000");
        f->bbOK->click();
        EXPECT_EQ(questions, QStringList{expected});
        EXPECT_FALSE(f->Saved);
        // Answering no leaves the form open with its input and the table untouched. The same form
        // is then saved again with a yes, without typing anything.
        EXPECT_EQ(controllers(), before);

        answerYes = true;
        f->bbOK->click();
        EXPECT_TRUE(f->Saved);
        EXPECT_EQ(f->result(), int(QDialog::Accepted));
        EXPECT_EQ(value(QString("select addr from controllers where ctrl_id=%1").arg(f->CtrlId)).toInt(), 0);
    }
}

// ---------------------------------------------------------------------------
// Every kind created through the window, saved, opened again

namespace {

// Values different from the defaults wherever the kind has a control.
void fillEverything(TfmEditCtrl& f, TCtrlKind kind)
{
    f.edCtrl->setText(QString("Контроллер вида %1").arg(kind));
    // The quotes in the notes check that text reaches the database as a value and doesn't end an
    // SQL string.
    f.edNotes->setText("У главного входа, 'северный'");
    choose(f.cbClient, "2");
    f.edCtrlCodeNum->setText(CtrlKindInfo(kind).bySerialNumber ? QString("1F2%1").arg(kind)
                             : kind == ckUniversal                ? "3f"
                                                                  : "3e");
    // For kinds 2 to 4 the list is disabled and the mode fixed, so it is left alone.
    if (f.edCtrlMode->isEnabled())
        choose(f.edCtrlMode, "1");
    choose(f.cbPriority, "4");
    f.chbCtrlRemont->setChecked(true);
    // This has to come after the door mode: the click is refused with a message unless mode 1 is
    // chosen.
    if (kind == ckAccess)
        f.chbApb->click();
    if (kind == ckUniversal)
        f.chbOhr->setChecked(true);
    if (kind == ckAccess || kind == ckOneDoor || kind == ckTwoDoor)
        f.chbVzl->setChecked(true);
    if (CtrlKindInfo(kind).bySerialNumber)
        f.cbLeds->selectValue("3");

    if (kind != ckSecurity) {
        f.edReader[0]->setText("Турникет А");
        // The click also clears the channel's name. The unused channel is saved under a fixed
        // description, which expectSameValues allows for.
        if (kind == ckAccess)
            f.chb2exists->click(); // written as unused, with the kind's marks
        else
            f.edReader[1]->setText("Турникет Б");
        f.cbProt[0]->setCurrentIndex(1);
        f.edROpen[0]->setValue(7);
        f.edROpen[1]->setValue(8);
        f.edRClose[0]->setValue(9);
        f.edRClose[1]->setValue(10);
        f.edGerk[0]->setValue(3);
        f.edProh[0]->setValue(4);
        f.edRType[0]->selectValue("3");
        f.edRType[1]->selectValue("4");
        f.chbLockLed[0]->setChecked(true);
        f.chbLockDg[0]->setChecked(false);
        f.cbLockType[0]->setCurrentIndex(1);
        // The second lock is given other values than the first. For the one-door kind it is
        // hidden, and its values must not turn up in the database.
        f.chbLockButton[1]->setChecked(false);
        f.cbLockType[1]->setCurrentIndex(0);
    }
    if (kind == ckUniversal) {
        // Slot 3, empty by default, gets the time zone meant for no slot, and slot 7 gets 255, the
        // value for always.
        f.cbSdhed[2]->selectValue("14");
        f.cbSdhed[6]->selectValue("255");
        f.RzToolButton2->click(); // named by the test's modal runner
        // A new controller has no masks, so the row just added is row 0. Clicks on slots 2 and 7
        // make its value 2+64 = 66.
        f.gridAccessCellClick(0, 2);
        f.gridAccessCellClick(0, 7);
    }
    if (CtrlKindInfo(kind).bySerialNumber)
        for (int i = 0; i < kLoopCount; ++i) {
            f.laDevName[i]->setText(QString("Шлейф №%1").arg(i + 1));
            // The type goes first because choosing it enables or disables the times. They are then
            // set for all loops, even those whose fields are disabled.
            choose(f.cbDevType[i], QString::number(i % 5));
            f.laTp[i]->setValue(20 + i);
            f.laTZ[i]->setValue(40 + i);
            // The delays run from 250 to 320 and so pass 255 at the second loop.
            f.laZP[i]->setValue(250 + i * 10);
            f.chbVosst[i]->setChecked(i % 2 == 0);
            f.chbBypass[i]->setChecked(i % 3 == 0);
            f.chbReady[i]->setChecked(i == 5);
            f.chbNZ[i]->setChecked(i == 6);
            f.chbSilence[i]->setChecked(i == 7);
            f.chbPar[i]->setChecked(i > 3);
            f.chbPosl[i]->setChecked(i < 2);
            if (kind == ckTwoDoor) {
                // Covers each zone outcome: loop 1 in zone 1, loop 8 in zone 2, loop 7 ticked in
                // both, and loops 2 to 6 in neither.
                f.chbZone1[i]->setChecked(i == 0 || i == 6);
                f.chbZone2[i]->setChecked(i == 6 || i == 7);
            }
        }
}

// Compares two sets of values, but only the fields that the kind stores. For the others the typed
// and the read value may differ, since the kind fixes them at the save, so a field added to the
// editor needs its condition here.
void expectSameValues(const TCtrlEditValues& typed, const TCtrlEditValues& read)
{
    const TCtrlKind kind = typed.kind;
    const TCtrlSettings& a = typed.ctrl;
    const TCtrlSettings& b = read.ctrl;
    EXPECT_EQ(read.kind, kind);
    EXPECT_EQ(b.clientId, a.clientId);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.number, a.number);
    EXPECT_EQ(b.modeId, a.modeId);
    EXPECT_EQ(b.polling.noEventPolling, a.polling.noEventPolling);
    EXPECT_EQ(b.polling.notInUse, a.polling.notInUse);
    EXPECT_EQ(b.priority, a.priority);
    EXPECT_EQ(b.notes, a.notes);
    if (kind == ckAccess) {
        EXPECT_EQ(b.apb, a.apb);
    }
    if (kind == ckUniversal) {
        EXPECT_EQ(b.ohr, a.ohr);
    }
    if (CtrlKindInfo(kind).bySerialNumber) {
        EXPECT_EQ(b.ledId, a.ledId);
    }
    if (kind != ckUniversal && kind != ckSecurity) {
        EXPECT_EQ(b.noBreakIns, a.noBreakIns);
    }
    if (kind != ckSecurity) {
        EXPECT_EQ(read.doorSensors, typed.doorSensors);
    }
    if (kind != ckSecurity)
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const TChannelSettings& x = typed.channels[i];
            const TChannelSettings& y = read.channels[i];
            EXPECT_EQ(y.used, x.used);
            EXPECT_EQ(y.description, x.used ? x.description : QString("канал не используется"));
            EXPECT_EQ(y.openingTime, x.openingTime);
            EXPECT_EQ(y.closeTime, x.closeTime);
            // ChannelRow writes a fixed token type for an unused ckAccess channel, so the typed
            // one can't come back. Reading gives -1 in its place.
            EXPECT_EQ(y.tokenTypeId, kind == ckAccess && !x.used ? -1 : x.tokenTypeId);
            EXPECT_EQ(y.readerType, x.readerType);
            // fillEverything doesn't touch the firm, so 0 is expected rather than the typed value.
            EXPECT_EQ(y.firmId, 0);
            EXPECT_EQ(y.gerkonId, x.gerkonId);
            EXPECT_EQ(y.prohId, x.prohId);
            if (kind == ckOneDoor || kind == ckTwoDoor) {
                // The one-door controller's second channel has the first lock.
                const TLockOptions& l = kind == ckOneDoor ? typed.channels[0].lock : x.lock;
                EXPECT_EQ(y.lock.openButton, l.openButton);
                EXPECT_EQ(y.lock.jumper, l.jumper);
                EXPECT_EQ(y.lock.controlledOutput, l.controlledOutput);
                // A lock type that was never chosen is written like "opens when power is applied"
                // and reads back as false. value_or makes the two equal.
                EXPECT_EQ(y.lock.opensOnPowerOff.value_or(false), l.opensOnPowerOff.value_or(false));
            }
        }
    if (CtrlKindInfo(kind).bySerialNumber)
        for (int i = 0; i < kLoopCount; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(read.loopNames[i], typed.loopNames[i]);
            EXPECT_EQ(read.loops[i], typed.loops[i]);
        }
    if (kind == ckUniversal) {
        EXPECT_EQ(read.schedSlots, typed.schedSlots);
        // An ASSERT and not an EXPECT, because the loop below would index past the end of a
        // shorter list.
        ASSERT_EQ(read.masks.size(), typed.masks.size());
        for (int i = 0; i < typed.masks.size(); ++i) {
            EXPECT_EQ(read.masks[i].maskName, typed.masks[i].maskName);
            EXPECT_EQ(read.masks[i].scheduleFlag, typed.masks[i].scheduleFlag);
            // Masks typed in the form have id 0 until the save, so the ids are not compared; what
            // was read must have a real one.
            EXPECT_GT(read.masks[i].schedmaskId, 0);
        }
    }
}

} // namespace

TEST_F(CtrlEditor, EveryKindIsCreatedSavedAndReadBackFieldByField)
{
    for (TCtrlKind kind : CtrlKinds()) {
        SCOPED_TRACE(kind);
        messages.clear();
        TCtrlEditValues typed;
        // This runner meets two dialogs. The editor comes first, and while fillEverything runs
        // inside it for kind 0 the prompt for the mask's name opens on top and calls the runner
        // again.
        SetModalRunner([&](QDialog* d) {
            if (auto* name = qobject_cast<QInputDialog*>(d)) {
                name->setTextValue("Будни");
                return int(QDialog::Accepted);
            }
            auto* f = static_cast<TfmEditCtrl*>(d);
            fillEverything(*f, kind);
            // Collected before the save, so that typed holds the operator's input and nothing the
            // save may have changed in the form.
            typed = f->CollectValues();
            f->bbOK->click();
            return f->result();
        });
        const int id = ShowNewCtrlForm(kind, 1);
        // The messages are printed because a refused save leaves no id and the text says which
        // check stopped it. The rest of the test needs the id.
        ASSERT_GT(id, 0) << messages.join("; ").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        EXPECT_EQ(fmEditCtrl, nullptr);
        EXPECT_EQ(value(QString("select state_id from controllers where ctrl_id=%1").arg(id)).toInt(), int(kind));
        EXPECT_EQ(count(QString("oper_log where msg_type=7 and n_msg like '%вида %1%'").arg(kind)), 1);

        // Read straight from the database without a window, so a fault in filling the pages can't
        // hide a fault in saving.
        expectSameValues(typed, LoadCtrlValues(id).values);
        if (kind == ckTwoDoor) {
            // Loop 7 was ticked for both zones: it belongs to zone 1.
            EXPECT_EQ(value(QString("select zone_num from devices where ctrl_id=%1 and dev_code_number=7").arg(id))
                          .toInt(),
                      1);
        }

        // Opened again, the pages show what was saved, and saving them
        // unchanged is accepted and changes nothing.
        TCtrlEditValues shown;
        bool accepted = false;
        // Replaces the first runner, whose filling in would otherwise run again and overwrite what
        // was loaded.
        SetModalRunner([&](QDialog* d) {
            auto* f = static_cast<TfmEditCtrl*>(d);
            shown = f->CollectValues();
            f->bbOK->click();
            accepted = f->result() == QDialog::Accepted;
            return f->result();
        });
        ShowEdCtrlForm(kind, id);
        EXPECT_TRUE(accepted) << messages.join("; ").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        // Two comparisons: what the pages showed before the second save, and what the database
        // holds after it. The first finds faults in loading into the form, the second those in
        // saving unchanged values.
        expectSameValues(typed, shown);
        expectSameValues(typed, LoadCtrlValues(id).values);
        // The second save is logged with type 8 and the creation with 7. The name set by
        // fillEverything ends in the kind, which is how the entry of this pass is found.
        EXPECT_EQ(count(QString("oper_log where msg_type=8 and n_msg like '%вида %1%'").arg(kind)), 1);
    }
}

// ---------------------------------------------------------------------------
// Address setting after the save

TEST_F(CtrlEditor, ANewControllerWhoseAddressIsTakenOnTheLineStaysOpenAndIsUpdatedNextTime)
{
    int commandId = 0;
    SetModalRunner([&](QDialog* d) {
        // The waiting dialog opens from within the click on the save button, so the runner is
        // called a second time while the editor's call is still active.
        if (auto* wait = qobject_cast<TfmSetAddr*>(d)) {
            commandId = wait->CommandId;
            // The hardware server finds another controller at the address.
            exec(QString("update control_commands set flag='E' where command_id=%1").arg(commandId));
            // The state is checked by a direct call, so the test doesn't have to wait until the
            // dialog looks at the command by itself.
            wait->CheckCommandState();
            return 0;
        }
        auto* f = static_cast<TfmEditCtrl*>(d);
        f->edCtrl->setText("С адресом");
        f->edCtrlCodeNum->setText("0A");
        f->chbSetAddr->setChecked(true);
        f->bbOK->click();
        EXPECT_EQ(messages, QStringList{"На линии связи обнаружен другой контроллер с указанным адресом!"});
        EXPECT_NE(f->result(), int(QDialog::Accepted));
        // The controller was stored before its address was tried, so the form must switch to
        // editing. Otherwise the next save would create a second controller.
        EXPECT_TRUE(f->EditMode);
        EXPECT_GT(commandId, 0);
        // The remembered state must belong to the new row as well, since the next save is made
        // against it.
        EXPECT_EQ(f->Loaded.ctrlId, f->CtrlId);

        // The operator picks another address: the stored row is updated.
        messages.clear();
        f->chbSetAddr->setChecked(false);
        f->edCtrlCodeNum->setText("0B");
        f->edCtrl->setText("С адресом 0B");
        f->bbOK->click();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        EXPECT_EQ(f->result(), int(QDialog::Accepted));
        return f->result();
    });
    const int id = ShowNewCtrlForm(ckUniversal, 1);
    ASSERT_GT(id, 0);
    // One controller after two saves proves that the second was an update.
    EXPECT_EQ(controllers(), 1);
    EXPECT_EQ(value(QString("select ctrl_name from controllers where ctrl_id=%1").arg(id)).toString(), "С адресом 0B");
    EXPECT_EQ(value(QString("select addr from controllers where ctrl_id=%1").arg(id)).toInt(), 11);
    EXPECT_EQ(count(QString("control_commands where command_code=600 and ctrl_id=%1 and command_data='0A'").arg(id)),
              1);
    // Each save leaves its own command: code 600 with the first address 0A, and 601 with 0B from
    // the save without the address box.
    EXPECT_EQ(count(QString("control_commands where command_code=601 and ctrl_id=%1 and command_data='0B'").arg(id)),
              1);
    // The time-zone slots were written once, with the controller.
    EXPECT_EQ(count(QString("sched_flags where ctrl_id=%1").arg(id)), 1);
}

TEST_F(CtrlEditor, TheAddressDialogsAnswerDecidesWhetherTheEditorCloses)
{
    struct Case {
        bool existing;
        QString flag; // the command's outcome; empty: the operator leaves by force
        bool closes;
        QString message;
    };
    // A new controller keeps the editor open unless the command ends with "X". A stored one closes
    // in two of the three cases shown and stays open only for "E", when the address belongs to
    // another controller.
    const Case cases[] = {
        {false, "X", true, ""},
        {false, "F", false, "Некорректный ответ линии связи. Сетевой адрес НЕ установлен."},
        {false, "", false, ""},
        {true, "E", false, "Контроллер с указанным адресом уже есть на линии связи!"},
        {true, "F", true, ""},
        {true, "", true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        messages.clear();
        ++n;
        SetModalRunner([&](QDialog* d) {
            // Only the address dialog can get here. The editor is driven directly and isn't run as
            // a dialog in this test.
            auto* wait = static_cast<TfmSetAddr*>(d);
            if (c.flag.isEmpty()) {
                // An empty flag stands for the operator leaving before there is an answer, so the
                // command is left as it is.
                wait->RzBitBtn1->click();
            } else {
                exec(QString("update control_commands set flag='%1' where command_id=%2").arg(c.flag).arg(wait->CommandId));
                wait->CheckCommandState();
            }
            return 0;
        });
        std::unique_ptr<TfmEditCtrl> f;
        if (c.existing) {
            // The counter n has already been raised, so the stored controllers are 74 to 76 with
            // the addresses 44 to 46, which stay below the limit of 0x40.
            exec(QString("insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) values (%1, 1, %2, "
                         "'Есть %1', 1)")
                     .arg(70 + n)
                     .arg(40 + n));
            exec(QString("insert into readers (reader_id, ctrl_id, description, reader_code_number, reader_type) "
                         "values (%1, %2, 'Вход', 0, 1)")
                     .arg((70 + n) * 10)
                     .arg(70 + n));
            f = openStored(70 + n, ckAccess);
        } else {
            f = completeNew(ckAccess, QString("Новый %1").arg(n));
            // The field takes hex, so the number is written in base 16: 31 becomes "1f".
            f->edCtrlCodeNum->setText(QString::number(30 + n, 16));
        }
        f->chbSetAddr->setChecked(true);
        f->bbOK->click();
        // Saved is true in every case, even when the address setting fails: the row is written
        // first, and the answer only decides whether the window closes.
        EXPECT_TRUE(f->Saved);
        EXPECT_EQ(f->result() == QDialog::Accepted, c.closes);
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // A form left open edits the stored controller from now on.
        if (!c.closes) {
            EXPECT_TRUE(f->EditMode);
        }
    }
}

// ---------------------------------------------------------------------------
// The picture

TEST_F(CtrlEditor, APictureFromAFileIsStoredWithTheControllerAndRemovedAgain)
{
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString jpg = dir.filePath("door.jpg");
    ASSERT_TRUE(image.save(jpg, "JPG"));
    QFile big(dir.filePath("big.jpg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The content is no picture at all, yet the message is about the size, so the length is
    // checked before the file is taken as an image.
    big.write(QByteArray(500001, 'x'));
    big.close();

    auto f = completeNew(ckAccess);
    f->LoadPictureFile(big.fileName());
    EXPECT_EQ(messages, QStringList{"Размер файла слишком велик."});
    // A refused file must not count as a change, or the save would touch the picture.
    EXPECT_EQ(f->PhotoState, TPictureChange::Unchanged);
    messages.clear();
    f->LoadPictureFile(jpg);
    EXPECT_EQ(f->PhotoState, TPictureChange::New);
    EXPECT_FALSE(f->MyDBImage1->picture().isNull());
    f->bbOK->click();
    ASSERT_TRUE(f->Saved) << messages.join("; ").toStdString();
    const int photoId = value(QString("select photo_id from controllers where ctrl_id=%1").arg(f->CtrlId)).toInt();
    ASSERT_GT(photoId, 0);
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes in the database equal those of the file, so a picture loaded from a file is stored
    // as it is and not encoded again.
    EXPECT_EQ(value(QString("select photo from photoes where photo_id=%1").arg(photoId)).toByteArray(), file.readAll());

    // Opened again it shows the picture, can save it to a file and remove it.
    auto e = openStored(f->CtrlId, ckAccess);
    EXPECT_EQ(e->PhotoId, photoId);
    EXPECT_FALSE(e->MyDBImage1->picture().isNull());
    // The name is given without an extension, and the next line expects ".jpg" to have been added.
    e->SavePictureFile(dir.filePath("снимок"));
    EXPECT_TRUE(QFile::exists(dir.filePath("снимок.jpg")));
    e->N4Click();
    EXPECT_EQ(e->PhotoState, TPictureChange::Removed);
    e->bbOK->click();
    ASSERT_TRUE(e->Saved) << messages.join("; ").toStdString();
    // Only the link is removed. toInt turns a null into 0 too, so the check holds for either way
    // of clearing it.
    EXPECT_EQ(value(QString("select photo_id from controllers where ctrl_id=%1").arg(f->CtrlId)).toInt(), 0);
    // The picture itself stays in the image store.
    EXPECT_EQ(count(QString("photoes where photo_id=%1").arg(photoId)), 1);
}

TEST_F(CtrlEditor, APastedPictureReplacesOneRemovedBeforeAndAnEmptyClipboardIsSaid)
{
    auto f = completeNew(ckUniversal, "Буфер");
    QApplication::clipboard()->clear();
    f->N2Click();
    EXPECT_EQ(messages, QStringList{"Буфер обмена пуст"});
    EXPECT_EQ(f->PhotoState, TPictureChange::Unchanged);

    // Marks the picture as removed first, so that the paste below has to replace that state.
    // Without this step only the simple way from unchanged to new would be covered.
    f->N4Click();
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);
    // Some platforms don't hand back what was put on the clipboard. The rest of the test depends
    // on it, so it is skipped there instead of failing.
    if (QApplication::clipboard()->image().isNull())
        GTEST_SKIP() << "this platform keeps no clipboard";
    f->N2Click();
    EXPECT_EQ(f->PhotoState, TPictureChange::New);
    f->bbOK->click();
    ASSERT_TRUE(f->Saved) << messages.join("; ").toStdString();
    const int photoId = value(QString("select photo_id from controllers where ctrl_id=%1").arg(f->CtrlId)).toInt();
    EXPECT_GT(photoId, 0);

    // A bitmap stored from the clipboard goes to a file as a JPEG.
    QTemporaryDir dir;
    auto e = openStored(f->CtrlId, ckUniversal);
    e->SavePictureFile(dir.filePath("red.jpg"));
    QFile out(dir.filePath("red.jpg"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // FF D8 are the two bytes that open every JPEG file, so this shows the real format and not
    // just the extension.
    EXPECT_TRUE(out.readAll().startsWith("\xFF\xD8"));
}

// ---------------------------------------------------------------------------
// Two workstations editing one controller

TEST_F(CtrlEditor, AControllerChangedOrDeletedElsewhereWhileOpenIsNotOverwritten)
{
    auto created = completeNew(ckAccess, "Проходная");
    created->edNotes->setText("исходное");
    created->bbOK->click();
    ASSERT_TRUE(created->Saved) << messages.join("; ").toStdString();
    const int id = created->CtrlId;
    // Closes the form that made the controller, so that each pass below works with an editor
    // opened from the stored row.
    created.reset();
    const int reader = value(QString("select reader_id from readers where ctrl_id=%1 and reader_code_number=0").arg(id))
                           .toInt();
    // %1 the controller, %2 its first channel.
    const auto fill = [&](QString sql) {
        // replace is used instead of arg because many statements hold only one of the two markers:
        // arg fills the lowest number present, so a text with %2 alone would receive the
        // controller's id.
        return sql.replace("%1", QString::number(id)).replace("%2", QString::number(reader));
    };
    auto peer = other();
    const auto elsewhere = [&](const QString& sql) {
        // The change is made over a second connection and committed before the save button is
        // pressed, so the editor meets it as a finished change from another workstation.
        dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(*peer, tr, fill(sql));
        tr.commit();
    };
    // The cases build on each other, as all passes use one controller. The name "Склад" set by the
    // rename is still expected two cases later, and the deletion has to stay last.
    struct Case {
        const char* what;
        const char* change;   // committed elsewhere while the editor is open (%1 ctrl_id, %2 reader_id)
        const char* expected; // the part of the refusal, empty when the save goes through
        const char* check;    // what elsewhere left, read back
        const char* kept;
    } const cases[] = {
        {"nothing", "", "", "select notes from controllers where ctrl_id=%1", "наше nothing"},
        // The service list's re-write mark is the hardware's business.
        {"marked for rewrite", "update controllers set flag='Y' where ctrl_id=%1", "",
         "select notes from controllers where ctrl_id=%1", "наше marked for rewrite"},
        {"renamed", "update controllers set ctrl_name='Склад' where ctrl_id=%1", "изменено на другом рабочем месте",
         "select ctrl_name from controllers where ctrl_id=%1", "Склад"},
        {"channel renamed", "update readers set description='Выход' where reader_id=%2",
         "изменено на другом рабочем месте", "select description from readers where reader_id=%2", "Выход"},
        // A save elsewhere that wrote only the loops or the channels stamps the row.
        {"saved elsewhere", "update controllers set date_record=dateadd(1 second to date_record) where ctrl_id=%1",
         "изменено на другом рабочем месте", "select ctrl_name from controllers where ctrl_id=%1", "Склад"},
        {"deleted", "delete from controllers where ctrl_id=%1", "удалили на другом рабочем месте",
         "select count(*) from controllers where ctrl_id=%1", "0"},
    };
    // Follows the notes of the last save that went through. A refused save must leave exactly
    // these in the table.
    QString lastSaved = "исходное";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        questions.clear();
        // The refusal offers to read the record again. With no as the answer the form keeps the
        // operator's input, which is checked below.
        answerYes = false; // no reading again
        auto f = openStored(id, ckAccess);
        const QString typed = QString("наше ") + c.what;
        f->edNotes->setText(typed);
        if (*c.change)
            elsewhere(c.change);
        f->bbOK->click();
        // Tests the first character of the text, so an empty expected message means that the save
        // must succeed.
        const bool refused = *c.expected;
        EXPECT_EQ(f->Saved, !refused) << messages.join("; ").toStdString();
        if (refused) {
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_TRUE(messages.last().contains(c.expected)) << messages.last().toStdString();
            EXPECT_EQ(f->edNotes->text(), typed) << "the input stays";
            // After the deletion there is no row left whose notes could be read.
            if (QString(c.what) != "deleted") {
                EXPECT_EQ(value(QString("select notes from controllers where ctrl_id=%1").arg(id)).toString(),
                          lastSaved);
            }
        } else {
            lastSaved = typed;
        }
        EXPECT_EQ(value(fill(c.check)).toString(), c.kept);
    }
}

TEST_F(CtrlEditor, AfterARefusalTheControllerReadAgainSavesWithBothChanges)
{
    auto created = completeNew(ckAccess, "Проходная");
    created->bbOK->click();
    const int id = created->CtrlId;
    created.reset();
    auto f = openStored(id, ckAccess);
    // Typed before the change elsewhere, so reading the record again has something to discard.
    f->edNotes->setText("наше");
    {
        auto peer = other();
        dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(*peer, tr, QString("update controllers set ctrl_name='Склад' where ctrl_id=%1").arg(id));
        tr.commit();
    }
    // Yes makes the form load the record again, which also renews the state that the next save is
    // compared with.
    answerYes = true;
    f->bbOK->click();
    // Agreeing only reads the record; the same click must not save on top of it.
    EXPECT_FALSE(f->Saved);
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions.last().contains("Перечитать запись?"));
    EXPECT_EQ(f->edCtrl->text(), "Склад") << "read again";
    // Reading again replaced the notes with the stored ones, so they are typed a second time.
    f->edNotes->setText("наше");
    f->bbOK->click();
    EXPECT_TRUE(f->Saved) << messages.join("; ").toStdString();
    // Both changes are in one row: the name from the other workstation and the notes from this
    // one.
    EXPECT_EQ(value(QString("select ctrl_name || ' ' || notes from controllers where ctrl_id=%1").arg(id)).toString(),
              "Склад наше");
}
