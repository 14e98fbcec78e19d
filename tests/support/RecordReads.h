#pragma once

#include "Database.h"
#include "Query.h"
#include "Transaction.h"

// Records the engine has read for this attachment so far, by index and in
// order: what a statement cost, whatever its plan. Read in a transaction of
// its own, as the monitoring tables keep one snapshot per transaction.
inline qint64 RecordsRead(dbkit::Database& db)
{
    dbkit::Transaction mon(db, dbkit::Transaction::ReadCommittedRead);
    const qint64 n = dbkit::selectValue(db, mon,
                                        "select r.mon$record_idx_reads + r.mon$record_seq_reads "
                                        "from mon$attachments a join mon$record_stats r "
                                        "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = "
                                        "current_connection")
                         .toLongLong();
    mon.commit();
    return n;
}
