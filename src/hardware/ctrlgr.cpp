/*
 * Shows the controller groups above the controllers of the group the list stands on. The base form
 * is given the groups' query, the editor calls and the delete steps as settings; the constructor
 * adds the second dataset and ties it to the first as its master. A move in the groups list or its
 * reload brings GroupId and the buttons up to date. One window is kept in fmCtrlGr: ShowCtrlGrForm
 * makes it when there is none, and its destructor clears the pointer.
 */
#include "ctrlgr.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ed_ctrlgr.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "zonelist.h"

#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TfmCtrlGr* fmCtrlGr = nullptr;

namespace {

const QString CtrlGrGridSection = QStringLiteral("gr_ctrlgr");

} // namespace

TfmCtrlGr::TfmCtrlGr(QWidget* parent)
    : TRefListForm({.formName = "fmCtrlGr",
                    .caption = "Группы контроллеров",
                    .key = "ctrlgr_id",
                    .nameField = "ctrlgr_name",
                    .selectSql = "select * from ctrl_groups order by ctrlgr_name",
                    .sharedRead = true,
                    .gridSection = CtrlGrGridSection,
                    .add = [](int& id) { return ShowNewCtrlGrForm(id); },
                    .edit = [](int id) { return id > 0 && ShowEdCtrlGrForm(id); },
                    .deleteQuestion = "Удалить группу контроллеров",
                    // The controllers stay; only their membership goes.
                    .deleteEffects = {{"select count(*) from ctrl_gr_list where ctrlgr_id=:id",
                                       "В группу входит %1 контроллер: он будет исключен из группы.",
                                       "В группу входят %1 контроллера: они будут исключены из группы.",
                                       "В группу входят %1 контроллеров: они будут исключены из группы."}},
                    .remove = [](int id) { DeleteCtrlGroup(id); },
                    .deleteHeadline = "Не удается удалить группу контроллеров.",
                    .deleteLog =
                        [](int id, const QString& name) {
                            return "Группа контроллеров " + Quoted(name) + " id=" + QString::number(id) + " удалена";
                        }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    beginButtons(bar, "Новая зона", "Удалить зону");
    endButtons(bar);
    lay->addWidget(bar);

    quMembers = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // The parameter mas_ctrlgr_id stands for the master's ctrlgr_id, so this text needs quGroups
    // as master and that column in its select.
    quMembers->setSelectSql("select ctrl_name, notes from controllers where ctrl_id in (select ctrl_id from "
                            "ctrl_gr_list where ctrlgr_id=:mas_ctrlgr_id) order by ctrl_name");
    quMembers->setMaster(quGroups);

    auto* split = new QSplitter(Qt::Vertical, this);
    grGroups->setObjectName("grGroups");
    grGroups->setColumns({{"ctrlgr_name", "Группа", 200}, {"note", "Описание", 300}});
    split->addWidget(TitledPane(split, "Группы контроллеров", grGroups));
    grMembers = MakeListGrid(split, "grMembers", {{"ctrl_name", "Контроллер", 200}, {"notes", "Описание", 300}},
                             quMembers);
    split->addWidget(TitledPane(split, "Контроллеры в составе группы", grMembers));
    lay->addWidget(split, 1);
    resize(620, 480);
    // Only the groups' layout is kept.
    addDetail(grMembers, quMembers, {});

    connect(quGroups, &dbkit::DataSet::currentRowChanged, this, &TfmCtrlGr::currentChanged);
    // A reload can leave the list on another group or on none, so it refreshes GroupId just as a
    // row move does.
    connect(quGroups, &dbkit::DataSet::reset, this, &TfmCtrlGr::currentChanged);
    finishCreate();
}

TfmCtrlGr::~TfmCtrlGr()
{
    // Without this the next ShowCtrlGrForm would use a deleted window; the comparison leaves the
    // pointer alone when it names another instance.
    if (fmCtrlGr == this)
        fmCtrlGr = nullptr;
}

void TfmCtrlGr::currentChanged()
{
    // GroupId is set before the buttons are refreshed, so whatever they take from it belongs to
    // the new row.
    GroupId = quGroups->currentValue("ctrlgr_id").toInt();
    SetVisButtons();
}

void ShowCtrlGrForm()
{
    if (!fmCtrlGr)
        fmCtrlGr = new TfmCtrlGr;
    // Called for a new window and a kept one alike, before it is shown.
    fmCtrlGr->OpenGroups();
    ShowAsMdiChild(fmCtrlGr);
}
