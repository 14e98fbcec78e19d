#include "workdays.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Query.h"
#include "ed_workday.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmWorkDays* fmWorkDays = nullptr;

namespace {

const QString GridSection = QStringLiteral("gr_wddays");
const QString ReadHeadline = QStringLiteral("Не удается прочитать рабочие смены.");

} // namespace

QStringList WorkDayUsers(int dayId)
{
    QStringList names;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select distinct m.name from wm_days w join workmask m on m.exec_id=w.exec_id where w.day_id=:day_id "
             "order by 1");
    q.setParam("day_id", dayId);
    for (q.open(); !q.eof(); q.next())
        names << Quoted(q.value(0).toString());
    return names;
}

QString WorkDayDeleteRefusal(int dayId)
{
    // Every schedule offers the day off on its free days.
    if (dayId == 0)
        return QStringLiteral("Нельзя удалить \"Выходной\".");
    const QStringList users = WorkDayUsers(dayId);
    if (!users.isEmpty())
        return "Нельзя удалить смену, задействованную в рабочих графиках: " + users.join(", ") + ".";
    return {};
}

void DeleteWorkDay(int dayId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from workdays where day_id=:day_id",
                                      dbkit::Params({{"day_id", dayId}})));
    guard.commit();
}

TfmWorkDays::TfmWorkDays(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmWorkDays");
    setWindowTitle("Рабочие смены");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmWorkMask");
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbAdd", "Новая рабочая смена", "list-add", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
          Qt::Key_Insert},
         {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"bbDel", "Удалить смену", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quExec = new dbkit::DataSet(DM->IBDB, *trRead, this);
    quExec->setSelectSql("select * from workdays order by name");
    quExec->setRefreshSql("select * from workdays where day_id=:day_id");

    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setColumns({{"name", "Рабочая смена", 200},
                           {"notes", "Описание", 260},
                           {"begin_work", "Начало", 80},
                           {"end_work", "Окончание", 80}});
    RzDBGrid1->setDataSet(quExec);
    lay->addWidget(RzDBGrid1, 1);
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    connect(quExec, &dbkit::DataSet::reset, this, &TfmWorkDays::SetVisButtons);
    resize(680, 420);

    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, GridSection);
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmWorkDays::~TfmWorkDays()
{
    if (fmWorkDays == this)
        fmWorkDays = nullptr;
}

void TfmWorkDays::OpenList(int dayId)
{
    const QVariant keep =
        dayId >= 0 ? QVariant(dayId) : (quExec->isOpen() && !quExec->eof() ? quExec->field("day_id") : QVariant());
    quExec->close();
    trRead->commit();
    quExec->open();
    if (keep.isValid())
        quExec->locate("day_id", keep);
    SetVisButtons();
}

void TfmWorkDays::SetVisButtons()
{
    formActions->apply();
    EnableForRows(formActions, quExec);
}

void TfmWorkDays::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmWorkDays::bbRefreshClick()
{
    RunGuarded(this, [this] { OpenList(); }, ReadHeadline);
}

void TfmWorkDays::bbAddClick()
{
    RunGuarded(this, [this] {
        int id = 0;
        ShowNewWorkDayForm(id);
        if (id)
            OpenList(id);
    }, ReadHeadline);
}

void TfmWorkDays::bbEditClick()
{
    if (!quExec->isOpen() || quExec->eof())
        return;
    const int id = quExec->field("day_id").toInt();
    if (id == 0) {
        ShowMessage("Нельзя отредактировать \"Выходной\".");
        return;
    }
    RunGuarded(this, [this, id] {
        if (ShowEdWorkDayForm(id))
            OpenList(id);
    }, ReadHeadline);
}

void TfmWorkDays::bbDelClick()
{
    if (!quExec->isOpen() || quExec->eof())
        return;
    const int id = quExec->field("day_id").toInt();
    const QString name = quExec->field("name").toString();
    if (!DeleteUnlessRefused(this, [id] { return WorkDayDeleteRefusal(id); },
                             "Удалить рабочую смену " + Quoted(name) + "?", [id] { DeleteWorkDay(id); },
                             "Не удается удалить рабочую смену.",
                             "Удал. раб смена: id=" + QString::number(id) + " " + Quoted(name)))
        return;
    RunGuarded(this, [this] { OpenList(); }, ReadHeadline);
}

void TfmWorkDays::BtnSetTabsClick() { RzDBGrid1->fitColumns(); }

void TfmWorkDays::bbCloseClick() { CloseMdiChild(this); }

void TfmWorkDays::closeEvent(QCloseEvent* e)
{
    quExec->close();
    KeepGridLayout(RzDBGrid1, GridSection);
    QWidget::closeEvent(e);
}

void ShowWorkDaysForm()
{
    if (!fmWorkDays)
        fmWorkDays = new TfmWorkDays;
    AddOperLog(olAction, "Просмотр справочника рабочих смен", WorkstationName);
    fmWorkDays->OpenList();
    ShowAsMdiChild(fmWorkDays);
    NotifyWindowShown(WellKnownForms::WorkDays);
}
