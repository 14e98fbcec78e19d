#include "peoplesql.h"

#include "filtersql.h"
#include "scopes.h"

#include "Sql.h"

namespace {

// The employee's columns; the picture itself is read for the current row
// only, so that a list of thousands does not carry every photo.
const QString UserColumns = QStringLiteral(
    "select u.user_id, u.user_name, u.user_sname, u.user_fam, u.user_birthdate, u.passport, u.phone, u.address, "
    "u.firm_id, f.firm_name, u.dep_id, d.dep_name, e.name exec_name, u.pos_id, u.sex, u.first_date, u.email, "
    "p.pos_name, u.notes, upper(u.visitor) visitor, u.sign, s.sign_name, ue.exec_id, u.tabnum, u.photo_id, "
    "f.photo_id photof_id ");

// Left joins throughout: an employee whose firm, department, position,
// status or schedule row went missing is still an employee to be found.
const QString UserJoins = QStringLiteral(
    " from users u left join firms f on u.firm_id=f.firm_id left join departments d on u.dep_id=d.dep_id "
    "left join positions p on u.pos_id=p.pos_id left join user_signs s on u.sign=s.sign_id "
    "left join user_exec ue on ue.user_id=u.user_id and ue.begin_action=(select max(t1.begin_action) from "
    "user_exec t1 where t1.begin_action<=current_timestamp and ue.user_id=t1.user_id) "
    "left join workmask e on ue.exec_id=e.exec_id ");

const QString VisitorSelect = QStringLiteral(
    "SELECT first 200 u.user_id, u.user_name,u.user_sname, u.user_fam, u.passport, u.phone, u.address, u.firm_id, "
    "f.firm_name, u.dep_id, d.dep_name,  u.sex, u.email, u.notes, u.tabnum, t.token_id, t.profile_id, "
    "t.token_code_card,  t.token_code_mix, t.token_code_number, t.blocked,  t.beg_date, t.end_date, t.give_date, "
    "t.flag, cast(case when(t.flag='Y') then 'ожидание'  when(t.flag='P') then 'с ошибками' when(t.flag='F') then "
    "'не записано' else ' ' end as varchar(20)) the_flag, t.token_stat_id, p.profile_name, ttt.token_stat_name  "
    "from users u left join firms f on u.firm_id=f.firm_id left join departments d on u.dep_id=d.dep_id  left join "
    "tokens t on u.user_id=t.user_id left join profiles p on t.profile_id=p.profile_id  left join token_status ttt "
    "on t.token_stat_id=ttt.token_stat_id  where u.visitor='Y' ");

// The name, firm and department conditions both lists start with; the
// middle name is bound as `otchName`.
void addPersonFilter(QString& where, dbkit::Params& params, const TPersonFilter& f, const QString& otchName)
{
    AddContainsFilter(where, params, "u.user_fam", "fam", f.fam);
    AddContainsFilter(where, params, "u.user_name", "name", f.name);
    AddContainsFilter(where, params, "u.user_sname", otchName, f.otch);
    AddChoiceFilter(where, params, "u.firm_id", f.firmId, "f.firm_name", "firm_name", f.firmText);
    AddChoiceFilter(where, params, "u.dep_id", f.depId, "d.dep_name", "dep_name", f.depText);
}

} // namespace

TUserListQuery UsersListQuery(const TUserFilter& f)
{
    TUserListQuery q;
    QString where = " where u.user_id>0 and upper(u.visitor)='N' ";
    addPersonFilter(where, q.params, f, "sname");
    if (f.signId >= 0) {
        where += " and u.sign=:sign";
        q.params.set("sign", f.signId);
    }
    if (f.profileId >= 0) {
        where += " and u.user_id in (select user_id from tokens where profile_id=:profile_id) ";
        q.params.set("profile_id", f.profileId);
    }
    const QString tabnum = f.tabnum.trimmed();
    if (!tabnum.isEmpty()) {
        bool number = false;
        const int value = tabnum.toInt(&number);
        // A personnel number is a number: anything else names nobody.
        if (number) {
            where += " and u.tabnum=:tabnum";
            q.params.set("tabnum", value);
        } else {
            where += " and 1=0";
        }
    }
    // The scope comes last and is joined by "and" to bound values only, so
    // nothing typed can widen it.
    where += ScopeFilter(TScopeList::People, "u");
    q.sql = UserColumns + UserJoins + where + " order by u.user_fam, u.user_name";
    // Only the firm and the department can take part in the filter.
    q.countSql = "select count(*) from users u left join firms f on u.firm_id=f.firm_id left join departments d on "
                 "u.dep_id=d.dep_id " +
                 where;
    return q;
}

QString UserRowRefreshSql()
{
    return UserColumns + UserJoins + " where u.user_id=:user_id";
}

QString TokenPeriodColumn()
{
    return Sql::varcharAs("iif(t.beg_date is null, '', " + Sql::dayMinuteText("t.beg_date") +
                              " || ' - ' || coalesce(" + Sql::dayMinuteText("t.end_date") + ", ''))",
                          40, "period");
}

QString UserTokensSql(const QString& where)
{
    const auto text = Sql::varcharAs;
    return "select t.*, " +
           TokenPeriodColumn() + ", " +
           text("case t.one_time when 'Y' then 'разовый (' || coalesce(z.zone_name, '') || ')' "
                "when 'T' then 'временный' else 'постоянный' end",
                120, "zone_name") +
           ", " + text("iif(t.token_type_id=0, 'DS1990A', 'Wiegand-26')", 12, "token_type_name") + ", " +
           text("case t.flag when 'Y' then 'ожидание' when 'P' then 'с ошибками' when 'F' then 'не записано' "
                "else ' ' end",
                20, "the_flag") +
           ", " +
           text("iif(t.blocked='Y', 'заблокирован ' || coalesce(" + Sql::dayMinuteText("t.block_beg_date") +
                    ", '') || ' по ' || coalesce(" + Sql::dayMinuteText("t.block_end_date") +
                    ", '') || ' ' || coalesce(t.cause_block, ''), ' ')",
                300, "block") +
           ", " + text("iif(t.legal='N', 'сторонний ', ' ')", 12, "the_legal") +
           ", p.profile_name, ttt.token_stat_name from tokens t left join profiles p on t.profile_id=p.profile_id "
           "left join token_status ttt on t.token_stat_id=ttt.token_stat_id left join zones z on "
           "t.one_time_zone=z.zone_id " +
           where;
}

QString UserEventsSql()
{
    return "select first 30 e.log_id, e.event_date, e.event_code, ev.name event_name, c.ctrl_name, r.description, "
           "e.date_record, t.token_code_card, t.token_code_number from event_log e left join readers r on "
           "e.reader_id=r.reader_id left join tokens t on e.token_id=t.token_id left join controllers c on "
           "c.ctrl_id=r.ctrl_id left join event_codes ev on e.event_code=ev.event_code where e.user_id = :mas_user_id" +
           ScopeFilter(TScopeList::Readers, "r") + " order by e.log_id desc";
}

TVisitorListQuery VisitorsListQuery(const TVisitorFilter& f)
{
    TVisitorListQuery q;
    QString where;
    addPersonFilter(where, q.params, f, "otch");
    AddContainsFilter(where, q.params, "u.passport", "passport", f.passport);
    if (f.issued)
        where += " and t.user_id>0 ";
    if (f.requests)
        where += " and u.sign=4 ";
    // The scope comes last and stands on its own: no filter text reaches
    // the statement, so none can undo it.
    where += ScopeFilter(TScopeList::People, "u");
    q.sql = VisitorSelect + where + " order by 4";
    return q;
}

QString VisitorRowRefreshSql()
{
    // The same columns as the list, so that a re-read row shows as before.
    return VisitorSelect + " and u.user_id=:user_id";
}

QString VisitorEventsSql()
{
    return "select first 20 e.log_id, e.event_date, e.event_code,  case when(r.reader_type=3) then ev.name_t "
           "when(r.reader_type=4) then ev.name_sh else ev.name end event_name,  c.ctrl_name, r.description, "
           "e.date_record, t.token_code_number, t.blocked  from event_log e left join readers r on "
           "e.reader_id=r.reader_id left join tokens t on e.token_id=t.token_id  left join controllers c on "
           "c.ctrl_id=r.ctrl_id left join event_codes ev on e.event_code=ev.event_code where e.user_id=:user_id" +
           ScopeFilter(TScopeList::Readers, "r") + " order by e.log_id desc";
}
