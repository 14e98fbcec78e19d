#pragma once

#include "Database.h"
#include "Query.h"
#include "Transaction.h"

// One figure of this attachment's statistics so far: `value` over
// mon$attachments a joined to the statistics table `stats` as s. Read in a
// transaction of its own, as the monitoring tables keep one snapshot per
// transaction.
inline qint64 AttachmentStat(dbkit::Database& db, const QString& value, const QString& stats)
{
    dbkit::Transaction mon(db, dbkit::Transaction::ReadCommittedRead);
    const qint64 n = dbkit::selectValue(db, mon,
                                        "select " + value + " from mon$attachments a join " + stats +
                                            " s on s.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = "
                                            "current_connection")
                         .toLongLong();
    mon.commit();
    return n;
}

// Records the engine has read for this attachment so far, by index and in
// order: what a statement cost, whatever its plan.
inline qint64 RecordsRead(dbkit::Database& db)
{
    return AttachmentStat(db, "s.mon$record_idx_reads + s.mon$record_seq_reads", "mon$record_stats");
}

// Pages the engine has fetched for this attachment so far, index pages
// included: what walking an index costs, which no record count shows.
inline qint64 PagesFetched(dbkit::Database& db)
{
    return AttachmentStat(db, "s.mon$page_fetches", "mon$io_stats");
}
