#pragma once

#include "DetailRows.h"
#include "RowSnapshot.h"
#include "rightslogic.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// What the token editors read and write of a token, without a window.

// The token's own row as a token editor saves it.
struct TTokenRow {
    int tokenId = 0;
    QString code; // token_code_number; the derived forms are computed from it
    QString notes;
    int statusId = 0;
    int userId = 0;
    int profileId = -1;
    bool temporary = false;
    QDateTime begin, end; // null for a permanent token
    QString flag = "N";
};

// One save of a token editor, in one transaction on DM->trWrite: the token's
// row and the delivery of its rights (DeliverTokenRights). A card not in
// tokens yet is added as row.tokenId with every column at once; an existing
// token is updated once `loaded`, the row as the editor read it, and
// `loadedRights`, its rights as the grid read them, are found unchanged, and
// gets its pending mark (row.flag) only after its rights, so that the tokens
// trigger never queues it with the rights it had. It writes and queues
// everything or nothing and throws:
// dbkit::RowChangedError when another workstation changed the token (gave it
// to somebody else, saved it in its own token editor, changed, added or
// removed a right the grid shows) or deleted it meanwhile, DbError when a
// new card was added by another workstation meanwhile. The caller calls
// rights.commitUpdates() once it returns.
struct TTokenSave {
    TTokenRow row;
    bool isNew = false;
    const dbkit::RowSnapshot* loaded = nullptr;          // an existing token
    const dbkit::DetailSnapshot* loadedRights = nullptr; // its rights (ReadTokenRights)
    dbkit::DataSet& rights;                     // the rights grid's rows, cached
    TRightsLayout layout = TRightsLayout::ZoneColumn;
    bool markAll = false; // every rights row goes to the controllers again
};
void SaveToken(const TTokenSave& save);

// Who holds a token now: the owner's id (0 nobody) and surname.
struct TTokenOwner {
    int userId = 0;
    QString surname;
    QString fullName; // surname, name and patronymic
};
TTokenOwner TokenOwner(int tokenId);

// A token as an editor opens it, with the snapshot its save verifies.
struct TStoredToken {
    QString code;
    QString notes;
    int profileId = 0;
    bool temporary = false;
    int statusId = 0;
    int userId = 0; // who holds it, 0 nobody
    QDateTime begin, end; // invalid when not set
    dbkit::RowSnapshot row;
};
// The token of that id, or nothing when there is none.
std::optional<TStoredToken> ReadStoredToken(int tokenId);

// Whether the token has any rights row.
bool TokenHasRights(int tokenId);
// The token's rights rows that its grid shows, as stored now: read before
// the grid, they are what the save verifies (TokenRightsRows).
dbkit::DetailSnapshot ReadTokenRights(int tokenId);

// The employee's shift schedule in force now: its id (0 none), reference
// date and name.
struct TCurrentShift {
    int execId = 0;
    QVariant beginExec;
    QString name;
};
TCurrentShift CurrentShift(int userId);

// The access profile of the employee's department (null when none).
QVariant DepartmentProfile(int userId);
