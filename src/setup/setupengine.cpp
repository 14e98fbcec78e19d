#include "setupengine.h"

#include "accountrights.h"
#include "IniFile.h"
#include "chosenfile.h"
#include "datafolder.h"
#include "dbcreate.h"
#include "dbkit.h"
#include "machinestore.h"
#include "readerframes.h"
#include "safefolder.h"
#include "scrambler.h"
#include "serialdevices.h"
#include "sharedfiles.h"
#include "systemerror.h"
#include "setupstate.h"
#include "setupstore.h"
#include "tokencodes.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ORVEX_VERSION
#define ORVEX_VERSION "0.0.0"
#endif

namespace {

// The client library's code for a refused user name or password.
constexpr long kIscLogin = 335544472L;
// Its codes for a connection it could not make, and for one whose other end
// did not speak as a server.
constexpr long kNetworkError = 335544721L, kConnectFailed = 335544722L, kRejected = 335544421L,
               kReadFailed = 335544726L, kWriteFailed = 335544727L;

bool otherProgramAnswered(const dbkit::DbError& e)
{
    return e.hasCode(kRejected) || e.hasCode(kReadFailed) || e.hasCode(kWriteFailed);
}

QString adminFailure() { return QStringLiteral("Не удается изменить пароль администратора"); }

// Writes a whole file at once: it is either the new text or still the old.
// ownLevels: the folders of the file that are the setup's (MakeFolders).
QString writeWholeFile(const QString& file, const QByteArray& data, QFileDevice::Permissions perms,
                       int ownLevels = 0)
{
    const QString dir = QFileInfo(file).absolutePath();
    if (const QString why = MakeFolders(dir, 0755, ownLevels); !why.isEmpty())
        return QString("Не удается создать каталог %1: %2").arg(dir, why);
    // The mode is the file's before its first byte, whatever the umask: no
    // other account may open it for writing in between.
    if (const QString error = WriteWholeFile(file,
                                             [&](QFileDevice& f) {
                                                 return f.setPermissions(perms) &&
                                                     f.write(data) == data.size();
                                             });
        !error.isEmpty())
        return error;
    QFile::setPermissions(file, perms);
    return {};
}

constexpr QFileDevice::Permissions kReadable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kExecutable =
    kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// A desktop entry's value: the desktop-entry format's escapes for the few
// characters that have them.
QString desktopValue(const QString& text)
{
    QString s = text;
    s.replace('\\', "\\\\").replace('\n', "\\n").replace('\t', "\\t");
    return s;
}

// A program path in a desktop entry's Exec line, quoted as that line wants.
QString execQuoted(const QString& path)
{
    QString s = path;
    for (const char* c : {"\\", "\"", "`", "$"})
        s.replace(QLatin1String(c), QStringLiteral("\\") + QLatin1String(c));
    return "\"" + s + "\"";
}

// The menu item and the desktop shortcut of the workstation: one desktop
// entry, which the menu files into its group by the category it adds.
QString shortcutEntry(const QString& installDir)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
        desktopValue(MenuItemName) +
        "\n"
        "Exec=" +
        execQuoted(installDir + "/" + ManagerProgram) +
        "\n"
        "Path=" +
        desktopValue(installDir) +
        "\n"
        "Icon=" +
        desktopValue(installDir + "/orvex.svg") +
        "\n"
        "Terminal=false\n";
}

QString readSysdbaPasswordFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto m = QRegularExpression("^ISC_PASSWORD=\"?([^\"\\n]*)\"?", QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool isLoginRefused(const dbkit::DbError& e)
{
    return e.hasCode(kIscLogin) || e.message().contains("user name and password");
}

// What the server (or the client on its way) answered, said in Russian,
// the server's own words in brackets.
QString serverFailure(const dbkit::DbError& e)
{
    constexpr long kIoError = 335544344L, kNoPermission = 335544352L;
    QString why = "сервер БД сообщил об ошибке";
    if (otherProgramAnswered(e))
        why = "на порту сервера БД отвечает другая программа";
    else if (e.hasCode(kNetworkError))
        why = "нет связи с сервером БД";
    else if (isLoginRefused(e))
        why = "сервер БД не принял имя пользователя или пароль";
    else if (e.hasCode(kIoError))
        why = "сервер БД не может открыть или создать файл базы данных";
    else if (e.hasCode(kNoPermission))
        why = "недостаточно прав на сервере БД";
    return QString("%1 (%2)").arg(why, e.reason().simplified());
}

} // namespace

QString TSetupPaths::desktop() const
{
    if (!desktopDir.isEmpty())
        return desktopDir;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString TSetupPaths::media(const QString& name) const
{
    const QString own = dataDir + "/" + name;
    if (builtIn.isEmpty() || QFileInfo::exists(own))
        return own;
    const QString carried = builtIn + "/" + name;
    return QFileInfo::exists(carried) ? carried : own;
}

TSetupPaths TSetupPaths::ForThisProgram()
{
    TSetupPaths p;
    const QString exe = QCoreApplication::applicationDirPath();
    p.sourceDir = exe;
    p.dataDir = exe;
    // Copied anywhere, the program still has what it installs.
    p.builtIn = BuiltInMedia;
    p.dbScriptsDir = BuiltInMedia + "/db";
    for (const QString& c : {exe + "/db", exe + "/../db", exe + "/../../db", exe + "/../share/orvex/db"}) {
        if (QFileInfo::exists(c + "/schema")) {
            p.dbScriptsDir = QDir(c).canonicalPath();
            p.dataDir = QFileInfo(p.dbScriptsDir).absolutePath();
            break;
        }
    }
    return p;
}

TProcessResult TSystemRunner::run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                                  int timeoutMs)
{
    TProcessResult r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted()) {
        r.output = p.errorString();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = QString::fromLocal8Bit(p.readAll()) + "\n" + p.errorString();
        return r;
    }
    r.started = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return r;
}

TSetupChoices TSetupChoices::FromSetupState()
{
    TSetupChoices c;
    c.installDir = InstallDir;
    c.backupDir = BackupDir;
    c.installDatabase = InstallDatabase;
    c.installWorkstation = InstallWorkstation;
    c.readerPort = SetupReaderPort;
    c.readerOn = SetupReaderOn;
    c.ownProtocol = SetupOwnProtocol;
    c.readerConfirm = SetupReaderConfirm;
    c.readerDevice = SetupReaderDevice;
    c.serverAddress = SetupServerAddress;
    return c;
}

QString LocalServerHost(const QString& serverAddress)
{
    return serverAddress.isEmpty() ? QStringLiteral("localhost") : serverAddress;
}

QString FirebirdConfWithBindAddress(const QString& text, const QString& address)
{
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QRegularExpression active("^\\s*RemoteBindAddress\\s*=", QRegularExpression::CaseInsensitiveOption);
    const QString line = "RemoteBindAddress = " + address;
    bool set = false;
    for (QString& l : lines) {
        if (!active.match(l).hasMatch())
            continue;
        if (!address.isEmpty() && !set) {
            l = line;
            set = true;
        } else {
            l = "#" + l;
        }
    }
    if (!address.isEmpty() && !set)
        lines << line;
    return lines.isEmpty() ? text : lines.join('\n') + '\n';
}

QString BindAddressIn(const QString& text)
{
    const QRegularExpression active("^\\s*RemoteBindAddress\\s*=\\s*(.*?)\\s*$",
                                    QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : text.split('\n'))
        if (const QRegularExpressionMatch m = active.match(line); m.hasMatch())
            return m.captured(1);
    return QString();
}

QStringList MachineAddresses()
{
    QStringList v4, v6;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.isLinkLocal())
            continue;
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            v4 << a.toString();
        else if (a.protocol() == QAbstractSocket::IPv6Protocol)
            v6 << a.toString();
    }
    return v4 + v6;
}

bool ReachableHostName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& a : info.addresses())
        if (!a.isLoopback())
            return true;
    return false;
}

bool IsLatinPassword(const QString& password)
{
    static const QRegularExpression latin("^[A-Za-z0-9]*$");
    return latin.match(password).hasMatch();
}

QStringList UnknownAccounts(const QStringList& accounts)
{
    QStringList unknown;
    for (const QString& account : accounts) {
        const QString name = account.trimmed();
        if (!name.isEmpty() && !::getpwnam(name.toLocal8Bit().constData()) && !unknown.contains(name))
            unknown << name;
    }
    return unknown;
}

QStringList GroupMembers(TProcessRunner& runner, const QString& group)
{
    // name:password:gid:member,member
    const TProcessResult r = runner.run("getent", {"group", group});
    if (!r.ok())
        return {};
    const QStringList fields = r.output.trimmed().section('\n', 0, 0).split(':');
    return fields.size() < 4 ? QStringList() : fields[3].split(',', Qt::SkipEmptyParts);
}

QString DatabaseScriptsProblem(const QString& dbDir)
{
    // The folders DatabaseScriptFolders takes, said here in Russian.
    for (const QString& f : {QString("schema"), QString("procedures"), QString("data")}) {
        const QString dir = dbDir + "/" + f;
        if (!QFileInfo(dir).isDir()) {
            if (f != "schema")
                continue;
            return QString("Не найдены сценарии базы данных: нет каталога %1").arg(dir);
        }
        if (ScriptsIn(dir).isEmpty())
            return QString("Не найдены сценарии базы данных: в каталоге %1 нет файлов *.sql").arg(dir);
    }
    return {};
}

QString InvokingAccount()
{
    const QString sudo = qEnvironmentVariable("SUDO_USER");
    if (!sudo.isEmpty() && sudo != "root")
        return sudo;
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    if (ok && uid != 0)
        if (const passwd* pw = ::getpwuid(uid))
            return QString::fromLocal8Bit(pw->pw_name);
    return {};
}

QString DatabasesConfWithAlias(const QString& text, const QString& alias, const QString& file)
{
    const QString line = alias + " = " + file;
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QRegularExpression own("^\\s*" + QRegularExpression::escape(alias) + "\\s*=",
                                 QRegularExpression::CaseInsensitiveOption);
    bool found = false;
    for (QString& l : lines) {
        if (own.match(l).hasMatch()) {
            l = line;
            found = true;
        }
    }
    if (!found)
        lines << line;
    return lines.join('\n') + '\n';
}

int ProgramVersionNumber(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return -1111;
    // The programs the setup ships are built with it, from one version.
    const QStringList parts = QString(ORVEX_VERSION).split('.');
    const auto part = [&](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    return part(0) * 1000 + part(1) * 100 + part(2) * 10 + part(3);
}

QString MakeFolders(const QString& folder, int mode, int ownLevels)
{
    const auto failed = [](const QString& path, int error) {
        return error == EACCES || error == EPERM ? QString("%1: нет прав").arg(path)
                                                 : QString("%1: %2").arg(path, SystemErrorText(error));
    };
    const QStringList parts = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).split('/', Qt::SkipEmptyParts);
    QString path;
    for (int i = 0; i < parts.size(); ++i) {
        path += "/" + parts[i];
        const QByteArray name = QFile::encodeName(path);
        const mode_t want = i == parts.size() - 1 ? mode_t(mode) : mode_t(0755);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0) {
            if (errno != ENOENT)
                return failed(path, errno);
            // mkdir takes no more than want, whatever the umask; chmod then
            // gives what the umask took away.
            if (::mkdir(name.constData(), want) == 0) {
                if (::chmod(name.constData(), want) != 0)
                    return failed(path, errno);
                continue;
            }
            if (errno != EEXIST || ::stat(name.constData(), &st) != 0)
                return failed(path, errno);
        }
        if (!S_ISDIR(st.st_mode))
            return QString("%1 - не каталог").arg(path);
        const bool own = i >= parts.size() - ownLevels;
        if (own && st.st_uid == ::geteuid() && !(st.st_mode & S_ISVTX) && (st.st_mode & 022) &&
            ::chmod(name.constData(), st.st_mode & 07777 & ~mode_t(022)) != 0)
            return failed(path, errno);
    }
    return {};
}

QString RootFolderProblem(const QString& folder)
{
    const QString why = OthersMayChangeFolder(folder);
    if (why.isEmpty())
        return {};
    return QString("Каталог %1 не подходит: %2. В нем от имени root работают программа установки и еженедельное "
                   "резервное копирование, поэтому изменять его и каталоги над ним должен только root. Выберите "
                   "другой каталог или закройте этот для записи всем, кроме root.")
        .arg(folder, why);
}

// A folder root works in, held by its descriptor; a link of root's on the
// way is followed (RootFolderProblem asked where it leads).
static TSafeFolder rootsFolder(const QString& dir)
{
    const QString real = QFileInfo(dir).canonicalFilePath();
    return TSafeFolder(real.isEmpty() ? dir : real);
}

// The backup folder, found or made, held by its descriptor: the backups
// hold every employee, card and the operators' passwords. One that another
// account could write is refused as it is (RootFolderProblem): closed
// afterwards, it would keep whatever he laid there. One made now is root's
// alone. Empty, or why not.
static QString openBackupFolder(const QString& dir, TSafeFolder* folder)
{
    if (const QString why = RootFolderProblem(dir); !why.isEmpty())
        return why;
    if (const QString why = MakeFolders(dir, 0700, 0); !why.isEmpty())
        return QString("Не удается создать каталог %1: %2").arg(dir, why);
    *folder = rootsFolder(dir);
    return folder->ok() ? QString() : folder->problem();
}

QString CopyItem(const QString& source, const QString& dest)
{
    const QFileInfo si(source);
    if (!si.exists())
        return QString("Не найден файл %1").arg(source);
    const QString& target = dest;
    // A link at the name is replaced, never followed: in the install folder
    // one leads into the operators' folder (the settings), and one laid
    // while an earlier run left the folder open may lead anywhere.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target))
        return QString("Не удается удалить ссылку %1").arg(target);
    if (si.isDir()) {
        // A folder that is there already may have been left open (help/,
        // Snd/ of an earlier run): what another account could lay in it, a
        // file root writes would go through.
        if (QFileInfo(target).isDir())
            if (const QString why = RootFolderProblem(target); !why.isEmpty())
                return why;
        if (!QDir().mkpath(target))
            return QString("Не удается создать каталог %1").arg(target);
        // What the setup installs is for every account to read, whatever
        // the umask it was started with.
        if (::chmod(QFile::encodeName(target).constData(), 0755) != 0)
            return QString("Не удается открыть каталог %1: %2").arg(target, SystemErrorText(errno));
        const QDir sd(source);
        for (const QFileInfo& e : sd.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString sub = QDir(target).filePath(e.fileName());
            if (const QString error = CopyItem(e.absoluteFilePath(), sub); !error.isEmpty())
                return error;
        }
        return {};
    }
    if (QFileInfo(target).isDir())
        return QString("Не удается заменить каталог %1 файлом").arg(target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QString("Не удается создать каталог %1").arg(QFileInfo(target).absolutePath());
    // Through a temporary file, so that a failed copy leaves the old file.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString("Не удается прочитать %1: %2").arg(source, in.errorString());
    QString readError;
    const QString error = WriteWholeFile(target, [&](QFileDevice& out) {
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty() && in.error() != QFileDevice::NoError) {
                readError = in.errorString();
                return false;
            }
            if (out.write(block) != block.size())
                return false;
        }
        return true;
    });
    if (!readError.isEmpty())
        return QString("Не удается прочитать %1: %2").arg(source, readError);
    if (!error.isEmpty())
        return QString("Не удается записать %1: %2").arg(target, error);
    // A file from a read-only medium must be writable once installed; a
    // program stays one, and every account may read what is installed.
    QFile::setPermissions(target, (si.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) ? kExecutable
                                                                                                     : kReadable);
    return {};
}

TSetupEngine::TSetupEngine(TSetupPaths paths, TProcessRunner& runner, TSetupChoices choices)
    : paths_(std::move(paths)), runner_(runner), choices_(std::move(choices))
{
}

QString TSetupEngine::CheckPasswords(const QString& account, const QString& accountConfirm, const QString& admin,
                                     const QString& adminConfirm)
{
    if (account.isEmpty())
        return "Не указан пароль учетной записи СКУД";
    if (accountConfirm != account)
        return "Пароли не совпадают. Уточните.";
    if (admin.isEmpty())
        return "Не указан пароль администратора";
    if (adminConfirm != admin)
        return "Пароли не совпадают. Уточните.";
    return {};
}

QString TSetupEngine::workstationHost() const
{
    // The server installed here is reached where it takes connections.
    return choices_.installDatabase ? LocalServerHost(choices_.serverAddress) : choices_.host;
}

QString TSetupEngine::remoteName(const QString& host, const QString& base) const
{
    return dbkit::serverDatabaseName(host, paths_.serverPort, base);
}

TStepResult TSetupEngine::fileFailure(const QString& file, const QString& why) const
{
    return TStepResult::fail(QString("Не удается записать %1: %2").arg(file, why));
}

TStepResult TSetupEngine::RecordInstallPath()
{
    TSetupStore store(paths_.at(paths_.setupStore));
    // What an earlier setup recorded in the operators' machine store moves
    // to root's own, once; the operators keep only what they write. Their
    // folder is read and written through its descriptor.
    const QFileInfo machine(paths_.at(paths_.machineStore));
    TDataFolder data(machine.absolutePath());
    if (data.ok() && !MoveSetupValues(data, machine.fileName(), store))
        return fileFailure(QFileInfo::exists(store.fileName()) ? machine.filePath() : store.fileName(), "нет доступа");
    if (!store.writeString(MachineValues::Path, choices_.installDir))
        return fileFailure(store.fileName(), "нет доступа");
    return TStepResult::done();
}

TStepResult TSetupEngine::CopyCommonFiles()
{
    // The folder holds the program the backup runs as root: one another
    // account could write is refused as it is, and one made now is closed.
    if (const QString why = RootFolderProblem(choices_.installDir); !why.isEmpty())
        return TStepResult::fail(why);
    if (const QString why = MakeFolders(choices_.installDir, 0755, 0); !why.isEmpty())
        return TStepResult::fail(QString("Не удается создать каталог %1: %2").arg(choices_.installDir, why));
    if (const QString e = CopyItem(paths_.media("help"), choices_.installDir + "/help"); !e.isEmpty())
        return TStepResult::fail(e);
    return TStepResult::done();
}

QString TSetupEngine::ensurePackage(const QString& package, const QStringList& programs) const
{
    for (const QString& program : programs)
        if (QFileInfo(paths_.at(program)).isExecutable())
            return {};
    const TProcessResult q = runner_.run("dpkg-query", {"-W", "-f=${Status}", package});
    if (q.ok() && q.output.contains("install ok installed"))
        return {};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DEBIAN_FRONTEND", "noninteractive");
    const TProcessResult r = runner_.run("apt-get", {"install", "-y", "--no-install-recommends", package}, env);
    if (r.ok())
        installedPackages_ << package;
    return r.ok() ? QString() : (r.output.isEmpty() ? QString("apt-get: код %1").arg(r.exitCode) : r.output.right(2000));
}

TStepResult TSetupEngine::InstallServerPackage()
{
    if (const QString why = ensurePackage(paths_.serverPackage); !why.isEmpty())
        return TStepResult::fail(
            QString("Не удается установить сервер базы данных (%1):\n%2").arg(paths_.serverPackage, why));
    return TStepResult::done();
}

TStepResult TSetupEngine::editConfigFile(const QString& file, const std::function<QString(const QString&)>& edit,
                                         bool* changed) const
{
    QString text;
    if (QFile f(file); f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            return fileFailure(file, f.errorString());
        text = QString::fromUtf8(f.readAll());
    }
    const QString next = edit(text);
    if (changed)
        *changed = next != text;
    if (next == text)
        return TStepResult::done();
    const QString error = writeWholeFile(file, next.toUtf8(), kReadable);
    return error.isEmpty() ? TStepResult::done() : fileFailure(file, error);
}

TStepResult TSetupEngine::WriteDatabaseAlias()
{
    return editConfigFile(paths_.databasesConf(), [this](const QString& text) {
        return DatabasesConfWithAlias(text, DatabaseAlias, paths_.database());
    });
}

TStepResult TSetupEngine::CreateBackupFolder()
{
    TSafeFolder folder;
    if (const QString why = openBackupFolder(choices_.backupDir, &folder); !why.isEmpty())
        return TStepResult::fail(why);
    return TStepResult::done();
}

TStepResult TSetupEngine::CopyBackupProgram()
{
    if (const QString why = RootFolderProblem(choices_.installDir); !why.isEmpty())
        return TStepResult::fail(why);
    // The weekly backup is the setup program itself, run with --backup.
    const QString e = CopyItem(paths_.sourceDir + "/" + SetupProgram, choices_.installDir + "/" + SetupProgram);
    return e.isEmpty() ? TStepResult::done() : TStepResult::fail(e);
}

TStepResult TSetupEngine::RecordDatabaseValues()
{
    TSetupStore store(paths_.at(paths_.setupStore));
    const QString backup = choices_.installDir + "/" + SetupProgram;
    const int versBD = IniFile(paths_.dataDir + "/bd.ini").readInteger("Settings", "db", 1);
    bool ok = store.writeInteger(MachineValues::BD, choices_.installDatabase ? 1 : 0);
    ok = store.writeInteger(MachineValues::VersBD, versBD) && ok;
    ok = store.writeString(MachineValues::OrvexBackup, backup) && ok;
    ok = store.writeInteger(MachineValues::VersOrvexBackup, ProgramVersionNumber(backup)) && ok;
    return ok ? TStepResult::done() : fileFailure(store.fileName(), "нет доступа");
}

TStepResult TSetupEngine::ScheduleBackup()
{
    const QString command = execQuoted(choices_.installDir + "/" + SetupProgram) + " --backup " +
        execQuoted(choices_.installDir + "/backsetup.ini");
    const auto failed = [](const QString& why) {
        return TStepResult::fail("Не удается создать задание резервного копирования:\n" + why);
    };
    if (QFileInfo(paths_.at(paths_.systemdRunDir)).isDir()) {
        const QString dir = paths_.at(paths_.systemdUnitDir);
        const QString service = "[Unit]\n"
                                "Description=Orvex weekly database backup\n"
                                "After=" +
            paths_.serverService +
            ".service\n\n"
            "[Service]\n"
            "Type=oneshot\n"
            "ExecStart=" +
            command + "\n";
        const QString timer = "[Unit]\n"
                              "Description=Orvex weekly database backup\n\n"
                              "[Timer]\n"
                              "OnCalendar=Fri *-*-* 18:00:00\n\n"
                              "[Install]\n"
                              "WantedBy=timers.target\n";
        if (const QString e = writeWholeFile(dir + "/orvex-backup.service", service.toUtf8(), kReadable); !e.isEmpty())
            return failed(e);
        if (const QString e = writeWholeFile(dir + "/orvex-backup.timer", timer.toUtf8(), kReadable); !e.isEmpty())
            return failed(e);
        for (const QStringList& args :
             {QStringList{"daemon-reload"}, QStringList{"enable", "--now", "orvex-backup.timer"}}) {
            const TProcessResult r = runner_.run("systemctl", args);
            if (!r.ok())
                return failed("systemctl " + args.join(' ') + ": " + r.output);
        }
        return TStepResult::done();
    }
    // Without systemd: cron, which reads its folder by itself - where a cron
    // daemon is installed and running, which a machine without systemd need
    // not have.
    const QString noCron = QString("резервное копирование по расписанию выполняет служба %1 (пакет %2), ")
                               .arg(paths_.cronService, paths_.cronPackage);
    if (const QString why = ensurePackage(paths_.cronPackage, paths_.cronDaemons); !why.isEmpty())
        return failed(noCron + "но ее не удается установить. Установите пакет " + paths_.cronPackage +
                      " и запустите установку снова.\n" + why);
    const QString entry = "# Orvex weekly database backup, Fridays at 18:00\n"
                          "0 18 * * 5 root " +
        command + "\n";
    const QString file = paths_.at(paths_.cronDir) + "/orvex-backup";
    if (const QString e = writeWholeFile(file, entry.toUtf8(), kReadable); !e.isEmpty())
        return failed(file + ": " + e);
    if (const TProcessResult r = runner_.run("service", {paths_.cronService, "start"}); !r.ok())
        return failed(noCron + "но она не запускается (service " + paths_.cronService + " start).\n" + r.output);
    return TStepResult::done();
}

TStepResult TSetupEngine::ConfigureServerAddress()
{
    bool changed = false;
    const TStepResult r = editConfigFile(
        paths_.firebirdConf(),
        [this](const QString& text) { return FirebirdConfWithBindAddress(text, choices_.serverAddress); }, &changed);
    // The server reads its configuration when it starts.
    if (r.ok && changed)
        restartServer_ = true;
    return r;
}

namespace {

// What answers on the server's port.
enum class TPortAnswer { Nobody, Server, OtherProgram };

// Asks the server itself, as a client does: an attachment that the server
// refuses for its credentials is still the server answering. Something
// else holding the port answers in no way the client takes; a port nobody
// listens on refuses the connection. words: what the client said.
TPortAnswer askServer(const QString& host, int port, QString* words)
{
    dbkit::Database db;
    db.setDatabaseName(dbkit::serverDatabaseName(host, port, DatabaseAlias));
    db.setUserName("SYSDBA");
    db.setPassword(QString());
    // A program that takes the connection and says nothing is not waited
    // for: the client's own wait is minutes.
    db.setConnectTimeout(1);
    try {
        db.connect();
        db.disconnect();
        return TPortAnswer::Server;
    } catch (const dbkit::DbError& e) {
        *words = e.reason().simplified();
        if (otherProgramAnswered(e))
            return TPortAnswer::OtherProgram;
        if (e.hasCode(kNetworkError) || e.hasCode(kConnectFailed))
            return TPortAnswer::Nobody;
        return TPortAnswer::Server;
    }
}

// The programs listening on TCP port here: "name (процесс pid)", from the
// kernel's socket tables and the processes' open files.
QStringList programsOnPort(int port)
{
    QSet<QString> inodes;
    for (const QString table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // sl local remote st ... inode; 0A is a listening socket.
            if (cols.size() < 10 || cols[3] != "0A")
                continue;
            bool ok = false;
            if (cols[1].split(':').value(1).toInt(&ok, 16) == port && ok)
                inodes << "socket:[" + QString::fromLatin1(cols[9]) + "]";
        }
    }
    QStringList programs;
    if (inodes.isEmpty())
        return programs;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        const QDir fds("/proc/" + pid + "/fd");
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const ssize_t n =
                ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
            if (n <= 0 || !inodes.contains(QString::fromLatin1(target, int(n))))
                continue;
            QFile comm("/proc/" + pid + "/comm");
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString("?");
            programs << QString("%1, процесс %2").arg(name, pid);
            break;
        }
    }
    return programs;
}

// What the server wrote into its log since offset: the message lines of its
// last entry (an entry is a line naming the host and the time, then lines
// indented by a tab).
QString lastLogEntry(const QString& file, qint64 offset)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() <= offset || !f.seek(offset))
        return {};
    QStringList entry;
    for (const QString& line : QString::fromLocal8Bit(f.read(1 << 20)).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (!line.startsWith('\t') && !line.startsWith(' '))
            entry.clear();
        else
            entry << line.trimmed();
    }
    return entry.join("; ");
}

} // namespace

TStepResult TSetupEngine::StartDatabaseServer()
{
    const bool systemd = QFileInfo(paths_.at(paths_.systemdRunDir)).isDir();
    const QString how = restartServer_ ? "restart" : "start";
    const QStringList enable = restartServer_ ? QStringList{"enable", paths_.serverService}
                                              : QStringList{"enable", "--now", paths_.serverService};
    const QString log = paths_.at(paths_.serverLog);
    const qint64 logBefore = QFileInfo(log).size();
    const TProcessResult r =
        systemd ? runner_.run("systemctl", enable) : runner_.run("service", {paths_.serverService, how});
    const QString notStarted = "Невозможно запустить службу FireBird! \n"
                               " Убедитесь, что у вас достаточно прав для инсталляции системы.";
    const QString host = LocalServerHost(choices_.serverAddress);
    QString words;
    // Why the server does not answer, in the administrator's words: the
    // program that holds its port, or the server's own last word.
    const auto failed = [&](TPortAnswer answer, const TProcessResult* command) {
        if (answer == TPortAnswer::OtherProgram) {
            const QStringList programs = programsOnPort(paths_.serverPort);
            return TStepResult::fail(QString("Невозможно запустить службу FireBird! \nПорт %1 занят другой программой "
                                             "(%2): сервер БД не может принимать на нем подключения. Завершите эту "
                                             "программу и нажмите «Далее».")
                                         .arg(paths_.serverPort)
                                         .arg(programs.isEmpty() ? words : programs.join("; ")));
        }
        QString why = QString("Сервер БД не отвечает на порту %1").arg(paths_.serverPort);
        if (const QString entry = lastLogEntry(log, logBefore); !entry.isEmpty())
            why += QString(" (журнал сервера %1: %2)").arg(log, entry);
        why += ".";
        if (command && !command->output.isEmpty())
            why += "\n\n" + command->output.right(2000);
        return TStepResult::fail(notStarted + "\n\n" + why);
    };
    if (!r.ok())
        return failed(askServer(host, paths_.serverPort, &words), &r);
    if (systemd && restartServer_) {
        if (const TProcessResult s = runner_.run("systemctl", {how, paths_.serverService}); !s.ok())
            return failed(askServer(host, paths_.serverPort, &words), &s);
    }
    // Running means the server answering on its port, where it takes
    // connections; a port that only something else answers on will not be
    // the server's, and is not waited for long.
    constexpr int kOtherAnswers = 5;
    int others = 0;
    TPortAnswer answer = TPortAnswer::Nobody;
    for (int i = 0; i <= paths_.startPolls; ++i) {
        answer = askServer(host, paths_.serverPort, &words);
        if (answer == TPortAnswer::Server) {
            serverRestarted_ = restartServer_;
            restartServer_ = false;
            return TStepResult::done();
        }
        others = answer == TPortAnswer::OtherProgram ? others + 1 : 0;
        if (others >= kOtherAnswers)
            break;
        if (i < paths_.startPolls)
            QThread::msleep(paths_.pollMs);
    }
    return failed(answer, nullptr);
}

TStepResult TSetupEngine::PrepareDatabase()
{
    created_ = false;
    const QString name = remoteName(LocalServerHost(choices_.serverAddress), paths_.database());
    const bool exists = QFileInfo::exists(paths_.database());
    QStringList folders;
    if (!exists) {
        if (const QString why = DatabaseScriptsProblem(paths_.dbScriptsDir); !why.isEmpty())
            return TStepResult::fail(why);
        folders = DatabaseScriptFolders(paths_.dbScriptsDir, false, nullptr);
        if (!QDir().mkpath(QFileInfo(paths_.database()).absolutePath()))
            return TStepResult::fail("Не удается создать каталог " + QFileInfo(paths_.database()).absolutePath());
    }
    // The server's administrator password: as the package left it, the
    // factory one, or the one given here (an installation run again).
    QStringList candidates{readSysdbaPasswordFile(paths_.sysdbaPasswordFile()), FactoryAdminPassword,
                           choices_.adminPassword};
    candidates.removeAll(QString());
    candidates.removeDuplicates();
    for (const QString& password : candidates) {
        try {
            if (exists) {
                // A database already there holds the installation's data: it
                // is only checked, never replaced.
                dbkit::Database db;
                db.setDatabaseName(name);
                db.setUserName("SYSDBA");
                db.setPassword(password);
                db.connect();
                db.disconnect();
            } else {
                CreateDatabaseFromScripts(name, "SYSDBA", password, folders);
                created_ = true;
            }
            sysdba_ = password;
            return TStepResult::done();
        } catch (const dbkit::DbError& e) {
            if (!isLoginRefused(e))
                return TStepResult::fail("Не удается создать базу данных СКУД Орвекс: " + serverFailure(e));
        }
    }
    return TStepResult::retry(adminFailure());
}

TStepResult TSetupEngine::SetAdminPassword()
{
    if (sysdba_.isEmpty())
        return TStepResult::retry(adminFailure());
    try {
        dbkit::Database db;
        db.setDatabaseName(remoteName(LocalServerHost(choices_.serverAddress), paths_.database()));
        db.setUserName("SYSDBA");
        db.setPassword(sysdba_);
        db.connect();
        // User management takes no parameters; the password is quoted.
        db.executeImmediate("alter user SYSDBA password " + Sql::quote(choices_.adminPassword));
        db.disconnect();
    } catch (const dbkit::DbError& e) {
        qWarning("orvex-setup: %s", qPrintable(e.message()));
        return TStepResult::retry(adminFailure());
    }
    sysdba_ = choices_.adminPassword;
    // The package's own scripts read the administrator password from here.
    const QString file = paths_.sysdbaPasswordFile();
    if (QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return fileFailure(file, f.errorString());
        QString text = QString::fromUtf8(f.readAll());
        text.replace(QRegularExpression("^ISC_PASSWORD=.*$", QRegularExpression::MultilineOption),
                     "ISC_PASSWORD=\"" + choices_.adminPassword + "\"");
        if (const QString e = writeWholeFile(file, text.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            !e.isEmpty())
            return fileFailure(file, e);
    }
    return TStepResult::done();
}

TStepResult TSetupEngine::WriteBackupSettings()
{
    // The administrator's password is in it: written anew as root's alone,
    // whatever stood at the name (its group and bits, a setgid folder's
    // group are nothing to keep).
    TIniText ini;
    // Where the rest of the setup reaches the server: it may listen on one
    // address only.
    ini.writeString("settings", "host", LocalServerHost(choices_.serverAddress));
    ini.writeInteger("settings", "port", paths_.serverPort);
    ini.writeString("settings", "base", DatabaseAlias);
    ini.writeString("settings", "login", "sysdba");
    ini.writeString("settings", "pswd", EncryptPassword(choices_.adminPassword));
    ini.writeString("settings", "dir", choices_.backupDir);
    if (const QString why = RootFolderProblem(choices_.installDir); !why.isEmpty())
        return TStepResult::fail(why);
    const TSafeFolder folder = rootsFolder(choices_.installDir);
    QString why = folder.problem();
    if (why.isEmpty())
        why = folder.replace("backsetup.ini", ini.bytes(), ::geteuid(), ::getegid(), 0600);
    return why.isEmpty() ? TStepResult::done() : fileFailure(choices_.installDir + "/backsetup.ini", why);
}

TSetupEngine::TAccountPassword TSetupEngine::accountPassword(const QString& host) const
{
    dbkit::Database db;
    db.setDatabaseName(remoteName(host, paths_.database()));
    db.setUserName(AccountName);
    db.setRole(AccountRole);
    db.setPassword(choices_.accountPassword);
    db.setConnectTimeout(2);
    try {
        db.connect();
        db.disconnect();
        return TAccountPassword::Same;
    } catch (const dbkit::DbError& e) {
        return isLoginRefused(e) ? TAccountPassword::Differs : TAccountPassword::Unknown;
    }
}

bool TSetupEngine::agreedToChangePassword()
{
    if (passwordChangeAgreed_)
        return true;
    const bool others = !RemoteAccess().hosts.isEmpty();
    const QString question =
        QString("Пароль учетной записи %1 будет изменен; на других рабочих местах нужно заменить settings.ini%2 или "
                "ввести новый пароль в окне входа программы, иначе они не подключатся к базе данных.\n\n"
                "Введенный пароль учетной записи СКУД не совпадает с паролем установленной системы. Изменить пароль?")
            .arg(AccountName,
                 others ? QString(" (новый записывается в %1)").arg(paths_.otherWorkstationSettings()) : QString());
    passwordChangeAgreed_ = confirm_ && confirm_(question);
    return passwordChangeAgreed_;
}

TStepResult TSetupEngine::SetAccount()
{
    accountCreated_ = false;
    accountPasswordChanged_ = false;
    try {
        dbkit::Database db;
        const QString host = LocalServerHost(choices_.serverAddress);
        db.setDatabaseName(remoteName(host, paths_.database()));
        db.setUserName("SYSDBA");
        db.setPassword(choices_.adminPassword);
        db.connect();
        bool exists = false;
        {
            dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
            exists = dbkit::selectValue(db, tr,
                                        "select count(*) from sec$users where sec$user_name = " +
                                            Sql::quote(AccountName.toUpper()))
                         .toInt() > 0;
            tr.commit();
        }
        // The account of an installation keeps its password unless the
        // administrator agrees: every workstation set up with it would
        // otherwise be locked out by a typo.
        const bool differs = exists && accountPassword(host) == TAccountPassword::Differs;
        if (differs && !agreedToChangePassword()) {
            db.disconnect();
            return TStepResult::retry(QString("Пароль учетной записи %1 не изменен. Введите пароль, с которым она "
                                              "установлена, или согласитесь на его изменение.")
                                          .arg(AccountName));
        }
        if (!exists || differs)
            db.executeImmediate("create or alter user " + AccountName + " password " +
                                Sql::quote(choices_.accountPassword));
        accountCreated_ = !exists;
        accountPasswordChanged_ = differs;
        // Granting a role that is held already is harmless.
        db.executeImmediate("grant " + AccountRole + " to " + AccountName);
        db.disconnect();
    } catch (const dbkit::DbError& e) {
        qWarning("orvex-setup: %s", qPrintable(e.message()));
        return TStepResult::retry("Не удается изменить пароль учетной записи");
    }
    return TStepResult::done();
}

TStepResult TSetupEngine::ConnectAsAccount()
{
    dbkit::Database db;
    db.setDatabaseName(remoteName(workstationHost(), DatabaseAlias));
    db.setUserName(AccountName);
    db.setRole(AccountRole);
    db.setPassword(choices_.accountPassword);
    try {
        db.connect();
    } catch (const dbkit::DbError& e) {
        qWarning("orvex-setup: %s", qPrintable(e.message()));
        if (isLoginRefused(e))
            return TStepResult::retry("Не удается подключиться к базе данных - уточните пароль!");
        // Not a password: a server that cannot be reached is named.
        return TStepResult::retry(QString("Не удается подключиться к базе данных %1: %2")
                                      .arg(db.databaseName(), serverFailure(e)));
    }
    TSetupStore store(paths_.at(paths_.setupStore));
    if (!store.writeString(MachineValues::Date, QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)))
        return fileFailure(store.fileName(), "нет доступа");
    if (choices_.installWorkstation)
        adaptTokens(db);
    db.disconnect();
    return TStepResult::done();
}

void TSetupEngine::adaptTokens(dbkit::Database& db)
{
    if (const QString warning = ApplyTokensFile(db, paths_.dataDir + "/tokens.txt"); !warning.isEmpty()) {
        qWarning("orvex-setup: %s", qPrintable(warning));
        warnings_ << warning;
    }
}

QString ApplyTokensFile(dbkit::Database& db, const QString& tokensFile)
{
    const QString kept = QStringLiteral("\nКоды жетонов оставлены без изменений.");
    QFile f(tokensFile);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString("Не удается прочитать %1: %2").arg(f.fileName(), f.errorString()) + kept;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    try {
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
        for (int id = 1; id <= 2; ++id) {
            // Only a complete code with its check byte replaces a token's
            // code; a missing or damaged line leaves the token as it is.
            const QString code = id <= lines.size() ? lines[id - 1].trimmed().toUpper() : QString();
            if (!IsValidTokenCode(code))
                continue;
            dbkit::Params p;
            p.set("code", code);
            p.set("card", TokenCardCode(code));
            p.set("mix", Wiegand26Code(code));
            p.set("v26", TokenV26Code(code));
            p.set("id", id);
            dbkit::execSql(db, tr,
                           "update tokens set token_code_number=:code, token_code_card=:card, "
                           "token_code_mix=:mix, token_code_v26=:v26 where token_id=:id",
                           p);
        }
        tr.commit();
    } catch (const dbkit::DbError& e) {
        return "Не удается записать коды жетонов из tokens.txt:\n" + e.message() + kept;
    }
    return {};
}

TStepResult TSetupEngine::CopyWorkstationFiles()
{
    const QString& d = choices_.installDir;
    if (const QString why = RootFolderProblem(d); !why.isEmpty())
        return TStepResult::fail(why);
    if (const QString e = CopyItem(paths_.sourceDir + "/" + ManagerProgram, d + "/" + ManagerProgram); !e.isEmpty())
        return TStepResult::fail(e);
    if (const QString e = CopyItem(paths_.media("Snd"), d + "/Snd"); !e.isEmpty())
        return TStepResult::fail(e);
    // The ini templates are shipped only where an installation wants other
    // defaults than the workstation's own.
    for (const QString& item :
         {QString("settings.ini"), QString("colorview.ini"), QString("sview.ini"), QString("orvex.svg")})
        if (QFileInfo::exists(paths_.dataDir + "/" + item))
            if (const QString e = CopyItem(paths_.dataDir + "/" + item, d + "/" + item); !e.isEmpty())
                return TStepResult::fail(e);
    // The menu entry and the shortcuts show the program's picture from the
    // install folder; the setup carries it when the media has none.
    if (!QFileInfo::exists(paths_.dataDir + "/orvex.svg"))
        if (const QString e = CopyItem(ProgramPicture, d + "/orvex.svg"); !e.isEmpty())
            return TStepResult::fail(e);
    return TStepResult::done();
}

TStepResult TSetupEngine::ShareWithOperators()
{
    const QString group = paths_.installGroup;
    const auto failed = [](const QString& what, const TProcessResult& r) {
        return TStepResult::fail(what + (r.output.isEmpty() ? QString() : ":\n" + r.output.right(2000)));
    };
    if (!runner_.run("getent", {"group", group}).ok()) {
        if (const TProcessResult r = runner_.run("groupadd", {"--system", group}); !r.ok())
            return failed(QString("Не удается создать группу %1").arg(group), r);
    }
    for (const QString& account : choices_.operators) {
        if (account.trimmed().isEmpty())
            continue;
        if (const TProcessResult r = runner_.run("usermod", {"-a", "-G", group, account.trimmed()}); !r.ok())
            return failed(QString("Не удается добавить пользователя %1 в группу %2").arg(account.trimmed(), group), r);
    }
    const struct group* g = ::getgrnam(group.toLocal8Bit().constData());
    if (!g)
        return TStepResult::fail(QString("Не найдена группа %1").arg(group));
    const gid_t gid = g->gr_gid;
    // The programs stay root's: an operator may run them, never replace
    // them (the weekly backup runs the setup program as root).
    const QByteArray install = QFile::encodeName(choices_.installDir);
    if (::chmod(install.constData(), 0755) != 0)
        return TStepResult::fail(QString("Не удается открыть каталог %1 пользователям: %2")
                                     .arg(choices_.installDir, SystemErrorText(errno)));
    // Every operator may rename, remove and make entries in the folder:
    // root works there only through its descriptor (TDataFolder).
    TDataFolder data = TDataFolder::Share(paths_.at(paths_.dataFolder), gid);
    const auto noted = [&](TStepResult r) {
        warnings_ << data.notes();
        return r;
    };
    if (!data.ok())
        return TStepResult::fail(QString("Не удается передать каталог %1 группе %2: %3")
                                     .arg(paths_.at(paths_.dataFolder), group, data.problem()));
    for (const QString& name : {QString("settings.ini"), QString("sview.ini"), QString("colorview.ini")}) {
        const QString link = choices_.installDir + "/" + name;
        const QString file = data.folder().entryPath(name);
        const QFileInfo li(link);
        QString why;
        if (li.isSymLink()) {
            if (li.symLinkTarget() != QFileInfo(file).absoluteFilePath())
                QFile::remove(link);
            why = data.share(name);
        } else if (li.exists()) {
            // A file of the install folder (a template just copied, an older
            // installation's settings) moves to the data folder.
            const TChosenFile moved = ReadChosenFile(link, IniFile::MaxSize);
            if (!moved.ok())
                return noted(TStepResult::fail(moved.error));
            why = data.share(name, &moved.bytes);
            if (why.isEmpty() && !QFile::remove(link))
                return noted(TStepResult::fail(QString("Не удается удалить %1").arg(link)));
        } else {
            why = data.share(name);
        }
        if (!why.isEmpty())
            return noted(TStepResult::fail(QString("Не удается передать %1 группе: %2").arg(file, why)));
        if (!QFileInfo(link).isSymLink() && !QFile::link(file, link))
            return noted(TStepResult::fail(QString("Не удается создать ссылку %1 на %2").arg(link, file)));
    }
    // The machine store is the workstation's to make; one that is there is
    // shared as the settings are.
    const QFileInfo store(paths_.at(paths_.machineStore));
    struct stat st {};
    if (store.absolutePath() == QDir::cleanPath(data.path()) && data.folder().lookAt(store.fileName(), &st))
        if (const QString why = data.share(store.fileName()); !why.isEmpty())
            return noted(TStepResult::fail(QString("Не удается передать %1 группе: %2").arg(store.filePath(), why)));
    return noted(TStepResult::done());
}

QStringList TSetupEngine::operatorAccounts() const
{
    QStringList accounts;
    for (const QString& account : choices_.operators)
        if (!account.trimmed().isEmpty())
            accounts << account.trimmed();
    accounts.removeDuplicates();
    return accounts;
}

TStepResult TSetupEngine::ShareReaderWithOperators()
{
    readerGroup_.clear();
    readerDevice_.clear();
    const QStringList accounts = operatorAccounts();
    if (!choices_.readerOn || accounts.isEmpty())
        return TStepResult::done();
    const QString device =
        choices_.readerDevice.isEmpty() ? OnBoardPortDevice(choices_.readerPort) : choices_.readerDevice;
    // The device may come from settings.ini, which every operator writes:
    // only a serial port's group is handed out, never that of whatever
    // else the name was made to lead to.
    QString node;
    if (const QString why = SerialDeviceProblem(paths_.at(device), {paths_.at("/dev"), paths_.at("/sys/class/tty")},
                                                &node);
        !why.isEmpty()) {
        warnings_ << QString("Устройство считывателя %1 не принято: %2. Пользователи %3 не добавлены ни в какую "
                             "группу для него; выберите последовательный порт считывателя на странице настольного "
                             "считывателя и запустите установку снова.")
                         .arg(device, why, accounts.join(", "));
        return TStepResult::done();
    }
    // Only the group the machine gives its serial ports is handed out,
    // never the group a node happens to have: a port carrying a console
    // login is the tty group's, which writes to every user's terminal.
    const struct group* serial = ::getgrnam(paths_.serialGroup.toLocal8Bit().constData());
    const QString group = serial && serial->gr_gid != 0 ? paths_.serialGroup : QString();
    struct stat st {};
    if (!node.isEmpty() && ::stat(QFile::encodeName(node).constData(), &st) == 0) {
        // A device everybody may open needs no group.
        if ((st.st_mode & 0006) == 0006)
            return TStepResult::done();
        if (!serial || st.st_gid != serial->gr_gid) {
            const struct group* g = ::getgrgid(st.st_gid);
            warnings_ << QString("Устройство считывателя %1 принадлежит группе %2, а не группе последовательных "
                                 "портов %3: пользователи %4 не добавлены ни в какую группу для него. Дайте им "
                                 "доступ к считывателю сами.")
                             .arg(device, g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid),
                                  paths_.serialGroup, accounts.join(", "));
            return TStepResult::done();
        }
    }
    // A reader plugged in later gets the group of the serial devices.
    if (group.isEmpty())
        return TStepResult::done();
    for (const QString& account : accounts)
        if (const TProcessResult r = runner_.run("usermod", {"-a", "-G", group, account}); !r.ok())
            return TStepResult::fail(QString("Не удается добавить пользователя %1 в группу %2 (устройство "
                                             "считывателя %3)")
                                         .arg(account, group, device) +
                                     (r.output.isEmpty() ? QString() : ":\n" + r.output.right(2000)));
    readerGroup_ = group;
    readerDevice_ = device;
    return TStepResult::done();
}

TStepResult TSetupEngine::WriteWorkstationSettings()
{
    // The install folder's settings.ini leads into the operators' folder
    // once they share it: there root reads and replaces the file only
    // through the folder (never through a link an operator put there).
    const QString installed = choices_.installDir + "/settings.ini";
    const bool shared = QFileInfo(installed).isSymLink();
    TDataFolder data(paths_.at(paths_.dataFolder));
    QByteArray before;
    if (shared) {
        if (!data.ok())
            return fileFailure(installed, data.problem());
        data.read("settings.ini", &before);
        warnings_ << data.notes();
    } else if (const TChosenFile f = ReadChosenFile(installed, IniFile::MaxSize); f.ok()) {
        before = f.bytes;
    }
    TIniText ini(before);
    ini.writeString("access", "host", workstationHost());
    ini.writeInteger("access", "port", paths_.serverPort);
    ini.writeString("access", "base", DatabaseAlias);
    ini.writeString("access", "login", AccountName);
    ini.writeString("access", "pswd", EncryptPassword(choices_.accountPassword));
    ini.writeInteger("comnumber", "comnumber", choices_.readerPort);
    // A device by name is read before the number; without one the number
    // names the on-board port, so an older installation's name goes.
    if (choices_.readerDevice.isEmpty())
        ini.deleteKey("comnumber", "device");
    else
        ini.writeString("comnumber", "device", choices_.readerDevice);
    ini.writeBool("comnumberon", "comnumberon", choices_.readerOn);
    // The workstation reads this key as its reader's protocol.
    ini.writeInteger("own", "own", choices_.ownProtocol ? drOwn : drMotorola);
    ini.writeBool("flyupravaon", "flyupravaon", choices_.readerConfirm);
    if (shared) {
        if (const QString why = data.write("settings.ini", ini.bytes()); !why.isEmpty())
            return fileFailure(data.folder().entryPath("settings.ini"), why);
        return TStepResult::done();
    }
    // Not shared (yet): a file of the install folder, root's alone.
    IniFile file(installed);
    if (const QString why = file.problem(); !why.isEmpty())
        return fileFailure(installed, why);
    const QByteArray bytes = ini.bytes();
    if (const QString why = WriteWholeFile(installed,
                                           [&](QFileDevice& f) {
                                               return f.setPermissions(QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner) &&
                                                   f.write(bytes) == bytes.size();
                                           });
        !why.isEmpty())
        return fileFailure(installed, why);
    return TStepResult::done();
}

TStepResult TSetupEngine::WriteOtherWorkstationSettings()
{
    const QString file = paths_.at(paths_.otherWorkstationSettings());
    const QString dir = QFileInfo(file).absolutePath();
    const QString name = QFileInfo(file).fileName();
    const TRemoteAccess a = RemoteAccess();
    const uid_t root = ::geteuid();
    const gid_t rootGroup = ::getegid();
    // The file holds the account's password: it lives beside the setup's
    // own record, in folders of root's alone.
    const QString above = QFileInfo(dir).absolutePath();
    if (const QString why = MakeFolders(above, 0755, 1); !why.isEmpty())
        return TStepResult::fail(QString("Не удается создать каталог %1: %2").arg(above, why));
    TSafeFolder parent(above);
    QString why = parent.ok() ? parent.ownedBy(root) : parent.problem();
    TSafeFolder folder;
    if (why.isEmpty()) {
        folder = parent.makeFolder(QFileInfo(dir).fileName(), 0700);
        why = folder.ok() ? folder.ownedBy(root) : folder.problem();
    }
    if (why.isEmpty())
        why = folder.setOwnerAndMode(root, rootGroup, 0700);
    if (!why.isEmpty())
        return TStepResult::fail(QString("Не удается закрыть каталог %1: %2").arg(dir, why));
    takeFormerOtherWorkstationSettings(folder, name);
    // Written anew each time: an earlier installation's file, or one for a
    // server that now takes no connection from the network, would mislead.
    if (a.hosts.isEmpty()) {
        if (const QString e = folder.remove(name); !e.isEmpty())
            return TStepResult::fail(QString("Не удается удалить %1").arg(file));
        return TStepResult::done();
    }
    // The same keys this machine's workstation has; the file is its owner's
    // alone, as the password in it is.
    TIniText ini;
    ini.writeString("access", "host", a.hosts.first());
    ini.writeInteger("access", "port", a.port);
    ini.writeString("access", "base", a.alias);
    ini.writeString("access", "login", AccountName);
    ini.writeString("access", "pswd", EncryptPassword(choices_.accountPassword));
    if (const QString e = folder.replace(name, ini.bytes(), root, rootGroup, 0600); !e.isEmpty())
        return fileFailure(file, e);
    return TStepResult::done();
}

void TSetupEngine::takeFormerOtherWorkstationSettings(const TSafeFolder& folder, const QString& name)
{
    // An earlier installation kept the file in the operators' folder, where
    // any of them may have renamed root's folder away and left something
    // else in its place: only root's own folder and file are taken, once.
    TDataFolder data(paths_.at(paths_.dataFolder));
    const QString formerName = QStringLiteral("other-workstations");
    struct stat st {};
    if (!data.ok() || !data.folder().lookAt(formerName, &st))
        return;
    const QString former = data.folder().entryPath(formerName);
    TSafeFolder old = data.folder().folder(formerName);
    QString why = old.ok() ? old.ownedBy(::geteuid()) : old.problem();
    if (why.isEmpty()) {
        struct stat fileSt {};
        if (old.lookAt(name, &fileSt) && !folder.lookAt(name, &st)) {
            const TSafeFile f = old.openFile(name);
            QByteArray bytes;
            why = f.ok() ? f.ownedBy(::geteuid()) : f.problem();
            if (why.isEmpty())
                why = f.readAll(IniFile::MaxSize, &bytes);
            if (why.isEmpty())
                why = folder.replace(name, bytes, ::geteuid(), ::getegid(), 0600);
        }
        // What is in root's own folder goes with it, whatever it is.
        if (why.isEmpty())
            why = old.remove(name);
        if (why.isEmpty())
            why = data.remove(formerName);
    }
    if (!why.isEmpty())
        warnings_ << QString("%1 не перенесен в %2 (%3): программа установки оставила его как есть")
                         .arg(former, QFileInfo(paths_.at(paths_.otherWorkstationSettings())).absolutePath(), why);
}

TStepResult TSetupEngine::RecordWorkstationValues()
{
    TSetupStore store(paths_.at(paths_.setupStore));
    const QString manager = choices_.installDir + "/" + ManagerProgram;
    bool ok = store.writeString(MachineValues::OrvexManager, manager);
    ok = store.writeInteger(MachineValues::VersOrvexManager, ProgramVersionNumber(manager)) && ok;
    return ok ? TStepResult::done() : fileFailure(store.fileName(), "нет доступа");
}

TSetupEngine::TRemoteAccess TSetupEngine::RemoteAccess() const
{
    TRemoteAccess a;
    a.port = paths_.serverPort;
    a.alias = DatabaseAlias;
    // An address first: a host name need not resolve on the other computers.
    if (choices_.serverAddress.isEmpty()) {
        a.hosts = MachineAddresses();
        // A name that leads back to the other computer itself is no host.
        const QString name = paths_.hostName.isEmpty() ? QHostInfo::localHostName() : paths_.hostName;
        if (ReachableHostName(name))
            a.hosts << name;
    }
    else if (choices_.serverAddress != "localhost")
        a.hosts = QStringList{choices_.serverAddress};
    a.hosts.removeAll(QString());
    return a;
}

QString TSetupEngine::Summary() const
{
    QStringList lines;
    if (choices_.installDatabase) {
        const TRemoteAccess a = RemoteAccess();
        if (a.hosts.isEmpty())
            lines << "Сервер БД принимает подключения только с этого компьютера (localhost): другие рабочие места к "
                     "нему не подключатся.";
        else
            lines << QString("Другие рабочие места подключаются к серверу БД: хост %1, порт %2, база данных %3, логин "
                             "%4 и пароль учетной записи СКУД. Готовый settings.ini для них записан в %5%6: "
                             "скопируйте его в каталог программы на другом компьютере. Либо введите эти параметры в "
                             "окне входа программы («Показать параметры подключения»): после подключения она "
                             "запишет их в свой settings.ini (раздел [access]: host, port, base, login и pswd - "
                             "пароль в зашифрованном виде).")
                         .arg(a.hosts.join(" или "))
                         .arg(a.port)
                         .arg(a.alias, AccountName, paths_.otherWorkstationSettings(),
                              a.hosts.size() > 1 ? QString(" (в нем хост %1)").arg(a.hosts.first()) : QString());
    }
    // Who runs the workstation is who is in the group: the setup never takes
    // anybody out of a group (it cannot tell whether it put him there), so
    // an operator left off the page this time is still in it, and named.
    QStringList accounts = operatorAccounts();
    QStringList kept;
    for (const QString& member : GroupMembers(runner_, paths_.installGroup))
        if (!accounts.contains(member) && !kept.contains(member))
            kept << member;
    lines << QString("Программу Менеджер системы запускают пользователи группы %1%2. Другого пользователя "
                     "добавляет команда «usermod -a -G %1 ИМЯ»; она действует с его следующего входа в систему.")
                 .arg(paths_.installGroup, accounts.isEmpty() && kept.isEmpty()
                                               ? QString()
                                               : " (" + (accounts + kept).join(", ") + ")");
    if (!kept.isEmpty()) {
        // The command as it is typed, for each of them.
        QStringList commands;
        for (const QString& member : kept)
            commands << QString("«gpasswd -d %1 %2»").arg(member, paths_.installGroup);
        lines << QString("Пользователи %1 не названы на странице базы данных, но остаются в группе %2: программа "
                         "установки никого не убирает из групп. Закрыть пользователю доступ к программе: %3.")
                     .arg(kept.join(", "), paths_.installGroup,
                          kept.size() == 1
                              ? QString("команда %1; она действует с его следующего входа в систему").arg(commands[0])
                              : QString("команды %1; каждая действует со следующего входа пользователя в систему")
                                    .arg(commands.join(", ")));
    }
    if (accountPasswordChanged_ || choices_.accountPasswordChanged)
        lines << QString("Пароль учетной записи %1 изменен: на других рабочих местах замените settings.ini%2 или "
                         "введите новый пароль в окне входа программы («Показать параметры подключения»).")
                     .arg(AccountName, RemoteAccess().hosts.isEmpty()
                                           ? QString()
                                           : QString(" файлом %1").arg(paths_.otherWorkstationSettings()));
    if (!readerGroup_.isEmpty())
        lines << QString("Для работы с настольным считывателем (%1) пользователи %2 добавлены в группу %3; это "
                         "действует с их следующего входа в систему. Другого пользователя добавляет команда "
                         "«usermod -a -G %3 ИМЯ».")
                     .arg(readerDevice_, operatorAccounts().join(", "), readerGroup_);
    // What the run found and did not take stays in view on the finish page.
    lines << warnings_;
    return lines.join("\n\n");
}

namespace {

// Why the folder cannot be made (or written into where it is): the reason
// of the nearest part of its path that is there; empty when it can.
QString folderProblem(const QString& folder)
{
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());;
         path = QFileInfo(path).absolutePath()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            // A part of the path that is a file is found on the way up.
            if (errno != ENOENT && errno != ENOTDIR)
                return SystemErrorText(errno);
            if (path == "/")
                return SystemErrorText(ENOENT);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return QString("%1 - не каталог").arg(path);
        if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
            return QString("%1: %2").arg(path, SystemErrorText(errno));
        return {};
    }
}

} // namespace

TStepResult TSetupEngine::CheckBeforeChanges() const
{
    const auto failed = [](const QString& message) { return TStepResult::retry(message); };
    if (choices_.accountPassword.isEmpty())
        return failed("Не указан пароль учетной записи СКУД");
    if (choices_.installDatabase && choices_.adminPassword.isEmpty())
        return failed("Не указан пароль администратора");
    if (!IsLatinPassword(choices_.accountPassword) || !IsLatinPassword(choices_.adminPassword))
        return failed("В паролях могут использоваться только латинские буквы и цифры!");
    if (choices_.installWorkstation) {
        if (const QStringList unknown = UnknownAccounts(operatorAccounts()); unknown.size() == 1)
            return failed(QString("На этом компьютере нет пользователя Linux %1. Уточните список пользователей, "
                                  "работающих с программой.")
                              .arg(unknown.first()));
        else if (!unknown.isEmpty())
            return failed(QString("На этом компьютере нет пользователей Linux %1. Уточните список пользователей, "
                                  "работающих с программой.")
                              .arg(unknown.join(", ")));
    }

    QStringList missing;
    const auto need = [&](const QString& path, bool folder) {
        if (folder ? !QFileInfo(path).isDir() : !QFileInfo(path).isFile())
            missing << QString(folder ? "Не найден каталог %1" : "Не найден файл %1").arg(path);
    };
    need(paths_.media("help"), true);
    if (choices_.installDatabase) {
        need(paths_.sourceDir + "/" + SetupProgram, false);
        // A database already there is kept: no script is run.
        if (!QFileInfo::exists(paths_.database()))
            if (const QString why = DatabaseScriptsProblem(paths_.dbScriptsDir); !why.isEmpty())
                missing << why;
    }
    if (choices_.installWorkstation) {
        need(paths_.sourceDir + "/" + ManagerProgram, false);
        need(paths_.media("Snd"), true);
    }
    if (!missing.isEmpty())
        return failed(missing.join('\n') +
                      "\n\nПрограмме установки не хватает того, что она устанавливает. Запустите ее из каталога, в "
                      "котором она собрана или установлена вместе с этими файлами. На компьютере ничего не изменено.");

    // Where root installs the program the backup runs, and where the backup
    // writes: nobody else's to change, or another account chooses what root
    // runs and where it writes.
    QStringList rootsFolders{choices_.installDir};
    if (choices_.installDatabase)
        rootsFolders << choices_.backupDir;
    for (const QString& folder : rootsFolders)
        if (const QString why = RootFolderProblem(folder); !why.isEmpty())
            return failed(why);

    QStringList folders{choices_.installDir, paths_.at(paths_.dataFolder),
                        QFileInfo(paths_.at(paths_.machineStore)).absolutePath(),
                        QFileInfo(paths_.at(paths_.setupStore)).absolutePath()};
    if (choices_.installDatabase)
        folders << choices_.backupDir << QFileInfo(paths_.databasesConf()).absolutePath()
                << QFileInfo(paths_.database()).absolutePath();
    for (const QString& folder : folders)
        if (const QString why = folderProblem(folder); !why.isEmpty())
            return failed(QString("Не удается создать каталог %1: %2").arg(folder, why));
    return TStepResult::done();
}

QString TSetupEngine::changeOf(TStepResult (TSetupEngine::*step)()) const
{
    const QString& dir = choices_.installDir;
    using E = TSetupEngine;
    if (step == &E::CopyCommonFiles)
        return QString("создан каталог программы %1 со справкой").arg(dir);
    if (step == &E::WriteDatabaseAlias)
        return QString("в %1 записан псевдоним базы данных %2").arg(paths_.databasesConf(), DatabaseAlias);
    if (step == &E::CreateBackupFolder)
        return QString("создан каталог резервных копий %1").arg(choices_.backupDir);
    if (step == &E::CopyBackupProgram)
        return QString("в %1 скопирована программа резервного копирования %2").arg(dir, SetupProgram);
    if (step == &E::ScheduleBackup)
        return QString("зарегистрировано еженедельное резервное копирование (%1)")
            .arg(QFileInfo(paths_.at(paths_.systemdRunDir)).isDir()
                     ? paths_.at(paths_.systemdUnitDir) + "/orvex-backup.timer"
                     : paths_.at(paths_.cronDir) + "/orvex-backup");
    if (step == &E::ConfigureServerAddress)
        return restartServer_ ? QString("в %1 изменено, где сервер БД принимает подключения (RemoteBindAddress)")
                                    .arg(paths_.firebirdConf())
                              : QString();
    if (step == &E::StartDatabaseServer)
        return serverRestarted_ ? QString("сервер БД перезапущен") : QString("сервер БД запущен");
    if (step == &E::PrepareDatabase)
        return created_ ? QString("создана база данных %1").arg(paths_.database()) : QString();
    if (step == &E::SetAdminPassword)
        return QString("изменен пароль администратора сервера БД (SYSDBA)");
    if (step == &E::WriteBackupSettings)
        return QString("записан %1/backsetup.ini").arg(dir);
    if (step == &E::SetAccount)
        return accountCreated_ ? QString("создана учетная запись %1 сервера БД").arg(AccountName)
            : accountPasswordChanged_ ? QString("изменен пароль учетной записи %1 сервера БД").arg(AccountName)
                                      : QString();
    if (step == &E::CopyWorkstationFiles)
        return QString("в %1 скопирована программа %2 со звуками").arg(dir, ManagerProgram);
    if (step == &E::ShareWithOperators)
        return QString("файлы настроек рабочего места находятся в %1 и принадлежат группе %2%3")
            .arg(paths_.at(paths_.dataFolder), paths_.installGroup,
                 operatorAccounts().isEmpty() ? QString()
                                              : QString(", в нее добавлены пользователи %1")
                                                    .arg(operatorAccounts().join(", ")));
    if (step == &E::ShareReaderWithOperators)
        return readerGroup_.isEmpty() ? QString()
                                      : QString("пользователи %1 добавлены в группу %2 (устройство считывателя %3)")
                                            .arg(operatorAccounts().join(", "), readerGroup_, readerDevice_);
    if (step == &E::WriteWorkstationSettings)
        return QString("записан %1/settings.ini").arg(dir);
    if (step == &E::WriteOtherWorkstationSettings)
        return RemoteAccess().hosts.isEmpty()
            ? QString()
            : QString("записан %1 для других рабочих мест").arg(paths_.at(paths_.otherWorkstationSettings()));
    // The setup's own records (the machine store) and the connection check
    // are nothing an administrator undoes.
    return {};
}

TStepResult TSetupEngine::Run(bool& serverReady, const std::function<void(int)>& progress)
{
    const auto at = [&](int p) {
        if (progress)
            progress(p);
    };
    changes_.clear();
    warnings_.clear();
    at(0);
    if (TStepResult r = CheckBeforeChanges(); !r.ok)
        return r;
    // A password that the installed account refuses is asked about before
    // anything changes, where the server answers already; an answer No
    // leaves the page as it was, for the password to be typed again.
    if (!serverReady && choices_.installDatabase && QFileInfo::exists(paths_.database())) {
        QString conf;
        if (QFile f(paths_.firebirdConf()); f.open(QIODevice::ReadOnly))
            conf = QString::fromUtf8(f.readAll());
        if (accountPassword(LocalServerHost(BindAddressIn(conf))) == TAccountPassword::Differs &&
            !agreedToChangePassword())
            return TStepResult::retry(QString());
    }
    using Step = TStepResult (TSetupEngine::*)();
    const auto runSteps = [this](std::initializer_list<Step> steps) {
        for (Step s : steps) {
            // A package stays installed when the step that needed it fails
            // afterwards.
            const qsizetype packagesBefore = installedPackages_.size();
            const TStepResult r = (this->*s)();
            for (const QString& package : installedPackages_.mid(packagesBefore))
                changes_ << (package == paths_.serverPackage
                                 ? QString("установлен сервер БД (пакет %1)").arg(package)
                                 : QString("установлен пакет %1").arg(package));
            if (!r.ok)
                return r;
            if (const QString change = changeOf(s); !change.isEmpty())
                changes_ << change;
        }
        return TStepResult::done();
    };
    // Whatever umask the setup was started with: what it installs is for
    // every account to read and run, and only what it closes itself is
    // closed.
    const mode_t mask = ::umask(022);
    const auto steps = [&]() -> TStepResult {
        if (TStepResult r = runSteps({&TSetupEngine::RecordInstallPath}); !r.ok)
            return r;
        if (!serverReady) {
            at(15);
            if (TStepResult r = runSteps({&TSetupEngine::CopyCommonFiles}); !r.ok)
                return r;
            if (choices_.installDatabase) {
                if (TStepResult r =
                        runSteps({&TSetupEngine::InstallServerPackage, &TSetupEngine::WriteDatabaseAlias,
                                  &TSetupEngine::CreateBackupFolder, &TSetupEngine::CopyBackupProgram,
                                  &TSetupEngine::RecordDatabaseValues});
                    !r.ok)
                    return r;
                at(35);
                if (TStepResult r = runSteps({&TSetupEngine::ScheduleBackup}); !r.ok)
                    return r;
                at(40);
                if (TStepResult r = runSteps({&TSetupEngine::ConfigureServerAddress,
                                              &TSetupEngine::StartDatabaseServer, &TSetupEngine::PrepareDatabase,
                                              &TSetupEngine::SetAdminPassword, &TSetupEngine::WriteBackupSettings,
                                              &TSetupEngine::SetAccount});
                    !r.ok)
                    return r;
            }
            // Only a server part that went through is skipped the next time.
            serverReady = true;
        }
        at(45);
        if (TStepResult r = runSteps({&TSetupEngine::ConnectAsAccount}); !r.ok)
            return r;
        at(50);
        at(70);
        if (choices_.installWorkstation) {
            if (TStepResult r = runSteps({&TSetupEngine::CopyWorkstationFiles, &TSetupEngine::ShareWithOperators,
                                          &TSetupEngine::ShareReaderWithOperators,
                                          &TSetupEngine::WriteWorkstationSettings,
                                          &TSetupEngine::WriteOtherWorkstationSettings,
                                          &TSetupEngine::RecordWorkstationValues});
                !r.ok)
                return r;
        }
        at(80);
        at(90);
        at(100);
        return TStepResult::done();
    };
    TStepResult r = steps();
    ::umask(mask);
    if (r.ok)
        return r;
    // Every step may run again: the administrator mends the cause and
    // presses Next, never only Cancel.
    r.retryable = true;
    if (!changes_.isEmpty())
        r.message += "\n\nПрограмма установки уже изменила на этом компьютере:\n- " + changes_.join(";\n- ") +
            ".\n\nЭто остается как есть. Устраните причину ошибки и нажмите «Далее»: установка будет выполнена "
            "снова, уже сделанное повторяется без вреда, база данных сохраняется. «Отмена» оставляет компьютер "
            "в этом состоянии.";
    return r;
}

TStepResult CreateMenuGroup(const TSetupPaths& paths, const QString& groupName, const QString& installDir)
{
    const QString entry = shortcutEntry(installDir) + "Categories=X-Orvex;\n";
    const QString directory = "[Desktop Entry]\n"
                              "Type=Directory\n"
                              "Name=" +
        desktopValue(groupName) +
        "\n"
        "Icon=" +
        desktopValue(installDir + "/orvex.svg") + "\n";
    QString escaped = groupName.toHtmlEscaped();
    const QString menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                         "<Menu>\n"
                         "  <Name>Applications</Name>\n"
                         "  <Menu>\n"
                         "    <Name>" +
        escaped +
        "</Name>\n"
        "    <Directory>orvex.directory</Directory>\n"
        "    <Include><Category>X-Orvex</Category></Include>\n"
        "  </Menu>\n"
        "</Menu>\n";
    // The menu folders are read by every session, root's too: the ones the
    // setup may have made are nobody else's to write.
    struct {
        QString file;
        QString text;
        int ownLevels;
    } files[] = {
        {paths.at(paths.applicationsDir) + "/orvex-manager.desktop", entry, 1},
        {paths.at(paths.desktopDirectoriesDir) + "/orvex.directory", directory, 1},
        {paths.at(paths.menusMergedDir) + "/orvex.menu", menu, 2},
    };
    for (const auto& f : files)
        if (const QString e = writeWholeFile(f.file, f.text.toUtf8(), kReadable, f.ownLevels); !e.isEmpty())
            return TStepResult::fail(QString("Не удается создать ярлык %1: %2").arg(f.file, e));
    return TStepResult::done();
}

namespace {

// The desktop folder of a home as its user-dirs.dirs (text) names it in
// XDG_DESKTOP_DIR, else ~/Desktop.
QString desktopOfHome(const QString& home, const QByteArray& userDirs)
{
    const auto m = QRegularExpression("^\\s*XDG_DESKTOP_DIR\\s*=\\s*\"([^\"]*)\"", QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(userDirs));
    if (m.hasMatch()) {
        QString dir = m.captured(1);
        if (dir.startsWith("$HOME"))
            dir = home + dir.mid(5);
        // A desktop the same as the home is how the file says "none".
        if (dir.startsWith('/') && QDir::cleanPath(dir) != QDir::cleanPath(home))
            return QDir::cleanPath(dir);
    }
    return home + "/Desktop";
}

// What of a user-dirs.dirs is read: the file is a few lines.
constexpr size_t kUserDirsLimit = 64 * 1024;
// An account's child reads a small file or writes one: it is done in a
// moment, and the wizard's thread waits on it. The account owns that
// process and may stop it; it then costs the wizard this long, not more.
constexpr int kAccountChildMs = 5000;

// Run in the account's child: the regular file path, to limit bytes, onto
// out; nothing for anything else (a pipe that never ends, a device).
int copyRegularFile(const char* path, size_t limit, int out)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char block[4096];
        for (size_t done = 0; done < limit;) {
            const ssize_t n = ::read(fd, block, sizeof block < limit - done ? sizeof block : limit - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || ::write(out, block, size_t(n)) != n)
                break;
            done += size_t(n);
        }
    }
    ::close(fd);
    return 0;
}

// How far the account's child came with the shortcut, and the errno there.
struct TShortcutOutcome {
    enum Step : int { Done, MakeFolder, OpenDesktop, NotOwner, CloseDesktop, WriteShortcut } step = Done;
    int folder = 0; // of MakeFolder: which of the folders
    int error = 0;
};

// Run in the account's child: the missing folders of the desktop made, the
// desktop its own and closed to others' writes, the shortcut a new file of
// its own that replaces whatever has the name (never written through a
// link that was there).
TShortcutOutcome placeShortcut(const std::vector<QByteArray>& folders, const QByteArray& desktop,
                               const QByteArray& temp, const QByteArray& entry, uid_t owner)
{
    using O = TShortcutOutcome;
    for (size_t i = 0; i < folders.size(); ++i)
        if (::mkdir(folders[i].constData(), 0755) != 0 && errno != EEXIST)
            return {O::MakeFolder, int(i), errno};
    const int dfd = ::open(desktop.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return {O::OpenDesktop, 0, errno};
    O outcome;
    struct stat st {};
    if (::fstat(dfd, &st) != 0) {
        outcome = {O::OpenDesktop, 0, errno};
    } else if (st.st_uid != owner) {
        outcome = {O::NotOwner, 0, 0};
    } else if ((st.st_mode & 022) && !(st.st_mode & S_ISVTX) && ::fchmod(dfd, st.st_mode & 07777 & ~mode_t(022)) != 0) {
        // Anybody who may write into a desktop puts launchers into the
        // account's session: one an earlier run left so is closed again.
        outcome = {O::CloseDesktop, 0, errno};
    } else {
        const int fd = ::openat(dfd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
        if (fd < 0) {
            outcome = {O::WriteShortcut, 0, errno};
        } else {
            // Executable: desktops start only entries they may trust.
            bool written = ::fchmod(fd, 0755) == 0;
            for (qsizetype done = 0; written && done < entry.size();) {
                const ssize_t n = ::write(fd, entry.constData() + done, size_t(entry.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                written = n > 0;
                done += written ? n : 0;
            }
            written = written && ::fsync(fd) == 0;
            const int error = errno;
            written = ::close(fd) == 0 && written;
            if (!written || ::renameat(dfd, temp.constData(), dfd, "orvexmanager.desktop") != 0) {
                outcome = {O::WriteShortcut, 0, written ? errno : error};
                ::unlinkat(dfd, temp.constData(), 0);
            }
        }
    }
    ::close(dfd);
    return outcome;
}

} // namespace

TStepResult SaveDesktopShortcut(const TSetupPaths& paths, const QString& installDir, const QString& account)
{
    if (account.isEmpty())
        return SaveDesktopShortcut(paths, installDir);
    TAccountIds ids;
    if (QString why; !LookUpAccount(account, &ids, &why))
        return TStepResult::fail(why);
    const QString home = QDir::cleanPath(ids.home);
    if (home.isEmpty() || home == "/" || !QFileInfo(home).isDir()) {
        qWarning("orvex-setup: %s has no home folder, no desktop shortcut", qPrintable(account));
        return TStepResult::done();
    }
    const auto failed = [&](const QString& why) {
        return TStepResult::fail(QString("Не удается создать ярлык на рабочем столе пользователя %1: %2").arg(account, why));
    };
    // Everything in the home is done with the account's own rights, by a
    // child that has become the account: root would follow whatever the
    // account put on the way (a link to a folder or file of root's, a pipe
    // that never ends). What the child needs is made ready before it starts.
    const QByteArray userDirs = QFile::encodeName(home + "/.config/user-dirs.dirs");
    const TAccountRun read = RunAsAccount(
        ids, [&userDirs](int out) { return copyRegularFile(userDirs.constData(), kUserDirsLimit, out); },
        kAccountChildMs);
    if (!read.ran)
        return failed(read.why);
    const QString dir = desktopOfHome(home, read.output);
    // The folders made on the way are the account's, as if it made them;
    // none outside its home.
    QStringList folders;
    std::vector<QByteArray> folderNames;
    if (dir.startsWith(home + "/")) {
        QString path = home;
        for (const QString& part : dir.mid(home.size() + 1).split('/', Qt::SkipEmptyParts)) {
            path += "/" + part;
            folders << path;
            folderNames.push_back(QFile::encodeName(path));
        }
    }
    const QByteArray desktop = QFile::encodeName(dir);
    const QByteArray entry = shortcutEntry(installDir).toUtf8();
    const QByteArray temp = QFile::encodeName(TSafeFolder::tempName("orvexmanager.desktop"));
    const TAccountRun made = RunAsAccount(ids, [&](int out) {
        const TShortcutOutcome o = placeShortcut(folderNames, desktop, temp, entry, ids.uid);
        return ::write(out, &o, sizeof o) == ssize_t(sizeof o) ? 0 : 1;
    }, kAccountChildMs);
    TShortcutOutcome o;
    if (!made.ran)
        return failed(made.why);
    if (made.code != 0 || made.output.size() != sizeof o)
        return failed(QString("%1/orvexmanager.desktop: %2").arg(dir, SystemErrorText(EIO)));
    std::memcpy(&o, made.output.constData(), sizeof o);
    switch (o.step) {
    case TShortcutOutcome::Done:
        return TStepResult::done();
    case TShortcutOutcome::MakeFolder:
        return failed(QString("не удается создать каталог %1: %2").arg(folders.value(o.folder), SystemErrorText(o.error)));
    case TShortcutOutcome::NotOwner:
        return failed(QString("каталог %1 не принадлежит пользователю").arg(dir));
    case TShortcutOutcome::OpenDesktop:
    case TShortcutOutcome::CloseDesktop:
        return failed(QString("%1: %2").arg(dir, SystemErrorText(o.error)));
    case TShortcutOutcome::WriteShortcut:
        break;
    }
    return failed(QString("%1/orvexmanager.desktop: %2").arg(dir, SystemErrorText(o.error)));
}

QStringList SaveDesktopShortcuts(const TSetupPaths& paths, const QString& installDir, const QStringList& operators)
{
    QStringList accounts{InvokingAccount()};
    for (const QString& account : operators)
        if (!account.trimmed().isEmpty() && !accounts.contains(account.trimmed()))
            accounts << account.trimmed();
    QStringList failed;
    for (const QString& account : accounts)
        if (TStepResult r = SaveDesktopShortcut(paths, installDir, account); !r.ok)
            failed << r.message;
    return failed;
}

TStepResult SaveDesktopShortcut(const TSetupPaths& paths, const QString& installDir)
{
    // Whoever runs the setup, named as the other accounts are.
    const passwd* pw = ::getpwuid(::geteuid());
    const QString self = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString dir = paths.desktop();
    if (dir.isEmpty())
        return TStepResult::fail(QString("Не найден рабочий стол пользователя %1").arg(self));
    const QString entry = shortcutEntry(installDir);
    const QString file = dir + "/orvexmanager.desktop";
    // Executable: desktops start only entries they may trust. The desktop
    // is root's, and launchers on it run as root.
    if (const QString e = writeWholeFile(file, entry.toUtf8(), kExecutable, 1); !e.isEmpty())
        return TStepResult::fail(
            QString("Не удается создать ярлык на рабочем столе пользователя %1: %2: %3").arg(self, file, e));
    return TStepResult::done();
}

QStringList ExistingMenuGroups(const TSetupPaths& paths)
{
    QStringList names;
    const QDir dir(paths.at(paths.desktopDirectoriesDir));
    for (const QString& f : dir.entryList({"*.directory"}, QDir::Files, QDir::Name)) {
        const QString name = IniFile(dir.filePath(f)).readString("Desktop Entry", "Name");
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

namespace {

// Far more than a run a week ever writes; a larger log starts anew.
constexpr qint64 kBackupLogLimit = 16 * 1024 * 1024;

// One line per run (a message's further lines indented) in the log of
// folder, readable by root alone. The log is read through the folder and
// replaced whole by a new file: nothing at its name is written through.
void appendBackupLog(const TSafeFolder& folder, const QString& text)
{
    QByteArray log;
    if (struct stat st {}; folder.lookAt(BackupLogName, &st)) {
        const TSafeFile old = folder.openFile(BackupLogName);
        if (!old.ok() || !old.ownedBy(::geteuid()).isEmpty() || !old.readAll(kBackupLogLimit, &log).isEmpty())
            log.clear();
    }
    QString body = text.trimmed();
    body.replace('\n', "\n    ");
    log += (QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss ") + body + "\n").toUtf8();
    if (const QString why = folder.replace(BackupLogName, log, ::geteuid(), ::getegid(), 0600); !why.isEmpty())
        qWarning("orvex-setup: %s", qPrintable(why));
}

} // namespace

namespace {

// The folder of the installation a root run is to update, as the setup
// recorded it; empty, with the reason in distrust, where another account
// may have put it there.
QString installedFolder(const TSetupPaths& paths, QString* distrust)
{
    const auto refused = [&](const QString& file, const QString& why) {
        *distrust = QString("Сведения о прежней установке (%1) не используются: %2. Программа установки начинает с "
                            "настроек по умолчанию.")
                        .arg(file, why);
        return QString();
    };
    const TSetupStore store(paths.at(paths.setupStore));
    if (store.exists()) {
        if (const QString why = store.distrust(); !why.isEmpty())
            return refused(store.fileName(), why);
        return store.readString(MachineValues::Path);
    }
    // An installation made before the setup kept a store of its own: the
    // operators' machine store names its folder, taken only where no other
    // account could have made it what it is.
    const QFileInfo machine(paths.at(paths.machineStore));
    TDataFolder data(machine.absolutePath());
    const QString dir = MachineStoreValue(data, machine.fileName(), MachineValues::Path,
                                          QFileInfo(store.fileName()).absolutePath());
    if (dir.isEmpty() || !QFileInfo::exists(dir))
        return dir;
    if (const QString why = OthersMayChange(dir); !why.isEmpty())
        return refused(machine.filePath(), why);
    return dir;
}

} // namespace

TInstalledSetup ReadInstalledSetup(const TSetupPaths& paths, TProcessRunner& runner)
{
    TInstalledSetup s;
    const QString dir = installedFolder(paths, &s.distrust);
    // A folder recorded but gone since is nothing to update.
    const QString settings = dir + "/settings.ini";
    if (dir.isEmpty() || !(QFileInfo::exists(settings) || QFileInfo(settings).isSymLink()))
        return s;
    s.installDir = dir;
    s.backupDir = IniFile(dir + "/backsetup.ini").readString("settings", "dir");
    // The install folder's settings.ini leads into the operators' folder:
    // read there through the folder, and only what it takes. What the
    // operators wrote is what the pages suggest, each checked as typed.
    QByteArray bytes;
    QString refused;
    if (QFileInfo(settings).isSymLink()) {
        TDataFolder data(paths.at(paths.dataFolder));
        if (!data.read("settings.ini", &bytes))
            refused = data.ok() ? data.notes().join("; ") : data.problem();
    } else if (const TChosenFile f = ReadChosenFile(settings, IniFile::MaxSize); f.ok()) {
        bytes = f.bytes;
    } else {
        refused = f.error;
    }
    if (refused.endsWith('.'))
        refused.chop(1);
    if (!refused.isEmpty())
        s.settingsRefused = QString("Файл settings.ini установленной системы не прочитан: %1").arg(refused);
    const TIniText ini(bytes);
    s.readerPort = ini.readInteger("comnumber", "comnumber", 1);
    s.readerDevice = ini.readString("comnumber", "device");
    // Missing switches are on, as the workstation reads them: the update
    // must not switch off what the operators have.
    s.readerOn = ini.readBool("comnumberon", "comnumberon", true);
    s.ownProtocol = ini.readInteger("own", "own", drOwn) != drMotorola;
    s.readerConfirm = ini.readBool("flyupravaon", "flyupravaon", true);
    s.groupName = IniFile(paths.at(paths.desktopDirectoriesDir) + "/orvex.directory").readString("Desktop Entry", "Name");
    s.operators = GroupMembers(runner, paths.installGroup);
    if (QFile conf(paths.firebirdConf()); conf.open(QIODevice::ReadOnly))
        s.serverAddress = BindAddressIn(QString::fromUtf8(conf.readAll()));
    return s;
}

TStepResult RunBackup(const QString& backsetupIni, TProcessRunner& runner)
{
    // Run by a timer or cron, where nobody sees what it says: every outcome
    // goes into the log too, in a folder only root may change (elsewhere
    // another account could lay the log's name as a link to any file).
    const QString iniFolder = QFileInfo(backsetupIni).absolutePath();
    TSafeFolder logFolder;
    if (OthersMayChange(iniFolder).isEmpty())
        logFolder = TSafeFolder(iniFolder);
    const auto failed = [&](const QString& message) {
        if (logFolder.ok() && logFolder.fd() >= 0)
            appendBackupLog(logFolder, "ошибка: " + message);
        return TStepResult::fail(message);
    };
    // The file says where root writes: one another account could have
    // changed decides nothing.
    if (QFileInfo::exists(backsetupIni))
        if (const QString why = OthersMayChange(backsetupIni); !why.isEmpty())
            return failed(QString("Резервное копирование не выполнено: файл %1 не используется: %2.")
                              .arg(backsetupIni, why));
    const IniFile ini(backsetupIni);
    if (!QFileInfo::exists(backsetupIni))
        return failed("Не найден файл " + backsetupIni);
    const QString dir = ini.readString("settings", "dir");
    if (dir.isEmpty())
        return failed("Не удается создать каталог " + dir);
    TSafeFolder folder;
    if (const QString why = openBackupFolder(dir, &folder); !why.isEmpty())
        return failed("Резервное копирование не выполнено. " + why);
    logFolder = std::move(folder);
    const QString database = dbkit::serverDatabaseName(ini.readString("settings", "host", "localhost"),
                                                       ini.readInteger("settings", "port", 3050),
                                                       ini.readString("settings", "base", DatabaseAlias));
    // The backup is made as a new file beside its name, root's alone before
    // a byte is in it, and gbak writes it through this process's descriptor;
    // done, it is renamed over the name. Nothing at the name meanwhile (a
    // link above all) is written through, and a backup that fails leaves
    // neither a part of itself nor less of an earlier one of the same name.
    const QString name = "skd_orvex-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmm") + ".fbk";
    const QString file = QDir(dir).filePath(name);
    // The password goes by the environment, which other users cannot read,
    // rather than by the command line, which they can.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_PASSWORD", DecryptPassword(ini.readString("settings", "pswd")));
    const QString login = ini.readString("settings", "login", "sysdba");
    bool gbakFailed = false;
    const QString why = logFolder.replace(name, ::geteuid(), ::getegid(), 0600, [&](int fd) {
        const QString through = QString("/proc/%1/fd/%2").arg(::getpid()).arg(fd);
        const TProcessResult r = runner.run("gbak", {"-b", "-user", login, database, through}, env);
        gbakFailed = !r.ok();
        return gbakFailed ? "\n" + r.output : QString();
    });
    if (!why.isEmpty())
        return failed("Резервное копирование не выполнено:" + (gbakFailed ? why : " " + why));
    appendBackupLog(logFolder, "готово: " + file);
    return TStepResult::done();
}
