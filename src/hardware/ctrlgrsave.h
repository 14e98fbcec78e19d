#pragma once

#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QList>
#include <QString>

// The controllers that may join the group: within the scope, not stored as
// its members yet (group 0: a new group).
QString CtrlGrAvailableSql(int groupId, const QString& levelReader, int profId);
// The stored members of the group the operator sees.
QString CtrlGrMembersSql(int groupId, const QString& levelReader, int profId);

// The members of a group the operator sees, as a condition on ctrl_gr_list
// (the list the editor shows and its save checks).
QString CtrlGrMembersScope(const QString& levelReader, int profId);

// What the group editor writes: the group (id 0: a new one) and the members
// it shows. The save writes the members put in and takes out the members
// read that are shown no more; members the operator does not see are
// neither shown nor written, so they stay.
struct TCtrlGroupData {
    int id = 0;
    QString name;
    QString note;
    QList<int> members;
    dbkit::RowSnapshot loaded;          // the group's row as the editor read it (CtrlGroupRow); none for a new one
    dbkit::DetailSnapshot loadedMembers; // its members as the editor read them (CtrlGroupMembers)
};
// What the editor writes back of a group's row, and its member rows.
extern const dbkit::RowColumns CtrlGroupRow;
extern const dbkit::DetailColumns CtrlGroupMembers;
// Writes the group and the changes of its members in one transaction;
// returns the group's id (a new one taken from zone_id_gen). Commits. Throws
// dbkit::RowChangedError, before anything is written, when the group's row
// or its members were changed elsewhere since the editor read them.
int SaveCtrlGroup(const TCtrlGroupData& data);
// Deletes the group with its member rows in one transaction; the
// controllers stay. Commits.
void DeleteCtrlGroup(int groupId);
