#include "picturedata.h"

#include "fmDM.h"
#include "session.h"

#include "DataSet.h"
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

dbkit::DataSet* NewRowPicture(dbkit::DataSet* list, QObject* parent)
{
    auto* picture = new dbkit::DataSet(DM->IBDB, DM->trRead, parent);
    picture->setSelectSql("select photo from photoes where photo_id=:mas_photo_id");
    picture->setMaster(list);
    return picture;
}

void ReReadRowAndPicture(dbkit::DataSet* list, int row, dbkit::DataSet* picture)
{
    if (row < 0)
        return;
    list->refreshRow(row);
    // The row keeps its place, so the picture is not read again by itself;
    // and a picture replaced in place keeps its photo_id.
    if (row == list->currentRow() && picture->isOpen())
        picture->open();
}
