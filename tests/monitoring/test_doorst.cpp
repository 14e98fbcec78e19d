// The security monitor driven as an operator drives it: what its trees,
// buttons and grids show, how they follow the states the hardware server
// writes without being built again, the journal that reads only what is new,
// and the commands its menus send within the operator's rights and scope.
#include "FailOnce.h"
#include "SecondWorkstation.h"
#include "SecurityFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "doorst.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "monitoring.h"
#include "registry.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

struct Doorst : SecurityFixture {
    QTemporaryDir dir;

    void SetUp() override
    {
        SecurityFixture::SetUp();
        DM->rzIni.setFileName(dir.filePath("settings.ini"));
        DM->rzView.setFileName(dir.filePath("sview.ini"));
        registerMonitoringWindows();
    }
    void TearDown() override
    {
        delete fmDoorst;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    TfmDoorst& open()
    {
        EXPECT_TRUE(ShowRegisteredWindow(WellKnownForms::Doorst));
        return *fmDoorst;
    }

    // The captions of a tree, one line per node, indented by level.
    template <class Tree>
    static QStringList captions(Tree* tree)
    {
        QStringList out;
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int r = 0; r < tree->rowCount(parent); ++r) {
                const QModelIndex i = tree->index(r, 0, parent);
                out << QString(depth * 2, ' ') + i.data().toString();
                walk(i, depth + 1);
            }
        };
        walk({}, 0);
        return out;
    }

    TSectBtn* button(int sectionId, bool sector = false)
    {
        const auto find = [&](const auto& list) -> TSectBtn* {
            for (TSectBtn* b : list)
                if (b->SectId == sectionId)
                    return b;
            return nullptr;
        };
        return sector ? find(fmDoorst->TSectButtons) : find(fmDoorst->SectButtons);
    }
    static QColor colour(TSectBtn* b) { return b->property("modeColor").value<QColor>(); }

    int commands() { return count("control_commands where command_code<>101"); }

    // Writes a state as the hardware server does, on its own connection.
    void serverWrites(const QStringList& sql)
    {
        SecondWorkstation(file).commit(sql);
    }
};

TEST_F(Doorst, TheTreesAndButtonsShowTheSecurityLoopsInUse)
{
    // A bypassed loop belongs to its section but is not watched by hardware.
    exec("update devices set shl_bypass=1 where dev_id=104");
    TfmDoorst& w = open();
    EXPECT_EQ(w.windowTitle(), "Охранные шлейфы");
    EXPECT_EQ(captions(w.HardTree), (QStringList{"Корпус А",
                                                 "  Линия 1",
                                                 "    Охрана А",
                                                 "      1 Холл",
                                                 "      3 Касса",
                                                 "      8 Сейф",
                                                 "    Турникет",
                                                 "      1 Датчик",
                                                 "    Универсал",
                                                 "      1 Окно",
                                                 "      2 Дверь",
                                                 "    Шлюз",
                                                 "      1 Шлюз",
                                                 "  Линия 3",
                                                 "    Склад 3",
                                                 "      1 Навес",
                                                 "Корпус Б",
                                                 "  Линия 2",
                                                 "    Дверь",
                                                 "      1 Дверь",
                                                 "      2 Окно",
                                                 "      3 Люк",
                                                 "    Охрана Б",
                                                 "      2 Рампа",
                                                 "      5 Ворота"}));
    // Loops of a section come in no defined order: compare them sorted.
    QStringList sect = captions(w.SectTree);
    EXPECT_EQ(sect.filter(QRegularExpression("^\\S")), (QStringList{"Периметр", "Цеха"}));
    EXPECT_EQ(sect.filter(QRegularExpression("^  \\S")), (QStringList{"  1 Вход", "  2 Склад", "  3 Цех"}));
    QStringList loops = sect.filter(QRegularExpression("^    "));
    loops.sort();
    QStringList expected{"    Дверь 1 Дверь", "    Дверь 2 Окно", "    Дверь 3 Люк", "    Охрана А 1 Холл",
                                  "    Охрана А 3 Касса", "    Охрана А 8 Сейф", "    Охрана Б 2 Рампа",
                                  "    Охрана Б 5 Ворота", "    Склад 3 1 Навес", "    Универсал 4 Витрина",
                                  "    Универсал 1 Окно", "    Шлюз 1 Шлюз"};
    expected.sort();
    EXPECT_EQ(loops, expected);
    ASSERT_EQ(w.SectButtons.size(), 3u);
    ASSERT_EQ(w.TSectButtons.size(), 2u);
    EXPECT_EQ(button(1)->text(), "1");
    EXPECT_EQ(button(1)->toolTip(), "1 Вход");
    EXPECT_EQ(button(1, true)->text(), "Периметр");
    // A new sector starts a new row.
    EXPECT_GT(button(2, true)->y(), button(2)->y());

    // The loop grid starts with the first sector and follows the node chosen.
    EXPECT_EQ(w.quShl->rowCount(), 9) << "sector 1 without the bypassed loop";
    w.vtvHard->setCurrentIndex(w.HardTree->indexOf(w.HardLoopByDev.value(203)));
    QList<int> devs;
    for (int r = 0; r < w.quShl->rowCount(); ++r)
        devs << w.quShl->value(r, "dev_id").toInt();
    EXPECT_EQ(devs, (QList<int>{201, 203, 208})) << "a loop node lists its controller's loops";
    EXPECT_EQ(w.quShl->value(1, "shltype_name").toString(), "Круглосуточная");
    EXPECT_EQ(w.quShl->value(1, "section_name").toString(), "1 Вход");
    w.vtvSect->setCurrentIndex(w.SectTree->indexOf(w.SectLoopsByDev.value(303).first()));
    ASSERT_EQ(w.quShl->rowCount(), 1);
    EXPECT_EQ(w.quShl->value(0, "dev_id").toInt(), 303);

    // A building lists the loops of the controllers on its lines, as the
    // tree puts them under it, whatever building the controller row names.
    exec("update controllers set build_id=0");
    w.vtvHard->setCurrentIndex(w.HardTree->indexOf(0));
    EXPECT_EQ(w.quShl->rowCount(), 9) << "the loops of the controllers on Корпус А's lines";
}

// A sector's bar spans the section page whatever size the window takes, so
// its name is never cut.
TEST_F(Doorst, SectorBarsSpanTheSectionPage)
{
    TfmDoorst& w = open();
    ASSERT_FALSE(w.TSectButtons.empty());
    // As opened, then as the operator resizes it.
    for (const QSize size : {QSize(), QSize(1000, 700), QSize(760, 560), QSize(1200, 800)}) {
        if (size.isValid())
            w.resize(size);
        QApplication::processEvents();
        const int room = w.sbSections->viewport()->width();
        for (const TSectTBtn* bar : w.TSectButtons) {
            EXPECT_GE(bar->width(), room - 20) << size.width();
            EXPECT_LE(bar->width(), room) << size.width();
            EXPECT_GT(bar->width(), bar->fontMetrics().horizontalAdvance(bar->text())) << size.width();
        }
    }
}

TEST_F(Doorst, NothingToWatchLeavesTheTreesEmpty)
{
    exec("update controllers set ohr='N'");
    TfmDoorst& w = open();
    EXPECT_EQ(w.HardTree->count(), 0);
    EXPECT_FALSE(w.vtvHard->isEnabled());
    EXPECT_EQ(w.SectTree->count(), 0);
    EXPECT_TRUE(w.SectButtons.empty());
    EXPECT_TRUE(messages.isEmpty());
}

// A limited operator sees only his hardware.
TEST_F(Doorst, TheTreesFollowTheOperatorsScope)
{
    login(1, 3, "A", "R"); // controllers 10 and 20
    TfmDoorst& w = open();
    EXPECT_EQ(captions(w.HardTree).filter(QRegularExpression("^    \\S")), (QStringList{"    Охрана А", "    Универсал"}));
    EXPECT_EQ(captions(w.SectTree).filter(QRegularExpression("^  \\S")), (QStringList{"  1 Вход"}));
    EXPECT_EQ(w.SectButtons.size(), 1u);
}

// A controller's event changes that controller's nodes, buttons and grid
// rows, and nothing is built again.
TEST_F(Doorst, AControllersEventRefreshesOnlyItsNodes)
{
    TfmDoorst& w = open();
    QSignalSpy resetHard(w.HardTree, &QAbstractItemModel::modelReset);
    QSignalSpy resetSect(w.SectTree, &QAbstractItemModel::modelReset);
    QSignalSpy changedHard(w.HardTree, &QAbstractItemModel::dataChanged);
    QSignalSpy changedSect(w.SectTree, &QAbstractItemModel::dataChanged);
    QSignalSpy resetGrid(w.quShl, &dbkit::DataSet::reset);
    const TSectBtn* firstButton = w.SectButtons.front();

    serverWrites({"update state_d set dev_mode=3, dev_state=2 where dev_id=203",
                  "update state_d set dev_mode=1, dev_state=1 where dev_id=302", // another controller
                  "update state_c set ctrl_mode=3, status_id=1 where ctrl_id=20",
                  "update sections set mode_id=3, state_id=2 where section_id=1",
                  "update tsections set mode_id=1 where tsection_id=1"});
    EXPECT_EQ(RunEventHooks(EvCtrl, {EvCtrl, 20}), 1);

    const THardNode& loop = w.HardTree->node(w.HardLoopByDev.value(203));
    EXPECT_EQ(loop.Mode, 3);
    EXPECT_EQ(loop.State, 2);
    const THardNode& ctrl = w.HardTree->node(w.HardByCtrl.value(20).first());
    EXPECT_EQ(ctrl.Mode, 3);
    EXPECT_EQ(ctrl.State, 1) << "status_id after a refresh";
    EXPECT_EQ(w.HardTree->node(w.HardLoopByDev.value(302)).Mode, 9) << "controller 30 did not report";
    EXPECT_EQ(changedHard.count(), 2);
    EXPECT_EQ(changedSect.count(), 3) << "the loop, its section and its sector";
    EXPECT_EQ(resetHard.count() + resetSect.count() + resetGrid.count(), 0);
    EXPECT_EQ(w.SectButtons.front(), firstButton) << "the buttons are kept";
    EXPECT_EQ(colour(button(1)), QColor(244, 149, 158));
    EXPECT_EQ(colour(button(1, true)), QColor(173, 230, 176));
    EXPECT_EQ(colour(button(3)), QColor(255, 255, 255)) << "section 3 did not change";
    // The grid's row of the loop was read again by itself.
    const int row = w.quShl->findRow("dev_id", 203);
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.quShl->value(row, "mode_name").toString(), "тревога");
    EXPECT_EQ(w.quShl->value(row, "state_name").toString(), "не готов");
}

// Modes the buttons do not show when the window opens, and a section that
// goes away while it is open.
TEST_F(Doorst, ButtonColoursFollowTheModes)
{
    exec({"update sections set mode_id=4 where section_id=1", "update sections set mode_id=9 where section_id=2"});
    TfmDoorst& w = open();
    EXPECT_FALSE(colour(button(1)).isValid()) << "mode 4 keeps the button's own colour at first";
    EXPECT_FALSE(colour(button(2)).isValid());
    EXPECT_EQ(colour(button(3)), QColor(255, 255, 255));
    const struct {
        int mode;
        QColor colour;
    } cases[] = {{9, QColor(192, 192, 192)}, {4, QColor(152, 251, 152)}, {0, QColor(255, 255, 255)},
                 {2, QColor(246, 237, 165)}, {1, QColor(173, 230, 176)}, {7, QColor(255, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        serverWrites({QString("update sections set mode_id=%1 where section_id=1").arg(c.mode)});
        w.RefreshSectionTree(10);
        EXPECT_EQ(colour(button(1)), c.colour);
        EXPECT_EQ(button(1)->SectMode, c.mode);
    }
    // Gone: red at the next refresh, also after the state event of a
    // controller that has none of its loops.
    serverWrites({"delete from sections where section_id=2"});
    EXPECT_EQ(RunEventHooks(EvCtrl, {EvCtrl, 20}), 1);
    EXPECT_TRUE(waitFor([&] { return button(2)->SectMode == -1; }));
    EXPECT_EQ(colour(button(2)), QColor(255, 0, 0));
    // And at the hardware server's stop.
    serverWrites({"delete from sections where section_id=3"});
    EXPECT_EQ(RunEventHooks(EvDevpollClosed, {EvDevpollClosed, 0}), 1);
    EXPECT_EQ(button(3)->SectMode, -1);
    EXPECT_EQ(colour(button(3)), QColor(255, 0, 0));
}

// The journal takes in the rows after the newest one shown and keeps the
// rest as they are.
TEST_F(Doorst, TheJournalReadsOnlyNewRows)
{
    const QString event = "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) values "
                          "(%1, %2, %3, current_timestamp, 27)";
    exec({event.arg(1).arg(20).arg(201), event.arg(2).arg(20).arg(203), event.arg(3).arg(60).arg(601)});
    TfmDoorst& w = open();
    ASSERT_EQ(w.quEvents->rowCount(), 3);
    EXPECT_EQ(w.quEvents->value(0, "dev_name").toString(), "1 Подвал");
    EXPECT_EQ(w.quEvents->value(1, "section_name").toString(), "1 Вход");
    EXPECT_EQ(w.quEvents->value(0, "log_id").toLongLong(), 3);

    // A row deleted behind the window's back stays: it is not read again.
    serverWrites({"delete from event_log_ohr where log_id=1", event.arg(4).arg(30).arg(303),
                  event.arg(5).arg(50).arg(501)});
    QSignalSpy reset(w.quEvents, &dbkit::DataSet::reset);
    EXPECT_EQ(RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0}), 1);
    EXPECT_EQ(reset.count(), 0);
    QList<qint64> ids;
    for (int r = 0; r < w.quEvents->rowCount(); ++r)
        ids << w.quEvents->value(r, "log_id").toLongLong();
    EXPECT_EQ(ids, (QList<qint64>{5, 4, 3, 2, 1}));
    EXPECT_EQ(w.quEvents->value(0, "log_id").toLongLong(), 5);
    EXPECT_EQ(RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0}), 1);
    EXPECT_EQ(w.quEvents->rowCount(), 5);
}

// Two writers of the security journal: a row written first commits after a
// later one was shown. The journal shows the later one at once and the
// earlier one in its place after its commit, each once.
TEST_F(Doorst, AJournalRowThatCommitsAfterALaterOneStillComesIn)
{
    const QString event = "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) values "
                          "(%1, 20, 201, current_timestamp, 27)";
    exec({event.arg(1), event.arg(2)});
    TfmDoorst& w = open();
    SecondWorkstation slow(file), quick(file);
    dbkit::Transaction held(slow.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(slow.db(), held, event.arg(3));
    quick.commit({event.arg(4)});
    const auto ids = [&] {
        QList<qint64> r;
        for (int i = 0; i < w.quEvents->rowCount(); ++i)
            r << w.quEvents->value(i, "log_id").toLongLong();
        return r;
    };
    RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0});
    EXPECT_EQ(ids(), (QList<qint64>{4, 2, 1}));

    held.commit();
    RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0});
    EXPECT_EQ(ids(), (QList<qint64>{4, 3, 2, 1}));
    RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0});
    EXPECT_EQ(ids(), (QList<qint64>{4, 3, 2, 1}));
    EXPECT_EQ(w.quEvents->value(0, "log_id").toLongLong(), 4);
}

// The journal is read a block at a time from a cursor opened with it, which
// brings the rows as they were then: a row held at that moment below the
// first block, committed later, still comes, once, whether the operator has
// scrolled past its place or not.
TEST_F(Doorst, AJournalRowHeldBelowThePartReadComesOnceCommitted)
{
    const QString event = "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) values "
                          "(%1, 20, 201, current_timestamp, 27)";
    for (const bool scrolledFirst : {false, true}) {
        SCOPED_TRACE(scrolledFirst ? "read to the end before the commit" : "the first block only");
        delete fmDoorst;
        exec("delete from event_log_ohr");
        SecondWorkstation late(file);
        dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(late.db(), held, event.arg(300));
        dm->IBDB.executeImmediate("execute block as declare i integer = 1; begin while (i <= 1001) do begin if (i <> 300) then "
             "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) "
             "values (:i, 20, 201, current_timestamp, 27); i = i + 1; end end");
        TfmDoorst& w = open();
        ASSERT_TRUE(w.quEvents->canFetchMore()) << "the journal is longer than one block";
        if (scrolledFirst)
            w.quEvents->fetchAll();
        held.commit();
        w.RefreshEvents();
        w.RefreshEvents();
        w.quEvents->fetchAll();
        QList<qint64> ids;
        for (int r = 0; r < w.quEvents->rowCount(); ++r)
            ids << w.quEvents->value(r, "log_id").toLongLong();
        EXPECT_EQ(ids.size(), 1001);
        EXPECT_EQ(ids.count(300), 1);
        EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
    }
}

// A journal read to its end while a row far below its newest was held: once
// the row commits, the rows that settled are read a slice at a time, and the
// slices after the first follow by themselves, without another event.
TEST_F(Doorst, ARowSettledUnderManyOthersComesWithoutAnotherEvent)
{
    SecondWorkstation late(file);
    dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(late.db(), held,
                   "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) values "
                   "(5, 20, 201, current_timestamp, 27)");
    const qint64 others = 2 * TNewRowsTracker::SettledSliceRows + 100;
    dm->IBDB.executeImmediate(QString("execute block as declare i integer = 6; begin while (i < %1) do begin "
                                      "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) "
                                      "values (:i, 20, 201, current_timestamp, 27); i = i + 1; end end")
                                  .arg(6 + others));
    TfmDoorst& w = open();
    w.quEvents->fetchAll();
    held.commit();
    w.RefreshEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.quEvents->rowCount() == others + 1; }, 20000));
    EXPECT_EQ(w.quEvents->value(w.quEvents->rowCount() - 1, "log_id").toLongLong(), 5);
}

// A refresh whose read of the journal's new rows fails leaves them to the
// next one.
TEST_F(Doorst, JournalRowsWhoseReadFailedComeWithTheNextRefresh)
{
    const QString event = "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) values "
                          "(%1, 20, 201, current_timestamp, 27)";
    exec(event.arg(1));
    TfmDoorst& w = open();
    serverWrites({event.arg(2)});
    {
        FailOnce fail("live_lo");
        EXPECT_THROW(w.RefreshEvents(), dbkit::DbError);
        EXPECT_TRUE(fail.failed);
    }
    EXPECT_EQ(w.quEvents->rowCount(), 1);
    w.RefreshEvents();
    ASSERT_EQ(w.quEvents->rowCount(), 2);
    EXPECT_EQ(w.quEvents->value(0, "log_id").toLongLong(), 2);
}

// Every way to send a command checks the exec right when it runs, and the
// scope: menus of the trees and the grid, section buttons and sector bars.
TEST_F(Doorst, CommandsNeedTheExecRightAndStayWithinTheScope)
{
    TfmDoorst& w = open();
    const auto onSectionTree = [&](int sectionId) {
        w.MenuSource = w.vtvSect;
        w.vtvSect->setCurrentIndex(w.SectTree->indexOf(w.SectBySection.value(sectionId)));
    };
    const auto onButton = [&](int id, bool sector) { w.MenuButton = button(id, sector); };

    // Granted: each way queues.
    onSectionTree(3);
    w.N2->trigger();
    EXPECT_EQ(commands(), 3);
    onButton(2, false);
    w.MenuItem1->trigger();
    EXPECT_EQ(commands(), 4);
    w.MenuSource = w.RzDBGrid4;
    w.vtvSect->setCurrentIndex(w.SectTree->indexOf(w.SectLoopsByDev.value(303).first()));
    w.N3->trigger();
    EXPECT_EQ(commands(), 5);
    EXPECT_EQ(messages, QStringList{});

    // A building gives no request, and says so.
    w.MenuSource = w.vtvHard;
    w.vtvHard->setCurrentIndex(w.HardTree->indexOf(0));
    w.N2->trigger();
    EXPECT_EQ(commands(), 5);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("здания"));
    messages.clear();
    // So does a request that reaches no loop that takes it.
    w.vtvHard->setCurrentIndex(w.HardTree->indexOf(w.HardByCtrl.value(10).first()));
    w.N1->trigger();
    EXPECT_EQ(messages, QStringList{SecResultMessage(TSecResult::Nothing)});
    messages.clear();

    // The right withdrawn while the window is open: every way refuses.
    exec("update oper_func set flag_exec='N' where prof_id=1 and func_id=(select func_id from skud_func where "
         "form_name='fmHard')");
    w.SetVisButtons();
    for (QAction* a : {w.N1, w.N2, w.N3, w.MenuItem1, w.MenuItem2, w.MenuItem3})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    onSectionTree(3);
    w.N2->trigger();
    onButton(3, false);
    w.MenuItem1->trigger();
    onButton(2, true);
    w.MenuItem2->trigger();
    EXPECT_EQ(messages, QStringList(3, Refusal));
    EXPECT_EQ(commands(), 5);
}

TEST_F(Doorst, ALimitedOperatorCannotCommandBeyondHisHardware)
{
    // Profile 2 holds line 1; section 1 also has a loop on line 2.
    exec("insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save, "
         "flag_browse, flag_exec, flag_export, flag_load) select 2, func_id, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', "
         "'Y' from skud_func where form_name='fmHard'");
    exec("update opers set prof_id=2 where oper_id=1");
    login(1, 2, "A", "C");
    TfmDoorst& w = open();
    ASSERT_NE(button(1), nullptr);
    const QString outOfScope = SecResultMessage(TSecResult::OutOfScope);

    w.MenuButton = button(1);
    w.MenuItem1->trigger(); // section button
    w.MenuButton = button(1, true);
    w.MenuItem3->trigger(); // sector bar
    w.MenuSource = w.vtvSect;
    w.vtvSect->setCurrentIndex(w.SectTree->indexOf(w.SectBySection.value(1)));
    w.N2->trigger(); // tree menu
    EXPECT_EQ(messages, QStringList(3, outOfScope));
    EXPECT_EQ(commands(), 0);

    // His own controller is his to arm.
    messages.clear();
    w.MenuSource = w.vtvHard;
    w.vtvHard->setCurrentIndex(w.HardTree->indexOf(w.HardByCtrl.value(20).first()));
    w.N2->trigger();
    EXPECT_EQ(messages, QStringList{});
    EXPECT_EQ(commands(), 1);
}

// The whole road with the hardware server's stand-in: a section armed from
// its button changes the simulated loops, and the event that follows
// recolours the monitor.
TEST_F(Doorst, ArmingASectionRecoloursTheMonitorWhenTheServerReports)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    TEventDispatch dispatch([] {}, AlarmPopups());
    dbkit::EventAlerter alerter(dm->IBDB);
    RegisterDatabaseEvents(alerter);
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert,
                     [&](const QString& name, int) { dispatch.Dispatch(name); });
    LiveEventsOn = true;

    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    const bool online = waitForStandIn(
        [&] { return value("select dev_mode from state_d where dev_id=302").toInt() == 0; });
    TfmDoorst& w = open();
    const auto loopMode = [&](int dev) { return w.SectTree->node(w.SectLoopsByDev.value(dev).first()).Mode; };
    bool armed = false;
    if (online) {
        EXPECT_EQ(loopMode(302), 0);
        w.MenuButton = button(3);
        w.MenuItem1->trigger();
        armed = waitForStandIn([&] { return button(3)->SectMode == 1; });
    }
    StopProcess(devpoll);
    LiveEventsOn = false;
    ASSERT_TRUE(online) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    ASSERT_TRUE(armed) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    EXPECT_EQ(messages, QStringList{});
    EXPECT_EQ(colour(button(3)), QColor(173, 230, 176));
    EXPECT_EQ(loopMode(302), 1);
    EXPECT_EQ(loopMode(303), 1);
    EXPECT_EQ(w.HardTree->node(w.HardLoopByDev.value(401)).Mode, 1);
    EXPECT_EQ(count("control_commands where command_code in (201) and flag='X'"), 3);
    // Section 1 shares loop 301 with zone 1 of controller 30, armed too.
    EXPECT_EQ(loopMode(301), 1);
}

} // namespace

namespace {

// A change the database announced before this connection could read it is
// picked up by the second look that follows every report: whatever of the
// reporter the monitor shows, each after the last look had read it as it was.
TEST_F(Doorst, AReportIsFollowedByASecondLook)
{
    TfmDoorst& w = open();
    const auto sectLoop = [&](int dev) { return w.SectTree->node(w.SectLoopsByDev.value(dev).first()).Mode; };
    const auto hardLoop = [&](int dev) { return w.HardTree->node(w.HardLoopByDev.value(dev)).Mode; };
    const struct {
        const char* write; // with no event of its own
        QList<int> reporters;
        bool again; // the reports are the dispatch's quiet repeats
        std::function<bool()> shown;
    } cases[] = {
        {"update state_d set dev_mode=3 where dev_id=208", {20}, false,
         [&] { return hardLoop(208) == 3 && sectLoop(208) == 3; }},
        {"update sections set mode_id=2 where section_id=1", {20}, false,
         [&] { return button(1)->SectMode == 2 && w.SectTree->node(w.SectBySection.value(1)).Mode == 2; }},
        {"update tsections set mode_id=3 where tsection_id=1", {20}, false,
         [&] { return button(1, true)->SectMode == 3 && w.SectTree->node(w.SectByTSection.value(1)).Mode == 3; }},
        {"update state_c set ctrl_mode=2 where ctrl_id=20", {20}, false,
         [&] { return w.HardTree->node(w.HardByCtrl.value(20).first()).Mode == 2; }},
        {"update state_d set dev_mode=1 where dev_id=201", {20}, true,
         [&] { return hardLoop(201) == 1 && sectLoop(201) == 1; }},
        // Looked at together.
        {"update state_d set dev_mode=2 where dev_id in (101, 203, 211, 303, 401)", {40, 10, 30, 21, 20}, false,
         [&] {
             for (int dev : {101, 203, 211, 303, 401})
                 if (hardLoop(dev) != 2 || sectLoop(dev) != 2)
                     return false;
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        for (int ctrl : c.reporters)
            EXPECT_EQ(RunEventHooks(EvCtrl, {EvCtrl, ctrl, c.again}), 1);
        serverWrites({c.write});
        EXPECT_TRUE(waitFor(c.shown));
    }
}

// A section or sector deleted while the monitor is open turns red at a
// report of a controller that has none of its loops, however many looks
// went before.
TEST_F(Doorst, ASectionDeletedLaterStillTurnsRed)
{
    TfmDoorst& w = open();
    // A first look, to have one behind.
    EXPECT_EQ(RunEventHooks(EvCtrl, {EvCtrl, 20}), 1);
    serverWrites({"update state_d set dev_mode=3 where dev_id=208"});
    ASSERT_TRUE(waitFor([&] { return w.HardTree->node(w.HardLoopByDev.value(208)).Mode == 3; }));
    const struct {
        const char* write;
        int id;
        bool sector;
    } cases[] = {
        {"delete from sections where section_id=2", 2, false},
        {"delete from tsections where tsection_id=2", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        serverWrites({c.write});
        EXPECT_EQ(RunEventHooks(EvCtrl, {EvCtrl, 20}), 1);
        EXPECT_TRUE(waitFor([&] { return button(c.id, c.sector)->SectMode == -1; }));
        EXPECT_EQ(colour(button(c.id, c.sector)), QColor(255, 0, 0));
    }
    EXPECT_EQ(button(1)->SectMode, 0) << "the sections still there keep their modes";
    EXPECT_EQ(button(3)->SectMode, 0);
}

// The monitor reads the sections whole only when their summary changed:
// changes whose ids and sectors add up alike must change it all the same.
TEST_F(Doorst, TheSectionSummaryChangesWhenSectionsChangeInWaysThatAddUpAlike)
{
    SecondWorkstation ws(file);
    const auto summary = [&] {
        dbkit::Transaction tr(ws.db(), dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(ws.db(), tr);
        q.setSql(SectionSetSql());
        q.open();
        QVariantList row;
        for (int i = 0; i < q.columnCount(); ++i)
            row << q.value(i);
        return row;
    };
    const int sector1 = ws.value("select tsection_id from sections where section_id=1").toInt();
    const int sector3 = ws.value("select tsection_id from sections where section_id=3").toInt();
    ASSERT_NE(sector1, sector3) << "the fixture's sections 1 and 3 lie in two sectors";
    ws.commit({QString("insert into sections (section_id, section_name, tsection_id) values (10, 'x', %1)").arg(sector1),
               QString("insert into sections (section_id, section_name, tsection_id) values (40, 'y', %1)").arg(sector1)});
    const struct {
        const char* what;
        QStringList writes;
    } cases[] = {
        {"two sections trade sectors",
         {QString("update sections set tsection_id=%1 where section_id=1").arg(sector3),
          QString("update sections set tsection_id=%1 where section_id=3").arg(sector1)}},
        {"two sections give way to two others of the same id total",
         {"delete from sections where section_id in (10, 40)",
          QString("insert into sections (section_id, section_name, tsection_id) values (20, 'x', %1)").arg(sector1),
          QString("insert into sections (section_id, section_name, tsection_id) values (30, 'y', %1)").arg(sector1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList before = summary();
        ws.commit(c.writes);
        EXPECT_NE(summary(), before);
    }
}

} // namespace

namespace {

// A loop not in use (mode 200) stands out in red in both trees, each in its
// own way, and its row says so.
TEST_F(Doorst, ALoopOutsideTheModeTableIsRed)
{
    exec("update state_d set dev_mode=200 where dev_id=201");
    TfmDoorst& w = open();
    const QModelIndex hard = w.HardTree->indexOf(w.HardLoopByDev.value(201));
    const QModelIndex sect = w.SectTree->indexOf(w.SectLoopsByDev.value(201).first());
    EXPECT_EQ(hard.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(hard.data(THardTree::ModeColorRole).isValid());
    EXPECT_EQ(sect.data(TSectTree::ModeColorRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(sect.data(Qt::ForegroundRole).isValid());
    ASSERT_TRUE(w.quShl->locate("dev_id", 201));
    EXPECT_EQ(w.quShl->field("mode_name").toString(), "не исп.");
}

// Closing keeps the window's layout and forgets the window.
TEST_F(Doorst, ClosingKeepsTheLayoutAndForgetsTheWindow)
{
    TfmDoorst& w = open();
    w.pcLeft->setCurrentIndex(1);
    w.pcRight->setCurrentIndex(1);
    w.close();
    QApplication::processEvents();
    EXPECT_EQ(fmDoorst, nullptr);
    EXPECT_EQ(DM->rzView.readInteger("doorst", "pg1tsh", -1), 1);
    EXPECT_EQ(DM->rzView.readInteger("doorst", "pg2tsh", -1), 1);
    EXPECT_GT(DM->rzView.readInteger("doorst", "pg1w", 0), 0);
    EXPECT_EQ(count("arm_params where section in ('gr_dshl', 'gr_devents') and param_name='colcount'"), 2);
}

} // namespace
