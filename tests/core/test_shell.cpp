#include "MessageBox.h"
#include "TestDb.h"
#include "Wait.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "mdi.h"
#include "scrambler.h"
#include "session.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Shell : ::testing::Test {
    TestDb file;
    std::unique_ptr<TDM> dm = std::make_unique<TDM>();
    QList<QPair<QString, int>> logged;
    QStringList messages;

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
        SetOperLogWriter(nullptr);
        SetMessageResponder(nullptr);
        DM = nullptr;
        CurSessionId = 0;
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
    QProcess::execute(GFIX_PROGRAM, {"-shut", "full", "-force", "0", "-user", "SYSDBA", file.path()});
    try {
        dm->quTRead.setSql("select count(*) from rdb$relations");
        dm->quTRead.exec();
    } catch (const dbkit::DbError& e) {
        EXPECT_TRUE(e.isLostConnection());
    }
    ASSERT_TRUE(waitFor([&] { return !mdi.isVisible(); }));
    EXPECT_EQ(messages, QStringList{"Соединение с БД потеряно. Приложение будет закрыто."});
    EXPECT_EQ(dm->rzIni.readString("forms", "opened", "x"), "");
    EXPECT_TRUE(logged.isEmpty()) << "no Стоп row over a dead connection";
    QProcess::execute(GFIX_PROGRAM, {"-online", "-user", "SYSDBA", file.path()});
}
