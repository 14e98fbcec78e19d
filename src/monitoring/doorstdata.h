#pragma once

// What the security monitor reads: the statements of its trees, its loop
// grid and its journal, and the reads that bring the states the hardware
// server writes. Every list is limited to the operator's hardware.

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace dbkit {
class Params;
class Query;
}

// The hardware tree's rows: every security loop in use on a visible
// controller with its line, building and live states, ordered by building,
// line, controller and loop.
QString HardwareTreeSql();
// The section tree's rows: every security loop in use with its section and
// sector and their states, ordered by sector, section and loop.
QString SectionTreeSql();
// How many sections and sectors the installation has.
int SectionCount();
int SectorCount();

// The loop grid's query for the loops the condition names (":id" bound), and
// the statement that re-reads one of its rows by ":dev_id".
QString LoopGridSql(const QString& condition);
QString LoopGridRowSql();
// The loops the grid shows for a node of the hardware tree at `level`
// (building, line, controller; a loop shows those of its controller) and of
// the section tree (sector, section, loop); the node's id is ":id".
QString HardNodeLoopCondition(int level);
QString SectNodeLoopCondition(int level);

// The security journal, newest first; with a condition (on e.log_id), only
// the rows it selects.
QString SecurityJournalSql(const QString& condition = {});

// The live states, of controller ":ctrl" only when oneCtrl: the loops'
// (dev_id, dev_mode, dev_state), the sections' with their sectors'
// (section_id, mode_id, state_id, tsection_id, mode_id, state_id) and the
// controllers' (ctrl_id, ctrl_mode, status_id).
QString LoopStatesSql(bool oneCtrl);
QString SectionStatesSql(bool oneCtrl);
QString CtrlStatesSql(bool oneCtrl);
// All three of `count` controllers (":c0", ":c1" ...) in one statement, a
// row's first column saying which: 0 a loop (dev_id, dev_mode, dev_state),
// 1 a section with its sector (as above), 2 a controller (ctrl_id,
// ctrl_mode, status_id). One trip to the server instead of three for each
// controller: a busy installation reports a hundred times a second.
QString ControllerStatesSql(int count);
// The sections as the buttons see them: how many there are, the sum of
// their ids and that of their sectors' ids. Any section deleted or added,
// or moved to another sector, changes it (short of two such changes that
// cancel out between two looks).
QString SectionSetSql();

// Runs the state reads in the browsing transaction. Each statement keeps
// its query, prepared once: a busy installation reports many times a
// second, and preparing costs more than the read itself.
class TStateReads {
public:
    TStateReads();
    ~TStateReads();
    void walk(const QString& sql, const dbkit::Params& params, const std::function<void(const dbkit::Query&)>& row);

private:
    QHash<QString, std::shared_ptr<dbkit::Query>> queries_;
};
