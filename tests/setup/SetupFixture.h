#pragma once

#include "MessageBox.h"
#include "TestDb.h"
#include "setupengine.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <unistd.h>
#include <map>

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

// A temporary root to install into, a setup folder with what the setup
// copies, and the message boxes answered (questions as answerYes says).
struct SetupFixture : ::testing::Test {
    QString root;
    TSetupPaths paths;
    TFakeRunner runner;
    QStringList messages;
    bool answerYes = true;

    void SetUp() override
    {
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
        paths.startPolls = 20;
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
            if (!(r.buttons & QMessageBox::Yes))
                return QMessageBox::Ok;
            return answerYes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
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
