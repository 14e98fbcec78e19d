// The operator log and the lookup fillers against a database of a large
// installation: 50,000 employees in 500 firms (two departments each).
//
//   bench_core [--benchmark_filter=...]
//
// Goals: the user tree filled in under 300 ms; the operator log at least
// 2,000 rows per second (items_per_second of BM_AddOperLog).

#include "BenchWorkstation.h"
#include "BenchDb.h"
#include "CheckTree.h"
#include "ComboValues.h"
#include "fmDM.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// 50,000 people over 500 firms make 100 to a firm; fillPeople takes both numbers from here.
constexpr int kFirms = 500;
constexpr int kPeople = 50000;

// Writes through the global DM, so it can run only once that is connected. Each block loops inside
// the database engine, which spares a round trip per row.
void fillPeople()
{
    // Firm n owns departments n * 2 and n * 2 + 1, so no two firms share an id: firm 1 has 2 and
    // 3, firm 500 has 1000 and 1001.
    DM->IBDB.executeImmediate(QString("execute block as declare n integer = 1; begin "
                                      "while (n <= %1) do begin "
                                      "insert into firms (firm_id, firm_name, build_id) values (:n, 'Фирма ' || :n, 0); "
                                      "insert into departments (dep_id, dep_name, firm_id) values (:n * 2, 'Отдел А', :n); "
                                      "insert into departments (dep_id, dep_name, firm_id) values (:n * 2 + 1, 'Отдел Б', :n); "
                                      "n = n + 1; end end")
                                  .arg(kFirms));
    // Finds dep_id by the numbering of the block above: person 1 goes to firm 2, department 5;
    // person 500 to firm 1, department 2.
    DM->IBDB.executeImmediate(QString("execute block as declare n integer = 1; declare f integer; begin "
                                      "while (n <= %1) do begin f = mod(n, %2) + 1; "
                                      "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id) "
                                      "values (:n, 'Фамилия' || :n, 'Имя', 'Отчество', :f, :f * 2 + mod(:n, 2)); "
                                      "n = n + 1; end end")
                                  .arg(kPeople)
                                  .arg(kFirms));
}

void BM_AddOperLog(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state)
        AddOperLog(olAction, QString("Просмотр формы СОБЫТИЯ %1").arg(++n), WorkstationName);
    state.SetItemsProcessed(state.iterations());
}
// Wall time, because waiting for the database is not CPU time and would be left out of
// items_per_second. At the goal of 2,000 rows a second the fixed 10,000 take 5 s.
BENCHMARK(BM_AddOperLog)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FillFirmCombo(benchmark::State& state)
{
    // One combo serves all iterations, so from the second on the filler meets a list that is
    // already full.
    TComboValues combo;
    for (auto _ : state)
        FillFirmCombo(&combo, 250);
    state.counters["rows"] = combo.count();
}
BENCHMARK(BM_FillFirmCombo)->Unit(benchmark::kMillisecond);

void BM_FillUserTree(benchmark::State& state)
{
    TCheckTree tree;
    const bool flat = state.range(0) != 0;
    for (auto _ : state)
        FillUserTree(&tree, -1, -1, false, flat);
    // Read after the timed loop, from level 0 for the flat tree and level 2 otherwise, so the
    // count costs the measurement nothing.
    state.counters["people"] = double(tree.nodes(flat ? 0 : 2).size());
}
BENCHMARK(BM_FillUserTree)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FillUserCombo(benchmark::State& state)
{
    TComboValues combo;
    for (auto _ : state)
        FillUserCombo(&combo, 100, false);
}
BENCHMARK(BM_FillUserCombo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWorkstationBenchmarks(argc, argv, fillPeople);
}
