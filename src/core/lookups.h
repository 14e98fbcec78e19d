#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class TComboValues;
class TCheckTree;
class QListWidget;

// Lookup lists: combo boxes and check trees filled from the database, every
// list of people, firms or hardware limited to the operator's rights scopes.
// A filled combo holds the records' names as items and their ids (decimal
// text) as values; most start with a row of an empty name and the value "-1"
// ("none" or "any"). A tree node carries its record's id.
//
// The fillers run on DM->quDS and leave it closed; database errors go to the
// caller.

// Combo fillers: (combo, the id to select).
void FillFirmCombo(TComboValues* combo, int firmId);
// FirmId -1 lists the departments of every firm in scope.
void FillDepCombo(TComboValues* combo, int firmId, int depId);
void FillUserCombo(TComboValues* combo, int userId, bool noVisitors);
void FillReaderCombo(TComboValues* combo, int readerId);
void FillCtrlCombo(TComboValues* combo, int ctrlId);
void FillClientCombo(TComboValues* combo, int clientId);
void FillBuildCombo(TComboValues* combo, int buildId);
void FillTSectionCombo(TComboValues* combo, int tsectionId);
void FillProfileCombo(TComboValues* combo, int profileId);
void FillTokenStatusCombo(TComboValues* combo, int statusId);
void FillWorkmaskCombo(TComboValues* combo, int execId);
void FillOperProfileCombo(TComboValues* combo, int profId);
void FillPositionCombo(TComboValues* combo, int posId);
void FillCtrlModeCombo(TComboValues* combo, int modeId);
void FillZoneCombo(TComboValues* combo, int zoneId);
void FillCtrlGroupCombo(TComboValues* combo, int groupId);
void FillUserSignCombo(TComboValues* combo, int signId);
// The statuses as a list filter offers them: "no status" (status 0) among
// them, shown as "(не определено)", after the first row that filters nothing.
void FillUserSignFilterCombo(TComboValues* combo);
void FillLedCombo(TComboValues* combo, int ledId);
// Event kinds marked with usersFlag (a blank: all of them); the "-1" row is
// selected.
void FillEventCodeCombo(TComboValues* combo, QChar usersFlag);

// Selects the first row whose value is `value` and lets the combo react as
// if the operator had chosen it (its activated signal); nothing when there
// is no such row.
void SelectComboValueClick(TComboValues* combo, const QString& value);

// Flat trees.
void FillOperTree(TCheckTree* tree);
// With a usersFlag other than a blank every node comes ticked.
void FillEventCodeTree(TCheckTree* tree, QChar usersFlag);
// kind 'Y' composite commands, 'N' controller commands (both ticked), a blank
// all of them. macroFlags gets each node's m_command, line i for node i.
void FillCommandTree(TCheckTree* tree, QChar kind, QStringList& macroFlags);

// Employees, flat or as firm -> department -> employee. firmId and depId are
// not used: the tree always shows the operator's whole scope.
void FillUserTree(TCheckTree* tree, int firmId, int depId, bool noVisitors, bool flat);
// building -> line -> controller -> reader.
void FillReaderTree(TCheckTree* tree);
// building -> line -> controller -> readers and alarm loops; a reader's node
// carries "1" + reader_id, a loop's "2" + dev_id, read as a number.
void FillReaderDeviceTree(TCheckTree* tree);

// Ids from ticks. Where a scope letter decides the fallback, a restricted
// operator who ticks nothing gets every id the tree shows, so his filter never
// widens past it; an operator with scope 'A' gets an empty list (no filter).
QList<int> CheckedIdList(TCheckTree* tree, bool allLevels);   // level 2 or all; CurLevelDep
// The ids of the ticked nodes of any level, in the tree's order; none when
// nothing is ticked.
QList<int> TickedIds(TCheckTree* tree);
QList<int> CheckedEventCodeList(TCheckTree* tree);            // no fallback
QList<int> CheckedReaderIdList(TCheckTree* tree);             // level 3; CurLevelReader
QList<int> CheckedReaderList(TCheckTree* tree);               // readers of a reader-and-loop tree
QList<int> CheckedDeviceList(TCheckTree* tree);               // loops of a reader-and-loop tree
QList<int> CheckedCtrlIdList(TCheckTree* tree);               // level 2, ticked or partly
QList<int> CheckedListIds(const QStringList& ids, QListWidget* list); // line i of ids per ticked item i
QList<int> CheckedCommandList(TCheckTree* tree, const QStringList& macroFlags); // controller commands only
QList<int> CheckedOperIdList(TCheckTree* tree);               // no fallback
// Ids for a work set, whatever the operator's scope: the ticked nodes of a
// level, or every node of it when none is ticked.
QList<int> CheckedIdsOrAll(TCheckTree* tree, int level);
// Line i of ids per ticked item i of the list, or all of them when none is
// ticked.
QList<int> CheckedListIdsOrAll(const QStringList& ids, QListWidget* list);
