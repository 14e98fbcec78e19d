/*
 * Takes the operator from the login dialog to an open session. ShowLoginDialog fills the fields
 * from settings.ini, runs the dialog and returns LoggedIn. In between, BitBtn1Click connects DM's
 * shared database, saves the fields and calls OpenSession, which checks the operator and sets the
 * Cur* globals that describe him. A refusal or an error there clears those globals through
 * ResetSession and leaves the dialog open for another try. DM must exist before the dialog is
 * shown, because both the settings and the connection belong to it.
 */
#include "fmAccess.h"

#include "MessageBox.h"
#include "ModalRunner.h"
#include "fmDM.h"
#include "globalex.h"
#include "operlog.h"
#include "scrambler.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Set by ShowLoginDialog and cleared by the dialog's own destructor.
TfrmAccess* frmAccess = nullptr;

namespace {

// The hardware server and the setup program read the connection from this
// section of setup.ini; messetup.ini and backsetup.ini use theirs.
const char* const SetupIniSection = "settings";

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    SetComponentTag(l, 1);
    return l;
}

// The Qt parent owns the edit, so the form's pointers are not deleted by hand. With `password`
// only the display is masked: text() still returns the typed characters, which the saving and the
// password check use.
QLineEdit* edit(const QString& name, QWidget* parent, bool password = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

// Sorts the server's message by fixed English fragments, the first match winning; a text that
// matches none is shown whole after the general phrase. Host " srv1 " with port 3050 adds the line
// "Хост: srv1, порт: 3050", while a blank host adds nothing, as there is no server to name.
QString ConnectErrorText(const QString& serverMessage, const QString& host, int port)
{
    // Firebird 3 says "Unable to complete network request" where older
    // servers said "Operation aborted".
    if (serverMessage.contains("Operation aborted") || serverMessage.contains("Unable to complete network request")) {
        const QString text = QStringLiteral("Сервер БД не существует или недоступен.");
        if (host.trimmed().isEmpty())
            return text;
        return text + QStringLiteral("\nХост: %1, порт: %2").arg(host.trimmed()).arg(port);
    }
    if (serverMessage.contains("user name and password"))
        return QStringLiteral("Неверные параметры подключения к серверу БД (логин или пароль)");
    return QStringLiteral("Невозможно подключиться к серверу БД ") + serverMessage;
}

TfrmAccess::TfrmAccess(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAccess");
    setWindowTitle(QStringLiteral("Доступ"));
    setModal(true);

    auto* top = new QVBoxLayout(this);
    // Binds the window to its size hint: it cannot be dragged to another size, and it follows the
    // connection panel being shown or hidden.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* userPanel = new QFrame(this);
    userPanel->setObjectName("RzPanel1");
    auto* userForm = new QFormLayout(userPanel);
    userForm->addRow(captionLabel(QStringLiteral("Параметры пользователя:"), userPanel));
    edUsLogin = edit("edUsLogin", userPanel);
    // Longer than any login can be; the look-up compares at this length, so
    // a long typed text finds nobody instead of failing.
    edUsLogin->setMaxLength(1024);
    edUsPswd = edit("edUsPswd", userPanel, true);
    chbPswd = new QCheckBox(QStringLiteral("сохранить пароль"), userPanel);
    chbPswd->setObjectName("chbPswd");
    userForm->addRow(QStringLiteral("Пользователь:"), edUsLogin);
    userForm->addRow(QStringLiteral("Пароль:"), edUsPswd);
    userForm->addRow(QString(), chbPswd);
    top->addWidget(userPanel);

    RzPanel2 = new QFrame(this);
    RzPanel2->setObjectName("RzPanel2");
    auto* connForm = new QFormLayout(RzPanel2);
    connForm->addRow(captionLabel(QStringLiteral("Параметры подключения:"), RzPanel2));
    edHost = edit("edHost", RzPanel2);
    edPort = edit("edPort", RzPanel2);
    edBase = edit("edBase", RzPanel2);
    edLogin = edit("edLogin", RzPanel2);
    edPasswd = edit("edPasswd", RzPanel2, true);
    connForm->addRow(QStringLiteral("Сервер:"), edHost);
    connForm->addRow(QStringLiteral("Порт:"), edPort);
    connForm->addRow(QStringLiteral("База данных:"), edBase);
    connForm->addRow(QStringLiteral("Логин:"), edLogin);
    connForm->addRow(QStringLiteral("Пароль:"), edPasswd);
    RzButton1 = new QPushButton(QStringLiteral("Применить параметры  для всех компонентов СКД"), RzPanel2);
    RzButton1->setObjectName("RzButton1");
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then
    // take Enter over from BitBtn1.
    RzButton1->setAutoDefault(false);
    connForm->addRow(RzButton1);
    top->addWidget(RzPanel2);
    // Hidden fields still count: BitBtn1Click takes the connection from them whether or not the
    // panel was ever shown.
    RzPanel2->hide();

    auto* bottom = new QHBoxLayout;
    RzCheckBox1 = new QCheckBox(QStringLiteral("Показать параметры подключения"), this);
    RzCheckBox1->setObjectName("RzCheckBox1");
    BitBtn1 = new QPushButton(QStringLiteral("Подключиться"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn3 = new QPushButton(QStringLiteral("Выход"), this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setAutoDefault(false);
    // Enter in any edit connects.
    BitBtn1->setDefault(true);
    bottom->addWidget(RzCheckBox1);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn3);
    top->addLayout(bottom);

    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TfrmAccess::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmAccess::BitBtn3Click);
    connect(RzCheckBox1, &QCheckBox::clicked, this, &TfrmAccess::RzCheckBox1Click);
    ConnectGuarded(RzButton1, &QPushButton::clicked, this, &TfrmAccess::RzButton1Click);

    // Runs last, when all the child widgets exist for ApplyTheme.
    FormCreate();
}

TfrmAccess::~TfrmAccess()
{
    // Without this ShowLoginDialog would go on using a deleted dialog. The comparison keeps
    // another instance from clearing a pointer that is not its own.
    if (frmAccess == this)
        frmAccess = nullptr;
}

void TfrmAccess::FormCreate()
{
    ApplyTheme(this);
}

// Called before each showing, so whatever was typed and not saved in an earlier one is replaced by
// the stored values.
void TfrmAccess::FillFromSettings()
{
    const TAccessSettings a = ReadAccessSettings(DM->rzIni);
    edHost->setText(a.host);
    edPort->setText(QString::number(a.port));
    edBase->setText(a.base);
    edLogin->setText(a.login);
    edUsLogin->setText(a.uslogin);
    chbPswd->setChecked(a.savePswd);
    edPasswd->setText(DecryptPassword(a.pswd));
    // The file may still hold an old password while save_pswd is off; the field then stays empty
    // and the operator has to type it.
    edUsPswd->setText(a.savePswd ? DecryptPassword(a.uspswd) : QString());
}

// In each line the write stands before `&& ok`, so a failed key does not stop the later ones from
// being written, yet the result stays false. A port that is blank or not a number is written as 0,
// which is what toInt gives.
bool TfrmAccess::WriteAccessSettings(IniFile& ini) const
{
    bool ok = ini.writeString("access", "host", edHost->text());
    ok = ini.writeInteger("access", "port", edPort->text().trimmed().toInt()) && ok;
    ok = ini.writeString("access", "base", edBase->text()) && ok;
    ok = ini.writeString("access", "login", edLogin->text()) && ok;
    ok = ini.writeString("access", "uslogin", edUsLogin->text()) && ok;
    ok = ini.writeBool("access", "save_pswd", chbPswd->isChecked()) && ok;
    ok = ini.writeString("access", "pswd", EncryptPassword(edPasswd->text())) && ok;
    // Unticking "сохранить пароль" leaves the stored one alone; it is simply
    // not used at the next start.
    if (chbPswd->isChecked())
        ok = ini.writeString("access", "uspswd", EncryptPassword(edUsPswd->text())) && ok;
    return ok;
}

// Writes the connection login and password, and with `withServer` also the host, port and base;
// without it those keys of the file stay as they are. The operator's own login and password are
// not passed on to sibling files.
bool TfrmAccess::WriteSiblingSettings(IniFile& ini, const QString& section, bool withServer) const
{
    bool ok = true;
    if (withServer) {
        ok = ini.writeString(section, "host", edHost->text()) && ok;
        ok = ini.writeInteger(section, "port", edPort->text().trimmed().toInt()) && ok;
        ok = ini.writeString(section, "base", edBase->text()) && ok;
    }
    ok = ini.writeString(section, "login", edLogin->text()) && ok;
    ok = ini.writeString(section, "pswd", EncryptPassword(edPasswd->text())) && ok;
    return ok;
}

// The order matters: the settings are saved only after the connection has succeeded, so wrong
// parameters do not replace working ones. They are saved before the operator is checked, so a
// refused login name is still the one offered next time.
void TfrmAccess::BitBtn1Click()
{
    // Lets queued events, repaints among them, run before the calls below hold up the event loop.
    QCoreApplication::processEvents();
    dbkit::Database& db = DM->IBDB;
    // An attempt whose operator was refused leaves the database connected; the parameters below
    // need a connection of their own.
    if (db.isConnected())
        db.disconnect();
    // Settings that could not be read are not the defaults: connecting with
    // those would only blame the login or the password.
    if (const QString problem = DM->rzIni.problem(); !problem.isEmpty()) {
        ShowMessage(problem, MessageKind::Error);
        return;
    }

    db.setDatabaseName(DatabaseNameFor(edHost->text(), edPort->text().trimmed().toInt(), edBase->text(), ProgramDir));
    db.setUserName(edLogin->text());
    db.setPassword(edPasswd->text());
    db.setRole("rorvex");
    try {
        db.connect();
    } catch (const dbkit::DbError& e) {
        ShowMessage(ConnectErrorText(e.message(), edHost->text(), edPort->text().trimmed().toInt()),
                    MessageKind::Error);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = WriteAccessSettings(DM->rzIni);
    QApplication::restoreOverrideCursor();
    // The database has accepted the connection, but the login goes no further without a writable
    // settings file: the dialog closes as rejected instead of waiting for another try.
    if (!saved) {
        ShowMessage(QStringLiteral("Не удается продолжить работу. Проверьте наличие прав пользователя на запись "
                                   "для каталога ") +
                        ProgramDir,
                    MessageKind::Error);
        LoggedIn = false;
        reject();
        return;
    }

    try {
        if (!OpenSession())
            return;
    } catch (const std::exception& e) {
        // A database error carries its text in message(); any other exception gives what(), read
        // as UTF-8.
        const auto* dbError = dynamic_cast<const dbkit::DbError*>(&e);
        const QString text = dbError ? dbError->message() : QString::fromUtf8(e.what());
        // The exception may have come between open() and close() in OpenSession, and quDS is
        // shared, so it must not stay open.
        DM->quDS.close();
        ShowMessage(QStringLiteral("Ошибка подключения к базе данных:\r\n") + text, MessageKind::Error);
        // Logged before ResetSession, while the session and operator ids set so far still stand.
        AddOperLog(olError, objectName() + " " + text, WorkstationName);
        ResetSession();
        return;
    }
    // The one place where LoggedIn becomes true.
    LoggedIn = true;
    accept();
}

// Finds the operator by login, compares the password, then fills the globals and logs the start.
// Refusals return false with the globals reset; exceptions are left to BitBtn1Click, which does
// the same cleaning up.
bool TfrmAccess::OpenSession()
{
    WorkstationName = MakeWorkstationName(QHostInfo::localHostName());
    // Drawn before the operator is known, so a refused attempt uses up a number too.
    CurSessionId = DM->IBDB.genId("SESSION_ID_GEN", 1);

    dbkit::DataSet& ds = DM->quDS;
    ds.close();
    // The join is an inner one: an operator whose profile row is missing is not found at all and
    // gets the "Пользователь не существует!" refusal. Should several rows share a login, the
    // ordering makes the lowest oper_id the one that is checked.
    ds.setSelectSql("select o.oper_id, o.oper_name, p.level_dep, p.level_reader, o.prof_id, o.pswd  from opers o "
                    "join oper_profiles p on o.prof_id=p.prof_id where o.login=cast(:login as varchar(1024)) "
                    "and o.deleted='N' "
                    "order by o.oper_id");
    ds.params().clear();
    ds.setParam("login", edUsLogin->text());
    ds.open();
    ds.first();

    // Returns false so that each check can end with `return refuse(...)`. The dataset is closed
    // and the globals are cleared here, which lets the checks below set them before the last
    // refusal is ruled out.
    const auto refuse = [&](const QString& message) {
        ShowMessage(message, MessageKind::Warning);
        LoggedIn = false;
        ds.close();
        ResetSession();
        return false;
    };
    if (ds.eof())
        return refuse(QStringLiteral("Пользователь не существует!"));
    // The stored text is unscrambled and compared exactly, letter case included.
    if (DecryptPassword(ds.field("pswd").toString()) != edUsPswd->text())
        return refuse(QStringLiteral("Неверный пароль!"));

    CurOperId = ds.field("oper_id").toInt();
    CurProfId = ds.field("prof_id").toInt();
    const QVariant levelDep = ds.field("level_dep");
    // Operator 1 does not need levels in his profile, since he is given "A" for both below; the
    // others cannot work without level_dep.
    if (levelDep.isNull() && CurOperId > 1)
        return refuse(QStringLiteral("Привилегии пользователя не найдены. Обратитесь к администратору СКУД."));
    if (CurOperId == 1) {
        CurLevelDep = "A";
        CurLevelReader = "A";
    } else {
        // Only the first character counts: a stored "AB" becomes "A". A null level_reader is not
        // refused and gives an empty level.
        CurLevelDep = levelDep.toString().left(1);
        CurLevelReader = ds.field("level_reader").toString().left(1);
    }
    // Put together while the row is still open, but shown only after the start is logged and the
    // workstation switches are read.
    const QString greeting =
        ds.field("oper_name").toString() + QStringLiteral(", добро пожаловать в систему управления СКУД!");
    ds.close();

    AddOperLog(olStart, QStringLiteral("Старт"), WorkstationName);
    ReadWorkstationSwitches(DM->rzIni);
    ShowMessage(greeting);
    return true;
}

// WorkstationName is left alone, since it does not depend on the operator.
void TfrmAccess::ResetSession()
{
    // A refused attempt opens no session: nothing may later be logged as
    // this operator's, and a shutdown from here logs no "Стоп". The next
    // attempt takes a new session id.
    CurOperId = 0;
    CurProfId = 0;
    CurLevelDep.clear();
    CurLevelReader.clear();
    CurSessionId = 0;
}

void TfrmAccess::BitBtn3Click()
{
    LoggedIn = false;
    reject();
}

void TfrmAccess::closeEvent(QCloseEvent* e)
{
    LoggedIn = false;
    QDialog::closeEvent(e);
}

void TfrmAccess::RzCheckBox1Click()
{
    // The layout keeps the dialog at its content's size, so it grows and
    // shrinks by the panel's height.
    RzPanel2->setVisible(RzCheckBox1->isChecked());
    adjustSize();
}

// Saves the fields to settings.ini and to those sibling files that already exist; a missing one is
// not created. Nothing is connected first, so the parameters are stored untested.
void TfrmAccess::RzButton1Click()
{
    // Each sibling file has an accessor of its own, so settings.ini is never
    // left pointing at another program's file.
    QString failed;
    // The write has already run when its result arrives here, so one failure does not keep the
    // other files from being written. Only the first failed file is kept for the log: if
    // settings.ini and setup.ini both fail, settings.ini is named.
    const auto write = [&failed](bool ok, const QString& file) {
        if (!ok && failed.isEmpty())
            failed = file;
    };
    write(WriteAccessSettings(DM->rzIni), DM->rzIni.fileName());
    const QString setupIni = ProgramDir + "setup.ini";
    if (QFile::exists(setupIni)) {
        IniFile ini(setupIni);
        write(WriteSiblingSettings(ini, SetupIniSection, true), setupIni);
    }
    const QString mesSetupIni = ProgramDir + "messetup.ini";
    if (QFile::exists(mesSetupIni)) {
        IniFile ini(mesSetupIni);
        write(WriteSiblingSettings(ini, "settings", true), mesSetupIni);
    }
    const QString backSetupIni = ProgramDir + "backsetup.ini";
    // This file is touched only when the login is sysdba in any letter case, and it receives just
    // the login and password.
    if (edLogin->text().toLower() == QLatin1String("sysdba") && QFile::exists(backSetupIni)) {
        IniFile ini(backSetupIni);
        write(WriteSiblingSettings(ini, "Settings", false), backSetupIni);
    }
    if (failed.isEmpty()) {
        ShowMessage(QStringLiteral("Параметры сохранены."));
        return;
    }
    ShowMessage(QStringLiteral("Не удается сохранить параметры. Проверьте наличие прав на запись в ini-файлы."),
                MessageKind::Error);
    AddOperLog(olError, objectName() + " " + QStringLiteral("Cannot write ") + failed, WorkstationName);
}

bool ShowLoginDialog()
{
    if (!frmAccess)
        frmAccess = new TfrmAccess;
    // The dialog is kept between calls, so the flag may still be true from an earlier login.
    frmAccess->LoggedIn = false;
    frmAccess->FillFromSettings();
    RunModal(frmAccess);
    return frmAccess->LoggedIn;
}
