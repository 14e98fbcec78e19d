/*
 * Prepares SQL with named parameters, binds Qt values to it and runs it through the Firebird
 * client interfaces. prepare() must come first: it translates the names, asks the server for
 * parameter and column types and lays out the message buffers. execute() or openCursor() then
 * notes the transaction, lets bind() fill the input buffer and sends it; rows land in one output
 * buffer, which the next fetch overwrites. The statement registers with its Database, so that its
 * handles can be released from there as well as by the destructor.
 */
#include "Statement.h"
#include "StatementObserver.h"

#include "Client.h"
#include "Transaction.h"

#include <QDate>
#include <QRegularExpression>
#include <QDateTime>
#include <QTime>

#include <ibase.h>

#include <cstring>
#include <limits>

namespace dbkit {

namespace {
StatementObserver& observer()
{
    // A function-local static is constructed on first use, so the observer can be set even while
    // other static objects are still being initialised.
    static StatementObserver o;
    return o;
}
void observe(Database& db, const QString& sql)
{
    if (observer())
        observer()(db, sql);
}
} // namespace

void setStatementObserver(StatementObserver o)
{
    observer() = std::move(o);
}

using namespace Firebird;

namespace {

constexpr unsigned kCsUtf8 = 4;
// Smallest declared size of a text parameter, in bytes. Values of varying length up to this size
// fit without rebuilding the input layout.
constexpr unsigned kMinTextParam = 1024;

bool isNameStart(QChar c)
{
    return c.isLetter() || c == '_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// The text Firebird converts into any parameter type.
QByteArray paramText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to survive the trip through text
        // unchanged.
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return v.toDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toUtf8();
    case QMetaType::QDate:
        return v.toDate().toString("yyyy-MM-dd").toUtf8();
    case QMetaType::QTime:
        return v.toTime().toString("hh:mm:ss.zzz").toUtf8();
    case QMetaType::Bool:
        return v.toBool() ? "TRUE" : "FALSE";
    default:
        return v.toString().toUtf8();
    }
}

// The binary form a parameter of this native type travels in when its value
// is of the matching Qt type: whole numbers as BIGINT, moments, dates and
// floating numbers as themselves. Everything else (scaled numbers, texts,
// times of day) goes as text, which the server converts.
unsigned binaryParamType(unsigned nativeType, int scale)
{
    switch (nativeType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // A NUMERIC(10,2) arrives as an integer type with scale -2; sending 12.5 as a bare integer
        // would lose the fraction, so 0 selects text.
        return scale == 0 ? SQL_INT64 : 0;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return nativeType;
    case SQL_DOUBLE:
    case SQL_FLOAT:
        return SQL_DOUBLE;
    default:
        return 0;
    }
}

// Whether value v can travel in binary form `type` exactly as its text would.
bool fitsBinary(unsigned type, const QVariant& v)
{
    switch (type) {
    case SQL_INT64:
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        case QMetaType::ULongLong:
            // Values above 9223372036854775807 do not fit a signed BIGINT and go as text.
            return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
        default:
            return false;
        }
    case SQL_TIMESTAMP:
        return v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid();
    case SQL_TYPE_DATE:
        return v.typeId() == QMetaType::QDate && v.toDate().isValid();
    case SQL_DOUBLE:
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
    default:
        return false;
    }
}

} // namespace

// One pass that copies everything except parameters: "a=:id and b=:id" becomes "a=? and b=?" with
// the names ID, ID. Each branch leaves i on the last character it consumed, because the loop then
// advances it.
ParsedSql translateNamedParams(const QString& sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A doubled quote needs no special case: 'it''s' is read as two adjacent literals and both
        // are copied. An unclosed one runs to the end of the text.
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            qsizetype j = sql.indexOf('\n', i);
            if (j < 0)
                j = n - 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            qsizetype j = sql.indexOf("*/", i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == ':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            out.sql += '?';
            i = j - 1;
        } else if (c == '?') {
            out.names << QString();
            out.sql += c;
        } else {
            out.sql += c;
        }
    }
    return out;
}

Statement::Statement(Database& db) : db_(db)
{
    db_.addDependent(this);
}

Statement::~Statement()
{
    // On a lost connection the handles are only released locally, without asking the server to
    // close them.
    releaseHandles(db_.isConnected());
    db_.removeDependent(this);
}

void Statement::releaseHandles(bool alive)
{
    // A successful close() or free() also releases its interface, so release() is called only when
    // that call was skipped or failed; doing both would release it twice.
    Status st;
    if (cursor_) {
        if (alive)
            cursor_->close(&st);
        if (!alive || st.failed())
            cursor_->release();
        // The same status object judges free() below, so an error from closing the cursor must not
        // linger in it.
        st.clear();
        cursor_ = nullptr;
    }
    if (inMeta_) {
        inMeta_->release();
        inMeta_ = nullptr;
    }
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    if (stmt_) {
        if (alive)
            stmt_->free(&st);
        if (!alive || st.failed())
            stmt_->release();
        stmt_ = nullptr;
    }
    hasRow_ = false;
    // The transaction handle is borrowed from Transaction, which releases it; here it is only
    // forgotten.
    tra_ = nullptr;
}

void Statement::prepare(Transaction& tr, const QString& sql)
{
    // Repeated runs of one text reuse the server's statement and the input layout that earlier
    // values have already widened.
    if (stmt_ && sql == sqlText_)
        return;
    releaseHandles(db_.isConnected());
    sqlText_ = sql;
    // DDL takes no parameters, and the ":name" in a procedure body are the
    // body's own variables.
    static const QRegularExpression ddl("^\\s*(CREATE|ALTER|RECREATE)\\b",
                                        QRegularExpression::CaseInsensitiveOption);
    if (ddl.match(sql).hasMatch())
        parsed_ = {sql, {}};
    else
        parsed_ = translateNamedParams(sql);
    Status st;
    IAttachment* att = db_.attachment();
    IStatement* stmt = att->prepare(&st, tr.handle(), 0, parsed_.sql.toUtf8().constData(), 3,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    db_.check(st, sql);
    // Stored only after the check, so a failed prepare leaves stmt_ null and the next call with
    // the same text tries again.
    stmt_ = stmt;
    const unsigned type = stmt_->getType(&st);
    select_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    outMeta_ = stmt_->getOutputMetadata(&st);
    db_.check(st, sql);
    columns_ = describe(db_, outMeta_);
    out_.assign(outMeta_->getMessageLength(&st), 0);
    IMessageMetadata* nativeIn = stmt_->getInputMetadata(&st);
    db_.check(st, sql);
    const unsigned count = nativeIn->getCount(&st);
    inTypes_.resize(count);
    inBinary_.assign(count, 0);
    inAsText_.assign(count, false);
    std::vector<unsigned> lengths(count);
    for (unsigned i = 0; i < count; ++i) {
        // The lowest bit of a Firebird type code only says that the value may be null: 497 is
        // SQL_LONG (496) with that bit set. Clearing it lets the types be compared directly.
        inTypes_[i] = nativeIn->getType(&st, i) & ~1u;
        inBinary_[i] = binaryParamType(inTypes_[i], nativeIn->getScale(&st, i));
        lengths[i] = nativeIn->getLength(&st, i);
    }
    nativeIn->release();
    if (parsed_.names.size() != qsizetype(count))
        parsed_.names.resize(count); // the server counts parameters we could not see
    buildInput(lengths);
}

// Replaces both the input metadata and the buffer, so offsets read earlier are no longer valid.
// minLengths needs one entry per parameter and matters only for those sent as text.
void Statement::buildInput(const std::vector<unsigned>& minLengths)
{
    // Every parameter but blobs and booleans travels as UTF-8 text and the
    // server converts it, so a value of any Qt type binds to any column
    // type; a number, moment or date given as such to a parameter of its
    // kind travels in binary form, which spares both sides the text (a
    // statement that loads hundreds of values at once is mostly that).
    Status st;
    IMetadataBuilder* b = master()->getMetadataBuilder(&st, unsigned(inTypes_.size()));
    db_.check(st);
    inLengths_.assign(inTypes_.size(), 0);
    for (unsigned i = 0; i < inTypes_.size(); ++i) {
        const unsigned t = inTypes_[i];
        if (t == SQL_BLOB) {
            // Adding 1 to a type code marks the parameter as nullable, so that bind() can send
            // NULL to any of them.
            b->setType(&st, i, SQL_BLOB + 1);
            b->setSubType(&st, i, 0);
        } else if (t == SQL_BOOLEAN) {
            b->setType(&st, i, SQL_BOOLEAN + 1);
            b->setLength(&st, i, 1);
        } else if (inBinary_[i] && !inAsText_[i]) {
            const unsigned bt = inBinary_[i];
            b->setType(&st, i, bt + 1);
            b->setScale(&st, i, 0);
            // BIGINT and DOUBLE both take 8 bytes; a FLOAT parameter is widened to DOUBLE.
            b->setLength(&st, i, bt == SQL_TIMESTAMP ? unsigned(sizeof(ISC_TIMESTAMP))
                                 : bt == SQL_TYPE_DATE ? unsigned(sizeof(ISC_DATE))
                                                       : 8u);
        } else {
            const unsigned len = std::max(minLengths[i], kMinTextParam);
            inLengths_[i] = len;
            b->setType(&st, i, SQL_VARYING + 1);
            b->setCharSet(&st, i, kCsUtf8);
            b->setLength(&st, i, len);
        }
    }
    if (inMeta_)
        inMeta_->release();
    inMeta_ = b->getMetadata(&st);
    b->release();
    db_.check(st);
    in_.assign(inMeta_->getMessageLength(&st), 0);
}

// Works in two passes: the first converts texts and finds out whether the layout must change, the
// second writes the values. They cannot be merged, since a rebuild moves the offsets. tra_ must be
// set already, because blobs are written in that transaction.
void Statement::bind(const std::vector<QVariant>& values)
{
    const unsigned count = unsigned(inTypes_.size());
    std::vector<QByteArray> texts(count);
    std::vector<unsigned> needed(inLengths_);
    bool grow = false;
    for (unsigned i = 0; i < count; ++i) {
        // Parameters beyond the end of the list are bound as NULL.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (inTypes_[i] == SQL_BLOB || inTypes_[i] == SQL_BOOLEAN || v.isNull())
            continue;
        if (binary(i)) {
            if (fitsBinary(inBinary_[i], v))
                continue;
            // A string "12" given to an integer parameter ends up here. The switch lasts until the
            // next real prepare, so alternating value types do not rebuild the layout on each run.
            inAsText_[i] = true;
            grow = true;
        }
        texts[i] = paramText(v);
        // A 1,500-byte text for a parameter declared at 1,024 raises it to 1,500, and later
        // shorter values keep that size.
        if (unsigned(texts[i].size()) > needed[i]) {
            needed[i] = unsigned(texts[i].size());
            grow = true;
        }
    }
    if (grow)
        buildInput(needed);
    Status st;
    // Clears what the previous run left in the buffer.
    std::fill(in_.begin(), in_.end(), 0);
    for (unsigned i = 0; i < count; ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        unsigned char* p = in_.data() + inMeta_->getOffset(&st, i);
        auto* nullInd = reinterpret_cast<qint16*>(in_.data() + inMeta_->getNullOffset(&st, i));
        if (v.isNull()) {
            *nullInd = -1;
            continue;
        }
        *nullInd = 0;
        if (inTypes_[i] == SQL_BLOB) {
            const QByteArray data = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            // The message carries only the blob's id; the content is stored in the database before
            // the statement runs.
            const QByteArray id = writeBlob(db_, tra_, data);
            std::memcpy(p, id.constData(), size_t(id.size()));
        } else if (inTypes_[i] == SQL_BOOLEAN) {
            *p = v.toBool() ? 1 : 0;
        } else if (binary(i)) {
            Column c;
            c.type = inBinary_[i];
            encodeFixed(c, v, p);
        } else {
            // A VARYING value is a two-byte length followed by the bytes: "abc" is stored as 3,
            // then a, b, c.
            const quint16 len = quint16(texts[i].size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, texts[i].constData(), len);
        }
    }
}

void Statement::execute(Transaction& tr, const std::vector<QVariant>& values)
{
    if (select_) {
        openCursor(tr, values);
        return;
    }
    // A cursor still open from an earlier run is closed before the buffers and the transaction
    // handle change.
    closeCursor();
    observe(db_, sqlText_);
    tra_ = tr.handle();
    bind(values);
    Status st;
    hasRow_ = false;
    // A statement without output columns gets null for both the output metadata and the buffer.
    stmt_->execute(&st, tra_, inMeta_, in_.data(), columns_.empty() ? nullptr : outMeta_,
                   columns_.empty() ? nullptr : out_.data());
    db_.check(st, sqlText_);
    hasRow_ = !columns_.empty();
}

void Statement::openCursor(Transaction& tr, const std::vector<QVariant>& values)
{
    closeCursor();
    observe(db_, sqlText_);
    tra_ = tr.handle();
    bind(values);
    Status st;
    IResultSet* rs = stmt_->openCursor(&st, tra_, inMeta_, in_.data(), outMeta_, 0);
    db_.check(st, sqlText_);
    // Set only after the check, so cursorOpen() stays false when opening fails.
    cursor_ = rs;
    hasRow_ = false;
}

bool Statement::fetch()
{
    if (!cursor_)
        return hasRow_ = false;
    Status st;
    const int rc = cursor_->fetchNext(&st, out_.data());
    if (rc == IStatus::RESULT_OK)
        return hasRow_ = true;
    // Any result but RESULT_OK brings no row; the status tells an error from the normal end of the
    // data. The cursor stays open at the end until closeCursor() or another run.
    if (st.failed())
        db_.raise(st, sqlText_);
    return hasRow_ = false;
}

void Statement::closeCursor()
{
    if (!cursor_)
        return;
    Status st;
    cursor_->close(&st);
    if (st.failed())
        cursor_->release();
    cursor_ = nullptr;
    hasRow_ = false;
}

qint64 Statement::affectedRows()
{
    if (!stmt_)
        return 0;
    Status st;
    const auto n = stmt_->getAffectedRecords(&st);
    // A failed request counts as 0 rows instead of raising an error.
    return st.failed() ? 0 : qint64(n);
}

QString Statement::plan()
{
    if (!stmt_)
        return {};
    Status st;
    // False asks for the short plan text, not the detailed explained form.
    const char* text = stmt_->getPlan(&st, false);
    db_.check(st, sqlText_);
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

QVariant Statement::value(int col)
{
    // at() throws std::out_of_range for a bad column number, including a negative one, which turns
    // into a huge size_t.
    return readValue(db_, tra_, columns_.at(size_t(col)), out_.data());
}

} // namespace dbkit
