// The token browser on a large installation: 50,000 people with two tokens
// each (100,000 tokens), beside a tenth of it (10,000 tokens of 5,000
// people), each in a database of its own. 32 controllers with two readers
// each; every token holds rights on two of them.
//
//   bench_tokens [runs]     (default 5; the median run counts)
//
// Measured per size, each to the screen (the list painted once):
//   open    the browser created, its list built with the default filter
//           (issued tokens) and shown;
//   code    a typed code filtered from the full list;
//   reader  a code read by the desktop reader, from the full list;
// and the memory of the open browser (resident growth of the process, and
// what its list's rows take). The list reads its rows as they are scrolled
// to: beside the figures to the screen, the whole list read (as printing or
// scrolling to its end does) and the memory it then takes.
// Goals: each under 200 ms, memory under 150 MB, time growing no faster than
// the rows shown.
//
// The databases take a while to make: they are kept in the cache folder
// (ORVEX_BENCH_CACHE, else the user's cache folder), keyed by the scripts of
// db/ and the sizes.

#include "BenchDb.h"
#include "BenchWorkstation.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "deskreader.h"
#include "fmDM.h"
#include "session.h"
#include "tokencodes.h"
#include "tokens.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kControllers = 32;

// A valid code per token number.
// A valid code per token number, of the form the desktop reader sends.
QString codeOf(int n)
{
    return TokenCodeWithCrc("01" + QString("%1").arg(n, 10, 16, QChar('0')).toUpper() + "00");
}

void fill(dbkit::Database& db, int people, int tokens)
{
    db.executeImmediate("insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                        "values (1, 'Линия', 'bench', 5, 0)");
    db.executeImmediate(QString("execute block as declare n integer = 1; begin "
                                "while (n <= %1) do begin "
                                "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, "
                                "state_id, ser_num) values (:n, 1, 0, :n, 'Контроллер ' || :n, 1, mod(:n, 5), 4096 + :n); "
                                "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                "values (:n * 2, :n, 'вход', 0); "
                                "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                "values (:n * 2 + 1, :n, 'выход', 1); "
                                "n = n + 1; end end")
                            .arg(kControllers));
    db.executeImmediate("insert into profiles values (1, 'Сотрудники', ' ', current_timestamp, 1)");
    db.executeImmediate("insert into profiles values (2, 'Охрана', ' ', current_timestamp, 1)");
    db.executeImmediate(QString("execute block as declare n integer = 1; begin "
                                "while (n <= %1) do begin "
                                "insert into users (user_id, user_fam, user_name, user_sname) values (:n, "
                                "'Фамилия' || :n, 'Имя' || mod(:n, 97), 'Отчество' || mod(:n, 31)); "
                                "n = n + 1; end end")
                            .arg(people));
    {
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Query q(db, tr);
        q.setSql("insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, token_code_v26, "
                 "user_id, profile_id, give_date, end_date, notes) values (:id, :code, :card, :mix, :v26, :user_id, "
                 ":profile_id, :give_date, :end_date, :notes)");
        for (int t = 1; t <= tokens; ++t) {
            const QString code = codeOf(1000 + t);
            const int id = 100 + t;
            q.setParam("id", id);
            q.setParam("code", code);
            q.setParam("card", TokenCardCode(code));
            q.setParam("mix", Wiegand26Code(code));
            q.setParam("v26", TokenV26Code(code));
            q.setParam("user_id", (t - 1) % people + 1);
            q.setParam("profile_id", 1 + t % 2);
            q.setParam("give_date", QDateTime(QDate(2024, 1, 1).addDays(t % 365), QTime(9, 0)));
            q.setParam("end_date", t % 10 == 0 ? QVariant(QDateTime(QDate(2030, 1, 1), QTime(0, 0))) : QVariant());
            q.setParam("notes", t % 7 == 0 ? QString("пропуск %1").arg(t) : QString());
            q.exec();
            q.close();
        }
        tr.commit();
    }
    db.executeImmediate(QString("execute block as declare t integer = 101; begin "
                                "while (t <= %1) do begin "
                                "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, "
                                "apb_flag, exec_id, ohr_flag, flag) values (2 + mod(:t, %2) * 2, :t, 1, 255, 'N', "
                                "255, 0, 'N'); "
                                "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, "
                                "apb_flag, exec_id, ohr_flag, flag) values (3 + mod(:t, %2) * 2, :t, 1, 255, 'N', "
                                "255, 0, 'N'); "
                                "t = t + 1; end end")
                            .arg(100 + tokens)
                            .arg(kControllers));
    db.executeImmediate("update access_rights set flag = 'N' where flag <> 'N'");
}

// The installation of `tokens` tokens, made once and kept.
QString preparedDatabase(const QTemporaryDir& dir, int people, int tokens)
{
    return CachedBenchDatabase(dir.path(), QString("tokens2-%1-%2").arg(tokens).arg(people),
                               QString("%1 tokens of %2 people").arg(tokens).arg(people),
                               [people, tokens](dbkit::Database& db) { fill(db, people, tokens); });
}

// The list as the operator sees it: laid out and painted once.
void paint()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    fmTokens->gridTokens->viewport()->grab();
}

struct Figures {
    int tokens = 0;
    int rows = 0, counted = 0;
    double open = 0, refresh = 0, code = 0, reader = 0, all = 0;
    double residentMb = 0, rowsMb = 0, allResidentMb = 0, allRowsMb = 0;
};

// The own protocol's frame of a code: the five bytes after the family, last
// first.
QByteArray readerFrame(const QString& code)
{
    QByteArray frame;
    for (int i = 10; i >= 2; i -= 2)
        frame += code.mid(i, 2).toLatin1();
    return frame;
}

Figures measure(TDM& dm, const QString& path, int tokens, int runs)
{
    ConnectBenchWorkstation(dm, path);
    RestoreGrids = false;
    ReaderComOn = false;
    ReaderType = drOwn;
    Figures f;
    f.tokens = tokens;

    // Memory is counted from here: the open browser's growth includes what
    // the engine caches for it, an upper bound of the browser's own.
    const qint64 attached = ResidentBytes();
    // A first open warms the engine's page cache, so that the times are the
    // browser's.
    ShowTokensForm();
    paint();
    delete fmTokens;
    QApplication::processEvents();

    std::vector<double> open, refresh, code, reader, all;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        ShowTokensForm();
        paint();
        open.push_back(MsSince(t));
        if (run == 0) {
            f.residentMb = double(ResidentBytes() - attached) / (1 << 20);
            f.rowsMb = double(fmTokens->quTokens->memoryUsed()) / (1 << 20);
            f.rows = fmTokens->quTokens->rowCount();
            f.counted = fmTokens->TokenCount();
        }

        t.restart();
        fmTokens->LoadTokens();
        paint();
        refresh.push_back(MsSince(t));

        const QString typed = codeOf(1000 + 1 + (run * 7919) % tokens);
        t.restart();
        fmTokens->edToken->setText(typed);
        fmTokens->LoadTokens();
        paint();
        code.push_back(MsSince(t));
        if (fmTokens->quTokens->rowCount() != 1)
            std::fprintf(stderr, "the code %s listed %d rows\n", qPrintable(typed), fmTokens->quTokens->rowCount());

        fmTokens->edToken->clear();
        fmTokens->LoadTokens();
        paint();
        const QString read = codeOf(1000 + 1 + (run * 104729) % tokens);
        t.restart();
        fmTokens->ApdComPort1->ApdComPort1TriggerAvail(readerFrame(read));
        paint();
        reader.push_back(MsSince(t));
        if (fmTokens->quTokens->rowCount() != 1 || fmTokens->edToken->text() != read)
            std::fprintf(stderr, "the reader's code %s listed %d rows\n", qPrintable(read),
                         fmTokens->quTokens->rowCount());
        // Every row read, as printing or scrolling to the end does.
        fmTokens->edToken->clear();
        fmTokens->LoadTokens();
        paint();
        t.restart();
        fmTokens->quTokens->fetchAll();
        paint();
        all.push_back(MsSince(t));
        if (run == 0) {
            f.allResidentMb = double(ResidentBytes() - attached) / (1 << 20);
            f.allRowsMb = double(fmTokens->quTokens->memoryUsed()) / (1 << 20);
        }

        fmTokens->Timer1Timer();
        delete fmTokens;
        QApplication::processEvents();
    }
    f.open = Median(open);
    f.refresh = Median(refresh);
    f.code = Median(code);
    f.reader = Median(reader);
    f.all = Median(all);
    dm.IBDB.disconnect();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    // Both made (or copied) before this process loads the engine, which the
    // tool uses too.
    const QString small = preparedDatabase(dir, 5000, 10000);
    const QString large = preparedDatabase(dir, 50000, 100000);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    const Figures a = measure(dm, small, 10000, runs);
    const Figures b = measure(dm, large, 100000, runs);
    DM = nullptr;

    std::printf("\ntoken browser, median of %d runs, to the screen     %12s %12s   ratio\n", runs, "10,000", "100,000");
    std::printf("  tokens in the list (issued ones)                   %12d %12d   %5.1f\n", a.counted, b.counted,
                double(b.counted) / std::max(a.counted, 1));
    std::printf("  rows read to show them                             %12d %12d   %5.1f\n", a.rows, b.rows,
                double(b.rows) / std::max(a.rows, 1));
    const auto line = [](const char* what, double x, double y) {
        std::printf("  %-50s %9.1f ms %9.1f ms   %5.2f  %s\n", what, x, y, y / std::max(x, 1e-3),
                    y < 200 ? "(goal < 200 ms: met)" : "(goal < 200 ms: MISSED)");
    };
    line("open (built, shown, painted)", a.open, b.open);
    line("the full list rebuilt (refresh)", a.refresh, b.refresh);
    line("filter by a typed code", a.code, b.code);
    line("a code read by the desktop reader", a.reader, b.reader);
    std::printf("  %-50s %9.1f MB %9.1f MB          %s\n", "memory of the open browser (growth since attaching)",
                a.residentMb, b.residentMb, b.residentMb < 150 ? "(goal < 150 MB: met)" : "(goal < 150 MB: MISSED)");
    std::printf("  %-50s %9.1f MB %9.1f MB\n", "  of which the list's rows", a.rowsMb, b.rowsMb);
    std::printf("  %-50s %9.1f ms %9.1f ms   %5.2f\n", "every row read (print, scrolled to the end)", a.all, b.all,
                b.all / std::max(a.all, 1e-3));
    std::printf("  %-50s %9.1f MB %9.1f MB          %s\n", "memory with every row read (growth since attaching)",
                a.allResidentMb, b.allResidentMb,
                b.allResidentMb < 150 ? "(goal < 150 MB: met)" : "(goal < 150 MB: MISSED)");
    std::printf("  %-50s %9.1f MB %9.1f MB\n", "  of which the list's rows", a.allRowsMb, b.allRowsMb);
    return 0;
}
