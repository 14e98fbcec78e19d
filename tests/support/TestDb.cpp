/*
 * Gives a database test a private copy of the template file and the connections to it. The
 * constructor copies the template into the process's scratch folder, connect() opens that copy,
 * and the destructor removes it, so a TestDb has to outlive the connections made from it.
 */
#include "TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <stdexcept>

QString testTemplatePath()
{
    return QStringLiteral(ORVEX_TEST_TEMPLATE);
}

QString sourceDir()
{
    return QStringLiteral(ORVEX_SOURCE_DIR);
}

QString testTempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + "/orvex-test-XXXXXX");
    return dir.path();
}

QString writeTempFile(const QString& name, const QByteArray& bytes)
{
    const QString path = testTempDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

QByteArray readTestFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TestDb::TestDb()
{
    path_ = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".fdb";
    if (!QFile::copy(testTemplatePath(), path_))
        throw std::runtime_error("cannot copy the test template database " + testTemplatePath().toStdString());
    // QFile::copy also carries over the template's permissions, so a read-only template would
    // otherwise give a read-only database.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

TestDb::~TestDb()
{
    QFile::remove(path_);
}

std::unique_ptr<dbkit::Database> TestDb::connect(const QString& role) const
{
    auto db = std::make_unique<dbkit::Database>();
    db->setDatabaseName(path_);
    db->setUserName("SYSDBA");
    db->setRole(role);
    db->connect();
    return db;
}
