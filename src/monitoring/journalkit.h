#pragma once

// What the journals and monitors of this subsystem share: the period fields,
// the operator and command trees, the filter panel and ruler toggles, the
// column menu under its button, the message for a list that fails to read
// on, the printed list and the bound "in" lists of their statements.

#include "MessageBox.h"
#include "formguards.h"
#include "Params.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>

class DataGrid;
class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TComboValues;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QSpinBox;
class QMenu;
class QWidget;
class TCheckTree;
class TDateField;
class TTimeEdit;

namespace dbkit {
class DataSet;
}
namespace report {
class Report;
struct ListColumn;
}

// A journal's select (newest first) and the count of what it lists, with
// every value bound.
struct TJournalSql {
    QString select;
    QString count;
    dbkit::Params params;
};

// Binds the ids as :<prefix>0, :<prefix>1 … and returns those places,
// comma-separated, for an "in (…)" list.
QString BindIdPlaces(dbkit::Params& p, const QString& prefix, const QList<int>& ids);

// " and column in (:p0,:p1,…)" with every id bound; a long list is split
// into several lists joined by "or". Nothing is added for no ids.
void AddIdInList(QString& q, dbkit::Params& p, const QString& column, const QString& prefix, const QList<int>& ids,
                 const QString& tail = {});

struct TPeriodFields {
    TDateField* bDate = nullptr;
    TTimeEdit* bTime = nullptr;
    TDateField* eDate = nullptr;
    TTimeEdit* eTime = nullptr;
};

// The "Фильтр" panel of an event journal (fixed height, its groups side by
// side in the returned row) and its "Период" group with a tight grid.
QGroupBox* AddEventFilterPanel(QWidget* form, int height, QHBoxLayout*& row);
QGridLayout* AddPeriodGroup(QWidget* panel, QGroupBox*& period);

// The period "с … по …" to the second, laid in `grid` from `firstRow` on
// (label, date, time). Narrow fields where the period shares its box.
void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, TDateField*& bDate,
                     TTimeEdit*& bTime, TDateField*& eDate, TTimeEdit*& eTime);

// "Последние N": the box ticked and N preset to `count`.
void AddLastRowsFields(QWidget* panel, int count, QCheckBox*& chbLimit, QSpinBox*& edWork);
// The two on one line, followed by the word for what is counted.
QHBoxLayout* LastRowsLine(QWidget* panel, QCheckBox* chbLimit, QSpinBox* edWork, const QString& word);

// The period the four fields give. A field that holds no date or time is
// told as `invalidText`; where `ordered`, an end not after the start is
// told too. False when the operator was told something.
bool ReadPeriod(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, const QString& invalidText,
                MessageKind kind, bool ordered);

// Reads the journal's list afresh: its first block only, the rest as the
// operator scrolls.
void OpenJournal(dbkit::DataSet* ds, DataGrid* grid, const QString& select, const dbkit::Params& params);

// How many rows the open list holds: counted by the database only while
// rows remain unread.
int JournalCount(const dbkit::DataSet* ds, const TJournalSql& sql);

// The period from the start of the day `daysBack` days ago to the end of
// today.
void SetWholeDays(const TPeriodFields& fields, int daysBack);

// The ids of the ticked nodes, in the tree's order.
QList<int> TickedIds(TCheckTree* tree);

// The hosts the statement lists, none of them chosen (any host).
void FillHostCombo(QComboBox* cbHost, const QString& hostsSql);

// The command journals' filter columns side by side: operators, commands
// with their "tick all" box, and the host and data fields. Returns the last
// column's grid for what a journal adds under them.
QGridLayout* AddCommandFilterColumns(QWidget* panel, QBoxLayout* row, TCheckTree*& tvOper, QCheckBox*& tickAll,
                                     TCheckTree*& tvCommands, QComboBox*& cbHost, QLineEdit*& edData);

// The kinds of events of the chosen group ("users' events" or not).
void ShowEventKindsOf(const TComboValues* group, TCheckTree* tree);

// The people tree afresh, every person ticked when `all`.
void ShowPeopleTree(TCheckTree* tree, bool all);

// Shows a hidden filter panel at `height`, or hides a shown one; the button,
// if any, shows the panel's state. Returns whether it is shown now.
bool ToggleFilterPanel(QWidget* panel, int height, QToolButton* button = nullptr);

// Shows or hides the ruler under the list; the button shows its state.
void ToggleRuler(QWidget* ruler, QToolButton* button);

// Opens a toolbar button's menu right under the button.
void PopupUnder(QMenu* menu, QWidget* button);

// A list that cannot be read: the operator is told `headline` with the
// database's message, and the operator log keeps it.
void ReportReadFailure(QWidget* window, const QString& headline, const QString& message);

// A list read in blocks can fail half way: the operator is told `headline`
// with the database's message, and the operator log keeps it.
void ReportFetchFailures(dbkit::DataSet* ds, QWidget* window, const QString& headline);

// The event journals' filter trees and the boxes that go with them.
struct TEventTrees {
    TCheckTree*& tvUsers;
    QCheckBox*& CheckBox1; // tick all people
    QCheckBox*& CheckBox4; // people by name ("по алф")
    TCheckTree*& tvEvent;
    QCheckBox*& CheckBox2; // tick all kinds
    TComboValues*& cbUsersEvent;
    TCheckTree*& tvReaders;
    QCheckBox*& CheckBox3; // tick all devices
    QCheckBox*& chbAllCtrl;
};
struct TEventTreeBoxes {
    QGroupBox* users;
    QGroupBox* events;
    QGroupBox* readers;
};
// Lays the people, event kinds and devices side by side in `row`, each with
// its "tick all" box working; the window connects "по алф" and the group of
// kinds to its own handlers.
TEventTreeBoxes AddEventFilterTrees(QWidget* panel, QHBoxLayout* row, const TEventTrees& t);

// What a command journal does with its rows.
struct TCommandRowHandlers {
    std::function<void()> update; // enables the items for the current row
    std::function<void()> cancel;
    std::function<void()> repeat;
};
// The command journals' row menu: "Отменить команду" under the delete right
// (also the Del key) and "Повторить команду" under the exec right. The items
// follow the row the list stands on, so that the key acts as the menu would.
QMenu* AddCommandRowMenu(QWidget* window, TFormActions* actions, DataGrid* grid, dbkit::DataSet* ds,
                         QAction*& miCancel, QAction*& miOneMore, const TCommandRowHandlers& handlers);

// The event journals' toolbar: refresh (F5), the filter and ruler toggles
// shown pressed while on, the column menu, column fitting, print under the
// print right, close.
template <class Form>
void AddEventJournalButtons(Form* f)
{
    AddToolButtons(
        f->RzToolbar1, f->formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [f] { f->bbRefreshClick(); }, &f->bbRefresh, Qt::Key_F5},
         {"bbFilter", "Показать/убрать фильтр", "view-filter", {}, [f] { f->bbFilterClick(); }, &f->bbFilter},
         {"bbAccess", "Видимость полей", "view-visible", {}, [f] { f->bbAccessClick(); }, &f->bbAccess},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [f] { f->BtnSetTabsClick(); }, &f->BtnSetTabs},
         {"tbMeg", "Показать/скрыть линейку", "measure", {}, [f] { f->tbMegClick(); }, &f->tbMeg},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [f] { f->bbPrintClick(); },
          &f->bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [f] { f->bbCloseClick(); }, &f->bbClose}});
    for (QToolButton* b : {f->bbFilter, f->tbMeg})
        b->setCheckable(true);
    f->bbFilter->setChecked(true);
}

// A journal's read-only list: whole rows, one at a time, its own context
// menu, the selected cell in the theme's colours.
void SetupJournalGrid(DataGrid* grid);

// The printed list of a grid's columns under the title memo "meCapt", with
// `summary` at its foot.
std::unique_ptr<report::Report> GridListReport(const DataGrid* grid, const QString& summary);

// The printed list of events: the date and time in its title, the given
// columns and the count of events at its foot.
std::unique_ptr<report::Report> EventListReport(const QList<report::ListColumn>& columns);
