/*
 * Holds one Firebird attachment, opened from stored settings, and turns failed engine calls into
 * DbError. Code that needs the link takes it from attachment(), which throws when there is none,
 * and hands its status to check(), which passes failures to raise(). When the failure means a lost
 * link, raise() also gives up the attachment and the handles of the registered dependents, so
 * connect() can be called again afterwards. Generator steps and single statements run in short
 * transactions of their own, apart from the caller's.
 */
#include "Database.h"

#include "Client.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>

#include <ibase.h>

namespace dbkit {

using namespace Firebird;

namespace {

// Builds the parameter block for both attaching and creating. A page size above 0 marks creation
// and brings in the dialect and default character set too; with 0 all three are left out.
QByteArray dpbFor(const QString& user, const QString& password, const QString& role,
                  const QString& charset, int pageSize = 0, const QString& defaultCharset = {},
                  int connectTimeout = 0)
{
    Status st;
    IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    if (!user.isEmpty())
        dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    if (!role.isEmpty())
        dpb->insertString(&st, isc_dpb_sql_role_name, role.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, charset.toUtf8().constData());
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    if (connectTimeout > 0)
        dpb->insertInt(&st, isc_dpb_connect_timeout, connectTimeout);
    if (pageSize > 0) {
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, defaultCharset.toUtf8().constData());
    }
    // The bytes are copied out before dispose(), which frees the builder's buffer.
    QByteArray out(reinterpret_cast<const char*>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
    dpb->dispose();
    return out;
}

// applicationDirPath() needs an application object, so without one the current directory is passed
// instead.
void ensureClient()
{
    // Programs call initClient themselves; a library user that did not
    // still gets the engine folder beside its executable.
    initClient(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString("."));
}

} // namespace

// Gives "srv/3050:main.fdb" for host "srv", port 3050 and base "main.fdb". An IPv6 host such as
// "a::b" becomes "[a::b]/3050:main.fdb", so that its colons are not taken for the one before the
// base; a host already in brackets is kept.
QString serverDatabaseName(const QString& host, int port, const QString& base)
{
    QString h = host.trimmed();
    // A host name never has a colon; an address that has one is IPv6.
    if (h.contains(':') && !h.startsWith('['))
        h = "[" + h + "]";
    return h + "/" + QString::number(port) + ":" + base;
}

Database::Database(QObject* parent) : QObject(parent) {}

Database::~Database()
{
    disconnect();
}

// Copies settings only; an open attachment goes on with the old ones until the next disconnect and
// connect.
void Database::setSettingsFrom(const Database& other)
{
    databaseName_ = other.databaseName_;
    user_ = other.user_;
    password_ = other.password_;
    role_ = other.role_;
    charset_ = other.charset_;
}

void Database::connect()
{
    ensureClient();
    if (attachment_)
        return;
    const QByteArray dpb = dpbFor(user_, password_, role_, charset_, 0, {}, connectTimeout_);
    Status st;
    IAttachment* att = provider()->attachDatabase(&st, databaseName_.toUtf8().constData(),
                                                  unsigned(dpb.size()),
                                                  reinterpret_cast<const unsigned char*>(dpb.constData()));
    if (st.failed())
        throw DbError(st.text(), st.codes());
    // Set only after success, so a failed attempt leaves the object unconnected and its lost_ flag
    // as it was.
    attachment_ = att;
    lost_ = false;
}

// `alive` tells the dependents whether the server can still be talked to: disconnect() passes
// true, raise() false after a lost link.
void Database::dropHandles(bool alive)
{
    // Copy: a dependent may unregister itself while letting go. Statements
    // and cursors go before the transactions they run in.
    const auto deps = dependents_;
    for (Dependent* d : deps)
        if (!dynamic_cast<Transaction*>(d))
            d->releaseHandles(alive);
    for (Dependent* d : deps)
        if (dynamic_cast<Transaction*>(d))
            d->releaseHandles(alive);
}

void Database::disconnect()
{
    if (!attachment_)
        return;
    // Dependents let go while the attachment still exists, as their handles belong to it.
    dropHandles(true);
    Status st;
    attachment_->detach(&st);
    if (st.failed()) {
        // A detach that fails (lost link, open handles) still ends our use of it.
        st.clear();
        // A successful detach releases the interface itself, so release() is called only after a
        // failed one; calling it in both cases would release twice.
        attachment_->release();
    }
    attachment_ = nullptr;
}

qint64 Database::info(unsigned char item)
{
    return AskInfoInteger(*this, attachment(), item, "базе данных");
}

int Database::pageBuffers()
{
    return int(info(isc_info_num_buffers));
}

qint64 Database::pageReads()
{
    return info(isc_info_reads);
}

// Under classic access each connection has a page cache of its own, so the buffer count is then
// per connection rather than shared.
bool Database::hasOwnPageCache()
{
    return info(isc_info_db_class) == isc_info_db_class_classic_access;
}

// The error carries lost_, so callers can tell a link that broke from one that was not opened or
// was closed on purpose.
IAttachment* Database::attachment()
{
    if (!attachment_)
        throw DbError(lost_ ? QStringLiteral("Соединение с БД потеряно")
                            : QStringLiteral("Нет соединения с БД"),
                      {}, lost_);
    return attachment_;
}

void Database::raise(Status& status, const QString& context)
{
    const auto codes = status.codes();
    const QString text = status.text();
    bool lost = false;
    // One matching code anywhere in the status is enough, as the lost link may be reported beside
    // other errors.
    for (long c : codes)
        lost = lost || isLostConnectionCode(c);
    if (lost && attachment_) {
        // Nothing more is sent over a dead link: let the handles go without
        // a round trip and tell the owner once.
        lost_ = true;
        dropHandles(false);
        attachment_->release();
        attachment_ = nullptr;
        // By now attachment_ is null, so a slot may connect again, and a further failure before
        // that does not emit a second time. The error below uses the local `lost`, which such a
        // reconnect does not change.
        emit connectionLost();
    }
    throw DbError(text, codes, lost, context);
}

void Database::check(Status& status, const QString& context)
{
    if (status.failed())
        raise(status, context);
}

// Asks the server for an answer; a dead link shows up as a failed status and goes through raise()
// like any other loss.
void Database::ping()
{
    Status st;
    attachment()->ping(&st);
    check(st);
}

void Database::createDatabase(const QString& name, const QString& user, const QString& password,
                              int pageSize, const QString& defaultCharset)
{
    ensureClient();
    const QByteArray dpb = dpbFor(user, password, {}, "UTF8", pageSize, defaultCharset);
    Status st;
    IAttachment* att = provider()->createDatabase(&st, name.toUtf8().constData(), unsigned(dpb.size()),
                                                  reinterpret_cast<const unsigned char*>(dpb.constData()));
    if (st.failed())
        throw DbError(st.text(), st.codes());
    // The new database is not kept open: using it takes a connect() of its own. As in
    // disconnect(), release() follows only a failed detach.
    att->detach(&st);
    if (st.failed())
        att->release();
}

// Returns the value after the step: a generator at 41 gives 42 with step 1, and step 0 reads it
// unchanged. Generators stand outside transaction control, so a number taken is not given back
// when the caller rolls back.
qint64 Database::genId(const QString& generator, int step)
{
    Transaction tr(*this, Transaction::ReadCommittedWrite);
    const QVariant v = selectValue(*this, tr, QString("select gen_id(%1, %2) from rdb$database")
                                                  .arg(generator).arg(step));
    tr.commit();
    return v.toLongLong();
}

void Database::executeImmediate(const QString& sql)
{
    Transaction tr(*this, Transaction::ReadCommittedWrite);
    Status st;
    attachment()->execute(&st, tr.handle(), 0, sql.toUtf8().constData(), 3, nullptr, nullptr, nullptr, nullptr);
    // The statement's text goes along as the error's context. A failure throws here, before the
    // commit is reached.
    check(st, sql);
    tr.commit();
}

} // namespace dbkit
