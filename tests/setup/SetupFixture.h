#pragma once

#include "MessageBox.h"
#include "TestDb.h"
#include "Wait.h"
#include "setupengine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <unistd.h>
#include <map>
#include <optional>

// A runner that answers for the system's commands: each call is kept, and
// an answer per program (exit code and output) stands for the real one.
struct TFakeRunner : TProcessRunner {
    struct Call {
        QString program;
        QStringList args;
        QProcessEnvironment env;
    };
    QList<Call> calls;
    std::map<QString, std::function<TProcessResult(const QStringList&)>> answers;

    TProcessResult run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int) override
    {
        calls << Call{program, args, env};
        if (auto it = answers.find(program); it != answers.end())
            return it->second(args);
        return {true, 0, {}};
    }
    QStringList commandLines() const
    {
        QStringList lines;
        for (const Call& c : calls)
            lines << (c.program + " " + c.args.join(' '));
        return lines;
    }
};

// Throwaway Linux accounts and groups for a test that runs as root,
// removed again at the end.
struct TTestAccounts {
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    QStringList users, groups;

    // Empty when this process may make accounts, else why not.
    static std::string unavailable()
    {
        if (::geteuid() != 0)
            return "only root makes the test's accounts";
        for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel", "usermod", "runuser", "getent"})
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
                return std::string(tool) + " is missing here";
        return {};
    }
    QString group(const QString& prefix)
    {
        const QString name = prefix + tag;
        if (QProcess::execute("groupadd", {name}) == 0)
            groups << name;
        return name;
    }
    // home: the account's home folder, made and given to it; none when
    // empty.
    QString user(const QString& prefix, const QString& home = {})
    {
        const QString name = prefix + tag;
        QStringList args{"-M", "-s", "/bin/sh"};
        if (!home.isEmpty())
            args << "-d" << home;
        if (QProcess::execute("useradd", args << name) == 0)
            users << name;
        if (!home.isEmpty()) {
            QDir().mkpath(home);
            QProcess::execute("chown", {name + ":", home});
        }
        return name;
    }
    // Runs a shell command line as account, in a session of its own (its
    // groups as a new login has them); the exit code.
    static int runAs(const QString& account, const QString& command, const QStringList& args = {}, QString* said = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("runuser", QStringList{"-u", account, "--", "sh", "-c", command, "sh"} + args);
        if (!p.waitForFinished(60000))
            p.kill();
        if (said)
            *said = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    ~TTestAccounts()
    {
        for (const QString& u : users)
            QProcess::execute("userdel", {u});
        for (const QString& g : groups)
            QProcess::execute("groupdel", {g});
    }
};

// A temporary root to install into, a setup folder with what the setup
// copies, and the message boxes answered (questions as answerYes says).
struct SetupFixture : ::testing::Test {
    QString root;
    TSetupPaths paths;
    TFakeRunner runner;
    QStringList messages;
    // What Enter would have pressed in each box, beside messages.
    QList<QMessageBox::StandardButton> defaults;
    bool answerYes = true;
    // Who started the setup as the system tells it: the test's own say.
    std::map<const char*, std::optional<QByteArray>> starter{
        {"SUDO_USER", qEnvironmentVariableIsSet("SUDO_USER") ? std::optional(qgetenv("SUDO_USER")) : std::nullopt},
        {"PKEXEC_UID", qEnvironmentVariableIsSet("PKEXEC_UID") ? std::optional(qgetenv("PKEXEC_UID")) : std::nullopt}};

    void SetUp() override
    {
        qunsetenv("SUDO_USER");
        qunsetenv("PKEXEC_UID");
        root = testTempDir() + "/setup-" + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(root);
        paths.root = root;
        paths.sourceDir = root + "/media";
        paths.dataDir = paths.sourceDir;
        paths.dbScriptsDir = ORVEX_DB_DIR;
        paths.desktopDir = root + "/home/desktop";
        paths.pollMs = 100;
        // A group this process may give files to; the tests that make the
        // installation's own group say so.
        if (const struct group* g = ::getgrgid(::getegid()))
            paths.installGroup = QString::fromLocal8Bit(g->gr_name);
        paths.dataFolder = "/var/lib/orvex";
        // Two seconds for a server to come up, longer where the build is slow.
        paths.startPolls = 20 * SlowBuildFactor;
        QDir().mkpath(paths.sourceDir + "/help");
        QDir().mkpath(paths.sourceDir + "/Snd");
        writeFile(paths.sourceDir + "/help/help.html", "<html>help</html>");
        writeFile(paths.sourceDir + "/Snd/pass.wav", "RIFF");
        writeFile(paths.sourceDir + "/" + ManagerProgram, "#!/bin/sh\n");
        writeFile(paths.sourceDir + "/" + SetupProgram, "#!/bin/sh\n");
        // The server's configuration as its package leaves it.
        writeFile(paths.firebirdConf(), "RemoteServicePort = 3050\nRemoteBindAddress = localhost\n");
        runner.answers["dpkg-query"] = [](const QStringList&) {
            return TProcessResult{true, 0, "install ok installed"};
        };
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            defaults << r.defaultButton;
            if (!(r.buttons & QMessageBox::Yes))
                return QMessageBox::Ok;
            return answerYes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
        for (const auto& [name, value] : starter) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        SetMessageResponder(nullptr);
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(root).removeRecursively();
    }

    static void writeFile(const QString& file, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(data);
    }
    static QString readFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TSetupChoices choices() const
    {
        TSetupChoices c;
        c.installDir = root + "/opt/orvex";
        c.backupDir = root + "/opt/orvex/Backup";
        c.adminPassword = "Admin1";
        c.accountPassword = "Orvex2";
        // This machine alone, unless a test says otherwise: a test's server
        // takes no connection from the network.
        c.serverAddress = "localhost";
        return c;
    }
};
