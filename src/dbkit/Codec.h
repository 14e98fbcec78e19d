#pragma once

// Column descriptions and the conversions between Firebird's message formats
// and Qt values. Internal to dbkit.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

namespace Firebird {
class IMessageMetadata;
class IAttachment;
class ITransaction;
}

namespace dbkit {

class Database;

struct Column {
    QString name;     // alias as the statement names it (upper case unless quoted)
    QString field;    // the table column behind it, when there is one
    QString relation;
    unsigned type = 0; // SQL_* without the null bit
    int scale = 0;
    unsigned length = 0;
    int subType = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    bool isText() const;
    bool isBinaryText() const; // CHAR/VARCHAR in OCTETS
    bool isBlob() const;
    bool isTextBlob() const { return isBlob() && subType == 1; }
    // Bytes of this column's value when stored fixed-size (0 for variable).
    unsigned fixedSize() const;
    QMetaType metaType() const;
};

std::vector<Column> describe(Database& db, Firebird::IMessageMetadata* meta);
// The column of that name, case-insensitively; -1 when there is none.
int findColumn(const std::vector<Column>& cols, const QString& name);

// Reads one value out of a message buffer (blobs are read through the
// attachment in the given transaction).
QVariant readValue(Database& db, Firebird::ITransaction* tra, const Column& c, const unsigned char* msg);
// The raw bytes of a text or blob value (UTF-8 for text), or of a fixed value.
QByteArray readBytes(Database& db, Firebird::ITransaction* tra, const Column& c, const unsigned char* msg,
                     bool* isNull);

// Fixed-size values between their native form and QVariant.
QVariant decodeFixed(const Column& c, const unsigned char* p);
// Returns false when the value cannot be converted.
bool encodeFixed(const Column& c, const QVariant& v, unsigned char* p);
QVariant decodeVar(const Column& c, const char* p, int len);

QByteArray writeBlob(Database& db, Firebird::ITransaction* tra, const QByteArray& data);

} // namespace dbkit
