/*
 * Drives the login dialog by filling its fields and calling its button handlers, then checks the
 * message shown, the session globals, the rows of oper_log and what was written to the ini files.
 * The fixture builds a database with one operator for each kind of outcome, closes it and clears
 * the globals, so that the dialog itself has to connect and set them. Refused attempts keep the
 * connection but must leave no operator or session behind. The later tests cover the dialog's own
 * behaviour, the copying of connection settings to sibling ini files, and a login through a
 * running server.
 */
#include "FbServer.h"
#include "Peer.h"
#include "SessionFixture.h"
#include "fmAccess.h"
#include "operlog.h"
#include "scrambler.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

namespace {

// Operators of the login cases; every password is "pw" + the login unless
// named otherwise.
struct Login : SessionFixture {
    QString dir;

    // The order matters: the base fixture provides the database and its connection, the operators
    // are added through that connection, and only then is it closed for the dialog to open.
    void SetUp() override
    {
        SessionFixture::SetUp();
        // A folder for each test, so that ini files written by one test are not read by another.
        dir = testTempDir() + "/login-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(dir);
        // Needs the trailing slash, because file names are appended to it directly.
        ProgramDir = dir + "/";
        dm->rzIni.setFileName(ProgramDir + "settings.ini");
        dm->rzIni.writeString("access", "host", "");
        dm->rzIni.writeString("access", "base", file.path());

        exec("update opers set pswd=" + Sql::quote(EncryptPassword("admin")) + " where oper_id=1");
        // Both levels are null: the operator's password is accepted, yet the login ends for want
        // of privileges.
        exec("insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'no levels', null, null)");
        exec("insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (3, 'limited', 'F', 'C')");
        addOper(2, "nolevel", 2);
        addOper(3, "gone", 3);
        exec("update opers set deleted='Y' where oper_id=3");
        // There is no profile 99. Such an operator is reported as not existing, unlike one whose
        // profile lacks its levels.
        addOper(4, "orphan", 99);
        addOper(5, "limited", 3);
        dm->IBDB.disconnect();
        // Zeroed so that a value found after a login can only have come from that login.
        CurOperId = CurProfId = 0;
        CurSessionId = 0;
        CurLevelDep.clear();
        CurLevelReader.clear();
        WorkstationName.clear();
    }

    void addOper(int id, const QString& login, int prof)
    {
        exec(QString("insert into opers (oper_id, oper_name, login, pswd, prof_id) values (%1, %2, %3, %4, %5)")
                 .arg(id)
                 .arg(Sql::quote("Оператор " + login), Sql::quote(login), Sql::quote(EncryptPassword("pw" + login)))
                 .arg(prof));
    }

    // Fills the dialog from settings.ini, then types the operator's login.
    std::unique_ptr<TfrmAccess> dialog(const QString& login, const QString& password)
    {
        // FillFromSettings also fills the operator's fields, so the texts are set after it or they
        // would be overwritten.
        auto d = std::make_unique<TfrmAccess>();
        d->FillFromSettings();
        d->edUsLogin->setText(login);
        d->edUsPswd->setText(password);
        return d;
    }

    // Counts through a second connection, so a log row is seen only once it is committed. The
    // default condition is always true and gives the whole table.
    int logRows(const QString& where = "1=1")
    {
        return readValue(*other(), "select count(*) from oper_log where " + where).toInt();
    }
};

} // namespace

// The suffix ": OM" is added first and the whole is then cut to 20 characters. A host of 16
// characters just fits, 16 + 4 = 20; one of 17 makes 21 and loses the M.
TEST(LoginWorkstation, TheNameIsTheHostCutTo20Characters)
{
    struct {
        QString host;
        QString name;
    } cases[] = {
        {"abc", "abc: OM"},
        {QString("h").repeated(300), QString("h").repeated(20)},
        {"workstation-17", "workstation-17: OM"},
        {"workstation-1234", "workstation-1234: OM"},
        {"workstation-12345", "workstation-12345: O"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeWorkstationName(c.host), c.name) << c.host.toStdString();
}

// A refused connection is sorted by words in the server's text. Text that fits neither known group
// is not swallowed but appended to a general sentence, so the operator can still pass it on.
TEST(LoginWorkstation, ConnectionErrorsAreToldApartByTheServersText)
{
    struct {
        QString server;
        QString shown;
    } cases[] = {
        {"Unable to complete network request to host \"db\". Failed to establish a connection.",
         "Сервер БД не существует или недоступен."},
        {"Operation aborted", "Сервер БД не существует или недоступен."},
        {"Your user name and password are not defined. Ask your database administrator",
         "Неверные параметры подключения к серверу БД (логин или пароль)"},
        {"I/O error during \"open\" operation", "Невозможно подключиться к серверу БД I/O error during \"open\" operation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectErrorText(c.server), c.shown);
}

// Logins and passwords are both compared with regard to case, and an unknown login is reported as
// such before the password matters. The two logins with quotes in them have to reach the query as
// plain text and so match no operator.
TEST_F(Login, EachWayInOrOutShowsItsMessage)
{
    const QString forgedPswd = EncryptPassword("x");
    struct {
        QString login, password;
        QString message;
        // Left empty for a refusal. The loop tells from levelDep whether the case is meant to get
        // in.
        QString levelDep{}, levelReader{};
    } cases[] = {
        {"admin", "admin", "Администратор, добро пожаловать в систему управления СКУД!", "A", "A"},
        {"limited", "pwlimited", "Оператор limited, добро пожаловать в систему управления СКУД!", "F", "C"},
        {"admin", "Admin", "Неверный пароль!"},
        {"admin", "", "Неверный пароль!"},
        {"Admin", "admin", "Пользователь не существует!"},
        {"nobody", "", "Пользователь не существует!"},
        {"gone", "pwgone", "Пользователь не существует!"},
        {"orphan", "pworphan", "Пользователь не существует!"},
        {"nolevel", "pwnolevel", "Привилегии пользователя не найдены. Обратитесь к администратору СКУД."},
        {"' or '1'='1", "", "Пользователь не существует!"},
        {"x' union select 1, 'forged', 'A', 'A', 1, '" + forgedPswd + "' from rdb$database where '1'='1", "x",
         "Пользователь не существует!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login.toStdString() + " / " + c.password.toStdString());
        messages.clear();
        // Before the first case the database is still closed and nothing has been logged, so the
        // count starts at 0. Later cases find the connection open and the rows of earlier logins
        // in place.
        const int logged = dm->IBDB.isConnected() ? logRows() : 0;
        auto d = dialog(c.login, c.password);
        d->BitBtn1Click();
        ASSERT_EQ(messages, QStringList{c.message}) << messages.join("|").toStdString();
        const bool in = !c.levelDep.isEmpty();
        EXPECT_EQ(d->LoggedIn, in);
        EXPECT_TRUE(dm->IBDB.isConnected()) << "the database stays connected for another attempt";
        if (in) {
            EXPECT_EQ(CurLevelDep, c.levelDep);
            EXPECT_EQ(CurLevelReader, c.levelReader);
            EXPECT_GT(CurSessionId, 0);
            EXPECT_EQ(logRows(), logged + 1);
            // The start row must carry the session, operator and workstation that the login has
            // just put into the globals, which ties the log to the session.
            EXPECT_EQ(logRows(QString("msg_type=0 and n_msg='Старт' and session_id=%1 and oper_id=%2 and task=%3")
                                  .arg(CurSessionId)
                                  .arg(CurOperId)
                                  .arg(Sql::quote(WorkstationName))),
                      1);
        } else {
            // The first two cases did log in, so zeros here mean that a refused attempt also
            // clears the operator and session left by an earlier one.
            EXPECT_EQ(CurOperId, 0);
            EXPECT_EQ(CurSessionId, 0);
            EXPECT_EQ(logRows(), logged) << "a refused attempt logs nothing";
        }
    }
}

// Profile 2 has no levels and turns the operator "nolevel" away. For operator 1 the same profile
// is kept in CurProfId, but both scopes become "A".
TEST_F(Login, OperatorOneGetsFullScopesWhateverHisProfileSays)
{
    // SetUp closed the database, and the update below needs it open.
    dm->IBDB.connect();
    exec("update opers set prof_id=2 where oper_id=1");
    messages.clear();
    auto d = dialog("admin", "admin");
    d->BitBtn1Click();
    EXPECT_TRUE(d->LoggedIn) << messages.join("\n").toStdString();
    EXPECT_EQ(CurOperId, 1);
    EXPECT_EQ(CurProfId, 2);
    EXPECT_EQ(CurLevelDep, "A");
    EXPECT_EQ(CurLevelReader, "A");
}

TEST_F(Login, ASuccessfulLoginSetsTheSessionAndReadsTheSwitches)
{
    dm->rzIni.writeInteger("comnumber", "comnumber", 4);
    dm->rzIni.writeBool("sound_on", "sound_on", false);
    dm->rzIni.writeBool("need_alarm", "need_alarm", true);
    dm->rzIni.writeInteger("own", "own", drMotorola);
    // Each switch starts at the opposite of what the login should give, so a switch that is not
    // read is noticed. RestoreGrids has no key in the settings and must come from its default.
    ReaderComPort = 0;
    SoundOn = true;
    NeedAlarm = false;
    RestoreGrids = false;

    // A wrong password on purpose: the attempt uses up session id 1, which makes the following
    // login session 2.
    auto first = dialog("admin", "wrong");
    first->BitBtn1Click();
    auto d = dialog("admin", "admin");
    d->BitBtn1Click();
    ASSERT_TRUE(d->LoggedIn);
    EXPECT_EQ(CurOperId, 1);
    EXPECT_EQ(CurProfId, 1);
    EXPECT_TRUE(WorkstationName.endsWith(": OM") || WorkstationName.size() == 20) << WorkstationName.toStdString();
    // gen_id with a step of 0 reads the generator without advancing it, so the check does not use
    // up an id itself.
    EXPECT_EQ(CurSessionId, readValue(dm->IBDB, "select gen_id(SESSION_ID_GEN, 0) from rdb$database").toLongLong());
    EXPECT_EQ(CurSessionId, 2) << "the refused attempt took a session id of its own";
    EXPECT_EQ(ReaderComPort, 4);
    EXPECT_FALSE(SoundOn);
    EXPECT_TRUE(NeedAlarm);
    EXPECT_TRUE(RestoreGrids) << "a missing key gives its default";
    EXPECT_TRUE(ReaderComOn) << "a reader unless the settings say there is none";
    EXPECT_TRUE(ReaderConfirmOn);
    EXPECT_EQ(ReaderType, drMotorola);
}

// Both passwords are stored scrambled and must come back through DecryptPassword. The tick governs
// only whether the operator's password is offered next time; the connection password is filled in
// either way.
TEST_F(Login, TheSettingsKeepScrambledPasswords)
{
    auto d = dialog("admin", "admin");
    d->edPasswd->setText("masterkey");
    d->chbPswd->setChecked(true);
    d->BitBtn1Click();
    ASSERT_TRUE(d->LoggedIn);
    // A reference to the object the dialog writes to, so it shows the values of the second login
    // as well.
    const IniFile& ini = dm->rzIni;
    EXPECT_EQ(ini.readString("access", "uslogin"), "admin");
    EXPECT_TRUE(ini.readBool("access", "save_pswd"));
    EXPECT_NE(ini.readString("access", "pswd"), "masterkey");
    EXPECT_EQ(DecryptPassword(ini.readString("access", "pswd")), "masterkey");
    EXPECT_EQ(DecryptPassword(ini.readString("access", "uspswd")), "admin");

    // Unticked, the stored operator password stays but is not offered.
    auto again = dialog("admin", "admin");
    again->chbPswd->setChecked(false);
    again->BitBtn1Click();
    ASSERT_TRUE(again->LoggedIn);
    EXPECT_EQ(DecryptPassword(ini.readString("access", "uspswd")), "admin");
    TfrmAccess next;
    next.FillFromSettings();
    EXPECT_EQ(next.edUsPswd->text(), "");
    EXPECT_EQ(next.edPasswd->text(), "masterkey");
}

TEST_F(Login, AFirstStartShowsTheDefaults)
{
    // The folder does not exist, so no key can be found and each field falls back to its default.
    dm->rzIni.setFileName(dir + "/none/settings.ini");
    TfrmAccess d;
    d.FillFromSettings();
    EXPECT_EQ(d.edHost->text(), "localhost");
    EXPECT_EQ(d.edPort->text(), "3050");
    EXPECT_EQ(d.edBase->text(), "orvex");
    EXPECT_EQ(d.edLogin->text(), "sysdba");
    EXPECT_EQ(d.edUsLogin->text(), "user");
    EXPECT_EQ(d.edPasswd->text(), "");
    EXPECT_FALSE(d.chbPswd->isChecked());
    EXPECT_FALSE(d.RzPanel2->isVisible());
}

// The first case names a database file that is not there, the second a port where no database
// server is expected to answer. The settings are written only after a connection succeeds, so the
// stored base must still be the one from SetUp.
TEST_F(Login, ConnectionFailuresKeepTheDialogOpenAndWriteNothing)
{
    struct {
        QString host, port, base;
        QString begins;
    } cases[] = {
        {"", "3050", dir + "/missing.fdb", "Невозможно подключиться к серверу БД "},
        {"127.0.0.1", "1", "orvex", "Сервер БД не существует или недоступен."},
    };
    for (const auto& c : cases) {
        messages.clear();
        auto d = dialog("admin", "admin");
        d->edHost->setText(c.host);
        d->edPort->setText(c.port);
        d->edBase->setText(c.base);
        d->BitBtn1Click();
        ASSERT_EQ(messages.size(), 1);
        // The beginning is compared, since the server's own text may follow it.
        EXPECT_TRUE(messages[0].startsWith(c.begins)) << messages[0].toStdString();
        EXPECT_FALSE(d->LoggedIn);
        // A result of 0 means the dialog was neither accepted nor rejected and can be used for
        // another attempt.
        EXPECT_EQ(d->result(), 0);
        EXPECT_EQ(dm->rzIni.readString("access", "base"), file.path()) << "nothing written";
    }
}

TEST_F(Login, ASettingsFileThatCannotBeWrittenEndsTheProgram)
{
    dm->rzIni.setFileName(dir + "/no/such/folder/settings.ini");
    auto d = dialog("admin", "admin");
    // With no settings to read, the dialog offers its default host and base. They are replaced by
    // the test database so that the connection succeeds and the writing of the file is what fails.
    d->edHost->setText("");
    d->edBase->setText(file.path());
    // Shown first, because a dialog that was never shown would be invisible in any case and prove
    // nothing about closing.
    d->show();
    d->BitBtn1Click();
    EXPECT_EQ(messages, QStringList{"Не удается продолжить работу. Проверьте наличие прав пользователя на запись "
                                    "для каталога " +
                                    ProgramDir});
    EXPECT_FALSE(d->LoggedIn);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(CurSessionId, 0);
}

TEST_F(Login, ShowLoginDialogRunsModallyUntilTheOperatorIsIn)
{
    dm->rzIni.writeString("access", "uslogin", "admin");
    dm->rzIni.writeBool("access", "save_pswd", true);
    dm->rzIni.writeString("access", "uspswd", EncryptPassword("admin"));
    // Queued beforehand because ShowLoginDialog blocks. The timer fires once the dialog's event
    // loop runs, and by then frmAccess points at the dialog.
    QTimer::singleShot(0, [] { frmAccess->BitBtn1->click(); });
    EXPECT_TRUE(ShowLoginDialog()) << messages.join("\n").toStdString();
    EXPECT_EQ(CurOperId, 1);

    // "Выход" gives false (the main window then ends the program).
    QTimer::singleShot(0, [] { frmAccess->BitBtn3->click(); });
    EXPECT_FALSE(ShowLoginDialog());
    // The global must become null by the deletion itself, so that later code does not follow a
    // dangling pointer.
    delete frmAccess;
    EXPECT_EQ(frmAccess, nullptr);
}

TEST_F(Login, TheConnectionPanelFoldsOutBelowTheUserPanel)
{
    TfrmAccess d;
    d.show();
    // The height with the panel folded. The dialog has to grow by at least the panel's height and
    // then return to exactly this value, so repeated clicks do not make it creep.
    const int closed = d.height();
    d.RzCheckBox1->click();
    EXPECT_TRUE(d.RzPanel2->isVisible());
    EXPECT_GE(d.height(), closed + d.RzPanel2->height());
    d.RzCheckBox1->click();
    EXPECT_FALSE(d.RzPanel2->isVisible());
    EXPECT_EQ(d.height(), closed);
}

TEST_F(Login, ApplyToAllComponentsCopiesTheConnectionIntoTheSiblingFiles)
{
    // An unrelated key in each sibling file. It must still be there afterwards, which shows that
    // the files are edited and not written anew.
    for (const char* name : {"setup.ini", "messetup.ini", "backsetup.ini"}) {
        IniFile(ProgramDir + name).writeString("other", "keep", "1");
    }
    TfrmAccess d;
    d.FillFromSettings();
    d.edHost->setText("db1");
    d.edPort->setText("3051");
    d.edBase->setText("skudorvex");
    d.edLogin->setText("SYSDBA");
    d.edPasswd->setText("masterkey");
    d.RzButton1Click();
    EXPECT_EQ(messages, QStringList{"Параметры сохранены."});

    // Every file gets login and password, but the section name differs, and host, base and port
    // are left out of backsetup.ini. The last column says whether those three are expected.
    struct {
        QString file, section;
        bool server;
    } cases[] = {
        {"settings.ini", "access", true},
        {"setup.ini", "settings", true},
        {"messetup.ini", "settings", true},
        {"backsetup.ini", "Settings", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Opened afresh from its path, so the check does not lean on values held by the dialog's
        // own ini object.
        const IniFile ini(ProgramDir + c.file);
        EXPECT_EQ(ini.readString(c.section, "login"), "SYSDBA");
        EXPECT_EQ(DecryptPassword(ini.readString(c.section, "pswd")), "masterkey");
        EXPECT_EQ(ini.readString(c.section, "host"), c.server ? "db1" : "");
        EXPECT_EQ(ini.readString(c.section, "base"), c.server ? "skudorvex" : "");
        EXPECT_EQ(ini.readString(c.section, "port"), c.server ? "3051" : "");
        if (c.file != "settings.ini") {
            EXPECT_EQ(ini.readString("other", "keep"), "1");
        }
    }

    // The backup program is only told about the server administrator.
    QFile::remove(ProgramDir + "backsetup.ini");
    // With a login other than the administrator's the copy must pass this file by, so the old
    // value stays even though the button was used again.
    IniFile(ProgramDir + "backsetup.ini").writeString("Settings", "login", "sysdba");
    d.edLogin->setText("operator");
    d.RzButton1Click();
    EXPECT_EQ(IniFile(ProgramDir + "backsetup.ini").readString("Settings", "login"), "sysdba");
}

TEST_F(Login, AFailedCopyLeavesSettingsIniInCharge)
{
    // The failed copy is written to oper_log, which takes an open connection.
    dm->IBDB.connect();
    // A folder where setup.ini should be: it exists, yet cannot be written.
    QDir().mkpath(ProgramDir + "setup.ini");
    TfrmAccess d;
    d.FillFromSettings();
    d.edHost->setText("db2");
    d.RzButton1Click();
    EXPECT_EQ(messages,
              QStringList{"Не удается сохранить параметры. Проверьте наличие прав на запись в ini-файлы."});
    EXPECT_EQ(logRows("msg_type=3 and n_msg starting with 'frmAccess '"), 1);
    // The module's ini object has to name settings.ini again after the failure, or later settings
    // would go to the wrong file. The new host is already stored there: the failure with setup.ini
    // does not undo that part.
    EXPECT_EQ(dm->rzIni.fileName(), ProgramDir + "settings.ini");
    EXPECT_EQ(dm->rzIni.readString("access", "host"), "db2");
}

// The login against a Firebird server of the test's own on this machine.
TEST_F(Login, AgainstARealServer)
{
    FbServer server;
    QString why;
    // If no server can be started here, the test is skipped with the reason instead of failing.
    if (!server.start(testTempDir() + "/login-server", &why))
        SKIP_WITHOUT_PEER(why.toStdString());
    const QString sysdba = server.password;
    // A copy: the fixture's own connection holds the file through the
    // embedded engine, and the server wants it to itself.
    const QString base = server.root + "/login.fdb";
    ASSERT_TRUE(QFile::copy(file.path(), base));

    // Three stages in turn: the server refuses the connection, the connection works but the
    // operator's password is wrong, and both are right. The success comes last and is the only
    // one, so exactly one start row is expected in the log below.
    struct {
        QString dbPassword, usPassword, message;
        bool in;
    } cases[] = {
        {sysdba + "x", "admin", "Неверные параметры подключения к серверу БД (логин или пароль)", false},
        {sysdba, "adm", "Неверный пароль!", false},
        {sysdba, "admin", "Администратор, добро пожаловать в систему управления СКУД!", true},
    };
    for (const auto& c : cases) {
        messages.clear();
        auto d = dialog("admin", c.usPassword);
        d->edHost->setText("localhost");
        d->edPort->setText(QString::number(server.port));
        d->edBase->setText(base);
        d->edLogin->setText("SYSDBA");
        d->edPasswd->setText(c.dbPassword);
        d->BitBtn1Click();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(d->LoggedIn, c.in);
    }
    EXPECT_EQ(DM->IBDB.databaseName(), server.databaseName(base));
    EXPECT_EQ(readValue(DM->IBDB, "select count(*) from oper_log where n_msg='Старт'").toInt(), 1);
    // The server object goes at the end of this body, before the fixture is taken down, so the
    // connection is closed while the server still runs.
    DM->IBDB.disconnect();
}
