#pragma once
#include "GridReport.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QHBoxLayout;
class QToolBar;
class QToolButton;
class TFormActions;

// A printed list of a report over chosen people: a title of its own, kept
// whatever caption it prints under (that only names the report in the
// preview), narrow margins, the columns and the count below; no date (unlike
// the personnel lists' DatedPeopleListReport).
std::unique_ptr<report::Report> CaptionedPeopleReport(const QString& title, const QList<report::PrintedColumn>& columns);

// A report window over chosen people (the excused absences, who is present):
// a toolbar that refreshes (also on F5), prints, shows or hides the filter
// panel, fits the columns and closes; the filter panel "Фильтр" below it.
// Each window is a class of its own with its filter, grids and report.
class TPeopleReportForm : public QWidget {
    Q_OBJECT
public:
    QGroupBox* paFilter = nullptr;

    QToolButton* bbRefresh = nullptr;
    QToolButton* bbPrint = nullptr;
    QToolButton* bbFilter = nullptr;
    QToolButton* BtnSetTabs = nullptr;
    QToolButton* bbClose = nullptr;

    TFormActions* formActions;

    virtual void SetVisButtons();

    virtual void bbRefreshClick() = 0;
    virtual void bbPrintClick() = 0;
    virtual void BtnSetTabsClick() = 0;
    void bbFilterClick();
    void bbCloseClick();

public slots:
    virtual void FormActivate();

protected:
    TPeopleReportForm(const QString& formName, const QString& caption, const char* icon, QWidget* parent);

    // The toolbar up to the window's own buttons (with the filter button's
    // hint), and after them.
    QToolBar* beginButtons(const char* filterHint);
    void endButtons(QToolBar* bar);
    // The filter panel of `height`; the window fills its row.
    QHBoxLayout* beginFilterPanel(int height);
};
