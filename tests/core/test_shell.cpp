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

TEST_F(Shell, AStopSignalClosesAWorkstationAsItsOperatorWould)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        {
            IniFile w(dm->rzIni.fileName());
            w.writeString("forms", "opened", "Stale;");
        }
        const int stops = count("oper_log where n_msg='Стоп' and msg_type=1");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(WORKSTATION_CHILD, {dm->rzIni.fileName()});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Logged in, with an editor open.
        QByteArray out;
        for (int waited = 0; !out.contains("ready") && waited < 60000; waited += 100)
            if (child.waitForReadyRead(100))
                out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready")) << child.readAllStandardError().toStdString();

        ::kill(pid_t(child.processId()), signal);
        const bool ended = child.waitForFinished(20000);
        if (!ended)
            StopProcess(child);
        ASSERT_TRUE(ended) << "the workstation went on after the signal";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(count("oper_log where n_msg='Стоп' and msg_type=1"), stops + 1) << "the exit line";
        EXPECT_NE(IniFile(dm->rzIni.fileName()).readString("forms", "opened"), "Stale;")
            << "the open windows were written as at a close";
    }
}
