// A 10,000-row list printed the way a browser prints it: the grid's columns
// laid onto the list template, prepared, the first page drawn for the
// screen; and the whole report written as PDF.
//   bench_report [--benchmark_filter=...]
// Goals: under 2 s to the first page on screen, under 5 s for the PDF.

#include "Engine.h"
#include "GridReport.h"
#include "Render.h"
#include "fr_preview.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace report;

namespace {

// Matched by index: column c shows kCaptions[c] and carries kFields[c] under Qt::UserRole. A new
// column needs an entry in both lists, a setItem() below and a larger column count than the 5 in
// Grid.
const QStringList kFields{"user_fam", "user_name", "pos_name", "dep_name", "tabnum"};
const QStringList kCaptions{"Фамилия", "Имя", "Должность", "Отдел", "Таб. N"};

// The model is declared first, so it is destroyed last, after the view and the data link that hold
// its address.
struct Grid {
    QStandardItemModel model{10000, 5};
    QTableView view;
    Report frUsers;
    DataLink link{"frxDBDataset1"};

    Grid()
    {
        for (int c = 0; c < kFields.size(); ++c) {
            model.setHeaderData(c, Qt::Horizontal, kCaptions[c]);
            model.setHeaderData(c, Qt::Horizontal, kFields[c], Qt::UserRole);
        }
        for (int r = 0; r < model.rowCount(); ++r) {
            model.setItem(r, 0, new QStandardItem(QString("Иванов-%1").arg(r)));
            model.setItem(r, 1, new QStandardItem("Пётр"));
            model.setItem(r, 2, new QStandardItem("Инженер по охране труда"));
            // Departments repeat every 40 rows (row 41 is "Отдел №1" again), while the numbers
            // below run from 100000 to 109999 without a repeat.
            model.setItem(r, 3, new QStandardItem(QString("Отдел №%1").arg(r % 40)));
            model.setItem(r, 4, new QStandardItem(QString::number(100000 + r)));
        }
        view.setModel(&model);
        for (int c = 0; c < kFields.size(); ++c)
            view.setColumnWidth(c, 140);

        Page& p = frUsers.addPage("Page1");
        p.addBand(BandKind::ReportTitle, "ReportTitle1", 40).addMemo("meCapt").withFont("Arial", 14, true);
        Band& head = p.addBand(BandKind::ColumnHeader, "Header1", 20);
        Band& data = p.addBand(BandKind::MasterData, "MasterData1", 18);
        // A header memo and a data memo for each field: "tabnum" gives "ctabnum" and "ttabnum",
        // the latter with the text "[tabnum]".
        for (const QString& f : kFields) {
            head.addMemo("c" + f).withFont("Arial", 9, true).withFrame(Frame::All);
            data.addMemo("t" + f).withText("[" + f + "]").withFrame(Frame::All);
        }
        p.addBand(BandKind::ReportSummary, "ReportSummary1", 20).addMemo("meSum").withText("Всего: [COUNT(MasterData1,0)]");
        p.addBand(BandKind::PageFooter, "PageFooter1", 20).addMemo("meFoot").withText("стр. [<Page#>] из [TotalPages#]");
        link.bindModel(&model);
    }

    // Fits the shared frUsers again on each call, so the PDF benchmark times fitting, preparing
    // and export together.
    PreparedReport prepare()
    {
        fitGridReport(frUsers, gridColumns(&view, view.horizontalHeader()), "Сотрудники");
        return prepareReport(frUsers, {&link}, "Сотрудники");
    }
};

// Built on the first call, which comes from a benchmark and so after main() has made the
// QApplication that a QTableView needs. Both benchmarks then share it.
Grid& grid()
{
    static Grid g;
    return g;
}

// The preview window is made once, outside the timed loop; an iteration fits, binds, prepares and
// draws page 0 at the preview's own zoom.
void BM_GridToFirstPageOnScreen(benchmark::State& state)
{
    TfmPreview preview;
    for (auto _ : state) {
        fitGridReport(grid().frUsers, gridColumns(&grid().view, grid().view.horizontalHeader()), "Сотрудники");
        preview.frxDBDataset1.bindModel(&grid().model);
        preview.ShowReport(grid().frUsers);
        const QImage first = renderPage(*preview.prepared(), 0, preview.frxPreview1->zoom());
        // Keeps the compiler from dropping the drawn image as unused.
        benchmark::DoNotOptimize(first.constBits());
        state.counters["pages"] = preview.frxPreview1->pageCount();
    }
}
BENCHMARK(BM_GridToFirstPageOnScreen)->Unit(benchmark::kMillisecond);

void BM_GridToPdf(benchmark::State& state)
{
    // Made outside the loop: iterations write the same users.pdf, and the folder goes when the
    // benchmark ends.
    QTemporaryDir dir;
    for (auto _ : state) {
        const PreparedReport p = grid().prepare();
        exportPdf(p, dir.filePath("users.pdf"));
        state.counters["pages"] = p.pageCount();
    }
}
BENCHMARK(BM_GridToPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin as it is constructed. A
    // platform set by the operator is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
