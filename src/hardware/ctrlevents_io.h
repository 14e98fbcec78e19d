#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class TMachineStore;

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

// A whole file read and checked before anything is written. A line may end
// with CR LF, LF or CR alone; an event time outside the journal's years is
// refused. badLine is the
// number (from 1) of the first line that is not an event, 0 when every line
// is one; error says what is wrong with it (a long field cut short). A line
// longer than kMaxCtrlEventLine is refused as it is, unsplit.
struct TCtrlEventFile {
    QList<TCtrlEventLine> lines;
    int badLine = 0;
    QString error;
    bool ok() const { return badLine == 0 && error.isEmpty(); }
};
TCtrlEventFile ParseCtrlEventFile(const QByteArray& bytes);
// The file's contents parsed; a file that cannot be read, is no regular
// file or is larger than kMaxCtrlEventFile is an error with badLine 0.
TCtrlEventFile ReadCtrlEventFile(const QString& fileName);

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
// std::runtime_error (Russian text) when the file cannot be written, with the
// position unchanged; the database's error as it comes.
TCtrlEventsExport ExportCtrlEvents(int ctrlId, const QString& fileName, TMachineStore& store);

// The journal's years: the controller keeps the year in two digits, so an
// event it reported lies between these.
inline constexpr int kFirstEventYear = 2000;
inline constexpr int kLastEventYear = 2099;

// What an import did.
struct TCtrlEventsImport {
    int added = 0;   // events written into the journal
    int present = 0; // events of the file the journal already held
};

// Adds the events to the controller's journal through pr_write_event in one
// transaction of the data module's trWrite and commits. An event the journal
// already holds (the same controller, reader, second, event code and token)
// is not written again: a file imported twice, or two files that overlap,
// add each event once. Events of the file that are alike count one by one,
// so the journal ends with as many of them as the file holds. A reader
// number the controller does not have, or an event the database refuses,
// raises an error naming its line; nothing of the file is kept then (the
// transaction is rolled back).
TCtrlEventsImport ImportCtrlEvents(int ctrlId, const QList<TCtrlEventLine>& lines);
