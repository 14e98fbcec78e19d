#pragma once

#include "RowSnapshot.h"

#include <QList>
#include <QString>

// The controllers that may join the group: within the scope, not stored as
// its members yet (group 0: a new group).
QString CtrlGrAvailableSql(int groupId, const QString& levelReader, int profId);
// The stored members of the group the operator sees.
QString CtrlGrMembersSql(int groupId, const QString& levelReader, int profId);

// What the group editor writes: the group (id 0: a new one), the members it
// shows and the stored members removed during the edit. Members the
// operator does not see are neither shown nor removed, so they stay.
struct TCtrlGroupData {
    int id = 0;
    QString name;
    QString note;
    QList<int> members;
    QList<int> removed;
    dbkit::RowSnapshot loaded; // the group's row as the editor read it (CtrlGroupRow); none for a new one
};
// What the editor writes back of a group's row.
extern const dbkit::RowColumns CtrlGroupRow;
// Writes the group and its members in one transaction; returns the group's
// id (a new one taken from zone_id_gen). Commits. Throws
// dbkit::RowChangedError when the group's row was changed or removed
// elsewhere since the editor read it.
int SaveCtrlGroup(const TCtrlGroupData& data);
// Deletes the group with its member rows in one transaction; the
// controllers stay. Commits.
void DeleteCtrlGroup(int groupId);
