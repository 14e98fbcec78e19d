#pragma once

#include "safefolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSetupStore;

// The operators' data folder (settings.ini, sview.ini, colorview.ini, the
// machine store) as a root run of the setup works in it. The folder is
// root's and the installation group's (setgid, 2770), so every operator may
// remove, rename and create entries in it: root reaches each entry only
// through the folder's descriptor and takes nothing there on trust. A file
// is taken as it is where it is a regular file with no other name, of
// root's or of a member of the folder's group (the operators replace the
// files they write, so they own them); anything else at its name (a link, a
// pipe, a file of somebody else's) is removed and made anew, and said in
// notes().
class TDataFolder {
public:
    // Opens the folder as it is; refused where it is not root's folder.
    explicit TDataFolder(const QString& path);
    // Makes the folder (and its missing parents, 0755) and gives it to
    // group with mode 02770.
    static TDataFolder Share(const QString& path, gid_t group);

    // Whether anything is at the folder's name.
    bool present() const { return present_; }
    bool ok() const { return problem_.isEmpty(); }
    // Why the folder is not used, in Russian.
    const QString& problem() const { return problem_; }
    const QString& path() const { return folder_.path(); }
    // What was found in the folder and not taken, one Russian text each.
    const QStringList& notes() const { return notes_; }

    // Makes name a file the operators share: root's or its operator's,
    // the folder's group, 0660. What it holds is kept, or replaced by
    // content when that is given. Empty when done, else why not.
    QString share(const QString& name, const QByteArray* content = nullptr);
    // What name holds, when it is a file to take; false when nothing is
    // there or it is not taken (with a note).
    bool read(const QString& name, QByteArray* bytes);
    // Replaces name whole by bytes: root's, the folder's group, 0660.
    QString write(const QString& name, const QByteArray& bytes) const;
    // Removes what is at name, a link itself and never where it leads.
    QString remove(const QString& name) const { return folder_.remove(name); }
    const TSafeFolder& folder() const { return folder_; }

    // Whether uid is a member of the folder's group (its own group or a
    // further one), or root: an account whose files the folder holds
    // rightly.
    bool inFolderGroup(uid_t uid) const;

private:
    TDataFolder() = default;
    void open(const QString& path);
    // Why the file opened is not one to take; empty when it is.
    QString distrust(const TSafeFile& file) const;

    TSafeFolder folder_;
    bool present_ = false;
    QString problem_;
    QStringList notes_;
};

// The setup's values an earlier setup left in the machine store name of
// the data folder move into store (TSetupStore::moveFrom), the machine store
// read and rewritten through the folder's descriptor, and changed meanwhile
// as a private copy beside store, in root's folder. A machine store the
// folder does not take is left for the share step to make anew. False when
// a store could not be written.
bool MoveSetupValues(TDataFolder& data, const QString& name, TSetupStore& store);
// A value of the machine store name of the data folder, read the same way
// (its private copy in besideFolder, the setup's record's folder); empty
// when there is none to take.
QString MachineStoreValue(TDataFolder& data, const QString& name, const QString& value, const QString& besideFolder);
