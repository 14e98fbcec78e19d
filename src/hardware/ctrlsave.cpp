/*
 * Writes a controller as the editor holds it to the database, as new rows or over the ones it was
 * loaded from, and queues the commands that bring the hardware in line. Both entry points check
 * the required fields, then work inside one write transaction shared through DM->trWrite:
 * controller row first, channels and loops next, then commands, time-zone slots and the pr_
 * procedures. Failures come back as a result with a message, after a rollback and a log entry. An
 * update retries on deadlock, and when the operator must confirm an address it is split into two
 * transactions with the dialog between them.
 */
#include "ctrlsave.h"

#include "Error.h"
#include "Query.h"
#include "Sql.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "savekit.h"
#include "operlog.h"
#include "picturedata.h"
#include "session.h"

#include <functional>
#include <optional>

namespace {

// The controller editor's form name: the operator log names it.
const QString FormName = QStringLiteral("fmEditCtrl");

// The next three texts refuse a save before the database is touched; each goes with the field the
// editor should focus.
const QString MsgNoMode = QStringLiteral("Не указан режим дверей!");
const QString MsgNoPriority = QStringLiteral("Не указан приоритет опроса!");
const QString MsgNoName = QStringLiteral("Не указано наименование!");
const QString MsgNameTaken = QStringLiteral("Контроллер с таким наименованием уже существует!");
const QString MsgInsertFailed = QStringLiteral("Не удается сохранить параметры контроллера!");
// UpdateCtrl chooses among this text and the two below by how far the attempt got: this one when
// the controllers row had not been written yet, MsgRestFailed when it had, and MsgNotSaved when
// the failure is marked rowChanged, which takes precedence.
const QString MsgRowFailed =
    QStringLiteral("Не удается сохранить параметры контроллера. Обратитесь к администрутору СКД.");
const QString MsgNotSaved = QStringLiteral("Параметры контроллера не сохранены.");
const QString MsgRestFailed = QStringLiteral(
    "Не удается сохранить параметры контроллера. Повторите попытку или обратитесь к администрутору СКД.");

} // namespace

// date_record is in this list, and both the insert and the update stamp it with current_timestamp,
// so it moves with a save even if no other column changes.
const QStringList CtrlEditorColumns = {"ctrl_name", "client_id", "mode_id", "priority", "invisible", "ser_num",
                                       "photo_id",  "apb",       "ohr",     "led_id",   "priz",      "notes",
                                       "date_record"};
const QStringList ChannelEditorColumns = {"description",  "invisible", "firm_id",    "opening_time",
                                          "blocking_time", "timeout",  "open_delay", "token_type_id",
                                          "reader_type",  "gerkon_id", "proh_id",    "flags"};

namespace {

// A lock held by another workstation's save gives way in a moment; the whole
// save is tried again this many times in all before it is reported.
constexpr int SaveAttempts = 3;

// Runs in the save's write transaction, so the statement takes effect only with the commit of the
// caller. The result of execSql is dropped; a caller that needs the affected row count has to call
// execSql itself, as UpdateCtrl does for the controllers row.
void exec(const QString& sql, const dbkit::Params& params = {})
{
    dbkit::execSql(DM->IBDB, DM->trWrite, sql, params);
}

// The procedure's name is pasted into the statement because SQL takes no parameter there; pass
// fixed names only, as the callers here do.
void execProc(const QString& name, int ctrlId)
{
    exec("execute procedure " + name + " (:ctrl_id)", dbkit::Params({{"ctrl_id", ctrlId}}));
}

// The data of the address commands 600 and 601: the number in hex, at
// least two digits.
QString AddressText(int number)
{
    // Number 10 gives "0A" and 31 gives "1F". The padding only fills up to two characters and cuts
    // nothing, so 256 would give "100".
    return QString::number(number, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// For input that is turned down before anything is written: saved is left at its default and no
// log entry is made.
TCtrlSaveResult Refused(const QString& message, TCtrlSaveFocus focus)
{
    TCtrlSaveResult r;
    r.message = message;
    r.focus = focus;
    return r;
}

// The picture as the editor leaves it, stored in the save's transaction so
// that a failed save keeps no picture row either.
int StorePicture(const TCtrlEditValues& v, int current)
{
    switch (v.pictureChange) {
    case TPictureChange::Removed: return 0;
    // A retried save comes through here again and stores the picture anew, because the rollback
    // took the row of the failed attempt with it. The id returned is therefore valid only for the
    // attempt that commits.
    case TPictureChange::New: return InsertPhoto(v.picture);
    case TPictureChange::Unchanged:
    case TPictureChange::Kept:
    case TPictureChange::FromStore: // the controller editor offers no choice from the store
        break;
    }
    // Reached when the picture was not changed: the id passed in stays in force, the loaded one on
    // an update.
    return current;
}

// A channel as it is written. One box of the controller governs break-in
// events on every lock; without door sensors neither door has sensor loops;
// the one-door controller has one lock serving both channels.
TChannelSettings EffectiveChannel(const TCtrlEditValues& v, int channel)
{
    TChannelSettings s = v.channels[channel];
    // Overrides whatever the channel itself carries, so the controller's box is the only source of
    // this setting.
    s.lock.noBreakIns = v.ctrl.noBreakIns;
    if (!v.doorSensors) {
        s.gerkonId = 0;
        s.prohId = 0;
    }
    // Channels count from 0, so this is the second one. It takes over the first channel's whole
    // lock, and noBreakIns is set once more because the copied lock brings the first channel's own
    // value along, undoing the assignment above.
    if (v.kind == ckOneDoor && channel == 1) {
        s.lock = v.channels[0].lock;
        s.lock.noBreakIns = v.ctrl.noBreakIns;
    }
    return s;
}

// One set of named values serves both the insert and the update of a channel. The update's text
// uses fewer of them, so a name added here reaches the database only where a statement mentions
// it.
dbkit::Params ChannelParams(const TChannelRow& r)
{
    return dbkit::Params({{"reader_id", r.readerId},
                        {"ctrl_id", r.ctrlId},
                        {"description", r.description},
                        {"reader_code_number", r.readerCodeNumber},
                        {"opening_time", r.openingTime},
                        {"blocking_time", r.blockingTime},
                        {"timeout", r.timeout},
                        {"open_delay", r.openDelay},
                        {"flag", r.flag},
                        {"token_type_id", r.tokenTypeId},
                        {"reader_type", r.readerType},
                        {"lock_type", r.lockType},
                        {"reader_state", r.readerState},
                        {"invisible", r.invisible},
                        {"firm_id", r.firmId},
                        {"photo_id", r.photoId},
                        {"oper_id", CurOperId},
                        {"gerkon_id", r.gerkonId},
                        {"proh_id", r.prohId},
                        {"flags", r.flags}});
}

// The row must already carry its readerId: the statement stores it as given and draws no number of
// its own.
void InsertChannel(const TChannelRow& r)
{
    exec("insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time,  blocking_time, "
         "timeout, open_delay, flag, token_type_id, reader_type, lock_type,  reader_state, invisible, firm_id, "
         "photo_id, date_record, oper_id, gerkon_id, proh_id, flags) values  (:reader_id, :ctrl_id, :description, "
         ":reader_code_number, :opening_time, :blocking_time, :timeout, :open_delay, :flag, :token_type_id, "
         ":reader_type, :lock_type, :reader_state, :invisible, :firm_id, :photo_id, current_timestamp, :oper_id, "
         ":gerkon_id, :proh_id, :flags)",
         ChannelParams(r));
}

// Finds the row by readerId, so the caller has to set that first. The controller,
// reader_code_number and lock_type are not in the statement and keep the values they were inserted
// with.
void UpdateChannel(const TChannelRow& r)
{
    exec("update readers set  description=:description, opening_time=:opening_time, timeout=:timeout, "
         "open_delay=:open_delay, blocking_time=:blocking_time, flag=:flag, reader_type=:reader_type, "
         "token_type_id=:token_type_id, reader_state=:reader_state, invisible=:invisible, firm_id=:firm_id, "
         "photo_id=:photo_id, date_record=current_timestamp, oper_id=:oper_id, gerkon_id=:gerkon_id, "
         "proh_id=:proh_id, flags=:flags where reader_id=:reader_id",
         ChannelParams(r));
}

// Loop i (0-based) of kinds 2-4 as the editor holds it, numbered by its row.
TLoopSettings EditedLoop(const TCtrlEditValues& v, int i)
{
    TLoopSettings loop = v.loops[i];
    // The number held in the edited values is overridden by the position: row 0 is loop 1.
    // UpdateLoops looks up the stored row by this number, so a stale one would write the settings
    // over another loop.
    loop.number = i + 1;
    return loop;
}

// The four fixed loops of the universal controller (reed contacts and zone
// inputs): written once, never shown or rewritten by the editor.
void InsertUniversalLoops(int ctrlId)
{
    for (int n = 1; n <= 4; ++n) {
        const TLoopSettings loop = UniversalFixedLoop(n);
        // dev_str is stored empty and zone_num is not named at all, so the column gets its
        // default. oper_id is the constant 1 here, not the current operator that LoopParams
        // supplies.
        exec("insert into devices (DEV_ID, CTRL_ID, DEV_NAME, DEV_CODE_NUMBER, DEV_TYPE,  SHL_TYPE, SHL_TIMEOUT, "
             "SHL_READY, SHL_VOSST, SHL_BYPASS, SHL_TP, SHL_TZ, SHL_KZ, shl_nz, shl_silence, NOTE, FLAG, SECTION_ID, "
             "dev_str, DATE_RECORD, OPER_ID, par, posl) values (gen_id(device_id_gen, 1), :ctrl_id, :dev_name, "
             ":dev_code_number, 0, :shl_type, :shl_timeout, :shl_ready, :shl_vosst, :shl_bypass, :shl_tp, :shl_tz, 1, "
             ":shl_nz, :shl_silence, '', 'Y', 0, '', current_timestamp, 1, :par, :posl)",
             LoopParams(ctrlId, UniversalFixedLoopName(n), loop, QString()));
    }
}

// Adds kLoopCount rows, so both loops and loopNames must hold at least that many entries. The
// packed dev_str is built from the same loop that fills the separate columns, which keeps the two
// forms of one setting in agreement.
void InsertLoops(const TCtrlEditValues& v, int ctrlId)
{
    for (int i = 0; i < kLoopCount; ++i) {
        const TLoopSettings loop = EditedLoop(v, i);
        exec("insert into devices (DEV_ID, CTRL_ID, DEV_NAME, DEV_CODE_NUMBER, DEV_TYPE,  SHL_TYPE, SHL_TIMEOUT, "
             "SHL_READY, SHL_VOSST, SHL_BYPASS, SHL_TP, SHL_TZ, SHL_KZ, shl_nz, shl_silence, par, posl, zone_num, "
             "NOTE, FLAG, SECTION_ID, dev_str, DATE_RECORD, OPER_ID) values (gen_id(device_id_gen, 1), :ctrl_id, "
             ":dev_name, :dev_code_number, 0, :shl_type, :shl_timeout, :shl_ready, :shl_vosst, :shl_bypass, :shl_tp, "
             ":shl_tz, 1, :shl_nz, :shl_silence, :par, :posl, :zone_num, '', 'Y', 0, :dev_str, current_timestamp, 1)",
             LoopParams(ctrlId, v.loopNames[i], loop, EncodeDevStr(loop)));
    }
}

// Rewrites loops by controller and loop number and adds none: a number without a stored row is
// passed over. dev_str is packed again along with the columns, since changing one without the
// other would leave the row contradicting itself.
void UpdateLoops(const TCtrlEditValues& v, int ctrlId)
{
    for (int i = 0; i < kLoopCount; ++i) {
        const TLoopSettings loop = EditedLoop(v, i);
        exec("update devices set DEV_NAME=:dev_name, SHL_TYPE=:shl_type, SHL_TIMEOUT=:shl_timeout, "
             "SHL_READY=:shl_ready, SHL_VOSST=:shl_vosst, SHL_BYPASS=:shl_bypass, SHL_TP=:shl_tp, par=:par, "
             "posl=:posl, zone_num=:zone_num, SHL_NZ=:shl_nz, SHL_SILENCE=:shl_silence, dev_str=:dev_str,  "
             "SHL_TZ=:shl_tz, DATE_RECORD=current_timestamp, OPER_ID=:oper_id where ctrl_id=:ctrl_id and "
             "DEV_CODE_NUMBER=:dev_code_number",
             LoopParams(ctrlId, v.loopNames[i], loop, EncodeDevStr(loop)));
    }
}

dbkit::Params SlotParams(const TCtrlEditValues& v, int ctrlId)
{
    dbkit::Params p = dbkit::Params({{"ctrl_id", ctrlId}, {"oper_id", CurOperId}});
    // Index 0 becomes s1, index 6 becomes s7. The statements on sched_flags name s1 to s7, so
    // kSchedSlotCount and those texts have to change together.
    for (int k = 0; k < kSchedSlotCount; ++k)
        p.set(QStringLiteral("s%1").arg(k + 1), v.schedSlots[k]);
    return p;
}

// The slot combinations of the editor's grid: added rows get their ids,
// changed ones are rewritten, removed ones deleted. Returns the id of each
// row afterwards (0 for one deleted or dropped).
QVector<int> WriteMasks(const QVector<TSchedMaskEdit>& masks, int ctrlId)
{
    // The ids stay parallel to the rows passed in, which lets the caller match them by position.
    // For a deleted row with id 5, an added one and an untouched one with id 7, when the generator
    // yields 12, the answer is 0, 12, 7.
    QVector<int> ids;
    for (const TSchedMaskEdit& m : masks) {
        if (m.deleted) {
            // A row added and removed again before the save has no id yet, so there is nothing to
            // delete in the table; it still takes its place in the answer as 0.
            if (m.schedmaskId > 0)
                exec("delete from sched_mask where SCHEDMASK_ID=:SCHEDMASK_ID",
                     dbkit::Params({{"SCHEDMASK_ID", m.schedmaskId}}));
            ids << 0;
            continue;
        }
        if (m.schedmaskId <= 0) {
            // The id is drawn ahead of the insert because it has to be returned. Generators are
            // not rolled back, so a retried save gets a different id and leaves a gap.
            const int id = int(DM->IBDB.genId("others_id_gen", 1));
            exec("insert into sched_mask (SCHEDMASK_ID, CTRL_ID, MASK_NAME, SCHEDULE_FLAG, DATE_RECORD, OPER_ID) "
                 "values (:SCHEDMASK_ID, :CTRL_ID, :MASK_NAME, :SCHEDULE_FLAG, current_timestamp, :OPER_ID)",
                 dbkit::Params({{"SCHEDMASK_ID", id},
                              {"CTRL_ID", ctrlId},
                              {"MASK_NAME", m.maskName},
                              {"SCHEDULE_FLAG", m.scheduleFlag},
                              {"OPER_ID", CurOperId}}));
            ids << id;
            continue;
        }
        // An untouched row costs no statement and keeps its date and operator, yet its id is still
        // returned below.
        if (m.changed)
            exec("update sched_mask set MASK_NAME=:NEW_MASK_NAME, SCHEDULE_FLAG=:NEW_SCHEDULE_FLAG, "
                 "DATE_RECORD=current_timestamp, oper_id=:new_oper_id where SCHEDMASK_ID=:old_SCHEDMASK_ID",
                 dbkit::Params({{"NEW_MASK_NAME", m.maskName},
                              {"NEW_SCHEDULE_FLAG", m.scheduleFlag},
                              {"new_oper_id", CurOperId},
                              {"old_SCHEDMASK_ID", m.schedmaskId}}));
        ids << m.schedmaskId;
    }
    return ids;
}

// The second argument, a controller's id in the other commands queued here, is the line's id in
// this one, and the data repeats it as text. The command id is returned so that UpdateCtrl can
// exempt it from holding.
int QueueLineChanged(int clientId)
{
    return AddControlCommand(cmdConfigChanged, clientId, 0, QString::number(clientId));
}

// Rolled back before the log is written; the log line names the form and
// the database's own text, the operator gets `headline` and the reason.
QString Failed(const QString& headline, const TSaveFailure& failure)
{
    RollBackAndLog(FormName, failure);
    // Without a reason from the failure the headline stands alone, with no empty lines trailing
    // after it.
    return failure.text.isEmpty() ? headline : headline + "\n\n" + failure.text;
}

// Runs one attempt of a save; false, with the failure, when it threw. A
// configuration the editor cannot encode is already said in Russian.
bool Attempt(const std::function<void()>& work, TSaveFailure& failure)
{
    // Nothing is rolled back here; the caller does that through Failed. The handler for
    // HwConfigError has to stay ahead of the catch-all, or its readable message would not be used
    // directly.
    try {
        work();
        return true;
    } catch (const HwConfigError& e) {
        failure = {e.message(), e.message()};
    } catch (...) {
        // Takes no argument and so depends on the exception being handled at this moment; it has
        // to be called inside the handler.
        failure = CurrentSaveFailure();
    }
    return false;
}

// Uses the read transaction, so InsertCtrl can ask before it opens the write transaction and has
// nothing to undo when the name is refused.
bool NameTaken(const QString& name)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select ctrl_id from controllers where ctrl_name=:ctrl_name ");
    q.setParam("ctrl_name", name);
    q.open();
    const bool taken = !q.eof();
    q.close();
    return taken;
}

// Recognises a deadlock by its wording, in any letter case, because the failure is at hand only as
// text. A message in which the word is translated would not match, and the save would not be
// retried.
bool IsDeadlock(const QString& text)
{
    return text.contains(QLatin1String("deadlo"), Qt::CaseInsensitive);
}

// The stored values that CtrlRow receives as the previous row on an update; a new controller
// passes std::nullopt instead. Fields not copied here keep the defaults of TCtrlRow, so CtrlRow
// must not take them for stored values.
TCtrlRow LoadedRow(const TCtrlLoaded& loaded)
{
    TCtrlRow r;
    r.clientId = loaded.clientId;
    r.modeId = loaded.modeId;
    r.invisible = loaded.invisible;
    r.serNum = loaded.serNum;
    r.ledId = loaded.ledId;
    r.photoId = loaded.photoId;
    return r;
}

// The controllers row by its columns' names, with the controller and the
// operator. The insert takes them all; the update leaves out the kind and
// the versions, which stay as the controller was created.
dbkit::Params CtrlRowParams(int ctrlId, const TCtrlRow& row)
{
    return dbkit::Params({{"ctrl_id", ctrlId},
                          {"client_id", row.clientId},
                          {"addr", row.addr},
                          {"raddr", row.raddr},
                          {"ctrl_name", row.ctrlName},
                          {"mode_id", row.modeId},
                          {"state_id", row.stateId},
                          {"ser_num", row.serNum},
                          {"soft_version", row.softVersion},
                          {"hard_version", row.hardVersion},
                          {"photo_id", row.photoId},
                          {"invisible", row.invisible},
                          {"priority", row.priority},
                          {"notes", row.notes},
                          {"flag", row.flag},
                          {"oper_id", CurOperId},
                          {"apb", row.apb},
                          {"ohr", row.ohr},
                          {"led_id", row.ledId},
                          {"priz", row.priz}});
}

} // namespace

// Turns a loop into the named values of the devices statements, with flags written as 1 or 0. Some
// columns are named unlike the fields: rearmDelay goes to shl_timeout, exitTime to shl_tp,
// entryTime to shl_tz, autoBypass to shl_silence. devStr is passed separately because the
// universal controller's fixed loops store none while the others store the packed text.
dbkit::Params LoopParams(int ctrlId, const QString& name, const TLoopSettings& loop, const QString& devStr)
{
    return dbkit::Params({{"ctrl_id", ctrlId},
                        {"dev_name", name},
                        {"dev_code_number", loop.number},
                        {"shl_type", int(loop.type)},
                        {"shl_timeout", loop.rearmDelay},
                        {"shl_ready", loop.ready ? 1 : 0},
                        {"shl_vosst", loop.rearm ? 1 : 0},
                        {"shl_bypass", loop.bypass ? 1 : 0},
                        {"shl_tp", loop.exitTime},
                        {"shl_tz", loop.entryTime},
                        {"shl_nz", loop.normallyClosed ? 1 : 0},
                        {"shl_silence", loop.autoBypass ? 1 : 0},
                        {"par", loop.parallelR ? 1 : 0},
                        {"posl", loop.seriesR ? 1 : 0},
                        {"zone_num", loop.zone},
                        {"dev_str", devStr},
                        {"oper_id", CurOperId}});
}

// Does the whole job in one transaction and one attempt: a deadlock is reported, not retried. The
// name check and the writing share one Attempt, so a database error in either ends up in the same
// failure message.
TCtrlSaveResult InsertCtrl(const TCtrlEditValues& values)
{
    const TCtrlEditValues& v = values;
    if (v.ctrl.modeId < 0)
        return Refused(MsgNoMode, TCtrlSaveFocus::Mode);
    if (v.ctrl.priority < 0)
        return Refused(MsgNoPriority, TCtrlSaveFocus::Priority);
    if (v.ctrl.name.trimmed().isEmpty())
        return Refused(MsgNoName, TCtrlSaveFocus::Name);
    const int line = v.ctrl.clientId;
    const bool inUse = !v.ctrl.polling.notInUse;
    // Compares kinds by their numeric order, so renumbering them or adding one below ckSecurity
    // changes which controllers get the address command.
    const bool addressSetting = v.setAddr && v.kind <= ckSecurity;
    TCtrlSaveResult result;
    bool nameTaken = false;
    TSaveFailure failure;
    const bool ok = Attempt([&] {
        nameTaken = NameTaken(v.ctrl.name);
        // Leaving here counts as a successful attempt, which is why nameTaken is tested ahead of
        // ok further down.
        if (nameTaken)
            return;
        const TCtrlKindInfo& info = CtrlKindInfo(v.kind);
        dbkit::TransactionGuard guard(DM->trWrite);
        TCtrlSettings settings = v.ctrl;
        settings.photoId = StorePicture(v, v.ctrl.photoId);
        // Drawn before the first insert because the channels, loops, slots and commands that
        // follow all refer to it.
        const int id = int(DM->IBDB.genId("ctrl_id_gen", 1));
        const TCtrlRow row = CtrlRow(v.kind, settings, std::nullopt, v.setAddr);

        exec("insert into controllers (ctrl_id, client_id, addr, raddr, ctrl_name,  mode_id, state_id, ser_num, "
             "soft_version, hard_version, photo_id,  invisible, priority, notes, flag, date_record, oper_id, apb, ohr, "
             "led_id, priz) values ( :ctrl_id, :client_id, :addr, :raddr, :ctrl_name, :mode_id, :state_id, :ser_num, "
             ":soft_version, :hard_version, :photo_id, :invisible, :priority, :notes, :flag, current_timestamp, "
             ":oper_id, :apb, :ohr, :led_id, :priz)",
             CtrlRowParams(id, row));

        // The channels; the security controller has its one reader instead.
        QVector<int> channelIds;
        for (int ch = 0; ch < info.channelCount; ++ch) {
            const TChannelSettings s = v.kind == ckSecurity ? TChannelSettings{} : EffectiveChannel(v, ch);
            // With true the row arrives with a readerId ready for the insert; the update passes
            // false and puts in the loaded id itself.
            const TChannelRow r = ChannelRow(v.kind, id, ch, s, true);
            InsertChannel(r);
            channelIds << r.readerId;
        }

        // An operator who sees hardware by controller keeps seeing the new
        // one: its scope row (one per controller, the scope's key) names its
        // first channel.
        if (CurLevelReader == QLatin1String("R") && !channelIds.isEmpty()) {
            // A line without a building yields null, which is stored as 0 in the scope row.
            const QVariant build = dbkit::selectValue(DM->IBDB, DM->trWrite,
                                                      "select build_id from clients where client_id=:client_id",
                                                      dbkit::Params({{"client_id", line}}));
            exec("insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (:prof_id, "
                 ":build_id, :client_id, :ctrl_id, :reader_id)",
                 dbkit::Params({{"prof_id", CurProfId},
                              {"build_id", build.isNull() ? 0 : build.toInt()},
                              {"client_id", line},
                              {"ctrl_id", id},
                              {"reader_id", channelIds.first()}}));
        }

        // The universal kind is tested first so that it gets its fixed loops whatever loopCount
        // says, and the edited loops are not written for it.
        if (v.kind == ckUniversal)
            InsertUniversalLoops(id);
        else if (info.loopCount > 0)
            InsertLoops(v, id);
        exec("update state_d set dev_mode=9, dev_state=9, dev_fstate=9 where ctrl_id=:ctrl_id",
             dbkit::Params({{"ctrl_id", id}}));

        // The time-zone slots go in before the procedures that send them.
        if (info.hasSchedSlots) {
            // No columns are listed, so the values go in by position: controller, seven slots,
            // flag, time, operator. A change to the column order of sched_flags would break this
            // statement or misplace its values.
            exec("insert into sched_flags values (:ctrl_id, :s1, :s2, :s3, :s4, :s5, :s6, :s7, 'Y',  "
                 "current_timestamp, :oper_id )",
                 SlotParams(v, id));
            result.schedMaskIds = WriteMasks(v.masks, id);
        }

        SelClientId = line;
        QueueLineChanged(line);
        if (addressSetting) {
            const int cmd = AddControlCommand(cmdAddrMode, id, 0, AddressText(v.ctrl.number));
            // The security controller is sent the command too, but its id is not handed back to
            // the caller.
            if (v.kind != ckSecurity)
                result.addrCommandId = cmd;
            NotifyCommandServer();
        }
        if (info.bySerialNumber)
            AddControlCommand(cmdReadAllParams, id, 0, QString());
        else if (v.kind == ckAccess)
            AddControlCommand(cmdWriteParam, id, 0, QStringLiteral("04 00 00 02"));

        // A controller entered as not in use gets its rows and the commands above, but none of
        // these procedures is run for it; UpdateCtrl runs its own set once the controller is saved
        // as in use.
        if (inUse) {
            execProc("pr_writectrlparams", id);
            execProc("pr_writeleds", id);
            if (v.kind == ckUniversal)
                execProc("pr_write_sched", id);
            else {
                // The ids are collected first, so the walk over workmask is finished before the
                // procedure is run for them. The query does not remove duplicates: an id found on
                // two rows is written twice.
                QVector<int> execIds;
                WalkQuery(DM->quTOuterRead, "select exec_id from workmask where exec_id>0", {},
                          [&](const dbkit::Query& q) { execIds << q.value(0).toInt(); });
                for (int execId : execIds)
                    exec("execute procedure pr_write_exec (:ctrl_id, :exec_id)",
                         dbkit::Params({{"ctrl_id", id}, {"exec_id", execId}}));
            }
        }

        NotifyCommandServer();
        guard.commit();
        // Set after the commit, so an exception thrown by the commit itself still counts as a
        // failed save.
        result.saved = true;
        result.ctrlId = id;
        result.photoId = row.photoId;
    }, failure);
    if (nameTaken)
        return Refused(MsgNameTaken, TCtrlSaveFocus::Name);
    if (!ok) {
        // A fresh result, because the other one may already hold mask ids and a command id that
        // the rollback has made void.
        TCtrlSaveResult failed;
        failed.message = Failed(MsgInsertFailed, failure);
        return failed;
    }
    // Logged outside the transaction and after it, so the operator log names only controllers that
    // were really added.
    AddOperLog(olAdded, "Контроллер " + Quoted(v.ctrl.name) + " добавлен в систему", WorkstationName);
    return result;
}

TCtrlSaveResult UpdateCtrl(const TCtrlEditValues& values, const TCtrlLoaded& loaded, const TCtrlAddrWait& waitAddr)
{
    const TCtrlEditValues& v = values;
    if (v.ctrl.modeId < 0)
        return Refused(MsgNoMode, TCtrlSaveFocus::Mode);
    if (v.ctrl.priority < 0)
        return Refused(MsgNoPriority, TCtrlSaveFocus::Priority);

    const int id = loaded.ctrlId;
    const int line = v.ctrl.clientId;
    const bool inUse = !v.ctrl.polling.notInUse;
    const QString invisible = InvisibleValue(v.ctrl.polling);
    // The stored value is trimmed and upper-cased first, so padding or letter case alone does not
    // pass for a change and queue a needless command.
    const bool invisibleChanged = invisible != loaded.invisible.trimmed().toUpper();
    SelClientId = line;

    // With the address dialog the save stops after the rows and commands
    // are committed; what follows the dialog (slots, procedures, holding or
    // releasing the queue) runs only when the dialog lets the save go on.
    const bool waits = bool(waitAddr) && v.setAddr && (v.kind == ckUniversal || v.kind == ckAccess);
    TCtrlSaveResult result;
    QList<int> own; // the commands of this save, never held by it
    TCtrlRow row;

    // Runs either at the end of the main transaction or in one of its own after the address
    // dialog. It reads row and own by reference, so it must not run before the main work has
    // filled them.
    const auto writeRest = [&] {
        if (CtrlKindInfo(v.kind).hasSchedSlots) {
            exec("update sched_flags set schedule_id1=:s1, schedule_id2=:s2, schedule_id3=:s3, "
                 "schedule_id4=:s4, schedule_id5=:s5, schedule_id6=:s6, schedule_id7=:s7, flag='Y'  "
                 "where ctrl_id=:ctrl_id",
                 SlotParams(v, id));
            result.schedMaskIds = WriteMasks(v.masks, id);
        }
        if (inUse) {
            execProc("pr_writectrlparams", id);
            // The LED settings are sent again only when another set was chosen; a new controller
            // gets them whenever it is in use.
            if (row.ledId != loaded.ledId)
                execProc("pr_writeleds", id);
            if (v.kind == ckUniversal)
                execProc("pr_write_sched", id);
        }
        // Commands of a controller out of service wait, held, until it is
        // back; this save's own commands are what the operator asked for
        // now, so they are not held.
        const QString notOwn = own.isEmpty() ? QString() : " and command_id not in (" + Sql::ids(own) + ")";
        // 'T' marks a held command and 'Y' one free to go. Each statement touches just the rows
        // with the opposite flag, so commands in any other state stay as they are.
        if (inUse)
            exec("update control_commands set flag='Y' where ctrl_id=:ctrl_id and flag='T' " + notOwn,
                 dbkit::Params({{"ctrl_id", id}}));
        else
            exec("update control_commands set flag='T' where ctrl_id=:ctrl_id and flag='Y' " + notOwn,
                 dbkit::Params({{"ctrl_id", id}}));
    };

    // Tries `work` up to SaveAttempts times while it fails on a deadlock;
    // the failure's message is said as `failed` gives it.
    QString message;
    bool rowChanged = false;
    const auto attempts = [&](const std::function<void()>& work, const std::function<QString(const TSaveFailure&)>& failed) {
        for (int attempt = 1; attempt <= SaveAttempts; ++attempt) {
            TSaveFailure failure;
            if (Attempt(work, failure))
                return true;
            // Called after each failed attempt, also one that will be retried, because it does the
            // rollback the next attempt starts from. Three deadlocks thus leave three log entries,
            // and the operator sees the last message.
            message = failed(failure);
            rowChanged = failure.rowChanged;
            // Ids of slot combinations inserted by the failed attempt were rolled back and must
            // not reach the editor.
            result.schedMaskIds.clear();
            if (!IsDeadlock(failure.logText))
                break;
        }
        return false;
    };

    bool rowWritten = false;
    const bool written = attempts(
        [&] {
            // Both are reset at the start because the work may run again: a leftover true would
            // pick the wrong message, and leftover command ids would belong to commands that were
            // rolled back.
            rowWritten = false;
            own.clear();
            const TCtrlKindInfo& info = CtrlKindInfo(v.kind);
            dbkit::TransactionGuard guard(DM->trWrite);
            TCtrlSettings settings = v.ctrl;
            // A negative value means no LED set is chosen, and it is stored as 0.
            if (settings.ledId < 0)
                settings.ledId = 0;
            settings.photoId = StorePicture(v, loaded.photoId);
            row = CtrlRow(v.kind, settings, LoadedRow(loaded), v.setAddr);

            // Every row is written back whole: a configuration saved on
            // another workstation since this one was read would be lost.
            loaded.row.verify(DM->IBDB, DM->trWrite);
            for (int ch = 0; ch < 2; ++ch)
                if (loaded.channelIds[ch] >= 0)
                    loaded.channelRows[ch].verify(DM->IBDB, DM->trWrite);

            // Calls execSql directly because the helper drops the count of affected rows, which is
            // needed here to notice that the controller's row is gone.
            ExpectRowsAffected(dbkit::execSql(
                DM->IBDB, DM->trWrite,
                "update controllers set  addr=:addr, raddr=:raddr, ctrl_name=:ctrl_name, invisible=:invisible, "
                "priority=:priority, mode_id=:mode_id, ser_num=:ser_num, date_record= current_timestamp, "
                "oper_id=:oper_id, apb=:apb, ohr=:ohr, led_id=:led_id, priz=:priz, photo_id=:photo_id, "
                "client_id=:client_id, notes=:notes, flag=:flag where ctrl_id=:ctrl_id",
                CtrlRowParams(id, row)));
            rowWritten = true;

            // The security controller's reader was created from default settings, not from the
            // editor, so it is left alone.
            if (v.kind != ckSecurity)
                for (int ch = 0; ch < info.channelCount; ++ch) {
                    if (loaded.channelIds[ch] < 0)
                        continue;
                    TChannelRow r = ChannelRow(v.kind, id, ch, EffectiveChannel(v, ch), false);
                    // Has to come before UpdateChannel, which finds the row by this id; ChannelRow
                    // was told not to supply one.
                    r.readerId = loaded.channelIds[ch];
                    UpdateChannel(r);
                }
            if (info.bySerialNumber)
                UpdateLoops(v, id);

            // After a move both lines are told, the one that gained the controller and the one
            // that lost it.
            if (line != loaded.clientId) {
                own << QueueLineChanged(line);
                own << QueueLineChanged(loaded.clientId);
            }
            if (invisibleChanged)
                own << QueueLineChanged(loaded.clientId);
            result.addrCommandId = 0;
            // The two address commands exclude each other. Without the address box, changing the
            // number from 10 to 11 queues cmdSetAddr with "0B"; an unchanged number queues
            // nothing.
            if (v.setAddr) {
                const int cmd = AddControlCommand(cmdAddrMode, id, 0, AddressText(v.ctrl.number));
                own << cmd;
                if (v.kind == ckUniversal || v.kind == ckAccess)
                    result.addrCommandId = cmd;
            } else if (v.ctrl.number != loaded.number)
                own << AddControlCommand(cmdSetAddr, id, 0, AddressText(v.ctrl.number));

            // Without a dialog everything goes into this one transaction, so a failure in the
            // slots or procedures takes the row changes back as well.
            if (!waits)
                writeRest();

            NotifyCommandServer();
            guard.commit();
        },
        [&](const TSaveFailure& failure) {
            return Failed(failure.rowChanged ? MsgNotSaved
                          : rowWritten       ? MsgRestFailed
                                             : MsgRowFailed,
                          failure);
        });
    if (!written) {
        TCtrlSaveResult failed;
        failed.message = message;
        failed.rowChanged = rowChanged;
        return failed;
    }
    // Comes before the dialog because the rows are committed by now and stay so, whatever the
    // operator answers.
    AddOperLog(olChanged, "Параметры Контроллера " + Quoted(v.ctrl.name) + " изменены.", WorkstationName);
    result.saved = true;
    result.ctrlId = id;
    result.photoId = row.photoId;
    // The dialog runs with the first transaction committed, so it keeps no rows locked while the
    // operator decides. If it returns false the save still counts as done, but slots, procedures
    // and queue flags are left untouched and schedMaskIds stays empty.
    if (!waits || !waitAddr(result.addrCommandId))
        return result;

    // Retried separately from the first part, whose commands are already committed; own still
    // lists them, so they are not held here either.
    const bool rest = attempts(
        [&] {
            dbkit::TransactionGuard guard(DM->trWrite);
            writeRest();
            NotifyCommandServer();
            guard.commit();
        },
        [](const TSaveFailure& failure) { return Failed(MsgRestFailed, failure); });
    if (!rest) {
        // The controller's rows and commands stay as committed before the
        // dialog; what failed is told, and a further save writes it again.
        result.saved = false;
        // saved is false, yet ctrlId, photoId and addrCommandId stay filled, since they describe
        // what the first transaction stored.
        result.message = message;
    }
    return result;
}
