#include "ctrlevents_io.h"

#include "Error.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "machinestore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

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

// The reason a line is not an event, or empty.
QString parseLine(const QString& text, TCtrlEventLine* line)
{
    const QStringList f = text.split(QLatin1Char('\t'));
    if (f.size() < 4)
        return QStringLiteral("не хватает полей (нужно четыре, разделенных табуляцией)");
    if (f.size() > 4)
        return QStringLiteral("лишние поля (нужно четыре, разделенных табуляцией)");
    if (!isTokenCode(f[0]))
        return "неверный код жетона \"" + f[0] + "\"";
    if (!toNumber(f[1], &line->readerNumber))
        return "неверный номер считывателя \"" + f[1] + "\"";
    if (!toEventTime(f[2], &line->eventTime))
        return "неверное время события \"" + f[2] + "\"";
    if (!toNumber(f[3], &line->eventCode))
        return "неверный код события \"" + f[3] + "\"";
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
    // line still reads as an event (a code "15" cut to "1").
    QList<QByteArray> raw = bytes.split('\n');
    const bool complete = raw.last().isEmpty();
    if (complete)
        raw.removeLast();
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray b = raw[i];
        if (b.endsWith('\r'))
            b.chop(1);
        const int number = i + 1;
        TCtrlEventLine line;
        QString reason;
        bool ascii = true;
        for (char c : b)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii)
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
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        TCtrlEventFile file;
        file.error = "Не удается открыть файл " + fileName + ": " + f.errorString();
        return file;
    }
    return ParseCtrlEventFile(f.readAll());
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

    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw std::runtime_error(
            ("Не удается записать файл " + fileName + ": " + out.errorString()).toUtf8().constData());

    if (position != result.position) {
        result.positionKept = store.writeString(valueName, QString::number(position));
        if (result.positionKept)
            result.position = position;
    }
    return result;
}

void ImportCtrlEvents(int ctrlId, const QList<TCtrlEventLine>& lines)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Query& q = DM->quTempF;
    q.close();
    q.setSql("execute procedure pr_write_event(:event_date, :token_code, :event_code, :ctrl_id, "
             ":reader_code_number)");
    for (int i = 0; i < lines.size(); ++i) {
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
            throw dbkit::DbError("Строка " + QString::number(i + 1) + ": " + e.message(), e.codes(),
                                 e.isLostConnection());
        }
    }
    guard.commit();
}
