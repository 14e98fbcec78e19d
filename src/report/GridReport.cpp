/*
 * Turns a grid's columns as shown on screen into a printed list, and fits a list template to them.
 * Building takes a look and a set of columns and yields a report whose column memos all start at
 * the left edge; fitting then works out widths and orientation for the shown columns and sets the
 * memo pairs side by side. The two halves meet by name: "Page1", the bands, and "c" or "t" before
 * a field name, so a name changed in one half is no longer found by the other. The test for
 * fitting one sheet shares the width calculation with the fitting, so both agree.
 */
#include "GridReport.h"

#include "DataGrid.h"

#include "DataLink.h"
#include "MemoText.h"

#include <QAbstractItemView>
#include <QHeaderView>

#include <algorithm>
#include <cmath>

namespace report {

// Walks the header by visual position and looks each column up in the model by its logical index.
// With columns 0, 1, 2 dragged into the order 2, 0, 1, the list begins with column 2. Without a
// grid, a model or a header the list is empty.
QList<GridColumn> gridColumns(const QAbstractItemView* grid, const QHeaderView* header)
{
    QList<GridColumn> out;
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || !header)
        return out;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // A header section without a model column behind it is left out.
        if (logical < 0 || logical >= model->columnCount())
            continue;
        GridColumn c;
        c.fieldName = modelFieldName(model, logical);
        c.caption = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        c.visible = !header->isSectionHidden(logical);
        c.width = c.visible ? header->sectionSize(logical) : 0;
        out << c;
    }
    return out;
}

namespace {

// The header memo's text: a template may leave it to the grid's caption.
QString headerText(const Memo& head, const GridColumn& c)
{
    return head.text.isEmpty() ? c.caption : head.text;
}

// What a column takes on paper at the least: its header's longest word
// whole and at its own size, the header growing in height instead.
double leastColumnWidth(const Memo& head, const GridColumn& c)
{
    // wordFitWidth adds the inner gaps and rounds up, so even an empty caption gives 5 (2 * 2 +
    // 1). fitColumns relies on this: a least width of 0 can only mean a column that is not
    // printed.
    return wordFitWidth(headerText(head, c), head.font);
}

// The widths the columns print with (0 for a column the template lacks or
// that is hidden), the sheet turned as `landscape` says, and their total.
struct FittedColumns {
    // One entry per column passed in, in the same order, unprinted ones included, because
    // fitGridReport indexes it by column.
    QList<double> widths;
    bool landscape = false;
    double total = 0, printable = 0;
};

FittedColumns fitColumns(const Report& report, const QList<GridColumn>& columns)
{
    FittedColumns f;
    double natural = 0;
    QList<double> least;
    for (const GridColumn& c : columns) {
        const Memo* head = report.findMemo("c" + c.fieldName);
        // fitGridReport places a pair under these same conditions; if the two differed, total
        // would no longer be the width laid out.
        const bool printed = c.visible && head && report.findMemo("t" + c.fieldName);
        least << (printed ? leastColumnWidth(*head, c) : 0);
        if (printed)
            natural += std::max<double>(c.width, least.last());
    }
    f.landscape = natural >= kPortraitLimit;
    const Page* page = report.findPage("Page1");
    // Taking the longer or the shorter side makes the paper width independent of how the page is
    // turned at the moment.
    f.printable = page ? mmToPx((f.landscape ? std::max(page->paperWidth, page->paperHeight)
                                              : std::min(page->paperWidth, page->paperHeight)) -
                                page->leftMargin - page->rightMargin)
                       : 0;
    // A little too wide for the sheet: the columns narrow to it, their texts
    // wrapping. Much too wide: they keep their widths and print in turns.
    double scale = 1;
    // For a printable width of 1000, columns of 1250 are scaled by 0.8, since 1250 * 0.75 is
    // 937.5; columns of 1400 would need 1050 even at the floor and keep scale 1.
    if (page && natural > f.printable && natural * kFitFloor <= f.printable)
        scale = f.printable / natural;
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn& c = columns[i];
        double w = 0;
        // At scale 0.8 a column of 100 becomes 80 if its header needs 60, but 90 if it needs 90.
        // Such held columns can leave the total above the printable width even after scaling.
        if (least[i] > 0)
            // Narrowed, a column still keeps its header's words whole.
            w = std::floor(std::max(std::max<double>(c.width, least[i]) * scale, least[i]));
        f.widths << w;
        f.total += w;
    }
    return f;
}

} // namespace

bool gridFitsSheet(const Report& report, const QList<GridColumn>& columns)
{
    const FittedColumns f = fitColumns(report, columns);
    // The widths are whole pixels while the printable width comes from millimetres, so a total of
    // 1000 still fits 999.6.
    return f.total <= f.printable + 0.5;
}

int fitGridReport(Report& report, const QList<GridColumn>& columns, const QString& caption)
{
    for (const char* name : {"PageFooter1", "ReportTitle1", "ReportSummary1", "PageHeader1"})
        if (Band* b = report.findBand(name))
            b->visible = true;
    const FittedColumns fitted = fitColumns(report, columns);
    if (Page* page = report.findPage("Page1"))
        page->setOrientation(fitted.landscape ? Orientation::Landscape : Orientation::Portrait);
    double x = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn& c = columns[i];
        Memo* head = report.findMemo("c" + c.fieldName);
        Memo* value = report.findMemo("t" + c.fieldName);
        if (!head || !value)
            continue;
        head->visible = value->visible = c.visible;
        if (!c.visible)
            continue;
        // A caption written here counts as the template's own text at the next fit and is then
        // kept.
        head->text = headerText(*head, c);
        head->left = value->left = x;
        // x moves on only past a placed column, so hidden ones leave no gap: widths 80, hidden, 50
        // give lefts 0 and 80 and a total of 130.
        head->width = value->width = fitted.widths[i];
        x += head->width;
    }
    if (Memo* m = report.findMemo("meFoot"))
        m->width = x;
    if (Memo* m = report.findMemo("meCapt"))
        m->text = caption;
    if (Memo* m = report.findMemo("meSum"))
        m->width = x;
    return int(x);
}

// All memos are added at left 0, on top of one another; fitGridReport spreads them out.
void addListColumns(Band& head, Band& data, const QList<PrintedColumn>& columns)
{
    for (const PrintedColumn& c : columns) {
        // A caption longer than its column wraps, and the header grows to
        // show it whole.
        head.addMemo("c" + c.field)
            .at(0, 0, c.width, 30)
            .withText(c.caption)
            .withFont("Arial", 9, true)
            .withFrame(Frame::All)
            .stretch = true;
        data.addMemo("t" + c.field).at(0, 0, c.width, 18).withText("[" + c.field + "]").withFrame(Frame::All);
    }
}

void addPageNumbers(Page& page, double width)
{
    // With width 0 the printable width is read once, here, so orientation and margins must be set
    // before the call.
    page.addBand(BandKind::PageFooter, "PageFooter1", 20)
        .addMemo("meFoot")
        .at(0, 0, width > 0 ? width : page.printableWidthPx(), 18)
        .withText("стр. [<Page#>] из [TotalPages#]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);
}

void addListSummaryAndFooter(Page& page, const QString& sumText)
{
    page.addBand(BandKind::ReportSummary, "ReportSummary1", 24).addMemo("meSum").at(0, 4, 300, 18).withText(sumText);
    addPageNumbers(page, 300);
}

std::unique_ptr<Report> listReport(const ListReportLook& look, const QList<PrintedColumn>& columns)
{
    auto r = std::make_unique<Report>();
    Page& page = r->addPage("Page1");
    if (look.landscape)
        page.setOrientation(Orientation::Landscape);
    if (look.narrowMargins) {
        page.leftMargin = 10;
        page.topMargin = 5;
        page.rightMargin = 5;
        page.bottomMargin = 10;
    }
    Band& title = page.addBand(BandKind::ReportTitle, "ReportTitle1", look.titleBandHeight);
    title.addMemo(look.titleMemo)
        .at(0, 0, look.titleWidth, look.titleHeight)
        .withFont("Arial", look.titleFontSize, true)
        .withText(look.title);
    // The date begins where the title ends: with the default widths it runs from 560 to 760.
    if (!look.dateText.isEmpty())
        title.addMemo("meDate")
            .at(look.titleWidth, 0, look.dateWidth, 24)
            .withText(look.dateText)
            .withAlign(Qt::AlignRight | Qt::AlignVCenter);
    // head is still used after the next addBand, so adding a band must leave references to earlier
    // ones valid.
    Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 30);
    Band& data = page.addBand(BandKind::MasterData, "MasterData1", 18);
    addListColumns(head, data, columns);
    addListSummaryAndFooter(page, look.summary);
    return r;
}

std::unique_ptr<Report> gridListReport(const DataGrid& grid, const QString& summary)
{
    // The title stays empty here; fitGridReport writes the caption into "meCapt".
    ListReportLook look;
    look.titleMemo = "meCapt";
    look.titleWidth = 700;
    look.titleHeight = 30;
    look.titleBandHeight = 40;
    look.titleFontSize = 14;
    look.summary = summary;
    QList<PrintedColumn> columns;
    for (const GridColumn& c : grid.designColumns())
        columns << PrintedColumn{c.fieldName, c.caption, c.width};
    return listReport(look, columns);
}

} // namespace report
