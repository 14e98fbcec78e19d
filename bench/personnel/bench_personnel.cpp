// The rights grid and the profile save against a database of a large
// installation: 256 controllers of every kind with 512 readers, one profile
// used by 10,000 tokens.
//
//   bench_personnel [--benchmark_filter=...]
//
// Goals: a token's rights grid on screen in under 300 ms (BM_OpenTokenGrid,
// with and without stored rights); a profile save with its delivery to the
// 10,000 tokens in under 10 s (BM_SaveProfile); the profile save's cost per
// token the same on 40,000 tokens as on 2,500, each installation in a
// database of its own (BM_CarryOver, the two costs and their ratio printed
// side by side at the end; goal: at most 1.2).

#include "BenchWorkstation.h"
#include "BenchDb.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "fmDM.h"
#include "profilelogic.h"
#include "rightsgrid.h"
#include "session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

constexpr int kControllers = 256;
constexpr int kTokens = 10000;
constexpr int kProfileReaders = 16;

// Controllers of kinds 0..4 in turn, two readers each; token 5 holds rights
// on every reader, token 6 none; tokens 100.. carry profile 1, which covers
// the first readers.
void fillInstallation()
{
    DM->IBDB.executeImmediate("insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                              "values (1, 'Линия', 'bench', 5, 0)");
    DM->IBDB.executeImmediate(QString("execute block as declare n integer = 1; begin "
                                      "while (n <= %1) do begin "
                                      "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, "
                                      "state_id, ser_num) values (:n, 1, 0, :n, 'Контроллер ' || :n, 1, mod(:n, 5), 4096 + :n); "
                                      "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                      "values (:n * 2, :n, 'вход', 0); "
                                      "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                      "values (:n * 2 + 1, :n, 'выход', 1); "
                                      "n = n + 1; end end")
                                  .arg(kControllers));
    DM->IBDB.executeImmediate("insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Иван')");
    DM->IBDB.executeImmediate("insert into profiles values (1, 'Все', ' ', current_timestamp, 1)");
    DM->IBDB.executeImmediate(QString("execute block as declare r integer = 2; begin "
                                      "while (r < %1) do begin "
                                      "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, "
                                      "apb_flag, exec_id, ohr_flag) values (:r, 1, 1, 255, 'N', 255, 0); "
                                      "r = r + 1; end end")
                                  .arg(2 + kProfileReaders));
    DM->IBDB.executeImmediate("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, "
                              "flag) values (5, '0100000000000005', '000000000000A005', 7, -1, 'N')");
    DM->IBDB.executeImmediate("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, "
                              "flag) values (6, '0100000000000006', '000000000000A006', 7, -1, 'N')");
    DM->IBDB.executeImmediate(QString("execute block as declare r integer = 2; begin "
                                      "while (r < %1) do begin "
                                      "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, "
                                      "exec_id, ohr_flag, flag) values (:r, 5, 1, 255, 'N', 255, 0, 'N'); "
                                      "r = r + 1; end end")
                                  .arg(2 + 2 * kControllers));
    DM->IBDB.executeImmediate(
        QString("execute block as declare t integer = 100; declare r integer; begin "
                "while (t < %1) do begin "
                "insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, flag) "
                "values (:t, lpad(:t, 16, '0'), lpad(:t, 16, 'A'), 7, 1, 'N'); "
                "r = 2; while (r < %2) do begin "
                "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
                "ohr_flag, flag) values (:r, :t, 1, 255, 'N', 255, 0, 'N'); r = r + 1; end "
                "t = t + 1; end end")
            .arg(100 + kTokens)
            .arg(2 + kProfileReaders));
}

// Opening a token editor's grid: the rows read (or the default rows made),
// the view applied and the grid painted once.
void BM_OpenTokenGrid(benchmark::State& state)
{
    const bool stored = state.range(0) != 0;
    const int token = stored ? 5 : 6;
    for (auto _ : state) {
        dbkit::DataSet ds(DM->IBDB, DM->trRead);
        ds.setCachedUpdates(true);
        TRightsGrid grid(TRightsLayout::ZoneRow, TRightsGrid::Mode::Token);
        grid.resize(900, 600);
        grid.beginBulk();
        if (stored) {
            ds.setSelectSql(TokenRightsSql(TRightsLayout::ZoneRow, token, QString("01000000000000%1").arg(token, 2, 10, QChar('0'))));
            ds.open();
        } else {
            ds.setSelectSql(EmptyRightsRowsSql(TRightsLayout::ZoneRow, false));
            ds.open();
            AddDefaultRightsRows(ds, TRightsLayout::ZoneRow, "token_id", token);
        }
        grid.setDataSet(&ds);
        grid.endBulk();
        grid.show();
        grid.gridAccess->viewport()->grab();
        state.counters["rows"] = ds.rowCount();
    }
}
BENCHMARK(BM_OpenTokenGrid)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One reader of the profile changed, then the profile saved and its 10,000
// tokens queued, with the progress reported after each token.
void BM_SaveProfile(benchmark::State& state)
{
    int flag = 1;
    for (auto _ : state) {
        auto grid = NewProfileGrid();
        LoadProfileRows(*grid, 1);
        const int row = grid->findRow("reader_id", 2);
        flag = flag == 1 ? 3 : 1;
        grid->setValue(row, "access_flag", flag);
        int steps = 0;
        SaveProfile({1, false, "Все", " ", 1}, *grid, [](int) { return true; },
                    [&](int, int) {
                        ++steps;
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    });
        state.counters["tokens"] = steps;
    }
}
BENCHMARK(BM_SaveProfile)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// An installation of n tokens, all on profile 1, which covers both channels
// of eight controllers: what grows with the tokens is the carry-over and the
// delivery, not the controllers. Every token is valid until a day next year,
// so each delivery also replaces a deferred write at that edge.
void fillCarryOver(int tokens)
{
    DM->IBDB.executeImmediate("insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                              "values (1, 'Линия', 'bench', 5, 0)");
    DM->IBDB.executeImmediate("execute block as declare n integer = 1; begin "
                              "while (n <= 8) do begin "
                              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, "
                              "state_id, ser_num) values (:n, 1, 0, :n, 'Контроллер ' || :n, 1, 0, 4096 + :n); "
                              "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                              "values (:n * 2, :n, 'вход', 0); "
                              "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                              "values (:n * 2 + 1, :n, 'выход', 1); "
                              "n = n + 1; end end");
    DM->IBDB.executeImmediate("insert into profiles values (1, 'Все', ' ', current_timestamp, 1)");
    DM->IBDB.executeImmediate("insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, "
                              "apb_flag, exec_id, ohr_flag) select reader_id, 1, 1, 255, 'N', 255, 0 from readers "
                              "where reader_id > 0");
    DM->IBDB.executeImmediate(
        QString("execute block as declare t integer = 100; begin "
                "while (t < %1) do begin "
                "insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, flag, "
                "end_date) values (:t, lpad(:t, 16, '0'), lpad(:t, 16, 'A'), 0, 1, 'N', "
                "dateadd(1 year to current_date)); t = t + 1; end end")
            .arg(100 + tokens));
    DM->IBDB.executeImmediate("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, "
                              "exec_id, ohr_flag, flag) select p.reader_id, t.token_id, 1, 255, 'N', 255, 0, 'N' "
                              "from access_profiles p join tokens t on t.profile_id = p.profile_id "
                              "where p.profile_id = 1");
    // Written long ago: nothing waits when the profile changes.
    DM->IBDB.executeImmediate("update access_rights set flag = 'N' where flag <> 'N'");
    DM->IBDB.executeImmediate("update tokens set flag = 'N' where flag <> 'N'");
}

std::map<int, double> carryOverMsPerToken;

// One channel of the profile changed and saved: the carry-over to the
// tokens' rights and the delivery of every token, in the one transaction of
// the save. Each size gets a database of its own, so that the other size's
// rows do not weigh on it; the workstation's own database is attached again
// afterwards.
void BM_CarryOver(benchmark::State& state)
{
    const int tokens = int(state.range(0));
    const QString mainPath = DM->IBDB.databaseName();
    QTemporaryDir dir;
    DM->IBDB.disconnect();
    ConnectBenchWorkstation(*DM, MakeBenchDatabase(dir.filePath("carryover.fdb")));
    fillCarryOver(tokens);
    int flag = 1;
    double last = 0;
    for (auto _ : state) {
        auto grid = NewProfileGrid();
        LoadProfileRows(*grid, 1);
        flag = flag == 1 ? 3 : 1;
        grid->setValue(grid->findRow("reader_id", 2), "access_flag", flag);
        QElapsedTimer t;
        t.start();
        int steps = 0;
        SaveProfile({1, false, "Все", " ", 1}, *grid, [](int) { return true; }, [&](int, int) { ++steps; });
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        // The last save counts: the first finds no deferred writes of the
        // tokens yet, the later ones replace them as an installation does.
        last = ms / std::max(steps, 1);
        state.counters["tokens"] = steps;
        // The answers of the hardware server, outside the time: the next
        // save finds the queue as a running installation leaves it.
        state.PauseTiming();
        DM->IBDB.executeImmediate("update control_commands set flag = 'X', response_data = '0' where flag = 'Y'");
        state.ResumeTiming();
    }
    state.counters["ms_per_token"] = last;
    carryOverMsPerToken[tokens] = last;
    DM->IBDB.disconnect();
    ConnectBenchWorkstation(*DM, mainPath);
}
BENCHMARK(BM_CarryOver)->Arg(2500)->Arg(40000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int rc = RunWorkstationBenchmarks(argc, argv, fillInstallation);
    if (carryOverMsPerToken.count(2500) && carryOverMsPerToken.count(40000)) {
        const double small = carryOverMsPerToken[2500], large = carryOverMsPerToken[40000];
        std::printf("profile carry-over per token (last save): 2,500 tokens %.3f ms, 40,000 tokens %.3f ms, "
                    "ratio %.2f (goal at most 1.2: %s)\n",
                    small, large, large / small, large / small <= 1.2 ? "met" : "MISSED");
    }
    return rc;
}
