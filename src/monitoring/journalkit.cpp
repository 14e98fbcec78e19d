#include "journalkit.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "Query.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

void AddLastRowsFields(QWidget* panel, int count, QCheckBox*& chbLimit, QSpinBox*& edWork)
{
    chbLimit = new QCheckBox("Последние", panel);
    chbLimit->setObjectName("chbLimit");
    chbLimit->setChecked(true);
    edWork = new QSpinBox(panel);
    edWork->setObjectName("edWork");
    edWork->setRange(0, 1000000);
    edWork->setValue(count);
}

QHBoxLayout* LastRowsLine(QWidget* panel, QCheckBox* chbLimit, QSpinBox* edWork, const QString& word)
{
    auto* last = new QHBoxLayout;
    last->addWidget(chbLimit);
    last->addWidget(edWork);
    last->addWidget(new QLabel(word, panel));
    return last;
}

QHBoxLayout* TLastOrPeriodFields::addFilterPanel(QWidget* form, int height, int lastCount, QGridLayout*& left)
{
    paFilter = new QGroupBox("Фильтр", form);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(height);
    auto* row = new QHBoxLayout(paFilter);
    left = new QGridLayout;
    left->addWidget(new QLabel("Период", paFilter), 0, 0, 1, 3);
    AddPeriodFields(paFilter, left, 1, false, bDate, bTime, eDate, eTime);
    AddLastRowsFields(paFilter, lastCount, chbLimit, edWork);
    return row;
}

void TLastOrPeriodFields::readLastOrPeriod(bool& lastOnly, int& last, QDateTime& from, QDateTime& to) const
{
    lastOnly = chbLimit->isChecked();
    last = edWork->value();
    from = QDateTime(bDate->date(), bTime->time());
    to = QDateTime(eDate->date(), eTime->time());
}

bool LastOrPeriodUsable(bool lastOnly, const QDateTime& from, const QDateTime& to, bool ordered)
{
    if (lastOnly)
        return true;
    if (!from.isValid() || !to.isValid()) {
        ShowMessage("Неверно задан период!");
        return false;
    }
    return PeriodInOrder(from, to, MessageKind::Information, !ordered);
}

void SetWholeDays(const TPeriodFields& fields, int daysBack)
{
    const QDate today = QDate::currentDate();
    fields.bDate->setDate(today.addDays(-daysBack));
    fields.eDate->setDate(today);
    fields.bTime->setTime(QTime(0, 0, 0));
    fields.eTime->setTime(QTime(23, 59, 59));
}

void OpenJournal(dbkit::DataSet* ds, DataGrid* grid, const QString& select, const dbkit::Params& params)
{
    ds->close();
    grid->measureTitles();
    ds->setSelectSql(select);
    ds->params() = params;
    ds->open();
}

int JournalCount(const dbkit::DataSet* ds, const TJournalSql& sql)
{
    return ds->canFetchMore() ? dbkit::selectValue(DM->IBDB, DM->trRead, sql.count, sql.params).toInt()
                              : ds->rowCount();
}

bool ToggleFilterPanel(QWidget* panel, int height, QToolButton* button)
{
    // Asked of the panel itself, not of its window, so that the toggle also
    // holds while the window is not on screen.
    const bool show = panel->isHidden();
    panel->setVisible(show);
    panel->setFixedHeight(show ? height : 0);
    if (button)
        button->setChecked(show);
    return show;
}

