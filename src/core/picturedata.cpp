#include "picturedata.h"

#include "fmDM.h"
#include "session.h"

#include "Query.h"
#include "Transaction.h"

int InsertPhoto(const QByteArray& bytes)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const int id = int(DM->IBDB.genId("photo_id_gen", 1));
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into photoes values (:photo_id, :photo,current_timestamp, :oper_id)",
                   dbkit::Params({{"photo_id", id}, {"photo", bytes}, {"oper_id", CurOperId}}));
    guard.commit();
    return id;
}
