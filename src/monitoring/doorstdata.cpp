/*
 * Builds the SQL text for the security monitor's trees, loop grid, journal and live states, and
 * runs the repeated state reads. Apart from the two counts, the free functions only return text;
 * the caller binds the parameters and executes it. A tree node's condition goes into LoopGridSql,
 * which appends it to the shared select list and adds the scope filter and the order. A state
 * statement goes with its parameters to TStateReads::walk, which runs it and hands each row to a
 * callback. Section id 0 stands for no section, so the queries blank it or filter it out.
 */
#include "doorstdata.h"

#include "Query.h"
#include "fmDM.h"
#include "scopes.h"

#include <QScopeGuard>

namespace {

const char* const kLoopFields =
    "select d.dev_id, d.dev_code_number, d.dev_name, d.shl_type, d.flag, d.shl_tp, d.shl_tz, d.shl_timeout, "
    "c.ctrl_name, c.state_id, c.ctrl_id, sd.dev_state, sd.dev_mode, "
    "case when sd.resistance>=11000 then '>10КОм' when sd.resistance=0 then '(n/d)' "
    "else cast(cast(sd.resistance*0.001 as numeric(9,2)) as varchar(6))||'КОм' end resistance, "
    "cast('шлейф' as varchar(10)) type_name, "
    "case sd.dev_mode when 200 then 'не исп.' when 9 then '?\?\?' when 0 then 'снят' when 1 then 'охрана' "
    "when 2 then 'невзятие' when 3 then 'тревога' else 'таймаут' end mode_name, "
    "case sd.dev_fstate when 0 then 'не исп.' when 1 then 'замкнут' when 2 then 'разомкнут' when 3 then 'кз' "
    "when 4 then 'обрыв' else '?\?\?' end fstate_name, "
    "case sd.dev_state when 1 then 'готов' when 2 then 'не готов' when 3 then 'неисправен' else '?\?\?' end "
    "state_name, "
    "case d.shl_type when 1 then 'Охранная мгновенная' when 2 then 'Выходная' when 3 then 'Проходная' "
    "when 0 then 'не используется' when 4 then 'Круглосуточная' when 5 then 'Тревожная кнопка' "
    "when 6 then 'Технологическая' else '' end shltype_name, "
    "case when s.section_id=0 then '' else s.num||' '||s.section_name end section_name, "
    "case when d.shl_bypass=1 then 'вкл' else 'выкл' end shl_bypass, s.num "
    "from devices d join state_d sd on sd.dev_id=d.dev_id join controllers c on c.ctrl_id=d.ctrl_id "
    "join sections s on s.section_id=d.section_id "
    "where c.ohr='Y' and d.dev_id>0 and d.shl_bypass=0 and d.shl_type>0 and ";

} // namespace

// The condition is pasted in without parentheses between other "and" terms, so one with a
// top-level "or" must bring its own. It may use the aliases of the shared text: d, sd, c and s.
QString LoopGridSql(const QString& condition)
{
    return QString::fromUtf8(kLoopFields) + condition + ScopeFilter(TScopeList::Controllers, "c") +
           " order by  c.ctrl_name, d.dev_code_number ";
}

// The fixed filters still apply on a re-read, so a loop that has since been bypassed or set to
// type 0 gives no row; the caller must be ready for that.
QString LoopGridRowSql() { return QString::fromUtf8(kLoopFields) + "d.dev_id=:dev_id"; }

// The " and " is added here, so the condition comes without one, and an empty one adds nothing.
// The coalesce calls matter because joining text with null gives null: one missing name part would
// blank the whole user_name.
QString SecurityJournalSql(const QString& condition)
{
    // Left joins: an event whose employee, token or loop row has gone is
    // still an event, and stays in the journal.
    return "select e.log_id, c.ctrl_name, e.event_date, e.event_code, "
           "trim(coalesce(u.user_fam, '')||' '||coalesce(u.user_name, '')||' '||coalesce(u.user_sname, '')) "
           "user_name, t.token_code_number, ev.name event_name, e.date_record, "
           "case when d.dev_code_number>0 then d.dev_code_number||' '||d.dev_name else '' end dev_name, "
           "case when coalesce(s.section_id, 0)=0 then '' else s.num||' '||s.section_name end section_name "
           "from event_log_ohr e join controllers c on c.ctrl_id=e.ctrl_id "
           "left join users u on u.user_id=e.user_id left join tokens t on t.token_id=e.token_id "
           "left join devices d on d.dev_id=e.dev_id left join event_codes ev on ev.event_code=e.event_code "
           "left join sections s on s.section_id=d.section_id "
           "where c.ohr='Y'" +
           QString(condition.isEmpty() ? "" : " and " + condition) + ScopeFilter(TScopeList::Controllers, "c") +
           " order by e.log_id desc";
}

// The tests on ct and d in the where clause reject nulls, so a line without controllers, or a
// controller without loops, gives no row in spite of the left joins. Missing state or building
// rows only leave nulls. The order goes by column position (build_id, client_name, ctrl_name,
// dev_name), so a column inserted among them changes the sorting.
QString HardwareTreeSql()
{
    return "select c.build_id, c.client_id, client_name, ct.ctrl_id, ct.ctrl_name, cts.ctrl_mode, cts.status_id, "
        "d.dev_id, d.dev_code_number||' '||d.dev_name dev_name, d.dev_code_number, b.build_name, sd.dev_state,  "
        "sd.dev_mode, ct.state_id, cts.lstate  from (clients c left join controllers ct on "
        "c.client_id=ct.client_id) left join devices d on ct.ctrl_id=d.ctrl_id left join state_d sd on "
        "d.dev_id=sd.dev_id left join state_c cts on ct.ctrl_id=cts.ctrl_id left join buildings b on "
        "c.build_id=b.build_id  where c.client_id>0 and ct.invisible<>'T' and ct.ohr='Y' and d.shl_bypass=0 and "
        "d.dev_id>0 and d.shl_type>0 " +
        ScopeFilter(TScopeList::Controllers, "ct") + " order by 1, 3, 5, 9";
}

// Sorting by position again: the sector name comes first, then its id, which keeps two sectors of
// the same name apart, then the section number. The alias ctrl_kind tells the controller's
// state_id from the section's.
QString SectionTreeSql()
{
    return "select ts.tsection_id, ts.tsection_name, ts.state_id tstate_id, ts.mode_id tmode_id,  s.section_id, "
        "s.num||' '||s.section_name section_name, s.state_id, s.mode_id, s.num,     d.dev_id, c.ctrl_id, "
        "c.ctrl_name||' '||d.dev_code_number||' '||d.dev_name dev_name, sd.dev_state, sd.dev_mode, c.state_id "
        "ctrl_kind     from devices d join controllers c on d.ctrl_id=c.ctrl_id    join sections s on "
        "d.section_id=s.section_id       join tsections ts on s.tsection_id=ts.tsection_id  join state_d sd on "
        "d.dev_id=sd.dev_id     where d.dev_id>0 and s.section_id>0 and ts.tsection_id>0  and c.invisible<>'T' "
        "and c.ohr='Y' and d.shl_type>0 " +
        ScopeFilter(TScopeList::Controllers, "c") + " order by 2, 1, 9, 4, 7 ";
}

// Counts the whole installation, with no scope filter, unlike the trees.
int SectionCount()
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select count(section_id) from sections s where section_id>0")
        .toInt();
}

int SectorCount()
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select count(tsection_id) from tsections s where tsection_id>0")
        .toInt();
}

// The default branch also serves loop nodes, and there the caller must bind the controller's id,
// not the loop's.
QString HardNodeLoopCondition(int level)
{
    switch (level) {
    case 0:
        // The tree puts a controller under its line's building.
        return "d.ctrl_id in (select ctrl_id from controllers where client_id in (select client_id from clients "
               "where build_id =:id))";
    case 1:
        return "d.ctrl_id in (select ctrl_id from controllers where client_id =:id)";
    default:
        return "d.ctrl_id=:id";
    }
}

// These conditions rely on the aliases d and s of the loop grid's statement and cannot stand in a
// query that lacks them.
QString SectNodeLoopCondition(int level)
{
    switch (level) {
    case 0:
        return "s.tsection_id=:id";
    case 1:
        return "d.section_id=:id";
    default:
        return "d.dev_id=:id";
    }
}

QString LoopStatesSql(bool oneCtrl)
{
    return oneCtrl ? "select sd.dev_id, sd.dev_mode, sd.dev_state from state_d sd where sd.ctrl_id=:ctrl"
                   : "select sd.dev_id, sd.dev_mode, sd.dev_state from state_d sd";
}

// A controller with eight loops in one section would give that section eight times, hence the
// distinct. The form for all controllers starts from sections, so it also returns those that have
// no loops.
QString SectionStatesSql(bool oneCtrl)
{
    return oneCtrl ? "select distinct s.section_id, s.mode_id, s.state_id, ts.tsection_id, ts.mode_id, ts.state_id "
                     "from devices d join sections s on s.section_id=d.section_id left join tsections ts on "
                     "ts.tsection_id=s.tsection_id where d.ctrl_id=:ctrl and s.section_id>0"
                   : "select s.section_id, s.mode_id, s.state_id, ts.tsection_id, ts.mode_id, ts.state_id from "
                     "sections s left join tsections ts on ts.tsection_id=s.tsection_id where s.section_id>0";
}

QString CtrlStatesSql(bool oneCtrl)
{
    return oneCtrl ? "select ctrl_id, ctrl_mode, status_id from state_c where ctrl_id=:ctrl"
                   : "select ctrl_id, ctrl_mode, status_id from state_c";
}

// The count must be at least 1, as 0 would produce an empty "in ()". The text depends on nothing
// but the count, so walk keeps one prepared query for each count used.
QString ControllerStatesSql(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString(":c%1").arg(i);
    // One controller gives "=:c0"; three give " in (:c0, :c1, :c2)". The same names appear in all
    // three branches of the union.
    const QString ids = count == 1 ? "=" + names.front() : " in (" + names.join(", ") + ")";
    // The first branch casts its nulls to integer so that the filler columns have a type matching
    // the sector columns of the second.
    return "select 0, sd.dev_id, sd.dev_mode, sd.dev_state, cast(null as integer), cast(null as integer), "
           "cast(null as integer) from state_d sd where sd.ctrl_id" + ids +
           " union all select distinct 1, s.section_id, s.mode_id, s.state_id, ts.tsection_id, ts.mode_id, "
           "ts.state_id from devices d join sections s on s.section_id=d.section_id left join tsections ts on "
           "ts.tsection_id=s.tsection_id where d.ctrl_id" + ids + " and s.section_id>0 "
           "union all select 2, ctrl_id, ctrl_mode, status_id, null, null, null from state_c where ctrl_id" + ids;
}

// The plain sums miss a swap: sections 1 and 2 in sectors 5 and 6 total 11 either way, but the
// products give 17 before and 16 after. With no sections the count is 0 and the sums are null.
QString SectionSetSql()
{
    // The products are taken modulo a prime so the sums stay within a
    // bigint whatever the ids.
    return "select count(*), sum(s.section_id), sum(s.tsection_id),"
           " sum(mod(cast(s.section_id as bigint) * s.section_id, 2147483629)),"
           " sum(mod(cast(s.section_id as bigint) * s.tsection_id, 2147483629))"
           " from sections s where s.section_id>0";
}

TStateReads::TStateReads() = default;
TStateReads::~TStateReads() = default;

void TStateReads::walk(const QString& sql, const dbkit::Params& params,
                       const std::function<void(const dbkit::Query&)>& row)
{
    // A statement not seen before gets a null entry here, filled just below. The row callback must
    // not call walk again: the same SQL would restart the query being read, and a new one may move
    // the entry q refers to.
    auto& q = queries_[sql];
    if (!q) {
        q = std::make_shared<dbkit::Query>(DM->IBDB, DM->trRead);
        q->setSql(sql);
    }
    // Closes the cursor even when the callback throws, so the next call finds the query ready for
    // new parameters.
    const auto closer = qScopeGuard([&q] { q->close(); });
    q->params() = params;
    for (q->open(); !q->eof(); q->next())
        row(*q);
}
