// Programmable reactions: the list and its two editors driven as an operator
// drives them against a real database, and a reaction defined through them
// carried out by the hardware server's stand-in running as a separate
// process.
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "ModalRunner.h"
#include "Peer.h"
#include "SessionFixture.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "ed_useract.h"
#include "ed_useract_det.h"
#include "formactions.h"
#include "monitoring.h"
#include "registry.h"
#include "tokencodes.h"
#include "user_actions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// A target action as the operator chooses it in the target editor.
struct TargetChoice {
    int ctrl;
    int kind;
    QString item;   // the command as listed
    int reader = 0; // kinds 0 and 1
    QList<int> loops = {}; // kind 2: loop numbers ticked; {0}: "ВСЕ"
    int num = 0;           // 0: the number the editor offers
};

struct UserActs : SessionFixture {
    QTemporaryDir dir;
    std::function<void(TfmEdUserAct&)> onReaction;
    std::function<void(TfrmEdUserAct1&)> onTarget;
    int reactionRuns = 0;
    int targetRuns = 0;
    QList<int> offeredNums; // the number each target editor opened with
    bool reactionStayedOpen = false;

    void SetUp() override
    {
        SessionFixture::SetUp();
        DM->rzIni.setFileName(dir.filePath("settings.ini"));
        exec(HardwareAndPeople());
        exec({"insert into devices (dev_id, ctrl_id, dev_name, dev_code_number) values (71, 9, 'Шлейф 2', 2)",
              "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number) values (72, 9, 'Шлейф 8', 8)",
              "update devices set shl_type=1 where ctrl_id=9"});
        registerMonitoringWindows();
        // One runner serves both editors: the reaction editor's body may
        // open the target editor again from inside.
        SetModalRunner([this](QDialog* d) {
            if (auto* r = qobject_cast<TfmEdUserAct*>(d)) {
                ++reactionRuns;
                if (onReaction)
                    onReaction(*r);
                reactionStayedOpen = r->result() != QDialog::Accepted && !r->Saved;
            } else if (auto* t = qobject_cast<TfrmEdUserAct1*>(d)) {
                ++targetRuns;
                if (onTarget)
                    onTarget(*t);
            }
            return 0;
        });
    }

    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmUserAct;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    TfmUserAct& open()
    {
        EXPECT_TRUE(ShowRegisteredWindow(WellKnownForms::UserAct));
        fmUserAct->FormActivate();
        return *fmUserAct;
    }

    static void chooseCtrl(TComboValues* combo, int kind, int ctrl)
    {
        ASSERT_TRUE(combo->selectValue(QString::number(kind) + QString::number(ctrl)));
        emit combo->activated(combo->currentIndex());
    }

    // The trigger: controller, channel (reader or loop number), event, token.
    void fillTrigger(TfmEdUserAct& f, const QString& name, int kind, int ctrl, int channel, int event,
                     const QString& token = {})
    {
        f.edName->setText(name);
        chooseCtrl(f.cbCtrlS, kind, ctrl);
        ASSERT_TRUE(f.cbReadersS->selectValue(QString::number(channel)));
        ASSERT_TRUE(f.cbEvents->selectValue(QString::number(event)));
        f.edToken->setText(token);
    }

    // Adds one target action through the target editor.
    void addTarget(TfmEdUserAct& f, const TargetChoice& c)
    {
        onTarget = [this, c](TfrmEdUserAct1& t) {
            offeredNums << t.edNum->value();
            if (c.num)
                t.edNum->setValue(c.num);
            chooseCtrl(t.cbCtrlD, c.kind, c.ctrl);
            if (c.kind == 2) {
                if (c.loops == QList<int>{0}) {
                    t.chbAll1->setChecked(true);
                    t.chbAll1Click();
                } else {
                    for (int n : c.loops)
                        t.chbDev[n - 1]->setChecked(true);
                }
            } else {
                ASSERT_TRUE(t.cbReadersD->selectValue(QString::number(c.reader)));
            }
            const int i = t.cbCommands->findText(c.item);
            ASSERT_GE(i, 0) << c.item.toStdString();
            t.cbCommands->setCurrentIndex(i);
            t.BitBtn1->click();
        };
        f.formActions->action("bbAdd")->trigger();
        onTarget = nullptr;
    }

    QString trigger(int id)
    {
        return value(QString("select action_name || '|' || sender_ctrl_id || '|' || sender_rcn || '|' || "
                             "sender_event_id || '|' || sender_token_id || '|' || turned_on || '|' || oper_id from "
                             "user_actions where action_id=%1")
                         .arg(id))
            .toString();
    }

    // The reaction's actions: "num:code:ctrl:rcn:body" in number order.
    QStringList actions(int id)
    {
        QStringList out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(QString("select action_num, dest_command_id, dest_ctrl_id, dest_rcn, dest_body from "
                         "user_actions_dest where action_id=%1 order by action_num")
                     .arg(id));
        q.open();
        for (; !q.eof(); q.next())
            out << QString("%1:%2:%3:%4:%5")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toInt())
                       .arg(q.value(2).toInt())
                       .arg(q.value(3).toInt())
                       .arg(q.value(4).toString().trimmed());
        return out;
    }

    int addThroughWindows(const std::function<void(TfmEdUserAct&)>& fill)
    {
        onReaction = [fill](TfmEdUserAct& f) {
            fill(f);
            f.bbOK->click();
        };
        fmUserAct->formActions->action("bbAdd")->trigger();
        onReaction = nullptr;
        return value("select max(action_id) from user_actions").toInt();
    }
};

// The command table of the target editor: each listed command of each kind
// stored as the hardware server reads it, and read back to the same item.
TEST(UserActCommands, EachListedCommandIsStoredAndReadBackAsChosen)
{
    struct Case {
        int kind;
        int item;
        int code;
        const char* body;
    } cases[] = {
        {0, uaOpen, 12, ""},     {1, uaBlock, 13, ""},    {0, uaFreeOn, 23, "00"}, {1, uaFreeOff, 23, "01"},
        {0, uaArm, 24, "00"},    {1, uaDisarm, 24, "01"}, {2, uaArm, 219, "01"},   {2, uaDisarm, 219, "00"},
        {2, uaReset, 218, ""},
    };
    for (const Case& c : cases) {
        int code = -1;
        QString body;
        ASSERT_TRUE(UserActCommand(c.kind, c.item, &code, &body)) << c.kind << " " << c.item;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(UserActItem(c.kind, c.code, c.body), c.item);
    }
    int code = 0;
    QString body;
    // A reset has no meaning on a door controller, and kinds 3 and 4 take
    // no reaction commands at all.
    EXPECT_FALSE(UserActCommand(0, uaReset, &code, &body));
    EXPECT_FALSE(UserActCommand(3, uaOpen, &code, &body));
    EXPECT_FALSE(UserActCommand(2, uaOpen, &code, &body));

    const bool all[8] = {true, true, true, true, true, true, true, true};
    const bool first[8] = {true, false, false, false, false, false, false, false};
    const bool firstAndLast[8] = {true, false, false, false, false, false, false, true};
    EXPECT_EQ(LoopMask(all), 255);
    EXPECT_EQ(LoopMask(first), 128);
    EXPECT_EQ(LoopMask(firstAndLast), 129);
    EXPECT_TRUE(LoopInMask(129, 8));
    EXPECT_FALSE(LoopInMask(129, 7));
}

// Reactions added through the windows: their trigger and their one target
// action reach the two tables exactly as chosen, and the list shows them.
TEST_F(UserActs, ReactionsAreAddedAsChosen)
{
    struct Case {
        QString name;
        int kind, ctrl, channel, event;
        QString token;
        TargetChoice target;
        QString expectedTrigger; // without the reaction's token id
        QString expectedAction;
    } cases[] = {
        {"Открыть выход", 0, 7, 0, 1, "", {7, 0, "Открыть замок", 1}, "Открыть выход|7|0|1|0|Y|1", "1:12:7:1:"},
        {"Блок склада", 1, 8, 0, 6, "", {8, 1, "Заблокировать", 0, {}, 3}, "Блок склада|8|0|6|0|Y|1",
         "3:13:8:0:"},
        {"Свободно", 0, 7, 1, 7, "", {8, 1, "Свободный проход", 0}, "Свободно|7|1|7|0|Y|1", "1:23:8:0:00"},
        {"Охрана всё", 2, 9, 1, 24, "", {9, 2, "Постановка на охрану", 0, {0}}, "Охрана всё|9|1|24|0|Y|1",
         "1:219:9:255:01"},
        {"Снять 2 и 8", 2, 9, 2, 24, "", {9, 2, "Снять с охраны", 0, {2, 8}}, "Снять 2 и 8|9|2|24|0|Y|1",
         "1:219:9:65:00"},
        {"Сброс", 0, 7, 0, 7, "", {9, 2, "Сброс тревоги", 0, {1}}, "Сброс|7|0|7|0|Y|1", "1:218:9:128:"},
        {"Охрана двери", 1, 8, 0, 1, "", {7, 0, "Снять с охраны", 1}, "Охрана двери|8|0|1|0|Y|1", "1:24:7:1:01"},
    };
    open();
    int expectedId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const int id = addThroughWindows([&](TfmEdUserAct& f) {
            fillTrigger(f, c.name, c.kind, c.ctrl, c.channel, c.event, c.token);
            addTarget(f, c.target);
        });
        EXPECT_EQ(id, ++expectedId);
        EXPECT_EQ(trigger(id), c.expectedTrigger);
        EXPECT_EQ(actions(id), QStringList{c.expectedAction});
        // The list moved to the new reaction and shows its action below.
        EXPECT_EQ(fmUserAct->quZone->field("action_id").toInt(), id);
        EXPECT_EQ(fmUserAct->quDest->rowCount(), 1);
    }
    EXPECT_EQ(fmUserAct->quZone->rowCount(), int(std::size(cases)));
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg like 'Сохранение прогр. реакции \"%\"'"),
              int(std::size(cases)));
}

// A token given by its card form becomes a token row and the trigger's
// token; a code that is no token code is refused and nothing is written.
TEST_F(UserActs, TriggerTokenIsCheckedAndFoundOrAdded)
{
    open();
    int id = addThroughWindows([&](TfmEdUserAct& f) {
        fillTrigger(f, "Неверный", 0, 7, 0, 1, "12345");
        addTarget(f, {7, 0, "Открыть замок", 0});
    });
    EXPECT_EQ(id, 0);
    EXPECT_EQ(messages, QStringList{"Неверный код жетона!"});
    EXPECT_TRUE(reactionStayedOpen);

    id = addThroughWindows([&](TfmEdUserAct& f) {
        fillTrigger(f, "По карте", 0, 7, 0, 1, "012.34567");
        addTarget(f, {7, 0, "Открыть замок", 0});
    });
    ASSERT_EQ(id, 1);
    const int tokenId = value("select sender_token_id from user_actions where action_id=1").toInt();
    EXPECT_GT(tokenId, 0);
    EXPECT_EQ(value(QString("select token_code_number from tokens where token_id=%1").arg(tokenId)).toString(),
              TokenCodeFromInput("012.34567"));
    // The list shows it with its code.
    EXPECT_FALSE(fmUserAct->quZone->field("token_code_number").toString().isEmpty());
}

// Editing a reaction: its stored state shows in the editor, a change of the
// trigger, the state and the actions is saved whole, and two actions can
// swap their numbers.
TEST_F(UserActs, ReactionIsEditedThroughTheWindows)
{
    open();
    const int id = addThroughWindows([&](TfmEdUserAct& f) {
        fillTrigger(f, "Охрана", 2, 9, 1, 24);
        f.chbOn->setChecked(false);
        addTarget(f, {9, 2, "Постановка на охрану", 0, {0}, 1});
        addTarget(f, {7, 0, "Открыть замок", 1, {}, 2});
    });
    ASSERT_EQ(id, 1);
    EXPECT_EQ(actions(id), (QStringList{"1:219:9:255:01", "2:12:7:1:"}));

    // Reopened: everything as stored; the target editor shows "ВСЕ".
    bool allShown = false;
    onReaction = [&](TfmEdUserAct& f) {
        EXPECT_EQ(f.edName->text(), "Охрана");
        EXPECT_EQ(f.cbCtrlS->currentValue(), "29");
        EXPECT_EQ(f.cbReadersS->currentValue(), "1");
        EXPECT_EQ(f.cbEvents->currentValue(), "24");
        EXPECT_FALSE(f.chbOn->isChecked());
        ASSERT_EQ(f.quDest->rowCount(), 2);
        f.quDest->setCurrentRow(0);
        onTarget = [&](TfrmEdUserAct1& t) {
            allShown = t.chbAll1->isChecked() && t.chbDev[7]->isChecked() && t.chbDev[0]->isChecked();
            EXPECT_EQ(t.cbCommands->currentText(), "Постановка на охрану");
            EXPECT_EQ(t.edNum->value(), 1);
            // Number 2 now, the other one becomes 1 below.
            t.edNum->setValue(2);
            t.chbDev[7]->setChecked(false);
            t.chbAll1->setChecked(false);
            t.BitBtn1->click();
        };
        f.formActions->action("bbEdit")->trigger();
        f.quDest->setCurrentRow(1);
        onTarget = [&](TfrmEdUserAct1& t) {
            EXPECT_EQ(t.cbReadersD->currentValue(), "1");
            EXPECT_EQ(t.cbCommands->currentText(), "Открыть замок");
            t.edNum->setValue(1);
            t.BitBtn1->click();
        };
        f.formActions->action("bbEdit")->trigger();
        onTarget = nullptr;
        f.edName->setText("Охрана 1-7");
        ASSERT_TRUE(f.cbEvents->selectValue("27"));
        f.bbOK->click();
    };
    fmUserAct->formActions->action("bbEdit")->trigger();
    EXPECT_TRUE(allShown);
    EXPECT_EQ(trigger(id), "Охрана 1-7|9|1|27|0|N|1");
    EXPECT_EQ(actions(id), (QStringList{"1:12:7:1:", "2:219:9:254:01"}));
    EXPECT_EQ(fmUserAct->quZone->field("name").toString(), value("select name from event_codes where event_code=27"));

    // Saved without touching "Активно": it stays off; removing an action
    // removes it from the database.
    onReaction = [&](TfmEdUserAct& f) {
        f.quDest->setCurrentRow(0);
        f.formActions->action("bbDel")->trigger();
        f.bbOK->click();
    };
    fmUserAct->formActions->action("bbEdit")->trigger();
    EXPECT_EQ(trigger(id), "Охрана 1-7|9|1|27|0|N|1");
    EXPECT_EQ(actions(id), QStringList{"2:219:9:254:01"});

    // Cancel leaves everything as it was.
    onReaction = [&](TfmEdUserAct& f) {
        f.edName->setText("Другое");
        f.formActions->action("bbDel")->trigger();
        f.bbCancel->click();
    };
    fmUserAct->formActions->action("bbEdit")->trigger();
    EXPECT_EQ(trigger(id), "Охрана 1-7|9|1|27|0|N|1");
    EXPECT_EQ(actions(id), QStringList{"2:219:9:254:01"});
}

// What a reaction cannot be saved without, each refused in Russian with the
// editor left open and nothing written.
TEST_F(UserActs, IncompleteReactionIsRefused)
{
    struct Case {
        const char* what;
        std::function<void(UserActs&, TfmEdUserAct&)> fill;
        QString message;
    } cases[] = {
        {"no action", [](UserActs& t, TfmEdUserAct& f) { t.fillTrigger(f, "Без действий", 0, 7, 0, 1); },
         "Не указано ни одного действия!"},
        {"no controller",
         [](UserActs& t, TfmEdUserAct& f) {
             f.edName->setText("Без контроллера");
             ASSERT_TRUE(f.cbEvents->selectValue("1"));
             t.addTarget(f, {7, 0, "Открыть замок", 0});
         },
         "Не выбран контроллер!"},
        {"no event",
         [](UserActs& t, TfmEdUserAct& f) {
             t.fillTrigger(f, "Без события", 0, 7, 0, 1);
             ASSERT_TRUE(f.cbEvents->selectValue("-1"));
             t.addTarget(f, {7, 0, "Открыть замок", 0});
         },
         "Не выбрано событие!"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        onReaction = [&](TfmEdUserAct& f) {
            c.fill(*this, f);
            f.bbOK->click();
        };
        fmUserAct->formActions->action("bbAdd")->trigger();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(reactionStayedOpen);
        EXPECT_EQ(count("user_actions"), 0);
        EXPECT_EQ(count("user_actions_dest"), 0);
    }
    // The controller is never taken as controller 1 behind the operator's
    // back.
    EXPECT_EQ(count("oper_log where n_msg like 'Сохранение прогр. реакции%'"), 0);
}

// A second reaction on the same trigger is refused by name; the first keeps
// its id, its name and its actions. Changing the trigger of an existing
// reaction onto another's is refused the same way.
TEST_F(UserActs, TriggerOfAnotherReactionIsRefused)
{
    open();
    ASSERT_EQ(addThroughWindows([&](TfmEdUserAct& f) {
                  fillTrigger(f, "Первая", 0, 7, 0, 1);
                  addTarget(f, {7, 0, "Открыть замок", 1});
              }),
              1);
    ASSERT_EQ(addThroughWindows([&](TfmEdUserAct& f) {
                  fillTrigger(f, "Вторая", 0, 7, 1, 1);
                  addTarget(f, {8, 1, "Заблокировать", 0});
              }),
              2);
    messages.clear();
    addThroughWindows([&](TfmEdUserAct& f) {
        fillTrigger(f, "Третья", 0, 7, 0, 1);
        addTarget(f, {8, 1, "Свободный проход", 0});
    });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("\"Первая\"")) << messages[0].toStdString();
    EXPECT_TRUE(reactionStayedOpen);
    EXPECT_EQ(count("user_actions"), 2);
    EXPECT_EQ(trigger(1), "Первая|7|0|1|0|Y|1");
    EXPECT_EQ(actions(1), QStringList{"1:12:7:1:"});

    messages.clear();
    ASSERT_TRUE(fmUserAct->quZone->locate("action_id", 2));
    onReaction = [&](TfmEdUserAct& f) {
        ASSERT_TRUE(f.cbReadersS->selectValue("0"));
        f.bbOK->click();
    };
    fmUserAct->formActions->action("bbEdit")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("\"Первая\""));
    EXPECT_EQ(trigger(2), "Вторая|7|1|1|0|Y|1");
    EXPECT_EQ(actions(2), QStringList{"1:13:8:0:"});
}

// A new action is offered the number after the reaction's highest. Two
// actions left with one number are refused in Russian before anything is
// written, the editor staying open with the list as it is; numbers traded
// through the same one (two actions swapped) save.
TEST_F(UserActs, ANewActionIsOfferedTheNextNumberAndARepeatedOneIsRefusedBeforeTheSave)
{
    open();
    ASSERT_EQ(addThroughWindows([&](TfmEdUserAct& f) {
                  fillTrigger(f, "Реакция", 0, 7, 0, 1);
                  addTarget(f, {7, 0, "Открыть замок", 1});
                  addTarget(f, {8, 1, "Заблокировать", 0});
                  addTarget(f, {9, 2, "Сброс тревоги", 0, {1}, 7});
                  addTarget(f, {7, 0, "Открыть замок", 0});
              }),
              1);
    EXPECT_EQ(offeredNums, (QList<int>{1, 2, 3, 8}));
    const QStringList stored{"1:12:7:1:", "2:13:8:0:", "7:218:9:128:", "8:12:7:0:"};
    EXPECT_EQ(actions(1), stored);

    // A new action given a number another holds.
    messages.clear();
    int listed = 0;
    onReaction = [&](TfmEdUserAct& f) {
        f.edName->setText("Изменена");
        addTarget(f, {8, 1, "Свободный проход", 0, {}, 2});
        f.bbOK->click();
        listed = f.quDest->rowCount();
    };
    fmUserAct->formActions->action("bbEdit")->trigger();
    EXPECT_EQ(messages, QStringList{"Номер действия 2 повторяется!"});
    EXPECT_TRUE(reactionStayedOpen);
    EXPECT_EQ(listed, 5) << "the operator's list is kept";
    EXPECT_EQ(trigger(1), "Реакция|7|0|1|0|Y|1");
    EXPECT_EQ(actions(1), stored);
    EXPECT_EQ(count("oper_log where msg_type=3"), 0) << "nothing reached the database";

    // The first two trade their numbers; on the way they share one.
    messages.clear();
    onReaction = [&](TfmEdUserAct& f) {
        for (const auto& [row, num] : {std::pair{0, 2}, std::pair{1, 1}}) {
            f.quDest->setCurrentRow(row);
            onTarget = [num = num](TfrmEdUserAct1& t) {
                t.edNum->setValue(num);
                t.BitBtn1->click();
            };
            f.formActions->action("bbEdit")->trigger();
        }
        f.bbOK->click();
    };
    fmUserAct->formActions->action("bbEdit")->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(actions(1), (QStringList{"1:13:8:0:", "2:12:7:1:", "7:218:9:128:", "8:12:7:0:"}));
}

// The delete asks first; No keeps the reaction, Yes removes it with its
// actions and logs it.
TEST_F(UserActs, DeleteAsksAndIsLogged)
{
    open();
    ASSERT_EQ(addThroughWindows([&](TfmEdUserAct& f) {
                  fillTrigger(f, "Удаляемая", 0, 7, 0, 1);
                  addTarget(f, {7, 0, "Открыть замок", 1});
                  addTarget(f, {8, 1, "Заблокировать", 0, {}, 2});
              }),
              1);
    answerYes = false;
    fmUserAct->formActions->action("bbDelToken")->trigger();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("\"Удаляемая\""));
    EXPECT_EQ(count("user_actions"), 1);
    EXPECT_EQ(count("user_actions_dest"), 2);

    answerYes = true;
    fmUserAct->RzDBGrid1->setFocus();
    QTest::keyClick(fmUserAct->RzDBGrid1, Qt::Key_Delete);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(count("user_actions"), 0);
    EXPECT_EQ(count("user_actions_dest"), 0);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Удаление прогр. реакции \"Удаляемая\"'"), 1);
    EXPECT_EQ(fmUserAct->quZone->rowCount(), 0);
    EXPECT_FALSE(fmUserAct->formActions->action("bbDelToken")->isEnabled());
}

// Without the rights, add, edit and delete are hidden and refused by
// button, key and double click alike; no editor opens, nothing changes.
TEST_F(UserActs, ActionsAreRefusedWithoutTheirRights)
{
    exec({"insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
          "sender_token_id) values (1, 'Есть', 7, 0, 1, 0)",
          "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn) values "
          "(1, 1, 12, 7, 0)"});
    exec("update oper_func set flag_insert='N', flag_update='N', flag_delete='N' where prof_id=1 and "
         "func_id=(select func_id from skud_func where form_name='fmUserAct')");
    open();
    ASSERT_EQ(fmUserAct->quZone->rowCount(), 1);
    for (const char* name : {"bbAdd", "bbEdit", "bbDelToken"})
        EXPECT_FALSE(fmUserAct->formActions->action(name)->isVisible()) << name;
    for (const char* name : {"bbAdd", "bbEdit", "bbDelToken"})
        fmUserAct->formActions->action(name)->trigger();
    fmUserAct->RzDBGrid1->setFocus();
    QTest::keyClick(fmUserAct->RzDBGrid1, Qt::Key_Insert);
    QTest::keyClick(fmUserAct->RzDBGrid1, Qt::Key_Delete);
    QTest::keyClick(fmUserAct->RzDBGrid1, Qt::Key_Return);
    EXPECT_EQ(messages, QStringList(6, Refusal));
    EXPECT_EQ(reactionRuns, 0);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("user_actions"), 1);
}

// The controller lists follow the operator's reader scope; the target
// editor offers only the kinds it has commands for.
TEST_F(UserActs, ControllersFollowTheReaderScope)
{
    exec("insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (11, 1, 1, 'Лифт 11', 3)");
    exec(Profile(2, "A", "B", {}, {"2, 0, 0"}));
    TComboValues all, scoped, targets;
    FillUserActCtrlCombo(&all, false);
    FillUserActCtrlCombo(&targets, true);
    login(5, 2, "A", "B");
    FillUserActCtrlCombo(&scoped, false);
    EXPECT_EQ(all.values(), (QStringList{"07", "311", "29", "18"}));
    EXPECT_EQ(targets.values(), (QStringList{"07", "29", "18"}));
    EXPECT_EQ(scoped.values(), QStringList{"18"});
}

// End to end: a reaction defined through the windows is carried out by the
// stand-in when its event happens. A pass of controller 7 on channel 0 by
// any token opens the lock of channel 1 and arms loops 1 and 2 of
// controller 9: the commands are queued, executed and their effects shown.
TEST_F(UserActs, StandInCarriesOutTheReactionWhenItsEventHappens)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    exec({"update controllers set addr=ctrl_id, mode_id=1", "update clients set com_number=1, com_on='Y'",
          "update main_params set avalue=1 where param='user_act'"});
    open();
    ASSERT_EQ(addThroughWindows([&](TfmEdUserAct& f) {
                  fillTrigger(f, "Проход открывает выход", 0, 7, 0, 6);
                  addTarget(f, {7, 0, "Открыть замок", 1, {}, 1});
                  addTarget(f, {9, 2, "Постановка на охрану", 0, {1, 2}, 2});
              }),
              1);
    // A reaction switched off is not carried out.
    ASSERT_EQ(addThroughWindows([&](TfmEdUserAct& f) {
                  fillTrigger(f, "Выключенная", 0, 7, 1, 6);
                  f.chbOn->setChecked(false);
                  addTarget(f, {8, 1, "Заблокировать", 0});
              }),
              2);

    QFile scenario(dir.filePath("scenario.txt"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // Unknown tokens: event 6 on both channels. The stand-in queues a
    // reaction's commands in the transaction that writes its event, so once
    // both events are there, whatever was queued for them is there too.
    scenario.write("1 7 0 0100000000000001 pass\n1 7 1 0100000000000001 pass\n");
    scenario.close();

    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", "10.0.0.1", "--poll-ms", "200",
                                               "--scenario", scenario.fileName()});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    const auto done = [&] {
        return count("control_commands where flag in ('X', 'F')") >= 2 &&
               count("event_log where ctrl_id=7 and event_code=6") >= 2;
    };
    const bool ok = waitForStandIn(done);
    StopProcess(devpoll);
    ASSERT_TRUE(ok) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();

    EXPECT_EQ(value("select list(command_code || ':' || ctrl_id || ':' || reader_code_number || ':' || "
                    "command_data || ':' || flag || ':' || response_data, ' ') from (select * from "
                    "control_commands order by command_id)")
                  .toString(),
              "12:7:1::X:0 219:9:0:01 03:X:0");
    EXPECT_EQ(count("event_log where ctrl_id=7 and event_code=36"), 1);
    EXPECT_EQ(count("event_log_ohr where ctrl_id=9 and event_code=27"), 2);
    EXPECT_EQ(count("state_d d join devices v on v.dev_id=d.dev_id where v.ctrl_id=9 and d.dev_mode=1"), 2);
}

} // namespace
