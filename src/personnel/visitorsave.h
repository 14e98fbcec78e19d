#pragma once

#include "RowSnapshot.h"
#include "peoplesave.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// What the visitor editor reads and writes, without a window: the visitor
// (a users row with visitor = 'Y') and his one pass (a tokens row holding a
// profile's rights).

// A visitor as the editor opens him, with the snapshots its save verifies.
struct TStoredVisitor {
    QString fam, name, sname, notes, passport;
    int firmId = 0, depId = 0;
    int tokenId = 0; // 0: no pass
    QString code;
    QDateTime begin, end;
    dbkit::RowSnapshot row;
    dbkit::RowSnapshot pass; // empty without a pass
};
// Throws dbkit::DbError "Посетитель не найден (id=N)" when there is none.
TStoredVisitor ReadVisitor(int userId);

// The profile, room and period of the token of that code, as a pass shows
// them; nothing when there is no such token.
struct TTokenPassView {
    int profileId = 0;
    bool oneTime = false;
    int zoneId = 0;
    QVariant begin, end; // null when not set
};
std::optional<TTokenPassView> ReadTokenPass(const QString& code);

// The person's own columns as the editor writes them.
struct TVisitorValues {
    QString fam, name, sname, passport, notes;
    int firmId = 0, depId = 0;
    bool passRequest = false; // a new visitor marked as a pass request
};

// The pass as the editor writes it.
struct TVisitorPass {
    int profileId = 0;
    int zoneId = 0; // the room of a one-time pass, 0 none
    bool oneTime = false;
    QDateTime begin, end;
};

// One save of the editor, in one transaction on DM->trWrite: the visitor's
// row, a pass given back and the pass given, with the commands that bring
// the controllers up to date. It either writes everything or nothing and
// throws (dbkit::RowChangedError when a row changed on another workstation
// meanwhile; any other error's text names the person by `personText`).
struct TVisitorSave {
    bool isEdit = false;
    int userId = 0;              // editing; receives the new id otherwise
    TVisitorValues values;
    QString code;                // the pass's token code, empty without one
    int oldTokenId = 0;          // the pass the visitor had, 0 none
    int newTokenId = 0;          // the pass's token; 0: a card to add, receives its id
    bool newlyGiven = false;     // the token is given now (give_date)
    TVisitorPass pass;
    // The rows as this save expects to find them.
    dbkit::RowSnapshot loaded, oldPass, newPass;
    // The log's words for the person, in front of an error's own text.
    std::function<QString(int userId)> personText;
    // Receives what became of the pass the visitor gave back.
    TTokenWithdrawal released;
};
void SaveVisitor(TVisitorSave& save);
