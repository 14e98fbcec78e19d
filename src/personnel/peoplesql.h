#pragma once

#include "Params.h"

#include <QString>

// The statements of the people lists (employees and visitors): what their
// filter panels ask for, bound as parameters, with the operator's people
// scope appended; and the statements of their detail grids.

// What the filter panels of both lists have in common. Texts are matched as
// case-insensitive substrings; an id of -1 means "any".
struct TPersonFilter {
    QString fam, name, otch;
    int firmId = -1;    // a firm chosen from the list
    QString firmText;   // else a fragment of the firm's name
    int depId = -1;
    QString depText;
};

// What the filter panel of the employee browser asks for.
struct TUserFilter : TPersonFilter {
    int signId = -1;
    int profileId = -1; // people holding a token of this access profile
    QString tabnum;     // a personnel number as typed
};

// The list's statement with every filter value bound, and the operator's
// people scope appended.
struct TUserListQuery {
    QString sql;
    QString countSql; // how many employees the list holds (same parameters)
    dbkit::Params params;
};
TUserListQuery UsersListQuery(const TUserFilter& filter);
// Re-reads one employee by :user_id (after the editor saved him).
QString UserRowRefreshSql();
// A token's period (t.beg_date - t.end_date, to the minute) as the token
// lists show it, as the column "period".
QString TokenPeriodColumn();
// The token tab of the employee browser: his tokens with their period,
// kind, write and block state as the tab words them, under `where`.
QString UserTokensSql(const QString& where);
// The last passes of the employee (:mas_user_id), within the operator's
// reader scope.
QString UserEventsSql();

// The visitor list's filter panel.
struct TVisitorFilter : TPersonFilter {
    QString passport;
    bool issued = false;   // only visitors holding a pass
    bool requests = false; // only pass requests
};

// The list's statement (the first 200 by surname) with every filter value
// bound and the operator's people scope appended.
struct TVisitorListQuery {
    QString sql;
    dbkit::Params params;
};
TVisitorListQuery VisitorsListQuery(const TVisitorFilter& filter);
// Re-reads one visitor by :user_id.
QString VisitorRowRefreshSql();
// The last 20 events of a visitor (:user_id) within the operator's reader
// scope.
QString VisitorEventsSql();
