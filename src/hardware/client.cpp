/*
 * Shows the communication lines in a window and carries the statements behind its commands. Free
 * functions build the list's SQL and do the writes, each inside a TransactionGuard on DM->trWrite
 * that has to reach commit(); the click handlers run the writes through RunSave or
 * DeleteUnlessRefused and read the list again where rows changed. ClientId follows the dataset's
 * current row through currentChanged, and the handlers take 0 as no line. The constructor leaves
 * the dataset closed, so ShowClientForm calls RefreshClients before it shows the window. The
 * controller search is plugged in through SetFindCtrlProc, which the constructor checks once when
 * it sets up the search button.
 */
#include "client.h"

#include "PopupUnder.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Engine.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "commandqueue.h"
#include "ed_client.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "operlog.h"
#include "rights.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Null while no window is open. Closing frees the window and its destructor resets this pointer,
// which is how ShowClientForm knows that it has to build a new one.
TfmClient* fmClient = nullptr;

namespace {

const QString ClientGridSection = QStringLiteral("gr_clients");
// These two captions are state as well as labels: miLogClick compares the menu item's text with
// LogOff to learn which way to switch, so setLogCaption has to use the same constants.
const QString LogOff = QStringLiteral("Выключить логгирование");
const QString LogOn = QStringLiteral("Включить логгирование");

// A function-local static is built on first use, so SetFindCtrlProc may be called even while
// another source file's globals are being initialised.
TFindCtrlProc& findCtrlProc()
{
    static TFindCtrlProc proc;
    return proc;
}

} // namespace

// Replaces the handler set before; an empty function makes bbFindClick return without doing
// anything. A window that is already open does not change its button on a later call.
void SetFindCtrlProc(TFindCtrlProc proc) { findCtrlProc() = std::move(proc); }

// The inner joins show a line only when it has a building, a state_cl row and a known status. The
// flags are turned into 'вкл' and 'выкл' here, and setLogCaption and ToggleClientFlag compare
// against exactly these words.
QString ClientsSql(const QString& levelReader, int profId)
{
    QString sql =
        "select c.client_id, c.client_name, c.sernum, c.description, c.client_ip, c.com_number, s.status_name "
        "status, scl.refresh, c.speed_com, c.speed_off_com,  c.speed_comex, c.speed_time, c.speed_act,  case "
        "when(upper(c.log_on)='Y') then 'вкл' else 'выкл' end log_on, case when(upper(c.com_on)='Y') then 'вкл' "
        "else 'выкл' end com_on,  case when(upper(c.fast_update_bd)='Y') then 'вкл' else 'выкл' end "
        "fast_update_bd, c.build_id, c.date_record, b.build_name  from clients c join buildings b on "
        "c.build_id=b.build_id join state_cl scl on c.client_id=scl.client_id join ctrl_status s on "
        "scl.status=s.status_id  where c.client_id<>0 ";
    // Level B limits the list by the line's building, levels C and R by the line's own id. Any
    // other level, such as A, adds no condition and sees all lines.
    if (levelReader == "B")
        sql += " and c.build_id=any (select build_id from oper_readers where prof_id=" + Sql::num(profId) + ") ";
    else if (levelReader == "C" || levelReader == "R")
        sql += " and c.client_id=any (select client_id from oper_readers where prof_id=" + Sql::num(profId) + ") ";
    // Column 1 is c.client_id, so the lines come in the order of their ids and not of their names.
    return sql + " order by 1";
}

// The new value follows from what the operator saw, not from the stored one. If another
// workstation has switched the flag off meanwhile, a click on a cell still showing 'вкл' writes
// 'N' again instead of turning it back on.
void ToggleClientFlag(int clientId, const QString& column, const QString& shown)
{
    // The column name is one of two fixed names, never the operator's text.
    const QString col = column == "com_on" ? QStringLiteral("com_on") : QStringLiteral("log_on");
    dbkit::TransactionGuard guard(DM->trWrite);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                      "update clients set " + col + "=:flag where client_id=:client_id",
                                      dbkit::Params({{"flag", shown == "вкл" ? "N" : "Y"}, {"client_id", clientId}})));
    guard.commit();
}

// Takes the wanted state rather than turning the old one over, so repeating a call with the same
// value leaves the flag as it is.
void SetClientLogging(int clientId, bool on)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                      "update clients set log_on=:log_on where client_id=:client_id",
                                      dbkit::Params({{"log_on", on ? "Y" : "N"}, {"client_id", clientId}})));
    guard.commit();
}

// The wake-up has to come before commit(), as in DeleteClient, because it is posted together with
// the commit of this transaction.
void ReloadHardwareServer(const QString& clientIp)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    QueueReloadCommand(clientIp);
    NotifyCommandServer();
    guard.commit();
}

// Reads in the read transaction, apart from the delete itself, so the answer can be out of date
// when the delete runs; DeleteClient counts the controllers again for that reason. With one real
// line left it refuses even if that line has no controllers; with two it goes on to the controller
// count.
QString ClientDeleteRefusal(int clientId)
{
    // The placeholder line 0 is no line: the last real line stays.
    const int lines = dbkit::selectValue(DM->IBDB, DM->trRead, "select count(*) from clients where client_id<>0")
                          .toInt();
    if (lines <= 1)
        return "В системе должна присутствовать хотя бы одна линия связи!";
    const int ctrls = dbkit::selectValue(DM->IBDB, DM->trRead,
                                         "select count(ctrl_id) from controllers where client_id=:client_id",
                                         dbkit::Params({{"client_id", clientId}}))
                          .toInt();
    if (ctrls >= 1)
        return "Невозможно удалить линию связи из-за наличия на ней контроллеров";
    return {};
}

// The state_cl row goes before the line it refers to by client_id. Only the delete from clients is
// passed to ExpectRowsAffected, so a line without a state row can be deleted too.
void DeleteClient(int clientId, const QString& clientIp)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"client_id", clientId}});
    // Checked again inside the transaction: a controller added meanwhile by
    // another workstation keeps the line.
    if (dbkit::selectValue(DM->IBDB, DM->trWrite, "select count(ctrl_id) from controllers where client_id=:client_id",
                           p)
            .toInt() > 0)
        throw dbkit::DbError("Невозможно удалить линию связи из-за наличия на ней контроллеров");
    // Reached only after the controller count has passed: the throw above leaves before anything
    // is queued or deleted.
    QueueReloadCommand(clientIp);
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from state_cl where client_id=:client_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from clients where client_id=:client_id", p));
    // The wake-up is posted with the commit; posted after it, it would wait
    // for somebody else's.
    NotifyCommandServer();
    guard.commit();
}

// The order of the steps matters: actions are registered before they are looked up by name, the
// dataset exists before the grid is bound to it, and the columns are set before the column menu
// and the report are made from them. No rows are read here.
TfmClient::TfmClient(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmClient");
    setWindowTitle("Линии связи");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmClient");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh}});
    // Lines are added only by an operator who sees all the hardware.
    QAction* add = formActions->add("bbAdd", "Новая линия связи...", TFuncFlag::Insert,
                                    [] { return CurLevelReader == "A"; },
                                    [this] { bbAddClick(); });
    bbAdd = AddActionButton(bar, add, "document-new");
    formActions->setKey(add, Qt::Key_Insert);
    // The button members have no value until AddToolButtons fills them through the addresses
    // passed here; bbFind is used right after.
    AddToolButtons(
        bar, formActions,
        {{"bbEdit", "Изменить...", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"bbDel", "Удалить линию связи", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         // The search queues a scan of the line: a command to the hardware.
         {"bbFind", "Поиск контроллеров...", "edit-find", TFuncFlag::Exec, [this] { bbFindClick(); }, &bbFind},
         {"bbColumns", "Видимость полей", "view-list-details", {}, [this] { bbColumnsClick(); }, &bbColumns},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);
    // The search is a window of its own; without it the button stays dim.
    bbFind->setEnabled(bool(findCtrlProc()));

    quClients = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The field names have to match the names and aliases in ClientsSql, such as status for
    // s.status_name. client_id is no column of the grid, yet the code reads it from the dataset by
    // name.
    RzDBGrid1->setColumns({{"client_name", "Наименование", 140},
                           {"com_on", "Опрос", 50},
                           {"log_on", "Лог", 50},
                           {"client_ip", "IP адрес", 110},
                           {"com_number", "COM", 45},
                           {"status", "Статус", 150},
                           {"refresh", "Последнее обновление", 140},
                           {"speed_com", "t опроса", 60},
                           {"speed_comex", "N приоритетов", 90},
                           {"speed_time", "Синхр.", 55},
                           {"speed_act", "Команды", 65},
                           {"speed_off_com", "Таймаут", 65},
                           {"build_name", "Объект", 120},
                           {"description", "Описание", 150},
                           {"sernum", "Серийный номер", 110}});
    RzDBGrid1->setStampFields({"refresh"});
    RzDBGrid1->setDataSet(quClients);
    lay->addWidget(RzDBGrid1, 1);
    resize(1000, 420);

    // The column menu names the columns as the operator knows them.
    pmColumns = RzDBGrid1->createColumnMenu(this, 1);
    pmColumns->setObjectName("pmColumns");
    // The key is "mi" and the field name, as in micom_number. A null caption takes the action out
    // of the menu, so the refresh column is not offered there.
    static const std::pair<const char*, const char*> captions[] = {
        {"micom_number", "COM порт"},         {"mispeed_com", "Скорость опроса"},
        {"mispeed_comex", "Количество приоритетов"}, {"mispeed_time", "Период синхронизации"},
        {"mispeed_act", "Число подачи команд"}, {"mirefresh", nullptr}};
    for (const auto& [name, caption] : captions)
        for (QAction* a : pmColumns->actions())
            if (a->objectName() == name) {
                // actions() returns a copy of the list, so removing an action here does not
                // disturb the loop that runs over it.
                if (caption)
                    a->setText(caption);
                else
                    pmColumns->removeAction(a);
            }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Logging changes the line's row (the edit right); the reload is a
    // command to the hardware server (the exec right).
    miLog = formActions->add("miLog", LogOff, TFuncFlag::Update, [this] { miLogClick(); });
    PopupMenu1->addAction(miLog);
    miReload = formActions->add("miReload", "Перегрузить Менеджер оборудования", TFuncFlag::Exec,
                                [this] { miReloadClick(); });
    PopupMenu1->addAction(miReload);
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates, so the viewport is the
    // widget to map from.
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(RzDBGrid1->viewport()->mapToGlobal(pos)); });

    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    // Switching a line's polling or protocol in its cell edits the line: the
    // edit right governs it like the editor.
    formActions->add("RzDBGrid1CellClick", "Опрос / Лог", TFuncFlag::Update, [this] { toggleClickedFlag(); });
    connect(RzDBGrid1, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { RzDBGrid1CellClick(index.column()); });
    // Two signals lead to the same method, so ClientId and the logging caption follow both a move
    // of the cursor and a reset of the data.
    connect(quClients, &dbkit::DataSet::currentRowChanged, this, &TfmClient::currentChanged);
    connect(quClients, &dbkit::DataSet::reset, this, &TfmClient::currentChanged);

    // The template of the printed list: the grid's columns, laid out when
    // printed, on a landscape page.
    frxReport1 = std::make_unique<report::Report>();
    report::Page& page = frxReport1->addPage("Page1");
    page.setOrientation(report::Orientation::Landscape);
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 40);
    title.addMemo("meTitle").at(0, 0, 700, 30).withText("Линии связи").withFont("Arial", 14, true);
    title.addMemo("meDate").at(800, 0, 250, 24).withText("[Date] [Time]").withAlign(Qt::AlignRight |
                                                                                     Qt::AlignVCenter);
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    // Each column gives two memos named after its field: client_name becomes "cclient_name" in the
    // header and "tclient_name" with the text "[client_name]" in the data band. All stand at x 0
    // and the header memos have no text yet; the template goes to PrintGridReport together with
    // the grid.
    for (const GridColumn& c : RzDBGrid1->designColumns()) {
        head.addMemo("c" + c.fieldName).at(0, 0, c.width, 30).withFont("Arial", 9, true).withFrame(report::Frame::All);
        data.addMemo("t" + c.fieldName).at(0, 0, c.width, 18).withText("[" + c.fieldName + "]").withFrame(
            report::Frame::All);
    }
    // The count refers to the data band by its name, so renaming MasterData1 above means changing
    // this text too.
    page.addBand(report::BandKind::ReportSummary, "ReportSummary1", 24)
        .addMemo("meSum")
        .at(0, 4, 300, 18)
        .withText("Всего: [COUNT(MasterData1,0)]");
    page.addBand(report::BandKind::PageFooter, "PageFooter1", 20)
        .addMemo("mePage")
        .at(0, 0, 200, 18)
        .withText("Стр. [Page#]");

    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, ClientGridSection);
    // Synchronised after the saved layout has had its chance to change the columns.
    SyncColumnMenu(pmColumns, RzDBGrid1, 0);
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

// The comparison keeps another instance of the class from clearing the pointer to the window in
// use.
TfmClient::~TfmClient()
{
    if (fmClient == this)
        fmClient = nullptr;
}

// Gives 0 when the dataset is closed, at its end or the id is null, so the handlers need to test
// one number only. ClientId is set before setLogCaption, which depends on it.
void TfmClient::currentChanged()
{
    ClientId = quClients->isOpen() && !quClients->eof() && !quClients->field("client_id").isNull()
                   ? quClients->field("client_id").toInt()
                   : 0;
    setLogCaption();
}

// The caption names what a click will do, so a line with logging on offers to switch it off.
// Without a line the && skips the field read and the caption is LogOn.
void TfmClient::setLogCaption()
{
    const bool on = ClientId && quClients->field("log_on").toString() == "вкл";
    miLog->setText(on ? LogOff : LogOn);
}

// Builds the statement anew on each call, so a changed operator scope takes effect here. Callers
// steer where the list lands through ClientId: bbAddClick sets the new line's id first, bbDelClick
// sets 0.
void TfmClient::RefreshClients()
{
    // Copied first, because closing and opening the dataset can run currentChanged, which
    // overwrites ClientId.
    const int keep = ClientId;
    quClients->close();
    quClients->setSelectSql(ClientsSql(CurLevelReader, CurProfId));
    quClients->open();
    if (keep)
        quClients->locate("client_id", keep);
    // Called directly as well, so ClientId and the caption are right whether or not the steps
    // above raised a signal.
    currentChanged();
    if (quClients->rowCount() == 0)
        ShowMessage("В системе нет ни одной линии связи!");
}

// Keeps the statement of the last RefreshClients and leaves out its message about an empty list.
void TfmClient::ReReadClients() { quClients->reopen("client_id"); }

void TfmClient::SetVisButtons() { formActions->apply(); }

void TfmClient::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmClient::bbRefreshClick() { RefreshClients(); }

void TfmClient::bbAddClick()
{
    int id = 0;
    if (!ShowNewClientForm(id))
        return;
    ClientId = id;
    RefreshClients();
}

void TfmClient::bbEditClick()
{
    if (ClientId && ShowEdClientForm(ClientId))
        RefreshClients();
}

// The id, name and address are copied up front, so the question, the delete and the log text speak
// of the same line even if the list moves meanwhile.
void TfmClient::bbDelClick()
{
    const int id = ClientId;
    if (!id)
        return;
    const QString name = quClients->field("client_name").toString();
    const QString ip = quClients->field("client_ip").toString();
    if (!DeleteUnlessRefused(this, [id] { return ClientDeleteRefusal(id); },
                             "Удалить линию связи " + Quoted(name) + "?", [&] { DeleteClient(id, ip); },
                             "Не удается удалить линию связи.",
                             "Линия связи " + Quoted(name) + " id=" + QString::number(id) + " удалена из системы"))
        return;
    ClientId = 0;
    RefreshClients();
}

// Ends without a message when no line is current or no handler is set.
void TfmClient::bbFindClick()
{
    if (!ClientId || !findCtrlProc())
        return;
    findCtrlProc()(quClients->field("com_number").toInt(), ClientId, quClients->field("client_ip").toString());
}

void TfmClient::bbColumnsClick() { PopupUnder(pmColumns, bbColumns); }

void TfmClient::BtnSetTabsClick() { RzDBGrid1->fitColumns(); }

void TfmClient::bbPrintClick() { PrintGridReport(*frxReport1, RzDBGrid1, "линии связи"); }

// The log entry belongs to the button: closeEvent, which other ways of closing reach too, writes
// none.
void TfmClient::bbCloseClick()
{
    AddOperLog(olAction, "Закрытие формы просмотра линий связи", WorkstationName);
    CloseMdiChild(this);
}

// The direction is read before the save, from the caption the operator clicked, since
// RefreshClients rewrites it. With LogOff shown, turnOff is true and SetClientLogging(id, false)
// stores 'N'. The log entry is written only after a successful save.
void TfmClient::miLogClick()
{
    const int id = ClientId;
    if (!id)
        return;
    const QString name = quClients->field("client_name").toString();
    const bool turnOff = miLog->text() == LogOff;
    if (!RunSave(this, [&] { SetClientLogging(id, !turnOff); }))
        return;
    AddOperLog(olAction,
               "Линия связи " + Quoted(name) +
                   (turnOff ? " - отключение логгирования " : " - включение логгирования "),
               WorkstationName);
    RefreshClients();
}

void TfmClient::miReloadClick()
{
    if (!ClientId)
        return;
    const QString ip = quClients->field("client_ip").toString();
    RunSave(this, [&] { ReloadHardwareServer(ip); });
}

// Goes through the registered action instead of calling toggleClickedFlag, so the edit right bound
// to it governs the click. The action's callback takes no argument, so the field travels in
// clickedField_ for the length of trigger().
void TfmClient::RzDBGrid1CellClick(int column)
{
    const QString field = RzDBGrid1->fieldOf(column);
    if (!ClientId || (field != "com_on" && field != "log_on"))
        return;
    clickedField_ = field;
    formActions->action("RzDBGrid1CellClick")->trigger();
    clickedField_.clear();
}

// Checks the field again because the action could be triggered without a cell click; clickedField_
// is empty then and nothing is switched.
void TfmClient::toggleClickedFlag()
{
    const QString field = clickedField_;
    if (!ClientId || (field != "com_on" && field != "log_on"))
        return;
    const int id = ClientId;
    const QString shown = quClients->field(field).toString();
    if (!RunSave(this, [&] { ToggleClientFlag(id, field, shown); }))
        return;
    quClients->reopen("client_id");
    currentChanged();
}

// The layout is kept before the dataset behind the grid is closed.
void TfmClient::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, ClientGridSection);
    quClients->close();
    QWidget::closeEvent(e);
}

// Reads the list on each call, also when the window is open already, and then stays on the line it
// stood on if that is still listed.
void ShowClientForm()
{
    if (!fmClient)
        fmClient = new TfmClient;
    AddOperLog(olAction, "Просмотр линий связи", WorkstationName);
    fmClient->RefreshClients();
    ShowAsMdiChild(fmClient);
}
