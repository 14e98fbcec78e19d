#pragma once

#include <QString>

class TMachineStore;

// What the setup records of an installation (the install folder, the
// database's and the programs' versions, the date): a later run, as root,
// reads the folder back and fills it with programs, so the record is root's
// alone to write. It lives apart from the machine store, which the
// operators' group writes (the export positions of the workstation).
class TSetupStore {
public:
    explicit TSetupStore(const QString& fileName) : fileName_(fileName) {}

    QString fileName() const { return fileName_; }
    bool exists() const;
    // Why the store cannot be trusted, in Russian: another account may have
    // changed it (its owner, its mode or a folder on its way lets him);
    // empty when only root can, or when there is no store.
    QString distrust() const;

    QString readString(const QString& name, const QString& def = {}) const;
    // A store that is not trusted is replaced by one of root's alone, never
    // written over in place; the folder is made root's too.
    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, int value);

    // The setup's values as an earlier setup left them in the machine store
    // move here (those this store lacks), and leave the machine store, where
    // the operators could change them.
    bool moveFrom(TMachineStore& machineStore);

private:
    QString fileName_;
};

// Why path may be changed by an account other than root (the one running):
// it, or a folder on its way, belongs to another account or is open for
// others to write (a folder with the sticky bit on the way keeps others off
// what is not theirs; path itself sticky is open); empty when only root can
// change it.
QString OthersMayChange(const QString& path);

// Why root cannot safely make or fill folder: the folder, where it is there
// already, belongs to another account or is open to others' writes (group
// or others may write, or it is sticky), or a folder above it (or above
// where it will be made) lets another account rename, replace or pre-empt
// it; empty when only root can. Such a folder is refused as it is, never
// closed afterwards: what another account laid there meanwhile would stay.
QString OthersMayChangeFolder(const QString& folder);
