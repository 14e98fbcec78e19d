/*
 * Runs the list of positions both as a browser window and as a modal-style picker, and holds the
 * deletion of a position. One form class serves both: the constructor hands TRefListForm the
 * queries and callbacks, and the picker flag decides what a double click and closing do.
 * ShowPosForm keeps a single browser in fmPos, while ChoosePosition makes a separate form inside a
 * dialog and reads the choice from its Chosen fields. Those fields must therefore be filled before
 * EndPicker is called.
 */
#include "positions.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "ReportTemplate.h"
#include "ed_pos.h"
#include "fmDM.h"
#include "formactions.h"
#include "savekit.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "picker.h"
#include "session.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TfmPos* fmPos = nullptr;

namespace {
// Shared by the browser and the picker, so both use one stored column layout.
const QString PositionsGridSection = QStringLiteral("gr_pos");
}

// Employees are moved to pos_id 0 before the row is deleted, so none is left pointing at a
// position that no longer exists. Both statements run in trWrite under one guard, and the commit
// comes last: an exception from either leaves before it.
void DeletePosition(int posId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"pos_id", posId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "update users set pos_id=0 where pos_id=:pos_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from positions where pos_id=:pos_id", p));
    guard.commit();
}

namespace {
// Each entry pairs a count query with three wordings for the Russian plural: 1 сотрудник, 2
// сотрудника, 5 сотрудников. For operators the last two coincide, as the genitive gives
// "операторов" for both 2 and 5. The static is built on the first call, and the returned reference
// stays valid afterwards.
const TDeleteEffects& PositionDeleteEffects()
{
    static const TDeleteEffects effects{
        {"select count(*) from users where pos_id=:id", "Должность занимает %1 сотрудник: у него она будет очищена.",
         "Должность занимают %1 сотрудника: у них она будет очищена.",
         "Должность занимают %1 сотрудников: у них она будет очищена."},
        {"select count(*) from opers where pos_id=:id and deleted='N'", "Должность указана у %1 оператора: у него она будет очищена.",
         "Должность указана у %1 операторов: у них она будет очищена.",
         "Должность указана у %1 операторов: у них она будет очищена."}};
    return effects;
}
} // namespace

// The list query leaves out pos_id 0, the value DeletePosition gives to employees without a
// position, so that row can be neither picked nor edited here. The edit callback also refuses id 0
// before any form opens.
TfmPos::TfmPos(bool picker, QWidget* parent)
    : TRefListForm({.formName = "fmPos",
                    .caption = "Должности",
                    .key = "pos_id",
                    .nameField = "pos_name",
                    .selectSql = "select * from positions where pos_id>0 order by pos_name",
                    .refreshSql = "select * from positions where pos_id=:pos_id",
                    .sharedRead = true,
                    .gridSection = PositionsGridSection,
                    .add = [](int&) { return ShowNewPosForm(); },
                    .edit = [](int id) { return id > 0 && ShowEdPosForm(id); },
                    // Every employee of the position loses it: the operator
                    // decides first.
                    .deleteAsk = [](const QString& name) { return "Удалить должность " + name + " ?"; },
                    .deleteEffects = PositionDeleteEffects(),
                    .remove = DeletePosition,
                    .deleteHeadline = "Не удается удалить должность.",
                    .deleteLog = [](int, const QString& name) { return "Удаление должности " + Quoted(name); }},
                   parent),
      picker_(picker)
{
    // ChoosePosition still reads the form's fields after the choice, so closing must not free it;
    // the dialog passed as parent owns it.
    if (picker)
        setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(501, 501);
    resize(560, 520);

    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    beginEditFirstButtons(bar, "Новая должность...", "Изменить", "Удалить должность");
    // Created before the button that receives its pointer; the page is added further down.
    frxReport1 = std::make_unique<report::Report>();
    printButton(bar, frxReport1.get(), "Должности");
    closeButton(bar);
    lay->addWidget(bar);
    lay->addWidget(new QLabel("Должности", this));

    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setColumns({{"pos_name", "Наименование", 250}, {"notes", "Примечание", 220}});
    lay->addWidget(RzDBGrid2, 1);

    // The choose panel: "Выбрать" kept 40 pixels from the right edge.
    paChiose = new QWidget(this);
    paChiose->setObjectName("paChiose");
    auto* choose = new QHBoxLayout(paChiose);
    choose->setContentsMargins(0, 0, 40, 0);
    choose->addStretch();
    bbChoose = new QPushButton(ThemeIcon("dialog-ok"), "Выбрать", paChiose);
    bbChoose->setObjectName("bbChoose");
    choose->addWidget(bbChoose);
    lay->addWidget(paChiose);
    paChiose->setVisible(picker);
    connect(bbChoose, &QPushButton::clicked, this, &TfmPos::bbChooseClick);

    // A double click chooses in a picker and edits (under the edit right) in
    // the browser.
    if (picker)
        connect(RzDBGrid2, &QAbstractItemView::doubleClicked, this, &TfmPos::bbChooseClick);

    // The title's memos, 500 and 200 wide, together span the 700 of the data row.
    report::Page& page = frxReport1->addPage();
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meTitle").at(0, 0, 500, 24).withText("Должности").withFont("Arial", 14, true);
    title.addMemo("meDate").at(500, 0, 200, 24).withText("[Date]").withAlign(Qt::AlignRight | Qt::AlignVCenter);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    data.addMemo("tpos_name").at(0, 0, 700, 18).withText("[pos_name]");

    quPos->open();
    finishCreate(!picker);
}

TfmPos::~TfmPos()
{
    // A picker is a TfmPos too, and its end must not clear the pointer to an open browser.
    if (fmPos == this)
        fmPos = nullptr;
}

void TfmPos::SetVisButtons() { formActions->apply(); }

int TfmPos::currentPosId() const
{
    // An empty list gives 0, which no listed row can have.
    return quPos->eof() ? 0 : quPos->field("pos_id").toInt();
}

void TfmPos::bbChooseClick()
{
    // A double click can arrive with no current row, and then the picker stays open.
    if (!picker_ || quPos->eof())
        return;
    Chosen = true;
    ChosenPosId = quPos->field("pos_id").toInt();
    ChosenPosName = quPos->field("pos_name").toString();
    EndPicker(this, true);
}

void TfmPos::bbCloseClick()
{
    // Clearing Chosen makes ChoosePosition return false.
    if (picker_) {
        Chosen = false;
        EndPicker(this, false);
        return;
    }
    TRefListForm::bbCloseClick();
}

void ShowPosForm()
{
    if (!fmPos)
        fmPos = new TfmPos(false);
    AddOperLog(olAction, "Просмотр справочника должностей", WorkstationName);
    // A window that already exists may have its list closed; a new one opened it in the
    // constructor.
    if (!fmPos->quPos->isOpen())
        fmPos->quPos->open();
    ShowAsMdiChild(fmPos);
}

// Returns true only after a choice; otherwise posId and posName keep the caller's values.
bool ChoosePosition(int& posId, QString& posName)
{
    bool chosen = false;
    RunPicker<TfmPos>(
        "fmPosChoose", "Должности", [](QDialog* dialog) { return new TfmPos(true, dialog); },
        [&](TfmPos& picker) {
            // The layout goes to the grid layout store as the browser's does.
            KeepGridLayout(picker.RzDBGrid2, PositionsGridSection);
            // Checked after the layout is kept, so column changes survive a cancelled choice too.
            if (!picker.Chosen)
                return;
            chosen = true;
            posId = picker.ChosenPosId;
            posName = picker.ChosenPosName;
        });
    return chosen;
}
