#pragma once
#include "activation.h"
#include "Params.h"
#include "peoplereport.h"

#include <QDate>
#include <QTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QCheckBox;
class QLabel;
class QToolButton;
class TCheckTree;
class TDateField;
class TTimeEdit;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// The people a report is limited to: none at all when `limited` is false;
// otherwise exactly `ids` (possibly none, so that an operator restricted to
// departments without people sees nobody rather than everybody).
struct TPeopleFilter {
    bool limited = false;
    QList<int> ids;
};

// The people ticked in an employee tree (level 2, or every node of a flat
// tree). With none ticked, an operator restricted to some departments gets
// everybody the tree shows, one who sees every department gets no limit.
TPeopleFilter TickedPeople(TCheckTree* tree, bool flat);

struct TAbsenceFilter {
    QDate from;
    QDate to;
    QTime fromTime = QTime(0, 0, 0);
    QTime toTime = QTime(23, 59, 59);
    TPeopleFilter people;
    // Cause letters to list: 'K', 'B', 'H', 'W'.
    QString causes = QStringLiteral("KBHW");
};

struct TAbsenceQuery {
    QString sql;
    dbkit::Params params;
};

// The absences that overlap the period (begin in it, end in it, or span it)
// of the chosen causes and people. An absence takes its days whole, so a
// period that touches a day at any time lists that day's absences.
TAbsenceQuery AbsenceQuery(const TAbsenceFilter& f);

// "Невыходы по уважительным причинам": the excused absences of a period.
class TfmAbsence : public TPeopleReportForm {
    Q_OBJECT
public:
    explicit TfmAbsence(QWidget* parent = nullptr);
    ~TfmAbsence() override;

    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    TCheckTree* tvUsers;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox4;
    QCheckBox* chbBol;
    QCheckBox* chbKom;
    QCheckBox* chbOtp;
    QCheckBox* chbDr;
    dbkit::DataSet* quEvents;
    DataGrid* RzDBGrid1;
    QLabel* laCount;
    std::unique_ptr<report::Report> frxReport1;

    QToolButton* bbAdd;
    QToolButton* BtnCancel;

    // The filter as the operator has set it; false when the period is
    // incomplete or reversed, or no cause is ticked, and the operator is told
    // why (unless messages are quiet, as in an activation).
    bool ReadFilter(TAbsenceFilter& f);
    // Runs the query; when keepRecNum > 0 the list stands on that absence. A
    // refusal leaves the list as it was; a failed read is logged and told.
    void RunQuery(int keepRecNum = 0);
    void SetVisButtons() override;
    // Every activation reads the list afresh after setting the buttons.
    void FormActivate() override;

    void bbRefreshClick() override;
    void bbPrintClick() override;
    void bbAddClick();
    void BtnCancelClick();
    void BtnSetTabsClick() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildFilterPanel();

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmAbsence* fmAbsence;

void ShowAbsenceForm();
