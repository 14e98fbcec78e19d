/*
 * Turns values in Firebird message buffers into Qt values, and Qt values back into native bytes.
 * describe() captures each column's type, scale and offsets once, and the readers then rely on
 * that record to find and interpret bytes in a row. readValue() settles null first, decodes
 * fixed-size types in place, and sends text and blobs through readBytes() and decodeVar(). Blob
 * columns hold only an id in the message, so their content needs the attachment and a transaction.
 */
#include "Codec.h"

#include "Client.h"
#include "Database.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ibase.h>

#include <cmath>
#include <cstring>

namespace dbkit {

using namespace Firebird;

namespace {

constexpr int kCsOctets = 1;
constexpr qint64 kJulianOffset = 2400001; // day 0 of Firebird's dates is 17.11.1858

// Copies through memcpy because a message offset reaches us as a plain byte pointer; casting it to
// T* and reading through that would break the aliasing rules, and possibly alignment too.
template <typename T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Firebird scales are zero or negative powers of ten: raw 12345 with scale -2 is divided by 10^2
// and gives 123.45.
double scaled(qint64 raw, int scale)
{
    return double(raw) / std::pow(10.0, -scale);
}

// Rounds instead of truncating, since the product is seldom exact: 0.29 at scale -2 comes to
// 28.999999999999996, which must be stored as 29, not 28.
qint64 unscaled(double v, int scale)
{
    return qint64(std::llround(v * std::pow(10.0, -scale)));
}

// Day 51544 plus the offset is Julian day 2451545, that is 1 January 2000. fromDate() subtracts
// the same offset.
QDate toDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kJulianOffset);
}

// ISC_TIME counts ten-thousandths of a second and QTime milliseconds, so 432005000 becomes
// 43200500 ms, or 12:00:00.500. The last digit is dropped and does not survive a round trip
// through fromTime().
QTime toTime(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

ISC_DATE fromDate(const QDate& d)
{
    return ISC_DATE(d.toJulianDay() - kJulianOffset);
}

ISC_TIME fromTime(const QTime& t)
{
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

} // namespace

bool Column::isText() const
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

bool Column::isBinaryText() const
{
    return isText() && charSet == kCsOctets;
}

bool Column::isBlob() const
{
    return type == SQL_BLOB;
}

// readValue() takes a non-zero size as the sign that decodeFixed() can handle the type, so a type
// added here needs a case there too, reading the same number of bytes. Blobs give 0 although their
// slot in the message holds an 8-byte id.
unsigned Column::fixedSize() const
{
    switch (type) {
    case SQL_SHORT:
        return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 4;
    case SQL_INT64:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
        return 8;
    case SQL_BOOLEAN:
        return 1;
    default:
        return 0;
    }
}

// Has to agree with what decodeFixed() and decodeVar() produce, because readValue() uses it to
// type its nulls. Integers with a scale become Double, as scaled() returns one.
QMetaType Column::metaType() const
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
        return QMetaType(scale ? QMetaType::Double : QMetaType::Int);
    case SQL_INT64:
        return QMetaType(scale ? QMetaType::Double : QMetaType::LongLong);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QMetaType(QMetaType::Double);
    case SQL_TYPE_DATE:
        return QMetaType(QMetaType::QDate);
    case SQL_TYPE_TIME:
        return QMetaType(QMetaType::QTime);
    case SQL_TIMESTAMP:
        return QMetaType(QMetaType::QDateTime);
    case SQL_BOOLEAN:
        return QMetaType(QMetaType::Bool);
    case SQL_BLOB:
        return QMetaType(subType == 1 ? QMetaType::QString : QMetaType::QByteArray);
    default:
        return QMetaType(isBinaryText() ? QMetaType::QByteArray : QMetaType::QString);
    }
}

std::vector<Column> describe(Database& db, IMessageMetadata* meta)
{
    Status st;
    const unsigned n = meta->getCount(&st);
    db.check(st);
    std::vector<Column> out(n);
    for (unsigned i = 0; i < n; ++i) {
        Column& c = out[i];
        c.name = QString::fromUtf8(meta->getAlias(&st, i));
        c.field = QString::fromUtf8(meta->getField(&st, i));
        c.relation = QString::fromUtf8(meta->getRelation(&st, i));
        // The lowest bit only marks the column as nullable: a nullable SQL_LONG arrives as 497 and
        // is kept as 496. Without the mask the switches on type would miss nullable columns.
        c.type = meta->getType(&st, i) & ~1u;
        c.scale = meta->getScale(&st, i);
        c.length = meta->getLength(&st, i);
        c.subType = meta->getSubType(&st, i);
        c.charSet = meta->getCharSet(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        db.check(st);
        if (c.name.isEmpty())
            c.name = c.field;
    }
    return out;
}

// When several columns share a name, the first one wins.
int findColumn(const std::vector<Column>& cols, const QString& name)
{
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Expects p at the value itself, not at the start of the message, and a null already ruled out by
// the caller.
QVariant decodeFixed(const Column& c, const unsigned char* p)
{
    switch (c.type) {
    case SQL_SHORT:
        return c.scale ? QVariant(scaled(load<qint16>(p), c.scale)) : QVariant(int(load<qint16>(p)));
    case SQL_LONG:
        return c.scale ? QVariant(scaled(load<qint32>(p), c.scale)) : QVariant(int(load<qint32>(p)));
    case SQL_INT64:
        return c.scale ? QVariant(scaled(load<qint64>(p), c.scale)) : QVariant(qlonglong(load<qint64>(p)));
    case SQL_FLOAT:
        return double(load<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(p);
    case SQL_TYPE_DATE:
        return toDate(load<ISC_DATE>(p));
    case SQL_TYPE_TIME:
        return toTime(load<ISC_TIME>(p));
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        return QDateTime(toDate(ts.timestamp_date), toTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return bool(*p);
    default:
        return {};
    }
}

// The bytes at p are written even when a conversion fails, so the caller must look at the result
// before using them.
bool encodeFixed(const Column& c, const QVariant& v, unsigned char* p)
{
    bool ok = true;
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 raw = 0;
        if (c.scale) {
            raw = unscaled(v.toDouble(&ok), c.scale);
        } else {
            // The second conversion overwrites ok, so failure is reported only when both fail. The
            // text "2.5" is no integer, but reads as a double and is stored as 3.
            raw = v.toLongLong(&ok);
            if (!ok) // 2.0 or "3" given for an integer
                raw = std::llround(v.toDouble(&ok));
        }
        if (c.type == SQL_SHORT)
            store(p, qint16(raw));
        else if (c.type == SQL_LONG)
            store(p, qint32(raw));
        else
            store(p, qint64(raw));
        return ok;
    }
    case SQL_FLOAT:
        store(p, float(v.toDouble(&ok)));
        return ok;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store(p, v.toDouble(&ok));
        return ok;
    case SQL_TYPE_DATE: {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        store(p, fromDate(d));
        return d.isValid();
    }
    case SQL_TYPE_TIME: {
        const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        store(p, fromTime(t));
        return t.isValid();
    }
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        ISC_TIMESTAMP ts{fromDate(dt.date()), fromTime(dt.time())};
        store(p, ts);
        return dt.isValid();
    }
    case SQL_BOOLEAN:
        *p = v.toBool() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// Only blobs of subtype 1 are text; other blobs and OCTETS columns stay as bytes, since decoding
// them as UTF-8 could alter them.
QVariant decodeVar(const Column& c, const char* p, int len)
{
    if (c.isBinaryText() || (c.isBlob() && c.subType != 1))
        return QByteArray(p, len);
    return QString::fromUtf8(p, len);
}

namespace {

QByteArray readBlob(Database& db, ITransaction* tra, const ISC_QUAD& id)
{
    Status st;
    IBlob* blob = db.attachment()->openBlob(&st, tra, const_cast<ISC_QUAD*>(&id), 0, nullptr);
    db.check(st);
    QByteArray out;
    char buf[32768];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&st, sizeof buf, buf, &got);
        // RESULT_SEGMENT means the segment was larger than buf and its rest comes with the next
        // call, so the bytes got are kept in both cases.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            out.append(buf, int(got));
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        blob->release();
        db.raise(st);
    }
    // A successful close also frees the blob object, so release() is called only after a failed
    // one. That failure is not raised here: out already holds the whole content.
    blob->close(&st);
    if (st.failed())
        blob->release();
    return out;
}

} // namespace

QByteArray readBytes(Database& db, ITransaction* tra, const Column& c, const unsigned char* msg, bool* isNull)
{
    *isNull = load<qint16>(msg + c.nullOffset) != 0;
    if (*isNull)
        return {};
    const unsigned char* p = msg + c.offset;
    // A VARCHAR starts with its two-byte length in bytes, and the text follows it.
    if (c.type == SQL_VARYING)
        return QByteArray(reinterpret_cast<const char*>(p) + 2, load<quint16>(p));
    if (c.type == SQL_TEXT) {
        // CHAR comes padded with blanks up to its length in bytes; the blanks
        // are not part of the value.
        int n = int(c.length);
        // In an OCTETS column a trailing 0x20 may be data, so nothing is trimmed there.
        if (c.charSet != kCsOctets)
            while (n > 0 && p[n - 1] == ' ')
                --n;
        return QByteArray(reinterpret_cast<const char*>(p), n);
    }
    if (c.type == SQL_BLOB)
        return readBlob(db, tra, load<ISC_QUAD>(p));
    return QByteArray(reinterpret_cast<const char*>(p), int(c.fixedSize()));
}

QVariant readValue(Database& db, ITransaction* tra, const Column& c, const unsigned char* msg)
{
    // The null still carries the column's type, so callers can tell a missing date from a missing
    // number.
    if (load<qint16>(msg + c.nullOffset) != 0)
        return QVariant(c.metaType());
    if (c.fixedSize())
        return decodeFixed(c, msg + c.offset);
    bool isNull = false;
    const QByteArray bytes = readBytes(db, tra, c, msg, &isNull);
    return decodeVar(c, bytes.constData(), int(bytes.size()));
}

// Returns the 8 bytes of the new blob's id, not its content; this is the form readBytes() loads
// from a blob column. Empty data writes no segment and still yields an id.
QByteArray writeBlob(Database& db, ITransaction* tra, const QByteArray& data)
{
    Status st;
    ISC_QUAD id{};
    IBlob* blob = db.attachment()->createBlob(&st, tra, &id, 0, nullptr);
    db.check(st);
    // Data goes out in pieces because a segment's length is limited to 16 bits: 70000 bytes become
    // 32768, 32768 and 4464.
    for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
        const auto n = unsigned(std::min<qsizetype>(32768, data.size() - pos));
        blob->putSegment(&st, n, data.constData() + pos);
        if (st.failed()) {
            blob->release();
            db.raise(st);
        }
    }
    blob->close(&st);
    // Unlike in readBlob(), a failed close is raised, since the blob is complete only once it has
    // been closed.
    if (st.failed()) {
        blob->release();
        db.raise(st);
    }
    return QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
}

} // namespace dbkit
