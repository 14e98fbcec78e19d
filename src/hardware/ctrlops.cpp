/*
 * Builds the commands sent to controllers and makes the database changes that go with them. The
 * builders only return commands, and QueueCtrlCommands puts a list of them into the queue.
 * Deleting a controller, rewriting its access and resetting it to factory settings each change the
 * tables and queue their commands in one transaction on DM->trWrite. These writers call
 * NotifyCommandServer after their last command and before the commit, so an error on the way
 * leaves neither half of the work. The read-only questions use DM->trRead.
 */
#include "ctrlops.h"

#include "commandqueue.h"
#include "controllerguards.h"
#include "fmDM.h"
#include "savekit.h"
#include "session.h"

namespace {

// Pads to two digits in upper case: 10 becomes "0A" and 0x13 becomes "13". A value above 255 would
// take more than two digits.
QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

// The parameters asked of each channel of an access controller and of the
// universal controller: reader protocol, opening, blocking, door-open and
// door-close times.
const int kChannelParams[] = {0x01, 0x10, 0x11, 0x12, 0x13};

// Asks for each loop from 1 to kLoopCount; the loop's number goes both into the command's reader
// field and, in hex, into its data.
void addLoops(TCtrlCommands& out)
{
    for (int n = 1; n <= kLoopCount; ++n)
        out.append({cmdReadLoop, n, hex2(n)});
}

} // namespace

// The list depends on the kind, and an unknown kind gives an empty one. Only ckAccess uses
// currentChannel and channels; the other kinds ignore them.
TCtrlCommands ParamRequestCommands(int kind, int currentChannel, const QList<int>& channels)
{
    TCtrlCommands out;
    switch (kind) {
    case ckSecurity:
        addLoops(out);
        break;
    case ckUniversal:
        // The first channel's parameters by 22, the second's by 150; the door
        // mode is the controller's own.
        out.append({cmdReadAllParams, 0, {}});
        // For this kind the command code selects the channel, while the data holds the parameter
        // alone. Parameter 0x10 thus goes out twice with the data "10": as cmdReadParam for reader
        // 0 and as cmdReadParam2 for reader 1.
        out.append({cmdReadParam, 0, "01"});
        out.append({cmdReadParam2, 1, "01"});
        out.append({cmdReadParam, 0, "03"});
        for (int p : {0x10, 0x11, 0x12, 0x13}) {
            out.append({cmdReadParam, 0, hex2(p)});
            out.append({cmdReadParam2, 1, hex2(p)});
        }
        break;
    case ckAccess:
        out.append({cmdReadAllParams, 0, {}});
        // Door mode, anti-passback and break-in generation, addressed to the
        // channel the operator stands on.
        for (int p : {0x03, 0x05, 0x07})
            out.append({cmdReadParam, currentChannel, hex2(p)});
        // Here one command code serves all channels, so the data names the channel after the
        // parameter: 0x10 of channel 3 is "10 03". Each channel adds five commands to the four
        // above, which makes 14 for two channels; an empty list leaves just the four.
        for (int n : channels)
            for (int p : kChannelParams)
                out.append({cmdReadParam, n, hex2(p) + ' ' + hex2(n)});
        break;
    case ckOneDoor:
    case ckTwoDoor:
        out.append({cmdReadAllParams, 0, {}});
        addLoops(out);
        break;
    default:
        break;
    }
    return out;
}

TCtrlCommand LoopRequestCommand(int loopNumber) { return {cmdReadLoop, loopNumber, {}}; }

bool ChannelOpsSupported(int kind) { return kind == ckOneDoor || kind == ckTwoDoor; }

// Does not ask ChannelOpsSupported itself, so the caller has to check the kind first. The reader
// field carries the channel's number, and the data carries its selector or mode in the form that
// the kind needs.
TCtrlCommand ChannelCommand(TChannelOp op, int kind, int readerCodeNumber)
{
    const QString point = DoorChannelSelector(kind, readerCodeNumber);
    switch (op) {
    case TChannelOp::ModeControl:
        return {cmdSetMode, readerCodeNumber, DoorModeData(kind, readerCodeNumber, TDoorMode::Control)};
    case TChannelOp::ModeBlocking:
        return {cmdSetMode, readerCodeNumber, DoorModeData(kind, readerCodeNumber, TDoorMode::Blocking)};
    case TChannelOp::ModeFreePassage:
        return {cmdSetMode, readerCodeNumber, DoorModeData(kind, readerCodeNumber, TDoorMode::FreePassage)};
    case TChannelOp::Arm:
        // Arming, disarming and opening the lock send the same data, the selector followed by
        // "02"; only the command code tells them apart.
        return {cmdArmZone, readerCodeNumber, point + " 02"};
    case TChannelOp::Disarm:
        return {cmdDisarmZone, readerCodeNumber, point + " 02"};
    // Shares its branch with default, so a new TChannelOp needs a case of its own above, or it
    // would go out as a lock opening.
    case TChannelOp::OpenLock:
    default:
        return {cmdOpenLockEx, readerCodeNumber, point + " 02"};
    }
}

TCtrlCommand ClearMemoryCommand() { return {cmdClearMemory, 0, QString::fromLatin1(kClearMemoryGuard)}; }

TCtrlCommand DeleteUnusedTokensCommand()
{
    // Carries the same guard text as ClearMemoryCommand; the command code alone separates the two.
    return {cmdDeleteUnusedTokens, 0, QString::fromLatin1(kClearMemoryGuard)};
}

bool DeleteUnusedTokensSupported(int kind) { return kind == ckAccess; }

void QueueCtrlCommands(int ctrlId, const TCtrlCommands& commands)
{
    // One transaction for the whole list: if adding one command throws, none of them is committed.
    // The commands are added in the order of the list.
    dbkit::TransactionGuard guard(DM->trWrite);
    for (const TCtrlCommand& c : commands)
        AddControlCommand(c.code, ctrlId, c.reader, c.data);
    NotifyCommandServer();
    guard.commit();
}

// Counts the granted rights on the controller's visible access points. These are rows of
// access_rights, not people or tokens, so one holder with rights on two points counts twice.
int CtrlGrantedRightsCount(int ctrlId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select count(reader_id) from access_rights where access_flag>=1 and reader_id in "
                              "(select reader_id from readers where ctrl_id=:ctrl_id  and invisible='N')",
                              dbkit::Params({{"ctrl_id", ctrlId}}))
        .toInt();
}

// What the delete question tells the operator to expect. Each entry has a query taking :id and
// three Russian forms for its count, as for 1, 2 and 5. The list describes what goes along with
// the controller, so a change in what DeleteController removes or clears belongs here too.
const TDeleteEffects& ControllerDeleteEffects()
{
    // Two queries avoid counting twice. A room that the controller's points both enter and leave
    // comes out of the union two times, and the distinct makes it one. Actions aimed at the
    // controller are counted only when another sender raises them, since its own reactions are
    // already in the entry before.
    static const TDeleteEffects effects{
        {"select count(*) from ctrl_gr_list where ctrl_id=:id",
         "Контроллер входит в %1 группу контроллеров: из нее он будет убран.",
         "Контроллер входит в %1 группы контроллеров: из них он будет убран.",
         "Контроллер входит в %1 групп контроллеров: из них он будет убран."},
        {"select count(distinct prof_id) from oper_readers where ctrl_id=:id",
         "Контроллер входит в область видимости %1 профиля операторов: из нее он будет убран.",
         "Контроллер входит в области видимости %1 профилей операторов: из них он будет убран.",
         "Контроллер входит в области видимости %1 профилей операторов: из них он будет убран."},
        {"select count(distinct profile_id) from access_profiles where reader_id in "
         "(select reader_id from readers where ctrl_id=:id)",
         "Точки доступа контроллера входят в %1 профиль доступа: из него они будут убраны.",
         "Точки доступа контроллера входят в %1 профиля доступа: из них они будут убраны.",
         "Точки доступа контроллера входят в %1 профилей доступа: из них они будут убраны."},
        {"select count(distinct z.zone_id) from (select zone_id from zone_readers_ent where reader_enter in "
         "(select reader_id from readers where ctrl_id=:id) union all select zone_id from zone_readers_exit "
         "where reader_exit in (select reader_id from readers where ctrl_id=:id)) z",
         "Точки доступа контроллера служат входом или выходом %1 помещения: из него они будут убраны.",
         "Точки доступа контроллера служат входом или выходом %1 помещений: из них они будут убраны.",
         "Точки доступа контроллера служат входом или выходом %1 помещений: из них они будут убраны."},
        {"select count(*) from user_actions where sender_ctrl_id=:id",
         "Контроллер вызывает %1 программируемую реакцию: она будет удалена.",
         "Контроллер вызывает %1 программируемые реакции: они будут удалены.",
         "Контроллер вызывает %1 программируемых реакций: они будут удалены."},
        {"select count(*) from user_actions_dest d where d.dest_ctrl_id=:id and not exists "
         "(select 1 from user_actions a where a.action_id=d.action_id and a.sender_ctrl_id=:id)",
         "На контроллер направлено %1 действие программируемых реакций: оно будет удалено.",
         "На контроллер направлены %1 действия программируемых реакций: они будут удалены.",
         "На контроллер направлено %1 действий программируемых реакций: они будут удалены."},
        {"select count(*) from oper_redbutton where ctrl_id=:id",
         "На контроллер настроена %1 кнопка быстрых команд: она будет очищена.",
         "На контроллер настроены %1 кнопки быстрых команд: они будут очищены.",
         "На контроллер настроено %1 кнопок быстрых команд: они будут очищены."}};
    return effects;
}

// Deletes the controller with what refers to it and returns the id of its line. All steps share
// one transaction, so the references are not cleared if the controller itself cannot be deleted.
int DeleteController(int ctrlId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"ctrl_id", ctrlId}});
    // Read before the delete, because the command for the line's server needs client_id after the
    // row is gone.
    const QVariant line =
        dbkit::selectValue(DM->IBDB, DM->trWrite, "select client_id from controllers where ctrl_id=:ctrl_id", p);
    if (line.isNull())
        ExpectRowsAffected(0); // deleted meanwhile by another workstation
    const int clientId = line.toInt();
    // What the database does not take along by itself: reactions raised by
    // the controller or acting on it would fire at nothing, and a quick
    // button aimed at it would send commands to a controller that is gone.
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_actions where sender_ctrl_id=:ctrl_id", p);
    // Only the actions aimed at this controller go; a reaction raised by another controller keeps
    // its own row in user_actions.
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_actions_dest where dest_ctrl_id=:ctrl_id", p);
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "update oper_redbutton set command_code=0, ctrl_id=0, reader_code_number=0 where ctrl_id=:ctrl_id",
                   p);
    // The error records are kept and merely lose their link to the controller.
    dbkit::execSql(DM->IBDB, DM->trWrite, "update event_error set ctrl_id=0 where ctrl_id=:ctrl_id", p);
    // The count is checked here as well, since the row read above may have been deleted by someone
    // else in between.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from controllers where ctrl_id=:ctrl_id", p));
    // The line's server forgets the controller.
    AddControlCommand(cmdConfigChanged, clientId, 0, QString::number(clientId));
    // Comes after the delete and before the commit, so the command is committed together with the
    // change it reports.
    NotifyCommandServer();
    guard.commit();
    return clientId;
}

// Gives -1 when state_c has no row for the controller or its status is null, which keeps that
// apart from a stored status of 0.
int CtrlStatus(int ctrlId)
{
    const QVariant v = dbkit::selectValue(DM->IBDB, DM->trRead, "select status_id from state_c where ctrl_id=:ctrl_id",
                                          dbkit::Params({{"ctrl_id", ctrlId}}));
    return v.isNull() ? -1 : v.toInt();
}

// Queues a clearing of the controller's memory and then a new writing of its rights and tokens.
// Only granted rights on visible access points are marked. The clearing and the rewriting are
// committed together, so the queue cannot end up with the clearing alone.
void RewriteCtrlAccess(int ctrlId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"ctrl_id", ctrlId}});
    // The memory is cleared first: the hardware server runs the queue in
    // order, so the rights written next land in an empty memory.
    const TCtrlCommand clear = ClearMemoryCommand();
    AddControlCommand(clear.code, ctrlId, clear.reader, clear.data);
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "update access_rights set flag='Y' where access_flag>0 and reader_id in (select reader_id from "
                   "readers where ctrl_id=:ctrl_id and invisible='N' )",
                   p);
    // The tokens are not marked here: a token marked from outside the queue
    // is written to every controller it has rights on, while this rewrite
    // is for one controller. Queuing them below marks them pending.
    ExpectRowsAffected(
        dbkit::execSql(DM->IBDB, DM->trWrite, "update controllers set flag='Y' where ctrl_id=:ctrl_id", p));
    dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure put_token_commands_ctrl(:ctrl_id)", p);
    NotifyCommandServer();
    guard.commit();
}

// The factory values of one loop, numbered from 1. Nothing is stored here: FactoryResetCtrl writes
// them and packs the same structure into dev_str.
TLoopSettings FactoryLoopSettings(int kind, int number)
{
    TLoopSettings s;
    s.number = number;
    // Only loop 1 is an entry and exit loop; all others are instant.
    s.type = number == 1 ? ltEntryExit : ltInstant;
    s.rearmDelay = 30;
    s.ready = true;
    s.rearm = true;
    s.bypass = false;
    s.exitTime = 30;
    s.parallelR = false;
    s.seriesR = true;
    // Security controllers get zone 0 for every loop and one-door controllers zone 1. Otherwise
    // the loops are split: loop 4 is still in zone 1 and loop 5 is the first in zone 2. This
    // agrees with the channels set in FactoryResetCtrl, where channel 1 has loops 1 and 2, and
    // channel 2 has loops 5 and 6.
    s.zone = kind == ckSecurity ? 0 : kind == ckOneDoor ? 1 : (number <= 4 ? 1 : 2);
    s.normallyClosed = true;
    s.autoBypass = false;
    s.entryTime = 30;
    return s;
}

// Sets the controller, its two channels and, for kinds with loops, the loop rows back to factory
// values, then has the parameters written to the device. The kind comes from the caller and is not
// compared with the stored one, so it must be the controller's own.
void FactoryResetCtrl(int ctrlId, int kind)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // A controller that is gone stops the reset here, before its channels and loops are touched.
    // The channel and loop updates below do not check their counts, so a number without a row is
    // passed over.
    ExpectRowsAffected(dbkit::execSql(
        DM->IBDB, DM->trWrite,
        "update controllers set date_record=current_timestamp, oper_id=:oper_id, apb=:apb, ohr=:ohr, led_id=255, "
        "priz=1, flag='Y' where ctrl_id=:ctrl_id",
        dbkit::Params({{"oper_id", CurOperId},
                     {"apb", kind == ckUniversal ? "T" : "Y"},
                     {"ohr", kind == ckUniversal || kind == ckAccess ? "N" : "Y"},
                     {"ctrl_id", ctrlId}})));
    // Channel 1 watches loops 1 and 2, channel 2 loops 5 and 6.
    for (int channel : {0, 1})
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update readers set opening_time=5, timeout=5, open_delay=5, token_type_id=0, invisible='N', "
                       "date_record=current_timestamp, oper_id=:oper_id, gerkon_id=:gerkon_id, proh_id=:proh_id "
                       "where ctrl_id=:ctrl_id and reader_code_number=:channel",
                       dbkit::Params({{"oper_id", CurOperId},
                                    {"gerkon_id", channel == 0 ? 1 : 5},
                                    {"proh_id", channel == 0 ? 2 : 6},
                                    {"ctrl_id", ctrlId},
                                    {"channel", channel}}));
    // The universal and access kinds skip this part; their rows in devices stay as they are.
    if (kind == ckSecurity || kind == ckOneDoor || kind == ckTwoDoor) {
        for (int n = 1; n <= kLoopCount; ++n) {
            // Each row is found by the controller and the loop number n, so the settings must be
            // made for that same n.
            const TLoopSettings s = FactoryLoopSettings(kind, n);
            // The packed string is made from the very values stored beside
            // it, so the device gets what the list shows.
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "update devices set SHL_TYPE=:shl_type, SHL_TIMEOUT=:shl_timeout, SHL_READY=:shl_ready, "
                           "SHL_VOSST=:shl_vosst, SHL_BYPASS=:shl_bypass, SHL_TP=:shl_tp, par=:par, posl=:posl, "
                           "zone_num=:zone_num, SHL_NZ=:shl_nz, SHL_SILENCE=:shl_silence, dev_str=:dev_str, "
                           "SHL_TZ=:shl_tz, DATE_RECORD=current_timestamp, OPER_ID=:oper_id "
                           "where ctrl_id=:ctrl_id and DEV_CODE_NUMBER=:num",
                           dbkit::Params({{"shl_type", int(s.type)},
                                        {"shl_timeout", s.rearmDelay},
                                        {"shl_ready", int(s.ready)},
                                        {"shl_vosst", int(s.rearm)},
                                        {"shl_bypass", int(s.bypass)},
                                        {"shl_tp", s.exitTime},
                                        {"par", int(s.parallelR)},
                                        {"posl", int(s.seriesR)},
                                        {"zone_num", s.zone},
                                        {"shl_nz", int(s.normallyClosed)},
                                        {"shl_silence", int(s.autoBypass)},
                                        {"dev_str", EncodeDevStr(s)},
                                        {"shl_tz", s.entryTime},
                                        {"oper_id", CurOperId},
                                        {"ctrl_id", ctrlId},
                                        {"num", n}}));
        }
    }
    // Runs after the updates and in their transaction, so whatever it reads of the controller
    // already has the factory values.
    dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure pr_writectrlparams (:ctrl_id)",
                   dbkit::Params({{"ctrl_id", ctrlId}}));
    NotifyCommandServer();
    guard.commit();
}
