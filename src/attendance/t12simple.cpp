/*
 * Sets up the basic timesheet as a variant of TTabelForm, which does the refreshing, showing and
 * printing. It adds a check box whose state goes into the statement, a read transaction of its
 * own, and the work rows to fill and delete for a run.
 */
#include "t12simple.h"

#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "urvsets.h"

#include <QCheckBox>
#include <QVBoxLayout>

TfmT12Simple* fmT12Simple = nullptr;

TfmT12Simple::TfmT12Simple(QWidget* parent)
    : TTabelForm("fmT12Simple", "Табель отработанного времени (базовый)", "Пользователи", parent)
{
    chbHalfTime = new QCheckBox("учитывать переход через полночь", paFilter);
    chbHalfTime->setObjectName("chbHalfTime");
    filterExtra->addWidget(chbHalfTime);
    filterExtra->addStretch();
    trTime = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    // Comes after trTime is made, because the data set is bound to that transaction.
    finishCreate(*trTime, "days_all", "user_name", "dep_name");
}

TfmT12Simple::~TfmT12Simple()
{
    if (fmT12Simple == this)
        fmT12Simple = nullptr;
}

QString TfmT12Simple::statement(int runId) const
{
    return T12SimpleSql(runId, month(), year(), chbHalfTime->isChecked());
}

void TfmT12Simple::fillWorkSets(int runId) { FillUrvUsers(runId, tvUsers, chbUserAlf->isChecked()); }

void TfmT12Simple::deleteWorkRows(int runId)
{
    // This window fills no zones, so it passes false where the extended timesheet passes true.
    DeleteUrvWorkSets(runId, false);
}

void ShowT12SimpleForm()
{
    if (!fmT12Simple)
        fmT12Simple = new TfmT12Simple;
    AddOperLog(olAction, "Просмотр табеля отработанного времени", WorkstationName);
    ShowAsMdiChild(fmT12Simple);
}
