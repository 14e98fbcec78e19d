#pragma once

#include <QStringList>

class QListWidget;
class TCheckTree;

// The work sets of the attendance reports, keyed by a report id from
// others_id_gen: the ticked employees (level 0 of a flat tree, level 2 of a
// firm tree; all of them when none is ticked) into urv_user, the ticked
// zones into urv_zone. Each commits trWrite.
void FillUrvUsers(int reportId, TCheckTree* tree, bool flat);
void FillUrvZones(int reportId, const QStringList& ids, QListWidget* zones);
// Deletes a report's work sets (urv_user, and urv_zone with `zones`) in one
// commit of trWrite; rolled back if either fails.
void DeleteUrvWorkSets(int reportId, bool zones);
