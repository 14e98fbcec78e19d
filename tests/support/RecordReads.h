#pragma once

#include "Database.h"
#include "Query.h"
#include "Transaction.h"

// Records the connection has read so far, by index and in sequence, as the
// engine counts them; read in a transaction of its own, since the
// monitoring tables keep one snapshot per transaction.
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
