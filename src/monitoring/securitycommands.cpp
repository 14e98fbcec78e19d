/*
 * Turns a request such as "arm this section" into the commands that each kind of controller takes,
 * and queues them. The target becomes a SQL condition, the statement yields ordered controller
 * zones, and SecurityCommands maps them to commands without touching the database.
 * SendSecurityRequest joins these steps in one write transaction and refuses a target that reaches
 * beyond the operator's scope. The text functions convert actions and targets to and from the
 * words used in menus.
 */
#include "securitycommands.h"

#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "scopes.h"

namespace {

// The fragments rely on the aliases d (devices) and c (controllers) from SecurityTargetSql, and
// each uses the one parameter :id.
QString targetCondition(TSecTarget target)
{
    switch (target) {
    case TSecTarget::Loop:
        return "d.dev_id=:id";
    case TSecTarget::Ctrl:
        return "c.ctrl_id=:id";
    case TSecTarget::Client:
        return "c.client_id=:id";
    case TSecTarget::Section:
        return "d.section_id=:id";
    case TSecTarget::TSection:
        break;
    }
    return "d.section_id in (select section_id from sections where tsection_id=:id)";
}

// Pads to two digits (5 gives "05") but does not cut a larger number, so callers keep the value
// within 0 to 255.
QString hex2(int value) { return QString::asprintf("%02X", value); }

// The caller picks the transaction, so the same read serves both a display and a check made inside
// the write transaction.
std::vector<TSecZone> readZones(dbkit::Transaction& tr, TSecTarget target, int id, const QString& scope)
{
    dbkit::Query q(DM->IBDB, tr);
    q.setSql(SecurityTargetSql(target, scope));
    q.setParam("id", id);
    std::vector<TSecZone> zones;
    // Columns are taken by position: controller, zone, kind, client, in the order of TSecZone's
    // fields. All branches of the union must keep that order.
    for (q.open(); !q.eof(); q.next())
        zones.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()});
    return zones;
}

} // namespace

QString SecActionText(TSecAction action)
{
    switch (action) {
    case TSecAction::Arm:
        return "ohr";
    case TSecAction::Disarm:
        return "nohr";
    case TSecAction::Reset:
        break;
    }
    return "rohr";
}

// Searches with SecActionText itself, so the two directions cannot differ. The match is exact and
// case-sensitive; any other text, an empty one included, gives nullopt. A new action must be added
// to this list as well.
std::optional<TSecAction> SecActionFromText(const QString& text)
{
    for (TSecAction a : {TSecAction::Arm, TSecAction::Disarm, TSecAction::Reset})
        if (SecActionText(a) == text)
            return a;
    return std::nullopt;
}

QString SecTargetText(TSecTarget target)
{
    switch (target) {
    case TSecTarget::Loop:
        return "dev";
    case TSecTarget::Ctrl:
        return "ctrl";
    case TSecTarget::Client:
        return "client";
    case TSecTarget::Section:
        return "sect";
    case TSecTarget::TSection:
        break;
    }
    return "tsect";
}

std::optional<TSecTarget> SecTargetFromText(const QString& text)
{
    // A target left out of this list would have a word but could not be read back from it.
    for (TSecTarget t : {TSecTarget::Loop, TSecTarget::Ctrl, TSecTarget::Client, TSecTarget::Section,
                         TSecTarget::TSection})
        if (SecTargetText(t) == text)
            return t;
    return std::nullopt;
}

// One shared from-and-where part is used by three branches, one for each way of numbering zones.
// For kind 0, device codes 1 and 2 become zone 0 and the rest zone 1; kind 2 uses the device code
// itself; kinds 3 and 4 use zone_num. Distinct and union merge loops that fall on the same zone:
// two kind-0 loops with codes 1 and 2 give one row, hence one command. The final order is what
// SecurityCommands needs to group zones.
QString SecurityTargetSql(TSecTarget target, const QString& scope)
{
    const QString from = " from devices d join controllers c on d.ctrl_id=c.ctrl_id "
                         "join clients cl on c.client_id=cl.client_id where " +
                         targetCondition(target) + " and c.invisible<>'T'  and cl.com_on='Y' and d.shl_type>0 " +
                         (scope.isEmpty() ? QString() : " and " + scope + " ");
    return "select distinct d.ctrl_id, case when d.dev_code_number in (1, 2) then 0 else 1 end zone_num, "
           "c.state_id, c.client_id" +
           from + " and c.state_id=0 union select distinct d.ctrl_id, d.dev_code_number zone_num, c.state_id, "
                  "c.client_id" +
           from + " and c.state_id=2 union select distinct d.ctrl_id, d.zone_num, c.state_id, c.client_id" + from +
           " and c.state_id in (3,4)  order by 1, 2";
}

std::vector<TSecCommand> SecurityCommands(TSecAction action, const std::vector<TSecZone>& zones)
{
    std::vector<TSecCommand> out;
    const QString onOff = action == TSecAction::Arm ? "01" : "00";
    const QString maskAction = action == TSecAction::Arm ? "01" : action == TSecAction::Disarm ? "02" : "03";
    for (size_t i = 0; i < zones.size(); ++i) {
        const TSecZone& z = zones[i];
        switch (z.kind) {
        case 0:
            // This kind gets no command for a reset, so the "00" that onOff holds in that case is
            // not sent.
            if (action == TSecAction::Reset)
                break;
            // Arming and disarming share one code and differ in the data: arming zone 1 gives
            // cmdArm2, reader 1, data "01"; disarming it gives the same with "00".
            out.push_back({z.zone == 0 ? cmdArm : cmdArm2, z.ctrlId, z.zone == 0 ? 0 : 1, onOff});
            break;
        case 2: {
            // One mask per controller, after its last zone; zones past 8
            // have no bit.
            int mask = 0;
            size_t j = i;
            // Gathers the run of rows of one controller, which works only on ordered input. Zones
            // 1, 3 and 8 set bits 0, 2 and 7, that is 01 + 04 + 80 = 85 in hex, so arming sends
            // "01 85".
            for (; j < zones.size() && zones[j].ctrlId == z.ctrlId && zones[j].kind == 2; ++j)
                if (zones[j].zone >= 1 && zones[j].zone <= 8)
                    mask |= 1 << (zones[j].zone - 1);
            // Steps back to the last row of the run, because the loop's own ++i then moves to the
            // next controller.
            i = j - 1;
            if (mask != 0)
                out.push_back({cmdZoneMask, z.ctrlId, 0, maskAction + " " + hex2(mask)});
            break;
        }
        case 3:
        case 4: {
            // The zone travels as one byte: a number that does not fit is
            // no zone the controller has.
            if (z.zone < 0 || z.zone > 255)
                break;
            // Here the action is in the code and the data holds just the zone: zone 18 is sent as
            // "12".
            const int code = action == TSecAction::Arm      ? cmdArmZone
                             : action == TSecAction::Disarm ? cmdDisarmZone
                                                            : cmdResetZone;
            out.push_back({code, z.ctrlId, z.zone, hex2(z.zone)});
            break;
        }
        // Any other kind yields no command, so a target made up of such controllers ends as
        // Nothing.
        default:
            break;
        }
    }
    return out;
}

std::vector<TSecZone> SecurityTargetZones(TSecTarget target, int id, bool scoped)
{
    // The alias "c" must be the one the statement gives to controllers.
    return readZones(DM->trRead, target, id, scoped ? ScopeCondition(TScopeList::Controllers, "c") : QString());
}

TSecResult SendSecurityRequest(TSecAction action, TSecTarget target, int id, int* queued)
{
    // Cleared first, so that a refusal or an error leaves the caller with 0.
    if (queued)
        *queued = 0;
    // Nothing written is rolled back with the guard: a request that queues
    // nothing ends the transaction as well.
    dbkit::TransactionGuard guard(DM->trWrite);
    // Read where the commands are written, so that what is checked is what
    // is sent.
    const std::vector<TSecZone> all = readZones(DM->trWrite, target, id, {});
    const QString scope = ScopeCondition(TScopeList::Controllers, "c");
    // The scope only narrows the same statement, so comparing counts is enough: 5 zones in all
    // against 3 in scope means that part is out of reach. With an empty scope the second read is
    // skipped. A target without zones passes here and ends as Nothing below.
    if (!scope.isEmpty() && readZones(DM->trWrite, target, id, scope).size() != all.size())
        return TSecResult::OutOfScope;
    const std::vector<TSecCommand> commands = SecurityCommands(action, all);
    if (commands.empty())
        return TSecResult::Nothing;
    for (const TSecCommand& c : commands)
        AddControlCommand(c.code, c.ctrlId, c.readerNum, c.data);
    NotifyCommandServer();
    guard.commit();
    // Reported only after the commit, so a count above 0 means the commands are stored.
    if (queued)
        *queued = int(commands.size());
    return TSecResult::Queued;
}

// A queued request gives an empty text, which leaves nothing to show.
QString SecResultMessage(TSecResult result)
{
    switch (result) {
    case TSecResult::Queued:
        return {};
    case TSecResult::Nothing:
        return "Команда не отправлена: среди выбранных шлейфов нет ни одного, которому её можно передать "
               "(шлейф не используется, линия не опрашивается, контроллер выведен из работы или не "
               "поддерживает эту команду).";
    case TSecResult::OutOfScope:
        break;
    }
    return "Команда не отправлена: выбранный объект содержит шлейфы оборудования, на которое у вас нет прав.";
}
