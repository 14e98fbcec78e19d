#include "ctrlgr.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Sql.h"
#include "ed_ctrlgr.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "listwindow.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmCtrlGr* fmCtrlGr = nullptr;

namespace {

const QString GridSection = QStringLiteral("gr_ctrlgr");

} // namespace

TfmCtrlGr::TfmCtrlGr(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmCtrlGr");
    setWindowTitle("Группы контроллеров");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmCtrlGr");
    AddMemberListButtons(bar, formActions, this);
    lay->addWidget(bar);

    quGroups = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quGroups->setSelectSql("select * from ctrl_groups order by ctrlgr_name");
    quMembers = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quMembers->setSelectSql("select ctrl_name, notes from controllers where ctrl_id in (select ctrl_id from "
                            "ctrl_gr_list where ctrlgr_id=:mas_ctrlgr_id) order by ctrl_name");
    quMembers->setMaster(quGroups);

    auto* split = new QSplitter(Qt::Vertical, this);
    grGroups = MakeListGrid(split, "grGroups", {{"ctrlgr_name", "Группа", 200}, {"note", "Описание", 300}}, quGroups);
    split->addWidget(TitledPane(split, "Группы контроллеров", grGroups));
    grMembers = MakeListGrid(split, "grMembers", {{"ctrl_name", "Контроллер", 200}, {"notes", "Описание", 300}},
                             quMembers);
    split->addWidget(TitledPane(split, "Контроллеры в составе группы", grMembers));
    lay->addWidget(split, 1);
    resize(620, 480);

    formActions->bindActivation(grGroups, formActions->action("bbEdit"));
    connect(quGroups, &dbkit::DataSet::currentRowChanged, this, &TfmCtrlGr::currentChanged);
    connect(quGroups, &dbkit::DataSet::reset, this, &TfmCtrlGr::currentChanged);

    ApplyTheme(this);
    grGroups->measureTitles();
    grMembers->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(grGroups, GridSection);
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmCtrlGr::~TfmCtrlGr()
{
    if (fmCtrlGr == this)
        fmCtrlGr = nullptr;
}

void TfmCtrlGr::currentChanged()
{
    GroupId = quGroups->currentValue("ctrlgr_id").toInt();
    SetVisButtons();
}

void TfmCtrlGr::OpenGroups()
{
    const int keep = GroupId;
    quGroups->close();
    quGroups->open();
    if (keep)
        quGroups->locate("ctrlgr_id", keep);
    // The members follow the current group from here on.
    if (!quMembers->isOpen())
        quMembers->open();
    currentChanged();
}

void TfmCtrlGr::SetVisButtons()
{
    formActions->apply();
    EnableForRows(formActions, quGroups);
}

void TfmCtrlGr::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmCtrlGr::bbRefreshClick() { OpenGroups(); }

void TfmCtrlGr::bbAddClick()
{
    AddInEditor(GroupId, ShowNewCtrlGrForm, [this] { OpenGroups(); });
}

void TfmCtrlGr::bbEditClick()
{
    EditInEditor(GroupId, ShowEdCtrlGrForm, [this] { OpenGroups(); });
}

void TfmCtrlGr::bbDelClick()
{
    const int id = GroupId;
    if (!id)
        return;
    const QString name = quGroups->field("ctrlgr_name").toString();
    if (!DeleteAsked(this, "Удалить группу контроллеров " + Quoted(name) + "?", [&] { DeleteCtrlGroup(id); },
                     "Не удается удалить группу контроллеров.",
                     "Группа контроллеров " + Quoted(name) + " id=" + QString::number(id) + " удалена"))
        return;
    GroupId = 0;
    OpenGroups();
}

void TfmCtrlGr::BtnSetTabsClick()
{
    grGroups->fitColumns();
    grMembers->fitColumns();
}

void TfmCtrlGr::bbCloseClick() { CloseMdiChild(this); }

void TfmCtrlGr::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(grGroups, GridSection);
    quMembers->close();
    quGroups->close();
    QWidget::closeEvent(e);
}

void ShowCtrlGrForm()
{
    if (!fmCtrlGr)
        fmCtrlGr = new TfmCtrlGr;
    fmCtrlGr->OpenGroups();
    ShowAsMdiChild(fmCtrlGr);
}
