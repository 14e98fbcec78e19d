#pragma once

// A prepared statement with named parameters, shared by Query and DataSet.
// Internal to dbkit.

#include "Codec.h"
#include "Database.h"

#include <QStringList>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}

namespace dbkit {

class Transaction;

// ":name" parameters become "?" outside literals, quoted names and comments;
// names are returned upper-cased in the order of their places (a name may
// occur several times). A bare "?" keeps an empty name.
struct ParsedSql {
    QString sql;
    QStringList names;
};
ParsedSql translateNamedParams(const QString& sql);

class Statement : public Dependent {
public:
    explicit Statement(Database& db);
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares when the text changed or the handle was let go.
    void prepare(Transaction& tr, const QString& sql);
    bool isPrepared() const { return stmt_ != nullptr; }
    const QStringList& paramNames() const { return parsed_.names; }
    const std::vector<Column>& columns() const { return columns_; }
    bool isSelect() const { return select_; }

    // Runs a statement that returns at most one row (DML, "returning",
    // "execute procedure"); hasRow() tells whether a row came back.
    void execute(Transaction& tr, const std::vector<QVariant>& values);
    void openCursor(Transaction& tr, const std::vector<QVariant>& values);
    bool fetch();
    void closeCursor();
    bool hasRow() const { return hasRow_; }
    bool cursorOpen() const { return cursor_ != nullptr; }
    const unsigned char* row() const { return out_.data(); }
    Firebird::ITransaction* transactionHandle() const { return tra_; }
    qint64 affectedRows();
    // The engine's access plan of the prepared statement ("PLAN ..."), as
    // isql shows it; empty when it has none.
    QString plan();

    QVariant value(int col);

    Database& database() const { return db_; }
    void releaseHandles(bool alive) override;

private:
    void bind(const std::vector<QVariant>& values);
    void buildInput(const std::vector<unsigned>& minLengths);
    bool binary(unsigned i) const { return inBinary_[i] && !inAsText_[i]; }

    Database& db_;
    QString sqlText_;
    ParsedSql parsed_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    Firebird::ITransaction* tra_ = nullptr;
    std::vector<unsigned> inTypes_;    // native type of each parameter
    std::vector<unsigned> inBinary_;   // the binary form a parameter may travel in (0: text only)
    std::vector<bool> inAsText_;       // given a value its binary form cannot carry: text from then on
    std::vector<unsigned> inLengths_;  // declared length of each coerced parameter
    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    std::vector<Column> columns_;
    bool select_ = false;
    bool hasRow_ = false;
};

} // namespace dbkit
