// The statements of the workstation that name the database's indexes in a
// hand-written PLAN: each must prepare and run on the shipped schema. Values
// the windows paste in are written here as literals; the journal's text is
// built the way the journal builds it.
#include "DbFixture.h"

namespace {

// Controller 5 with channel 50 and loop 51; employee 10 with token 100 and
// two passes.
struct Plans : DbFixture {
    // The two passes make up the whole journal here, and they are why most cases expect 2 rows.
    // They are written last so that each finds controller, channel, token and employee already
    // present; the filters on user 10 and token 100 depend on those links.
    void SetUp() override
    {
        addLine(1);
        addController(5, 1, 1);
        addReader(5, 0);
        addDevice(51, 5, 1);
        addUser(10, "Петров");
        addToken(100, "0000000012345601", 10);
        for (const char* at : {"2012-03-26 09:00:00", "2012-03-26 18:00:00"})
            exec("execute procedure pr_write_event(:at, '0000000012345601', 1, 5, 0)", P({{"at", QString(at)}}));
    }
    // Fetches the whole result, so a statement has to run to its end and not merely prepare.
    int rowCount(const QString& sql) { return int(rows(sql).size()); }
};

// The event journal's filter panel.
struct JournalFilter {
    // True takes the newest 30 events by log_id, false takes a period. It selects the leading
    // index and the sort order as well as the condition.
    bool last = true;
    // Read when last is false: the period is then compared with date_record instead of event_date.
    bool dbTime = false;
    // The declaration order matters, because the test fills this struct by position. A new flag in
    // the middle would silently shift the meaning of the existing filter rows.
    bool kinds = false, people = false, token = false, ctrls = false, readers = false, loops = false;
};

// Builds the statement in two strings that grow side by side: q holds the select and its
// conditions, p the PLAN. They are joined at the end because Firebird expects PLAN after WHERE and
// before ORDER BY. A filter that adds an index must change both strings, or the plan no longer
// fits the conditions.
QString journalSql(const JournalFilter& f)
{
    QString q = "select ";
    if (f.last)
        q += " first 30";
    // The joins are inner, so an event whose id has no match drops out of the list; an event with
    // dev_id 0 needs a devices row with id 0 to be shown. The closing "is not null" condition lets
    // each filter begin with " and".
    q += " e.log_id, e.user_id, e.token_id, e.reader_id, r.ctrl_id, c.ctrl_name, e.event_date, e.event_code, "
         " u.user_fam||' '||u.user_name||' '||u.user_sname user_name, t.token_code_card, t.token_code_number, "
         " case when(e.dev_id=0) then r.description else d.dev_name end description, "
         " case when(r.reader_type=3) then ev.name_t when(r.reader_type=4) then ev.name_sh else ev.name end "
         "event_name, "
         " e.date_record, f.firm_name, case when(r.reader_type=3) then 'турникет' when(r.reader_type=4) then "
         "'шлагбаум' when(r.reader_type=5) then '' else 'дверь' end rtype_name "
         " from event_log e "
         " join users u on e.user_id=u.user_id join tokens t on e.token_id=t.token_id "
         " join firms f on u.firm_id=f.firm_id "
         " join readers r on e.reader_id=r.reader_id join controllers c on e.ctrl_id=c.ctrl_id "
         " join devices d on e.dev_id=d.dev_id "
         " join event_codes ev on e.event_code=ev.event_code "
         " where e.log_id is not null";
    // The plan is kept apart until all filters are known, since their indexes go inside the entry
    // for E, ahead of the other tables.
    QString p;
    // The ORDER index must agree with the ORDER BY chosen on return: I_EVENT_LOGIDDESC goes with
    // log_id desc, I_EVENT_CDATEDESC with event_date desc. Firebird rejects a plan whose index
    // cannot deliver the requested order.
    if (f.last) {
        p = " PLAN JOIN ((E ORDER I_EVENT_LOGIDDESC ";
    } else {
        // Only the compared column changes with dbTime; the index and the sort stay on event_date.
        // The week below contains both passes of 26 March by event_date, but the test expects 0
        // rows by date_record.
        const QString col = f.dbTime ? "e.date_record" : "e.event_date";
        q += " and " + col + " >='2012-3-20 0:00:00'" + " and " + col + " <='2012-3-27 23:59:59'";
        p = " PLAN JOIN ((E ORDER I_EVENT_CDATEDESC ";
    }
    // Each filter's condition and the foreign-key index it adds to the plan.
    const struct {
        bool on;
        const char* condition;
        const char* index;
    } filters[] = {
        {f.kinds, " and e.event_code in ('1','2','3')", "FK_EVENT_CODE"},
        {f.people, " and e.user_id in (10) ", "FK_EVENT_USER"},
        {f.token, " and e.token_id in (100)", "FK_EVENT_TOKEN"},
        {f.ctrls, " and e.ctrl_id in (5)", "FK_EVENT_CTRL"},
    };
    // Tells whether " index (" has been opened, so that the first active filter opens it and the
    // code after the loop knows whether to close it.
    bool list = false;
    for (const auto& filter : filters) {
        if (!filter.on)
            continue;
        q += filter.condition;
        // With kinds and people on, p gains " index (FK_EVENT_CODE,FK_EVENT_USER,". The chop below
        // removes the last comma and adds the parenthesis, giving " index
        // (FK_EVENT_CODE,FK_EVENT_USER)".
        p += QString(list ? "" : " index (") + filter.index + ",";
        list = true;
    }
    // Channels and loops narrow the rows without adding an index, so the plan text stays the same
    // for them.
    if (f.readers)
        q += " and e.reader_id in (0,50)";
    if (f.loops)
        q += " and e.dev_id in (0,51)";
    // With no indexed filter nothing was opened, and chopping would eat a character of the plan
    // itself.
    if (list) {
        p.chop(1);
        p += ")";
    }
    // The first parenthesis closes the inner one opened before E, the last one closes the JOIN.
    // Firebird wants each table of the query named in its plan by alias, so a new join in q needs
    // an entry here.
    p += "), EV INDEX (PK_EVENT_CODES), C INDEX (PK_CONTROLLERS), D INDEX (PK_DEVICES), R INDEX (PK_READERS), "
         "T INDEX (PK_TOKENS), U INDEX (PK_USERS), F INDEX (PK_FIRMS)) ";
    return q + p + (f.last ? " order by e.log_id desc " : " order by e.event_date desc");
}

// %1 is the place for a scope condition, filled with arg(): either an empty string or text that
// starts with " and". E is walked in descending log_id order while FK_EVENT_CTRL narrows it to
// controller 5. The tables inside a scope's sub-select are not part of this plan.
const QString kControllerEvents =
    " select first 30 e.log_id, e.event_date, e.event_code,  case when(r.reader_type=3) then ev.name_t "
    "when(r.reader_type=4) then ev.name_sh else ev.name end event_name,  u.user_fam||' '||u.user_name||' '||"
    "u.user_sname user_name,  e.date_record, t.token_code_card, t.token_code_number, r.description, d.dev_name  "
    "from event_log e  join readers r on e.reader_id=r.reader_id  join devices d on e.dev_id=d.dev_id  join users u "
    "on e.user_id=u.user_id  join event_codes ev on e.event_code=ev.event_code  join tokens t on e.token_id=t.token_id "
    " where e.ctrl_id =5 %1 PLAN JOIN (E ORDER I_EVENT_LOGIDDESC INDEX (FK_EVENT_CTRL), R INDEX (pk_readers),  D INDEX "
    "(pk_devices),  ev index (pk_event_codes), u index (pk_users), t index (pk_tokens))  order by e.log_id desc ";

// Ends inside an open "in (", so it becomes a statement once a list of channel ids and
// kPassPanelTail follow. The joins are inner: an employee without a matching photo, firm,
// department or position row would not appear.
const QString kPassPanelInner =
    "select first 5 e.log_id, e.event_date, ph.photo,  c.ctrl_name||' '||r.description ctrl_name,  "
    "u.user_fam||' '||u.user_name||' '||u.user_sname user_name,  case when(r.reader_type=3) then ev.name_t "
    "when(r.reader_type=4) then ev.name_sh else ev.name end event_name,  f.firm_name||' '||d.dep_name dep_name, "
    "p.pos_name  from event_log e  join users u on e.user_id=u.user_id  join readers r on e.reader_id=r.reader_id  "
    "join controllers c  on r.ctrl_id=c.ctrl_id join event_codes ev on e.event_code=ev.event_code  join photoes ph on "
    "u.photo_id=ph.photo_id  join firms f on u.firm_id=f.firm_id join departments d on u.dep_id=d.dep_id  join "
    "positions p on u.pos_id=p.pos_id where e.reader_id in (";
// Differs from the inner form in its left joins to photoes, firms, departments and positions,
// which keep a pass even when those rows are missing. The aliases have to stay the same in both,
// since they share one plan.
const QString kPassPanelOuter =
    "select first 5 e.log_id, e.event_date, ph.photo,  c.ctrl_name||' '||r.description ctrl_name,  "
    "u.user_fam||' '||u.user_name||' '||u.user_sname user_name,  case when(r.reader_type=3) then ev.name_t "
    "when(r.reader_type=4) then ev.name_sh else ev.name end event_name,  f.firm_name||' '||d.dep_name dep_name, "
    "p.pos_name  from event_log e  join users u on e.user_id=u.user_id  join readers r on e.reader_id=r.reader_id  "
    "join controllers c  on r.ctrl_id=c.ctrl_id  join event_codes ev on e.event_code=ev.event_code  left join "
    "photoes ph on u.photo_id=ph.photo_id  left join firms f on u.firm_id=f.firm_id left join departments d on "
    "u.dep_id=d.dep_id  left join positions p on u.pos_id=p.pos_id where e.reader_id in (";
// Starts with the parenthesis that closes the channel list, which must hold at least one id. The
// fixture's passes have event code 1, which is in the accepted list.
const QString kPassPanelTail =
    ")  and e.event_code in (1,2,3,4,5,33,34)  PLAN JOIN (E ORDER I_EVENT_LOGIDDESC, R INDEX (pk_readers), C INDEX "
    "(pk_controllers), ev index (pk_event_codes),  u index (pk_users), f index (pk_firms), d index (pk_departments), "
    "p index (pk_positions), ph index (pk_photoes))  order by e.log_id desc ";

} // namespace

// Collects fixed statements and generated journal statements into one list and runs them all in
// the same loop. A renamed or dropped index makes the statement fail to prepare, and the row count
// also catches a text that runs but selects the wrong events.
TEST_F(Plans, EveryHandWrittenPlanPreparesAndRuns)
{
    // The scope cases read oper_dep for prof_id 1. Without this row their sub-selects would be
    // empty and those cases would return 0 rows instead of 2; the zeros match the firm and
    // department of employee 10.
    exec("insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (1, 0, 0, 0)");
    struct Case {
        QString what;
        QString sql;
        int rows;
    };
    std::vector<Case> cases = {
        {"employee's passes",
         "select first 30 e.event_date, e.event_code, ev.name event_name,  c.ctrl_name, r.description, e.date_record, "
         "t.token_code_card, t.token_code_number from event_log e left join readers r on e.reader_id=r.reader_id left "
         "join tokens t on e.token_id=t.token_id left join controllers c on c.ctrl_id=r.ctrl_id left join event_codes "
         "ev on e.event_code=ev.event_code where e.user_id = 10 PLAN JOIN (E ORDER I_EVENT_LOGIDDESC INDEX "
         "(FK_EVENT_USER), R INDEX (pk_readers), C INDEX (pk_controllers), ev index (pk_event_codes), t index "
         "(pk_tokens)) order by e.log_id desc",
         2},
        {"controller's last events", kControllerEvents.arg(""), 2},
        // The building scope as the controller window should build it: the
        // text it is given lacks the closing parenthesis of "=any(".
        {"controller's last events, building scope",
         kControllerEvents.arg(" and u.firm_id =any(select firm_id from firms where build_id in  (select build_id "
                               "from oper_dep where prof_id=1))"),
         2},
        {"controller's last events, firm scope",
         kControllerEvents.arg(" and u.firm_id =any(select firm_id from oper_dep where prof_id=1)"), 2},
        {"controller's last events, department scope",
         kControllerEvents.arg(" and u.dep_id =any(select dep_id from oper_dep where prof_id=1)"), 2},
        {"pass monitor, first panel", kPassPanelInner + "50,51" + kPassPanelTail, 2},
        {"pass monitor, other panels", kPassPanelOuter + "50" + kPassPanelTail, 2},
    };
    struct Filter {
        const char* what;
        JournalFilter f;
        int rows;
    };
    // Values fill JournalFilter in declaration order and the rest keep their defaults. So {true,
    // false, true, true} is last, not dbTime, kinds and people, while {false} merely switches to
    // the period.
    const Filter filters[] = {
        {"last N", {}, 2},
        {"last N, kinds and people", {true, false, true, true}, 2},
        {"last N, every filter", {true, false, true, true, true, true, true, true}, 2},
        {"last N, token only", {true, false, false, false, true}, 2},
        {"last N, controllers and loops", {true, false, false, false, false, true, false, true}, 2},
        {"period", {false}, 2},
        {"period by database time", {false, true}, 0},
        {"period, people and controllers", {false, false, false, true, false, true}, 2},
        {"period, every filter", {false, false, true, true, true, true, true, true}, 2},
    };
    for (const Filter& f : filters)
        cases.push_back({QString("journal: ") + f.what, journalSql(f.f), f.rows});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // Caught inside the loop so that one rejected plan fails its own case and the others still
        // run.
        try {
            EXPECT_EQ(rowCount(c.sql), c.rows);
        } catch (const dbkit::DbError& e) {
            // Prints the statement too, because the journal's text is assembled at run time and
            // cannot be found whole in the source.
            ADD_FAILURE() << e.message().toStdString() << "\n" << c.sql.toStdString();
        }
    }
}
