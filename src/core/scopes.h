#pragma once

#include <QString>

// Rights scopes: which people and which hardware an operator sees at all.
// The profile's level_dep ('A' all, 'B' by building, 'F' by firm, 'D' by
// department; rows of oper_dep) limits people and the organisation, its
// level_reader ('A' all, 'B' by building, 'C' by line, 'R' by controller;
// rows of oper_readers) limits the hardware. Every list of those things adds
// the condition below to its SQL.
//
// A letter that is none of these (a damaged profile, or nobody logged in)
// shows nothing rather than everything.

enum class TScopeList {
    Firms,       // firms:       firm_id, build_id
    Departments, // departments: dep_id, firm_id
    People,      // users:       dep_id, firm_id
    Buildings,   // buildings:   build_id
    Clients,     // clients:     client_id, build_id
    Controllers, // controllers: ctrl_id, client_id (its building is its line's)
    Readers,     // readers:     ctrl_id
};

// The people lists follow level_dep, the hardware lists level_reader.
bool IsPeopleScope(TScopeList list);

// The condition that limits `list` to profile profId at scope letter `level`,
// on columns prefixed by `alias` ("u" gives "u.firm_id"); empty for 'A'.
QString ScopeCondition(TScopeList list, const QString& level, int profId, const QString& alias = {});

// The same for the operator logged in (CurLevelDep or CurLevelReader, and
// CurProfId).
QString ScopeCondition(TScopeList list, const QString& alias = {});

// " and " + the operator's condition, or empty: for appending to a where.
QString ScopeFilter(TScopeList list, const QString& alias = {});
// The same for profile profId at scope letter `level`.
QString ScopeFilter(TScopeList list, const QString& level, int profId, const QString& alias = {});

// The operator's letter for `list`.
QString CurScopeLevel(TScopeList list);
