#pragma once

#include "Database.h"
#include "Query.h"
#include "Transaction.h"

#include <QString>

// An import as it writes the event journal: `count` events whose keys the
// generator gives out from `first` on, written in `tr` and left to the
// caller to commit, roll back or hold.
inline void WriteImport(dbkit::Database& db, dbkit::Transaction& tr, qint64 first, qint64 count)
{
    db.executeImmediate(QString("set generator event_id_gen to %1").arg(first - 1));
    dbkit::execSql(db, tr,
                   QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                           "insert into event_log (event_date, event_code) values (current_timestamp, 30); "
                           "i = i + 1; end end")
                       .arg(count));
}
