// The image manager on a large image store: 20,000 pictures of about 50 KB
// (each an employee's photo, so the manager's first list shows them all),
// beside a tenth of it, each in a database of its own.
//
//   bench_images [runs]     (default 3; the median run counts)
//
// Measured per size:
//   list    the manager created, its list read and the window painted;
//   first   the first screen complete: every panel in sight with its
//           thumbnail, painted;
//   scroll  the thumbnails scrolled from top to bottom a row of panels per
//           step, painting each step: the longest time the UI thread was
//           held by one turn of the event loop, and the whole scroll;
// and the memory of the open manager after the scroll (resident growth of
// the process since attaching, engine cache included).
// Goals: first screen under 300 ms, no turn over 50 ms, memory under 300 MB.
//
// The databases take a while to make: they are kept in the cache folder
// (ORVEX_BENCH_CACHE, else the user's cache folder), keyed by the scripts of
// db/ and the sizes.

#include "BenchDb.h"
#include "BenchWorkstation.h"

#include "DataSet.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "photoes.h"
#include "session.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kVariants = 24;

// A photo-sized JPEG of about 50 KB: noise over a gradient compresses
// little, as a real photo does.
QByteArray photoBytes(int variant)
{
    QImage image(480, 360, QImage::Format_RGB32);
    QRandomGenerator rnd(quint32(variant + 1));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rnd.bounded(48));
            line[x] = qRgb((x / 2 + n + variant * 9) % 256, (y / 2 + n) % 256, (x + y + n) / 4 % 256);
        }
    }
    for (int quality = 90; quality > 10; quality -= 5) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "JPG", quality);
        if (bytes.size() <= 52 * 1024)
            return bytes;
    }
    return {};
}

void fill(dbkit::Database& db, int pictures)
{
    std::vector<QByteArray> variants;
    for (int v = 0; v < kVariants; ++v)
        variants.push_back(photoBytes(v));
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Query q(db, tr);
    q.setSql("insert into photoes values (:photo_id, :photo, current_timestamp, 1)");
    for (int p = 1; p <= pictures; ++p) {
        q.setParam("photo_id", p);
        q.setParam("photo", variants[size_t(p % kVariants)]);
        q.exec();
        q.close();
    }
    tr.commit();
    db.executeImmediate(QString("execute block as declare n integer = 1; begin "
                                "while (n <= %1) do begin "
                                "insert into users (user_id, user_fam, user_name, photo_id) values (:n, "
                                "'Фамилия' || :n, 'Имя' || mod(:n, 97), :n); "
                                "n = n + 1; end end")
                            .arg(pictures));
    db.executeImmediate(QString("set generator photo_id_gen to %1").arg(pictures));
}

// The store of `pictures` pictures, made once and kept.
QString preparedDatabase(const QTemporaryDir& dir, int pictures)
{
    return CachedBenchDatabase(dir.path(), QString("images-%1").arg(pictures), QString("%1 pictures").arg(pictures),
                               [pictures](dbkit::Database& db) { fill(db, pictures); });
}

void paint()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    fmPhoto->DBCtrlGrid1->viewport()->repaint();
}

struct Figures {
    int pictures = 0, listed = 0;
    double list = 0, first = 0, longestTurn = 0, scroll = 0, residentMb = 0, thumbsMb = 0;
    int steps = 0;
    int thumbsShown = 0;
};

Figures measure(TDM& dm, const QString& path, int pictures, int runs)
{
    ConnectBenchWorkstation(dm, path);
    Figures f;
    f.pictures = pictures;
    const qint64 attached = ResidentBytes();
    // A first open warms the engine's page cache.
    ShowPhotoForm();
    paint();
    fmPhoto->thumbs->waitIdle();
    delete fmPhoto;
    QApplication::processEvents();

    std::vector<double> list, first, longest, scroll;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        ShowPhotoForm();
        fmPhoto->resize(760, 640);
        paint();
        list.push_back(MsSince(t));
        // The first screen is complete when every panel in sight holds its
        // thumbnail.
        fmPhoto->thumbs->waitIdle();
        paint();
        first.push_back(MsSince(t));
        f.listed = fmPhoto->quPhoto->rowCount();

        QScrollBar* bar = fmPhoto->DBCtrlGrid1->verticalScrollBar();
        int arrived = 0;
        QObject::connect(fmPhoto->thumbs, &TPhotoThumbs::ready, [&arrived] { ++arrived; });
        double worst = 0;
        int steps = 0;
        t.restart();
        while (bar->value() < bar->maximum()) {
            QElapsedTimer turn;
            turn.start();
            bar->setValue(bar->value() + TfmPhoto::PanelHeight);
            paint();
            worst = std::max(worst, MsSince(turn));
            ++steps;
        }
        // The last screen's thumbnails arrive too.
        fmPhoto->thumbs->waitIdle();
        paint();
        scroll.push_back(MsSince(t));
        longest.push_back(worst);
        f.steps = steps;
        f.thumbsShown = arrived;
        if (run == 0) {
            f.residentMb = double(ResidentBytes() - attached) / (1 << 20);
            f.thumbsMb = double(fmPhoto->thumbs->memoryUsed()) / (1 << 20);
        }
        delete fmPhoto;
        QApplication::processEvents();
    }
    f.list = Median(list);
    f.first = Median(first);
    f.longestTurn = Median(longest);
    f.scroll = Median(scroll);
    dm.IBDB.disconnect();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    QTemporaryDir dir;
    // Both made (or copied) before this process loads the engine, which the
    // tool uses too.
    const QString small = preparedDatabase(dir, 2000);
    const QString large = preparedDatabase(dir, 20000);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    const Figures a = measure(dm, small, 2000, runs);
    const Figures b = measure(dm, large, 20000, runs);
    DM = nullptr;

    std::printf("\nimage manager, median of %d runs                        %12s %12s   ratio\n", runs, "2,000",
                "20,000");
    std::printf("  pictures listed                                        %12d %12d\n", a.listed, b.listed);
    const auto line = [](const char* what, double x, double y, double goal) {
        std::printf("  %-52s %9.1f ms %9.1f ms   %5.2f  ", what, x, y, y / std::max(x, 1e-3));
        if (goal > 0)
            std::printf("(goal < %.0f ms: %s)", goal, y < goal ? "met" : "MISSED");
        std::printf("\n");
    };
    line("list read and painted", a.list, b.list, 0);
    line("first screen with its thumbnails", a.first, b.first, 300);
    line("longest turn of the event loop while scrolling", a.longestTurn, b.longestTurn, 50);
    std::printf("  %-52s %12d %12d\n", "scroll steps (a row of panels each)", a.steps, b.steps);
    std::printf("  %-52s %12d %12d\n", "thumbnails read and decoded during the scroll", a.thumbsShown,
                b.thumbsShown);
    line("whole scroll, top to bottom", a.scroll, b.scroll, 0);
    std::printf("  %-52s %9.1f MB %9.1f MB          %s\n", "memory of the open manager (growth since attaching)",
                a.residentMb, b.residentMb, b.residentMb < 300 ? "(goal < 300 MB: met)" : "(goal < 300 MB: MISSED)");
    std::printf("  %-52s %9.1f MB %9.1f MB\n", "  of which the thumbnails kept", a.thumbsMb, b.thumbsMb);
    return 0;
}
