/*
 * Turns the byte texts of the queue into checked values and judges presented tokens. The record
 * parsers all go through parseHexBytes and give nothing when the length or a field is off, so
 * corrupt data never becomes a half-filled record. judgePass then weighs a token's record against
 * the channel and, when they are given, the time zones. The two aggregate functions at the end
 * stand apart and fold the figures of many loops into one.
 */
#include "protocol.h"

#include <QRegularExpression>

namespace devpoll {

std::optional<std::vector<int>> parseHexBytes(const QString& data)
{
    std::vector<int> out;
    const QString text = data.trimmed();
    // Blank data is a valid empty list, not a failure; callers that need bytes reject it by its
    // size.
    if (text.isEmpty())
        return out;
    static const QRegularExpression blanks("\\s+");
    for (const QString& part : text.split(blanks)) {
        if (part.size() != 2)
            return std::nullopt;
        bool ok = false;
        const int v = part.toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out.push_back(v);
    }
    return out;
}

bool isHexText(const QString& data)
{
    for (const QChar c : data) {
        if (c.isSpace())
            continue;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QString hexBytes(const std::vector<int>& bytes)
{
    QStringList parts;
    for (int b : bytes)
        parts << QString("%1").arg(b & 0xff, 2, 16, QChar('0')).toUpper();
    return parts.join(' ');
}

QString hexCode(const std::vector<int>& bytes, size_t from, size_t count)
{
    QString s;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
        s += QString("%1").arg(bytes[i] & 0xff, 2, 16, QChar('0')).toUpper();
    return s;
}

bool guardMatches(const QString& data, const char* guard)
{
    const auto got = parseHexBytes(data);
    const auto want = parseHexBytes(QString::fromLatin1(guard));
    return got && want && *got == *want;
}

namespace {

// The zero date and an impossible one such as month 13 both come back invalid, so the caller looks
// at the raw bytes to tell them apart.
QDate cycleDate(int yy, int mm, int dd)
{
    if (yy == 0 && mm == 0 && dd == 0)
        return {};
    return QDate(2000 + yy, mm, dd);
}

} // namespace

std::optional<TokenRecord> parseRightsRecord(const QString& data)
{
    const auto bytes = parseHexBytes(data);
    // 8 bytes code number, 8 mix code, 1 state, 4 for each of two channels, 3 date: 28. The second
    // channel starts at 17 + 4 = 21.
    if (!bytes || bytes->size() != 28)
        return std::nullopt;
    const auto& b = *bytes;
    TokenRecord r;
    r.codeNumber = hexCode(b, 0, 8);
    r.codeMix = hexCode(b, 8, 8);
    r.state = b[16];
    if (r.state > 2)
        return std::nullopt;
    for (int ch = 0; ch < 2; ++ch) {
        const size_t at = 17 + size_t(ch) * 4;
        r.channel[ch] = {b[at], b[at + 1], b[at + 2], b[at + 3]};
    }
    r.cycleStart = cycleDate(b[25], b[26], b[27]);
    // A date that names no day is corrupt data, not "no cycle".
    if (!r.cycleStart.isValid() && (b[25] || b[26] || b[27]))
        return std::nullopt;
    return r;
}

std::optional<std::pair<QString, QString>> parseTokenCodes(const QString& data)
{
    const auto bytes = parseHexBytes(data);
    if (!bytes || bytes->size() != 16)
        return std::nullopt;
    return std::make_pair(hexCode(*bytes, 0, 8), hexCode(*bytes, 8, 8));
}

bool TimeZoneSlot::contains(const QDateTime& at) const
{
    const int day = at.date().dayOfWeek() - 1; // Monday 0
    // An invalid date has day 0, which becomes -1 here and must not reach the shift.
    if (day < 0 || (weekdays & (1 << day)) == 0)
        return false;
    const int minute = at.time().hour() * 60 + at.time().minute();
    // Seconds are dropped, so a slot ending 17:00 (1020) still holds at 17:00:59. Without the last
    // test the zero zone would be open for the minute after midnight.
    return from <= minute && minute <= to && !(from == 0 && to == 0);
}

std::optional<std::pair<int, TimeZoneSlot>> parseTimeZoneSlot(const QString& data)
{
    const auto b = parseHexBytes(data);
    if (!b || b->size() != 7 || (*b)[0] != 0x40 || (*b)[1] < 1 || (*b)[1] > 7)
        return std::nullopt;
    const auto& v = *b;
    if (v[2] > 23 || v[3] > 59 || v[4] > 23 || v[5] > 59)
        return std::nullopt;
    TimeZoneSlot slot;
    slot.from = v[2] * 60 + v[3];
    slot.to = v[4] * 60 + v[5];
    slot.weekdays = v[6];
    return std::pair{v[1], slot};
}

bool TimeZones::allows(int scheduleByte, const QDateTime& at) const
{
    if (scheduleByte == 255)
        return true;
    // Bit k picks slot[k] and one open slot is enough: byte 5 tries slot[0] and slot[2]. Byte 0
    // never passes.
    for (int k = 0; k < 7; ++k)
        if ((scheduleByte & (1 << k)) && slot[k].contains(at))
            return true;
    return false;
}

// The first failing check names the event, so the order matters: a blocked token without rights
// reports evBlocked, not evNoRights.
PassEvent judgePass(const TokenRecord* record, int channel, const TimeZones* zones, const QDateTime& at)
{
    if (!record)
        return evUnknownToken;
    if (record->state == 1)
        return evBlocked;
    if (record->state == 2)
        return evExpired;
    if (channel < 0 || channel > 1 || (record->channel[channel].access & 1) == 0)
        return evNoRights;
    if (zones && !zones->allows(record->channel[channel].schedule, at))
        return evOutsideZone;
    return evPass;
}

int RightsMemory::removeUnused()
{
    int n = 0;
    for (auto it = byCode_.begin(); it != byCode_.end();) {
        const auto& r = it.value();
        // Only the pass bit counts: a token that may merely arm (access 2) on both channels is
        // dropped too.
        if ((r.channel[0].access & 1) == 0 && (r.channel[1].access & 1) == 0) {
            it = byCode_.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

// The code number is a hash lookup and wins over a mix code, which takes a scan of all records.
// The pointer leads into the hash, so don't keep it across a write, remove or clear.
const TokenRecord* RightsMemory::find(const QString& code) const
{
    const QString c = code.trimmed().toUpper();
    auto it = byCode_.constFind(c);
    if (it != byCode_.constEnd())
        return &it.value();
    for (const auto& r : byCode_)
        if (r.codeMix == c)
            return &r;
    return nullptr;
}

} // namespace devpoll

namespace devpoll {

int aggregateMode(const std::vector<int>& modes)
{
    bool any = false, allArmed = true, notReady = false;
    for (int m : modes) {
        if (m == 200)
            continue;
        if (m == 3)
            return 3;
        // Keeps a group without loops in use at 0 instead of armed. Not ready is only noted, since
        // a later loop may still be in alarm.
        any = true;
        notReady = notReady || m == 2;
        allArmed = allArmed && m == 1;
    }
    if (notReady)
        return 2;
    return any && allArmed ? 1 : 0;
}

int aggregateState(const std::vector<int>& states)
{
    int worst = 1;
    // A 3 sticks: 2, 3, 2 ends as 3. Values other than 2 and 3 change nothing.
    for (int s : states)
        if (s == 3 || (s == 2 && worst != 3))
            worst = s;
    return worst;
}

} // namespace devpoll
