/*
 * Shows firms and, below them, the departments of the current firm, as a browser window or as a
 * modal picker. The firm data set drives the rest: when its row changes or it is reset,
 * FirmChanged reopens the departments for that firm, and UpdateButtons then enables the actions
 * that have a row to work on. Edits and deletions go through other forms and save functions, after
 * which the lists are read again. The SQL is rebuilt at each load, because the operator's scope is
 * part of its text. A picker leaves its choice in the Chosen fields, which runFirmPicker hands to
 * the caller.
 */
#include "firm.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "ed_dep.h"
#include "ed_firm.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "mdi.h"
#include "operlog.h"
#include "peoplelist.h"
#include "peoplesave.h"
#include "picker.h"
#include "rights.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmFirm* fmFirm = nullptr;

namespace {

// Counting u.firm_id, not rows, gives 0 for a firm without people: the left join still returns one
// row for it, but with a null there. A firm with three people joins to three rows and shows 3.
const QString FirmColumns = QStringLiteral(
    "select f.firm_id, f.firm_name, count(u.firm_id) nnn, f.notes, f.build_id, b.build_name  from firms f left join "
    "buildings b on f.build_id=b.build_id left join users u on f.firm_id=u.firm_id ");
// Every selected column except the count has to stand in this list, so a column added to
// FirmColumns is added here too. The sort is by the second column, the firm's name.
const QString FirmGroup =
    QStringLiteral(" group by f.firm_id, f.firm_name, f.notes, f.build_id, b.build_name order by 2");

// Yes to the people question, and Yes again to the warning that it takes
// long: the people go. No to the first keeps them. false: the operator
// stopped at the warning, or the people's tokens could not be read. The
// question tells what becomes of the tokens of the people `of` and `id` name.
bool AskPeople(QObject* form, const QString& question, TPeopleOf of, int id, const QString& headline,
               bool& withPeople)
{
    // The plan is read before the question, because the question's text depends on it. If reading
    // fails, the function ends here and withPeople keeps the caller's value.
    TTokenWithdrawal plan;
    if (!RunGuarded(form, [&] { plan = PlanPeopleWithdrawal(of, id); }, headline))
        return false;
    // Three outcomes come out of two questions: No gives true with withPeople false, Yes and Yes
    // gives true with withPeople true, Yes and No gives false and the caller deletes nothing.
    withPeople = AskYesNo(WithTokenFate(question, plan));
    return !withPeople || AskYesNo("Удаление сотрудников может занять продолжительное время. Выполняем? \"");
}

// What a firm's or a department's delete changes besides its row; whether
// the people go with it or stay without it is asked next.
const TDeleteEffects& FirmDeleteEffects()
{
    // Each entry pairs a count query, bound to the firm by :id, with the sentence in the three
    // Russian plural forms, as for 1, 2 and 5. Profiles are counted as distinct because one
    // profile can have several oper_dep rows for the same firm, one for each department, say.
    static const TDeleteEffects effects{
        {"select count(*) from departments where firm_id=:id",
         "В фирме %1 подразделение: оно будет удалено.", "В фирме %1 подразделения: они будут удалены.",
         "В фирме %1 подразделений: они будут удалены."},
        {"select count(*) from users where firm_id=:id",
         "В фирме числится %1 сотрудник: он будет удален вместе с фирмой или останется без нее.",
         "В фирме числятся %1 сотрудника: они будут удалены вместе с фирмой или останутся без нее.",
         "В фирме числятся %1 сотрудников: они будут удалены вместе с фирмой или останутся без нее."},
        {"select count(*) from readers where firm_id=:id",
         "К фирме относится %1 считыватель: он останется без фирмы.",
         "К фирме относятся %1 считывателя: они останутся без фирмы.",
         "К фирме относятся %1 считывателей: они останутся без фирмы."},
        {"select count(distinct prof_id) from oper_dep where firm_id=:id",
         "Фирма входит в область видимости %1 профиля операторов: из нее она будет убрана.",
         "Фирма входит в области видимости %1 профилей операторов: из них она будет убрана.",
         "Фирма входит в области видимости %1 профилей операторов: из них она будет убрана."}};
    return effects;
}

const TDeleteEffects& DepartmentDeleteEffects()
{
    // The same layout as for a firm, with :id as the department's number. The list has no entry
    // for readers, since only the firm's list counts them by owner.
    static const TDeleteEffects effects{
        {"select count(*) from users where dep_id=:id",
         "В подразделении числится %1 сотрудник: он будет удален вместе с подразделением или останется без него.",
         "В подразделении числятся %1 сотрудника: они будут удалены вместе с подразделением или останутся без него.",
         "В подразделении числятся %1 сотрудников: они будут удалены вместе с подразделением или останутся без "
         "него."},
        {"select count(distinct prof_id) from oper_dep where dep_id=:id",
         "Подразделение входит в область видимости %1 профиля операторов: из нее оно будет убрано.",
         "Подразделение входит в области видимости %1 профилей операторов: из них оно будет убрано.",
         "Подразделение входит в области видимости %1 профилей операторов: из них оно будет убрано."}};
    return effects;
}

// Reopens the departments of a firm, in the scope of the operator now.
void openDetail(dbkit::DataSet* ds, int firmId)
{
    // The query is closed before its text and parameter change, and the text is built anew so that
    // a scope changed since the last call takes effect. The firm_id parameter belongs to the text
    // just set, so it is bound after it.
    ds->close();
    ds->setSelectSql(DepartmentsSql());
    ds->setParam("firm_id", firmId);
    ds->open();
}

} // namespace

QString FirmsSql(const QString& levelDep, int profId)
{
    // The where clause always starts with a condition, so the scope can be joined to it with
    // "and". Level "A" adds nothing and lists every firm above 0; any other level narrows the list
    // by ScopeCondition.
    QString where = "where f.firm_id>0";
    if (levelDep != "A")
        where += " and " + ScopeCondition(TScopeList::Firms, levelDep, profId, "f");
    return FirmColumns + where + FirmGroup;
}

// It has to return the same columns as FirmsSql, since its result replaces one row of that list.
// Neither the scope nor the test for numbers above 0 is applied: the row is already in the list.
QString FirmRefreshSql() { return FirmColumns + "where f.firm_id=:firm_id" + FirmGroup; }

QString DepartmentsSql()
{
    // The aliases dep_notes and dep_nnn are the field names the departments grid asks for.
    // ScopeFilter's text follows the firm condition directly, with no "and" added here, unlike
    // ScopeCondition in FirmsSql. The count is 0 for a department without people, as for firms.
    return "select d.dep_id, d.dep_name, d.notes dep_notes, d.profile_id, p.profile_name , count(u.dep_id) dep_nnn "
           "from departments d  left join profiles p on d.profile_id=p.profile_id left join users u on "
           "d.dep_id=u.dep_id where d.dep_id>0 and d.firm_id=:firm_id" +
           ScopeFilter(TScopeList::Departments, "d") +
           " group by d.dep_id, d.dep_name, d.notes, d.profile_id, p.profile_name order by 2";
}

TfmFirm::TfmFirm(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode)
{
    // The constructor builds the widgets, connects them and restores the layout, but opens no
    // query. Whoever creates the window loads it: ShowFirmForm through bbRefreshClick,
    // runFirmPicker through LoadFirms.
    setObjectName("fmFirm");
    setWindowTitle("Фирмы");
    // The browser frees itself when closed. A picker must not, because it is a child of the dialog
    // that runs it and its choice is still read after the operator has chosen.
    if (mode == Mode::Browser)
        setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    resize(780, 620);
    auto* lay = new QVBoxLayout(this);

    auto* split = new QSplitter(Qt::Vertical, this);
    // Firms: the window's toolbar, keys and rights.
    auto* firmPanel = new QWidget(split);
    firmPanel->setObjectName("RzSizePanel1");
    auto* firmLay = new QVBoxLayout(firmPanel);
    firmLay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(firmPanel);
    // Each panel has its own action set with the panel as its owner. Insert and Delete are
    // assigned in both sets, once for firms and once for departments.
    formActions = new TFormActions(firmPanel, "fmFirm");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh}});
    // A department-scoped operator adds no firms.
    QAction* add = formActions->add("bbAdd", "Новая фирма...", TFuncFlag::Insert,
                                    [] { return CurLevelDep != "D"; },
                                    [this] { bbAddClick(); });
    // This button is made apart from the others because its action takes an extra condition, which
    // reads CurLevelDep when it is evaluated and not when the window is built.
    bbAdd = AddActionButton(bar, add, "document-new");
    formActions->setKey(add, Qt::Key_Insert);
    AddToolButtons(bar, formActions,
                   {{"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDelToken", "Удалить фирму", "edit-delete", TFuncFlag::Delete, [this] { bbDelTokenClick(); },
                     &bbDelToken, Qt::Key_Delete},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); },
                     &bbPrint},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    firmLay->addWidget(bar);
    firmLay->addWidget(new QLabel("Фирмы", firmPanel));
    quFirm = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // refreshRow uses this query to renew one firm after an edit or a change among its
    // departments, without reopening the list and losing the place in it.
    quFirm->setRefreshSql(FirmRefreshSql());
    RzDBGrid1 = new DataGrid(firmPanel);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The names must match the columns of FirmsSql: nnn is the people count and build_name comes
    // from the joined building, so it is empty for a firm without one.
    RzDBGrid1->setColumns({{"firm_name", "Наименование", 220},
                           {"notes", "Примечание", 200},
                           {"nnn", "Пользователей", 100},
                           {"build_name", "Объект", 160}});
    RzDBGrid1->setDataSet(quFirm);
    firmLay->addWidget(RzDBGrid1, 1);
    bbChooseFirm = new QPushButton(ThemeIcon("dialog-ok"), "Выбрать", firmPanel);
    bbChooseFirm->setObjectName("bbChooseFirm");
    auto* firmChoose = new QHBoxLayout;
    firmChoose->addStretch();
    firmChoose->addWidget(bbChooseFirm);
    firmLay->addLayout(firmChoose);

    // Departments: their own toolbar, pop-up menu, keys and the rights of
    // "fmDep".
    auto* depPanel = new QWidget(split);
    depPanel->setObjectName("RzSizePanel2");
    auto* depLay = new QVBoxLayout(depPanel);
    depLay->setContentsMargins(0, 0, 0, 0);
    depLay->addWidget(new QLabel("Подразделения", depPanel));
    auto* depBar = new QToolBar(depPanel);
    depActions = new TFormActions(depPanel, "fmDep");
    AddToolButtons(
        depBar, depActions,
        {{"bbDepRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbDepRefresh},
         {"bbDepAdd", "Новое подразделение...", "list-add", TFuncFlag::Insert, [this] { bbDepAddClick(); }, &bbDepAdd,
          Qt::Key_Insert},
         {"bbDepEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbDepEditClick(); }, &bbDepEdit},
         {"bbDepDel", "Удалить подразделение", "list-remove", TFuncFlag::Delete, [this] { bbDepDelClick(); },
          &bbDepDel, Qt::Key_Delete}});
    depLay->addWidget(depBar);
    // No refresh query is set here, so after each change the departments are reopened as a whole
    // through LoadDepartments.
    quDep = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    RzDBGrid2 = new DataGrid(depPanel);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setColumns(
        {{"dep_name", "Наименование", 220}, {"dep_notes", "Примечание", 200}, {"dep_nnn", "Пользователей", 100}});
    RzDBGrid2->setDataSet(quDep);
    depLay->addWidget(RzDBGrid2, 1);
    bbChooseDep = new QPushButton(ThemeIcon("dialog-ok"), "Выбрать", depPanel);
    bbChooseDep->setObjectName("bbChooseDep");
    auto* depChoose = new QHBoxLayout;
    depChoose->addStretch();
    depChoose->addWidget(bbChooseDep);
    depLay->addLayout(depChoose);

    // The pop-up menu holds the same actions, so it obeys the same rights.
    pmDep = new QMenu(RzDBGrid2);
    pmDep->setObjectName("pmDep");
    // The menu's own item exists because its text differs from the toolbar's. It does no work
    // itself: a click triggers the toolbar action, whose visibility and enabled state are copied
    // on each change. Edit and delete are shared as they are and need no copying.
    QAction* miNew = pmDep->addAction(depActions->action("bbDepAdd")->icon(), "Новое подразделение");
    miNew->setObjectName("miNewDep");
    connect(miNew, &QAction::triggered, depActions->action("bbDepAdd"), &QAction::trigger);
    connect(depActions->action("bbDepAdd"), &QAction::changed, miNew,
            [miNew, a = depActions->action("bbDepAdd")] {
                miNew->setVisible(a->isVisible());
                miNew->setEnabled(a->isEnabled());
            });
    pmDep->addAction(depActions->action("bbDepEdit"));
    pmDep->addAction(depActions->action("bbDepDel"));
    RzDBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid is a scroll area, so the position arrives in the coordinates of its viewport.
    // Mapping it from the grid itself would shift the menu by the size of the headers.
    connect(RzDBGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmDep->popup(RzDBGrid2->viewport()->mapToGlobal(at)); });

    split->addWidget(firmPanel);
    split->addWidget(depPanel);
    split->setSizes({340, 260});
    lay->addWidget(split, 1);

    // At most one choose button is shown, and in the browser neither. In a department picker the
    // firms grid just serves to reach the departments.
    bbChooseFirm->setVisible(mode == Mode::ChooseFirm);
    bbChooseDep->setVisible(mode == Mode::ChooseDepartment);
    connect(bbChooseFirm, &QPushButton::clicked, this, &TfmFirm::bbChooseFirmClick);
    connect(bbChooseDep, &QPushButton::clicked, this, &TfmFirm::bbChooseDepClick);
    connect(RzDBGrid1, &QAbstractItemView::doubleClicked, this, &TfmFirm::RzDBGrid1DblClick);
    connect(RzDBGrid2, &QAbstractItemView::doubleClicked, this, &TfmFirm::RzDBGrid2DblClick);
    // Both signals are needed: moving the cursor changes the firm, and a reset can replace the
    // rows under it. Either way the departments must follow.
    connect(quFirm, &dbkit::DataSet::currentRowChanged, this, &TfmFirm::FirmChanged);
    connect(quFirm, &dbkit::DataSet::reset, this, &TfmFirm::FirmChanged);
    // The department actions depend on how many rows quDep holds, so they are set again whenever
    // its content is replaced.
    connect(quDep, &dbkit::DataSet::reset, this, &TfmFirm::UpdateButtons);

    frxReport1 = std::make_unique<report::Report>();
    report::Page& page = frxReport1->addPage();
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 50);
    title.addMemo("meTitle").at(0, 0, 450, 24).withText("Фирмы и подразделения").withFont("Arial", 14, true);
    title.addMemo("meDate")
        .at(450, 0, 250, 24)
        .withText("[Date] [Time]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);
    title.addMemo("meCapt").at(0, 26, 700, 20);
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 20);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    // Each field gives a header memo and a data memo. For firm_name these are cfirm_name and
    // tfirm_name, the latter with the text [firm_name], which stands for the field's value in the
    // row being printed.
    for (const char* f : {"firm_name", "notes", "nnn"}) {
        head.addMemo(QString("c") + f).withFrame(report::Frame::All);
        data.addMemo(QString("t") + f).withText(QString("[%1]").arg(f)).withFrame(report::Frame::All);
    }

    ApplyTheme(this);
    // The same two keys are used when the layouts are kept in closeEvent and in runFirmPicker, so
    // the browser and the pickers share their column layout.
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, "gr_firm");
        RestoreGridLayout(RzDBGrid2, "gr_dep");
    }
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmFirm::~TfmFirm()
{
    // Pickers are instances of this class too. Without the test, closing a picker would clear the
    // pointer to a browser that is still open.
    if (fmFirm == this)
        fmFirm = nullptr;
}

int TfmFirm::currentFirmId() const
{
    // 0 means that there is no current firm: the query is closed or stands past its last row. No
    // listed firm can have that number, since FirmsSql takes those above 0, so callers simply test
    // the result.
    return !quFirm->isOpen() || quFirm->eof() ? 0 : quFirm->field("firm_id").toInt();
}

int TfmFirm::currentDepId() const
{
    // 0 means no department here as well, as DepartmentsSql lists numbers above 0 only.
    return !quDep->isOpen() || quDep->eof() ? 0 : quDep->field("dep_id").toInt();
}

void TfmFirm::LoadFirms()
{
    // Reopening loses the current row. A caller that wants to stay on a firm takes its number
    // first and locates it afterwards, as bbRefreshClick does.
    quFirm->close();
    quFirm->setSelectSql(FirmsSql(CurLevelDep, CurProfId));
    quFirm->open();
    UpdateButtons();
}

void TfmFirm::LoadDepartments()
{
    const int id = currentFirmId();
    // Without a firm the departments are closed, or those of the firm shown before would stay on
    // the screen.
    if (!id) {
        quDep->close();
        UpdateButtons();
        return;
    }
    openDetail(quDep, id);
    UpdateButtons();
}

void TfmFirm::FirmChanged()
{
    LoadDepartments();
    // SelFirmId keeps the last real firm: while the list is closed or empty, 0 is not written over
    // it.
    if (const int id = currentFirmId())
        SelFirmId = id;
}

void TfmFirm::UpdateButtons()
{
    // A closed query counts as empty, and rowCount is asked of an open one only.
    const bool firms = quFirm->isOpen() && quFirm->rowCount() > 0;
    const bool deps = quDep->isOpen() && quDep->rowCount() > 0;
    for (const char* name : {"bbEdit", "bbDelToken", "bbPrint"})
        formActions->action(name)->setEnabled(firms);
    for (const char* name : {"bbDepEdit", "bbDepDel"})
        depActions->action(name)->setEnabled(deps);
    // A department belongs to a firm.
    depActions->action("bbDepAdd")->setEnabled(firms);
}

void TfmFirm::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmFirm::SetVisButtons()
{
    formActions->apply();
    depActions->apply();
}

void TfmFirm::bbRefreshClick()
{
    // The number is read before LoadFirms closes the query. On the first load of a new window it
    // is 0 and nothing is located. The refresh buttons of both panels come here, since reloading
    // the firms brings the departments along.
    const int id = currentFirmId();
    LoadFirms();
    if (id)
        quFirm->locate("firm_id", id);
}

void TfmFirm::bbAddClick()
{
    // A new firm is not in the open result, so the list is read again, which also puts the firm in
    // its place by name.
    if (ShowNewFirmForm())
        LoadFirms();
}

void TfmFirm::bbEditClick()
{
    const int id = currentFirmId();
    if (id && ShowEdFirmForm(id)) {
        // Only the edited row is read again, so a renamed firm keeps its place until the next full
        // load.
        quFirm->refreshRow(quFirm->currentRow());
        quFirm->locate("firm_id", id);
    }
}

void TfmFirm::bbDelTokenClick()
{
    const int id = currentFirmId();
    if (!id)
        return;
    // The name is taken now because the log entry needs it after the firm is gone. Nothing is
    // deleted until all the questions below are answered; leaving at any of them changes nothing.
    const QString name = quFirm->field("firm_name").toString();
    if (!AskDelete(this, "Удалить фирму " + Quoted(name) + "?", id, FirmDeleteEffects(), "Не удается удалить фирму."))
        return;
    // One row is enough to know that departments exist, and null means none. The query ignores the
    // operator's scope, so departments that the lower grid hides are found as well.
    const bool hasDeps = !dbkit::selectValue(DM->IBDB, DM->trRead,
                                             "select first 1 dep_id from departments where firm_id=:firm_id",
                                             dbkit::Params({{"firm_id", id}}))
                              .isNull();
    if (hasDeps && !AskYesNo("Фирма " + Quoted(name) +
                             " содержит дочерние подразделения. Ее удаление приведет к удалению всех подразделений и "
                             "ссылок на них. \n\n Выполнить удаление?"))
        return;
    bool withPeople = false;
    if (!AskPeople(this, "Удалить сотрудников вместе с фирмой? \"", TPeopleOf::Firm, id, "Не удается удалить фирму.",
                   withPeople))
        return;
    TTokenWithdrawal done;
    // The lambda fills `done` with the tokens withdrawn by the delete. It is shown, and the
    // deletion logged, after RunSave reports success.
    if (!RunSave(this, [&] { done = DeleteFirm(id, withPeople); }, "Не удается удалить фирму."))
        return;
    ShowWithdrawnTokens(done);
    AddOperLog(olDeleted, "Фирма " + name + "id " + QString::number(id) + " удалена.", WorkstationName);
    LoadFirms();
}

void TfmFirm::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
    RzDBGrid2->fitColumns();
}

void TfmFirm::bbPrintClick()
{
    if (quFirm->rowCount() > 0)
        PrintGridReport(*frxReport1, RzDBGrid1, "Подразделения");
}

void TfmFirm::bbCloseClick()
{
    // A picker has to end its dialog with a result, while the browser is closed as a child of the
    // main window.
    if (mode_ != Mode::Browser) {
        finishPicker(false);
        return;
    }
    CloseMdiChild(this);
}

void TfmFirm::bbDepAddClick()
{
    const int firm = currentFirmId();
    if (!firm || !ShowNewDepForm(firm))
        return;
    // The cursor is put back on the firm the department was added to. Both the row refresh and
    // LoadDepartments work on the current firm, so this has to come first.
    quFirm->locate("firm_id", firm);
    quFirm->refreshRow(quFirm->currentRow());
    LoadDepartments();
}

void TfmFirm::bbDepEditClick()
{
    const int id = currentDepId();
    if (id && ShowEdDepForm(id)) {
        // Reloading also sorts a renamed department into its new place; locating it by number
        // keeps the cursor on it.
        LoadDepartments();
        quDep->locate("dep_id", id);
    }
}

void TfmFirm::bbDepDelClick()
{
    const int id = currentDepId();
    if (!id)
        return;
    const QString name = quDep->field("dep_name").toString();
    if (!AskDelete(this, "Удалить подразделение " + Quoted(name) + "?", id, DepartmentDeleteEffects(),
                   "Не удается удалить подразделение."))
        return;
    bool withPeople = false;
    if (!AskPeople(this, "Удалить сотрудников вместе с подразделением? \"", TPeopleOf::Department, id,
                   "Не удается удалить подразделение.", withPeople))
        return;
    TTokenWithdrawal done;
    if (!RunSave(this, [&] { done = DeleteDepartment(id, withPeople); }, "Не удается удалить подразделение."))
        return;
    ShowWithdrawnTokens(done);
    AddOperLog(olDeleted, "Отдел " + name + "id " + QString::number(id) + " удален.", WorkstationName);
    // The firm's row is read again because its people count drops when the department's people
    // were deleted too.
    quFirm->refreshRow(quFirm->currentRow());
    LoadDepartments();
}

void TfmFirm::bbChooseFirmClick()
{
    // Double clicks arrive here as well as the button, so the mode and the current row are checked
    // again.
    if (mode_ != Mode::ChooseFirm || !currentFirmId())
        return;
    // Number and name are copied into the picker's fields, so the caller's callback does not
    // depend on the query or its cursor.
    ChosenFirmId = currentFirmId();
    ChosenFirmName = quFirm->field("firm_name").toString();
    finishPicker(true);
}

void TfmFirm::bbChooseDepClick()
{
    if (mode_ != Mode::ChooseDepartment || !currentDepId())
        return;
    ChosenDepId = currentDepId();
    ChosenDepName = quDep->field("dep_name").toString();
    finishPicker(true);
}

void TfmFirm::finishPicker(bool chosen)
{
    // The flag is set before the dialog ends, because runFirmPicker decides by it whether there is
    // a choice to pass on.
    Chosen = chosen;
    EndPicker(this, chosen);
}

void TfmFirm::RzDBGrid1DblClick()
{
    // Outside a firm picker a double click edits, and it goes through the action: trigger does
    // nothing on a disabled one, so the grid cannot get round what the button refuses.
    if (mode_ == Mode::ChooseFirm)
        bbChooseFirmClick();
    else
        formActions->action("bbEdit")->trigger();
}

void TfmFirm::RzDBGrid2DblClick()
{
    // In a firm without departments UpdateButtons has disabled the edit action, so a double click
    // on a row is not possible there, but where editing is disabled the call falls through to
    // adding. Both ways go through the actions and their enabled state.
    if (mode_ == Mode::ChooseDepartment)
        bbChooseDepClick();
    else if (depActions->action("bbDepEdit")->isEnabled())
        depActions->action("bbDepEdit")->trigger();
    else
        depActions->action("bbDepAdd")->trigger();
}

void TfmFirm::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, "gr_firm");
    KeepGridLayout(RzDBGrid2, "gr_dep");
    // The departments are closed before the firms they depend on.
    quDep->close();
    quFirm->close();
    QWidget::closeEvent(e);
}

void ShowFirmForm()
{
    // One browser exists at a time: a second call reuses it, and the destructor resets the pointer
    // so that the next call makes a new one.
    if (!fmFirm)
        fmFirm = new TfmFirm(TfmFirm::Mode::Browser);
    // Opened again from the menu, the list is read anew and stays on its firm.
    fmFirm->bbRefreshClick();
    ShowAsMdiChild(fmFirm);
}

namespace {

// A picker of its own, run modally in a dialog and freed afterwards.
bool runFirmPicker(TfmFirm::Mode mode, int firmId, const std::function<void(const TfmFirm&)>& take)
{
    bool chosen = false;
    RunPicker<TfmFirm>(
        "fmFirmChoose", mode == TfmFirm::Mode::ChooseDepartment ? "Подразделения" : "Фирмы",
        [mode, firmId](QDialog* dialog) {
            auto* picker = new TfmFirm(mode, dialog);
            picker->LoadFirms();
            // A caller without a firm yet passes 0, and the picker then stays where the load has
            // put it.
            if (firmId > 0)
                picker->quFirm->locate("firm_id", firmId);
            return picker;
        },
        [&](TfmFirm& picker) {
            // The layouts are kept before the test of Chosen, so column changes survive a
            // cancelled picker too.
            KeepGridLayout(picker.RzDBGrid1, "gr_firm");
            KeepGridLayout(picker.RzDBGrid2, "gr_dep");
            if (!picker.Chosen)
                return;
            chosen = true;
            // The callback runs while the picker still exists, so it can copy from its fields.
            take(picker);
        });
    return chosen;
}

} // namespace

bool ChooseFirm(int& firmId, QString& firmName)
{
    AddOperLog(olAction, "Просмотр справочника подразделений", WorkstationName);
    // firmId works both ways: its value on entry is the firm the picker starts on, and it is
    // overwritten together with the name only after a choice. On cancel both keep what the caller
    // had.
    return runFirmPicker(TfmFirm::Mode::ChooseFirm, firmId, [&](const TfmFirm& f) {
        firmId = f.ChosenFirmId;
        firmName = f.ChosenFirmName;
    });
}

bool ChooseDepartment(int& depId, QString& depName)
{
    // The 0 means that no firm is preselected. The previous depId is not used to find a starting
    // row, and it stays unchanged on cancel.
    return runFirmPicker(TfmFirm::Mode::ChooseDepartment, 0, [&](const TfmFirm& f) {
        depId = f.ChosenDepId;
        depName = f.ChosenDepName;
    });
}
