// The pass monitor: each panel lists the passes at its own doors with the
// person's photo, takes in only the new ones when a pass arrives (also from
// orvex-devpoll as a separate process), and its doors and panel count live
// in sview.ini.
#include "FailOnce.h"
#include "HeldImport.h"
#include "RecordReads.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"

#include "CheckTree.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "MyDBImage.h"
#include "Transaction.h"
#include "eventdispatch.h"
#include "journalkit.h"
#include "pass.h"
#include "photoes.h"
#include "registry.h"
#include "sounds.h"
#include "alarm.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A picture of one colour, as the photo store keeps it.
QByteArray picture(QColor colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return BitmapBytes(image);
}

struct PassFixture : SessionFixture {
    QTemporaryDir dir;
    std::unique_ptr<TfmPass> form;

    void SetUp() override
    {
        SessionFixture::SetUp();
        dm->rzView.setFileName(dir.filePath("sview.ini"));
    }
    void TearDown() override
    {
        form.reset();
        SessionFixture::TearDown();
    }

    void addPhoto(int id, QColor colour)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("id", id);
        p.set("photo", picture(colour));
        dbkit::execSql(dm->IBDB, tr, "insert into photoes (photo_id, photo, oper_id) values (:id, :photo, 1)", p);
        tr.commit();
    }

    void addEvent(int id, int user, int reader, int code)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("id", id);
        p.set("user", user);
        p.set("reader", reader);
        p.set("code", code);
        p.set("at", QDateTime(QDate(2024, 3, 5), QTime(8, 0)).addSecs(id * 60));
        dbkit::execSql(dm->IBDB, tr,
                       "insert into event_log (log_id, user_id, reader_id, event_date, event_code) values (:id, :user, "
                       ":reader, :at, :code)",
                       p);
        tr.commit();
    }

    void settings(const QMap<QString, QString>& keys)
    {
        for (auto it = keys.begin(); it != keys.end(); ++it)
            dm->rzView.writeString("passes", it.key(), it.value());
    }

    TfmPass* open()
    {
        form = std::make_unique<TfmPass>();
        return form.get();
    }

    static QString name(const TfmPass::Panel& p) { return p.laName->text(); }
    // Ticks the door `reader` in a panel's tree.
    static void tick(TCheckTree* tree, int reader)
    {
        for (QTreeWidgetItem* n : tree->nodes(3))
            if (TCheckTree::nodeId(n) == reader)
                n->setCheckState(0, Qt::Checked);
    }
    static QRgb colour(const TfmPass::Panel& p)
    {
        return p.photo->picture().isNull() ? 0 : p.photo->picture().pixel(4, 4) & 0xFFFFFF;
    }
};

struct Pass : PassFixture {
    void SetUp() override
    {
        PassFixture::SetUp();
        exec(HardwareAndPeople());
        addPhoto(501, Qt::red);
        addPhoto(502, Qt::blue);
        exec({"update users set photo_id = 501 where user_id = 101",
              "update users set photo_id = 502 where user_id = 103",
              "insert into positions (pos_id, pos_name) values (5, 'Инженер')",
              "update users set pos_id = 5 where user_id = 101"});
    }
};

} // namespace

// Without settings: four panels, panel 1 says it has no doors and nothing
// opens; ticked doors and the apply button fill the panels.
TEST_F(Pass, FirstOpeningAsksForDoorsThenApplyFillsThePanels)
{
    addEvent(1, 101, 70, 1);
    addEvent(2, 103, 80, 1);
    TfmPass* f = open();
    EXPECT_EQ(f->visiblePanels(), 4);
    EXPECT_EQ(messages, QStringList{"Не выбрано ни одной точки доступа для панелей 1, 2, 3, 4."})
        << "one warning names every empty panel";
    for (const auto& p : f->panels)
        EXPECT_FALSE(p.quUser->isOpen());

    tick(f->panels[0].tvReaders, 70);
    tick(f->panels[1].tvReaders, 80);
    tick(f->panels[2].tvReaders, 71);
    tick(f->panels[3].tvReaders, 70);
    messages.clear();
    f->Button1->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(name(f->panels[0]), "Иванов Иван Иванович");
    EXPECT_EQ(f->panels[0].laFirm->text(), "Альфа Цех");
    EXPECT_EQ(f->panels[0].laPos->text(), "Инженер");
    EXPECT_EQ(f->panels[0].laCtrl->text(), "Вход 7 Вход");
    EXPECT_EQ(f->panels[0].laEvent->text(), "Проход");
    EXPECT_EQ(f->panels[0].laDate->text(), "05.03.2024 08:01:00");
    EXPECT_EQ(colour(f->panels[0]), 0xFF0000u);
    EXPECT_EQ(name(f->panels[1]), "Сидоров Сидор Сидорович");
    EXPECT_EQ(colour(f->panels[1]), 0x0000FFu);
    EXPECT_TRUE(f->panels[2].quUser->isOpen());
    EXPECT_EQ(f->panels[2].quUser->rowCount(), 0);
    EXPECT_EQ(name(f->panels[2]), "");
    EXPECT_EQ(name(f->panels[3]), "Иванов Иван Иванович");
}

// Applying settings with some panels left without doors opens the others
// and names all the empty ones in one warning.
TEST_F(Pass, ApplyWarnsOnceForAllEmptyPanelsAndOpensTheRest)
{
    addEvent(1, 101, 70, 1);
    addEvent(2, 103, 80, 1);
    TfmPass* f = open();
    f->show();
    tick(f->panels[1].tvReaders, 80);
    tick(f->panels[3].tvReaders, 70);
    messages.clear();
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Не выбрано ни одной точки доступа для панелей 1, 3."});
    EXPECT_FALSE(f->panels[0].quUser->isOpen());
    EXPECT_EQ(name(f->panels[1]), "Сидоров Сидор Сидорович");
    EXPECT_FALSE(f->panels[2].quUser->isOpen());
    EXPECT_EQ(name(f->panels[3]), "Иванов Иван Иванович");

    // A pass at the open panels' doors reaches them though panel 1 is empty.
    addEvent(3, 101, 80, 1);
    EXPECT_TRUE(f->CheckPasses());
    EXPECT_EQ(name(f->panels[1]), "Иванов Иван Иванович");

    tick(f->panels[0].tvReaders, 70);
    messages.clear();
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Не выбрано ни одной точки доступа для панели 3."});
    EXPECT_EQ(EmptyPanelsText({2}), "Не выбрано ни одной точки доступа для панели 2.");
}

// The doors and the panel count come from sview.ini and go back there when
// the window closes; hidden panels need no doors and are never read.
TEST_F(Pass, DoorsAndPanelCountLiveInTheViewFile)
{
    settings({{"num", "2"}, {"p1", "'70','71'"}, {"p2", "'80'"}, {"fontn", "14"}, {"font", "9"}});
    TfmPass* f = open();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(f->visiblePanels(), 2);
    EXPECT_FALSE(f->panels[2].RzPageControl->isVisibleTo(f));
    EXPECT_FALSE(f->panels[3].quUser->isOpen());
    EXPECT_EQ(f->panels[0].readerIds, (QList<int>{70, 71}));
    EXPECT_EQ(f->panels[1].readerIds, (QList<int>{80}));
    EXPECT_EQ(f->panels[0].laName->font().pointSize(), 14);
    EXPECT_EQ(f->panels[3].laEvent->font().pointSize(), 9);

    // The guard changes panel 2's doors; they are kept when he closes.
    for (QTreeWidgetItem* n : f->panels[1].tvReaders->nodes(3))
        n->setCheckState(0, TCheckTree::nodeId(n) == 71 || TCheckTree::nodeId(n) == 80 ? Qt::Checked
                                                                                         : Qt::Unchecked);
    f->BtnZoomInClick();
    f->close();
    form.reset();
    EXPECT_EQ(dm->rzView.readString("passes", "num"), "2");
    EXPECT_EQ(dm->rzView.readString("passes", "p1"), "'70','71'");
    EXPECT_EQ(dm->rzView.readString("passes", "p2"), "'71','80'");
    EXPECT_EQ(dm->rzView.readString("passes", "p3"), "");
    EXPECT_EQ(dm->rzView.readInteger("passes", "fontn"), 15);
    EXPECT_EQ(dm->rzView.readInteger("passes", "font"), 10);

    TfmPass* again = open();
    EXPECT_EQ(again->panels[1].readerIds, (QList<int>{71, 80}));
}

// A pass event takes in the new passes at each panel's doors, and only them;
// a refusal at those doors, or a pass elsewhere, changes nothing.
TEST_F(Pass, APassEventAddsOnlyTheNewPassesOfEachPanel)
{
    settings({{"num", "3"}, {"p1", "'70'"}, {"p2", "'80'"}, {"p3", "'71'"}});
    addEvent(1, 101, 70, 1);
    TfmPass* f = open();
    ASSERT_EQ(f->panels[0].quUser->rowCount(), 1);
    int resets = 0;
    for (const auto& p : f->panels)
        QObject::connect(p.quUser, &dbkit::DataSet::reset, [&] { ++resets; });

    struct Case {
        const char* what;
        int user, reader, code;
        bool changes;
        QStringList names; // panels 1 to 3 afterwards
    };
    const Case cases[] = {
        {"a refusal at panel 1's door", 103, 70, 7, false, {"Иванов Иван Иванович", "", ""}},
        {"an alarm at panel 2's door", 0, 80, 24, false, {"Иванов Иван Иванович", "", ""}},
        {"a pass at panel 3's door", 103, 71, 1, true,
         {"Иванов Иван Иванович", "", "Сидоров Сидор Сидорович"}},
        {"a pass of somebody without a position row", 102, 80, 2, true,
         {"Иванов Иван Иванович", "Петров Пётр Петрович", "Сидоров Сидор Сидорович"}},
        {"a pass at a door of no panel", 101, 90, 1, false,
         {"Иванов Иван Иванович", "Петров Пётр Петрович", "Сидоров Сидор Сидорович"}},
    };
    exec("update users set pos_id = 999 where user_id = 102");
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addEvent(++id, c.user, c.reader, c.code);
        EXPECT_EQ(f->CheckPasses(), c.changes);
        EXPECT_EQ((QStringList{name(f->panels[0]), name(f->panels[1]), name(f->panels[2])}), c.names);
    }
    EXPECT_EQ(resets, 0) << "no panel was read again as a whole";

    // Six more passes at panel 1's door: it keeps the newest five, shows the
    // newest, and steps back through the others.
    for (int i = 0; i < 6; ++i)
        addEvent(++id, i % 2 ? 101 : 103, 70, 1);
    EXPECT_TRUE(f->CheckPasses());
    ASSERT_EQ(f->panels[0].quUser->rowCount(), 5);
    EXPECT_EQ(name(f->panels[0]), "Иванов Иван Иванович");
    f->panels[0].btnOlder->click();
    EXPECT_EQ(name(f->panels[0]), "Сидоров Сидор Сидорович");
    EXPECT_EQ(colour(f->panels[0]), 0x0000FFu);
    f->panels[0].btnNewer->click();
    EXPECT_EQ(name(f->panels[0]), "Иванов Иван Иванович");
    EXPECT_FALSE(f->panels[0].btnNewer->isEnabled());
}

TEST_F(Pass, ZoomAndPanelCountRefuseWhatTheyCannotTake)
{
    settings({{"p1", "'70'"}});
    TfmPass* f = open();
    const int name0 = f->panels[0].laName->font().pointSize();
    const int other0 = f->panels[2].laCtrl->font().pointSize();
    f->BtnZoomIn->click();
    f->BtnZoomIn->click();
    EXPECT_EQ(f->panels[3].laName->font().pointSize(), name0 + 2);
    f->BtnZoomOut->click();
    f->BtnZoomOut->click();
    EXPECT_EQ(f->panels[0].laName->font().pointSize(), name0);
    EXPECT_EQ(f->panels[2].laCtrl->font().pointSize(), other0);

    struct Case {
        const char* typed;
        int visible;
    };
    for (const Case& c : {Case{"2", 2}, Case{"5", 2}, Case{"0", 2}, Case{"x", 2}, Case{"1", 1}, Case{"4", 4}}) {
        SCOPED_TRACE(c.typed);
        f->edNum->setText(c.typed);
        EXPECT_EQ(f->visiblePanels(), c.visible);
        for (int i = 0; i < TfmPass::PanelCount; ++i)
            EXPECT_EQ(f->panels[i].RzPageControl->isVisibleTo(f), i < c.visible);
    }
}

// --- with the hardware-server stand-in as a separate process ---------------

// Two hardware servers: a pass written first commits after a later one was
// shown. The panel shows the later pass at once and, after the commit, keeps
// showing the newest while the earlier one joins its steps back, once.
TEST_F(Pass, APassThatCommitsAfterALaterOneStillComesIn)
{
    settings({{"num", "1"}, {"p1", "'70'"}});
    addEvent(1, 101, 70, 1);
    RegisterPassWindow();
    struct Forget {
        ~Forget() { ClearRegistry(); }
    } forget;
    fmPass = open();
    const TfmPass::Panel& panel = form->panels[0];
    const QString pass = "insert into event_log (log_id, user_id, reader_id, event_date, event_code) "
                         "values (%1, %2, 70, current_timestamp, 1)";
    SecondWorkstation slow(file), quick(file);
    dbkit::Transaction held(slow.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(slow.db(), held, pass.arg(20).arg(103));
    quick.commit({pass.arg(21).arg(102)});
    RunEventHooks(EvPass, {EvPass, 0});
    EXPECT_EQ(name(panel), "Петров Пётр Петрович");
    EXPECT_EQ(panel.quUser->rowCount(), 2);

    held.commit();
    RunEventHooks(EvPass, {EvPass, 0});
    RunEventHooks(EvPass, {EvPass, 0});
    EXPECT_EQ(name(panel), "Петров Пётр Петрович");
    ASSERT_EQ(panel.quUser->rowCount(), 3);
    panel.btnOlder->click();
    EXPECT_EQ(name(panel), "Сидоров Сидор Сидорович");
    panel.btnOlder->click();
    EXPECT_EQ(name(panel), "Иванов Иван Иванович");
}

// An import held in its transaction while passes commit above its keys, its
// first event a pass at a door that saw nothing since: once it commits, the
// pass shows in that door's panel within a few looks, however many keys lie
// between it and the newest.
TEST_F(Pass, APassAtTheBottomOfALargeLateCommitShowsWithinAFewLooks)
{
    constexpr qint64 imported = 40000;
    settings({{"num", "2"}, {"p1", "'70'"}, {"p2", "'80'"}});
    addEvent(1, 101, 70, 1);
    addEvent(2, 101, 80, 1);
    open();
    const TfmPass::Panel& gate = form->panels[1];
    SecondWorkstation import(file);
    dbkit::Transaction held(import.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(import.db(), held,
                   "insert into event_log (log_id, user_id, reader_id, event_date, event_code) "
                   "values (3, 103, 80, current_timestamp, 1)");
    WriteImport(import.db(), held, 4, imported);
    addEvent(imported + 4, 102, 70, 1);
    EXPECT_TRUE(form->CheckPasses());
    EXPECT_EQ(name(form->panels[0]), "Петров Пётр Петрович");
    ASSERT_EQ(gate.quUser->value(0, "log_id").toLongLong(), 2);

    held.commit();
    int looks = 0;
    while (looks < 3 && gate.quUser->value(0, "log_id").toLongLong() != 3) {
        form->CheckPasses();
        ++looks;
    }
    EXPECT_EQ(gate.quUser->value(0, "log_id").toLongLong(), 3) << "after " << looks << " looks";
    EXPECT_EQ(name(gate), "Сидоров Сидор Сидорович");
    EXPECT_EQ(gate.quUser->rowCount(), 2);
}

// A panel read as a whole finds each door's newest passes by the door: a
// quiet door's passes under 20,000 newer events of another door cost a
// handful of records, as a busy door's do, and a panel of both shows the
// newest five of its doors.
TEST_F(Pass, APanelFindsAQuietDoorsPassesWithoutWalkingTheJournal)
{
    for (const auto& [id, reader, code] : {std::tuple{1, 80, 1}, {2, 80, 1}, {3, 80, 1}, {4, 80, 7}, {5, 80, 1},
                                           {6, 80, 1}, {8, 71, 1}})
        addEvent(id, 101, reader, code);
    dm->IBDB.executeImmediate("execute block as declare i integer = 10; begin while (i < 20010) do begin "
          "insert into event_log (log_id, user_id, reader_id, event_date, event_code) values "
          "(:i, 102, 70, dateadd(:i minute to timestamp '2024-03-05 08:00:00'), iif(mod(:i, 7) = 0, 7, 1)); "
          "i = i + 1; end end");
    addEvent(20010, 103, 71, 1);
    const struct {
        const char* doors;
        QList<qint64> shown;
    } cases[] = {
        {"'80'", {6, 5, 3, 2, 1}},
        {"'80','71'", {20010, 8, 6, 5, 3}},
        {"'70','80'", {20009, 20008, 20007, 20005, 20004}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doors);
        settings({{"num", "1"}, {"p1", c.doors}});
        open();
        const TfmPass::Panel& panel = form->panels[0];
        const qint64 before = RecordsRead(dm->IBDB);
        panel.quUser->reopen("log_id");
        // Each door's passes, their rows joined by key and the door's fifth
        // newest pass looked up again for each: a bound per door, not per
        // event of the journal.
        EXPECT_LE(RecordsRead(dm->IBDB) - before, 250 * (QString(c.doors).count(',') + 1));
        QList<qint64> shown;
        for (int r = 0; r < panel.quUser->rowCount(); ++r)
            shown << panel.quUser->value(r, "log_id").toLongLong();
        EXPECT_EQ(shown, c.shown);
    }
}

// An import inserting all the while in one transaction, its first event a
// pass at a door that sees nothing else, while 300 passes commit at another
// door, each followed by a look: every look misses another key of the
// import. Once it commits, the pass shows in its door's panel.
TEST_F(Pass, APassHeldByAnImportAcrossManyLooksShowsOnceCommitted)
{
    constexpr int passes = 300;
    static_assert(passes > TNewRowsTracker::MaxHoleRuns);
    settings({{"num", "2"}, {"p1", "'70'"}, {"p2", "'80'"}});
    addEvent(1, 101, 70, 1);
    open();
    const TfmPass::Panel& gate = form->panels[1];
    SecondWorkstation import(file);
    dbkit::Transaction held(import.db(), dbkit::Transaction::ReadCommittedWrite);
    const QString row = "insert into event_log (log_id, user_id, reader_id, event_date, event_code) "
                        "values (%1, %2, %3, current_timestamp, %4)";
    dbkit::execSql(import.db(), held, row.arg(2).arg(103).arg(80).arg(1));
    for (int i = 0; i < passes; ++i) {
        dbkit::execSql(import.db(), held, row.arg(3 + 2 * i).arg(0).arg(0).arg(30));
        addEvent(4 + 2 * i, 102, 70, 1);
        form->CheckPasses();
    }
    EXPECT_EQ(gate.quUser->rowCount(), 0);

    held.commit();
    for (int look = 0; look < 3; ++look)
        form->CheckPasses();
    // The ranges joined over passes the panel of door 70 holds already:
    // they came again and stayed once.
    const TfmPass::Panel& entry = form->panels[0];
    ASSERT_EQ(entry.quUser->rowCount(), 5);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(entry.quUser->value(r, "log_id").toLongLong(), 2 * passes + 2 - 2 * r);
    ASSERT_EQ(gate.quUser->rowCount(), 1);
    EXPECT_EQ(gate.quUser->value(0, "log_id").toLongLong(), 2);
    EXPECT_EQ(name(gate), "Сидоров Сидор Сидорович");
}

// A pass held while more keys than a stopped import ever consumes were
// written after it, the monitor opened meanwhile: once committed, the pass
// shows in its door's panel.
TEST_F(Pass, APassHeldFarBehindTheNewestWhenTheMonitorOpensShowsOnceCommitted)
{
    constexpr int far = 3 * 1024 * 1024;
    settings({{"num", "2"}, {"p1", "'70'"}, {"p2", "'80'"}});
    addEvent(1, 101, 70, 1);
    SecondWorkstation late(file);
    dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(late.db(), held,
                   "insert into event_log (log_id, user_id, reader_id, event_date, event_code) "
                   "values (2, 103, 80, current_timestamp, 1)");
    addEvent(far, 102, 70, 1);
    open();
    const TfmPass::Panel& gate = form->panels[1];
    form->CheckPasses();
    EXPECT_EQ(gate.quUser->rowCount(), 0);
    held.commit();
    for (int look = 0; look < 3; ++look)
        form->CheckPasses();
    ASSERT_EQ(gate.quUser->rowCount(), 1);
    EXPECT_EQ(name(gate), "Сидоров Сидор Сидорович");
}

// A look whose read of a panel's new passes fails leaves them to the next
// one.
TEST_F(Pass, PassesWhoseReadFailedComeWithTheNextLook)
{
    settings({{"num", "1"}, {"p1", "'70'"}});
    addEvent(1, 101, 70, 1);
    open();
    const TfmPass::Panel& panel = form->panels[0];
    addEvent(2, 103, 70, 1);
    {
        FailOnce fail("live_lo");
        EXPECT_THROW(form->CheckPasses(), dbkit::DbError);
        EXPECT_TRUE(fail.failed);
    }
    EXPECT_EQ(panel.quUser->rowCount(), 1);
    EXPECT_TRUE(form->CheckPasses());
    EXPECT_EQ(name(panel), "Сидоров Сидор Сидорович");
    EXPECT_EQ(panel.quUser->rowCount(), 2);
}

namespace {

const QString kPassHost = "pass-test";

// Line 1 of this host with an access controller 1 (channels 10 and 11);
// Иванов (red photo, token 70) may pass at both channels, Петрова (blue
// photo, token 71) at channel 11; both written before the stand-in starts.
struct LivePass : PassFixture {
    QProcess devpoll;
    std::unique_ptr<TEventDispatch> dispatch;

    void SetUp() override
    {
        PassFixture::SetUp();
        addPhoto(501, Qt::red);
        addPhoto(502, Qt::blue);
        exec({"insert into clients (client_id, client_name, client_ip, com_number, build_id) "
              "values (1, 'Линия 1', 'pass-test', 5, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
              "values (1, 1, 0, 1, 'Проходная', 1, 1, 4097)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
              "values (10, 1, 'вход', 0, 1)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
              "values (11, 1, 'выход', 1, 1)",
              "insert into users (user_id, user_fam, user_name, user_sname, photo_id) "
              "values (7, 'Иванов', 'Иван', 'Иванович', 501)",
              "insert into users (user_id, user_fam, user_name, user_sname, photo_id) "
              "values (8, 'Петрова', 'Анна', 'Сергеевна', 502)",
              "insert into tokens (token_id, token_code_number, token_code_mix, user_id) "
              "values (70, '0100000000000001', '0000000000000A01', 7)",
              "insert into tokens (token_id, token_code_number, token_code_mix, user_id) "
              "values (71, '0100000000000002', '0000000000000A02', 8)",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
              "values (10, 70, 1, 255, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
              "values (11, 70, 1, 255, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
              "values (11, 71, 1, 255, 'N')",
              "update access_rights set flag = 'N'"});
        LiveEventsOn = true;
        SoundOn = false;
        NeedAlarm = false;
    }
    void TearDown() override
    {
        StopProcess(devpoll);
        if (HasFailure())
            std::fprintf(stderr, "orvex-devpoll:\n%s\n", devpoll.readAllStandardError().constData());
        fmPass = nullptr;
        form.reset();
        dispatch.reset();
        ClearRegistry();
        PassFixture::TearDown();
    }

    void listen()
    {
        auto* alerter = new dbkit::EventAlerter(dm->IBDB, form.get());
        dispatch = std::make_unique<TEventDispatch>(std::function<void()>{}, AlarmPopups());
        QObject::connect(alerter, &dbkit::EventAlerter::eventAlert, dispatch.get(),
                         [this](const QString& name, int) { dispatch->Dispatch(name); });
        alerter->setEvents({"event_pass", "event_no_pass", "event_alarm"});
        alerter->registerEvents();
    }

    void startDevpoll(const QByteArray& steps)
    {
        if (!QFileInfo::exists(DEVPOLL_PROGRAM))
            SKIP_WITHOUT_PEER("orvex-devpoll is not built");
        const QString scenario = file.path() + ".scenario";
        QFile s(scenario);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(steps);
        s.close();
        devpoll.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", kPassHost, "--poll-ms", "200",
                                                   "--scenario", scenario});
        ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    }
};

} // namespace

TEST_F(LivePass, APassOfTheStandInShowsInItsDoorsPanelWithThePersonsPhoto)
{
    settings({{"num", "2"}, {"p1", "'10'"}, {"p2", "'11'"}});
    RegisterPassWindow();
    form = std::make_unique<TfmPass>();
    fmPass = form.get();
    form->show();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    ASSERT_EQ(form->panels[0].quUser->rowCount(), 0);
    ASSERT_EQ(form->panels[1].quUser->rowCount(), 0);
    listen();

    startDevpoll("1 1 1 0100000000000002 pass   # Петрова at the exit\n"
                 "3 1 0 0100000000000001 pass   # Иванов at the entrance\n");
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(waitForStandIn([&] { return form->panels[1].quUser->rowCount() == 1; }));
    EXPECT_EQ(name(form->panels[1]), "Петрова Анна Сергеевна");
    EXPECT_EQ(colour(form->panels[1]), 0x0000FFu) << "her own photo";
    EXPECT_EQ(form->panels[1].laCtrl->text(), "Проходная выход");
    EXPECT_EQ(form->panels[0].quUser->rowCount(), 0) << "not at panel 1's door";

    ASSERT_TRUE(waitForStandIn([&] { return form->panels[0].quUser->rowCount() == 1; }));
    EXPECT_EQ(name(form->panels[0]), "Иванов Иван Иванович");
    EXPECT_EQ(colour(form->panels[0]), 0xFF0000u);
    EXPECT_EQ(name(form->panels[1]), "Петрова Анна Сергеевна");
}

// "Поверх всех окон при обновлении": a new pass brings the minimized
// monitor back; without it, only the panel changes.
TEST_F(Pass, ANewPassBringsTheMonitorBackOnlyWhenAsked)
{
    settings({{"num", "3"}, {"p1", "'70'"}, {"p2", "'80'"}, {"p3", "'71'"}});
    int id = 0;
    for (bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "on" : "off");
        TfmPass* f = open();
        f->chbCover->setChecked(cover);
        f->showMinimized();
        addEvent(++id, 103, 71, 1); // panel 3 only
        EXPECT_TRUE(f->CheckPasses());
        EXPECT_EQ(name(f->panels[2]), "Сидоров Сидор Сидорович");
        EXPECT_EQ(f->isMinimized(), !cover);
    }
}
