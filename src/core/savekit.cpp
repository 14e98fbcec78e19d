/*
 * Turns failed database work into something an operator can read and undoes it on the way. TrySave
 * runs the caller's work; on an exception CurrentSaveFailure rethrows it to sort it by type,
 * DbErrorText supplies the Russian wording for database errors, and RollBackAndLog ends the write
 * transaction before the log entry is made. The remaining helpers run statements through the
 * shared data module DM, writes in trWrite and delete counts in trRead, so DM must exist before
 * they are called.
 */
#include "savekit.h"

#include "fmDM.h"
#include "operlog.h"
#include "session.h"

#include "Error.h"
#include "Query.h"
#include "RowSnapshot.h"

#include <QObject>
#include <QStringList>

#include <exception>

// Firebird's status codes that the operator can act on.
namespace {
constexpr long isc_arith_except = 335544321;
constexpr long isc_deadlock = 335544336;
constexpr long isc_lock_conflict = 335544345;
constexpr long isc_not_valid = 335544347;
constexpr long isc_no_dup = 335544349;
constexpr long isc_foreign_key = 335544466;
constexpr long isc_check_constraint = 335544558;
constexpr long isc_unique_key_violation = 335544665;
constexpr long isc_update_conflict = 335544451;
constexpr long isc_concurrent_transaction = 335544878;
constexpr long isc_string_truncation = 335544914;
constexpr long isc_transliteration_failed = 335544565;

// Raised for a row that another workstation removed meanwhile.
const QString RowLostText = QStringLiteral("Запись не найдена: возможно, ее удалили на другом рабочем месте. "
                                           "Обновите список.");
} // namespace

// Firebird reports a duplicate under one code for a unique index and another for a PRIMARY KEY or
// UNIQUE constraint, so both are checked.
bool IsDuplicateKey(const dbkit::DbError& e)
{
    return e.hasCode(isc_no_dup) || e.hasCode(isc_unique_key_violation);
}

const QString RowReloadQuestion =
    QStringLiteral("Перечитать запись? Введенные вами значения будут заменены сохраненными.");

QString DbErrorText(const dbkit::DbError& e)
{
    if (const auto* row = dynamic_cast<const dbkit::RowChangedError*>(&e))
        return row->kind() == dbkit::RowChangedError::Deleted
                   ? RowLostText
                   : QStringLiteral("Пока запись была открыта, ее содержимое изменено на другом рабочем месте. "
                                    "Ваши изменения не сохранены, чтобы не затереть чужие.");
    // The statement stays in the operator log: it tells an operator nothing.
    const QString server = e.reason();
    const auto any = [&](std::initializer_list<long> codes) {
        for (long c : codes)
            if (e.hasCode(c))
                return true;
        return false;
    };
    QString reason;
    // ExpectRowsAffected throws a plain DbError whose reason is RowLostText, and this comparison
    // recognises it. Both places must use the same constant, or the text would come out as a
    // general database error.
    if (server == RowLostText)
        return RowLostText;
    // A lock held by another workstation is an ordinary outcome: the
    // operator reads it in his words only (the log keeps the server's).
    if (any({isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_concurrent_transaction}) ||
        server.contains("lock conflict") || server.contains("update conflicts"))
        return QStringLiteral("Запись сейчас изменяется на другом рабочем месте. Повторите сохранение немного позже.");
    // The first match wins, so the specific causes come first. Firebird reports a text too long
    // for its column under the general isc_arith_except together with isc_string_truncation;
    // testing the general code earlier would tell the operator about a range instead of a length.
    if (e.hasCode(isc_transliteration_failed))
        reason = "Текст содержит символы, которые нельзя сохранить в базе данных.";
    else if (e.hasCode(isc_string_truncation) || server.contains("string right truncation"))
        reason = "Введенный текст длиннее, чем допускает поле базы данных.";
    else if (IsDuplicateKey(e))
        reason = "Такая запись уже есть в базе данных.";
    else if (e.hasCode(isc_foreign_key))
        reason = "Запись связана с другими данными базы и не может быть изменена или удалена.";
    else if (any({isc_not_valid, isc_check_constraint}))
        reason = "Значение не допускается правилами базы данных.";
    else if (e.hasCode(isc_arith_except))
        reason = "Значение вне допустимого диапазона.";
    else
        reason = "Ошибка базы данных.";
    return reason + "\n\nСообщение базы данных: " + server;
}

void ExpectRowsAffected(qint64 rows)
{
    // Zero rows means that the statement's where clause matched nothing, which the database itself
    // does not treat as an error.
    if (rows <= 0)
        throw dbkit::DbError(RowLostText);
}

const QString NoRightText = QStringLiteral("Недостаточно прав для выполнения операции.");

TSaveRefusal::TSaveRefusal(const QString& text) : std::runtime_error(text.toStdString()), text_(text)
{
}

// The bare throw raises the current exception again so that the handlers can sort it; with no
// exception being handled it would end the program. Derived types must stay above their bases:
// RowChangedError before DbError, or rowChanged would never be set, and std::exception last.
TSaveFailure CurrentSaveFailure()
{
    TSaveFailure failure;
    try {
        throw;
    } catch (const TSaveRefusal& e) {
        failure.text = e.text();
        failure.logText = e.text();
    } catch (const dbkit::RowChangedError& e) {
        failure.text = DbErrorText(e);
        failure.rowChanged = e.kind() == dbkit::RowChangedError::Changed;
        failure.logText = e.message();
    } catch (const dbkit::DbError& e) {
        failure.text = DbErrorText(e);
        failure.logText = e.message();
    } catch (const std::exception& e) {
        failure.logText = QString::fromUtf8(e.what());
        failure.text = "Ошибка: " + failure.logText;
    }
    return failure;
}

void RollBackAndLog(const QString& logName, const TSaveFailure& failure)
{
    // An error during the rollback is swallowed so that the failure which caused it still reaches
    // the log.
    try {
        if (DM && DM->trWrite.isActive())
            DM->trWrite.rollback();
    } catch (...) {
    }
    AddOperLog(olError, logName + " " + failure.logText, WorkstationName);
}

// A normal return of `work` counts as saved; TrySave itself commits nothing.
std::optional<TSaveFailure> TrySave(QObject* form, const std::function<void()>& work)
{
    try {
        work();
        return std::nullopt;
    } catch (...) {
        const TSaveFailure failure = CurrentSaveFailure();
        RollBackAndLog(form ? form->objectName() : QString(), failure);
        return failure;
    }
}

QString Quoted(const QString& text)
{
    return "\"" + text + "\"";
}

qint64 WriteSql(const QString& sql, const dbkit::Params& params)
{
    return dbkit::execSql(DM->IBDB, DM->trWrite, sql, params);
}

dbkit::Params IdParams(int id)
{
    return dbkit::Params({{"id", id}});
}

void WalkQuery(dbkit::Query& q, const QString& sql, const dbkit::Params& params,
               const std::function<void(const dbkit::Query&)>& row)
{
    q.close();
    q.setSql(sql);
    q.params() = params;
    // The open stands inside the try too, so a select that fails to start also leaves the query
    // closed. An empty result never calls `row`.
    try {
        for (q.open(); !q.eof(); q.next())
            row(q);
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
}

const QString& RussianCountForm(qint64 n, const QString& one, const QString& few, const QString& many)
{
    // The teens are settled first because their last digit misleads: 112 gives tens 12 and so
    // `many`, while 22 gives units 2 and `few`, 21 gives `one`, and 0 gives `many`. The result
    // refers to one of the arguments, so it must not outlive them.
    const qint64 tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14)
        return many;
    if (units == 1)
        return one;
    return units >= 2 && units <= 4 ? few : many;
}

QString DeleteEffectsText(int id, const TDeleteEffects& effects)
{
    QStringList lines;
    dbkit::Params p;
    p.set("id", id);
    for (const TDeleteEffect& e : effects) {
        // One bound id serves every count, so each countSql has to name its parameter :id. A count
        // of zero adds no line.
        const qint64 n = dbkit::selectValue(DM->IBDB, DM->trRead, e.countSql, p).toLongLong();
        if (n > 0)
            lines << RussianCountForm(n, e.one, e.few, e.many).arg(n);
    }
    return lines.join('\n');
}
