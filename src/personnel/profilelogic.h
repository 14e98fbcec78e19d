#pragma once
#include "rightslogic.h"

#include "DetailRows.h"
#include "RowSnapshot.h"
#include <QString>
#include <functional>
#include <memory>

namespace dbkit {
class DataSet;
}

// An access profile's grid: the zone-row rows of every reader in the
// operator's scope, cached until the editor saves.
std::unique_ptr<dbkit::DataSet> NewProfileGrid();
// Fills it for an existing profile, a copy of another, or a new profile.
void LoadProfileRows(dbkit::DataSet& grid, int profileId);
void LoadCloneRows(dbkit::DataSet& grid, int sourceId, int newId);
void LoadNewProfileRows(dbkit::DataSet& grid, int newId);

struct TProfileSave {
    int profileId = 0;
    bool isNew = false;
    QString name;
    QString notes;
    int operId = 0; // the row's creator; an edit keeps the value read
    // An edit: the profile's row as the editor read it, with its stamp (every
    // save of a profile writes it, whatever rows of rights it changed).
    dbkit::RowSnapshot loaded{};
    // An edit: the profile's rights as stored when its grid was read
    // (ReadProfileRights).
    dbkit::DetailSnapshot loadedRights{};
};

// The profile's rights rows that its grid shows, as stored now: read before
// the grid, they are what the save verifies (ProfileRightsRows).
dbkit::DetailSnapshot ReadProfileRights(int profileId);

// Saves a profile and carries its changed rights over to its tokens in one
// transaction of DM->trWrite: the profile row, its access_profiles rows (the
// zone rows of a reader merged), the same values into the rights of every
// token with the profile (marked pending), then their commands and the
// wake-up. When rights changed and the profile has tokens, confirm(count)
// is asked first, before anything is written or locked; declined, nothing
// is written. An edit whose profile row or shown rights rows (`loaded`,
// `loadedRights`) were changed, added or removed elsewhere meanwhile throws
// dbkit::RowChangedError with nothing written or queued. Any error rolls
// everything back. progress(done, all) is called after each token. Returns
// false when declined.
bool SaveProfile(const TProfileSave& p, dbkit::DataSet& grid, const std::function<bool(int tokens)>& confirm,
                 const std::function<void(int done, int all)>& progress);

// Removes every token of the profile from the controllers (command 34 for
// all controllers) and deletes the profile, in one transaction. The database
// leaves its departments and tokens with no profile.
void DeleteProfile(int profileId);
// How many tokens carry the profile.
int ProfileTokenCount(int profileId);
