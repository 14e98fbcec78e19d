/*
 * Builds the window of the basic working-time report and runs it: a filter panel, one grid over
 * one data set, a column menu and a printout made from the same grid. A refresh checks the period,
 * takes a run id, stores the ticked employees under it and opens the select for that id. Printing
 * uses the period of the last successful refresh, not the dates now standing in the filter. One
 * global pointer holds the window, and closing it leads to the destructor that clears the pointer,
 * so the next showing builds a new one.
 */
#include "timetsimple.h"

#include "PopupUnder.h"
#include "urvreport.h"
#include "urvsets.h"

#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "MessageBox.h"
#include "Ruler.h"
#include "fr_preview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmTimeTSimple* frmTimeTSimple = nullptr;

namespace {

const QString TimeTSimpleGridSection = QStringLiteral("gr_timeTSimple");
constexpr int TimeTSimpleFilterHeight = 218;

// The type of the value picks the form: a date-time drops its date and, like a time, reads
// "08:05:00 " with a blank behind it, while other values keep their own text plus the blank. Null
// gives a wholly empty text.
QString TimeTSimpleCellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString("hh:mm:ss ");
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString("hh:mm:ss ");
    return v.toString() + " ";
}

} // namespace

TfrmTimeTSimple::TfrmTimeTSimple(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmTimeTSimple");
    setWindowTitle("Учет рабочего времени (базовый)");
    // Closing must destroy the window, or the global pointer would go on naming a closed one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "frmTimeTSimple");
    AddUrvButtons(this, true);
    lay->addWidget(toolBar);

    // The panel call creates paFilter and the other listed widgets through references, so the
    // check box can only be made after it. People take column 2, which leaves row 2 of columns 0
    // and 1 free for the box.
    QGridLayout* fl =
        AddUrvFilterPanel(this, TimeTSimpleFilterHeight, {paFilter, bDate, eDate, tvUsers, chbUsers, chbUserAlf}, 2);
    chbHalfTime = new QCheckBox("учитывать переход через полночь", paFilter);
    chbHalfTime->setObjectName("chbHalfTime");
    fl->addWidget(chbHalfTime, 2, 0, 1, 2);
    lay->addWidget(paFilter);

    quTime = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns(QList<GridColumn>{{"a_date", "Дата", 80},
                                            {"user_name", "Пользователь", 180},
                                            {"time_enter", "Вход", 64},
                                            {"time_exit", "Выход", 64},
                                            {"s_time_stay", "Пребывание", 76}} +
                          UrvPlaceColumns() +
                          QList<GridColumn>{{"begin_work", "Начало смены", 80},
                                            {"end_work", "Конец смены", 80},
                                            {"s_time_work", "Продолжительность смены", 80}} +
                          UrvFigureColumns());
    RzDBGrid1->setFieldText("a_date", [](const QVariant& v) { return v.toDate().toString("dd.MM.yyyy"); });
    // A column added later gets the time text too, unless its name is excluded here.
    for (const GridColumn& c : RzDBGrid1->designColumns())
        if (c.fieldName != "a_date" && c.fieldName != "user_name" && c.fieldName != "dep_name" &&
            !c.fieldName.startsWith("description") && !c.fieldName.startsWith("ctrl_name"))
            RzDBGrid1->setFieldText(c.fieldName, TimeTSimpleCellText);
    SetupUrvGrid(RzDBGrid1, quTime, true);
    lay->addWidget(RzDBGrid1, 1);

    frxRuler1 = new TRuler(this);
    frxRuler1->setObjectName("frxRuler1");
    frxRuler1->setVisible(false);
    lay->addWidget(frxRuler1);

    // The column menu: one ticked item per column, captions as the system
    // words them where they say more than the titles.
    PopupMenu1 = UrvColumnMenu(this, RzDBGrid1, {},
                               {{"dinner", "Длительность обеда"},
                                {"in_graf", "Отработано в рамках графика"},
                                {"s_time_stay_d", "Пребывание (за вычетом обеда)"},
                                {"s_time_work_d", "Продолжительность смены (за вычетом обеда)"},
                                {"in_graf_d", "Отработано в рамках графика (за вычетом обеда)"},
                                {"pere_d", "Переработка (с учетом обеда)"},
                                {"nedo_d", "Недоработка (за вычетом обеда)"}});
    PopupMenu1->setObjectName("PopupMenu1");

    // The report copies the field, caption and width of each design column, so the columns must be
    // set before this.
    frxReport2 = UrvGridReport(RzDBGrid1);

    resize(1100, 640);
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, TimeTSimpleGridSection);
    // Comes after the layout is restored, because the menu is built with every item ticked.
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 0);
    formActions->action("bbPrint")->setEnabled(false);
}

TfrmTimeTSimple::~TfrmTimeTSimple()
{
    if (frmTimeTSimple == this)
        frmTimeTSimple = nullptr;
}

void TfrmTimeTSimple::bbRefreshClick()
{
    // On false the toolbar was not hidden, so leaving without EndUrvRun is right.
    if (!BeginUrvRun(bDate, eDate, toolBar, {quTime}))
        return;
    const bool midnight = chbHalfTime->isChecked();
    const QDate from = bDate->date();
    const QDate to = eDate->date();
    int runId = 0;
    // When no id can be had, && skips the report, so nothing is stored under run 0.
    const bool ok = RunSave(this, [&] { runId = NewUrvRunId(); }, "Не удается получить отчет.") &&
                    RunUrvReport(
                        this, runId, false, [&] { FillUrvUsers(runId, tvUsers, chbUserAlf->isChecked()); },
                        [&] {
                            RzDBGrid1->measureTitles();
                            quTime->setSelectSql(UrvSimpleSql(runId, from, to, midnight));
                            quTime->open();
                            // RunUrvReport deletes the work set as soon as this returns, so the
                            // rows can't be left to a later fetch.
                            quTime->fetchAll();
                        });
    // A run that failed half-way must not leave its rows on show.
    if (!ok) {
        quTime->close();
    } else {
        printedFrom_ = from;
        printedTo_ = to;
    }
    EndUrvRun(toolBar);
    if (ok && quTime->rowCount() == 0)
        ShowMessage("Нет данных за указанный период.", MessageKind::Information);
    // A run without rows still counts as successful and can be printed.
    formActions->action("bbPrint")->setEnabled(ok);
}

void TfrmTimeTSimple::bbPrintClick()
{
    if (!quTime->isOpen()) {
        ShowMessage("Сначала сформируйте отчет!", MessageKind::Warning);
        return;
    }
    PrintGridReport(*frxReport2, RzDBGrid1, UrvPrintedTitle("Учет рабочего времени", printedFrom_, printedTo_));
}

void TfrmTimeTSimple::bbFilterClick()
{
    paFilter->setVisible(!paFilter->isVisible());
}

void TfrmTimeTSimple::bbAccessClick()
{
    PopupUnder(PopupMenu1, bbAccess);
}

void TfrmTimeTSimple::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
}

void TfrmTimeTSimple::bbRulerClick()
{
    frxRuler1->setVisible(!frxRuler1->isVisible());
}

void TfrmTimeTSimple::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfrmTimeTSimple::closeEvent(QCloseEvent* e)
{
    // The layout is kept while the grid still exists; deletion follows the close.
    quTime->close();
    KeepGridLayout(RzDBGrid1, TimeTSimpleGridSection);
    QWidget::closeEvent(e);
}

void ShowTimeTSimpleForm()
{
    if (!frmTimeTSimple)
        frmTimeTSimple = new TfrmTimeTSimple;
    // Every showing is a viewing, as for the other reports.
    AddOperLog(olAction, "Просмотр учета рабочего времени \"по первому/последнему\"", WorkstationName);
    ShowAsMdiChild(frmTimeTSimple);
    NotifyWindowShown(frmTimeTSimple->objectName());
}
