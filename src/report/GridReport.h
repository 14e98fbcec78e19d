#pragma once

#include "DataGrid.h"
#include "ReportTemplate.h"

#include <QList>
#include <QString>

#include <memory>

class QAbstractItemView;
class QHeaderView;

namespace report {

// The columns of a grid as the operator has left them, in the order the
// operator sees them; a hidden column keeps its place with a width of 0.
QList<GridColumn> gridColumns(const QAbstractItemView* grid, const QHeaderView* header);

// Widest total of visible columns that still prints portrait.
constexpr int kPortraitLimit = 731;
// Columns narrow to fit the sheet down to this share of their widths; below
// it they would be unreadable, and print in turns instead.
constexpr double kFitFloor = 0.75;

// Fits a template with a header memo "c" + field and a value memo "t" +
// field per possible column to the visible columns: each pair takes its
// column's place and width, hidden columns hide their memos; "meFoot" and
// "meSum" take the total width, "meCapt" the caption; the page turns
// landscape from kPortraitLimit on. The sheet stays A4: columns a little
// wider than it narrow to it, wider ones print in turns (see Page). Returns
// the total width laid out in pixels.
int fitGridReport(Report& report, const QList<GridColumn>& columns, const QString& caption);
// Whether fitGridReport would lay these columns out on one sheet's width,
// each at least as wide as its header's longest word.
bool gridFitsSheet(const Report& report, const QList<GridColumn>& columns);

// A column of a printed list: a bold framed header memo "c" + field with the
// caption and a framed value memo "t" + field, as fitGridReport expects.
// Unlike a grid's shown GridColumn it has no visibility: a printed list
// prints every column it is built with.
struct PrintedColumn {
    QString field;
    QString caption;
    int width = 80;
};
void addListColumns(Band& head, Band& data, const QList<PrintedColumn>& columns);
// The page footer "meFoot" with "стр. N из M", right-aligned in `width`
// (fitGridReport sets it to the columns' width); 0: the sheet's.
void addPageNumbers(Page& page, double width = 0);
// A printed list's last bands: the summary "meSum" with sumText and the
// page footer "meFoot" ("стр. N из M").
void addListSummaryAndFooter(Page& page, const QString& sumText);

// A printed list as a whole: a title band with the bold title memo and, when
// dateText is given, a right-aligned "meDate" beside it; the columns; the
// summary and footer.
struct ListReportLook {
    QString titleMemo = "meTitle";
    QString title;
    int titleWidth = 560;
    int titleHeight = 24;
    int titleBandHeight = 30;
    int titleFontSize = 12;
    QString dateText;
    int dateWidth = 200;
    bool landscape = false;
    bool narrowMargins = false; // 10 mm left and bottom, 5 mm top and right
    QString summary = "Всего: [COUNT(MasterData1,0)]";
};
std::unique_ptr<Report> listReport(const ListReportLook& look, const QList<PrintedColumn>& columns);
// The printed list of a grid: a column for every column the grid was built
// with (fitGridReport keeps the visible ones when it prints), the caption
// memo "meCapt" over them, the summary and footer.
std::unique_ptr<Report> gridListReport(const DataGrid& grid, const QString& summary);


} // namespace report
