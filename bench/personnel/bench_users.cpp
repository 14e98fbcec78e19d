// The employee browser on a large installation: 50,000 employees, each with
// a picture, a token and a shift schedule, in 20 firms of 5 departments.
//
//   bench_users [runs]     (default 5; the median run counts)
//
// Measured, each to the screen (painted once):
//   open     the browser created, its list built and shown;
//   refresh  the list rebuilt;
//   filter   a surname fragment typed and the list rebuilt;
//   next     the cursor moved one row down: the picture and the token tab
//            of the new row read and painted;
// and the memory of the open browser (resident growth of the process since
// attaching, engine cache included). The list reads its rows as they are
// scrolled to. Goals: open, refresh and filter under 300 ms, next under
// 50 ms, memory under 200 MB.
//
// The database takes a while to make: it is kept in the cache folder
// (ORVEX_BENCH_CACHE, else the user's cache folder), keyed by the scripts of
// db/ and the size.

#include "BenchDb.h"
#include "BenchWorkstation.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MyDBImage.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "session.h"
#include "tokencodes.h"
#include "users.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPeople = 50000;

QString codeOf(int n)
{
    return TokenCodeWithCrc("01" + QString("%1").arg(n, 10, 16, QChar('0')).toUpper() + "00");
}

// A passport-sized picture, different for each person.
QByteArray pictureOf(int n)
{
    QImage img(90, 120, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(n % 360, 80, 220));
    QPainter p(&img);
    p.drawEllipse(20, 15, 50, 60);
    p.drawText(10, 110, QString::number(n));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 85);
    return bytes;
}

void fill(dbkit::Database& db)
{
    db.executeImmediate("execute block as declare n integer = 1; begin while (n <= 20) do begin "
                        "insert into firms (firm_id, firm_name, build_id) values (:n, 'Фирма ' || :n, 0); "
                        "insert into departments (dep_id, dep_name, firm_id) values (:n * 10 + 1, 'Цех ' || :n, :n); "
                        "insert into departments (dep_id, dep_name, firm_id) values (:n * 10 + 2, 'Склад ' || :n, :n); "
                        "insert into departments (dep_id, dep_name, firm_id) values (:n * 10 + 3, 'Офис ' || :n, :n); "
                        "insert into departments (dep_id, dep_name, firm_id) values (:n * 10 + 4, 'Охрана ' || :n, :n); "
                        "insert into departments (dep_id, dep_name, firm_id) values (:n * 10 + 5, 'Гараж ' || :n, :n); "
                        "n = n + 1; end end");
    db.executeImmediate("insert into positions (pos_id, pos_name) values (11, 'Инженер')");
    db.executeImmediate("insert into positions (pos_id, pos_name) values (12, 'Мастер')");
    db.executeImmediate("insert into workmask (exec_id, name) values (11, 'Пятидневка')");
    db.executeImmediate("insert into workmask (exec_id, name) values (12, 'Сутки через трое')");
    db.executeImmediate("insert into profiles values (1, 'Сотрудники', ' ', current_timestamp, 1)");
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Query photo(db, tr), user(db, tr), token(db, tr), exec(db, tr);
    photo.setSql("insert into photoes (photo_id, photo) values (:id, :photo)");
    user.setSql("insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, pos_id, phone, "
                "tabnum, photo_id, first_date) values (:id, :fam, :name, :sname, :firm, :dep, :pos, :phone, :tabnum, "
                ":photo_id, :first_date)");
    token.setSql("insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, token_code_v26, "
                 "user_id, profile_id) values (:id, :code, :card, :mix, :v26, :user_id, 1)");
    exec.setSql("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values "
                "(:id, :user_id, :exec_id, :at, :at)");
    for (int n = 1; n <= kPeople; ++n) {
        const auto run = [](dbkit::Query& q) {
            q.exec();
            q.close();
        };
        photo.setParam("id", n);
        photo.setParam("photo", pictureOf(n));
        run(photo);
        const int firm = 1 + n % 20;
        user.setParam("id", n);
        user.setParam("fam", QString("Фамилия%1").arg(n));
        user.setParam("name", QString("Имя%1").arg(n % 97));
        user.setParam("sname", QString("Отчество%1").arg(n % 31));
        user.setParam("firm", firm);
        user.setParam("dep", firm * 10 + 1 + n % 5);
        user.setParam("pos", 11 + n % 2);
        user.setParam("phone", QString("+7 900 %1").arg(n, 7, 10, QChar('0')));
        user.setParam("tabnum", n);
        user.setParam("photo_id", n);
        user.setParam("first_date", QDate(2015, 1, 1).addDays(n % 3000));
        run(user);
        const QString code = codeOf(1000 + n);
        token.setParam("id", 100 + n);
        token.setParam("code", code);
        token.setParam("card", TokenCardCode(code));
        token.setParam("mix", Wiegand26Code(code));
        token.setParam("v26", TokenV26Code(code));
        token.setParam("user_id", n);
        run(token);
        exec.setParam("id", n);
        exec.setParam("user_id", n);
        exec.setParam("exec_id", 11 + n % 2);
        exec.setParam("at", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        run(exec);
    }
    tr.commit();
}

QString preparedDatabase(const QTemporaryDir& dir)
{
    return CachedBenchDatabase(dir.path(), QString("users1-%1").arg(kPeople), QString("%1 employees").arg(kPeople),
                               [](dbkit::Database& db) { fill(db); });
}

void paint()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    fmUsers->grab();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    const QString path = preparedDatabase(dir);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    dm.rzView.setFileName(dir.filePath("sview.ini"));
    RestoreGrids = false;

    const qint64 attached = ResidentBytes();
    // A first open warms the engine's page cache.
    ShowUsersForm();
    paint();
    delete fmUsers;
    QApplication::processEvents();

    std::vector<double> open, refresh, filter, next;
    double residentMb = 0, rowsMb = 0;
    int rows = 0, counted = 0, found = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        ShowUsersForm();
        paint();
        open.push_back(MsSince(t));
        if (run == 0) {
            rows = fmUsers->quUsers->rowCount();
            counted = fmUsers->quUsers->isOpen() ? fmUsers->laCount->text().section(' ', -1).toInt() : 0;
        }

        t.restart();
        fmUsers->LoadUsers();
        paint();
        refresh.push_back(MsSince(t));

        // Ten rows down, one at a time: picture and tokens of each.
        for (int i = 0; i < 10; ++i) {
            t.restart();
            fmUsers->quUsers->setCurrentRow(fmUsers->quUsers->currentRow() + 1);
            paint();
            next.push_back(MsSince(t));
        }

        t.restart();
        fmUsers->edFam->setText(QString("илия%1").arg(1234 + run));
        fmUsers->LoadUsers();
        paint();
        filter.push_back(MsSince(t));
        found = fmUsers->quUsers->rowCount();
        if (run == 0) {
            residentMb = double(ResidentBytes() - attached) / (1 << 20);
            rowsMb = double(fmUsers->quUsers->memoryUsed()) / (1 << 20);
        }
        fmUsers->edFam->clear();
        delete fmUsers;
        QApplication::processEvents();
    }
    dm.IBDB.disconnect();
    DM = nullptr;

    const auto line = [](const char* what, double ms, double goal) {
        std::printf("  %-48s %9.1f ms   %s\n", what, ms, ms < goal ? "(goal met)" : "(goal MISSED)");
    };
    std::printf("\nemployee browser, %d employees with pictures, tokens and schedules, median of %d runs\n", kPeople,
                runs);
    std::printf("  employees counted / rows read to show them       %9d / %d\n", counted, rows);
    line("open (built, shown, painted)            < 300", Median(open), 300);
    line("refresh (list rebuilt)                  < 300", Median(refresh), 300);
    line("filter by a surname fragment            < 300", Median(filter), 300);
    std::printf("  %-48s %9d\n", "  rows the fragment found", found);
    line("next row: picture and tokens            <  50", Median(next), 50);
    std::printf("  %-48s %9.1f MB   %s\n", "memory of the open browser              < 200", residentMb,
                residentMb < 200 ? "(goal met)" : "(goal MISSED)");
    std::printf("  %-48s %9.1f MB\n", "  of which the list's rows", rowsMb);
    return 0;
}
