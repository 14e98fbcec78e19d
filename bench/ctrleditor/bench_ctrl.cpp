// The controller editor on an installation of 1,000 controllers (200 of each
// kind on 20 lines, with their channels, loops, time-zone slots and live
// state, and 2,000 tokens with rights on them).
//
//   bench_ctrl [runs]     (default 10; the median run counts)
//
// Measured on a two-door controller (kind 4), each to the screen:
//   open  the editor created, the controller read into its pages, shown and
//         painted once;
//   save  the save button: the checks, the rows, and the commands of a
//         change of line, serial number and indication profile (two of
//         command 100, 601, pr_writectrlparams, pr_writeleds) committed.
// Goals: open under 200 ms, save under 300 ms.
//
// The database is kept in the cache folder (ORVEX_BENCH_CACHE, else the
// user's cache folder), keyed by the scripts of db/.

#include "BenchDb.h"
#include "BenchWorkstation.h"

#include "ComboValues.h"
#include "ModalRunner.h"
#include "Query.h"
#include "Transaction.h"
#include "ed_ctrl.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kControllers = 1000;
constexpr int kLines = 20;
constexpr int kTokens = 2000;

// Builds the installation once for the cached database. Rows that others refer to come first, the
// controllers with their parts and the tokens follow in one transaction, and the generators are
// set last.
void fill(dbkit::Database& db)
{
    db.executeImmediate("insert into buildings (build_id, build_name) values (1, 'Корпус')");
    db.executeImmediate("execute block as declare n integer = 1; begin while (n <= 20) do begin "
                        "insert into clients (client_id, client_name, client_ip, build_id) values (:n, 'Линия ' || :n, "
                        "'host-' || :n, 1); insert into state_cl (client_id, status) values (:n, 1); n = n + 1; end end");
    db.executeImmediate("insert into schedules (schedule_id, name, num_default) values (11, 'Дневная', 1)");
    db.executeImmediate("insert into workmask (exec_id, name) values (11, 'Пятидневка')");
    db.executeImmediate("insert into profiles values (1, 'Сотрудники', ' ', current_timestamp, 1)");

    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Query ctrl(db, tr), reader(db, tr), device(db, tr), slotRow(db, tr), state(db, tr), token(db, tr),
        right(db, tr);
    ctrl.setSql("insert into controllers (ctrl_id, client_id, build_id, addr, raddr, ctrl_name, mode_id, state_id, "
                "ser_num, soft_version, hard_version, invisible, priority, apb, ohr, led_id, priz) values (:id, "
                ":client, 1, :addr, :addr, :name, :mode, :kind, :ser, '4.0.1', '4.1', 'N', 1, :apb, :ohr, :led, 0)");
    state.setSql("insert into state_c (ctrl_id, client_id, status_id) values (:id, :client, 1)");
    reader.setSql("insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time, "
                  "blocking_time, timeout, open_delay, token_type_id, reader_type, invisible, gerkon_id, proh_id, flags) "
                  "values (:id, :ctrl, :name, :rc, 5, 255, 5, 5, 0, :type, 'N', :gerk, :proh, :flags)");
    device.setSql("insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, zone_num, dev_str) "
                  "values (:id, :ctrl, :name, :num, 1, :zone, :str)");
    slotRow.setSql("insert into sched_flags values (:id, 11, 0, 0, 0, 0, 0, 255, 'Y', current_timestamp, 1)");
    // The statements are set once and run again for every row with new parameters; closing after
    // each run leaves them ready for the next.
    const auto run = [](dbkit::Query& q) {
        q.exec();
        q.close();
    };
    int devId = 0;
    for (int n = 1; n <= kControllers; ++n) {
        const int kind = n % 5;
        const int client = 1 + n % kLines;
        const bool bySerial = kind >= 2;
        ctrl.setParam("id", n);
        ctrl.setParam("client", client);
        ctrl.setParam("addr", bySerial ? 1000 + n : 1 + n / kLines);
        ctrl.setParam("ser", bySerial ? 1000 + n : 0);
        ctrl.setParam("name", QString("Контроллер %1").arg(n));
        ctrl.setParam("mode", kind == 2 ? 3 : kind == 3 ? 1 : 0);
        ctrl.setParam("kind", kind);
        ctrl.setParam("apb", kind == 1 ? "N" : kind >= 3 ? "Y" : "T");
        ctrl.setParam("ohr", kind == 0 ? "N" : kind == 1 ? "T" : "Y");
        ctrl.setParam("led", bySerial ? 1 : 0);
        run(ctrl);
        state.setParam("id", n);
        state.setParam("client", client);
        run(state);
        for (int rc = 0; rc < (kind == 2 ? 1 : 2); ++rc) {
            // Ten ids are set aside per controller, so 504 has readers 5040 and 5041. The rights
            // below count on reader n * 10 being there, which holds for kind 2 as well, with its
            // single reader.
            reader.setParam("id", n * 10 + rc);
            reader.setParam("ctrl", n);
            reader.setParam("name", kind == 2 ? QString("Считыватель") : rc == 0 ? QString("Вход") : QString("Выход"));
            reader.setParam("rc", rc);
            reader.setParam("type", kind == 2 ? 5 : 1);
            reader.setParam("gerk", rc == 0 ? 1 : 5);
            reader.setParam("proh", rc == 0 ? 2 : 6);
            reader.setParam("flags", kind >= 3 ? 0x1C : 0);
            run(reader);
        }
        // Kind 1 has no loops. The others make 200 * 4 + 600 * 8 = 5,600 devices, numbered through
        // by devId.
        const int loops = kind == 0 ? 4 : bySerial ? 8 : 0;
        for (int k = 1; k <= loops; ++k) {
            device.setParam("id", ++devId);
            device.setParam("ctrl", n);
            device.setParam("name", QString("%1й шлейф").arg(k));
            device.setParam("num", k);
            device.setParam("zone", bySerial ? (k <= 4 ? 1 : 2) : 0);
            // The first pair of digits is the loop's number and the fourth depends on its zone:
            // loop 3 gives "03 20 00 11 1E 05 0A", loop 5 "05 20 00 21 1E 05 0A".
            device.setParam("str", bySerial ? QString("%1 20 00 %2 1E 05 0A").arg(k, 2, 10, QChar('0')).arg(k <= 4 ? "11" : "21") : QString());
            run(device);
        }
        if (kind == 0) {
            slotRow.setParam("id", n);
            run(slotRow);
        }
    }
    token.setSql("insert into tokens (token_id, token_code_number, user_id, profile_id) values (:id, :code, 0, 1)");
    right.setSql("insert into access_rights (reader_id, token_id, access_flag, schedule_flag) values (:reader, :token, "
                 "1, 255)");
    for (int t = 1; t <= kTokens; ++t) {
        token.setParam("id", 100 + t);
        // Sixteen hex digits, "01" and then t padded to fourteen: token 10 gets
        // "010000000000000A".
        token.setParam("code", QString("01%1").arg(t, 14, 16, QChar('0')).toUpper());
        run(token);
        // Each token opens the channels of five controllers.
        for (int c = 0; c < 5; ++c) {
            // The steps of 191 stay distinct modulo 1000, so a token never gets the same reader
            // twice. Token 1 gets readers 80, 1990, 3900, 5810 and 7720. Over 2,000 tokens each
            // controller's first reader ends up with 10 rights.
            right.setParam("reader", (1 + (t * 7 + c * 191) % kControllers) * 10);
            right.setParam("token", 100 + t);
            run(right);
        }
    }
    tr.commit();
    // The ids above were given by hand, so the generators are moved past them; otherwise a row
    // added later through a generator could get an id already in use.
    db.executeImmediate(QString("set generator ctrl_id_gen to %1").arg(kControllers));
    db.executeImmediate(QString("set generator device_id_gen to %1").arg(devId));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is made, which picks the platform then. A platform chosen
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    QTemporaryDir dir;
    // The key names only the number of controllers. After a change to fill or kTokens it needs
    // changing too, or a database kept from an earlier run may be used.
    const QString path = CachedBenchDatabase(dir.path(), QString("ctrl1-%1").arg(kControllers),
                                             QString("%1 controllers").arg(kControllers), fill);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    ConnectBenchWorkstation(dm, path);

    // A two-door controller in the middle of the installation.
    const int ctrlId = 504;
    std::vector<double> open, save;
    QStringList refusals;
    int run = -1; // the first run warms the engine's cache and counts not
    QElapsedTimer t;
    // Called from within ShowEdCtrlForm in place of the dialog's own modal loop, so t, started
    // just before that call, also covers creating the editor and reading the controller. The cast
    // is unchecked: no other dialog may come through here while this runner is set.
    SetModalRunner([&](QDialog* d) {
        auto* f = static_cast<TfmEditCtrl*>(d);
        f->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Renders the whole editor into a pixmap, so the painting is part of the opening time even
        // with no screen.
        f->grab();
        const double opened = MsSince(t);

        // Another line, another serial number, another indication profile.
        const int line = 1 + (run + 2) % kLines;
        f->cbClient->selectValue(QString::number(line));
        // Starts at 2001 hex, which is 8193 and above the highest serial number filled in, 2000,
        // so it cannot collide with another controller's.
        f->edCtrlCodeNum->setText(QString::number(0x2000 + run + 2, 16).toUpper());
        // The warm-up picks "1", since -1 % 2 is -1 and counts as true; run 0 then picks "2" and
        // the choice alternates, so every counted run changes the profile.
        f->cbLeds->selectValue(run % 2 ? "1" : "2");
        QElapsedTimer s;
        s.start();
        // click() returns only after the button's directly connected handlers have run, so the
        // time taken next includes the save.
        f->bbOK->click();
        const double saved = MsSince(s);
        // Refusals in the warm-up are noted too. The time of a refused save still enters the
        // median, so the medians mean something only when no refusals are printed at the end.
        if (f->result() != QDialog::Accepted)
            refusals << "not saved";
        if (run >= 0) {
            open.push_back(opened);
            save.push_back(saved);
        }
        return f->result();
    });
    for (run = -1; run < runs; ++run) {
        t.start();
        ShowEdCtrlForm(4, ctrlId);
        // Events left over by the editor are handled before t is restarted, so they are not
        // charged to the next opening.
        QApplication::processEvents();
    }
    // The runner holds references to locals of main, so it is taken out while they still exist.
    SetModalRunner(nullptr);
    // Covers the warm-up's commands as well as those of the counted runs. Code 100 is counted
    // whatever controller its row names.
    const int commands = dbkit::selectValue(dm.IBDB, dm.trRead,
                                            "select count(*) from control_commands where ctrl_id=:id or command_code=100",
                                            dbkit::Params({{"id", ctrlId}}))
                             .toInt();
    dm.IBDB.disconnect();
    // The global is cleared before the local dm is destroyed at the end of main, so it is not left
    // pointing at a dead object.
    DM = nullptr;

    const auto line = [](const char* what, double ms, double goal) {
        std::printf("  %-48s %9.1f ms   %s\n", what, ms, ms < goal ? "(goal met)" : "(goal MISSED)");
    };
    std::printf("\ncontroller editor, %d controllers on %d lines, %d tokens, median of %d runs\n", kControllers, kLines,
                kTokens, runs);
    // The goal stands twice, in the label and as the number compared with; change both together. A
    // time equal to the goal counts as missed.
    line("open a two-door controller (painted)    < 200", Median(open), 200);
    line("save with its commands                  < 300", Median(save), 300);
    std::printf("  %-48s %9d\n", "  commands queued by the saves", commands);
    if (!refusals.isEmpty())
        std::printf("  saves refused: %lld\n", qlonglong(refusals.size()));
    return 0;
}
