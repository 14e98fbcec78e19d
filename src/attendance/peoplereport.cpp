#include "peoplereport.h"

#include "formguards.h"
#include "formhelpers.h"
#include "theme.h"

#include "Icons.h"
#include "ReportTemplate.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolBar>
#include <QToolButton>

std::unique_ptr<report::Report> PeopleReport(const QString& title, const QList<report::ListColumn>& columns)
{
    auto r = std::make_unique<report::Report>();
    report::Page& page = r->addPage("Page1");
    page.leftMargin = 10;
    page.topMargin = 5;
    page.rightMargin = 5;
    page.bottomMargin = 10;
    report::Band& band = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    band.addMemo("meCapt").at(0, 0, 700, 24).withFont("Arial", 12, true).withText(title);
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    report::addListColumns(head, data, columns);
    report::addListSummaryAndFooter(page, "Всего: [COUNT(MasterData1,0)]");
    return r;
}

TPeopleReportForm::TPeopleReportForm(const QString& formName, const QString& caption, const char* icon,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    setWindowIcon(ThemeIcon(icon));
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
    bbFilter->setChecked(paFilter->isVisible());
}

void TPeopleReportForm::bbCloseClick() { CloseMdiChild(this); }
