#pragma once

// Rows held in one arena in a compact form close to the server's own: a null
// bitmap, fixed-size slots (numbers, dates in their native encoding; offset
// and length for texts and blobs) and the variable bytes. A value becomes a
// QVariant only when it is read. Internal to dbkit.

#include "Codec.h"

#include <QVariant>

#include <vector>

namespace dbkit {

class RowStore {
public:
    static constexpr quint64 kNone = ~quint64(0);

    void setColumns(const std::vector<Column>& cols);
    const std::vector<Column>& columns() const { return cols_; }
    void clear();

    // Packs the current message of a statement (blobs read through it).
    quint64 appendFromMessage(Database& db, Firebird::ITransaction* tra, const unsigned char* msg);
    quint64 appendValues(const std::vector<QVariant>& values);
    // Empty row (all null).
    quint64 appendEmpty();

    QVariant value(quint64 row, int col) const;
    bool isNull(quint64 row, int col) const;
    std::vector<QVariant> values(quint64 row) const;

    size_t bytesUsed() const { return arena_.size(); }

private:
    void ensure(size_t more);
    void beginRow();
    void setNull(int col);
    void putVar(int col, const char* data, int len);

    std::vector<Column> cols_;
    std::vector<unsigned> slot_; // offset of each column's slot in a row
    unsigned bitmapBytes_ = 0;
    unsigned fixedBytes_ = 0;
    std::vector<char> arena_;
    quint64 rowStart_ = 0;
};

} // namespace dbkit
