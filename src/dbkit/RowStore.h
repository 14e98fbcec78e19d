#pragma once

// Rows held in a compact form close to the server's own: a null bitmap,
// fixed-size slots (numbers, dates in their native encoding; for texts and
// blobs the offset where their bytes end) and the variable bytes, in column
// order. A value becomes a QVariant only when it is read. Rows live in large
// chunks that are never moved, so a growing result is never copied and holds
// no more than one chunk of slack. Internal to dbkit.

#include "Codec.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace dbkit {

class RowStore {
public:
    // A row's place: chunk in the high half, offset in the low half.
    using Ref = quint64;
    static constexpr Ref kNone = ~Ref(0);

    void setColumns(const std::vector<Column>& cols);
    const std::vector<Column>& columns() const { return cols_; }
    void clear();

    // Packs the current message of a statement (blobs read through it).
    Ref appendFromMessage(Database& db, Firebird::ITransaction* tra, const unsigned char* msg);
    Ref appendValues(const std::vector<QVariant>& values);

    QVariant value(Ref row, int col) const;
    bool isNull(Ref row, int col) const;
    std::vector<QVariant> values(Ref row) const;

    size_t bytesUsed() const;

private:
    void beginRow();
    void setNull(int col);
    void putVar(int col, const char* data, int len);
    Ref commitRow();
    const char* at(Ref row) const { return chunks_[row >> 32].data.get() + (row & 0xFFFFFFFFu); }
    quint32 varStart(const char* row, int col) const;

    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };

    std::vector<Column> cols_;
    std::vector<unsigned> slot_;  // offset of each column's slot in a row
    std::vector<int> prevVar_;    // the variable column before each one (-1: none)
    unsigned bitmapBytes_ = 0;
    unsigned fixedBytes_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<char> row_; // the row being built
};

} // namespace dbkit
