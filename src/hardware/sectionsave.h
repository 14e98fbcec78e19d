#pragma once

#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

// Security sections (numbered groups of alarm loops armed and disarmed as one
// unit) and the sectors that group them. The statements and writes below
// work without a window; the lists and editors call them.

// The operator's hardware scope on a list of sections ("s" or no alias): 'B'
// the section's own building, 'C' and 'R' the sections holding a loop on a
// controller of his lines or his controllers. Starts with " and" or is empty.
QString SectionScopeSql(const QString& levelReader, int profId, const QString& alias = {});
// The same for the sector list: sectors of his buildings, or holding such a
// section.
QString TSectionScopeSql(const QString& levelReader, int profId);
// Loops by their controllers (alias "ct" or "c"): 'B' on a line of his
// buildings, 'C' on his lines, 'R' on his controllers.
QString LoopScopeSql(const QString& levelReader, int profId, const QString& ctrlAlias);

// The sections window's list, the sector list and the sections of a sector.
QString SectionListSql(const QString& levelReader, int profId);
QString TSectionListSql(const QString& levelReader, int profId);
QString TSectionSectionsSql(const QString& levelReader, int profId);
// The loops of a section as "controller - loop" below the lists (columns
// ctrl_id, ctrl_name, dev_name).
QString SectionLoopListSql(int sectionId, const QString& levelReader, int profId);
// The loops of a section in its editor (columns name, ctrl_id, dev_id).
QString EdSectionLoopsSql(int sectionId, const QString& levelReader, int profId);
// The loops the editor offers: in use, on controllers that have loops, not
// among `shown`, on the lines of `host` (all lines when empty), and with
// freeOnly in no section at all or in the edited section `ownSection` (a
// loop taken out of it during the edit is free to be put back).
QString LoopTreeSql(bool freeOnly, const QList<int>& shown, const QString& host, const QString& levelReader,
                    int profId, int ownSection = 0);

// The number an editor proposes for a new section.
int NextSectionNumber();
// Whether another section than exceptId already has that number.
bool SectionNumberTaken(int num, int exceptId);

// The loops of a section the operator sees, as a condition on devices (the
// list the editor shows and its save checks).
QString SectionLoopsScope(const QString& levelReader, int profId);

// What the section editor writes: the section and the loops it shows. The
// save puts in the loops shown that were not read and releases the loops
// read that are shown no more; loops the operator does not see are in
// neither, so they stay where they are.
struct TSectionData {
    int id = 0; // 0: a new section
    QString name;
    int tsectionId = 0;
    int buildId = 0;
    QString host;
    QString notes;
    int num = 0;
    QList<int> loops;
    dbkit::RowSnapshot loaded; // the section's row as the editor read it (SectionRow); none for a new one
    dbkit::DetailSnapshot loadedLoops; // its loops as the editor read them (SectionLoops)
};
// What the section editor writes back of a section's row, and its loops.
extern const dbkit::RowColumns SectionRow;
extern const dbkit::DetailColumns SectionLoops;
// Writes the section, releases and assigns the loops the operator moved and
// asks the host's hardware server to re-read its configuration, all in one
// transaction; returns the section's id (a new one from zone_id_gen).
// Commits. Throws dbkit::RowChangedError, before anything is written, when
// the section's row or its loops were changed elsewhere since the editor
// read them.
int SaveSection(const TSectionData& data);

struct TTSectionData {
    int id = 0; // 0: a new sector
    QString name;
    int buildId = -1;
    QString notes;
    dbkit::RowSnapshot loaded; // the row as the editor read it (TSectionRow); none for a new one
};
// What the sector editor writes back of a sector.
extern const dbkit::RowColumns TSectionRow;
// Writes the sector in one transaction; returns its id. Commits. Throws
// dbkit::RowChangedError when the sector was changed or removed elsewhere
// since the editor read it.
int SaveTSection(const TTSectionData& data);

// Deletes a section: its loops belong to no section afterwards, and the
// hardware server of its host re-reads its configuration. One transaction;
// commits.
void DeleteSection(int sectionId);
// How many sections the sector holds.
int TSectionSectionCount(int tsectionId);
// Deletes a sector with its sections (their loops then belong to no
// section) in one transaction, as DeleteSection does for each. Fails when
// the sector holds another number of sections than the operator was told
// (a change made meanwhile on another workstation). Commits.
void DeleteTSection(int tsectionId, int expectedSections);
