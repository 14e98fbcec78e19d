#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// What the database holds for a token on a reader set against what the
// controller reported, without a window.

// The comparison: one row per visible reader, the database's rights beside
// the controller's read-back (:token_id).
QString TestTokenAccessSql();

// The cells of one comparison row: "1"/"0" per right and time-zone slot on
// both sides, and whether the two sides agree.
struct TTestTokenCells {
    QString r[3];  // access, arm, disarm (database)
    QString m[8];  // m[0]: always (255); m[1..7]: slots 1..7 (database)
    QString rr[3]; // the same as the controller reported them
    QString rm[8];
    // 1 when the controller reported nothing for the reader or both sides
    // are equal, 0 when they disagree.
    int sign = 1;
};
// Throws DbError for a stored flag outside 0..255.
TTestTokenCells CalcTestTokenCells(int accessFlag, int scheduleFlag, const QVariant& rAccessFlag,
                                   const QVariant& rScheduleFlag);
// The value of a calculated field ("r1".."r3", "m0".."m7", "rr1".."rr3",
// "rm0".."rm7", "sign"), or an invalid QVariant for any other field.
QVariant TestTokenCellValue(const TTestTokenCells& cells, const QString& field);

// Asks each controller for the tokens it holds, in the caller's transaction
// on DM->trWrite: the token's read-back rows on those controllers go first (rows
// of other tokens and other controllers stay: another workstation may be
// waiting for them), then one read command per controller is queued and the
// hardware server woken. Returns the queued command ids.
QList<int> QueueTokenRead(int tokenId, const QList<int>& ctrlIds);

// How far the queued read commands are.
struct TReadState {
    bool answered = false;    // none is waiting any longer (or none is known)
    bool anyDone = false;     // at least one answered 'X'
    QList<int> failedCtrls;   // controllers whose command failed
    bool known = false;       // every command row was found
};
TReadState ReadCommandsState(const QList<int>& commandIds);

// The names of those controllers, by name.
QStringList CtrlNames(const QList<int>& ctrlIds);

// "Запрограммировать контроллер": every rights row of the token is marked for
// writing and the token queued for its controllers, in the caller's
// transaction on DM->trWrite.
void RewriteTokenRights(int tokenId);

// "Обновить доступ в базе данных": the token's rights rows take the values
// that the controllers reported for it, as already written ('N'), in the
// caller's transaction on DM->trWrite. Readers without a rights row get one.
void TakeOverReadRights(int tokenId, int operId);
