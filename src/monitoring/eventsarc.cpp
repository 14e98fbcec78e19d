/*
 * Lists a period's events from one chosen table, live or archived, with the names that held when
 * each event happened. A refresh runs through bbRefreshClick: ReadFilter gathers the panel into a
 * filter, EventsArcQuery turns it into a statement with bound values, and OpenJournal runs that
 * for the grid. Activation, a change of table and Enter in the trees or combos all end in this
 * refresh. IsEventTableName screens both the tables offered and the table queried, since the name
 * is pasted into the SQL as text.
 */
#include "eventsarc.h"

#include "Sql.h"
#include "CheckTree.h"
#include "ComboValues.h"
#include "EnterKey.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "Error.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "Query.h"
#include "TimeEdit.h"
#include "Transaction.h"
#include "fmDM.h"
#include "activation.h"
#include "formactions.h"
#include "formhelpers.h"
#include "globalex.h"
#include "journalkit.h"
#include "operlog.h"
#include "personnel.h"
#include "registry.h"
#include "session.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>

TfmEventsArc* fmEventsArc = nullptr;

namespace {

// The version of a history table valid at `bound`: the latest one written
// not after it.
QString historyJoin(const QString& table, const QString& alias, const QString& on, const QString& bound,
                    const QString& keyMatch)
{
    // The subquery finds the newest date_record not after the bound for this key, and the join
    // takes the row bearing it: with versions of 1, 5 and 9 March, an event of 6 March gets that
    // of 5 March. Being a left join, it keeps an event that has no version old enough, with empty
    // names.
    return " left join " + table + " " + alias + " on " + on + " " + " and " + alias +
           ".date_record=(select max(t1.date_record) from " + table + " t1 where " + " t1.date_record<=" + bound +
           " and " + keyMatch + ") ";
}

} // namespace

bool IsEventTableName(const QString& table)
{
    // Anchored at both ends, the pattern takes EVENT_LOG_2024_01_31 but not EVENT_LOG_OLD. It
    // checks only where the digits stand, not whether they make a real date.
    static const QRegularExpression name("^EVENT_LOG(_[0-9]{4}_[0-9]{2}_[0-9]{2})?$",
                                          QRegularExpression::CaseInsensitiveOption);
    return name.match(table).hasMatch();
}

QList<QPair<QString, QString>> EventTables(dbkit::Database& db)
{
    QList<QPair<QString, QString>> tables;
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
    dbkit::Query q(db, tr);
    // This is a coarse first cut without views and system tables; the exact test of the name
    // follows in the loop. The order puts EVENT_LOG before its dated tables, and the constructor
    // selects the first entry.
    q.setSql("select trim(rdb$relation_name) from rdb$relations "
             " where rdb$relation_name containing 'EVENT_LOG' and coalesce(rdb$system_flag,0)=0 "
             " and rdb$view_blr is null order by rdb$relation_name");
    for (q.open(); !q.eof(); q.next()) {
        const QString name = q.value(0).toString().trimmed().toUpper();
        // Other tables whose names hold the word (the security journal
        // among them) are not this journal's.
        if (!IsEventTableName(name))
            continue;
        // Nine characters are the length of EVENT_LOG, so EVENT_LOG_2024_01_31 leaves _2024_01_31,
        // underscore included, for the caption.
        tables << qMakePair(name == "EVENT_LOG" ? QString("Текущие события") : "Архив от " + name.mid(9), name);
    }
    q.close();
    tr.commit();
    return tables;
}

TEventsArcQuery EventsArcQuery(const TEventsArcFilter& f)
{
    if (!IsEventTableName(f.table))
        throw dbkit::DbError("Таблица событий " + f.table + " не найдена.");
    TEventsArcQuery r;
    QString q = "select e.log_id, e.user_id, e.token_id, e.reader_id, r.ctrl_id, c.ctrl_name, e.event_date, "
                "e.event_code,  u.user_fam||' '||u.user_name||' '||u.user_sname user_name, t.token_code_number, "
                "r.description,  case when(r.reader_type=3) then ev.name_t when(r.reader_type=4) then ev.name_sh "
                "else ev.name end event_name,  e.date_record, f.firm_name  from ";
    q += f.table + " e ";
    // The order of these joins matters: the firm is found through the user's row and the
    // controller through the access point's, so u must precede f, and r must precede c.
    q += historyJoin("users_h", "u", "e.user_id=u.user_id", "e.event_date", "e.user_id=t1.user_id");
    q += historyJoin("tokens_h", "t", "e.token_id=t.token_id", "e.event_date", "e.token_id=t1.token_id");
    // The firm's version is the one valid when the person's version was written, not at the event:
    // a firm row written between the two is not used.
    q += historyJoin("firms_h", "f", "u.firm_id=f.firm_id", "u.date_record", "u.firm_id=t1.firm_id");
    q += historyJoin("readers_h", "r", "e.reader_id=r.reader_id", "e.event_date", "r.reader_id=t1.reader_id");
    q += historyJoin("controllers_h", "c", "c.ctrl_id=r.ctrl_id", "e.event_date", "c.ctrl_id=t1.ctrl_id");
    q += " left join event_codes ev on e.event_code=ev.event_code ";
    q += " where e.event_date >=:date_from and e.event_date <=:date_to";
    r.params.set("date_from", f.begin);
    r.params.set("date_to", f.end);
    q += Sql::idIn("u.user_id", f.userIds, r.params, "user", Sql::IfNoIds::MatchAll) + " ";
    if (!f.peopleScope.isEmpty())
        q += " and " + f.peopleScope;
    if (!f.tokenCode.isEmpty()) {
        // The code is looked up in the tokens table and the events are matched by token id, so an
        // event is found even when the version joined to it shows another code.
        q += " and t.token_id=any (select token_id from tokens where token_code_number=:token_code)";
        r.params.set("token_code", f.tokenCode);
    }
    q += Sql::idIn("e.event_code", f.eventCodes, r.params, "code", Sql::IfNoIds::MatchAll);
    q += Sql::idIn("e.ctrl_id", f.ctrlIds, r.params, "ctrl", Sql::IfNoIds::MatchAll);
    q += Sql::idIn("e.reader_id", f.readerIds, r.params, "reader", Sql::IfNoIds::MatchAll);
    q += Sql::idIn("e.dev_id", f.devIds, r.params, "dev", Sql::IfNoIds::MatchAll);
    q += " order by e.event_date desc";
    r.sql = q;
    return r;
}

// ---------------------------------------------------------------- window

TfmEventsArc::TfmEventsArc(QWidget* parent)
    : TEventJournal({"fmEventsArc", "Архив событий", "document-open-recent", "gr_events_arc", "Архивные события",
                     "Сохранить код ключа в буфер обмена", 1},
                    parent)
{
    // This call belongs here and not in the base constructor: only now does a virtual call reach
    // this class's addPeriodFields, which creates cbTable and the period fields used below.
    buildJournal({{"EVENT_DATE", "Время (ctrl)", 130},
                  {"DATE_RECORD", "Время (БД)", 130},
                  {"DESCRIPTION", "Точка доступа", 120},
                  {"TOKEN_CODE_NUMBER", "Код жетона", 130},
                  {"USER_NAME", "Пользователь", 180},
                  {"EVENT_NAME", "Событие", 180},
                  {"CTRL_NAME", "Контроллер", 120},
                  {"FIRM_NAME", "Фирма", 100}},
                 {{"event_date", "Время (ctrl)"},
                  {"date_record", "Время (БД)"},
                  {"token_code_number", "Код жетона"},
                  {"ctrl_name", "Контроллер"},
                  {"description", "Точка доступа"},
                  {"user_name", "Пользователь"},
                  {"event_name", "Событие"},
                  {"firm_name", "Фирма"}});
    // The person's card is the employee window's editor: its edit right.
    cardActions = new TFormActions(this, "fmUsers");
    cardActions->bindActivation(RzDBGrid1, cardActions->add("RzDBGrid1DblClick", "Карточка сотрудника",
                                                            TFuncFlag::Update, [this] { RzDBGrid1DblClick(); }));
    // Another table has its own kinds in use: the kinds are chosen afresh.
    ConnectGuarded(cbTable, &QComboBox::activated, this, [this] {
        cbUsersEventChange();
        bbRefreshClick();
    });
    // Enter in a tree or in either combo re-reads the list as well.
    for (QWidget* w : std::initializer_list<QWidget*>{tvUsers, tvEvent, tvReaders, cbUsersEvent, cbTable})
        w->installEventFilter(this);
    frxReport1 = EventListReport({{"event_date", "Время"},
                                  {"token_code_number", "Жетон"},
                                  {"user_name", "Пользователь"},
                                  {"description", "Считыватель"},
                                  {"date_record", "Время (БД)"},
                                  {"ctrl_name", "Контроллер"},
                                  {"firm_name", "Фирма"},
                                  {"event_name", "Событие"}});

    // FormCreate: the tables, then the period from the day before yesterday
    // to now.
    for (const auto& [caption, table] : EventTables(DM->IBDB))
        cbTable->addValue(caption, table);
    // Setting the index from code does not emit activated, so no query runs yet; the first read
    // comes with FormActivate. With no tables the combo stays empty and ReadFilter returns false.
    if (cbTable->count() > 0)
        cbTable->setCurrentIndex(0);
    // The clock is read once, so both ends agree even around midnight. Opened on 10 March at
    // 14:25:37, the period runs from 8 March 00:00:00 to 10 March 14:25:37.
    const QDateTime now = QDateTime::currentDateTime();
    bDate->setDate(now.date().addDays(-2));
    bTime->setTime(QTime(0, 0, 0));
    eDate->setDate(now.date());
    eTime->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmEventsArc::~TfmEventsArc()
{
    if (fmEventsArc == this)
        fmEventsArc = nullptr;
}

int TfmEventsArc::addPeriodFields(QGroupBox* period, QGridLayout* pg)
{
    cbTable = new TComboValues(period);
    cbTable->setObjectName("cbTable");
    pg->addWidget(cbTable, 0, 0, 1, 3);
    AddPeriodFields(period, pg, 1, true, bDate, bTime, eDate, eTime);
    return 3;
}

bool TfmEventsArc::eventFilter(QObject* watched, QEvent* e)
{
    if (IsEnterPress(e)) {
        bbRefreshClick();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfmEventsArc::FormActivate()
{
    // A failure to set the buttons is only logged, so that the list is still read below.
    try {
        SetVisButtons();
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
    }
    bbRefreshClick();
}

bool TfmEventsArc::ReadFilter(TEventsArcFilter& f)
{
    f = {};
    f.table = cbTable->currentValue();
    if (f.table.isEmpty())
        return false;
    if (!ReadPeriod({bDate, bTime, eDate, eTime}, f.begin, f.end, "Уточните период!", MessageKind::Warning,
                    true)) {
        // An empty or broken field is where the operator goes on.
        if (!f.begin.isValid())
            bDate->setFocus();
        return false;
    }
    if (!readTokenCode(f.tokenCode))
        return false;
    readTrees(f);
    return true;
}

void TfmEventsArc::bbRefreshClick()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    // The flag is cleared by a destructor so that the early return on an unusable filter, and an
    // exception too, release it. Left set, it would make every later refresh return at once.
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{refreshing_};

    TEventsArcFilter f;
    try {
        if (!ReadFilter(f))
            return;
        const TEventsArcQuery q = EventsArcQuery(f);
        OpenJournal(quEvents, RzDBGrid1, q.sql, q.params);
    } catch (const dbkit::DbError& e) {
        ReportReadFailure(this, "Не удается прочитать список событий.", e.message());
    }
    // This also runs after a failed read, when a data set that is not open counts as 0.
    laCount->setText(QString("Число событий: %1").arg(quEvents->isOpen() ? quEvents->rowCount() : 0));
}

void TfmEventsArc::RzDBGrid1DblClick()
{
    if (!quEvents->isOpen() || quEvents->rowCount() == 0 || quEvents->eof())
        return;
    // An event without a person, its user_id null or 0, has no card to open.
    const QVariant user = quEvents->field("user_id");
    if (user.isNull() || user.toInt() == 0)
        return;
    ShowEdUserForm(user.toInt());
}

void ShowEventsArcForm()
{
    if (!fmEventsArc)
        fmEventsArc = new TfmEventsArc;
    AddOperLog(olAction, "Просмотр формы СОБЫТИЯ", WorkstationName);
    ShowAsMdiChild(fmEventsArc);
    NotifyWindowShown(fmEventsArc->objectName());
}
