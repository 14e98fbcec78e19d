#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TMachineStore;
namespace dbkit {
class Database;
class Query;
class Transaction;
}

// A controller's events carried to another installation in a file ("orx"):
// one event per line, CR LF at its end, four fields separated by one TAB —
// token code, reader number, "dd.mm.yyyy hh:nn:ss", event code. The file
// names no controller: it is the one chosen when exporting and again when
// importing.

// The longest line read as an event (one the export writes is under 50
// characters) and the largest file read (over a million events).
inline constexpr qsizetype kMaxCtrlEventLine = 256;
inline constexpr qint64 kMaxCtrlEventFile = qint64(64) << 20;

// The file dialogs' filter.
inline const QString CtrlEventsFileFilter = QStringLiteral("Файлы экспорта Орвекс *.orx|*.ORX");

// One event of the file.
struct TCtrlEventLine {
    QString tokenCode; // empty for an event without a token
    int readerNumber = 0;
    QDateTime eventTime;
    int eventCode = 0;
    bool operator==(const TCtrlEventLine&) const = default;
};

// The line as the export writes it, with its CR LF.
QByteArray CtrlEventLineText(const TCtrlEventLine& line);

// How far an import has come: its stage, and the stage's part done of its
// whole (the file's bytes, its lines, or events the journal tells apart).
// Reading and Parsing are the file's, before anything is asked or written.
struct TCtrlEventsImportStep {
    enum Stage { Reading, Parsing, Checking, Loading, Finding, Writing };
    Stage stage = Checking;
    qint64 done = 0;
    qint64 total = 0;
};
// Asked after each part of the work; false stops the import.
using TCtrlEventsImportProgress = std::function<bool(const TCtrlEventsImportStep&)>;

// A whole file read and checked before anything is written. A line may end
// with CR LF, LF or CR alone; an event time outside the journal's years is
// refused. badLine is the
// number (from 1) of the first line that is not an event, 0 when every line
// is one; error says what is wrong with it (a long field cut short). A line
// longer than kMaxCtrlEventLine is refused as it is, unsplit.
// `progress` hears of every few thousand lines (Parsing); stopped there,
// the result holds no lines and says `stopped`.
struct TCtrlEventFile {
    QList<TCtrlEventLine> lines;
    int badLine = 0;
    QString error;
    bool stopped = false;
    bool ok() const { return badLine == 0 && error.isEmpty() && !stopped; }
};
TCtrlEventFile ParseCtrlEventFile(const QByteArray& bytes, const TCtrlEventsImportProgress& progress = {});
// The file's contents parsed; a file that cannot be read, is no regular
// file or is larger than kMaxCtrlEventFile is an error with badLine 0.
// `progress` hears of the bytes read (Reading), then of the lines.
TCtrlEventFile ReadCtrlEventFile(const QString& fileName, const TCtrlEventsImportProgress& progress = {});

// What an export did.
struct TCtrlEventsExport {
    int written = 0;        // events written into the file
    qint64 position = 0;    // the highest exported log_id (unchanged when none was new)
    bool positionKept = true; // false when the machine store could not take it
};

// Writes the controller's events after its stored export position into the
// file (replaced whole, never left half written) and then stores the new
// position in the machine store as "ctrllog" + id. A store that cannot be
// read starts from the beginning; one that cannot be written leaves the
// position where it was and the export still counts. Throws
// std::runtime_error (Russian text) when the file cannot be written or
// what has its name is no regular file, with the position unchanged; the
// database's error as it comes.
TCtrlEventsExport ExportCtrlEvents(int ctrlId, const QString& fileName, TMachineStore& store);

// The journal's years: the controller keeps the year in two digits, so an
// event it reported lies between these.
inline constexpr int kFirstEventYear = 2000;
inline constexpr int kLastEventYear = 2099;

// The controller's channels, each number to the access point that
// pr_write_event takes for it (the first by id).
QHash<int, int> CtrlReaderIds(dbkit::Database& db, dbkit::Transaction& tr, int ctrlId);

// The token each code stands for, as pr_write_event finds it: the newest
// token of the code, 0 for an empty code or one no token carries. Each code
// is asked once.
class TCtrlTokenIds {
public:
    TCtrlTokenIds(dbkit::Database& db, dbkit::Transaction& tr);
    ~TCtrlTokenIds();
    int operator()(const QString& code);

private:
    std::unique_ptr<dbkit::Query> query_;
    QHash<QString, int> ids_;
};

// What an import did.
struct TCtrlEventsImport {
    int added = 0;   // events written into the journal
    int present = 0; // events of the file the journal already held
    bool stopped = false; // stopped before its end: nothing was written
};

// Adds the events to the controller's journal through pr_write_event, in one
// transaction of its own on `db` that is committed at the end. An event the
// journal already holds (the same controller, reader, second, event code and
// token) is not written again: a file imported twice, or two files that
// overlap, add each event once. Events of the file that are alike count one
// by one, so the journal ends with as many of them as the file holds. What
// the journal holds is found in one join of the file's events (put into the
// temporary table ctrl_event_import) with the journal by the controller's
// time; the new events are written a few hundred a statement, in the file's
// order. A reader number the controller does not have, or an event the
// database refuses, raises an error naming its line; nothing of the file is
// kept then, nor when `progress` stops the import (the transaction is rolled
// back).
TCtrlEventsImport ImportCtrlEvents(dbkit::Database& db, int ctrlId, const QList<TCtrlEventLine>& lines,
                                   const TCtrlEventsImportProgress& progress = {});

// Runs ReadCtrlEventFile, and then ImportCtrlEvents on `db`, with the
// calling thread's event loop turning between two of their parts (each a
// few milliseconds to a tenth of a second), so that the windows are painted
// and the stop signals read while they work. On the window's own attachment rather than one of
// its own: two attachments of the embedded engine keep their own page
// caches, and every page the import changes would be taken from the
// window's cache first (a third more time a new event). progress() reports
// each step; stop() asks the work to stop after the part under way (a
// part of the file, a few thousand lines, a statement), also when asked
// before it starts. An end of the event loop from outside (the program
// told to end) stops it too. One importer reads one file and runs one
// import; once stopped, both stop at once.
class TCtrlEventsImporter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    TCtrlEventFile read(const QString& fileName);
    TCtrlEventsImport run(dbkit::Database& db, int ctrlId, const QList<TCtrlEventLine>& lines);
    void stop() { stop_ = true; }

signals:
    void progress(const TCtrlEventsImportStep& step);

private:
    bool turn(const TCtrlEventsImportStep& step);

    bool stop_ = false;
};
