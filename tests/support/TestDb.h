#pragma once

#include "dbkit.h"

#include <QString>

#include <memory>

// A fresh database file for one test, copied from the template that orvex-db
// made from db/, removed when the test ends.
class TestDb {
public:
    TestDb();
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString path() const { return path_; }
    // A new connection to it (SYSDBA on the embedded engine).
    std::unique_ptr<dbkit::Database> connect(const QString& role = {}) const;

private:
    QString path_;
};

QString testTemplatePath();
QString sourceDir();
// A scratch folder removed at exit of the test program.
QString testTempDir();
// A file `name` in that folder holding `bytes` (replaced when it was there);
// its path.
QString writeTempFile(const QString& name, const QByteArray& bytes);
// The bytes of the file at `path`, or "<missing>" when it cannot be read.
QByteArray readTestFile(const QString& path);
