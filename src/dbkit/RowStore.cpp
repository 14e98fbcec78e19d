#include "RowStore.h"

#include <cstring>

namespace dbkit {

void RowStore::setColumns(const std::vector<Column>& cols)
{
    cols_ = cols;
    slot_.resize(cols_.size());
    bitmapBytes_ = unsigned((cols_.size() + 7) / 8);
    unsigned off = bitmapBytes_;
    for (size_t i = 0; i < cols_.size(); ++i) {
        slot_[i] = off;
        const unsigned fs = cols_[i].fixedSize();
        off += fs ? fs : 8;
    }
    fixedBytes_ = off;
    clear();
}

void RowStore::clear()
{
    arena_.clear();
    arena_.shrink_to_fit();
}

void RowStore::ensure(size_t more)
{
    // Grow by a quarter rather than doubling: a large result keeps at most a
    // quarter of slack.
    if (arena_.size() + more > arena_.capacity())
        arena_.reserve(arena_.capacity() + arena_.capacity() / 4 + more + 4096);
}

void RowStore::beginRow()
{
    ensure(fixedBytes_);
    rowStart_ = arena_.size();
    arena_.resize(arena_.size() + fixedBytes_, 0);
}

void RowStore::setNull(int col)
{
    arena_[rowStart_ + unsigned(col) / 8] |= char(1u << (unsigned(col) % 8));
}

void RowStore::putVar(int col, const char* data, int len)
{
    const quint32 rel = quint32(arena_.size() - rowStart_);
    const quint32 n = quint32(len);
    ensure(size_t(len));
    arena_.insert(arena_.end(), data, data + len);
    char* slot = arena_.data() + rowStart_ + slot_[size_t(col)];
    std::memcpy(slot, &rel, 4);
    std::memcpy(slot + 4, &n, 4);
}

quint64 RowStore::appendFromMessage(Database& db, Firebird::ITransaction* tra, const unsigned char* msg)
{
    beginRow();
    for (size_t i = 0; i < cols_.size(); ++i) {
        const Column& c = cols_[i];
        if (*reinterpret_cast<const qint16*>(msg + c.nullOffset)) {
            setNull(int(i));
            continue;
        }
        if (const unsigned fs = c.fixedSize()) {
            std::memcpy(arena_.data() + rowStart_ + slot_[i], msg + c.offset, fs);
            continue;
        }
        bool isNull = false;
        const QByteArray bytes = readBytes(db, tra, c, msg, &isNull);
        putVar(int(i), bytes.constData(), int(bytes.size()));
    }
    return rowStart_;
}

quint64 RowStore::appendValues(const std::vector<QVariant>& values)
{
    beginRow();
    for (size_t i = 0; i < cols_.size(); ++i) {
        const Column& c = cols_[i];
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (v.isNull()) {
            setNull(int(i));
            continue;
        }
        if (c.fixedSize()) {
            unsigned char buf[16] = {};
            if (!encodeFixed(c, v, buf))
                setNull(int(i));
            else
                std::memcpy(arena_.data() + rowStart_ + slot_[i], buf, c.fixedSize());
            continue;
        }
        const QByteArray bytes = (v.typeId() == QMetaType::QByteArray) ? v.toByteArray() : v.toString().toUtf8();
        putVar(int(i), bytes.constData(), int(bytes.size()));
    }
    return rowStart_;
}

quint64 RowStore::appendEmpty()
{
    return appendValues({});
}

bool RowStore::isNull(quint64 row, int col) const
{
    return (arena_[row + unsigned(col) / 8] >> (unsigned(col) % 8)) & 1;
}

QVariant RowStore::value(quint64 row, int col) const
{
    const Column& c = cols_.at(size_t(col));
    if (isNull(row, col))
        return QVariant(c.metaType());
    const char* slot = arena_.data() + row + slot_[size_t(col)];
    if (c.fixedSize())
        return decodeFixed(c, reinterpret_cast<const unsigned char*>(slot));
    quint32 rel, n;
    std::memcpy(&rel, slot, 4);
    std::memcpy(&n, slot + 4, 4);
    return decodeVar(c, arena_.data() + row + rel, int(n));
}

std::vector<QVariant> RowStore::values(quint64 row) const
{
    std::vector<QVariant> out(cols_.size());
    for (size_t i = 0; i < cols_.size(); ++i)
        out[i] = value(row, int(i));
    return out;
}

} // namespace dbkit
