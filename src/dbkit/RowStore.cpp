/*
 * Packs rows into byte runs inside large chunks and unpacks single values on demand. setColumns
 * fixes the layout and must come before the first append; each append then builds its row in row_
 * through beginRow, setNull and putVar, and commitRow copies it into a chunk and returns its Ref.
 * Readers turn the Ref back into an address and find a column through slot_ and, for variable
 * bytes, prevVar_.
 */
#include "RowStore.h"

#include <cstring>

namespace dbkit {

namespace {
constexpr size_t kChunkSize = 1 << 20;
}

// Three columns, one of fixed size 4 and two variable, give a bitmap of 1 byte, slots at 1, 5 and
// 9 and fixedBytes_ 13; prevVar_ becomes -1, -1, 1. The rows are dropped at the end because they
// were packed by the old layout, so Refs taken before are void.
void RowStore::setColumns(const std::vector<Column>& cols)
{
    cols_ = cols;
    slot_.resize(cols_.size());
    prevVar_.assign(cols_.size(), -1);
    bitmapBytes_ = unsigned((cols_.size() + 7) / 8);
    unsigned off = bitmapBytes_;
    int lastVar = -1;
    for (size_t i = 0; i < cols_.size(); ++i) {
        slot_[i] = off;
        const unsigned fs = cols_[i].fixedSize();
        off += fs ? fs : 4;
        if (!fs) {
            prevVar_[i] = lastVar;
            lastVar = int(i);
        }
    }
    fixedBytes_ = off;
    clear();
}

void RowStore::clear()
{
    chunks_.clear();
    chunks_.shrink_to_fit();
}

size_t RowStore::bytesUsed() const
{
    size_t n = 0;
    for (const Chunk& c : chunks_)
        n += c.size;
    return n;
}

void RowStore::beginRow()
{
    // Also cuts off the variable bytes of the previous row and clears its null bits.
    row_.assign(fixedBytes_, 0);
}

void RowStore::setNull(int col)
{
    row_[unsigned(col) / 8] |= char(1u << (unsigned(col) % 8));
}

// Stores only where the bytes end, counted from the start of the row; the start is the end of the
// variable column before. So variable columns must be put in column order and none skipped, a null
// one going in with length 0. With fixedBytes_ 13, "ab" then "c" store the ends 15 and 16.
void RowStore::putVar(int col, const char* data, int len)
{
    row_.insert(row_.end(), data, data + len);
    const quint32 end = quint32(row_.size());
    std::memcpy(row_.data() + slot_[size_t(col)], &end, 4);
}

RowStore::Ref RowStore::commitRow()
{
    const size_t n = row_.size();
    // Only the last chunk is tried. A row longer than kChunkSize gets a chunk of exactly its own
    // size.
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n) {
        Chunk c;
        c.size = std::max(kChunkSize, n);
        c.data.reset(new char[c.size]);
        chunks_.push_back(std::move(c));
    }
    Chunk& c = chunks_.back();
    std::memcpy(c.data.get() + c.used, row_.data(), n);
    // Offset 100 in the third chunk becomes (2 << 32) | 100, which at() takes apart again.
    const Ref ref = (Ref(chunks_.size() - 1) << 32) | Ref(c.used);
    c.used += n;
    return ref;
}

RowStore::Ref RowStore::appendFromMessage(Database& db, Firebird::ITransaction* tra, const unsigned char* msg)
{
    beginRow();
    for (size_t i = 0; i < cols_.size(); ++i) {
        const Column& c = cols_[i];
        const unsigned fs = c.fixedSize();
        if (*reinterpret_cast<const qint16*>(msg + c.nullOffset)) {
            setNull(int(i));
            if (!fs)
                putVar(int(i), nullptr, 0);
            continue;
        }
        if (fs) {
            std::memcpy(row_.data() + slot_[i], msg + c.offset, fs);
            continue;
        }
        bool isNull = false;
        const QByteArray bytes = readBytes(db, tra, c, msg, &isNull);
        putVar(int(i), bytes.constData(), int(bytes.size()));
    }
    return commitRow();
}

RowStore::Ref RowStore::appendValues(const std::vector<QVariant>& values)
{
    beginRow();
    for (size_t i = 0; i < cols_.size(); ++i) {
        const Column& c = cols_[i];
        const QVariant v = i < values.size() ? values[i] : QVariant();
        const unsigned fs = c.fixedSize();
        unsigned char buf[16] = {};
        // A missing value, a null and a fixed value that encodeFixed turns down are all stored as
        // null.
        if (v.isNull() || (fs && !encodeFixed(c, v, buf))) {
            setNull(int(i));
            if (!fs)
                putVar(int(i), nullptr, 0);
            continue;
        }
        if (fs) {
            std::memcpy(row_.data() + slot_[i], buf, fs);
            continue;
        }
        const QByteArray bytes = (v.typeId() == QMetaType::QByteArray) ? v.toByteArray() : v.toString().toUtf8();
        putVar(int(i), bytes.constData(), int(bytes.size()));
    }
    return commitRow();
}

bool RowStore::isNull(Ref row, int col) const
{
    return (at(row)[unsigned(col) / 8] >> (unsigned(col) % 8)) & 1;
}

quint32 RowStore::varStart(const char* row, int col) const
{
    const int prev = prevVar_[size_t(col)];
    if (prev < 0)
        return fixedBytes_;
    quint32 end;
    // Copied with memcpy because slots are packed without padding and may be unaligned.
    std::memcpy(&end, row + slot_[size_t(prev)], 4);
    return end;
}

QVariant RowStore::value(Ref row, int col) const
{
    const Column& c = cols_.at(size_t(col));
    // Checked first, as the slot of a null holds no value; the result is a null that still carries
    // the column's type.
    if (isNull(row, col))
        return QVariant(c.metaType());
    const char* r = at(row);
    const char* slot = r + slot_[size_t(col)];
    if (c.fixedSize())
        return decodeFixed(c, reinterpret_cast<const unsigned char*>(slot));
    quint32 end;
    std::memcpy(&end, slot, 4);
    const quint32 start = varStart(r, col);
    return decodeVar(c, r + start, int(end - start));
}

std::vector<QVariant> RowStore::values(Ref row) const
{
    std::vector<QVariant> out(cols_.size());
    for (size_t i = 0; i < cols_.size(); ++i)
        out[i] = value(row, int(i));
    return out;
}

} // namespace dbkit
