#include "ctrlevents_io.h"

#include "Error.h"
#include "chosenfile.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "machinestore.h"
#include "wholefile.h"

#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

bool isTokenCode(const QString& s)
{
    static const QRegularExpression hex16(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    return s.isEmpty() || hex16.match(s).hasMatch();
}

// A decimal number without sign or blanks, as the export writes it.
bool toNumber(const QString& s, int* out)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(s).hasMatch())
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

TCtrlEventFile ParseCtrlEventFile(const QByteArray& bytes)
{
    TCtrlEventFile file;
    // The export ends every line with CR LF, the last one too: a file whose
    // end falls inside a line was cut short, even when what is left of the
    // line still reads as an event (a code "15" cut to "1"). A file that went
    // through an editor may end its lines with LF or CR alone.
    QList<QByteArray> raw;
    qsizetype start = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char c = bytes.at(at);
        if (c != '\r' && c != '\n')
            continue;
        raw << bytes.mid(start, at - start);
        if (c == '\r' && at + 1 < bytes.size() && bytes.at(at + 1) == '\n')
            ++at;
        start = at + 1;
    }
    const bool complete = start == bytes.size();
    if (!complete)
        raw << bytes.mid(start);
    for (int i = 0; i < raw.size(); ++i) {
        const QByteArray& b = raw[i];
        const int number = i + 1;
        TCtrlEventLine line;
        QString reason;
        const auto ascii = [&b] {
            for (char c : b)
                if (static_cast<unsigned char>(c) >= 0x80)
                    return false;
            return true;
        };
        // Told before it is looked into: a line no event can fill is damage,
        // whatever its fields would say.
        if (b.size() > kMaxCtrlEventLine)
            reason = QStringLiteral("строка слишком длинная (%1 символов, допускается не более %2)")
                         .arg(b.size())
                         .arg(kMaxCtrlEventLine);
        else if (!ascii())
            reason = QStringLiteral("посторонние символы");
        else
            reason = parseLine(QString::fromLatin1(b), &line);
        if (reason.isEmpty() && i == raw.size() - 1 && !complete)
            reason = QStringLiteral("строка не завершена: файл обрезан");
        if (!reason.isEmpty()) {
            file.lines.clear();
            file.badLine = number;
            file.error = "Строка " + QString::number(number) + ": " + reason;
            return file;
        }
        file.lines << line;
    }
    return file;
}

TCtrlEventFile ReadCtrlEventFile(const QString& fileName)
{
    const TChosenFile chosen = ReadChosenFile(fileName, kMaxCtrlEventFile);
    if (!chosen.ok()) {
        TCtrlEventFile file;
        file.error = chosen.error;
        return file;
    }
    return ParseCtrlEventFile(chosen.bytes);
}

TCtrlEventsExport ExportCtrlEvents(int ctrlId, const QString& fileName, TMachineStore& store)
{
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
// as rows of this database, the time to the second (the file's precision).
struct TJournalKey {
    int readerId;
    int tokenId;
    QDateTime second;
    int eventCode;
    bool operator==(const TJournalKey&) const = default;
};

size_t qHash(const TJournalKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.readerId, k.tokenId, k.second, k.eventCode);
}

QString lineError(int index, const QString& reason) { return "Строка " + QString::number(index + 1) + ": " + reason; }

} // namespace

TCtrlEventsImport ImportCtrlEvents(int ctrlId, const QList<TCtrlEventLine>& lines)
{
    dbkit::TransactionGuard guard(DM->trWrite);

    // The controller's channels, each number to the access point that
    // pr_write_event takes for it (the first by id).
    QHash<int, int> readers;
    dbkit::Query q(DM->IBDB, DM->trWrite);
    q.setSql("select reader_id, reader_code_number from readers where ctrl_id=:ctrl_id order by reader_id");
    q.setParam("ctrl_id", ctrlId);
    for (q.open(); !q.eof(); q.next())
        if (!readers.contains(q.value("reader_code_number").toInt()))
            readers.insert(q.value("reader_code_number").toInt(), q.value("reader_id").toInt());
    q.close();

    // The token each code stands for, as pr_write_event finds it: the newest
    // token of the code, none for a code no token carries.
    QHash<QString, int> tokens;
    dbkit::Query qToken(DM->IBDB, DM->trWrite);
    qToken.setSql("select first 1 token_id from tokens where token_code_number=:code and token_id>0 order by "
                  "token_id desc");
    const auto tokenOf = [&](const QString& code) {
        if (code.isEmpty())
            return 0;
        const auto found = tokens.constFind(code);
        if (found != tokens.cend())
            return *found;
        qToken.setParam("code", code);
        qToken.open();
        const int id = qToken.eof() ? 0 : qToken.value("token_id").toInt();
        qToken.close();
        tokens.insert(code, id);
        return id;
    };

    // What the journal holds already, counted before the first event is
    // written; each line of the file alike takes one of them.
    QHash<TJournalKey, int> held;
    QList<TJournalKey> keys;
    dbkit::Query qHeld(DM->IBDB, DM->trWrite);
    qHeld.setSql("select count(*) from event_log where event_date>=:second and event_date<:next_second and "
                 "ctrl_id=:ctrl_id and reader_id=:reader_id and event_code=:event_code and token_id=:token_id");
    keys.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const TCtrlEventLine& line = lines[i];
        const auto reader = readers.constFind(line.readerNumber);
        if (reader == readers.cend())
            throw std::runtime_error(
                lineError(i, QStringLiteral("у контроллера нет считывателя %1").arg(line.readerNumber))
                    .toUtf8()
                    .constData());
        const TJournalKey key{*reader, tokenOf(line.tokenCode), line.eventTime, line.eventCode};
        keys << key;
        if (held.contains(key))
            continue;
        qHeld.setParam("second", key.second);
        qHeld.setParam("next_second", key.second.addSecs(1));
        qHeld.setParam("ctrl_id", ctrlId);
        qHeld.setParam("reader_id", key.readerId);
        qHeld.setParam("event_code", key.eventCode);
        qHeld.setParam("token_id", key.tokenId);
        qHeld.open();
        held.insert(key, qHeld.value(0).toInt());
        qHeld.close();
    }

    TCtrlEventsImport result;
    q.setSql("execute procedure pr_write_event(:event_date, :token_code, :event_code, :ctrl_id, "
             ":reader_code_number)");
    for (int i = 0; i < lines.size(); ++i) {
        int& already = held[keys[i]];
        if (already > 0) {
            --already;
            ++result.present;
            continue;
        }
        const TCtrlEventLine& line = lines[i];
        q.setParam("event_date", line.eventTime);
        q.setParam("token_code", line.tokenCode);
        q.setParam("event_code", line.eventCode);
        q.setParam("ctrl_id", ctrlId);
        q.setParam("reader_code_number", line.readerNumber);
        try {
            q.exec();
            q.close();
        } catch (const dbkit::DbError& e) {
            q.close();
            throw dbkit::DbError(lineError(i, e.reason()), e.codes(), e.isLostConnection(), e.statement());
        }
        ++result.added;
    }
    guard.commit();
    return result;
}
