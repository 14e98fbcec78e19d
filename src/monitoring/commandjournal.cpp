/*
 * Gives the command journals their common window, from the filter panel and its SQL to the grid
 * and the row menu. The base constructor makes the toolbar; the derived constructor then calls
 * buildJournal(), which comes back to the derived class through addLeftFields() and
 * addRightFields(). A refresh takes the panel's state through readFilter(), CommandFilterWhere()
 * and CommandQueueSql() to openList(). Cancelling and repeating take the id under the cursor of
 * quCom, pass it to the functions held in look_ and then refresh the list.
 */
#include "commandjournal.h"

#include "PopupUnder.h"
#include "Sql.h"
#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "fmDM.h"
#include "activation.h"
#include "fieldlimits.h"
#include "formactions.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "listfilters.h"
#include "lookups.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// buildFilterPanel() and bbFilterClick() must use the same height, or the panel would change size
// when it is shown again.
constexpr int CommandJournalFilterHeight = 170;
// The states the journals' statements give.
const QString kStateWaiting = QStringLiteral("ожидание");
// stateText() lowercases what it reads, so both words must stay in lower case and equal to those
// of the select's case expression.
const QString kStateFailed = QStringLiteral("ошибка");

// The hosts the statement lists, none of them chosen (any host).
void fillHostCombo(QComboBox* cbHost, const QString& hostsSql)
{
    cbHost->setEnabled(false);
    cbHost->clear();
    WalkQuery(DM->quTRead, hostsSql, {}, [cbHost](const dbkit::Query& q) { cbHost->addItem(q.value(0).toString()); });
    // addItem() on an empty combo selects its first entry, and readFilter() takes any index from 0
    // up as a chosen host. Without this reset the list would be narrowed to the first host.
    cbHost->setCurrentIndex(-1);
    cbHost->setEnabled(true);
}

} // namespace

// Each condition added here starts with "and", so the statement it is joined to must already have
// a where clause. Callers that append their own conditions must avoid the parameter names bound
// here, such as client_ip, from_time and command_data.
QString CommandFilterWhere(const TCommandJournalFilter& f, dbkit::Params& p)
{
    QString where;
    if (f.hostChosen) {
        where += " and c.client_ip=:client_ip";
        p.set("client_ip", f.host);
    }
    where += ScopeFilter(TScopeList::Controllers, f.levelReader, f.profId, "ct");
    // With "Последние" the period is ignored altogether; otherwise both of its ends belong to it.
    if (!f.lastOnly) {
        where += " and c.command_time >=:from_time and c.command_time <=:to_time";
        p.set("from_time", f.from);
        p.set("to_time", f.to);
    }
    where += Sql::idIn("c.oper_id", f.operIds, p, "oper", Sql::IfNoIds::MatchAll);
    // No ticked command means any command: the condition is left out, since an empty "in ()" is
    // not valid SQL.
    if (!f.commandCodes.isEmpty())
        where += " and (c.command_code in (" + Sql::idPlaces(p, "code", f.commandCodes) + ")) ";
    // The literal reaches the server as escape '\', so a % or _ after a backslash in the pattern
    // stands for itself.
    if (!f.data.isEmpty()) {
        where += " and c.command_data like :command_data escape '\\'";
        p.set("command_data", LikeContains(f.data));
    }
    return where;
}

// Select and count are built from the same tables, conditions and parameters, so that the total
// agrees with the list. A condition added to one must be added to the other.
TJournalSql CommandQueueSql(const TCommandQueueList& list, const TCommandJournalFilter& f, const QString& where,
                            const dbkit::Params& p)
{
    TJournalSql out;
    out.params = p;
    const QString first = f.lastOnly ? QStringLiteral("select first (:last_n) ") : QStringLiteral("select ");
    // last_n is bound only when the text contains it. A negative number becomes 0, which lists
    // nothing.
    if (f.lastOnly)
        out.params.set("last_n", qMax(0, f.last));
    out.select = first + list.columns + list.from + where + list.order;
    // The limit sits in a subquery so that the count respects it: with last = 20, 300 matching
    // rows count as 20 and 7 as 7. The order stays inside, as it decides which rows are the first
    // ones; the plain count needs none.
    out.count = f.lastOnly ? "select count(*) from (" + first + " c.command_id" + list.from + where + list.order + ")"
                           : "select count(*)" + list.from + where;
    return out;
}

// Virtual calls made here would not reach the derived class, so the panels wait for
// buildJournal(). look_ is a copy, but its texts are plain pointers and must outlive the window,
// as string literals do.
TCommandJournal::TCommandJournal(const TQueueLook& look, QWidget* parent) : QWidget(parent), look_(look)
{
    setObjectName(look.name);
    setWindowTitle(look.caption);
    setWindowIcon(ThemeIcon("mail-send"));
    // Closing the window frees it, so a pointer to it kept elsewhere has to be cleared in the
    // destructor, as ~TfmCommands() does.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    toolBar = new QToolBar(this);
    formActions = new TFormActions(this, look.name);
    lay->addWidget(toolBar);
}

TCommandJournal::~TCommandJournal() = default;

void TCommandJournal::buildJournal(const QList<GridColumn>& columns, const QStringList& stampFields)
{
    auto* lay = static_cast<QVBoxLayout*>(layout());
    // The panel comes first because the connections below use CheckBox2, tvCommands and cbHost,
    // which it creates.
    buildFilterPanel();
    lay->addWidget(paFilter);

    // The list.
    auto* journal = new QGroupBox("Журнал", this);
    auto* jl = new QVBoxLayout(journal);
    quCom = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // The queues grow by every command ever sent: a wide period is read in
    // blocks as the operator scrolls.
    quCom->setFetchBlock(500);
    ReportFetchFailures(quCom, this, look_.fetchFailure);
    RzDBGrid1 = new DataGrid(journal);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns(columns);
    RzDBGrid1->setStampFields(stampFields);
    RzDBGrid1->setDataSet(quCom);
    jl->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Всего:", journal);
    laCount->setObjectName("laCount");
    jl->addWidget(laCount);
    lay->addWidget(journal, 1);

    pmColumns = RzDBGrid1->createColumnMenu(this, 0);
    pmColumns->setObjectName("pmColumns");

    // Cancelling and repeating a row: the delete and exec rights of the
    // window. The Del key cancels as the menu would, on the row the list
    // stands on.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    miCancel = formActions->add("miCancel", "Отменить команду", TFuncFlag::Delete, [this] { miCancelClick(); });
    miOneMore = formActions->add("miOneMore", "Повторить команду", TFuncFlag::Exec, [this] { miOneMoreClick(); });
    formActions->setKey(miCancel, Qt::Key_Delete);
    PopupMenu1->addAction(miCancel);
    PopupMenu1->addAction(miOneMore);
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1Popup();
        PopupMenu1->popup(RzDBGrid1->viewport()->mapToGlobal(pos));
    });
    // The Del key reaches miCancel without the menu being opened, so the items must follow the
    // cursor and every reload as well as the popup.
    connect(quCom, &dbkit::DataSet::currentRowChanged, this, [this] { PopupMenu1Popup(); });
    connect(quCom, &dbkit::DataSet::reset, this, [this] { PopupMenu1Popup(); });

    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { tvCommands->setAllTicked(on); });
    // activated comes from the operator's choice and not from changes made in code, so filling the
    // combo below starts no refresh.
    ConnectGuarded(cbHost, &QComboBox::activated, this, [this] { bbRefreshClick(); });
    resize(look_.size);

    // Creation.
    ApplyTheme(this);
    SetWholeDays({bDate, bTime, eDate, eTime}, 2);
    LimitToColumn(edData, look_.table, "command_data");
    FillCommandTree(tvCommands, ' ', lbCommands);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, look_.gridSection);
    SyncColumnMenu(pmColumns, RzDBGrid1, 0);
    fillHostCombo(cbHost, look_.hostsSql);
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

void TCommandJournal::buildFilterPanel()
{
    QGridLayout* left = nullptr;
    QHBoxLayout* fl = addFilterPanel(this, CommandJournalFilterHeight, 20, left);
    // The derived class places chbLimit and edWork here, so this has to follow addFilterPanel(),
    // which also supplies the layout.
    addLeftFields(left);
    fl->addLayout(left);

    // Operators, commands with their "tick all" box, the host and data
    // fields side by side.
    auto* opers = new QVBoxLayout;
    opers->addWidget(new QLabel("Операторы", paFilter));
    tvOper = new TCheckTree(paFilter);
    tvOper->setObjectName("tvOper");
    opers->addWidget(tvOper);
    fl->addLayout(opers, 1);

    auto* cmds = new QVBoxLayout;
    auto* cmdHead = new QHBoxLayout;
    cmdHead->addWidget(new QLabel("Команды:", paFilter));
    CheckBox2 = new QCheckBox("отметить/снять все", paFilter);
    CheckBox2->setObjectName("CheckBox2");
    cmdHead->addWidget(CheckBox2);
    cmds->addLayout(cmdHead);
    tvCommands = new TCheckTree(paFilter);
    tvCommands->setObjectName("tvCommands");
    cmds->addWidget(tvCommands);
    fl->addLayout(cmds, 2);

    auto* right = new QGridLayout;
    right->addWidget(new QLabel("Хосты", paFilter), 0, 0);
    cbHost = new QComboBox(paFilter);
    cbHost->setObjectName("cbHost");
    right->addWidget(cbHost, 0, 1);
    right->addWidget(new QLabel("Данные:", paFilter), 1, 0);
    edData = new QLineEdit(paFilter);
    edData->setObjectName("edData");
    right->addWidget(edData, 1, 1);
    addRightFields(right);
    fl->addLayout(right, 1);
}

// Everything comes from the panel except levelReader and profId, which are taken from the session
// at each refresh.
void TCommandJournal::readFilter(TCommandJournalFilter& f) const
{
    readLastOrPeriod(f.lastOnly, f.last, f.from, f.to);
    f.hostChosen = cbHost->currentIndex() >= 0;
    f.host = cbHost->currentText();
    f.levelReader = CurLevelReader;
    f.profId = CurProfId;
    f.operIds = TickedIds(tvOper);
    f.commandCodes = CheckedCommandList(tvCommands, lbCommands);
    f.data = edData->text();
}

// The grid is read in blocks, so the rows held by quCom may fall short of the total; the returned
// number therefore comes from JournalCount().
int TCommandJournal::openList(const TJournalSql& sql)
{
    OpenJournal(quCom, RzDBGrid1, sql.select, sql.params);
    return JournalCount(quCom, sql);
}

bool TCommandJournal::onRow() const
{
    return quCom->isOpen() && !quCom->eof() && quCom->rowCount() > 0;
}

// Reads the word the select puts under the name flag, not the letter stored in the table. No row
// gives an empty text, which matches no state.
QString TCommandJournal::stateText() const
{
    return onRow() ? quCom->field("flag").toString().trimmed().toLower() : QString();
}

// periodicRows is tested first, so a queue whose select has no repeat_flag is not asked for that
// field.
bool TCommandJournal::periodic() const
{
    return look_.periodicRows && onRow() && quCom->field("repeat_flag").toString().trimmed().toUpper() == "Y";
}

// A waiting row can be cancelled, a failed one repeated, and a finished one neither. Uncancellable
// command codes are not looked at here: miCancelClick() refuses them with a message.
void TCommandJournal::PopupMenu1Popup()
{
    miCancel->setEnabled(stateText() == kStateWaiting || periodic());
    miOneMore->setEnabled(stateText() == kStateFailed);
}

void TCommandJournal::miCancelClick()
{
    if (!onRow())
        return;
    if (look_.uncancellable.contains(quCom->field("command_code").toInt())) {
        ShowMessage("Нельзя отменить запись прав!");
        return;
    }
    if (stateText() != kStateWaiting && !periodic()) {
        ShowMessage(look_.notCancellable);
        return;
    }
    if (look_.periodicRows && !AskYesNo("Отменить команду \"" + quCom->field("command_name").toString() + "\"?"))
        return;
    // The grid may be out of date by now, so look_.cancel() reports whether the row could still be
    // cancelled, and its answer decides.
    const int id = quCom->field("command_id").toInt();
    bool cancelled = false;
    if (!RunSave(this, [&] { cancelled = look_.cancel(id); }, "Команда не отменена."))
        return;
    if (!cancelled)
        ShowMessage("Команда уже выполнена: отменить ее нельзя.");
    // The refresh also follows a refused cancel, so that the row shows the state it has reached
    // meanwhile.
    bbRefreshClick();
}

void TCommandJournal::miOneMoreClick()
{
    // This also covers an empty list, for which stateText() is empty.
    if (stateText() != kStateFailed)
        return;
    const int id = quCom->field("command_id").toInt();
    bool repeated = false;
    if (!RunSave(this, [&] { repeated = look_.repeat(id); }, "Команда не повторена."))
        return;
    if (!repeated)
        ShowMessage(look_.repeatedAlready);
    bbRefreshClick();
}

void TCommandJournal::bbFilterClick()
{
    ToggleFilterPanel(paFilter, CommandJournalFilterHeight);
}

void TCommandJournal::bbAccessClick()
{
    PopupUnder(pmColumns, bbAccess);
}

void TCommandJournal::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
}

void TCommandJournal::bbCloseClick()
{
    CloseMdiChild(this);
}

// The grid's layout is saved while its data set is still open; the base class gets the event last.
void TCommandJournal::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, look_.gridSection);
    quCom->close();
    QWidget::closeEvent(e);
}
