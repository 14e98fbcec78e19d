/*
 * Provides the frame shared by report windows over chosen people: the toolbar, the filter panel
 * and the update of the buttons on activation. A derived constructor calls beginButtons, may add
 * buttons of its own, then calls endButtons and beginFilterPanel, and places the bar and paFilter
 * in its own layout. Clicks reach the derived window through the virtual handlers.
 */
#include "peoplereport.h"

#include "actionbuttons.h"
#include "activation.h"
#include "formhelpers.h"
#include "theme.h"

#include "Icons.h"
#include "ReportTemplate.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolBar>
#include <QToolButton>

std::unique_ptr<report::Report> CaptionedPeopleReport(const QString& title, const QList<report::PrintedColumn>& columns)
{
    report::ListReportLook look;
    look.title = title;
    look.titleWidth = 700;
    look.narrowMargins = true;
    return report::listReport(look, columns);
}

TPeopleReportForm::TPeopleReportForm(const QString& formName, const QString& caption, const char* icon,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    setWindowIcon(ThemeIcon(icon));
    // Closing frees the window, so a derived class with a global pointer to itself has to clear it
    // in its destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    formActions = new TFormActions(this, formName);
}

QToolBar* TPeopleReportForm::beginButtons(const char* filterHint)
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("RzToolbar1");
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh, Qt::Key_F5},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbFilter", filterHint, "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter}});
    bbFilter->setCheckable(true);
    bbFilter->setChecked(true);
    return bar;
}

// Buttons stand in the order they are added, so this call comes after any the derived window adds.
void TPeopleReportForm::endButtons(QToolBar* bar)
{
    AddToolButtons(bar, formActions,
                   {{"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
}

QHBoxLayout* TPeopleReportForm::beginFilterPanel(int height)
{
    paFilter = new QGroupBox("Фильтр", this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(height);
    auto* row = new QHBoxLayout(paFilter);
    row->setContentsMargins(4, 2, 4, 2);
    return row;
}

void TPeopleReportForm::SetVisButtons() { formActions->apply(); }

void TPeopleReportForm::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TPeopleReportForm::bbFilterClick()
{
    paFilter->setVisible(!paFilter->isVisible());
    // Taken from the panel's real state, whatever the click did to the checkable button.
    bbFilter->setChecked(paFilter->isVisible());
}

void TPeopleReportForm::bbCloseClick() { CloseMdiChild(this); }
