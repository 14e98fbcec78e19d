#pragma once

#include <QString>

// A fresh database made from db/ by orvex-db beside the benchmark program.
// Ends the program with a message when the tool fails: a benchmark without
// its database has nothing to measure.
QString MakeBenchDatabase(const QString& path, bool demo = false);
