#pragma once

#include "actionbuttons.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>

class DataGrid;
struct GridColumn;
class QCheckBox;
class QFrame;
class QGridLayout;
class QMenu;
class QToolBar;
class QWidget;
class TCheckTree;
class TDateField;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// What the two attendance report windows share: their statements, the
// filter panel, toolbar, grids, column menus and printed lists, the run of a
// report over its work sets and the colours of their rows.

// The reports' statements, word for word, with the run id, the period
// (from 00:00:00 of the first day to 23:59:59 of the last) and the options
// written as numbers and quoted texts. The basic window runs its own; the
// extended window reads what its two give, with their joins and order,
// more cheaply (OpenUrvResults), and they remain the definition of its
// rows.
QString UrvSimpleSql(int runId, const QDate& from, const QDate& to, bool midnight);
QString UrvSql(int runId, const QDate& from, const QDate& to, int limitHours);
QString ZonePassesSql(int runId, const QDate& from, const QDate& to);

// The limit of the extended report: 0 unless limited; the whole number
// typed, or -1 when the text is not one (the run then does not start).
int UrvLimitHours(bool limited, const QString& text);

// A new run id from others_id_gen.
int NewUrvRunId();

// The names the extended report's rows show, taken by the ids the rows hold,
// as the window's joins would give them: the description of the entry's and
// the exit's reader and the name of its controller, the employee's firm and
// department, and for the passes the employee's surname, name and
// patronymic separated by blanks (none when any of them is missing). Read
// afresh by each run, before its work rows go: every reader, and the run's
// employees. A missing reader or employee reads as an empty name.
class TUrvNames {
public:
    void read(int runId);
    void clear();

    QString readerDescription(const QVariant& readerId) const;
    QString readerCtrlName(const QVariant& readerId) const;
    QString firmName(const QVariant& userId) const;
    QString depName(const QVariant& userId) const;
    QString fullName(const QVariant& userId) const;

private:
    struct Reader {
        QString description, ctrlName;
    };
    struct Person {
        QString name, firm, dep;
    };
    QHash<int, Reader> readers_;
    QHash<int, Person> people_;
};

// The extended report of a run whose work rows are written: the day and
// summary rows of pr_urv_secs (the rows of pr_urv, durations in seconds) into
// `days` and the zone passes of
// pr_make_zone_passes into `passes`, each read whole and in the report's
// order (by the employee's name, then the row number; by the day, the
// surname, then the pass's number), and the names they show into `names`.
void OpenUrvResults(dbkit::DataSet* days, dbkit::DataSet* passes, TUrvNames& names, int runId, const QDate& from,
                    const QDate& to, int limitHours);
// A report grid shows the names of `names` for its rows; the pass grid
// also the employee's name.
void ShowUrvNames(DataGrid* grid, const TUrvNames* names, bool passes);

// A duration as pr_urv writes it: "hh:mm:ss", the hours as many digits as
// they need (at least two); nothing for none.
QString UrvDurationText(const QVariant& secs);
// The day grid shows the durations of its rows in seconds as pr_urv's texts.
void ShowUrvDurations(DataGrid* grid);

// Runs a report: fill writes and commits the run's work rows, open reads the
// results whole. Whatever happens the run's work rows are deleted afterwards
// (urv_zone too when zones), so no run leaves rows behind. A failure rolls
// back, goes to the operator log as the form's error and is shown as "Не
// удается получить отчет."; false then.
bool RunUrvReport(QWidget* form, int runId, bool zones, const std::function<void()>& fill,
                  const std::function<void()>& open);

// How a result row is drawn: a summary row ("y" in either case), a day
// without a shift (end of shift 00:00:00, day rows only), or plainly.
enum class TUrvRowKind { Plain, NoShift, Summary };
TUrvRowKind UrvRowKind(const QVariant& sumstr, const QVariant& endWork);
// 12973661 and 10875131 of the system (blue-green and pale yellow).
inline QColor UrvNoShiftColor() { return QColor(93, 246, 197); }
inline QColor UrvSummaryColor() { return QColor(251, 240, 165); }

#include "DataGrid.h"

// The cell painter of both report grids: summary rows and days without a
// shift on their colours, the shift's start and end of such a day left
// empty.
class TUrvGridDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The filter panel of a report: the period "c … по …" in the first two
// columns, the window's own options under it from row 2 of the returned
// grid, and the employees ("Сотрудники", visitors left out) with
// "Отметить/снять все" and "по алф." in column `usersColumn`. The columns
// between are the window's. The period starts as the same day a month ago
// to today.
struct TUrvFilterFields {
    QFrame*& paFilter;
    TDateField*& bDate;
    TDateField*& eDate;
    TCheckTree*& tvUsers;
    QCheckBox*& chbUsers;
    QCheckBox*& chbUserAlf;
};
QGridLayout* AddUrvFilterPanel(QWidget* form, int height, const TUrvFilterFields& f, int usersColumn);

// A result grid: whole rows, read only, the selected cell in the theme's
// colours, over `ds`; `coloured` draws summary rows and days without a shift
// on their colours.
void SetupUrvGrid(DataGrid* grid, dbkit::DataSet* ds, bool coloured);
// The report grids' columns of where a stay began and ended (department,
// readers and controllers of the entry and the exit), and of a day's figures
// against its shift (break, within the schedule, lateness, early leaving,
// overtime, shortfall and their totals "(о)").
QList<GridColumn> UrvPlaceColumns();
QList<GridColumn> UrvFigureColumns();

// A grid's column menu: one ticked item "mi" + field per column, in `order`
// (the grid's when empty), captioned by `captions` where the column's title
// says too little. An item shows or hides its column.
QMenu* UrvColumnMenu(QWidget* parent, DataGrid* grid, const QStringList& order,
                     const QHash<QString, QString>& captions);

// The printed list of a grid: the caption memo "meCapt", a title memo
// "c" + field and a value memo "t" + field per column on every page, the
// value of `groupField` (the person's name of a list in person order, the
// day of one in day order) over its rows on every page and turn, "Итого:"
// in the first printed column of a person's total row, and the page numbers.
std::unique_ptr<report::Report> UrvGridReport(const DataGrid* grid, const QString& groupField = "user_name");
// Whether the grid's row (of its model) is a person's total row.
bool UrvPrintedRowIsSummary(const DataGrid* grid, int modelRow);
// A report's printed title with the period its rows were made for.
QString UrvPrintedTitle(const QString& caption, const QDate& from, const QDate& to);

// The start of a run: with a whole period the toolbar is hidden, the
// results closed and the wait window shown, pending window messages
// processed before and after. Without one the operator is told "Не указан
// период." and false returned, nothing done.
bool BeginUrvRun(TDateField* bDate, TDateField* eDate, QToolBar* bar, std::initializer_list<dbkit::DataSet*> results);
// The end of a run: the wait window closed, the toolbar shown again.
void EndUrvRun(QToolBar* bar);

// The reports' toolbar: run (F5), print under the print right, the filter
// panel, the column menu and the column fitting (in that order when
// `menuFirst`, else the other way round), the ruler, close.
template <class Form>
void AddUrvButtons(Form* f, bool menuFirst)
{
    const TToolButtonDef access{"bbAccess", "Видимость полей", "view-visible", {}, [f] { f->bbAccessClick(); },
                                 &f->bbAccess};
    const TToolButtonDef fit{"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                              [f] { f->BtnSetTabsClick(); }, &f->BtnSetTabs};
    AddToolButtons(
        f->toolBar, f->formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [f] { f->bbRefreshClick(); }, &f->bbRefresh, Qt::Key_F5},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [f] { f->bbPrintClick(); }, &f->bbPrint},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [f] { f->bbFilterClick(); }, &f->bbFilter},
         menuFirst ? access : fit,
         menuFirst ? fit : access,
         {"bbRuler", "Показать/скрыть линейку", "measure", {}, [f] { f->bbRulerClick(); }, &f->bbRuler},
         {"bbClose", "Закрыть", "window-close", {}, [f] { f->bbCloseClick(); }, &f->bbClose}});
}
