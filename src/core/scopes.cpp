/*
 * Builds the SQL conditions that keep an operator's lists within the rights of his profile.
 * ScopeCondition checks the scope letter against the kind of list and hands it to peopleCondition,
 * which draws on oper_dep, or to hardwareCondition, which draws on oper_readers. ScopeFilter wraps
 * the result for appending to a where clause, and the short overloads take letter and profile from
 * the session. An empty condition means no limit at all, so a denial has to be a condition that is
 * false.
 */
#include "scopes.h"

#include "session.h"

#include "Sql.h"

namespace {

// False for every row, so a list with this condition comes back empty.
const QString kNothing = QStringLiteral("1=0");

QString col(const QString& alias, const char* column)
{
    return alias.isEmpty() ? QString::fromLatin1(column) : alias + "." + QString::fromLatin1(column);
}

// For People at level "F" with profile 7 and alias "u" this gives "u.firm_id =any(select firm_id
// from oper_dep where prof_id=7)". A profile without rows in oper_dep matches nothing. Any letter
// other than "B" and "F" is taken as "D", so the caller must have checked it.
QString peopleCondition(TScopeList list, const QString& level, const QString& n, const QString& a)
{
    // Departments and people are matched by firm, so a building is first turned into the firms
    // that stand in it.
    const QString buildFirms = "select firm_id from firms where build_id in (select build_id from oper_dep where prof_id=" + n + ")";
    const QString firms = "select firm_id from oper_dep where prof_id=" + n;
    const QString deps = "select dep_id from oper_dep where prof_id=" + n;
    switch (list) {
    case TScopeList::Firms:
        if (level == "B")
            return col(a, "build_id") + " in (select build_id from oper_dep where prof_id=" + n + ")";
        return col(a, "firm_id") + " in (" + firms + ")"; // 'F' and 'D'
    case TScopeList::Departments:
        if (level == "B")
            return col(a, "firm_id") + " in (" + buildFirms + ")";
        if (level == "F")
            return col(a, "firm_id") + " in (" + firms + ")";
        return col(a, "dep_id") + " in (" + deps + ")";
    default: // people
        if (level == "B")
            return col(a, "firm_id") + " =any(" + buildFirms + ")";
        if (level == "F")
            return col(a, "firm_id") + " =any(" + firms + ")";
        return col(a, "dep_id") + " =any(" + deps + ")";
    }
}

QString hardwareCondition(TScopeList list, const QString& level, const QString& n, const QString& a)
{
    const QString builds = "select build_id from oper_readers where prof_id=" + n;
    const QString clients = "select client_id from oper_readers where prof_id=" + n;
    const QString ctrls = "select ctrl_id from oper_readers where prof_id=" + n;
    // A controller stands in the building of its line: controllers.build_id
    // is not kept by the controller editor, nor when a controller changes
    // lines.
    const QString buildLines = "select client_id from clients where build_id in (" + builds + ")";
    switch (list) {
    case TScopeList::Buildings:
        // The same for all three letters: a profile limited to lines or controllers still sees the
        // buildings named in its oper_readers rows.
        return col(a, "build_id") + " in (" + builds + ")";
    case TScopeList::Clients:
        if (level == "B")
            return col(a, "build_id") + "=any(" + builds + ")";
        return col(a, "client_id") + "=any(" + clients + ")";
    case TScopeList::Controllers:
        if (level == "B")
            return col(a, "client_id") + " in (" + buildLines + ")";
        if (level == "C")
            return col(a, "client_id") + " in (" + clients + ")";
        return col(a, "ctrl_id") + " in (" + ctrls + ")";
    default: // readers, through their controllers
        // Readers are matched by ctrl_id alone, so the wider levels go down step by step: building
        // to lines, lines to controllers, controllers to readers.
        if (level == "B")
            return col(a, "ctrl_id") + " in (select ctrl_id from controllers where client_id in (" + buildLines + "))";
        if (level == "C")
            return col(a, "ctrl_id") + " in (select ctrl_id from controllers where client_id in (" + clients + "))";
        return col(a, "ctrl_id") + "=any(" + ctrls + ")";
    }
}

} // namespace

bool IsPeopleScope(TScopeList list)
{
    return list == TScopeList::Firms || list == TScopeList::Departments || list == TScopeList::People;
}

QString ScopeCondition(TScopeList list, const QString& level, int profId, const QString& alias)
{
    const QString n = Sql::num(profId);
    // "A" must be settled before the letters are checked, or it would end at kNothing.
    if (level == "A")
        return {};
    if (IsPeopleScope(list)) {
        // Each family accepts only its own letters: "C" on a people list falls through to
        // kNothing, as an empty letter does.
        if (level == "B" || level == "F" || level == "D")
            return peopleCondition(list, level, n, alias);
    } else if (level == "B" || level == "C" || level == "R") {
        return hardwareCondition(list, level, n, alias);
    }
    return kNothing;
}

QString CurScopeLevel(TScopeList list)
{
    return IsPeopleScope(list) ? CurLevelDep : CurLevelReader;
}

QString ScopeCondition(TScopeList list, const QString& alias)
{
    return ScopeCondition(list, CurScopeLevel(list), CurProfId, alias);
}

QString ScopeFilter(TScopeList list, const QString& level, int profId, const QString& alias)
{
    const QString c = ScopeCondition(list, level, profId, alias);
    // The leading " and " needs a condition before it, so the caller's statement must already have
    // a where clause.
    return c.isEmpty() ? QString() : " and " + c + " ";
}

QString ScopeFilter(TScopeList list, const QString& alias)
{
    return ScopeFilter(list, CurScopeLevel(list), CurProfId, alias);
}
