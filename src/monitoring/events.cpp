#include "events.h"

#include "Sql.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Error.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "GridReport.h"
#include "fmDM.h"
#include "formactions.h"
#include "formhelpers.h"
#include "globalex.h"
#include "journalkit.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

TfmEvents* fmEvents = nullptr;

namespace {

// Rows read at a time: a period of millions of events is read as the
// operator scrolls, never all at once.
constexpr int kEventsFetchBlock = 256;
// The most events one list holds, whatever the period: memory stays bounded,
// and the operator is told to narrow the filter.
constexpr int kMaxRows = 1000000;

// The event table alone: the names come from TEventTexts, so that the
// journal reads a row per event and no joined row of six tables.
const char* const kEventsSelect = " e.log_id, e.user_id, e.token_id, e.reader_id, e.ctrl_id, e.dev_id, e.event_date, "
                                  "e.event_code, e.date_record from event_log e where e.log_id is not null";

// The conditions of the filters that name an index of their own, and that
// index in the plan's list.
void addIndexedFilters(QString& q, QString& p, dbkit::Params& params, const TEventsFilter& f, bool withIndexes)
{
    bool list = false;
    const auto index = [&](const char* name) {
        if (!withIndexes)
            return;
        p += QString(list ? "" : " index (") + name + ",";
        list = true;
    };
    if (!f.eventCodes.isEmpty()) {
        q += Sql::idIn("e.event_code", f.eventCodes, params, "code", Sql::IfNoIds::MatchAll);
        index("FK_EVENT_CODE");
    }
    if (!f.userIds.isEmpty()) {
        q += Sql::idIn("e.user_id", f.userIds, params, "user", Sql::IfNoIds::MatchAll) + " ";
        index("FK_EVENT_USER");
    }
    if (f.tokenFilter) {
        if (f.tokenIds.isEmpty())
            q += " and e.token_id in (-1)";
        else
            q += Sql::idIn("e.token_id", f.tokenIds, params, "token", Sql::IfNoIds::MatchAll);
        index("FK_EVENT_TOKEN");
    }
    if (!f.ctrlIds.isEmpty()) {
        q += Sql::idIn("e.ctrl_id", f.ctrlIds, params, "ctrl", Sql::IfNoIds::MatchAll);
        index("FK_EVENT_CTRL");
    }
    if (!f.readerIds.isEmpty())
        q += Sql::idIn("e.reader_id", f.readerIds, params, "reader", Sql::IfNoIds::MatchAll);
    if (!f.devIds.isEmpty())
        q += Sql::idIn("e.dev_id", f.devIds, params, "dev", Sql::IfNoIds::MatchAll);
    if (!f.peopleScope.isEmpty())
        q += " and exists (select 1 from users u where u.user_id=e.user_id and " + f.peopleScope + ")";
    if (list) {
        p.chop(1);
        p += ")";
    }
}

// The newest events of the filter, walked down the key from the newest (or
// from the top of `settled`, and no further than its bottom).
TEventsQuery NewestEventsQuery(const TEventsFilter& f, const TLiveKeys* settled)
{
    TEventsQuery r;
    QString q = "select first (:last_count) ";
    r.params.set("last_count", std::max(f.lastCount, 0));
    q += kEventsSelect;
    if (settled)
        q += " and " + settled->settledCondition("e.log_id", r.params);
    QString p = " PLAN (E ORDER I_EVENT_LOGIDDESC ";
    addIndexedFilters(q, p, r.params, f, true);
    p += ") ";
    r.sql = q + p + " order by e.log_id desc ";
    return r;
}

} // namespace

TEventsQuery EventsQuery(const TEventsFilter& f)
{
    if (f.last)
        return NewestEventsQuery(f, nullptr);
    TEventsQuery r;
    const QString column = f.dbTime ? "e.date_record" : "e.event_date";
    QString where = " and " + column + " >=:date_from and " + column + " <=:date_to";
    r.params.set("date_from", f.begin);
    r.params.set("date_to", f.end);
    QString filters;
    addIndexedFilters(where, filters, r.params, f, true);
    // filters is " index (A,B)" or empty: the indexes of the other filters.
    const QString others = filters.isEmpty() ? QString() : filters.mid(filters.indexOf('(') + 1).chopped(1);
    // The period walks the index of the controller's time also for the
    // database's time, as the list is ordered by the former; the key after
    // the time makes the order total, so that the list read from its end
    // in the opposite order meets it row for row.
    r.sql = "select " + QString(kEventsSelect) + where + " PLAN (E ORDER I_EVENT_CDATEDESC " + filters +
            ") order by e.event_date desc, e.log_id desc";
    // By the database's time the period bounds neither walk: from the
    // oldest events the opposite order would pass the whole journal before
    // the period's, so such a list is read from its start only.
    if (!f.dbTime)
        r.reversed = "select " + QString(kEventsSelect) + where + " PLAN (E ORDER I_EVENT_CDATE " + filters +
                     ") order by e.event_date, e.log_id";
    // The count needs no order: the period's own index bounds it and the
    // other filters' indexes narrow it (a third faster than walking the
    // period in order: 0.5 against 0.75 s for a million events). It stops
    // past the most rows a list holds, so that a year of events is not
    // read through to tell that it is more than a list shows.
    r.count = "select count(*) from (select first (:paged_cap) 1 x from event_log e where e.log_id is not null" +
              where + " PLAN (E INDEX (" + (f.dbTime ? "I_EVENT_DATE" : "I_EVENT_CDATE") +
              (others.isEmpty() ? "" : "," + others) + ")))";
    return r;
}

TEventsQuery NewEventsQuery(const TEventsFilter& f, const TLiveKeys& come)
{
    TEventsQuery r;
    QString q = "select first (:last_count) ";
    r.params.set("last_count", std::max(f.lastCount, 0));
    q += kEventsSelect;
    const TLiveKeys runs = come.runsOnly();
    q += " and " + runs.condition("e.log_id", r.params);
    // Only the keys that came are read, each range through the key's index;
    // the other filters are checked on those rows instead of reading their
    // indexes through the whole journal at every pass.
    QString p = " PLAN SORT (E INDEX (" + runs.indexes("PK_EVENT_LOG") + ")";
    addIndexedFilters(q, p, r.params, f, false);
    p += ") ";
    r.sql = q + p + " order by e.log_id desc ";
    return r;
}

TEventsQuery SettledEventsQuery(const TEventsFilter& f, const TLiveKeys& come)
{
    return NewestEventsQuery(f, &come);
}

QList<int> TokenIdsOfCode(const QString& code)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select distinct token_id from tokens_h where token_code_number=:code");
    q.setParam("code", code);
    QList<int> ids;
    for (q.open(); !q.eof(); q.next())
        ids << q.value(0).toInt();
    q.close();
    return ids;
}

// ---------------------------------------------------------------- names

TEventTexts::TEventTexts() = default;
TEventTexts::~TEventTexts() = default;

void TEventTexts::clear()
{
    references_ = false;
    users_.clear();
    tokens_.clear();
    readers_.clear();
    devices_.clear();
    ctrls_.clear();
    kinds_.clear();
}

void TEventTexts::loadReferences()
{
    if (references_)
        return;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select reader_id, description, reader_type from readers");
    for (q.open(); !q.eof(); q.next())
        readers_.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toInt()});
    q.setSql("select dev_id, dev_name from devices");
    for (q.open(); !q.eof(); q.next())
        devices_.insert(q.value(0).toInt(), q.value(1).toString());
    q.setSql("select ctrl_id, ctrl_name from controllers");
    for (q.open(); !q.eof(); q.next())
        ctrls_.insert(q.value(0).toInt(), q.value(1).toString());
    q.setSql("select event_code, name, name_t, name_sh from event_codes");
    for (q.open(); !q.eof(); q.next())
        kinds_.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    q.close();
    references_ = true;
}

const TEventTexts::Person& TEventTexts::person(int id)
{
    auto it = users_.find(id);
    if (it != users_.end())
        return *it;
    if (!quUser) {
        quUser = std::make_unique<dbkit::Query>(DM->IBDB, DM->trRead);
        quUser->setSql("select u.user_fam||' '||u.user_name||' '||u.user_sname, f.firm_name from users u "
                       "left join firms f on u.firm_id=f.firm_id where u.user_id=:id");
    }
    Person p;
    quUser->setParam("id", id);
    quUser->open();
    // A person whose row is gone is kept as known and nameless.
    if (!quUser->eof())
        p = {quUser->value(0).toString(), quUser->value(1).toString()};
    quUser->close();
    return *users_.insert(id, p);
}

const TEventTexts::Token& TEventTexts::token(int id)
{
    auto it = tokens_.find(id);
    if (it != tokens_.end())
        return *it;
    if (!quToken) {
        quToken = std::make_unique<dbkit::Query>(DM->IBDB, DM->trRead);
        quToken->setSql("select token_code_card, token_code_number from tokens where token_id=:id");
    }
    Token t;
    quToken->setParam("id", id);
    quToken->open();
    if (!quToken->eof())
        t = {quToken->value(0).toString(), quToken->value(1).toString()};
    quToken->close();
    return *tokens_.insert(id, t);
}

QString TEventTexts::description(int readerId, int devId)
{
    loadReferences();
    return devId == 0 ? readers_.value(readerId).description : devices_.value(devId);
}

QString TEventTexts::eventName(int code, int readerId)
{
    loadReferences();
    const Kind k = kinds_.value(code);
    switch (readers_.value(readerId).type) {
    case 3:
        return k.nameT;
    case 4:
        return k.nameSh;
    default:
        return k.name;
    }
}

QString TEventTexts::ctrlName(int ctrlId)
{
    loadReferences();
    return ctrls_.value(ctrlId);
}

QString TEventTexts::rtypeName(int readerId)
{
    loadReferences();
    switch (readers_.value(readerId).type) {
    case 3:
        return QStringLiteral("турникет");
    case 4:
        return QStringLiteral("шлагбаум");
    case 5:
        return {};
    default:
        return QStringLiteral("дверь");
    }
}

// ---------------------------------------------------------------- window

TfmEvents::TfmEvents(QWidget* parent)
    : TEventJournal({"fmEvents", "События", "view-list-details", "gr_events", "События",
                     "Сохранить код ключа DS в буфер обмена", 0},
                    parent)
{
    quEvents->setFetchBlock(kEventsFetchBlock);
    quEvents->setFetchLimit(kMaxRows);
    ReportFetchFailures(quEvents, this, "Не удается дочитать список событий.");
    // Before the grid hears of a new list, so that its names are looked up
    // by the new list's columns.
    connect(quEvents, &dbkit::DataSet::reset, this, [this] {
        const dbkit::DataSet* ds = quEvents;
        col_ = {ds->indexOf("user_id"), ds->indexOf("token_id"), ds->indexOf("reader_id"),
                ds->indexOf("ctrl_id"),  ds->indexOf("dev_id"),   ds->indexOf("event_code")};
    });
    connect(quEvents, &dbkit::DataSet::rowsFetched, this, &TfmEvents::showCount);
    connect(quEvents, &dbkit::DataSet::rowsDropped, this, &TfmEvents::showCount);
    tmReadOn_ = AddReadOnTimer(this, [this] {
        if (shown_.last)
            RefreshNewEvents();
    });

    buildJournal({{"EVENT_DATE", "Время (ctrl)", 130},
                  {"DATE_RECORD", "Время (БД)", 130},
                  {"DESCRIPTION", "Устройство", 120},
                  {"TOKEN_CODE_CARD", "Код жетона", 80},
                  {"USER_NAME", "Пользователь", 180},
                  {"EVENT_NAME", "Событие", 180},
                  {"CTRL_NAME", "Контроллер", 120},
                  {"FIRM_NAME", "Фирма", 100},
                  {"RTYPE_NAME", "Тип", 70},
                  {"TOKEN_CODE_NUMBER", "Код DS1990", 130}},
                 {{"event_date", "Время (ctrl)"},
                  {"date_record", "Время (БД)"},
                  {"token_code_card", "Код жетона"},
                  {"ctrl_name", "Контроллер"},
                  {"description", "Точка доступа"},
                  {"user_name", "Пользователь"},
                  {"event_name", "Событие"},
                  {"firm_name", "Фирма"},
                  {"rtype_name", "Тип"},
                  {"token_code_number", "Код DS1990"}});
    for (const char* field : {"USER_NAME", "FIRM_NAME", "TOKEN_CODE_CARD", "TOKEN_CODE_NUMBER", "DESCRIPTION",
                              "EVENT_NAME", "CTRL_NAME", "RTYPE_NAME"}) {
        const QString f = field;
        RzDBGrid1->dataModel()->setRowText(f, [this, f](int row) { return FieldText(row, f); });
    }
    if (!RestoreGrids)
        RzDBGrid1->fitColumns();
    N1 = PopupMenu3->addAction(ThemeIcon("edit-copy"), "Сохранить код карты в буфер обмена", this,
                               &TfmEvents::N1Click);
    N1->setObjectName("N1");
    connect(quEvents, &dbkit::DataSet::currentRowChanged, this, &TfmEvents::updateGridMenu);
    connect(quEvents, &dbkit::DataSet::reset, this, &TfmEvents::updateGridMenu);
    frxReport1 = EventListReport({{"event_date", "Время"},
                                  {"date_record", "Время (БД)"},
                                  {"description", "Устройство"},
                                  {"token_code_card", "Жетон"},
                                  {"user_name", "Пользователь"},
                                  {"event_name", "Событие"},
                                  {"ctrl_name", "Контроллер"},
                                  {"firm_name", "Фирма"},
                                  {"rtype_name", "Тип"},
                                  {"token_code_number", "Код DS1990"}});

    // FormCreate: the period from yesterday's start to today's end.
    SetWholeDays({bDate, bTime, eDate, eTime}, 1);
    updateGridMenu();
}

TfmEvents::~TfmEvents()
{
    if (fmEvents == this)
        fmEvents = nullptr;
}

int TfmEvents::addPeriodFields(QGroupBox* period, QGridLayout* pg)
{
    AddPeriodFields(period, pg, 0, true, bDate, bTime, eDate, eTime);
    chbBD = new QCheckBox("время БД", period);
    chbBD->setObjectName("chbBD");
    pg->addWidget(chbBD, 2, 1, 1, 2);
    auto* lastRow = new QHBoxLayout;
    chbLimit = new QCheckBox("Последние", period);
    chbLimit->setObjectName("chbLimit");
    chbLimit->setChecked(true);
    edWork = new QLineEdit("20", period);
    edWork->setObjectName("edWork");
    edWork->setValidator(new QIntValidator(1, 99999999, edWork));
    edWork->setMaximumWidth(70);
    lastRow->addWidget(chbLimit);
    lastRow->addWidget(edWork);
    lastRow->addWidget(new QLabel("событий", period));
    lastRow->addStretch();
    pg->addLayout(lastRow, 3, 0, 1, 3);
    connect(chbLimit, &QCheckBox::clicked, this, &TfmEvents::chbLimitClick);
    // Enter in the number refreshes, as in the period and the token.
    ConnectGuarded(edWork, &QLineEdit::returnPressed, this, &TfmEvents::bbRefreshClick);
    return 4;
}

bool TfmEvents::ReadFilter(TEventsFilter& f)
{
    f = {};
    f.last = chbLimit->isChecked();
    if (f.last) {
        bool ok = false;
        f.lastCount = edWork->text().trimmed().toInt(&ok);
        if (!ok || f.lastCount <= 0) {
            ShowMessage("Неверно указано число событий.", MessageKind::Warning);
            edWork->setFocus();
            return false;
        }
    }
    if (!f.last && !ReadPeriod({bDate, bTime, eDate, eTime}, f.begin, f.end, "Неверно указан период.",
                               MessageKind::Warning, true))
        return false;
    f.dbTime = chbBD->isChecked();
    QString code;
    if (!readTokenCode(code))
        return false;
    if (!code.isEmpty()) {
        f.tokenFilter = true;
        f.tokenIds = TokenIdsOfCode(code);
    }
    readTrees(f);
    return true;
}

void TfmEvents::bbRefreshClick()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    QAction* refresh = formActions->action("bbRefresh");
    refresh->setEnabled(false);
    struct Enable {
        QAction* a;
        bool& busy;
        ~Enable()
        {
            a->setEnabled(true);
            busy = false;
        }
    } enable{refresh, refreshing_};

    TEventsFilter f;
    try {
        if (!ReadFilter(f))
            return;
        openQuery(f);
    } catch (const dbkit::DbError& e) {
        ReportReadFailure(this, "Не удается прочитать список событий.", e.message());
    }
}

void TfmEvents::openQuery(const TEventsFilter& f)
{
    quEvents->close();
    // Looked at before the list is read: what commits meanwhile is taken in
    // by the live refresh (and left out there when the list holds it).
    if (f.last)
        live_.restart();
    const TEventsQuery q = EventsQuery(f);
    quEvents->setSelectSql(q.sql);
    quEvents->params() = q.params;
    // A period may hold millions of events: it is counted and read in
    // blocks where the operator looks, its end from its end.
    quEvents->setPaging(q.count, q.reversed);
    RzDBGrid1->measureTitles();
    // Names are read again with every list: a person renamed meanwhile
    // shows his new name.
    texts_.clear();
    quEvents->open();
    shown_ = f;
    liveReads = liveRows = 0;
    showCount();
}

void TfmEvents::RefreshNewEvents()
{
    if (!quEvents->isOpen())
        return;
    if (!shown_.last) {
        // A period list is read again as it was built.
        quEvents->reopen("log_id");
        showCount();
        return;
    }
    // Once the list holds its N, nothing below its last row can join it.
    const int last = shown_.lastCount;
    const qint64 floor =
        last > 0 && quEvents->rowCount() >= last ? quEvents->value(last - 1, "log_id").toLongLong() : 0;
    TLiveBounds bounds;
    bounds.floor = floor;
    // The filters of the doors, the loops and the scope are checked on each
    // row: a span that settled at once is read a slice a refresh.
    bounds.sliceSettled = true;
    TLiveLook look = live_.look(bounds);
    // A late event stands among the others by its key, as a whole re-read
    // would list it.
    int n = 0, beyondRead = 0;
    const auto merge = [&](const TEventsQuery& q) {
        ++liveReads;
        int beyond = 0;
        n += quEvents->mergeRowsFrom(q.sql, q.params, "log_id", &beyond);
        beyondRead += beyond;
    };
    if (!look.come.runs.isEmpty())
        merge(NewEventsQuery(shown_, look.come));
    if (look.come.hasSettled())
        merge(SettledEventsQuery(shown_, look.come));
    liveRows += n;
    // The list keeps the newest N: those pushed past its end leave it.
    if (n > 0)
        quEvents->dropRowsFrom(last);
    // A late event below the rows read so far of a list not read to its
    // end: the list is read again, the current event kept, and holds then
    // all that settled.
    if (beyondRead > 0) {
        quEvents->reopen("log_id");
        look.listedAfresh();
    }
    // Only now: a read that failed leaves the keys to the next look.
    live_.take(look);
    if (live_.owesSettled())
        tmReadOn_->start();
    showCount();
}

QString TfmEvents::FieldText(int row, const QString& field) const
{
    // A name that cannot be read leaves its cell empty rather than stopping
    // the grid's painting or a print.
    try {
        return fieldText(row, field);
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        return {};
    }
}

QString TfmEvents::fieldText(int row, const QString& field) const
{
    const auto id = [&](int col) { return quEvents->value(row, col).toInt(); };
    const QString f = field.toUpper();
    if (f == "USER_NAME")
        return texts_.userName(id(col_.userId));
    if (f == "FIRM_NAME")
        return texts_.firmName(id(col_.userId));
    if (f == "TOKEN_CODE_CARD")
        return texts_.tokenCard(id(col_.tokenId));
    if (f == "TOKEN_CODE_NUMBER")
        return texts_.tokenNumber(id(col_.tokenId));
    if (f == "DESCRIPTION")
        return texts_.description(id(col_.readerId), id(col_.devId));
    if (f == "EVENT_NAME")
        return texts_.eventName(id(col_.code), id(col_.readerId));
    if (f == "CTRL_NAME")
        return texts_.ctrlName(id(col_.ctrlId));
    if (f == "RTYPE_NAME")
        return texts_.rtypeName(id(col_.readerId));
    return quEvents->value(row, field).toString();
}

void TfmEvents::showCount()
{
    const int n = quEvents->isOpen() ? quEvents->rowCount() : 0;
    // A long list is read as it is scrolled: until its end has come, the
    // count is what has been read so far.
    if (quEvents->fetchLimitReached())
        laCount->setText(QString("Число событий: более %1 (показаны первые %1, уточните фильтр)").arg(n));
    else if (quEvents->canFetchMore())
        laCount->setText(QString("Число событий: более %1").arg(n));
    else
        laCount->setText(QString("Число событий: %1").arg(n));
}

QString TfmEvents::cellText(int row, const QString& field) const
{
    return FieldText(row, field);
}

void TfmEvents::updateGridMenu()
{
    TEventJournal::updateGridMenu();
    N1->setEnabled(quEvents->isOpen() && quEvents->rowCount() > 0 && !quEvents->eof());
}

void TfmEvents::N1Click()
{
    updateGridMenu();
    if (N1->isEnabled())
        QGuiApplication::clipboard()->setText(FieldText(quEvents->currentRow(), "token_code_card"));
}

void TfmEvents::chbLimitClick()
{
    // The number stays in sight for when the box is ticked again; unticked,
    // the period rules and the number is not taken.
    edWork->setEnabled(chbLimit->isChecked());
}

void ShowEventsForm()
{
    if (!fmEvents)
        fmEvents = new TfmEvents;
    AddOperLog(olAction, "Просмотр формы СОБЫТИЯ", WorkstationName);
    fmEvents->bbRefreshClick();
    ShowAsMdiChild(fmEvents);
    NotifyWindowShown(fmEvents->objectName());
}

void RegisterEventsWindow()
{
    RegisterWindow({WellKnownForms::Events, "События", "miEvent", [] { ShowEventsForm(); },
                    [] { return static_cast<QWidget*>(fmEvents); }});
    // Passes, refusals and alarms: the open journal follows them while it
    // lists the newest events.
    RegisterEventHook(EvPassOrNoPass, WellKnownForms::Events, [](const TDbEvent&) {
        if (fmEvents && fmEvents->chbLimit->isChecked())
            fmEvents->RefreshNewEvents();
    });
}
