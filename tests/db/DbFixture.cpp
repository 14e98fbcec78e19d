/*
 * Builds test installations by SQL in the fixture's single write transaction, binding values by
 * name through P(), so other connections see rows only after a commit. The recorder listens on its
 * own connection and counts what arrives by event name. It posts a private marker from a
 * short-lived third connection, first to learn that its registration is live and later to give
 * earlier events time to arrive. Its waits run the event loop until a condition holds or time runs
 * out.
 */
#include "DbFixture.h"

using namespace dbkit;

// Names are read as Latin-1, so keep them ASCII; text values may be Cyrillic.
Params P(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    Params p;
    for (const auto& [name, v] : values)
        p.set(QString::fromLatin1(name), v);
    return p;
}

qint64 DbFixture::exec(const QString& sql, const Params& params)
{
    return execSql(*db, tr, sql, params);
}

QVariant DbFixture::value(const QString& sql, const Params& params)
{
    return selectValue(*db, tr, sql, params);
}

// Copies the whole result, so the rows outlive the query. Firebird reports unquoted column names
// in upper case; the lower-case keys are what look-ups such as value("sched_name") rely on. Two
// columns of one name would collapse into one entry.
Rows DbFixture::rows(const QString& sql, const Params& params)
{
    Query q(*db, tr);
    q.setSql(sql);
    q.params() = params;
    Rows result;
    for (q.open(); !q.eof(); q.next()) {
        Row r;
        for (int i = 0; i < q.columnCount(); ++i)
            r.insert(q.columnName(i).toLower(), q.value(i));
        result.push_back(r);
    }
    return result;
}

void DbFixture::addLine(int clientId, const QString& host)
{
    exec("insert into clients (client_id, client_name, client_ip) values (:id, :name, :ip)",
         P({{"id", clientId}, {"name", QString("Линия %1").arg(clientId)}, {"ip", host}}));
    // Gives the line status 0 whether or not it already has a state row.
    exec("update or insert into state_cl (client_id, status) values (:id, 0) matching (client_id)",
         P({{"id", clientId}}));
}

void DbFixture::addController(int ctrlId, int clientId, int kind, const QString& invisible)
{
    // The same :id fills addr, so a controller's address equals its id; kind is stored in
    // state_id.
    exec("insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id, invisible, apb, led_id) "
         "values (:id, :line, :id, :name, :kind, :inv, 'N', 0)",
         P({{"id", ctrlId}, {"line", clientId}, {"name", QString("Контроллер %1").arg(ctrlId)},
            {"kind", kind}, {"inv", invisible}}));
}

int DbFixture::addReader(int ctrlId, int channel, const QString& invisible)
{
    // Controller 5, channel 1 gives 51. Channels must stay below 10: channel 10 of controller 5
    // would give 60, which is channel 0 of controller 6.
    const int readerId = ctrlId * 10 + channel;
    // The times 5, 10, 15 and 20 all differ, so the parameter tests can tell them apart as 05, 0A,
    // 0F and 14.
    exec("insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time, "
         "blocking_time, timeout, open_delay, token_type_id, reader_type, invisible) "
         "values (:id, :ctrl, :name, :ch, 5, 10, 15, 20, 1, 1, :inv)",
         P({{"id", readerId}, {"ctrl", ctrlId}, {"name", QString("Точка %1").arg(readerId)},
            {"ch", channel}, {"inv", invisible}}));
    return readerId;
}

void DbFixture::addDevice(int devId, int ctrlId, int number)
{
    exec("insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, section_id) "
         "values (:id, :ctrl, :name, :num, 0)",
         P({{"id", devId}, {"ctrl", ctrlId}, {"name", QString("Шлейф %1").arg(number)}, {"num", number}}));
}

void DbFixture::addToken(int tokenId, const QString& code, int userId)
{
    // replace() works in place, hence the copy. Zeros inside the code change too: 0000000012345601
    // gives the mix FFFFFFFF123456F1.
    exec("insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, user_id) "
         "values (:id, :code, '', :mix, :user)",
         P({{"id", tokenId}, {"code", code}, {"mix", QString(code).replace('0', 'F')}, {"user", userId}}));
}

void DbFixture::addUser(int userId, const QString& surname)
{
    exec("insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, pos_id, photo_id) "
         "values (:id, :fam, 'Иван', 'Иванович', 0, 0, 0, 0)",
         P({{"id", userId}, {"fam", surname}}));
}

void DbFixture::addRight(int readerId, int tokenId, const QString& flag, int access, int ohr)
{
    exec("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
         "begin_exec, ohr_flag, flag) values (:r, :t, :a, 255, 'N', 255, '2012-03-26 00:00:00', :z, :f)",
         P({{"r", readerId}, {"t", tokenId}, {"a", access}, {"z", ohr}, {"f", flag}}));
    // A new right that grants anything is marked for writing whatever the
    // insert says; a row already written is set so afterwards.
    exec("update access_rights set flag = :f where reader_id = :r and token_id = :t",
         P({{"r", readerId}, {"t", tokenId}, {"f", flag}}));
}

void DbFixture::answer(const QString& where, bool ok)
{
    // The brackets keep an "or" in the condition from reaching past the flag test, so a command
    // already answered keeps its answer.
    exec(QString("update control_commands set flag = :flag, response_data = :answer, "
                 "response_time = current_timestamp, response_time_ms = 40 "
                 "where flag in ('Y', 'T') and (%1)").arg(where),
         P({{"flag", ok ? "X" : "F"}, {"answer", ok ? "0" : "timeout"}}));
}

namespace {
const QString kMarker = "orvex_test_marker";
}

// Keeps a reference to the database file and connects through it for each marker, so the TestDb
// must outlive the recorder.
EventRecorder::EventRecorder(const TestDb& file, const QStringList& names) : file_(file)
{
    conn_ = file.connect();
    alerter_ = std::make_unique<EventAlerter>(*conn_);
    alerter_->setEvents(QStringList(names) << kMarker);
    // Firebird may report several posts in one alert, with n as their number: deliveries_ counts
    // alerts, totals_ counts posts.
    QObject::connect(alerter_.get(), &EventAlerter::eventAlert, [this](const QString& name, int n) {
        deliveries_[name] += 1;
        totals_[name] += n;
    });
    alerter_->registerEvents();
    postMarker();
    // Without this check a recorder that hears nothing would let tests for silence pass.
    if (!::waitFor([this] { return deliveries_.contains(kMarker); }, 15000))
        throw std::runtime_error("the event registration never became live");
    clear();
}

EventRecorder::~EventRecorder()
{
    // The alerter works on *conn_, so it has to go before the connection closes.
    alerter_.reset();
    conn_->disconnect();
}

void EventRecorder::postMarker()
{
    auto poster = file_.connect();
    poster->executeImmediate("execute block as begin post_event '" + kMarker + "'; end");
    poster->disconnect();
}

bool EventRecorder::waitFor(const QString& name)
{
    // Returns at once if the event came since the last clear(); clear first to wait for a new one.
    return ::waitFor([&] { return deliveries_.contains(name); }, 15000);
}

bool EventRecorder::arrivedBeforeMarker(const QString& name)
{
    // A marker left from an earlier call would end the wait below at once.
    deliveries_.remove(kMarker);
    postMarker();
    ::waitFor([this] { return deliveries_.contains(kMarker); }, 15000);
    // Deliveries come in commit order per request; a straggler of an earlier
    // commit in another request gets a little longer.
    ::waitFor([] { return false; }, 200);
    return deliveries_.contains(name);
}

void EventRecorder::clear()
{
    deliveries_.clear();
    totals_.clear();
}
