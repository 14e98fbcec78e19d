#include "reflist.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Transaction.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QToolBar>
#include <QToolButton>

TRefListForm::TRefListForm(TRefListLook look, QWidget* parent) : QWidget(parent), look_(std::move(look))
{
    setObjectName(look_.formName);
    setWindowTitle(look_.caption);
    setAttribute(Qt::WA_DeleteOnClose);
    formActions = new TFormActions(this, look_.rightsForm);

    trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quExec = new dbkit::DataSet(DM->IBDB, *trRead, this);
    quExec->setSelectSql(look_.selectSql);
    quExec->setRefreshSql(look_.refreshSql);

    RzDBGrid1 = MakeListGrid(this, "RzDBGrid1", {}, quExec);
}

TRefListForm::~TRefListForm() = default;

void TRefListForm::beginButtons(QToolBar* bar, const char* addHint, const char* deleteHint)
{
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbAdd", addHint, "list-add", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
                     Qt::Key_Insert},
                    {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", deleteHint, "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
                     Qt::Key_Delete}});
}

void TRefListForm::endButtons(QToolBar* bar)
{
    AddToolButtons(bar, formActions,
                   {{"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
}

void TRefListForm::addDetail(DataGrid* grid, dbkit::DataSet* rows, const QString& section)
{
    details_.append({grid, section});
    detailRows_ << rows;
}

void TRefListForm::addRowAction(const char* name) { rowActions_ << name; }

void TRefListForm::finishCreate()
{
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    connect(quExec, &dbkit::DataSet::reset, this, &TRefListForm::SetVisButtons);
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    for (const auto& [grid, section] : details_)
        grid->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, look_.gridSection);
        for (const auto& [grid, section] : details_)
            RestoreGridLayout(grid, section);
    }
    CallOnActivation(this, [this] { FormActivate(); });
}

int TRefListForm::currentId() const
{
    return quExec->isOpen() && !quExec->eof() ? quExec->field(look_.key).toInt() : -1;
}

void TRefListForm::OpenList(int id)
{
    const int current = currentId();
    const QVariant keep = id >= 0 ? QVariant(id) : current >= 0 ? QVariant(current) : QVariant();
    for (dbkit::DataSet* rows : detailRows_)
        rows->close();
    quExec->close();
    trRead->commit();
    quExec->open();
    if (keep.isValid())
        quExec->locate(look_.key, keep);
    // The details follow the current row from here on.
    for (dbkit::DataSet* rows : detailRows_)
        if (!rows->isOpen())
            rows->open();
    SetVisButtons();
}

void TRefListForm::SetVisButtons()
{
    formActions->apply();
    EnableForRows(formActions, quExec);
    const bool rows = quExec->isOpen() && quExec->rowCount() > 0;
    for (const char* name : rowActions_)
        formActions->action(name)->setEnabled(rows);
}

void TRefListForm::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TRefListForm::bbRefreshClick()
{
    RunGuarded(this, [this] { OpenList(); }, look_.readHeadline);
}

void TRefListForm::bbAddClick()
{
    RunGuarded(this, [this] {
        int id = 0;
        if (look_.add(id))
            OpenList(id);
    }, look_.readHeadline);
}

void TRefListForm::bbEditClick()
{
    const int id = currentId();
    if (id < 0)
        return;
    RunGuarded(this, [this, id] {
        if (look_.edit(id))
            OpenList(id);
    }, look_.readHeadline);
}

void TRefListForm::bbDelClick()
{
    const int id = currentId();
    if (id < 0)
        return;
    const QString name = quExec->field("name").toString();
    if (!DeleteUnlessRefused(this, [this, id] { return look_.deleteRefusal(id); },
                             look_.deleteQuestion + " " + Quoted(name) + "?", [this, id] { look_.remove(id); },
                             look_.deleteHeadline, look_.deleteLog(id, name)))
        return;
    RunGuarded(this, [this] { OpenList(); }, look_.readHeadline);
}

void TRefListForm::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
    for (const auto& [grid, section] : details_)
        grid->fitColumns();
}

void TRefListForm::bbCloseClick() { CloseMdiChild(this); }

void TRefListForm::closeEvent(QCloseEvent* e)
{
    for (dbkit::DataSet* rows : detailRows_)
        rows->close();
    quExec->close();
    KeepGridLayout(RzDBGrid1, look_.gridSection);
    for (const auto& [grid, section] : details_)
        KeepGridLayout(grid, section);
    QWidget::closeEvent(e);
}
