#include "pictures.h"

#include "fmDM.h"
#include "formhelpers.h"
#include "session.h"
#include "tokenhelpers.h"

#include "MessageBox.h"
#include "MyDBImage.h"
#include "Query.h"
#include "Transaction.h"

#include <stdexcept>

int InsertPhoto(const QByteArray& bytes)
{
    if (!DM->trWrite.isActive())
        DM->trWrite.start();
    const int id = int(DM->IBDB.genId("photo_id_gen", 1));
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into photoes values (:photo_id, :photo,current_timestamp, :oper_id)",
                   dbkit::Params({{"photo_id", id}, {"photo", bytes}, {"oper_id", CurOperId}}));
    return id;
}

QByteArray PictureFileBytes(const QString& fileName)
{
    try {
        if (FileTooLarge(fileName)) {
            ShowMessage("Размер файла слишком велик.", MessageKind::Warning);
            return {};
        }
        return ReadPictureFile(fileName);
    } catch (const TPictureError& e) {
        ShowMessage(e.tooLarge() ? e.message() : QStringLiteral("Формат не поддерживается"), MessageKind::Warning);
        return {};
    } catch (const std::runtime_error&) {
        ShowMessage("Формат не поддерживается", MessageKind::Warning);
        return {};
    }
}
