#pragma once

#include <QString>

// A fresh database made from db/ by orvex-db beside the benchmark program.
// Ends the program with a message when the tool fails: a benchmark without
// its database has nothing to measure.
QString MakeBenchDatabase(const QString& path, bool demo = false);

#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace dbkit {
class Database;
}

// A benchmark's large database, made once and kept in the cache folder
// (ORVEX_BENCH_CACHE, else ~/.cache/orvex-bench) under `key` and a digest of
// the scripts of db/, so that it is made again when they change; each run
// gets a copy in `dir`. fill() writes the data into the new database;
// `what` says what is being made while the operator waits.
QString CachedBenchDatabase(const QString& dir, const QString& key, const QString& what,
                            const std::function<void(dbkit::Database&)>& fill);

// The installation of the journal benchmarks: one line of `controllers`
// controllers with two channels each (reader_id ctrl_id * 10 + channel), 10
// firms and 1,000 people with a token each (token_id 1000 + person, code
// lpad(person, 14, '0') || '01').
void FillBenchInstallation(dbkit::Database& db, int controllers = 64);

// "insert into event_log (every column) values ": a journal's row as the
// triggers would have completed it, in the order of the columns.
extern const QString JournalRowInsert;

// Runs write() with the journal's indexes (but its key's) inactive and its
// triggers off, then builds the indexes in one sort each: row by row they
// would take hours at 10,000,000 rows.
void WithJournalIndexesOff(dbkit::Database& db, const std::function<void()>& write);

// Writes `rows` events into event_log in one go, WithJournalIndexesOff.
// `chunk(from, to)` is the execute block that writes the
// events of log_id from..to (a million at most a statement). The event
// generator is set to `rows` afterwards.
void FillJournalInBulk(dbkit::Database& db, qint64 rows, const std::function<QString(qint64 from, qint64 to)>& chunk);

// The memory the process holds (resident set), in bytes.
qint64 ResidentBytes();
// The middle value of the runs.
double Median(std::vector<double> runs);
// The value below which the share q (0..1) of the values lies, 0 for none.
double Percentile(std::vector<double> values, double q);
double MsSince(const QElapsedTimer& t);
