#include "delarc.h"

#include "DateField.h"
#include "Error.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "fmWait.h"
#include "formactions.h"
#include "globalex.h"
#include "savekit.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QPointer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

TfmDelArc* fmDelArc = nullptr;

namespace {

const char* const kColumns = " log_id, user_id, user_id_num, "
                             " token_id, token_id_num, reader_id, reader_id_num, "
                             " ctrl_id, ctrl_id_num, dev_id, dev_id_num, "
                             " event_date, event_code, date_record ";

// Midnight at the start of the cut-off day: the moment the purges compare
// with.
QDateTime cutOffMoment(const QDate& date)
{
    return QDateTime(date, QTime(0, 0, 0));
}

qint64 execCommitted(dbkit::Database& db, const QString& sql, const dbkit::Params& params = {})
{
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::TransactionGuard guard(tr);
    const qint64 n = dbkit::execSql(db, tr, sql, params);
    guard.commit();
    return n;
}

dbkit::Params dateParam(const QDate& date)
{
    dbkit::Params p;
    p.set("d", cutOffMoment(date));
    return p;
}

void requireDate(const QDate& date)
{
    if (!date.isValid())
        throw dbkit::DbError("Неверно указана дата.");
}

} // namespace

// ---------------------------------------------------------------- archiving

QString ArchiveSuffix(const QDate& date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QString("_%1_%2_%3")
        .arg(date.year(), 4, 10, QChar('0'))
        .arg(date.month(), 2, 10, QChar('0'))
        .arg(date.day(), 2, 10, QChar('0'));
}

QString ArchiveTableName(const QDate& date)
{
    const QString s = ArchiveSuffix(date);
    return s.isEmpty() ? QString() : "event_log" + s;
}

bool ArchiveTableExists(dbkit::Database& db, const QString& table)
{
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
    dbkit::Params p;
    p.set("t", table.toUpper());
    const bool found =
        dbkit::selectValue(db, tr, "select count(*) from rdb$relations where rdb$relation_name=:t", p).toInt() > 0;
    tr.commit();
    return found;
}

void CreateArchiveTable(dbkit::Database& db, const QDate& date)
{
    const QString s = ArchiveSuffix(date);
    if (s.isEmpty())
        throw dbkit::DbError("Неверно указана дата.");
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::TransactionGuard guard(tr);
    for (const QString& sql :
         {"create table event_log" + s + " ( " +
              " log_id bigint not null, user_id int not null, user_id_num int not null, " +
              " token_id int not null, token_id_num int not null, reader_id int not null, reader_id_num int not null, " +
              " ctrl_id int default 0 not null, ctrl_id_num int default 0 not null, " +
              " dev_id int default 0 not null, dev_id_num int default 0 not null, " +
              " event_date timestamp not null, event_code smallint not null, date_record timestamp, " +
              " primary key (log_id) )",
          "create unique desc index i_event_logiddesc" + s + " on event_log" + s + " (log_id)",
          "create index i_event_date" + s + " on event_log" + s + " (date_record)",
          "create index i_event_cdate" + s + " on event_log" + s + " (event_date)",
          "create desc index i_event_cdatedesc" + s + " on event_log" + s + " (event_date)"})
        dbkit::execSql(db, tr, sql);
    guard.commit();
}

qint64 EventsToArchive(dbkit::Database& db, const QDate& date)
{
    requireDate(date);
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
    const qint64 n =
        dbkit::selectValue(db, tr, "select count(*) from event_log where date_record<=:d", dateParam(date)).toLongLong();
    tr.commit();
    return n;
}

namespace {

// The events of one step: by record time, from one moment on (taken in) up
// to another (left out, or taken in for the last step, whose end is the
// cut-off); or, for the events written while the archiving runs, by key,
// above one key up to another (record time up to the cut-off).
struct TStepRange {
    bool byKey = false;
    QDateTime from; // invalid: from the journal's beginning
    QDateTime to;
    bool toIn = true;
    qint64 afterKey = 0;
    qint64 toKey = 0;

    QString where() const
    {
        if (byKey)
            // The record time is kept out of the index choice: the search
            // by key must not read the index entries of moved events.
            return " where log_id>:after_key and log_id<=:to_key and date_record+0<=:d";
        // A step's end may lie a millisecond past the cut-off, which
        // bounds it all the same.
        QString w = " where ";
        if (from.isValid())
            w += "date_record>=:from and ";
        return w + (toIn ? "date_record<=:to" : "date_record<:to") + " and date_record<=:d";
    }
    void bind(dbkit::Params& p) const
    {
        if (byKey) {
            p.set("after_key", afterKey);
            p.set("to_key", toKey);
        } else {
            if (from.isValid())
                p.set("from", from);
            p.set("to", to);
        }
    }
};

// Copies the range's events into the archive table and deletes them from
// the live journal within the step's transaction; the number moved.
qint64 moveStep(dbkit::Database& db, dbkit::Transaction& tr, const QString& table, const QDateTime& cut,
                const TStepRange& range, TArchiveStep& step, const TArchiveProgress& progress)
{
    dbkit::Params p;
    p.set("d", cut);
    range.bind(p);
    const QString where = range.where();
    const qint64 copied = dbkit::execSql(
        db, tr, "insert into " + table + " (" + kColumns + ") select " + kColumns + " from event_log" + where, p);
    step.moved = copied;
    if (progress)
        progress(step, false);
    const qint64 deleted = dbkit::execSql(db, tr, "delete from event_log" + where, p);
    if (deleted != copied)
        throw dbkit::DbError(
            QString("Перенесено %1 событий, удалено %2: шаг архивирования отменен.").arg(copied).arg(deleted));
    return copied;
}

// The archive table's indexes other than its key, by name; `active` turns
// them on (each built anew in one sort of the table) or off (no longer kept
// up by inserts). Only those not yet so are altered.
void setArchiveIndexesActive(dbkit::Database& db, const QString& suffix, bool active)
{
    QStringList names;
    {
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(db, tr);
        q.setSql("select trim(rdb$index_name) from rdb$indices where rdb$relation_name=:t "
                 " and rdb$index_name in (:i1, :i2, :i3, :i4) and coalesce(rdb$index_inactive, 0)=:inactive");
        q.setParam("t", ("event_log" + suffix).toUpper());
        q.setParam("i1", ("i_event_logiddesc" + suffix).toUpper());
        q.setParam("i2", ("i_event_date" + suffix).toUpper());
        q.setParam("i3", ("i_event_cdate" + suffix).toUpper());
        q.setParam("i4", ("i_event_cdatedesc" + suffix).toUpper());
        q.setParam("inactive", active ? 1 : 0);
        for (q.open(); !q.eof(); q.next())
            names << q.value(0).toString();
        q.close();
        tr.commit();
    }
    // The names are those built from the date, as the catalogue holds them.
    for (const QString& name : names)
        execCommitted(db, QString("alter index %1 %2").arg(name, active ? "active" : "inactive"));
}

// The steps of an archiving; `moved` counts the events of the steps
// committed, also when a later one fails.
void archiveSteps(dbkit::Database& db, const QString& table, const QDateTime& cut, int stepRows,
                  const TArchiveProgress& progress, qint64& moved)
{
    // The newest key when the archiving begins: an event written meanwhile
    // with a record time the steps have already passed is looked for above
    // it at the end.
    qint64 startKey = 0;
    {
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
        startKey = dbkit::selectValue(db, tr, "select max(log_id) from event_log").toLongLong();
        tr.commit();
    }

    // Each step starts where the one before ended and reads nothing below.
    // In this engine whoever reads a deleted record clears it from each of
    // the journal's ten indexes on the spot, so a step that searched from
    // the beginning would pay again for all the steps before it. The moved
    // events are cleared once, after the last step, by the count of the
    // journal.
    TArchiveStep step;
    TStepRange range;
    for (bool byKey : {false, true}) {
        range.byKey = byKey;
        range.toKey = startKey;
        for (;;) {
            // One snapshot for the whole step: its search, copy and delete
            // see the same events while the hardware server writes new ones.
            dbkit::Transaction tr(db, dbkit::Transaction::Snapshot);
            dbkit::TransactionGuard guard(tr);
            dbkit::Params p;
            p.set("d", cut);
            QString search;
            if (byKey) {
                p.set("n", stepRows);
                p.set("after_key", range.toKey);
                search = "select count(*), max(log_id), max(log_id) from (select first (:n) log_id from event_log "
                         " where log_id>:after_key and date_record+0<=:d order by log_id)";
            } else {
                // One event more than a step takes: the step ends short of
                // its record time, so that events of one instant never fall
                // into two steps.
                p.set("n", stepRows + 1);
                QString lower;
                if (range.from.isValid()) {
                    p.set("from", range.from);
                    lower = "date_record>=:from and ";
                }
                search = "select count(*), min(date_record), max(date_record) from (select first (:n) date_record "
                         " from event_log where " +
                         lower + "date_record<=:d order by date_record)";
            }
            dbkit::Query q(db, tr);
            q.setSql(search);
            q.params() = p;
            q.open();
            const qint64 found = q.value(0).toLongLong();
            const QVariant first = q.value(1);
            const QVariant last = q.value(2);
            q.close();
            if (found == 0)
                break;
            if (byKey) {
                range.afterKey = range.toKey;
                range.toKey = last.toLongLong();
            } else {
                // The moments read come in whole milliseconds, and the
                // journal keeps finer ones: each bound is a millisecond,
                // taken in as the next step's start, so the steps meet
                // without a gap whatever the events' times. Up to the
                // cut-off when no more than a step is left; all the events
                // of one millisecond when more than a step share it.
                const QDateTime firstMs = first.toDateTime();
                const QDateTime lastMs = last.toDateTime();
                range.toIn = found <= stepRows;
                range.to = range.toIn ? cut : firstMs == lastMs ? lastMs.addMSecs(1) : lastMs;
            }
            moveStep(db, tr, table, cut, range, step, progress);
            guard.commit();
            step.movedAll += step.moved;
            moved = step.movedAll;
            if (progress)
                progress(step, true);
            if (byKey)
                continue;
            // The search reached the cut-off: what is left was written
            // after the archiving began, and is found by key.
            if (found <= stepRows)
                break;
            range.from = range.to;
        }
    }
}

} // namespace

qint64 ArchiveEvents(dbkit::Database& db, const QDate& date, int stepRows, const TArchiveProgress& progress)
{
    const QString table = ArchiveTableName(date);
    if (table.isEmpty())
        throw dbkit::DbError("Неверно указана дата.");
    // A table left by an interrupted archiving of the same date is filled
    // further; its name comes from the date alone.
    if (!ArchiveTableExists(db, table))
        CreateArchiveTable(db, date);
    stepRows = std::max(stepRows, 1);
    const QDateTime cut = cutOffMoment(date);
    const QString suffix = ArchiveSuffix(date);

    // Kept up event by event, the archive's four indexes besides its key
    // cost twice the copy itself, nearly all in page writes; built once
    // after the last step, each is one sort. A failed archiving builds them
    // for what it moved; one whose process was killed leaves them off, and
    // the run that completes it builds them.
    setArchiveIndexesActive(db, suffix, false);
    qint64 moved = 0;
    try {
        archiveSteps(db, table, cut, stepRows, progress, moved);
    } catch (...) {
        // The events moved so far are found through the indexes as well.
        try {
            setArchiveIndexesActive(db, suffix, true);
        } catch (const dbkit::DbError&) {
        }
        throw;
    }
    setArchiveIndexesActive(db, suffix, true);
    return moved;
}

qint64 CleanArchivedEvents(dbkit::Database& db, const QDate& date, int partRows, const std::function<bool()>& goOn)
{
    const QString table = ArchiveTableName(date);
    if (table.isEmpty())
        throw dbkit::DbError("Неверно указана дата.");
    partRows = std::max(partRows, 1);
    QDateTime from; // invalid: from the journal's beginning
    qint64 parts = 0;
    for (;;) {
        if (goOn && !goOn())
            return parts;
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
        dbkit::TransactionGuard guard(tr);
        dbkit::Params p;
        p.set("d", cutOffMoment(date));
        p.set("n", partRows);
        QString lower;
        if (from.isValid()) {
            p.set("from", from);
            lower = "date_record>=:from and ";
        }
        const QVariant last = dbkit::selectValue(db, tr,
                                                 "select max(date_record) from (select first (:n) date_record from " +
                                                     table + " where " + lower +
                                                     "date_record<=:d order by date_record)",
                                                 p);
        if (last.isNull()) {
            guard.commit();
            WriteOutChangedPages(db, partRows * 10, goOn);
            return parts;
        }
        // Moments come back in whole milliseconds and the journal keeps
        // finer ones: the part takes the millisecond of its last archived
        // event whole, and the next one starts after it.
        const QDateTime to = last.toDateTime().addMSecs(1);
        p.set("to", to);
        dbkit::selectValue(db, tr, "select count(*) from event_log where " + lower + "date_record<:to", p);
        guard.commit();
        ++parts;
        from = to;
    }
}

qint64 WriteOutChangedPages(dbkit::Database& db, int rows, const std::function<bool()>& goOn)
{
    // A server's shared cache writes the pages out as any other attachment
    // needs them; its detach has nothing of its own to write.
    if (!db.hasOwnPageCache())
        return 0;
    const qint64 buffers = db.pageBuffers();
    const qint64 start = db.pageReads();
    QVariant after = 0; // log_id
    while (db.pageReads() - start < buffers) {
        if (goOn && !goOn())
            break;
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
        dbkit::TransactionGuard guard(tr);
        after = dbkit::selectValue(db, tr,
                                   "select max(log_id) from (select first (:n) log_id from event_log "
                                   "where log_id>:after order by log_id)",
                                   dbkit::Params({{"n", std::max(rows, 1)}, {"after", after}}));
        guard.commit();
        if (after.isNull())
            break; // the whole journal is read and held
    }
    return db.pageReads() - start;
}

TJournalCleaner::TJournalCleaner(QObject* parent) : QObject(parent)
{
    // The engine must not be left with a thread still reading when the
    // program ends.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TJournalCleaner::stop);
}

TJournalCleaner::~TJournalCleaner()
{
    stop();
}

void TJournalCleaner::start(const dbkit::Database& like, const QDate& date, int partRows, int pauseMs)
{
    stop();
    stop_ = false;
    done_ = false;
    auto db = std::make_shared<dbkit::Database>();
    db->setSettingsFrom(like);
    QPointer<TJournalCleaner> self(this);
    thread_ = std::thread([this, self, db, date, partRows, pauseMs] {
        QString error;
        bool walked = false;
        try {
            db->connect();
            CleanArchivedEvents(*db, date, partRows, [this, pauseMs, &walked] {
                if (walked && pauseMs > 0 && !stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                walked = true;
                return !stop_;
            });
        } catch (const dbkit::DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        db->disconnect();
        const bool stopped = stop_;
        done_ = true;
        // Delivered in the owner's thread, unless it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [self, stopped, error] {
                if (self)
                    emit self->finished(stopped, error);
            },
            Qt::QueuedConnection);
    });
}

void TJournalCleaner::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

// ---------------------------------------------------------------- purges

qint64 PurgeEvents(dbkit::Database& db, const QDate& date)
{
    requireDate(date);
    return execCommitted(db, "delete from event_log where date_record<:d", dateParam(date));
}

qint64 PurgeErrors(dbkit::Database& db, const QDate& date)
{
    requireDate(date);
    return execCommitted(db, "delete from error_log where date_record<=:d", dateParam(date));
}

qint64 PurgeCommands(dbkit::Database& db, const QDate& date)
{
    requireDate(date);
    qint64 n = execCommitted(db, "delete from control_commands where command_time<=:d and flag in ('X','F')",
                             dateParam(date));
    // A deferred command's time_exec is its next run: a periodic one whose
    // run is due is still work to do, however old.
    n += execCommitted(db,
                       "delete from control_plan where time_exec<=:d and flag in ('X','F') "
                       " and coalesce(repeat_flag,'N')<>'Y'",
                       dateParam(date));
    return n;
}

qint64 PurgeAccessHistory(dbkit::Database& db, const QDate& date)
{
    requireDate(date);
    return execCommitted(db, "delete from access_rights_h where date_record<=:d", dateParam(date));
}

qint64 PurgeForeignTokens(dbkit::Database& db)
{
    return execCommitted(db, "delete from tokens where token_id>0 and legal='N' ");
}

qint64 PurgeEventErrors(dbkit::Database& db)
{
    return execCommitted(db, "delete from event_error");
}

// ---------------------------------------------------------------- window

namespace {

const QString kAskDelete = QStringLiteral("Точно удаляем? (удаление будет выполнено безвозвратно)");
const QString kCleaning = QStringLiteral("Идет очистка журнала событий от перенесенных в архив записей...");
const QString kCleaned = QStringLiteral("Очистка журнала событий завершена.");

// After a purge the shrunken table is counted once, so that the server reads
// it through (and clears what the delete left) right away.
void countTable(const QString& table)
{
    dbkit::Transaction tr(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    dbkit::selectValue(DM->IBDB, tr, "select count(*) from " + table);
    tr.commit();
}

} // namespace

TfmDelArc::TfmDelArc(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmDelArc");
    setWindowTitle("Управление архивами");
    setWindowIcon(ThemeIcon("edit-clear-history"));
    auto* lay = new QVBoxLayout(this);

    auto* notice = new QGroupBox("Обратите внимание!", this);
    auto* nl = new QVBoxLayout(notice);
    auto* text = new QLabel(
        "Чистка журналов - ресурсоемкая операция. Для ускорения работы СУБД в режиме удаления записей "
        "рекомендуется отключить все процессы - Сервер оборудования и Службу оповещений. Если ресурсы "
        "компьютера недостаточны для одномоментного удаления большого количества данных (например за целый "
        "год), то можно чистить журналы частями (по месяцам).",
        notice);
    text->setWordWrap(true);
    nl->addWidget(text);
    lay->addWidget(notice);

    formActions = new TFormActions(this, "fmDelArc");
    const auto row = [&](QGridLayout* g, int r, const QString& caption, TDateField** edit, const char* editName,
                         QPushButton** button, const char* buttonName, const QString& buttonText,
                         void (TfmDelArc::*handler)()) {
        auto* label = new QLabel(caption, g->parentWidget());
        label->setWordWrap(true);
        g->addWidget(label, r, 0);
        if (edit) {
            g->addWidget(new QLabel("до даты", g->parentWidget()), r, 1);
            *edit = new TDateField(g->parentWidget());
            (*edit)->setObjectName(editName);
            (*edit)->setMaximumWidth(120);
            g->addWidget(*edit, r, 2);
        }
        *button = new QPushButton(ThemeIcon("edit-delete"), buttonText, g->parentWidget());
        (*button)->setObjectName(buttonName);
        g->addWidget(*button, r, 3);
        QAction* a = formActions->add(buttonName, buttonText, TFuncFlag::Delete, [this, handler] { (this->*handler)(); });
        formActions->bindButton(*button, a);
    };

    auto* journals = new QGroupBox("Журналы сообщений", this);
    auto* jg = new QGridLayout(journals);
    jg->setColumnStretch(0, 1);
    row(jg, 0, "Удалить все события журнала событий", &edEvent, "edEvent", &RzBitBtn1, "RzBitBtn1", "Начинаем!",
        &TfmDelArc::RzBitBtn1Click);
    auto* mode = new QHBoxLayout;
    rbDel = new QRadioButton("Удалить безвозвратно", journals);
    rbDel->setObjectName("rbDel");
    rbDel->setChecked(true);
    rbArc = new QRadioButton("Создать архивную таблицу", journals);
    rbArc->setObjectName("rbArc");
    mode->addWidget(rbDel);
    mode->addWidget(rbArc);
    mode->addStretch();
    jg->addLayout(mode, 1, 0, 1, 4);
    row(jg, 2, "Удалить все события журналов системных сообщений", &edError, "edError", &RzBitBtn5, "RzBitBtn5",
        "Начинаем!", &TfmDelArc::RzBitBtn5Click);
    row(jg, 3, "Удалить все события журналов команд", &edCom, "edCom", &RzBitBtn2, "RzBitBtn2", "Начинаем!",
        &TfmDelArc::RzBitBtn2Click);
    row(jg, 4, QString(), nullptr, nullptr, &RzBitBtn6, "RzBitBtn6", "Удалить ошибочные события",
        &TfmDelArc::RzBitBtn6Click);
    lay->addWidget(journals);

    auto* tokens = new QGroupBox("Журнал карт и прав доступа", this);
    auto* tg = new QGridLayout(tokens);
    tg->setColumnStretch(0, 1);
    row(tg, 0, "Удалить всю историю прав доступа", &edToken, "edToken", &RzBitBtn3, "RzBitBtn3", "Начинаем!",
        &TfmDelArc::RzBitBtn3Click);
    row(tg, 1, QString(), nullptr, nullptr, &RzBitBtn4, "RzBitBtn4", "Удалить все сторонние жетоны",
        &TfmDelArc::RzBitBtn4Click);
    lay->addWidget(tokens);
    lay->addStretch();
    lbStatus = new QLabel(this);
    lbStatus->setObjectName("lbStatus");
    lay->addWidget(lbStatus);

    cleaner = new TJournalCleaner(this);
    ConnectGuarded(cleaner, &TJournalCleaner::finished, this, [this](bool stopped, const QString& error) {
        lbStatus->clear();
        if (!error.isEmpty())
            AddOperLog(olError, objectName() + " " + error, WorkstationName);
        else if (!stopped)
            lbStatus->setText(kCleaned);
    });

    // A window of its own: it closes (hides) from its own button too, not
    // only from a title bar that a desktop may not draw.
    bbClose = new QPushButton(ThemeIcon("window-close"), "Закрыть", this);
    bbClose->setObjectName("bbClose");
    bbClose->setAutoDefault(false);
    connect(bbClose, &QPushButton::clicked, this, &QWidget::close);
    lay->addLayout(ButtonRow({}, bbClose));

    resize(620, 440);
    ApplyTheme(this);
    SetVisButtons();
}

TfmDelArc::~TfmDelArc()
{
    if (fmDelArc == this)
        fmDelArc = nullptr;
}

void TfmDelArc::SetVisButtons()
{
    formActions->apply();
}

bool TfmDelArc::cutOff(TDateField* edit, QDate& date)
{
    date = edit->date();
    if (date.isValid())
        return true;
    AddOperLog(olOperError, "Ввод параметров: не указана дата", WorkstationName);
    ShowMessage("Укажите дату.", MessageKind::Warning);
    edit->setFocus();
    return false;
}

void TfmDelArc::runPurge(const QString& question, const QString& done, const std::function<void()>& work)
{
    if (!AskYesNo(question))
        return;
    try {
        ShowWaitWindow();
        work();
        HideWaitWindow();
    } catch (const dbkit::DbError& e) {
        HideWaitWindow();
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается выполнить удаление\n\n" + DbErrorText(e), MessageKind::Error);
        return;
    }
    ShowMessage(done, MessageKind::Information);
}

void TfmDelArc::RzBitBtn1Click()
{
    QDate d;
    if (!cutOff(edEvent, d))
        return;
    if (rbArc->isChecked()) {
        archiveEvents(d);
        return;
    }
    runPurge(kAskDelete, "Удаление выполнено.", [d] {
        const qint64 n = PurgeEvents(DM->IBDB, d);
        AddOperLog(olDeleted, QString("Удаление событий до %1: %2").arg(d.toString("dd.MM.yyyy")).arg(n),
                   WorkstationName);
        countTable("event_log");
    });
}

void TfmDelArc::RzBitBtn5Click()
{
    QDate d;
    if (!cutOff(edError, d))
        return;
    runPurge(kAskDelete, "Удаление выполнено.", [d] {
        const qint64 n = PurgeErrors(DM->IBDB, d);
        AddOperLog(olDeleted,
                   QString("Удаление системных сообщений до %1: %2").arg(d.toString("dd.MM.yyyy")).arg(n),
                   WorkstationName);
        countTable("error_log");
    });
}

void TfmDelArc::RzBitBtn2Click()
{
    QDate d;
    if (!cutOff(edCom, d))
        return;
    runPurge(kAskDelete, "Журнал команд очищен", [d] {
        const qint64 n = PurgeCommands(DM->IBDB, d);
        AddOperLog(olDeleted, QString("Удаление журнала команд до %1: %2").arg(d.toString("dd.MM.yyyy")).arg(n),
                   WorkstationName);
        countTable("control_plan");
    });
}

void TfmDelArc::RzBitBtn3Click()
{
    QDate d;
    if (!cutOff(edToken, d))
        return;
    runPurge(kAskDelete, "Архив прав доступа очищен.", [d] {
        const qint64 n = PurgeAccessHistory(DM->IBDB, d);
        AddOperLog(olDeleted,
                   QString("Удаление истории прав доступа до %1: %2").arg(d.toString("dd.MM.yyyy")).arg(n),
                   WorkstationName);
        countTable("access_rights_h");
    });
}

void TfmDelArc::RzBitBtn4Click()
{
    runPurge(kAskDelete, "Список сторонних жетонов очищен.", [] {
        const qint64 n = PurgeForeignTokens(DM->IBDB);
        AddOperLog(olDeleted, QString("Удаление сторонних жетонов: %1").arg(n), WorkstationName);
        countTable("tokens");
    });
}

void TfmDelArc::RzBitBtn6Click()
{
    runPurge("Будет очищен журнал событий, квалифицированных системой как ошибочные. \n"
             "Это никак не повлияет на работу. \n"
             "Продолжить?",
             "Журнал ошибочных сообщений очищен.", [] {
                 const qint64 n = PurgeEventErrors(DM->IBDB);
                 AddOperLog(olDeleted, QString("Удаление ошибочных событий: %1").arg(n), WorkstationName);
                 countTable("event_error");
             });
}

void TfmDelArc::archiveEvents(const QDate& date)
{
    const QString table = ArchiveTableName(date);
    if (!AskYesNo("События будут сохранены в архивной таблице. Продолжить? "))
        return;
    try {
        if (!ArchiveTableExists(DM->IBDB, table))
            CreateArchiveTable(DM->IBDB, date);
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается создать архивную таблицу.\n\n" + DbErrorText(e), MessageKind::Error);
        return;
    }

    // The events move a step at a time, each step committed: the window
    // shows how far it is, and the workstation's other windows and the
    // hardware server go on working between the steps.
    qint64 total = 0;
    try {
        total = EventsToArchive(DM->IBDB, date);
    } catch (const dbkit::DbError&) {
    }
    QProgressDialog bar("Перенос событий в архивную таблицу " + table + "...", QString(), 0,
                        int(std::min<qint64>(total, INT_MAX)), this);
    bar.setWindowTitle("Управление архивами");
    bar.setWindowModality(Qt::WindowModal);
    bar.setCancelButton(nullptr);
    bar.setMinimumDuration(0);
    bar.setValue(0);
    qint64 moved = 0;
    try {
        moved = ArchiveEvents(DM->IBDB, date, archiveStepRows > 0 ? archiveStepRows : 20000,
                              [&bar, total](const TArchiveStep& step, bool committed) {
                                  if (!committed)
                                      return;
                                  if (step.movedAll > total)
                                      bar.setMaximum(int(std::min<qint64>(step.movedAll, INT_MAX)));
                                  bar.setValue(int(std::min<qint64>(step.movedAll, INT_MAX)));
                                  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                              });
        bar.reset();
    } catch (const dbkit::DbError& e) {
        bar.reset();
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается выполнить удаление\n\n" + DbErrorText(e), MessageKind::Error);
        return;
    }
    AddOperLog(olDeleted, QString("Архивирование событий до %1 в таблицу %2: %3")
                              .arg(date.toString("dd.MM.yyyy"), table)
                              .arg(moved),
               WorkstationName);
    // The moved events are cleared from the journal's indexes in the
    // background; the archiving is done for the operator once they are
    // moved.
    lbStatus->setText(kCleaning);
    cleaner->start(DM->IBDB, date, cleanPartRows > 0 ? cleanPartRows : 5000);
    ShowMessage("Архивирование выполнено.", MessageKind::Information);
}

void ShowDelArcForm()
{
    if (!fmDelArc)
        fmDelArc = new TfmDelArc;
    AddOperLog(olAction, "Управление архивами", WorkstationName);
    ShowAsOwnWindow(fmDelArc);
}
