#include "ctrlevents_io.h"

#include "Error.h"
#include "chosenfile.h"
#include "Database.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "machinestore.h"
#include "stopsignals.h"
#include "tokencodes.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

bool isTokenCode(const QString& s)
{
    return s.isEmpty() || IsHexTokenCode(s);
}

// A decimal number without sign or blanks, as the export writes it.
bool toNumber(const QString& s, int* out)
{
    if (s.isEmpty() || s.size() > 5)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *out = s.toInt();
    return true;
}

// "dd.mm.yyyy" followed by a blank and the time with one or two digits of
// the hour; the time stands as written.
bool toEventTime(const QString& s, QDateTime* out)
{
    if (s.size() < 12 || s.at(10) != QLatin1Char(' '))
        return false;
    const QDate date = QDate::fromString(s.left(10), kDateFormat);
    const QString timeText = s.mid(11);
    const QTime time = QTime::fromString(timeText, QStringLiteral("h:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return false;
    *out = QDateTime(date, time);
    return true;
}

// A field as the operator is told it: quoted, and cut short when it is
// long, with its length, so that a damaged file makes a message that can be
// read and shown.
QString quoted(const QString& field)
{
    constexpr qsizetype shown = 32;
    if (field.size() <= shown)
        return "\"" + field + "\"";
    return QStringLiteral("\"%1…\" (%2 символов)").arg(field.left(shown)).arg(field.size());
}

// The reason a line is not an event, or empty.
QString parseLine(const QString& text, TCtrlEventLine* line)
{
    const QStringList f = text.split(QLatin1Char('\t'));
    if (f.size() < 4)
        return QStringLiteral("не хватает полей (нужно четыре, разделенных табуляцией)");
    if (f.size() > 4)
        return QStringLiteral("лишние поля (нужно четыре, разделенных табуляцией)");
    if (!isTokenCode(f[0]))
        return "неверный код жетона " + quoted(f[0]);
    if (!toNumber(f[1], &line->readerNumber))
        return "неверный номер считывателя " + quoted(f[1]);
    if (!toEventTime(f[2], &line->eventTime))
        return "неверное время события " + quoted(f[2]);
    const int year = line->eventTime.date().year();
    if (year < kFirstEventYear || year > kLastEventYear)
        return QStringLiteral("время события %1 вне допустимых лет %2-%3")
            .arg(quoted(f[2]))
            .arg(kFirstEventYear)
            .arg(kLastEventYear);
    if (!toNumber(f[3], &line->eventCode))
        return "неверный код события " + quoted(f[3]);
    line->tokenCode = f[0].toUpper();
    return {};
}

} // namespace

QByteArray CtrlEventLineText(const TCtrlEventLine& line)
{
    const QString text = line.tokenCode + '\t' + QString::number(line.readerNumber) + '\t' +
                         line.eventTime.toString(kDateFormat + ' ' + kTimeFormat) + '\t' +
                         QString::number(line.eventCode) + "\r\n";
    return text.toLatin1();
}

namespace {

// Lines of the file checked between two reports.
constexpr int kParseSlice = 10000;

// Where the line that starts at `start` ends (its first CR or LF, or the
// end of the bytes).
qsizetype lineEnd(const QByteArray& bytes, qsizetype start)
{
    qsizetype at = start;
    while (at < bytes.size() && bytes.at(at) != '\r' && bytes.at(at) != '\n')
        ++at;
    return at;
}

// Where the next line starts after a line that ends at `end`: a CR LF is
// one end of a line.
qsizetype nextLine(const QByteArray& bytes, qsizetype end)
{
    if (end >= bytes.size())
        return bytes.size();
    return bytes.at(end) == '\r' && end + 1 < bytes.size() && bytes.at(end + 1) == '\n' ? end + 2 : end + 1;
}

// The reason a line is not an event, or empty.
QString lineReason(QByteArrayView b, TCtrlEventLine* line)
{
    // Told before it is looked into: a line no event can fill is damage,
    // whatever its fields would say.
    if (b.size() > kMaxCtrlEventLine)
        return QStringLiteral("строка слишком длинная (%1 символов, допускается не более %2)")
            .arg(b.size())
            .arg(kMaxCtrlEventLine);
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QStringLiteral("посторонние символы");
    return parseLine(QString::fromLatin1(b), line);
}

} // namespace

TCtrlEventFile ParseCtrlEventFile(const QByteArray& bytes, const TCtrlEventsImportProgress& progress)
{
    TCtrlEventFile file;
    // The export ends every line with CR LF, the last one too: a file whose
    // end falls inside a line was cut short, even when what is left of the
    // line still reads as an event (a code "15" cut to "1"). A file that went
    // through an editor may end its lines with LF or CR alone.
    qint64 total = 0;
    for (qsizetype start = 0; start < bytes.size(); start = nextLine(bytes, lineEnd(bytes, start)))
        ++total;
    int number = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype end = lineEnd(bytes, start);
        const bool complete = end < bytes.size();
        ++number;
        TCtrlEventLine line;
        QString reason = lineReason(QByteArrayView(bytes.constData() + start, end - start), &line);
        if (reason.isEmpty() && !complete)
            reason = QStringLiteral("строка не завершена: файл обрезан");
        if (!reason.isEmpty()) {
            file.lines.clear();
            file.badLine = number;
            file.error = "Строка " + QString::number(number) + ": " + reason;
            return file;
        }
        file.lines << line;
        start = nextLine(bytes, end);
        if (number % kParseSlice == 0 && progress &&
            !progress({TCtrlEventsImportStep::Parsing, number, total})) {
            file.lines.clear();
            file.stopped = true;
            return file;
        }
    }
    return file;
}

TCtrlEventFile ReadCtrlEventFile(const QString& fileName, const TCtrlEventsImportProgress& progress)
{
    TChosenFileProgress reading;
    if (progress)
        reading = [&progress](qint64 done, qint64 total) {
            return progress({TCtrlEventsImportStep::Reading, done, total});
        };
    const TChosenFile chosen = ReadChosenFile(fileName, kMaxCtrlEventFile, reading);
    if (!chosen.ok()) {
        TCtrlEventFile file;
        file.stopped = chosen.refusal == TChosenFile::Stopped;
        file.error = chosen.error;
        return file;
    }
    return ParseCtrlEventFile(chosen.bytes, progress);
}

TCtrlEventsExport ExportCtrlEvents(int ctrlId, const QString& fileName, TMachineStore& store)
{
    // Refused before the journal is read: the events would go nowhere, and
    // the position must not move on past them.
    if (const QString why = NotRegularTarget(fileName); !why.isEmpty())
        throw std::runtime_error(why.toUtf8().constData());
    TCtrlEventsExport result;
    const QString valueName = MachineValues::CtrlLog(ctrlId);
    // Missing, unreadable or not a number: from the first event.
    bool ok = false;
    const qint64 stored = store.readString(valueName).trimmed().toLongLong(&ok);
    result.position = ok && stored > 0 ? stored : 0;

    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select e.*, t.token_code_number, r.reader_code_number  from event_log e join tokens t on "
             "e.token_id=t.token_id  join readers r on e.reader_id=r.reader_id  where e.log_id>:position and "
             "e.ctrl_id=:ctrl_id order by e.log_id");
    q.setParam("position", result.position);
    q.setParam("ctrl_id", ctrlId);
    QByteArray text;
    qint64 position = result.position;
    for (q.open(); !q.eof(); q.next()) {
        TCtrlEventLine line;
        line.tokenCode = q.value("token_code_number").toString().trimmed();
        line.readerNumber = q.value("reader_code_number").toInt();
        line.eventTime = q.value("event_date").toDateTime();
        line.eventCode = q.value("event_code").toInt();
        text += CtrlEventLineText(line);
        position = q.value("log_id").toLongLong();
        ++result.written;
    }
    q.close();

    if (const QString error = WriteWholeFile(fileName, text); !error.isEmpty())
        throw std::runtime_error(("Не удается записать файл " + fileName + ": " + error).toUtf8().constData());

    if (position != result.position) {
        result.positionKept = store.writeString(valueName, QString::number(position));
        if (result.positionKept)
            result.position = position;
    }
    return result;
}

namespace {

// An event as the journal tells it from another: the reader and the token
// as rows of this database, the time to the second (the file's precision,
// counted without the time zone, which a line's time does not carry).
struct TJournalKey {
    int readerId;
    int tokenId;
    qint64 second;
    int eventCode;
    bool operator==(const TJournalKey&) const = default;
};

size_t qHash(const TJournalKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.readerId, k.tokenId, k.second, k.eventCode);
}

qint64 secondOf(const QDateTime& t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

QString lineError(int index, const QString& reason) { return "Строка " + QString::number(index + 1) + ": " + reason; }

// Events a statement: each load or write statement carries this many
// events as parameters (well under the engine's limit on a message), and
// the work can be stopped, and its progress shown, between two of them.
constexpr int kImportBatch = 100;
// Distinct events looked up in the journal a statement.
constexpr int kFindSlice = 5000;
// Lines of the file resolved between two reports.
constexpr int kCheckSlice = 20000;
// What a turn of the importer's event loop ends with when nothing ended it
// from outside.
constexpr int kTurnDone = 0x1e;

// One execute block of `count` calls of pr_write_event: the controller,
// then time, token code, event code and channel of each event. The
// variables go without the colon (a call's arguments allow it), which would
// read as a named parameter of the statement.
QString writeBlock(int count)
{
    QStringList inputs{QStringLiteral("ctrl_id integer = ?")};
    QString calls;
    for (int j = 0; j < count; ++j) {
        inputs << QStringLiteral("d%1 timestamp = ?, t%1 varchar(32) = ?, c%1 integer = ?, r%1 integer = ?").arg(j);
        calls += QStringLiteral("execute procedure pr_write_event(d%1, t%1, c%1, ctrl_id, r%1); ").arg(j);
    }
    return "execute block (" + inputs.join(", ") + ") as begin " + calls + "end";
}

// The journal's rows of the controller alike each event of the temporary
// table (key_no from..to): by the controller's time first, so that the
// engine walks only the events of that second and never a list of all the
// controller's, channel's or token's events.
const QString kHeldSql = QStringLiteral(
    "select i.key_no, count(*) from ctrl_event_import i join event_log e on e.event_date>=i.event_date and "
    "e.event_date<i.next_second where i.key_no between ? and ? and e.ctrl_id=? and e.reader_id=i.reader_id and "
    "e.token_id=i.token_id and e.event_code=i.event_code group by i.key_no "
    "plan sort (join (i index (pk_ctrl_event_import), e index (i_event_cdate)))");

} // namespace

QHash<int, int> CtrlReaderIds(dbkit::Database& db, dbkit::Transaction& tr, int ctrlId)
{
    QHash<int, int> readers;
    dbkit::Query q(db, tr);
    q.setSql("select reader_id, reader_code_number from readers where ctrl_id=:ctrl_id order by reader_id");
    q.setParam("ctrl_id", ctrlId);
    for (q.open(); !q.eof(); q.next())
        if (!readers.contains(q.value("reader_code_number").toInt()))
            readers.insert(q.value("reader_code_number").toInt(), q.value("reader_id").toInt());
    q.close();
    return readers;
}

TCtrlTokenIds::TCtrlTokenIds(dbkit::Database& db, dbkit::Transaction& tr)
    : query_(std::make_unique<dbkit::Query>(db, tr))
{
    query_->setSql("select first 1 token_id from tokens where token_code_number=:code and token_id>0 order by "
                   "token_id desc");
}

TCtrlTokenIds::~TCtrlTokenIds() = default;

int TCtrlTokenIds::operator()(const QString& code)
{
    if (code.isEmpty())
        return 0;
    const auto found = ids_.constFind(code);
    if (found != ids_.cend())
        return *found;
    query_->setParam("code", code);
    query_->open();
    const int id = query_->eof() ? 0 : query_->value("token_id").toInt();
    query_->close();
    ids_.insert(code, id);
    return id;
}

TCtrlEventsImport ImportCtrlEvents(dbkit::Database& db, int ctrlId, const QList<TCtrlEventLine>& lines,
                                   const TCtrlEventsImportProgress& progress)
{
    // Stopped, it returns with nothing counted, and the guard rolls back
    // what was written. Without the undo log: undone row by row, tens of
    // thousands of written events held a stop for many seconds; marked
    // dead, the transaction ends at once and its rows are left to the
    // garbage collection.
    TCtrlEventsImport result;
    const auto goOn = [&](TCtrlEventsImportStep::Stage stage, qint64 done, qint64 total) {
        if (progress && !progress({stage, done, total}))
            result = {0, 0, true};
        return !result.stopped;
    };
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWriteNoUndo);
    dbkit::TransactionGuard guard(tr);

    const QHash<int, int> readers = CtrlReaderIds(db, tr, ctrlId);
    TCtrlTokenIds tokenOf(db, tr);
    dbkit::Query q(db, tr);

    // Each line to the event the journal would tell it as; alike lines share
    // one, numbered from 1 in the order they first come.
    QHash<TJournalKey, int> numbers;
    QList<TJournalKey> keys;
    QList<int> keyLine; // the first line of each
    QList<int> lineKey(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const TCtrlEventLine& line = lines[i];
        const auto reader = readers.constFind(line.readerNumber);
        if (reader == readers.cend())
            throw std::runtime_error(
                lineError(i, QStringLiteral("у контроллера нет считывателя %1").arg(line.readerNumber))
                    .toUtf8()
                    .constData());
        const TJournalKey key{*reader, tokenOf(line.tokenCode), secondOf(line.eventTime), line.eventCode};
        auto number = numbers.constFind(key);
        if (number == numbers.cend()) {
            keys << key;
            keyLine << i;
            number = numbers.insert(key, int(keys.size()));
        }
        lineKey[i] = *number;
        if ((i + 1) % kCheckSlice == 0 && !goOn(TCtrlEventsImportStep::Checking, i + 1, lines.size()))
            return result;
    }

    // The events into the temporary table, then what the journal holds of
    // each, counted before the first event is written.
    const int keyCount = int(keys.size());
    const auto loadSql = [](int n) {
        QStringList rows;
        for (int j = 0; j < n; ++j)
            rows << "select cast(? as integer) k, cast(? as timestamp) d, cast(? as integer) r, cast(? as integer) t, "
                    "cast(? as integer) c from rdb$database";
        return "insert into ctrl_event_import (key_no, event_date, next_second, reader_id, token_id, event_code) "
               "select k, d, dateadd(1 second to d), r, t, c from (" +
               rows.join(" union all ") + ")";
    };
    for (int first = 0; first < keyCount; first += kImportBatch) {
        const int n = std::min(kImportBatch, keyCount - first);
        q.setSql(loadSql(n));
        for (int j = 0; j < n; ++j) {
            const TJournalKey& key = keys[first + j];
            const QDateTime& second = lines[keyLine[first + j]].eventTime;
            const int at = j * 5;
            q.setParam(at, first + j + 1);
            q.setParam(at + 1, second);
            q.setParam(at + 2, key.readerId);
            q.setParam(at + 3, key.tokenId);
            q.setParam(at + 4, key.eventCode);
        }
        q.exec();
        q.close();
        if (!goOn(TCtrlEventsImportStep::Loading, first + n, keyCount))
            return result;
    }
    QList<int> held(keyCount + 1, 0);
    q.setSql(kHeldSql);
    for (int first = 1; first <= keyCount; first += kFindSlice) {
        const int last = std::min(keyCount, first + kFindSlice - 1);
        q.setParam(0, first);
        q.setParam(1, last);
        q.setParam(2, ctrlId);
        for (q.open(); !q.eof(); q.next())
            held[q.value(0).toInt()] = q.value(1).toInt();
        q.close();
        if (!goOn(TCtrlEventsImportStep::Finding, last, keyCount))
            return result;
    }

    // Each event held takes one of the lines alike it, the first ones.
    QList<int> fresh;
    for (int i = 0; i < lines.size(); ++i) {
        int& already = held[lineKey[i]];
        if (already > 0) {
            --already;
            ++result.present;
        } else {
            fresh << i;
        }
    }

    const auto fillLine = [&](dbkit::Query& to, int line, int at) {
        const TCtrlEventLine& l = lines[line];
        to.setParam(at, l.eventTime);
        to.setParam(at + 1, l.tokenCode);
        to.setParam(at + 2, l.eventCode);
        to.setParam(at + 3, l.readerNumber);
    };
    const int freshCount = int(fresh.size());
    for (int first = 0; first < freshCount; first += kImportBatch) {
        const int n = std::min(kImportBatch, freshCount - first);
        q.setSql(writeBlock(n));
        q.setParam(0, ctrlId);
        for (int j = 0; j < n; ++j)
            fillLine(q, fresh[first + j], 1 + j * 4);
        try {
            q.exec();
            q.close();
        } catch (const dbkit::DbError&) {
            q.close();
            // The statement is undone whole: the batch again a line at a
            // time, to name the line the database refuses.
            dbkit::Query one(db, tr);
            one.setSql(writeBlock(1));
            one.setParam(0, ctrlId);
            for (int j = 0; j < n; ++j) {
                fillLine(one, fresh[first + j], 1);
                try {
                    one.exec();
                    one.close();
                } catch (const dbkit::DbError& e) {
                    one.close();
                    throw dbkit::DbError(lineError(fresh[first + j], e.reason()), e.codes(), e.isLostConnection(),
                                         e.statement());
                }
            }
            throw;
        }
        result.added += n;
        if (!goOn(TCtrlEventsImportStep::Writing, first + n, freshCount))
            break;
    }
    if (result.stopped) {
        result.added = 0;
        result.present = 0;
        return result;
    }
    guard.commit();
    return result;
}

bool TCtrlEventsImporter::turn(const TCtrlEventsImportStep& step)
{
    emit progress(step);
    // One turn of the event loop between two parts of the work. The turn
    // ends by its own exit code, unless the program is told to end: that
    // ends every loop with the program's code (or before it starts), and a
    // stop signal says so for good.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(kTurnDone); });
    if (loop.exec() != kTurnDone || StopRequested())
        stop_ = true;
    return !stop_;
}

TCtrlEventFile TCtrlEventsImporter::read(const QString& fileName)
{
    // A small file is read without a turn: asked to stop before, it is not
    // read at all.
    if (stop_ || StopRequested()) {
        TCtrlEventFile file;
        file.stopped = true;
        return file;
    }
    return ReadCtrlEventFile(fileName, [this](const TCtrlEventsImportStep& step) { return turn(step); });
}

TCtrlEventsImport TCtrlEventsImporter::run(dbkit::Database& db, int ctrlId, const QList<TCtrlEventLine>& lines)
{
    return ImportCtrlEvents(db, ctrlId, lines, [this](const TCtrlEventsImportStep& step) { return turn(step); });
}
