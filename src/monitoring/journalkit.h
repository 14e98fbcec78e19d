#pragma once

// What the journals and monitors of this subsystem share: the period fields
// and "Последние N", the filter panel's toggle, the column menu under its
// button, the message for a list that fails to read on, the printed list and
// the bound "in" lists of their statements.

#include "MessageBox.h"
#include "PeriodFields.h"
#include "formhelpers.h"
#include "Params.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>

class DataGrid;
class QCheckBox;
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
}

// A journal's select (newest first) and the count of what it lists, with
// every value bound.
struct TJournalSql {
    QString select;
    QString count;
    dbkit::Params params;
};

// "Последние N": the box ticked and N preset to `count`.
void AddLastRowsFields(QWidget* panel, int count, QCheckBox*& chbLimit, QSpinBox*& edWork);
// The two on one line, followed by the word for what is counted.
QHBoxLayout* LastRowsLine(QWidget* panel, QCheckBox* chbLimit, QSpinBox* edWork, const QString& word);

// The fields of a journal listed either as its newest rows or by a period:
// its "Фильтр" panel and, in the panel's left column, "Период" with the
// period from row 1 on and the "Последние N" fields, which the journal
// places itself.
struct TLastOrPeriodFields {
    QGroupBox* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QCheckBox* chbLimit;
    QSpinBox* edWork;

    // The panel of `form` at `height`, its fields laid in `left` and N
    // preset to `lastCount`; returns the panel's row for the columns after
    // the left one.
    QHBoxLayout* addFilterPanel(QWidget* form, int height, int lastCount, QGridLayout*& left);
    // What the fields ask for: the newest `last` rows, or the period.
    void readLastOrPeriod(bool& lastOnly, int& last, QDateTime& from, QDateTime& to) const;
};

// Whether a journal's period can be used: the newest rows need none, a
// period needs both ends and its end not before its start (with `ordered`,
// after it). The operator is told when not.
bool LastOrPeriodUsable(bool lastOnly, const QDateTime& from, const QDateTime& to, bool ordered);

// Reads the journal's list afresh: its first block only, the rest as the
// operator scrolls.
void OpenJournal(dbkit::DataSet* ds, DataGrid* grid, const QString& select, const dbkit::Params& params);

// How many rows the open list holds: counted by the database only while
// rows remain unread.
int JournalCount(const dbkit::DataSet* ds, const TJournalSql& sql);

// The period from the start of the day `daysBack` days ago to the end of
// today.
void SetWholeDays(const TPeriodFields& fields, int daysBack);


// Shows a hidden filter panel at `height`, or hides a shown one; the button,
// if any, shows the panel's state. Returns whether it is shown now.
bool ToggleFilterPanel(QWidget* panel, int height, QToolButton* button = nullptr);



