/*
 * Searches a line for controllers and copies the ones found into the configuration. A search
 * queues a command for the hardware server, and a timer then polls the command's flag while the
 * list shows the rows that have arrived. When the flag reports the end, the transfer is enabled;
 * it handles the found controllers one by one, each in a transaction of its own, and keeps those
 * already configured. The window is created once and reused, so Prepare has to reset it before it
 * is shown for another line.
 */
#include "findctrl.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "commandqueue.h"
#include "ctrlsave.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Set by ShowFindCtrlForm on first use and kept between calls.
TfmFindCtrl* fmFindCtrl = nullptr;

namespace {

const QString Searching = QStringLiteral("Поиск контроллеров...");
const QString Finished = QStringLiteral("Поиск завершен.");

// The model column of the list follows the first two characters of the
// hardware version; the kind expression is the one the transfer creates, so
// that the list names exactly the controller a transfer would keep.
const QString KindSql = QStringLiteral("case substring(c.hard_version from 1 for 2) when '02' then 1 "
                                       "when '03' then 2 else 0 end");

// A loop of a found security controller: an instant loop with a 10-second
// re-arm delay and every option off, as the search has always created them.
TLoopSettings foundSecurityLoop(int number)
{
    // Fields that are not set here keep the defaults of TLoopSettings; insertLoop then writes them
    // from this object.
    TLoopSettings loop;
    loop.number = number;
    loop.seriesR = false;
    loop.type = ltInstant;
    loop.rearmDelay = 10;
    loop.exitTime = 0;
    loop.entryTime = 0;
    return loop;
}

// Writes one loop row with every setting from `loop`, so that the columns
// and dev_str never disagree.
void insertLoop(int ctrlId, const QString& name, const TLoopSettings& loop, const QString& devStr)
{
    // The row takes its id from the generator inside the statement, as no other row written here
    // refers to it. devStr comes from the caller, because the universal controller's fixed inputs
    // store an empty one.
    dbkit::execSql(
        DM->IBDB, DM->trWrite,
        "insert into devices (DEV_ID, CTRL_ID, DEV_NAME, DEV_CODE_NUMBER, DEV_TYPE,  SHL_TYPE, SHL_TIMEOUT, "
        "SHL_READY, SHL_VOSST, SHL_BYPASS, SHL_TP, SHL_TZ, SHL_KZ, shl_nz, shl_silence, par, posl, zone_num, NOTE, "
        "FLAG, SECTION_ID, dev_str, DATE_RECORD, OPER_ID) values (gen_id(device_id_gen, 1), :ctrl_id, :dev_name, "
        ":dev_code_number, 0, :shl_type, :shl_timeout, :shl_ready, :shl_vosst, :shl_bypass, :shl_tp, :shl_tz, 1, "
        ":shl_nz, :shl_silence, :par, :posl, :zone_num, '', 'Y', 0, :dev_str, current_timestamp, 1)",
        LoopParams(ctrlId, name, loop, devStr));
}

// Adds the state row that belongs to a reader. Its id comes from ChannelReaderId with the same
// controller and code as the reader row, which is what ties the two together.
void insertChannelState(int ctrlId, int readerCodeNumber)
{
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into state_r (reader_id, ctrl_id, reader_code_number, gerkon_state, zone_state, state_id, "
                   "date_record) values (:reader_id, :ctrl_id, :code, 0, 0, 0, current_timestamp)",
                   dbkit::Params({{"reader_id", ChannelReaderId(ctrlId, readerCodeNumber)},
                                {"ctrl_id", ctrlId},
                                {"code", readerCodeNumber}}));
}

// The id of the controller configured on the line with that serial number,
// address and kind, or 0.
int configuredCtrl(const TFoundCtrl& f, TCtrlKind kind)
{
    // Where several rows match, the lowest id wins, as in the name lookup of FindCtrlSql. Null
    // converts to 0, which cannot be mistaken for a match because the query asks for ids above 0.
    // If the same device is listed twice, the second pass finds the controller that the first one
    // committed.
    return dbkit::selectValue(DM->IBDB, DM->trWrite,
                              "select first 1 ctrl_id from controllers where ctrl_id>0 and client_id=:client_id "
                              "and ser_num=:ser_num and addr=:addr and state_id=:state_id order by ctrl_id",
                              dbkit::Params({{"client_id", f.clientId},
                                           {"ser_num", f.serNum},
                                           {"addr", f.addr},
                                           {"state_id", int(kind)}}))
        .toInt();
}

// Runs inside the transaction that TransferFoundCtrls has opened and does not commit. An exception
// from one of the inserts therefore takes back the controller together with the rows written
// before it.
int createCtrl(const TFoundCtrl& f, TCtrlKind kind)
{
    // A negative fixedModeId means that the kind fixes no mode, and 0 is stored then: 2 stays 2,
    // -1 becomes 0.
    const TCtrlKindInfo& info = CtrlKindInfo(kind);
    // The id is drawn before the insert because the state, reader and loop rows below need it.
    // Generators work outside transactions, so a rollback leaves a gap in the numbers.
    const int id = int(DM->IBDB.genId("CTRL_ID_GEN"));
    // Not polled for events until the operator has looked at it in the
    // editor; the mode, anti-passback and security columns as the kind fixes
    // them, so that the editor reads the controller back as it shows it.
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into controllers (ctrl_id, client_id, build_id, addr, raddr, ser_num, soft_version, "
                   "hard_version, ctrl_name, invisible,  state_id, mode_id, apb, ohr, priority, notes, date_record, "
                   "oper_id)  values (:ctrl_id, :client_id, :build_id, :addr, :addr, :ser_num, :soft_version, "
                   ":hard_version, :ctrl_name, 'Y', :state_id, :mode_id, :apb, :ohr, 1, ' ', current_timestamp, 0)",
                   dbkit::Params({{"ctrl_id", id},
                                {"client_id", f.clientId},
                                {"build_id", f.buildId},
                                {"addr", f.addr},
                                {"ser_num", f.serNum},
                                {"soft_version", f.softVersion},
                                {"hard_version", f.hardVersion},
                                {"ctrl_name", QString::fromUtf8(kFoundCtrlName)},
                                {"state_id", int(kind)},
                                {"mode_id", info.fixedModeId >= 0 ? info.fixedModeId : 0},
                                {"apb", ApbValue(kind, false)},
                                {"ohr", OhrValue(kind, false)}}));
    // Status 10: initialisation, until the hardware server reports it.
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into state_c (ctrl_id, client_id, status_id, answ_date, date_record) values (:ctrl_id, "
                   ":client_id, 10, null, current_timestamp)",
                   dbkit::Params({{"ctrl_id", id}, {"client_id", f.clientId}}));

    // A security controller gets a single reader with code 0 and kLoopCount loops; the early
    // return keeps it out of the two-reader part below.
    if (kind == ckSecurity) {
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time,  "
                       "blocking_time, timeout, open_delay, flag, token_type_id, reader_type, lock_type,  "
                       "reader_state, invisible, firm_id, photo_id, date_record, oper_id) values  (:reader_id, "
                       ":ctrl_id, :description, 0, 0, 0, 0, 0, 'N', 0, 5, 0, 0, 'N', 0, 0, current_timestamp, "
                       ":oper_id)",
                       dbkit::Params({{"reader_id", ChannelReaderId(id, 0)},
                                    {"ctrl_id", id},
                                    {"description", QString::fromUtf8(kSecurityReaderName)},
                                    {"oper_id", CurOperId}}));
        insertChannelState(id, 0);
        for (int n = 1; n <= kLoopCount; ++n) {
            // One object feeds both the columns and EncodeDevStr, so the encoded string describes
            // the same settings as the row.
            const TLoopSettings loop = foundSecurityLoop(n);
            insertLoop(id, "шлейф" + QString::number(n), loop, EncodeDevStr(loop));
        }
        return id;
    }

    // The other kinds get two readers, codes 0 and 1, with the same name and starting times; the
    // operator can tell them apart by the code.
    for (int code = 0; code <= 1; ++code) {
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time,  "
                       "blocking_time, timeout, open_delay, flag, token_type_id, reader_type, lock_type,  "
                       "reader_state, invisible, firm_id, photo_id, date_record, oper_id) values  (:reader_id, "
                       ":ctrl_id, 'вход', :code, 3, 5, 3, 5, 'N', 0, 0, 0, 0, 'N', 0, 0, current_timestamp, 0)",
                       dbkit::Params({{"reader_id", ChannelReaderId(id, code)}, {"ctrl_id", id}, {"code", code}}));
        insertChannelState(id, code);
    }
    if (kind == ckUniversal) {
        // The four fixed inputs of the universal controller keep an empty
        // dev_str: the editor never shows or rewrites them.
        for (int n = 1; n <= 4; ++n)
            insertLoop(id, UniversalFixedLoopName(n), UniversalFixedLoop(n), QString());
        // The statement names no columns, so its eleven values have to match the table's columns
        // in number and order; a change to sched_flags has to be repeated here.
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into sched_flags values (:ctrl_id, 1, 1, 1, 1, 1, 1, 1, 'N',  current_timestamp, "
                       ":oper_id )",
                       dbkit::Params({{"ctrl_id", id}, {"oper_id", CurOperId}}));
    }
    return id;
}

} // namespace

// Looks at the first two characters only, so "0215" gives ckAccess and "0300" ckSecurity; other
// text, an empty version included, counts as universal. KindSql makes the same choice in SQL, and
// the two have to be changed together.
TCtrlKind FoundCtrlKind(const QString& hardVersion)
{
    const QString model = hardVersion.left(2);
    if (model == QLatin1String("02"))
        return ckAccess;
    if (model == QLatin1String("03"))
        return ckSecurity;
    return ckUniversal;
}

// Lists the rows of one search on one line. ctrl_name is null for a device that matches no
// configured controller, and that is how the list shows what is new. The join supplies the
// building that createCtrl stores, and leaves out rows whose client does not exist. The three
// parameters are set by bbFindClick.
QString FindCtrlSql()
{
    return "select c.*, (select first 1 ct.ctrl_name from controllers ct where ct.ctrl_id>0 and "
           "ct.client_id=c.client_id and ct.ser_num=c.ser_num and ct.addr=c.code_number and ct.state_id=" +
           KindSql +
           " order by ct.ctrl_id) ctrl_name, cl.build_id, case when(substring (c.hard_version from 1 for "
           "2)='01') then 'VX-10' when(substring (c.hard_version from 1 for 2)='02') then 'VX-20' else 'GR-30' end "
           "prot from find_ctrl c join clients cl on cl.client_id=c.client_id where c.com_port=:com_port and "
           "c.client_id=:client_id and c.find_id>:find_from order by c.find_id";
}

TScanState ScanStateOfFlag(const QString& flag)
{
    // Blanks and letter case do not count, so "x " is read as "X".
    const QString f = flag.trimmed().toUpper();
    if (f == QLatin1String("X"))
        return TScanState::Finished;
    // Waiting, or held by an operator: the scan has not run yet.
    if (f == QLatin1String("Y") || f == QLatin1String("T"))
        return TScanState::Running;
    // Unknown flags end up here, and so does the empty text that Timer1Timer passes when the
    // command's row is gone; the poll thus ends instead of waiting forever.
    return TScanState::Failed;
}

// Each controller has its own transaction, so a failure leaves the others in place. The result
// holds one entry per input in the same order, which bbTransferClick relies on to match names to
// errors.
QVector<TTransferredCtrl> TransferFoundCtrls(const QVector<TFoundCtrl>& found)
{
    QVector<TTransferredCtrl> done;
    for (const TFoundCtrl& f : found) {
        const TCtrlKind kind = FoundCtrlKind(f.hardVersion);
        TTransferredCtrl result;
        try {
            // The guard lives inside the try block, so it is destroyed, and uncommitted work
            // undone, before the handler runs.
            dbkit::TransactionGuard guard(DM->trWrite);
            // A controller transferred before (or configured by hand with the
            // same number) keeps its id, its rows and everything that refers
            // to them.
            const int existing = configuredCtrl(f, kind);
            result.ctrlId = existing ? existing : createCtrl(f, kind);
            result.created = existing == 0;
            guard.commit();
        } catch (...) {
            // Called within the handler, while the exception is still the current one.
            const TSaveFailure failure = CurrentSaveFailure();
            // ctrlId may already be set when the commit fails; clearing the result keeps a failed
            // entry from carrying the id of a controller that was not stored.
            result = {};
            result.error = failure.text;
            result.logText = failure.logText;
        }
        done.push_back(result);
    }
    return done;
}

// Builds the window without opening either query; bbFindClick does that once it has values for
// their parameters.
TfmFindCtrl::TfmFindCtrl(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmFindCtrl");
    setWindowTitle("Поиск контроллеров в линии");
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel("Найденные контроллеры:", this);
    lay->addWidget(Label1);

    quFind = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quFind->setSelectSql(FindCtrlSql());
    // Watches the one command of the current search; the found rows have a data set of their own,
    // so the flag can be read again without touching the list.
    quState = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quState->setSelectSql("select flag, response_data from control_commands where command_id=:command_id");

    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setColumns({{"code_number", "Адрес", 60},
                           {"ser_num", "Номер", 70},
                           {"soft_version", "ПО", 70},
                           {"hard_version", "HARD", 70},
                           {"prot", "Тип", 70},
                           {"ctrl_name", "Наименование в БД", 220}});
    // Serial numbers are read off the devices in hex.
    RzDBGrid1->setFieldText("ser_num", [](const QVariant& v) {
        // A missing number stays blank instead of appearing as 0. The same formatting is used for
        // the rows of all kinds.
        return v.isNull() ? QString() : CtrlNumberText(ckSecurity, v.toInt());
    });
    RzDBGrid1->setDataSet(quFind);
    lay->addWidget(RzDBGrid1, 1);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName("lbStatus");
    lay->addWidget(lbStatus);

    bbFind = new QPushButton("Искать", this);
    bbFind->setObjectName("bbFind");
    bbTransfer = new QPushButton("Перенести в БД", this);
    bbTransfer->setObjectName("bbTransfer");
    bbClose = new QPushButton("Закрыть", this);
    bbClose->setObjectName("bbClose");
    SetListButtonIcons({{bbFind, "edit-find"}, {bbTransfer, "document-save"}, {bbClose, "window-close"}});
    lay->addLayout(ButtonRow({bbFind, bbTransfer}, bbClose));

    // The transfer adds controllers, so it asks for the insert right of the controller form, while
    // the search has its own set of actions under another form name.
    formActions = new TFormActions(this, "fmCtrl");
    formActions->bindButton(bbTransfer, formActions->add("bbTransfer", "Перенести в БД", TFuncFlag::Insert,
                                                         [this] { bbTransferClick(); }));
    // The scan is the line list's command to the hardware: its exec right.
    scanActions = new TFormActions(this, "fmClient");
    scanActions->bindButton(bbFind, scanActions->add("bbFind", "Искать", TFuncFlag::Exec, [this] { bbFindClick(); }));
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);

    Timer1 = new QTimer(this);
    // Half a second between two looks at the command's flag.
    Timer1->setInterval(500);
    ConnectGuarded(Timer1, &QTimer::timeout, this, &TfmFindCtrl::Timer1Timer);

    // Comes after the actions are created, because it looks up bbTransfer by name.
    setTransferEnabled(false);
    resize(640, 400);
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
}

TfmFindCtrl::~TfmFindCtrl()
{
    // Leaves the pointer alone if it already refers to another window.
    if (fmFindCtrl == this)
        fmFindCtrl = nullptr;
}

// Keeps the flag and the action in step. bbTransferClick tests the flag itself and does not depend
// on the state of the button.
void TfmFindCtrl::setTransferEnabled(bool on)
{
    scanFinished_ = on;
    formActions->action("bbTransfer")->setEnabled(on);
}

// Ends the polling but leaves quFind open, so the rows found so far stay visible. It does no harm
// when no search is running, which lets Prepare and hideEvent call it unconditionally.
void TfmFindCtrl::stopScan()
{
    Timer1->stop();
    quState->close();
}

// Has to run before the window is shown. It drops the command, the rows and the finished state of
// the previous line; otherwise controllers found on one line could be transferred while another is
// selected.
void TfmFindCtrl::Prepare(int comNumber, int clientId, const QString& clientIp)
{
    stopScan();
    quFind->close();
    ComNumber = comNumber;
    ClientId = clientId;
    ClientIp = clientIp;
    CommandId = 0;
    FindFrom = 0;
    lbStatus->clear();
    setTransferEnabled(false);
    try {
        // If the rights cannot be read, the error is logged and the window opens all the same.
        formActions->apply();
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
    }
}

// Starts a new search. The old poll is stopped and the old list closed first, so that a late tick
// cannot report the previous command as the result of this one.
void TfmFindCtrl::bbFindClick()
{
    stopScan();
    setTransferEnabled(false);
    quFind->close();
    lbStatus->setText(Searching);
    // The callback fills these locals, and the members take them over after success, so a failed
    // start leaves no half-set CommandId or FindFrom.
    int commandId = 0;
    int findFrom = 0;
    const bool queued = RunSave(
        this,
        [&] {
            // The starting mark is read before the command is queued; read afterwards, it could
            // already cover rows of this search and hide them. The commit comes last, so an
            // exception on the way leaves the transaction uncommitted.
            dbkit::TransactionGuard guard(DM->trWrite);
            // Rows already in the table belong to earlier scans: only those
            // written after this point are this scan's.
            findFrom = dbkit::selectValue(DM->IBDB, DM->trWrite, "select coalesce(max(find_id), 0) from find_ctrl")
                           .toInt();
            commandId = AddControlCommand(cmdFindCtrls, ClientId, 2, QString());
            NotifyCommandServer();
            guard.commit();
        },
        "Не удается начать поиск контроллеров.");
    if (!queued) {
        lbStatus->clear();
        return;
    }
    CommandId = commandId;
    FindFrom = findFrom;
    quFind->setParam("com_port", ComNumber);
    quFind->setParam("client_id", ClientId);
    // If the highest find_id was 120, the list begins at 121. In an empty table coalesce gives 0,
    // and ids from 1 up are shown.
    quFind->setParam("find_from", FindFrom);
    quState->setParam("command_id", CommandId);
    try {
        quFind->open();
        quState->open();
    } catch (const dbkit::DbError& e) {
        // The command is already committed at this point; what does not start is the polling,
        // since the timer is started below.
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        lbStatus->clear();
        ShowMessage("Не удается прочитать результаты поиска.\n\n" + DbErrorText(e), MessageKind::Error);
        return;
    }
    // Started last, because Timer1Timer expects both queries to have their parameters.
    Timer1->start();
}

// One look at the command per tick. Running returns with the timer still active; the finished and
// failed states, and a database error, stop it.
void TfmFindCtrl::Timer1Timer()
{
    try {
        // Closing and opening again fetches the flag anew; the rows already read would keep
        // showing the old one.
        quState->close();
        quState->open();
        // A command that has been deleted returns no row, and the empty flag is then judged as
        // failed.
        const QString flag = quState->rowCount() > 0 ? quState->field("flag").toString() : QString();
        switch (ScanStateOfFlag(flag)) {
        case TScanState::Running:
            // The list grows while the server scans.
            quFind->reopen("find_id");
            return;
        case TScanState::Finished:
            stopScan();
            lbStatus->setText(Finished);
            // Picks up rows that were written after the last tick but before the flag changed.
            quFind->reopen("find_id");
            // Follows the reopening on purpose: if that throws, the transfer stays disabled, as
            // the list may be incomplete.
            setTransferEnabled(true);
            return;
        case TScanState::Failed: {
            // Has to be read before stopScan, which closes quState.
            const QString answer = quState->rowCount() > 0 ? quState->field("response_data").toString().trimmed()
                                                           : QStringLiteral("команда удалена из очереди");
            // Stopped before the message is shown, so that further ticks cannot report the same
            // failure again while it is open.
            stopScan();
            // Rows found before the failure are still listed, but the transfer stays disabled.
            quFind->reopen("find_id");
            // The server's answer follows after a colon if there is one; with an empty answer the
            // sentence ends without it.
            const QString text = "Поиск контроллеров не выполнен" + (answer.isEmpty() ? QString() : ": " + answer);
            lbStatus->setText(text + ".");
            AddOperLog(olError, objectName() + " " + text, WorkstationName);
            ShowMessage(text + ".", MessageKind::Warning);
            return;
        }
        }
    } catch (const dbkit::DbError& e) {
        // Without this a lasting database error would bring up the message again on the next tick,
        // half a second later.
        stopScan();
        lbStatus->clear();
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать состояние поиска.\n\n" + DbErrorText(e), MessageKind::Error);
    }
}

// Transfers the whole list, whichever row is selected, and does nothing before a search has
// finished.
void TfmFindCtrl::bbTransferClick()
{
    if (!scanFinished_ || !quFind->isOpen())
        return;
    QVector<TFoundCtrl> found;
    QStringList names;
    for (int r = 0; r < quFind->rowCount(); ++r) {
        // The values are matched by position. The first four are integers, so swapping two of them
        // would compile and store wrong data.
        found.push_back({quFind->value(r, "client_id").toInt(), quFind->value(r, "build_id").toInt(),
                         quFind->value(r, "ser_num").toInt(), quFind->value(r, "addr").toInt(),
                         quFind->value(r, "soft_version").toString(), quFind->value(r, "hard_version").toString()});
        const QString name = quFind->value(r, "ctrl_name").toString();
        // A device without a name in the database is described by its address and number, so that
        // an error message can still point to it. names gets one entry per row, like found.
        names << (name.isEmpty() ? QString("с адресом %1 (номер %2)")
                                       .arg(quFind->value(r, "code_number").toInt())
                                       .arg(CtrlNumberText(ckSecurity, found.back().serNum))
                                 : name);
    }
    const QVector<TTransferredCtrl> done = TransferFoundCtrls(found);
    QStringList failures;
    int moved = 0;
    for (int i = 0; i < done.size(); ++i) {
        // An empty error means success. Controllers that were already configured count here too,
        // since they end up in the database as asked.
        if (done[i].error.isEmpty()) {
            ++moved;
            continue;
        }
        // Each failure is rolled back by then: its log row is never part of
        // the work undone.
        AddOperLog(olError, objectName() + " " + objectName() + " " + done[i].logText, WorkstationName);
        failures << "Невозможно добавить контроллер " + names.value(i) + "!\n" + done[i].error;
    }
    // A message appears if something failed; it joins the separate errors and closes with the
    // tally, for example 2 of 3.
    if (!failures.isEmpty())
        ShowMessage(failures.join("\n\n") + QString("\n\nПеренесено контроллеров: %1 из %2.").arg(moved).arg(done.size()),
                    MessageKind::Error);
    try {
        // Runs the name lookup again, so the controllers just created appear with their names in
        // the list.
        quFind->reopen("find_id");
    } catch (const dbkit::DbError& e) {
        // The transfers are committed by now, so a failed refresh is logged and not reported as a
        // failed transfer.
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
    }
}

// Hiding does not destroy this window, so a timer left running would go on querying in the
// background.
void TfmFindCtrl::hideEvent(QHideEvent* e)
{
    // Closing the window ends the poll; a scan still running goes on in the
    // hardware server and its rows wait for the next search.
    stopScan();
    QDialog::hideEvent(e);
}

void ShowFindCtrlForm(int comNumber, int clientId, const QString& clientIp)
{
    // The window is created without a parent and is not deleted here, which makes later calls
    // reuse it.
    if (!fmFindCtrl)
        fmFindCtrl = new TfmFindCtrl;
    // Reset before the modal loop, so the operator does not see the previous line's results.
    fmFindCtrl->Prepare(comNumber, clientId, clientIp);
    RunModal(fmFindCtrl);
}
