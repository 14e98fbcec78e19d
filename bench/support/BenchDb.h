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

// The memory the process holds (resident set), in bytes.
qint64 ResidentBytes();
// The middle value of the runs.
double Median(std::vector<double> runs);
double MsSince(const QElapsedTimer& t);
