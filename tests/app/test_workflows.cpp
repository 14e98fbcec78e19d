// An operator's day on the demo installation, driven through the windows by
// mouse and keyboard, with the hardware-server stand-in running beside the
// workstation on the same database file.

#include "Screenshot.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridRows.h"
#include "MessageBox.h"
#include "Operator.h"
#include "Peer.h"
#include "StopProcess.h"
#include "TestDb.h"
#include "StandIn.h"
#include "Wait.h"
#include "Subsystems.h"
#include "all_main.h"
#include "fr_preview.h"
#include "t12simple.h"
#include "timetsimple.h"
#include "timet.h"
#include "tabel.h"
#include "DateField.h"
#include "edVisitor.h"
#include "ModalRunner.h"
#include "ed_token_func.h"
#include "commands.h"
#include "ed_user.h"
#include "events.h"
#include "pass.h"
#include "rightsgrid.h"
#include "tokencodes.h"
#include "uprava.h"
#include "users.h"
#include "visitors.h"
#include "ComboValues.h"
#include "CheckTree.h"
#include "MyDBImage.h"
#include "fmDM.h"
#include "mdi.h"
#include "registry.h"
#include "session.h"
#include "sounds.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QInputDialog>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTimer>
#include <QUuid>

#include <deque>
#include <functional>

namespace {

// Works on its own copy of the text, so the action keeps its caption. Qt marks a keyboard mnemonic
// with an ampersand in the text, and the comparison needs the caption as the operator reads it:
// "&Разделы" becomes "Разделы".
QString stripAmpersands(QString s)
{
    return s.remove('&');
}

// Compares whole captions, case included, after mnemonic marks and outer blanks are gone, and
// returns the first match. Null means no action carries the caption, which menuPath turns into its
// own false.
QAction* actionNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions)
        if (stripAmpersands(a->text()).trimmed() == text)
            return a;
    return nullptr;
}

// Clicks through the main menu: the bar's title, then each item in its
// popup. False when an item is missing, disabled or its menu did not open.
bool menuPath(QMenuBar* bar, const QStringList& path)
{
    // The path must hold at least the bar's title, since first() needs a non-empty list.
    QAction* a = actionNamed(bar->actions(), path.first());
    if (!a || !a->isEnabled())
        return false;
    // The popup has to be on screen when this click returns, because the loop below looks at
    // isVisible() at once and does not wait.
    op::click(bar, bar->actionGeometry(a).center());
    QMenu* menu = a->menu();
    // Entry 0 was the bar's title, so the popups start at 1. For {"Разделы", "Пользователи",
    // "Сотрудники"} the first round clicks "Пользователи" in the popup of "Разделы" and moves on
    // to its submenu, the second clicks "Сотрудники" there and the loop ends.
    for (int i = 1; i < path.size(); ++i) {
        // A null menu here means the previous item has no submenu although the path goes on;
        // without this check the next lookup would go through a null pointer.
        if (!menu || !menu->isVisible())
            return false;
        QAction* item = actionNamed(menu->actions(), path.at(i));
        if (!item || !item->isEnabled() || !item->isVisible())
            return false;
        op::click(menu, menu->actionGeometry(item).center());
        menu = item->menu();
    }
    // True says that the clicks were made, not that a window came up. The tests look the window up
    // afterwards and assert on it.
    return true;
}

// The row must exist in the model: an index out of range has an empty rectangle, and the click
// would land on no intended row. The tests therefore wait for the row with waitForRow before they
// ask rowWith for its number.
void clickRow(QAbstractItemView* grid, int row, int column = 0)
{
    const QModelIndex idx = grid->model()->index(row, column);
    // Scrolling comes before the rectangle is read, because visualRect gives viewport coordinates
    // and a row out of view would be clicked outside the visible part.
    grid->scrollTo(idx);
    op::click(grid->viewport(), grid->visualRect(idx).center());
}

// The caption must match in full. When no tab carries it nothing is clicked and nothing is
// reported, so a wrong caption shows up as a failure of a later step.
void clickTab(QTabWidget* tabs, const QString& caption)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption)
            op::click(tabs->tabBar(), tabs->tabBar()->tabRect(i).center());
}

// Selects a field's text and types over it, as an operator corrects it.
void retype(QWidget* field, const QString& text)
{
    // The click gives the field the keyboard focus, which the next two calls rely on: they name no
    // widget. Without Ctrl+A the new text would be put in among the old.
    op::click(field);
    op::key(Qt::Key_A, Qt::ControlModifier);
    op::type(text);
}

// Runs `drive` once `find` gives a visible window: for windows that run a
// loop of their own (exec) after the click that opens them.
void whenShown(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& drive)
{
    // Must be called before the click that opens the window, since that click does not return
    // until the window's own loop has ended. The timer is on the heap because it outlives this
    // call, and the lambda holds copies of both functions for the same reason.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, find, drive] {
        QWidget* w = find();
        if (!w || !w->isVisible())
            return;
        // Stopped before drive runs: driving lets events through while the window is still
        // visible, and a running timer would start the same driver a second time. deleteLater is
        // used because this code is running inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        drive(w);
    });
    timer->start(50);
}

// The demo database that every workflow copies, made once by the first test
// that needs it (the tests may run in parallel processes).
QString demoTemplate()
{
    // Returns the path of the finished template, or an empty string when the lock, the tool or the
    // rename failed; SetUp asserts on that.
    const QString path = QStringLiteral(DEMO_TEMPLATE);
    QLockFile lock(path + ".lock");
    // Zero switches off staleness by age. With Qt's default of 30 seconds another process could
    // take the lock over while a longer build is still going on.
    lock.setStaleLockTime(0);
    // Ten minutes, the same limit the tool gets below, so that a process waiting here can outlast
    // a build in another one. The lock is released when this function returns.
    if (!lock.tryLock(600000))
        return {};
    // Looked up after the lock is held, not before: a process that waited for another's build
    // finds the finished file here and does not build again.
    if (QFileInfo::exists(path))
        return path;
    // Built under a second name and renamed at the end, so that a file under the final name is a
    // complete one. A build cut short leaves just the ".new" file behind.
    const QString made = path + ".new";
    QProcess tool;
    tool.start(DBTOOL_PROGRAM, {"create", made, "--demo", "--force", "--db-dir", sourceDir() + "/db"});
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0) {
        QFile::remove(made);
        return {};
    }
    return QFile::rename(made, path) ? path : QString();
}

// The demo installation as a workstation of its own: the demo database, a
// fresh settings.ini beside the program, every subsystem registered, the
// main window shown with operator 1 logged in, and the stand-in serving the
// demo's line (host "localhost").
struct Workflow : ::testing::Test {
    // A copy under a fresh UUID name for this one test, so tests running side by side do not see
    // each other's changes.
    QString dbPath;
    // Ends with a slash, because file names such as "settings.ini" are appended to it directly.
    QString programDir;
    // Declared before the main window, so it would also be destroyed after it; TearDown keeps the
    // same order explicitly. The global DM points at this object without owning it.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfmMDI> mdi;
    QProcess devpoll;
    // Texts of the message boxes since SetUp or since a test last cleared the list. Tests that
    // expect silence or one certain message check it, and TearDown prints it after a failure.
    QStringList messages;
    // Drivers of the modal dialogs to come, in order.
    std::deque<std::function<void(QDialog*)>> modals;

    // The order matters: the database copy first, then the data module connected to it, then
    // settings and session globals, then the hooks that stand in for message boxes and modal
    // loops, and last the registry and the main window, which work with all of these. An assertion
    // that fails here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        const QString demo = demoTemplate();
        ASSERT_FALSE(demo.isEmpty()) << "the demo database could not be made";
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        dbPath = testTempDir() + "/" + id + ".fdb";
        ASSERT_TRUE(QFile::copy(demo, dbPath));
        // QFile::copy carries the template's permissions over. They are replaced so that owner and
        // group may read and write the copy, whatever the template allowed.
        QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        programDir = testTempDir() + "/" + id + "/";
        QDir().mkpath(programDir);

        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->IBDB.setDatabaseName(dbPath);
        dm->IBDB.setUserName("SYSDBA");
        dm->IBDB.connect();
        ProgramDir = programDir;
        dm->rzIni.setFileName(programDir + "settings.ini");
        // The demo's machine has no desktop reader, as its settings say.
        dm->rzIni.writeBool("comnumberon", "comnumberon", false);
        dm->rzIni.writeBool("flyupravaon", "flyupravaon", false);
        dm->rzView.setFileName(programDir + "sview.ini");
        // The session is set up directly in the globals, without a login window: operator 1 with
        // profile 1 and level "A" for both departments and readers.
        CurOperId = 1;
        CurProfId = 1;
        CurLevelDep = CurLevelReader = "A";
        CurSessionId = 1;
        WorkstationName = "test: OM";
        // Reads the switches from the settings, so the values written to rzIni above have to be
        // there already. The three switches below are assigned after it and therefore hold
        // whatever the settings say.
        ReadWorkstationSwitches(dm->rzIni);
        SoundOn = false;
        NeedAlarm = false;
        LiveEventsOn = true;
        SetSoundPlayer([](const QString&) {});

        // Answers at once instead of showing a box that would wait for a click: questions get Yes,
        // everything else Ok. A test that must know whether something was asked has to look in
        // messages.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            return r.kind == MessageKind::Question ? QMessageBox::Yes : QMessageBox::Ok;
        });
        // Takes the place of a modal exec(): the dialog is shown, the next driver in the queue
        // works it, and the dialog's result goes back to the code that opened it. It runs inside
        // the click that opens the dialog, so drivers have to be queued before that click.
        SetModalRunner([this](QDialog* d) {
            d->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d)) << d->objectName().toStdString();
            // A dialog nobody queued a driver for fails the test but is still rejected below, so
            // the test carries on instead of hanging.
            if (modals.empty()) {
                ADD_FAILURE() << "an unexpected dialog: " << d->objectName().toStdString() << " "
                              << d->windowTitle().toStdString();
            } else {
                // Taken out of the queue before it runs. A driver may open a further dialog, which
                // enters this function again and must find the next driver in front, not the one
                // already at work.
                auto drive = std::move(modals.front());
                modals.pop_front();
                drive(d);
            }
            // A driver that clicked save or cancel has normally closed the dialog itself. One
            // still open, for instance because saving was refused, is rejected, and the caller
            // gets that as the result.
            if (d->isVisible())
                d->reject();
            return d->result();
        });

        // Drops whatever registrations an earlier test in the same process left, so that the
        // subsystems are registered once.
        ClearRegistry();
        RegisterEverySubsystem();
        mdi = std::make_unique<TfmMDI>();
        fmMDI = mdi.get();
        mdi->resize(1400, 900);
        mdi->show();
        // The tests click at positions inside this window, so it has to be on screen before the
        // session starts and before the test body runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mdi.get()));
        mdi->StartSession();
    }

    void TearDown() override
    {
        StopProcess(devpoll);
        // Printed after the process has stopped, so its last lines are included, and just for a
        // failed test.
        if (HasFailure())
            std::fprintf(stderr, "orvex-devpoll:\n%s\nmessages:\n%s\n", devpoll.readAllStandardError().constData(),
                         messages.join("\n").toUtf8().constData());
        // The responder and the runner hold a pointer to this fixture, so they are taken out
        // before it goes away.
        SetModalRunner(nullptr);
        SetMessageResponder(nullptr);
        SetSoundPlayer(nullptr);
        if (mdi) {
            // The windows go while the database is still connected and DM still valid; the
            // disconnect and the end of the data module follow below.
            mdi->mdiArea()->closeAllSubWindows();
            QApplication::processEvents();
            mdi.reset();
        }
        fmMDI = nullptr;
        ClearRegistry();
        if (dm) {
            dm->IBDB.disconnect();
            DM = nullptr;
            dm.reset();
        }
        CurOperId = CurProfId = 0;
        CurSessionId = 0;
        ProgramDir.clear();
        QFile::remove(dbPath);
    }

    // An assertion or a skip in here ends this method alone, not the test that called it. That is
    // why callers check HasFatalFailure() and IsSkipped() straight afterwards and return.
    void startDevpoll(const QByteArray& scenario = {})
    {
        if (!QFileInfo::exists(DEVPOLL_PROGRAM))
            SKIP_WITHOUT_PEER("orvex-devpoll is not built");
        QStringList args{"--db", dbPath, "--host", "localhost", "--poll-ms", "200"};
        if (!scenario.isEmpty()) {
            QFile s(dbPath + ".scenario");
            ASSERT_TRUE(s.open(QIODevice::WriteOnly));
            s.write(scenario);
            s.close();
            args << "--scenario" << s.fileName();
        }
        devpoll.start(DEVPOLL_PROGRAM, args);
        // Tells that the process is running, not that it has served anything yet. What it does is
        // awaited later, on the rows it leads to, with the same time limit.
        ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    }

    // Finds a child window of the MDI area by its object name. Null stands for both "not open" and
    // "open, but of another class", so one assertion on the result covers the two. Windows outside
    // the MDI area are not found here.
    template <class T> T* window(const QString& name)
    {
        for (QMdiSubWindow* sub : mdi->mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == name)
                return qobject_cast<T*>(sub->widget());
        return nullptr;
    }

    QVariant value(const QString& sql)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        const QVariant v = dbkit::selectValue(dm->IBDB, tr, sql);
        tr.commit();
        return v;
    }
    void exec(const QString& sql)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(dm->IBDB, tr, sql);
        tr.commit();
    }
};

} // namespace

// A new employee of the accounts department with a position and a photo,
// given a card with the department's access profile; the stand-in writes the
// card into the controllers and the employee's token tab shows it.
TEST_F(Workflow, NewEmployeeWithPhotoIsGivenACardThatReachesTheControllers)
{
    startDevpoll();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Пользователи", "Сотрудники"}));
    auto* users = window<TfmUsers>("fmUsers");
    ASSERT_TRUE(users);

    // The picture is put on the clipboard before the editor opens; the driver below then has just
    // to choose the paste item of the photo menu.
    QImage photo(64, 80, QImage::Format_RGB32);
    photo.fill(QColor(0, 128, 255));
    QGuiApplication::clipboard()->setImage(photo);
    // Queued now and run inside the click on bbAdd further down, so the references it captures are
    // still valid at that time.
    modals.push_back([&](QDialog* d) {
        auto* e = qobject_cast<TfmEdUser*>(d);
        ASSERT_TRUE(e);
        const struct {
            QLineEdit* field;
            QString text;
        } names[] = {{e->edFam, "Тихомиров"}, {e->edName, "Алексей"}, {e->edSName, "Павлович"}};
        for (const auto& n : names) {
            op::click(n.field);
            op::type(n.text);
        }
        // The firm comes before the department, because the list of departments follows the firm
        // chosen.
        EXPECT_TRUE(op::choose(e->cbFirm, "ООО «Вектор»"));
        EXPECT_TRUE(op::choose(e->cbDep, "Бухгалтерия"));
        EXPECT_TRUE(op::choose(e->cbPos, "Бухгалтер"));
        clickTab(e->PageControl1, "Личные данные");
        // The button's menu runs a loop of its own while it is open.
        bool pasted = false;
        // Armed before the click on bbPhoto, as that click does not return while the menu is open.
        // The captured flag is set during the click and read right after it.
        whenShown([e] { return static_cast<QWidget*>(e->bbPhoto->menu()); },
                  [&pasted](QWidget* w) {
                      auto* menu = static_cast<QMenu*>(w);
                      QAction* paste = actionNamed(menu->actions(), "вставить из буфера");
                      if (paste) {
                          op::click(menu, menu->actionGeometry(paste).center());
                          pasted = true;
                      } else {
                          // Closing the menu ends its loop. Left open, the click on the button
                          // would not return and the test would hang instead of failing on the
                          // flag.
                          menu->close();
                      }
                  });
        op::click(e->bbPhoto);
        EXPECT_TRUE(pasted);
        keepScreenshot(e, "employee-editor");
        op::click(e->bbSave);
    });
    op::click(users->bbAdd);
    // An empty queue proves that the dialog did open and its driver ran; had the click opened
    // nothing, the driver would still be waiting here.
    ASSERT_TRUE(modals.empty());
    // With no such row the value is null and toInt() gives 0, so the assertion below also catches
    // an employee who was not saved. The messages are printed then, since they may hold the
    // reason.
    const int user = value("select user_id from users where user_fam='Тихомиров'").toInt();
    ASSERT_GT(user, 0) << messages.join("\n").toStdString();
    // Reads the three choices back by name through their keys, in one string. A wrong key gives
    // another name, and a key without a row gives no result at all.
    EXPECT_EQ(value(QString("select f.firm_name||' / '||d.dep_name||' / '||p.pos_name from users u "
                            "join firms f on f.firm_id=u.firm_id join departments d on d.dep_id=u.dep_id "
                            "join positions p on p.pos_id=u.pos_id where u.user_id=%1")
                        .arg(user))
                  .toString(),
              "ООО «Вектор» / Бухгалтерия / Бухгалтер");
    EXPECT_GT(value(QString("select octet_length(p.photo) from users u join photoes p on p.photo_id=u.photo_id "
                            "where u.user_id=%1")
                        .arg(user))
                  .toInt(),
              0)
        << "the photo";
    // The token tab and its add button follow the list's current employee, so the test goes on
    // just when that is the new one.
    ASSERT_EQ(users->quUsers->field("user_id").toInt(), user) << "the list stands on the new employee";

    // One side of the sum has to be a QString, as two plain literals cannot be added.
    const QString code = TokenCodeWithCrc("01" + QString("5A0717000000"));
    clickTab(users->RzPageControl1, "Жетоны");
    modals.push_back([&](QDialog* d) {
        auto* t = qobject_cast<TfrmEdTokenFunc*>(d);
        ASSERT_TRUE(t);
        op::click(t->edToken);
        op::type(code);
        EXPECT_TRUE(op::choose(t->rights->cbProf, "Офис"));
        keepScreenshot(t, "token-editor");
        op::click(t->bbSave);
    });
    op::click(users->tbAddToken);
    ASSERT_TRUE(modals.empty());
    const QString token = value("select token_id from tokens where token_code_number='" + code + "'").toString();
    // The id is joined into the SQL below, and an empty one would make those statements invalid,
    // hence an assertion that stops the test.
    ASSERT_FALSE(token.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(value("select profile_id from tokens where token_id=" + token).toInt(), 2);
    // The wait below ends when no right of the token has the flag 'N'. Without any rights that
    // would hold at once, so the test first makes sure there are some.
    EXPECT_GT(value("select count(*) from access_rights where token_id=" + token).toInt(), 0);

    // The stand-in writes every right; the tab follows the database's event.
    ASSERT_TRUE(waitForStandIn([&] {
        return value("select count(*) from access_rights where flag<>'N' and token_id=" + token).toInt() == 0;
    }))
        << "rights still waiting to be written";
    ASSERT_TRUE(waitForRow(users->gridTokens, {TokenCardCode(code)}, StandInWaitMs))
        << shownRows(users->gridTokens).join("\n").toStdString();
    // The row is looked up after the wait, since the grid may have been read again and its rows
    // moved.
    const int row = rowWith(users->gridTokens, {TokenCardCode(code)});
    const int sync = users->gridTokens->findField("THE_FLAG");
    // Goes into the test report as information and is not checked, so an unexpected status text
    // does not fail the test.
    RecordProperty("token_sync_status",
                   users->gridTokens->model()->index(row, sync).data().toString().toStdString());
    keepScreenshot(users, "employee-list-tokens");
}

// A door opened from the remote-control window: the stand-in answers the
// command, the window's journal of commands shows the answer and the event
// journal the opening.
TEST_F(Workflow, ADoorOpenedRemotelyIsAnsweredAndJournalled)
{
    startDevpoll();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Удаленное управление"}));
    auto* uprava = window<TfmUprava>("fmUprava");
    ASSERT_TRUE(uprava);
    ASSERT_TRUE(waitForRow(uprava->grReaders, {"Офис - вход"}));
    clickRow(uprava->grReaders, rowWith(uprava->grReaders, {"Офис - вход"}), 1);
    // Checked because a click on a disabled button does nothing, and the mistake would otherwise
    // show up much later as a timeout on the command journal.
    ASSERT_TRUE(uprava->bbOpen->isEnabled());
    op::click(uprava->bbOpen);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    ASSERT_TRUE(waitForRow(uprava->RzDBGrid1, {"Офис, 2 этаж", "Открыть замок", "выполнено"}, StandInWaitMs))
        << shownRows(uprava->RzDBGrid1).join("\n").toStdString();
    keepScreenshot(uprava, "remote-control");
    // Closed, it uncovers the navigator again.
    op::click(uprava->bbClose);
    ASSERT_TRUE(waitFor([&] { return !window<TfmUprava>("fmUprava"); }));

    // The command journal has no menu item of its own: the navigator's
    // "Команды" opens it, double-clicked where the node is shown.
    ASSERT_TRUE(fmManager);
    QTreeWidgetItem* node = fmManager->findNode("Команды");
    ASSERT_TRUE(node);
    QTreeWidget* tree = fmManager->RzTreeView1;
    // Brought into view first: the double click goes to viewport coordinates, and a node scrolled
    // out of sight has its rectangle outside them.
    tree->scrollToItem(node);
    op::doubleClick(tree->viewport(), tree->visualItemRect(node).center());
    auto* commands = window<TfmCommands>("fmCommands");
    ASSERT_TRUE(commands) << "the navigator's node opened no window";
    ASSERT_TRUE(waitForRow(commands->RzDBGrid1, {"Офис, 2 этаж", "Открыть замок", "выполнено"}, StandInWaitMs))
        << shownRows(commands->RzDBGrid1).join("\n").toStdString();
    keepScreenshot(commands, "command-journal");

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Состояние системы", "События"}));
    auto* events = window<TfmEvents>("fmEvents");
    ASSERT_TRUE(events);
    ASSERT_TRUE(waitForRow(events->RzDBGrid1, {"Офис - вход"}, StandInWaitMs))
        << shownRows(events->RzDBGrid1).join("\n").toStdString();
    keepScreenshot(events, "event-journal");
}

// A visitor with a one-time pass to the office: his card lets him into that
// room once.
TEST_F(Workflow, AVisitorIsGivenAOneTimePassToARoom)
{
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Пользователи", "Посетители"}));
    auto* visitors = window<TfmVisitors>("fmVisitors");
    ASSERT_TRUE(visitors);
    const QString code = TokenCodeWithCrc("01" + QString("5A0718000000"));
    modals.push_back([&](QDialog* d) {
        auto* v = qobject_cast<TfmEdVisitor*>(d);
        ASSERT_TRUE(v);
        const struct {
            QLineEdit* field;
            QString text;
        } names[] = {{v->edFam, "Гаврилов"}, {v->edName, "Денис"}, {v->edSName, "Олегович"}, {v->edNote, "переговоры"}};
        for (const auto& n : names) {
            op::click(n.field);
            op::type(n.text);
        }
        EXPECT_TRUE(op::choose(v->cbFirm, "ООО «Вектор»"));
        EXPECT_TRUE(op::choose(v->cbDep, "Отдел продаж"));
        EXPECT_TRUE(op::choose(v->cbProf, "Офис"));
        op::click(v->edToken);
        op::type(code);
        op::click(v->chbOneTime);
        // Read back at once, so that a click that missed the box is reported here and not as a
        // puzzling difference in the query after saving.
        EXPECT_TRUE(v->chbOneTime->isChecked());
        EXPECT_TRUE(op::choose(v->cbZones, "Офис"));
        keepScreenshot(v, "visitor-editor");
        op::click(v->bbSave);
    });
    op::click(visitors->bbAdd);
    ASSERT_TRUE(modals.empty());
    // The expected "Y Y Офис 2" reads: marked as a visitor, token for one time, the zone chosen,
    // and profile 2, which is the "Офис" profile. In SQL a null in any part makes the whole string
    // null, so an unset field fails too.
    EXPECT_EQ(value("select u.visitor||' '||t.one_time||' '||z.zone_name||' '||t.profile_id from users u "
                    "join tokens t on t.user_id=u.user_id join zones z on z.zone_id=t.one_time_zone "
                    "where u.user_fam='Гаврилов' and t.token_code_number='" + code + "'")
                  .toString(),
              "Y Y Офис 2")
        << messages.join("\n").toStdString();
    ASSERT_TRUE(waitForRow(visitors->RzDBGrid1, {"Гаврилов"}))
        << shownRows(visitors->RzDBGrid1).join("\n").toStdString();
    keepScreenshot(visitors, "visitor-list");
}

// Passes that the stand-in replays reach the live event journal and the pass
// monitor, which shows the person with his photo.
TEST_F(Workflow, PassesOfTheStandInReachTheJournalAndThePassMonitorWithThePhoto)
{
    // Иванов of the demo holds the card 01301C2A000000E6; his photo.
    QImage photo(40, 50, QImage::Format_RGB32);
    // One plain colour over the whole picture, so that a single pixel from the middle of the shown
    // photo is enough to recognise it, however it was scaled.
    photo.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        // The bytes are a BMP, whatever the variable is called: the format keeps the red exact,
        // which the comparison of colours at the end needs.
        photo.save(&b, "BMP");
    }
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("insert into photoes (photo_id, photo) values (900, :photo)");
        q.setParam("photo", png);
        q.exec();
        dbkit::execSql(dm->IBDB, tr, "update users set photo_id=900 where user_id=1");
        tr.commit();
    }

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Пользователи", "Проходы"}));
    auto* pass = window<TfmPass>("fmPass");
    ASSERT_TRUE(pass);
    retype(pass->edNum, "1");
    TfmPass::Panel& panel = pass->panels[0];
    clickTab(panel.RzPageControl, "Настройки");
    QTreeWidgetItem* door = nullptr;
    for (QTreeWidgetItem* n : panel.tvReaders->nodes(3))
        if (n->text(0).contains("Турникет - вход"))
            door = n;
    ASSERT_TRUE(door);
    // The click makes the node current and the space bar ticks it; the assertion after them makes
    // sure the tick was really set.
    panel.tvReaders->scrollToItem(door);
    op::click(panel.tvReaders->viewport(), panel.tvReaders->visualItemRect(door).center());
    op::key(Qt::Key_Space);
    ASSERT_TRUE(TCheckTree::isTicked(door));
    op::click(pass->Button1);
    clickTab(panel.RzPageControl, "Проходы");
    // The last two checks of the test rest on this box: ticked, it lets an update bring the
    // monitor to the front.
    op::click(pass->chbCover);
    ASSERT_TRUE(pass->chbCover->isChecked());

    // The journal opens over the monitor.
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Состояние системы", "События"}));
    auto* events = window<TfmEvents>("fmEvents");
    ASSERT_TRUE(events);
    // StackingOrder lists the child windows from the bottom up, so the last one is in front. With
    // no child window the result is null.
    const auto frontFrame = [&] {
        const QList<QMdiSubWindow*> order = mdi->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        return order.isEmpty() ? nullptr : order.last()->widget();
    };
    // The journal has to be in front beforehand, or finding the monitor there at the end would
    // prove nothing.
    ASSERT_EQ(frontFrame(), events);
    messages.clear();

    // Started after both windows are open and the monitor is set up, so that the pass arrives
    // live. The line carries the card code of Иванов, whose photo was replaced above.
    startDevpoll("2 1 0 01301C2A000000E6 pass\n");
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(waitForRow(events->RzDBGrid1, {"Иванов", "Турникет - вход"}, StandInWaitMs))
        << shownRows(events->RzDBGrid1).join("\n").toStdString();
    keepScreenshot(events, "live-journal");
    // Waited for separately, because the journal showing the pass does not mean that the monitor
    // has been updated as well.
    ASSERT_TRUE(waitForStandIn([&] { return panel.laName->text().startsWith("Иванов"); }))
        << panel.laName->text().toStdString();
    // Grabs the label as it is drawn, so the check covers the picture on screen and not just the
    // data behind it.
    const QImage shown = panel.photo->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(Qt::red)) << "his own photo";
    // "Поверх всех окон при обновлении": the pass brought the monitor's own
    // frame over the journal.
    EXPECT_EQ(frontFrame(), pass);
    EXPECT_EQ(mdi->mdiArea()->activeSubWindow()->widget(), pass);
    keepScreenshot(pass, "pass-monitor");
}

namespace {

// The preview opened by a report's print button: pages shown, exported to a
// PDF chosen in the save dialog, closed.
struct PreviewRun {
    // Stays at -1 when the preview never came up, and becomes 0 when it came up with nothing
    // prepared. The tests expect more than 0, which catches both.
    int pages = -1;
    QString pdf;
};

// Just arms the hook and the timer, so it has to be called before the click on the print button.
// The lambda keeps a reference to run, which must live until the preview has been closed; the path
// is copied.
void exportFromPreview(PreviewRun& run, const QString& pdf)
{
    previewHooks().saveFileName = [pdf](const QString&, const QString&) { return pdf; };
    // Looks at the global pointer afresh on each tick, as the preview does not exist yet when this
    // is armed.
    whenShown([] { return static_cast<QWidget*>(fmPreview); },
              [&run, pdf](QWidget*) {
                  run.pages = fmPreview->prepared() ? fmPreview->prepared()->pageCount() : 0;
                  keepScreenshot(fmPreview, QFileInfo(pdf).baseName() + "-preview");
                  op::click(fmPreview->BtnPdf);
                  run.pdf = pdf;
                  // Ends the preview's own loop, so that the click on the print button can return
                  // and the test can look at the results.
                  op::click(fmPreview->bbClose);
              });
}

// Five bytes are enough for the signature "%PDF-". A file that cannot be opened gives an empty
// array and so fails the same comparison.
QByteArray head(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
}

} // namespace

// Last month's attendance report and timesheet of the demo's people, each
// previewed and exported to PDF.
TEST_F(Workflow, AMonthsAttendanceReportAndTimesheetArePreviewedAndExported)
{
    // Going back from the first of the current month avoids day numbers that the previous month
    // lacks and crosses the year by itself: run in January, first is 1 December and last is 31
    // December of the year before.
    const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QString dir = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(dir);

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Трудовая дисциплина", "Учет рабочего времени (базовый)"}));
    auto* urv = window<TfrmTimeTSimple>("frmTimeTSimple");
    ASSERT_TRUE(urv);
    retype(urv->bDate, first.toString("dd.MM.yyyy"));
    retype(urv->eDate, last.toString("dd.MM.yyyy"));
    // Makes sure that the field understood the typed text as a date, before a report is run on it.
    EXPECT_EQ(urv->bDate->date(), first);
    op::click(urv->chbUsers);
    op::click(urv->bbRefresh);
    // The grid may have no model before the first run, hence the check in front of rowCount(). The
    // report gets up to a minute.
    ASSERT_TRUE(waitFor([&] { return urv->RzDBGrid1->model() && urv->RzDBGrid1->model()->rowCount() > 0; }, 60000))
        << messages.join("\n").toStdString();
    keepScreenshot(urv, "attendance-report");
    PreviewRun report;
    exportFromPreview(report, dir + "/urv.pdf");
    op::click(urv->bbPrint);
    EXPECT_GT(report.pages, 0);
    EXPECT_EQ(head(dir + "/urv.pdf"), "%PDF-");

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Трудовая дисциплина", "Табель (базовый)"}));
    auto* t12 = window<TfmT12Simple>("fmT12Simple");
    ASSERT_TRUE(t12);
    // The list counts from 0 and months from 1, so December is item 11. The caption is taken from
    // the list itself, which keeps month names out of the test.
    EXPECT_TRUE(op::choose(t12->cbMonth, t12->cbMonth->itemText(first.month() - 1)));
    retype(t12->edYear, QString::number(first.year()));
    op::click(t12->chbUsers);
    op::click(t12->bbRefresh);
    ASSERT_TRUE(waitFor([&] { return t12->RzDBGrid1->model() && t12->RzDBGrid1->model()->rowCount() > 0; }, 60000))
        << messages.join("\n").toStdString();
    keepScreenshot(t12, "timesheet");
    PreviewRun sheet;
    exportFromPreview(sheet, dir + "/t12.pdf");
    op::click(t12->bbPrint);
    EXPECT_GT(sheet.pages, 0);
    EXPECT_EQ(head(dir + "/t12.pdf"), "%PDF-");
    // The hook is global and would otherwise go on answering later save dialogs with this test's
    // path.
    previewHooks().saveFileName = nullptr;
}

// A period typed the wrong way round is refused alike wherever a report or
// journal takes one, instead of an empty list or "no data".
TEST_F(Workflow, APeriodThatEndsBeforeItStartsIsRefusedWhereverOneIsEntered)
{
    const struct {
        QStringList menu;
        QString form;
    } cases[] = {
        {{"Разделы", "Трудовая дисциплина", "Учет рабочего времени (базовый)"}, "frmTimeTSimple"},
        {{"Разделы", "Трудовая дисциплина", "Учет рабочего времени (расширенный)"}, "frmTimeT"},
        {{"Разделы", "Служебные", "Отложенные команды"}, "fmPlan"},
    };
    const QDate today = QDate::currentDate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        ASSERT_TRUE(menuPath(mdi->menuBar(), c.menu)) << c.menu.join(" > ").toStdString();
        auto* w = window<QWidget>(c.form);
        ASSERT_TRUE(w);
        // Not every window need have this box, and it is clicked just when ticked: a blind click
        // would switch it on where it was off.
        if (auto* last = w->findChild<QCheckBox*>("chbLimit"); last && last->isChecked())
            op::click(last);
        retype(w->findChild<TDateField*>("bDate"), today.toString("dd.MM.yyyy"));
        retype(w->findChild<TDateField*>("eDate"), today.addDays(-3).toString("dd.MM.yyyy"));
        messages.clear();
        auto* refresh = w->findChild<QAbstractButton*>("bbRefresh");
        ASSERT_TRUE(refresh && refresh->isVisible());
        op::click(refresh);
        // Compares the whole list, so the refusal has to come exactly once and with nothing beside
        // it.
        EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
        // A grid without a model counts as empty too; where there is one, the refused run must
        // have left no rows.
        if (auto* grid = w->findChild<DataGrid*>("RzDBGrid1"); grid && grid->model()) {
            EXPECT_EQ(grid->model()->rowCount(), 0);
        }
        // The form sits inside an MDI frame, and the frame is what gets closed. Events are
        // processed so the closing is dealt with before the next case.
        w->parentWidget()->close();
        QApplication::processEvents();
    }
}

// The database's placeholder rows (firm 0, department 0, sign 0) are keys,
// never choices: the employee editor's lists hold one empty "none" row each,
// and a visitor or employee of no firm stands under a named node of the
// people trees, not under a blank one.
TEST_F(Workflow, PlaceholderRowsAreNeitherChoicesNorBlankNodes)
{
    // One visitor and one employee, both of firm 0 and department 0, since the two trees checked
    // below are searched for one of them each. They are inserted before the windows open, so the
    // trees find them when they load.
    exec("insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, pos_id, sign, visitor, "
         "tabnum, exec_id, photo_id, oper_id) values (900, 'Гостев', 'Игорь', 'Львович', 0, 0, 0, 0, 'Y', 0, 0, 0, 1)");
    exec("insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, pos_id, sign, visitor, "
         "tabnum, exec_id, photo_id, oper_id) values (901, 'Новиков', 'Олег', 'Ильич', 0, 0, 0, 0, 'N', 901, 0, 0, 1)");

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Пользователи", "Сотрудники"}));
    auto* users = window<TfmUsers>("fmUsers");
    ASSERT_TRUE(users);
    modals.push_back([&](QDialog* d) {
        auto* e = qobject_cast<TfmEdUser*>(d);
        ASSERT_TRUE(e);
        // The departments follow the firm chosen.
        EXPECT_TRUE(op::choose(e->cbFirm, "ООО «Вектор»"));
        // The casts give the three boxes one common type, which the braced list needs.
        for (QComboBox* combo : {static_cast<QComboBox*>(e->cbFirm), static_cast<QComboBox*>(e->cbDep),
                                 static_cast<QComboBox*>(e->cbSign)}) {
            SCOPED_TRACE(combo->objectName().toStdString());
            QStringList blank;
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemText(i).trimmed().isEmpty())
                    blank << QString::number(i);
            // The list holds the positions of blank items, so "0" alone means one blank and that
            // at the top. A second blank, or none, fails as well.
            EXPECT_EQ(blank, QStringList{"0"}) << "only the leading none row is empty";
        }
        op::click(e->bbCancel);
    });
    op::click(users->bbAdd);
    ASSERT_TRUE(modals.empty());

    const struct {
        QStringList menu;
        QString form;
        QString person;
    } cases[] = {
        {{"Разделы", "Состояние системы", "События"}, "fmEvents", "Гостев Игорь Львович"},
        {{"Разделы", "Трудовая дисциплина", "Учет рабочего времени (базовый)"}, "frmTimeTSimple",
         "Новиков Олег Ильич"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        ASSERT_TRUE(menuPath(mdi->menuBar(), c.menu));
        auto* w = window<QWidget>(c.form);
        ASSERT_TRUE(w);
        auto* tree = w->findChild<TCheckTree*>("tvUsers");
        ASSERT_TRUE(tree);
        QStringList roots;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            roots << tree->topLevelItem(i)->text(0);
        // A null QString equals an empty one, so this finds a root with no caption.
        EXPECT_FALSE(roots.contains(QString())) << roots.join(" | ").toStdString();
        // The recursive flag is needed because people stand below the roots. Exactly one hit also
        // rules out the same person being listed twice.
        const QList<QTreeWidgetItem*> found = tree->findItems(c.person, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        QTreeWidgetItem* root = found.first();
        while (root->parent())
            root = root->parent();
        EXPECT_EQ(root->text(0), "(не определено)");
    }
}

// The remote control tells what its board button does and asks for the text
// in its own words; free passage on and off, one command name, differ in the
// list by their data.
TEST_F(Workflow, TheRemoteControlTellsItsBoardButtonAndFreePassageOnFromOff)
{
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Удаленное управление"}));
    auto* uprava = window<TfmUprava>("fmUprava");
    ASSERT_TRUE(uprava);
    ASSERT_TRUE(waitForRow(uprava->grReaders, {"Офис - вход"}));
    clickRow(uprava->grReaders, rowWith(uprava->grReaders, {"Офис - вход"}), 1);
    op::click(uprava->bbFree);
    op::click(uprava->bbUnFree);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    ASSERT_TRUE(waitForRow(uprava->RzDBGrid1, {"Свободный проход", "01"}))
        << shownRows(uprava->RzDBGrid1).join("\n").toStdString();
    ASSERT_TRUE(waitForRow(uprava->RzDBGrid1, {"Свободный проход", "00"}))
        << shownRows(uprava->RzDBGrid1).join("\n").toStdString();

    EXPECT_EQ(uprava->BtnFinish->toolTip(), "Вывести строку на табло");
    modals.push_back([&](QDialog* d) {
        // dynamic_cast works from the C++ type itself and does not depend on the class having Qt
        // meta information of its own.
        auto* input = dynamic_cast<TfmTablo*>(d);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->windowTitle(), "Вывод на табло");
        EXPECT_TRUE(input->findChild<QLabel*>() &&
                    input->findChild<QLabel*>()->text() == "Наберите строку для вывода на табло:");
        op::click(input->edText);
        op::type("ВХОД");
        EXPECT_EQ(input->edText->text(), "ВХОД");
        keepScreenshot(input, "board-text");
        // Accepts the dialog directly. It is hidden by then, so the modal runner does not reject
        // it, and the code behind the button receives Accepted.
        input->accept();
    });
    op::click(uprava->BtnFinish);
    ASSERT_TRUE(modals.empty());
    ASSERT_TRUE(waitForRow(uprava->RzDBGrid1, {"Вывод на табло"}))
        << shownRows(uprava->RzDBGrid1).join("\n").toStdString();
    keepScreenshot(uprava, "remote-control-commands");
}

// What the operator reads on the way: the menu item of the people count is
// spelt right and opens its window; the controller groups' list is titled as
// what it lists.
TEST_F(Workflow, MenuAndPaneTitlesSayWhatTheyOpen)
{
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Пользователи", "Число посетителей"}));
    QWidget* people = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // This window is looked for among the top-level widgets, as it is not a child of the MDI
        // area where window() searches.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "fmNumPeople" && w->isVisible())
                people = w;
        return people != nullptr;
    }));
    people->close();

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Справочники", "Пользовательские группы контроллеров"}));
    auto* groups = window<QWidget>("fmCtrlGr");
    ASSERT_TRUE(groups);
    auto* grid = groups->findChild<QWidget*>("grGroups");
    ASSERT_TRUE(grid);
    QStringList titles;
    // Direct children only: labels nested deeper in the pane are not its title and would spoil the
    // comparison with a single caption.
    for (QLabel* l : grid->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        titles << l->text();
    EXPECT_EQ(titles, QStringList{"Группы контроллеров"});
}

namespace {

// The sheets of a PDF as pdfinfo gives them ("841.89 x 595.276 pts (A4)"),
// and its text as pdftotext reads it.
QStringList pdfSheets(const QString& pdf)
{
    // Given a page range, pdfinfo prints a size line per page, such as "Page 1 size: 841.89 x
    // 595.276 pts (A4)", of which the part after "size:" is kept. Lines like "Pages:" lack that
    // word and are passed over. If the program gives nothing the list is empty, which the tests
    // assert against.
    QProcess p;
    p.start("pdfinfo", {"-f", "1", "-l", "9999", pdf});
    p.waitForFinished(30000);
    QStringList sheets;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Page") && line.contains("size:"))
            sheets << line.section("size:", 1).trimmed();
    return sheets;
}

bool isA4Across(const QString& sheet)
{
    // Split at blanks, "841.89 x 595.276 pts (A4)" has the width at 0 and the height at 2. 841.89
    // is more than 595.276, so this sheet lies across; an upright one has them the other way
    // round.
    const QStringList size = sheet.split(' ');
    return sheet.endsWith("(A4)") && size.size() > 2 && size[0].toDouble() > size[2].toDouble();
}

// The text without its blanks and line breaks: a header wrapped in its
// column reads as one.
QString pdfText(const QString& pdf)
{
    QProcess p;
    // In raw order the text comes as it was written into the PDF, not arranged by its place on the
    // page, which helps to keep the lines of a wrapped header together. The final "-" sends it to
    // standard output.
    p.start("pdftotext", {"-raw", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression("\\s"));
}

// Expected strings go through the same removal as the PDF's text, or no caption of several words
// could be found in it.
QString unspaced(QString s)
{
    return s.remove(QRegularExpression("\\s"));
}

} // namespace

// The extended attendance report and the extended timesheet print on A4
// sheets across, with their headers whole and the period in the title.
TEST_F(Workflow, ExtendedReportsPrintOnA4WithWholeHeadersAndTheirPeriod)
{
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
        SKIP_WITHOUT_PEER("poppler-utils are not installed");
    const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QString dir = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(dir);
    const QString period = "с " + first.toString("dd.MM.yyyy") + " по " + last.toString("dd.MM.yyyy");

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Трудовая дисциплина", "Учет рабочего времени (расширенный)"}))
        << messages.join("\n").toStdString();
    auto* urv = window<TfrmTimeT>("frmTimeT");
    ASSERT_TRUE(urv);
    retype(urv->bDate, first.toString("dd.MM.yyyy"));
    retype(urv->eDate, last.toString("dd.MM.yyyy"));
    op::click(urv->chbUsers);
    op::click(urv->chbZone);
    op::click(urv->bbRefresh);
    ASSERT_TRUE(waitFor([&] { return urv->RzDBGrid1->model() && urv->RzDBGrid1->model()->rowCount() > 0; }, 60000))
        << messages.join("\n").toStdString();
    // The fields change after the run; the print tells the run's period.
    retype(urv->bDate, "01.01.2001");
    PreviewRun report;
    exportFromPreview(report, dir + "/urv.pdf");
    op::click(urv->bbPrint);
    EXPECT_GT(report.pages, 0);
    const QStringList urvSheets = pdfSheets(dir + "/urv.pdf");
    ASSERT_FALSE(urvSheets.isEmpty());
    for (const QString& sheet : urvSheets)
        EXPECT_TRUE(isA4Across(sheet)) << sheet.toStdString();
    const QString urvText = pdfText(dir + "/urv.pdf");
    QStringList heads{"Учет рабочего времени (расширенный) " + period};
    // The expected headers come from the grid itself, hidden columns left out, so a column added
    // later is checked without changing the test.
    const QHeaderView* header = urv->RzDBGrid1->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            heads << urv->RzDBGrid1->model()->headerData(c, Qt::Horizontal).toString();
    // The title plus at least ten visible columns. This keeps the check below from passing on a
    // grid that shows hardly anything.
    EXPECT_GT(heads.size(), 10);
    for (const QString& head : heads)
        EXPECT_TRUE(urvText.contains(unspaced(head))) << head.toStdString() << "\n" << urvText.left(3000).toStdString();

    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Трудовая дисциплина", "Табель (расширенный)"}))
        << messages.join("\n").toStdString();
    auto* tabel = window<TfmTabel>("fmTabel");
    ASSERT_TRUE(tabel);
    EXPECT_TRUE(op::choose(tabel->cbMonth, tabel->cbMonth->itemText(first.month() - 1)));
    retype(tabel->edYear, QString::number(first.year()));
    op::click(tabel->chbUsers);
    op::click(tabel->chbZone);
    op::click(tabel->bbRefresh);
    ASSERT_TRUE(waitFor([&] { return tabel->RzDBGrid1->model() && tabel->RzDBGrid1->model()->rowCount() > 0; }, 60000))
        << messages.join("\n").toStdString();
    keepScreenshot(tabel, "extended-timesheet");
    PreviewRun sheet;
    exportFromPreview(sheet, dir + "/tabel.pdf");
    op::click(tabel->bbPrint);
    EXPECT_GT(sheet.pages, 0);
    const QStringList tabelSheets = pdfSheets(dir + "/tabel.pdf");
    ASSERT_FALSE(tabelSheets.isEmpty());
    for (const QString& s : tabelSheets)
        EXPECT_TRUE(isA4Across(s)) << s.toStdString();
    const QString tabelText = pdfText(dir + "/tabel.pdf");
    const QString title = "Отработанное время за " + tabel->cbMonth->itemText(first.month() - 1) + " " +
                          QString::number(first.year()) + " г.";
    EXPECT_TRUE(tabelText.contains(unspaced(title))) << title.toStdString() << "\n" << tabelText.left(3000).toStdString();
    EXPECT_TRUE(tabelText.contains(last.toString("d.MM.yyyy"))) << "the month's last day is printed too";
    EXPECT_TRUE(tabelText.contains("отсутствовал(а)")) << "a long word wraps whole";
    previewHooks().saveFileName = nullptr;
}

// The event journal's columns as they come fit an A4 sheet across: no
// question, every sheet A4.
TEST_F(Workflow, TheEventJournalsColumnsAsTheyComePrintOnA4WithoutAsking)
{
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        SKIP_WITHOUT_PEER("poppler-utils are not installed");
    // One event of now, at the first reader with a real id, so that the journal has a row to
    // print. Reader and controller are taken from the same record and thus belong together.
    exec("insert into event_log (user_id, reader_id, ctrl_id, event_date, event_code) "
         "select first 1 1, r.reader_id, r.ctrl_id, current_timestamp, 1 from readers r where r.reader_id > 0");
    ASSERT_TRUE(menuPath(mdi->menuBar(), {"Разделы", "Состояние системы", "События"}));
    auto* events = window<TfmEvents>("fmEvents");
    ASSERT_TRUE(events);
    ASSERT_TRUE(waitFor([&] { return events->RzDBGrid1->model() && events->RzDBGrid1->model()->rowCount() > 0; }));
    const QString pdf = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".pdf";
    messages.clear();
    PreviewRun run;
    exportFromPreview(run, pdf);
    op::click(events->bbPrint);
    // The responder answers questions with Yes, so printing would go on even if the operator had
    // been asked. The recorded texts are what shows it; other messages are let through.
    for (const QString& m : messages)
        EXPECT_FALSE(m.startsWith("Отчет не помещается")) << m.toStdString();
    EXPECT_GT(run.pages, 0);
    const QStringList sheets = pdfSheets(pdf);
    ASSERT_FALSE(sheets.isEmpty());
    // Just the paper size is checked here, not whether the sheet lies across.
    for (const QString& s : sheets)
        EXPECT_TRUE(s.endsWith("(A4)")) << s.toStdString();
    previewHooks().saveFileName = nullptr;
}
