#include "MessageBox.h"
#include "ModalRunner.h"
#include "TestDb.h"
#include "Wait.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "mdi.h"
#include "scrambler.h"
#include "session.h"
#include "StopProcess.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Shell : ::testing::Test {
    TestDb file;
    std::unique_ptr<TDM> dm = std::make_unique<TDM>();
    QList<QPair<QString, int>> logged;
    QStringList messages;

    // The database shut down under the workstation, and its next statement
    // finding it gone.
    void loseTheDatabase()
    {
        QProcess::execute(GFIX_PROGRAM, {"-shut", "full", "-force", "0", "-user", "SYSDBA", file.path()});
        try {
            dm->quTRead.setSql("select count(*) from rdb$relations");
            dm->quTRead.exec();
        } catch (const dbkit::DbError& e) {
            EXPECT_TRUE(e.isLostConnection());
        }
    }

    void SetUp() override
    {
        DM = dm.get();
        ProgramDir = testTempDir() + "/";
        const QString ini = testTempDir() + "/shell-settings.ini";
        QFile::remove(ini);
        {
            IniFile w(ini);
            w.writeString("access", "host", "");
            w.writeString("access", "base", file.path());
            w.writeString("forms", "opened", "Stale;");
            // Operator 1 with his password kept, so that the login dialog
            // only needs "Подключиться".
            w.writeString("access", "uslogin", "admin");
            w.writeBool("access", "save_pswd", true);
            w.writeString("access", "uspswd", EncryptPassword("admin"));
        }
        {
            auto db = file.connect();
            dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedWrite);
            dbkit::execSql(*db, tr, "update opers set pswd=" + Sql::quote(EncryptPassword("admin")) + " where oper_id=1");
            tr.commit();
        }
        dm->rzIni.setFileName(ini);
        SetOperLogWriter([this](const QString& t, int type) { logged.append({t, type}); });
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            return QMessageBox::Ok;
        });
        CurSessionId = 0;
    }
    void TearDown() override
    {
        // A lost connection ends the application's loops for good; a turn of
        // its own loop takes that back for the tests after.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        SetOperLogWriter(nullptr);
        SetMessageResponder(nullptr);
        DM = nullptr;
        CurSessionId = 0;
    }

    // Rows of the test database, read over a connection of the test's own.
    int count(const QString& what)
    {
        auto db = file.connect();
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(*db, tr);
        q.setSql("select count(*) from " + what);
        q.open();
        return q.value(0).toInt();
    }

    // Presses a button of the login dialog once it is up.
    void pressWhenLoginShows(QPushButton* TfrmAccess::*button)
    {
        auto* t = new QTimer;
        QObject::connect(t, &QTimer::timeout, [t, button] {
            if (frmAccess && frmAccess->isVisible()) {
                t->stop();
                t->deleteLater();
                (frmAccess->*button)->click();
            }
        });
        t->start(10);
    }

    void logIn(TfmMDI& mdi)
    {
        pressWhenLoginShows(&TfrmAccess::BitBtn1);
        mdi.show();
        ASSERT_TRUE(waitFor([&] { return CurSessionId > 0; })) << messages.join("\n").toStdString();
        messages.clear();
    }

    QWidget* openChild(TfmMDI& mdi, const QString& name)
    {
        auto* w = new QTextEdit;
        w->setObjectName(name);
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow* sub = mdi.mdiArea()->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        mdi.mdiArea()->setActiveSubWindow(sub);
        return w;
    }
};

} // namespace

TEST_F(Shell, ClosingWritesTheOpenWindowsBottomFirstAndLogsTheStop)
{
    TfmMDI mdi;
    logIn(mdi);
    CurSessionId = 5;
    QWidget* users = openChild(mdi, "TfmUsers");
    openChild(mdi, "TfmCtrl");
    openChild(mdi, "TfmEvents");
    // The active window (the first opened, brought back on top) is written
    // last; the navigator, shown at login, lies at the bottom.
    mdi.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(users->parentWidget()));
    mdi.close();
    EXPECT_EQ(dm->rzIni.readString("forms", "opened"), "fmManager;TfmCtrl;TfmEvents;TfmUsers;");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].first, "Стоп");
    EXPECT_EQ(logged[0].second, 1);
    EXPECT_FALSE(dm->IBDB.isConnected());
    EXPECT_TRUE(mdi.mdiArea()->subWindowList().isEmpty());
}

TEST_F(Shell, ClosingBeforeASessionWritesAnEmptyListAndLogsNothing)
{
    dm->rzIni.writeString("access", "base", testTempDir() + "/missing-dir/none.fdb");
    // The login stays open after a failed connection; "Выход" ends the program.
    SetMessageResponder([this](const MessageRequest& r) {
        messages << r.text;
        QTimer::singleShot(0, [] { frmAccess->BitBtn3->click(); });
        return QMessageBox::Ok;
    });
    TfmMDI mdi;
    pressWhenLoginShows(&TfrmAccess::BitBtn1);
    mdi.show();
    ASSERT_TRUE(waitFor([&] { return !mdi.isVisible(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("No such file")) << messages[0].toStdString();
    EXPECT_EQ(dm->rzIni.readString("forms", "opened", "x"), "");
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(Shell, ALostConnectionShowsTheMessageOnceAndClosesWithoutAStop)
{
    TfmMDI mdi;
    logIn(mdi);
    CurSessionId = 7;
    openChild(mdi, "TfmUsers");
    loseTheDatabase();
    ASSERT_TRUE(waitFor([&] { return !mdi.isVisible(); }));
    EXPECT_EQ(messages, QStringList{"Соединение с БД потеряно. Приложение будет закрыто."});
    EXPECT_EQ(dm->rzIni.readString("forms", "opened", "x"), "");
    EXPECT_TRUE(logged.isEmpty()) << "no Стоп row over a dead connection";
    QProcess::execute(GFIX_PROGRAM, {"-online", "-user", "SYSDBA", file.path()});
}

// A station is watched, not typed into: the database shut down while the
// main window stands idle is noticed without any statement of the
// operator's, told once, and the program ends as after a failing call.
TEST_F(Shell, ADatabaseGoneWhileNobodyWorksIsNoticedAndEndsTheProgram)
{
    TfmMDI mdi;
    logIn(mdi);
    CurSessionId = 7;
    openChild(mdi, "TfmUsers");
    bool heldOpen = false;
    QTimer::singleShot(0, [&] {
        QProcess::execute(GFIX_PROGRAM, {"-shut", "full", "-force", "0", "-user", "SYSDBA", file.path()});
        // Nothing is asked of the database from here on; whatever still runs
        // after a while is a fault, and ending it lets the test end.
        QTimer::singleShot(20000, [&] {
            heldOpen = true;
            QCoreApplication::exit(2);
        });
    });
    const int rc = QCoreApplication::exec();
    EXPECT_FALSE(heldOpen) << "the lost connection went unnoticed";
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(mdi.isVisible());
    EXPECT_FALSE(dm->IBDB.isConnected());
    EXPECT_EQ(messages, QStringList{"Соединение с БД потеряно. Приложение будет закрыто."});
    EXPECT_TRUE(logged.isEmpty()) << "no Стоп row over a dead connection";
    if (heldOpen) // found now, while the test still answers the message
        loseTheDatabase();
    QProcess::execute(GFIX_PROGRAM, {"-online", "-user", "SYSDBA", file.path()});
}

TEST_F(Shell, ALostConnectionEndsAnOpenEditorAndTheProgram)
{
    TfmMDI mdi;
    logIn(mdi);
    CurSessionId = 7;
    // Made as the editors are made: a window of its own, not the main
    // window's child.
    QDialog editor;
    auto* field = new QLineEdit(&editor);
    bool editorEnded = false;
    bool heldOpen = false;
    QTimer::singleShot(0, [&] {
        // In the editor's loop: the database goes away and the next
        // statement finds it gone.
        QTimer::singleShot(0, [&] {
            field->setText("не сохранено");
            loseTheDatabase();
        });
        // Whatever still holds the editor open after a while is a fault;
        // closing it then lets the test end.
        QTimer::singleShot(10000, &editor, [&] {
            heldOpen = true;
            editor.reject();
        });
        RunModal(&editor);
        editorEnded = true;
    });
    const int rc = QCoreApplication::exec();
    EXPECT_TRUE(editorEnded);
    EXPECT_FALSE(heldOpen) << "the editor stayed after the program said it closes";
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(mdi.isVisible());
    EXPECT_EQ(messages, QStringList{"Соединение с БД потеряно. Приложение будет закрыто."});
    EXPECT_TRUE(logged.isEmpty());
    QProcess::execute(GFIX_PROGRAM, {"-online", "-user", "SYSDBA", file.path()});
}

namespace {

// The workstation's body as a separate process, started in `mode` and
// waiting there; the stop signal is sent once it says it waits.
struct StoppedChild {
    int exitCode = -1;
    bool ended = false;
    QString errors;
};

StoppedChild StopChildWhileItWaits(const QString& settings, const QString& mode, int signal)
{
    StoppedChild out;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    QStringList args{settings};
    if (!mode.isEmpty())
        args << mode;
    child.start(WORKSTATION_CHILD, args);
    if (!child.waitForStarted(10000))
        return out;
    QByteArray said;
    for (int waited = 0; !said.contains("ready") && waited < 60000; waited += 100)
        if (child.waitForReadyRead(100))
            said += child.readAllStandardOutput();
    if (!said.contains("ready")) {
        StopProcess(child);
        out.errors = "never waited: " + QString::fromLocal8Bit(child.readAllStandardError());
        return out;
    }
    ::kill(pid_t(child.processId()), signal);
    out.ended = child.waitForFinished(20000);
    if (!out.ended)
        StopProcess(child);
    out.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    out.errors += QString::fromLocal8Bit(child.readAllStandardError());
    return out;
}

} // namespace

// Before the main window (a warning box at start-up: the theme file is a
// device, and a second warning follows it) and in the login dialog, a stop
// ends the program as its own close does there: no main window, no session,
// the list of open windows written empty.
TEST_F(Shell, AStopSignalEndsTheProgramInTheBoxesBeforeTheSession)
{
    for (const QString mode : {"warning", "login"}) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(mode.toStdString() + " " + std::to_string(signal));
            {
                IniFile w(dm->rzIni.fileName());
                w.writeString("forms", "opened", "Stale;");
            }
            const int starts = count("oper_log where n_msg='Старт'");
            const StoppedChild child = StopChildWhileItWaits(dm->rzIni.fileName(), mode, signal);
            ASSERT_TRUE(child.ended) << "the workstation went on after the signal\n" << child.errors.toStdString();
            EXPECT_EQ(child.exitCode, 0) << child.errors.toStdString();
            EXPECT_EQ(IniFile(dm->rzIni.fileName()).readString("forms", "opened", "x"), "")
                << "closed as before a session";
            EXPECT_EQ(count("oper_log where n_msg='Старт'"), starts) << "no session was begun";
        }
    }
}

TEST_F(Shell, AStopSignalClosesAWorkstationAsItsOperatorWould)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        {
            IniFile w(dm->rzIni.fileName());
            w.writeString("forms", "opened", "Stale;");
        }
        const int stops = count("oper_log where n_msg='Стоп' and msg_type=1");
        // Logged in, with an editor open.
        const StoppedChild child = StopChildWhileItWaits(dm->rzIni.fileName(), {}, signal);
        ASSERT_TRUE(child.ended) << "the workstation went on after the signal\n" << child.errors.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.errors.toStdString();
        EXPECT_EQ(count("oper_log where n_msg='Стоп' and msg_type=1"), stops + 1) << "the exit line";
        EXPECT_NE(IniFile(dm->rzIni.fileName()).readString("forms", "opened"), "Stale;")
            << "the open windows were written as at a close";
    }
}
