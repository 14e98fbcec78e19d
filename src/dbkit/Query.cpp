/*
 * Runs one statement at a time through a Statement and binds the values kept in Params by name or
 * by place. exec prepares the text, asks the statement for its places, has Params line the values
 * up with them, then either opens a cursor and fetches the first row or executes outright. open_
 * and eof_ carry the state that next, value and close go by; the one-shot helpers at the end wrap
 * the same sequence.
 */
#include "Query.h"

#include "Database.h"
#include "Statement.h"
#include "Transaction.h"

namespace dbkit {

void Params::set(int position, const QVariant& value)
{
    if (position < 0)
        return;
    if (size_t(position) >= positional_.size())
        positional_.resize(size_t(position) + 1);
    positional_[size_t(position)] = value;
}

// A place with an empty name takes the positional value at its index among all places, not among
// the bare ones: for the names "", "ID", "" the last place reads positional_[2]. A place that was
// not set yields an empty QVariant. set stores names in upper case and the lookup here converts
// nothing, so `names` must come in upper case.
std::vector<QVariant> Params::values(const QStringList& names) const
{
    std::vector<QVariant> out;
    out.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            out.push_back(size_t(i) < positional_.size() ? positional_[size_t(i)] : QVariant());
        else
            out.push_back(named_.value(names[i]));
    }
    return out;
}

Query::Query(Database& db, Transaction& tr) : db_(db), tr_(tr), stmt_(std::make_unique<Statement>(db)) {}

Query::~Query() = default;

void Query::setSql(const QString& sql)
{
    // The same text leaves an open cursor and its current row as they are.
    if (sql == sql_)
        return;
    close();
    sql_ = sql;
}

void Query::exec()
{
    close();
    stmt_->prepare(tr_, sql_);
    // Has to follow prepare: the places and their order are asked of the prepared statement.
    const auto values = params_.values(stmt_->paramNames());
    if (stmt_->isSelect()) {
        stmt_->openCursor(tr_, values);
        open_ = true;
        eof_ = !stmt_->fetch();
    } else {
        stmt_->execute(tr_, values);
        open_ = stmt_->hasRow();
        eof_ = !stmt_->hasRow();
    }
}

QString Query::plan()
{
    stmt_->prepare(tr_, sql_);
    return stmt_->plan();
}

bool Query::next()
{
    if (!open_ || eof_)
        return false;
    // Without a cursor the current row came from execute and is the only one, so the first step
    // ends the walk.
    if (!stmt_->cursorOpen()) {
        eof_ = true;
        return false;
    }
    eof_ = !stmt_->fetch();
    return !eof_;
}

bool Query::eof() const
{
    return eof_;
}

void Query::close()
{
    // Without a connection the cursor is left alone and only the flags are reset.
    if (stmt_->cursorOpen() && db_.isConnected())
        stmt_->closeCursor();
    open_ = false;
    eof_ = true;
}

int Query::columnCount() const
{
    return int(stmt_->columns().size());
}

QString Query::columnName(int i) const
{
    return stmt_->columns().at(size_t(i)).name;
}

int Query::indexOf(const QString& name) const
{
    return findColumn(stmt_->columns(), name);
}

QVariant Query::value(int i) const
{
    if (eof_ || i < 0 || i >= columnCount())
        return {};
    return stmt_->value(i);
}

QVariant Query::value(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw DbError(QString("Поле %1 не найдено").arg(name));
    return value(i);
}

qint64 Query::rowsAffected() const
{
    return stmt_->affectedRows();
}

QVariant selectValue(Database& db, Transaction& tr, const QString& sql, const Params& params)
{
    Query q(db, tr);
    q.setSql(sql);
    q.params() = params;
    q.exec();
    return q.eof() ? QVariant() : q.value(0);
}

qint64 nextId(Database& db, Transaction& tr, const QString& generator)
{
    return selectValue(db, tr, "select gen_id(" + generator + ", 1) from rdb$database").toLongLong();
}

qint64 execSql(Database& db, Transaction& tr, const QString& sql, const Params& params)
{
    Query q(db, tr);
    q.setSql(sql);
    q.params() = params;
    q.exec();
    return q.rowsAffected();
}

} // namespace dbkit
