#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QPushButton;
class QRadioButton;
class TDateField;
class TFormActions;
namespace dbkit {
class Database;
}

// ---------------------------------------------------------------- archiving

// The suffix of the archive table cut off at `date`: "_2012_03_26". Empty
// for an invalid date; the table and index names are built only from it.
QString ArchiveSuffix(const QDate& date);
// "event_log_2012_03_26"; empty for an invalid date.
QString ArchiveTableName(const QDate& date);
// Whether a table of that name exists in the database.
bool ArchiveTableExists(dbkit::Database& db, const QString& table);

// Creates the archive table of the cut-off date and its four indexes in one
// transaction. Throws the database's error (the transaction rolled back).
void CreateArchiveTable(dbkit::Database& db, const QDate& date);

// The events of the live journal written up to the cut-off (date_record at
// or before midnight at the start of `date`).
qint64 EventsToArchive(dbkit::Database& db, const QDate& date);

// One committed step of the archiving.
struct TArchiveStep {
    qint64 moved = 0;     // events of this step
    qint64 movedAll = 0;  // events moved so far by this run
};
// Called after every committed step, and once more inside every step after
// the copy and before the delete (`committed` false): an exception thrown
// there abandons the step, which is rolled back whole.
using TArchiveProgress = std::function<void(const TArchiveStep& step, bool committed)>;

// Moves the events written up to the cut-off into the archive table (made
// when it does not exist yet), a step at a time in the order of their record
// time: `stepRows` events a step, more only when more of them share one
// instant (one instant is never split between steps). Each step copies its
// events and deletes them from the live journal in one transaction of its
// own that sees one snapshot of the journal, so a step is either done whole
// or not at all; an archiving interrupted anywhere continues, when run again
// with the same date, with the events still in the live journal and moves
// each event exactly once. The live journal stays open to the hardware
// server's new events all the while; one written meanwhile with a record
// time up to the cut-off is moved too. The archive table's indexes besides
// its key are off while the events move in and built after the last step
// (after a failed step too). Returns the number of events moved.
qint64 ArchiveEvents(dbkit::Database& db, const QDate& date, int stepRows = 20000,
                     const TArchiveProgress& progress = {});

// The engine clears a deleted record from the live journal's indexes when a
// reader meets it. After an archiving, this walks the journal's period up
// to the cut-off (by its record-time index) a part at a time, each part the
// range of `partRows` events of the archive table, so that the moved events
// are cleared part by part rather than by one count of the whole journal.
// Before each part `goOn` is asked (it may wait): false stops the walk, and
// whatever is left is cleared by the next reader that meets it. After the
// last part the attachment's cache is let go of its changed pages a few at a
// time (see WriteOutChangedPages), so that detaching `db` afterwards is quick.
// It only reads. Returns the parts walked.
qint64 CleanArchivedEvents(dbkit::Database& db, const QDate& date, int partRows = 5000,
                           const std::function<bool()>& goOn = {});

// Clearing deleted records changes pages (the records' and their index
// entries') that only the clearing attachment holds, and its cache keeps
// thousands of them. Detaching would write them all at once, and a pass
// written meanwhile waits for the pages it needs until the last is out (0.2
// to 0.6 s after a month of 1,000,000 events). This reads the live journal by
// its key from its oldest event, `rows` events a read, until as many pages
// as the cache holds were read from the file: each read page takes the place
// of one held, which is then written alone. `goOn` is asked before each read
// as in CleanArchivedEvents. An attachment to a server with a shared cache
// reads nothing. Returns the pages read.
qint64 WriteOutChangedPages(dbkit::Database& db, int rows = 50000, const std::function<bool()>& goOn = {});

// Runs CleanArchivedEvents in the background on an attachment of its own,
// pausing between the parts so that the hardware server's passes are
// written in between. stop() (and the destructor, and the application's
// end) asks it to stop after the part under way and waits for that.
class TJournalCleaner : public QObject {
    Q_OBJECT
public:
    explicit TJournalCleaner(QObject* parent = nullptr);
    ~TJournalCleaner() override;

    void start(const dbkit::Database& like, const QDate& date, int partRows = 5000, int pauseMs = 20);
    void stop();
    bool isRunning() const { return thread_.joinable() && !done_; }

signals:
    // In the owner's thread: the walk ended, whole (`stopped` false) or not;
    // `error` holds the database's text if it failed.
    void finished(bool stopped, const QString& error);

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
};

// ---------------------------------------------------------------- purges

// Each purge removes what it names in a transaction of its own and returns
// the rows deleted. The event journal's plain purge keeps the events written
// exactly at the cut-off's midnight; the others take them.
qint64 PurgeEvents(dbkit::Database& db, const QDate& date);
qint64 PurgeErrors(dbkit::Database& db, const QDate& date);
// Only the history of the command queues: executed or failed commands, and
// deferred commands that ran once and are done. Commands still waiting and
// periodic commands are live work and stay.
qint64 PurgeCommands(dbkit::Database& db, const QDate& date);
qint64 PurgeAccessHistory(dbkit::Database& db, const QDate& date);
// Foreign tokens (legal 'N'); the placeholder token 0 stays.
qint64 PurgeForeignTokens(dbkit::Database& db);
qint64 PurgeEventErrors(dbkit::Database& db);

// ---------------------------------------------------------------- window

// "Управление архивами": the purges of the journals and the archiving of the
// event journal into dated tables.
class TfmDelArc : public QWidget {
    Q_OBJECT
public:
    explicit TfmDelArc(QWidget* parent = nullptr);
    ~TfmDelArc() override;

    TDateField* edEvent;
    TDateField* edError;
    TDateField* edCom;
    TDateField* edToken;
    QRadioButton* rbDel;
    QRadioButton* rbArc;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn5;
    QPushButton* RzBitBtn2;
    QPushButton* RzBitBtn6;
    QPushButton* RzBitBtn3;
    QPushButton* RzBitBtn4;
    QPushButton* bbClose;

    // The purges bound to the operator's delete right for "fmDelArc".
    TFormActions* formActions;

    // Steps of an archiving: 0 takes the default (tests set fewer).
    int archiveStepRows = 0;
    // The window's status line: says while the journal is being cleaned
    // after an archiving.
    QLabel* lbStatus;
    // The cleaning after an archiving (parts of the default size unless a
    // test sets fewer).
    TJournalCleaner* cleaner;
    int cleanPartRows = 0;

    void SetVisButtons();
    void RzBitBtn1Click();
    void RzBitBtn5Click();
    void RzBitBtn2Click();
    void RzBitBtn6Click();
    void RzBitBtn3Click();
    void RzBitBtn4Click();

private:
    // Asks, runs the purge and tells the outcome; a failure is rolled back,
    // logged and told in Russian.
    void runPurge(const QString& question, const QString& done, const std::function<void()>& work);
    // The date of a purge's edit; false with the operator told when it is
    // not a date.
    bool cutOff(TDateField* edit, QDate& date);
    void archiveEvents(const QDate& date);
};

extern TfmDelArc* fmDelArc;

// Creates the window on first use, logs the opening and shows it.
void ShowDelArcForm();
