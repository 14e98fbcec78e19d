#pragma once

#include <QString>
#include <QStringList>

namespace dbkit {
class Database;
}

// Making a database from the shipped scripts of db/: the code of orvex-db,
// shared with the setup program, which makes the installation's database
// the same way on its server.

// The *.sql scripts of a folder, in the order they are applied.
QStringList ScriptsIn(const QString& dir);

// A folder that does not exist or holds no script is a mistyped name, not a
// database made of nothing: the reason, or an empty text when it is sound.
QString CheckScriptFolder(const QString& dir, const QString& what);

// The folders that make a new database from dbDir (schema, procedures,
// data, and demo when asked), in order. error receives the reason when one
// of them is missing or empty; the list is then empty.
QStringList DatabaseScriptFolders(const QString& dbDir, bool demo, QString* error);

// Applies every script of dir to an open database. Throws dbkit::DbError.
void ApplyScriptFolder(dbkit::Database& db, const QString& dir);

// Page buffers of a new database's cache, kept in its header so that every
// engine opening the file uses them. Throws dbkit::DbError.
constexpr int kPageBuffers = 4096;
void SetPageBuffers(const QString& file, const QString& user, const QString& password, int buffers = kPageBuffers);

// Creates the database file (a local path or host/port:path on a server)
// and applies the folders to it. Throws dbkit::DbError; a database that was
// created here and then failed is dropped again, since half a database is
// worth nothing. The caller decides beforehand whether a file may be
// replaced: this never removes an existing one.
void CreateDatabaseFromScripts(const QString& file, const QString& user, const QString& password,
                               const QStringList& folders);
