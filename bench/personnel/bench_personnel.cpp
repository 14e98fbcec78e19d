// The rights grid and the profile save against a database of a large
// installation: 256 controllers of every kind with 512 readers, one profile
// used by 10,000 tokens.
//
//   bench_personnel [--benchmark_filter=...]
//
// Goals: a token's rights grid on screen in under 300 ms (BM_OpenTokenGrid,
// with and without stored rights); a profile save with its delivery to the
// 10,000 tokens in under 10 s (BM_SaveProfile).

#include "BenchWorkstation.h"
#include "BenchDb.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "fmDM.h"
#include "profilelogic.h"
#include "rightsgrid.h"
#include "session.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    return RunWorkstationBenchmarks(argc, argv, fillInstallation);
}
