#include "lookups.h"

#include "fmDM.h"
#include "scopes.h"
#include "session.h"

#include "CheckTree.h"
#include "ComboValues.h"

#include <QHash>

#include <algorithm>
#include <tuple>
#include <QListWidget>

namespace {

// What a placeholder row with no name (firm, department, status 0) is shown as.
const QString UnnamedNode = QStringLiteral("(не определено)");

// A select walked on the scratch dataset, closed again when done.
class ScratchRead {
public:
    explicit ScratchRead(const QString& sql, const dbkit::Params& params = {}) : ds_(DM->quDS)
    {
        ds_.close();
        ds_.setSelectSql(sql);
        ds_.params() = params;
        ds_.open();
    }
    ~ScratchRead() { ds_.close(); }
    int rows() const { return ds_.rowCount(); }
    QVariant value(int row, int col) const { return ds_.value(row, col); }
    QString text(int row, int col) const { return ds_.value(row, col).toString(); }
    qint64 id(int row, int col) const { return ds_.value(row, col).toLongLong(); }

private:
    dbkit::DataSet& ds_;
};

enum class Pick {
    Match,         // the row of the given id, else the "-1" row (or nothing)
    SingleOrMatch, // a lone record is taken whatever the id
    MatchOrFirst,  // the row of the given id, else the first row
};

void fillCombo(TComboValues* combo, const QString& sql, const dbkit::Params& params, int selectId, bool noneRow,
               Pick pick)
{
    combo->clearValues();
    QStringList names, values;
    if (noneRow) {
        names << QString();
        values << QStringLiteral("-1");
    }
    int matched = -1;
    {
        ScratchRead r(sql, params);
        names.reserve(names.size() + r.rows());
        values.reserve(values.size() + r.rows());
        for (int i = 0; i < r.rows(); ++i) {
            if (matched < 0 && r.id(i, 0) == selectId)
                matched = int(names.size());
            values << r.text(i, 0);
            names << r.text(i, 1);
        }
    }
    combo->addValues(names, values);

    const int first = noneRow ? 1 : 0;
    const int records = int(names.size()) - first;
    int row = noneRow ? 0 : -1;
    if (pick == Pick::SingleOrMatch && records == 1)
        row = first;
    else if (matched >= 0)
        row = matched;
    else if (pick == Pick::MatchOrFirst && records > 0)
        row = 0;
    combo->setCurrentIndex(row);
}

void fillCombo(TComboValues* combo, const QString& sql, int selectId, bool noneRow, Pick pick)
{
    fillCombo(combo, sql, {}, selectId, noneRow, pick);
}

QString level(TScopeList list)
{
    return CurScopeLevel(list);
}

// The hardware trees filter on the line's columns for 'B' and 'C' and on the
// controller for 'R'.
QString hardwareTreeFilter()
{
    const QString l = CurLevelReader;
    if (l == "R")
        return " and " + ScopeCondition(TScopeList::Controllers, l, CurProfId, "ct");
    const QString c = ScopeCondition(TScopeList::Clients, l, CurProfId, "c");
    return c.isEmpty() ? QString() : " and " + c;
}

// Quiet while it fills, disabled meanwhile; keeps the selected node (its
// level and id) across the rebuild.
class TreeFill {
public:
    explicit TreeFill(TCheckTree* tree) : tree_(tree)
    {
        if (QTreeWidgetItem* cur = tree_->currentItem()) {
            level_ = TCheckTree::nodeLevel(cur);
            id_ = TCheckTree::nodeId(cur);
        }
        tree_->setUpdatesEnabled(false);
        tree_->setEnabled(false);
        tree_->clear();
    }
    ~TreeFill() { tree_->setUpdatesEnabled(true); }

    // Child `id` of parent (a top node when parent is null), made on first
    // use: rows of one branch need not come together.
    QTreeWidgetItem* node(QTreeWidgetItem* parent, qint64 id, const QString& text)
    {
        const auto key = qMakePair(parent, id);
        if (QTreeWidgetItem* n = made_.value(key))
            return n;
        QTreeWidgetItem* n = TCheckTree::makeNode(text, id);
        if (parent)
            parent->addChild(n);
        else
            tops_.append(n);
        made_.insert(key, n);
        return n;
    }
    // A last-level node under parent, without merging.
    void child(QTreeWidgetItem* parent, const QString& text, qint64 id) { parent->addChild(TCheckTree::makeNode(text, id)); }
    // A node without merging (flat lists, where ids are unique anyway).
    void leaf(const QString& text, qint64 id, bool ticked = false)
    {
        QTreeWidgetItem* n = TCheckTree::makeNode(text, id);
        if (ticked)
            n->setCheckState(0, Qt::Checked);
        tops_.append(n);
    }

    // enableEmpty: whether an empty tree is left enabled.
    void finish(bool enableEmpty)
    {
        tree_->addTopLevelItems(tops_);
        if (tree_->topLevelItemCount() > 0)
            tree_->selectNode(level_, id_);
        tree_->setEnabled(enableEmpty || tree_->topLevelItemCount() > 0);
    }

private:
    TCheckTree* tree_;
    int level_ = -1;
    qint64 id_ = 0;
    QList<QTreeWidgetItem*> tops_;
    QHash<QPair<QTreeWidgetItem*, qint64>, QTreeWidgetItem*> made_;
};

struct PersonRow {
    qint64 firm;
    qint64 dep;
    qint64 user;
    QString name;
    QString firmName; // filled for the firm tree (shared, not copied)
    QString depName;
};

// People in the operator's scope, walked on the outer read query.
QList<PersonRow> readPeople(const QString& filters)
{
    QList<PersonRow> rows;
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.params().clear();
    q.setSql("select u.firm_id, u.dep_id, u.user_id,  u.user_fam||' '||u.user_name||' '||u.user_sname user_name "
             "from users u  where u.user_id>0 " +
             filters);
    for (q.open(); !q.eof(); q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toString(),
                     {}, {}});
    q.close();
    return rows;
}

QHash<qint64, QString> readNames(const QString& sql)
{
    QHash<qint64, QString> names;
    ScratchRead r(sql);
    names.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i)
        names.insert(r.id(i, 0), r.text(i, 1));
    return names;
}

// A flat tree of (id, name) rows.
void fillFlatTree(TCheckTree* tree, const QString& sql, const dbkit::Params& params, bool ticked)
{
    TreeFill f(tree);
    {
        ScratchRead r(sql, params);
        for (int i = 0; i < r.rows(); ++i)
            f.leaf(r.text(i, 1), r.id(i, 0), ticked);
    }
    f.finish(false);
}

QString eventCodeSql(QChar usersFlag, dbkit::Params& params)
{
    QString sql = "select event_code, name from event_codes ";
    if (usersFlag != QLatin1Char(' ')) {
        sql += " where users=:users ";
        params.set("users", QString(usersFlag));
    }
    return sql + " order by 2";
}

// The four hardware levels building -> line -> controller -> leaf, from rows
// that begin with build_id, client_id, client_name, ctrl_id, ctrl_name and
// end with build_name; the leaf's id and text stand at leafCol and leafCol+1
// (the id may come as text, as the "1"/"2"-prefixed ids do).
void fillHardwareTree(TCheckTree* tree, const QString& sql, int leafCol)
{
    TreeFill f(tree);
    {
        ScratchRead r(sql);
        const int buildName = leafCol + 3;
        for (int i = 0; i < r.rows(); ++i) {
            QTreeWidgetItem* b = f.node(nullptr, r.id(i, 0), r.text(i, buildName));
            QTreeWidgetItem* c = f.node(b, r.id(i, 1), r.text(i, 2));
            QTreeWidgetItem* k = f.node(c, r.id(i, 3), r.text(i, 4));
            f.node(k, r.text(i, leafCol).toLongLong(), r.text(i, leafCol + 1));
        }
    }
    f.finish(false);
}

// One candidate of an id list.
struct Candidate {
    int id;
    bool counted;
};

// The counted ids; when none was counted and `fallback` is set (the scope
// letter restricts the operator, or a work set needs rows), all of them.
QList<int> countedIds(const QList<Candidate>& candidates, bool fallback)
{
    QList<int> out;
    for (const Candidate& c : candidates)
        if (c.counted)
            out << c.id;
    if (out.isEmpty() && fallback)
        for (const Candidate& c : candidates)
            out << c.id;
    return out;
}

bool restricted(const QString& scopeLetter)
{
    return scopeLetter != "A";
}

QList<Candidate> tickedNodes(const QList<QTreeWidgetItem*>& nodes, bool partlyCounts = false)
{
    QList<Candidate> out;
    out.reserve(nodes.size());
    for (QTreeWidgetItem* n : nodes)
        out.append({int(TCheckTree::nodeId(n)),
                    TCheckTree::isTicked(n) || (partlyCounts && TCheckTree::isPartlyTicked(n))});
    return out;
}

// Level-3 nodes of a reader-and-loop tree whose id starts with `prefix`, the
// prefix taken off.
QList<int> kindList(TCheckTree* tree, QChar prefix)
{
    QList<Candidate> c;
    for (QTreeWidgetItem* n : tree->nodes(3)) {
        const QString id = QString::number(TCheckTree::nodeId(n));
        bool ok = false;
        const int own = id.mid(1).toInt(&ok);
        if (ok && id.startsWith(prefix))
            c.append({own, TCheckTree::isTicked(n)});
    }
    return countedIds(c, restricted(CurLevelReader));
}

// Line i of ids per item i of the list, counted when ticked; a line that is
// not a number is left out.
QList<Candidate> listedIds(const QStringList& ids, QListWidget* list)
{
    QList<Candidate> c;
    for (int i = 0; i < list->count() && i < ids.size(); ++i) {
        bool ok = false;
        const int id = ids[i].trimmed().toInt(&ok);
        if (ok)
            c.append({id, list->item(i)->checkState() == Qt::Checked});
    }
    return c;
}

} // namespace

// ---- combos ---------------------------------------------------------------

void FillFirmCombo(TComboValues* combo, int firmId)
{
    // Firm 0 is the key of "no firm", which the list's empty first row
    // already offers. It also kept a lone firm from being taken for the
    // operator where his scope does not narrow the firms, and so it stays.
    QString sql = "select firm_id, firm_name from firms where firm_id>0 ";
    const QString c = ScopeCondition(TScopeList::Firms);
    if (!c.isEmpty())
        sql += " and " + c;
    fillCombo(combo, sql + " order by 2", firmId, true, c.isEmpty() ? Pick::Match : Pick::SingleOrMatch);
}

void FillDepCombo(TComboValues* combo, int firmId, int depId)
{
    dbkit::Params p;
    // Department 0 is the key of "no department", offered by the empty first
    // row; where it would have been listed, a lone department is not taken,
    // as before.
    QString sql = "select dep_id, dep_name from departments where dep_id>0";
    if (firmId >= 0) {
        sql += " and firm_id=:firm_id";
        p.set("firm_id", firmId);
    }
    const QString scope = ScopeFilter(TScopeList::Departments);
    sql += scope + " order by dep_name";
    fillCombo(combo, sql, p, depId, true, firmId > 0 || !scope.isEmpty() ? Pick::SingleOrMatch : Pick::Match);
}

void FillUserCombo(TComboValues* combo, int userId, bool noVisitors)
{
    QString sql = "select user_id, user_fam||' '||user_name||' '||user_sname user_name from users where user_id>0";
    if (noVisitors)
        sql += " and visitor='N' ";
    sql += ScopeFilter(TScopeList::People) + " order by 2";
    fillCombo(combo, sql, userId, true, Pick::Match);
}

void FillReaderCombo(TComboValues* combo, int readerId)
{
    QString sql = "select reader_id, description from readers where reader_id>0 and invisible='N' order by description";
    if (level(TScopeList::Readers) != "A")
        sql = "select reader_id, description from readers where reader_id>0 and invisible='N'" +
              ScopeFilter(TScopeList::Readers);
    fillCombo(combo, sql, readerId, true, Pick::Match);
}

void FillCtrlCombo(TComboValues* combo, int ctrlId)
{
    QString sql = "select ctrl_id, ctrl_name from controllers where ctrl_id>0 order by ctrl_name";
    if (level(TScopeList::Controllers) != "A")
        sql = "select ctrl_id, ctrl_name from controllers where ctrl_id>0" + ScopeFilter(TScopeList::Controllers);
    fillCombo(combo, sql, ctrlId, true, Pick::Match);
}

void FillClientCombo(TComboValues* combo, int clientId)
{
    fillCombo(combo, "select client_id, client_name from clients where client_id>0" + ScopeFilter(TScopeList::Clients),
              clientId, true, Pick::Match);
}

void FillBuildCombo(TComboValues* combo, int buildId)
{
    fillCombo(combo,
              "select build_id, build_name from buildings where build_id>0 " + ScopeFilter(TScopeList::Buildings),
              buildId, true, Pick::Match);
}

void FillTSectionCombo(TComboValues* combo, int tsectionId)
{
    // A sector belongs to a building: the buildings of the hardware scope.
    fillCombo(combo,
              "select tsection_id, tsection_name from tsections where tsection_id>0 " +
                  ScopeFilter(TScopeList::Buildings),
              tsectionId, false, Pick::Match);
}

void FillProfileCombo(TComboValues* combo, int profileId)
{
    QString sql = "select profile_id, profile_name from profiles p where profile_id>-1 ";
    // A profile that grants access on a reader outside the operator's scope
    // is not his to hand out.
    const QString inScope = ScopeCondition(TScopeList::Readers, "r");
    if (!inScope.isEmpty())
        sql += " and not exists (select 1 from access_profiles ap join readers r on r.reader_id=ap.reader_id "
               "where ap.profile_id=p.profile_id and ap.access_flag>=1 and not (" +
               inScope + "))";
    fillCombo(combo, sql + " order by 2", profileId, true, Pick::Match);
}

void FillTokenStatusCombo(TComboValues* combo, int statusId)
{
    fillCombo(combo, "select token_stat_id, token_stat_name from token_status order by 2", statusId, true, Pick::Match);
}

void FillWorkmaskCombo(TComboValues* combo, int execId)
{
    fillCombo(combo, "select distinct exec_id, name from workmask where exec_id>0 order by 2", execId, true, Pick::Match);
}

void FillOperProfileCombo(TComboValues* combo, int profId)
{
    fillCombo(combo, "select prof_id, prof_name from oper_profiles order by 2", profId, true, Pick::Match);
}

void FillPositionCombo(TComboValues* combo, int posId)
{
    fillCombo(combo, "select pos_id, pos_name from positions where pos_id>0  order by pos_name", posId, true, Pick::Match);
}

void FillCtrlModeCombo(TComboValues* combo, int modeId)
{
    fillCombo(combo, "select mode_id, mode_name from ctrl_modes order by 1", modeId, true, Pick::Match);
}

void FillZoneCombo(TComboValues* combo, int zoneId)
{
    fillCombo(combo, "select zone_id, zone_name from zones", zoneId, false, Pick::MatchOrFirst);
}

void FillCtrlGroupCombo(TComboValues* combo, int groupId)
{
    fillCombo(combo, "select ctrlgr_id, ctrlgr_name from ctrl_groups", groupId, true, Pick::Match);
}

void FillUserSignCombo(TComboValues* combo, int signId)
{
    fillCombo(combo, "select sign_id, sign_name from user_signs where sign_id>0", signId, true, Pick::Match);
}

void FillUserSignFilterCombo(TComboValues* combo)
{
    fillCombo(combo, "select sign_id, sign_name from user_signs where sign_id>=0", -1, true, Pick::Match);
    // The placeholder's name is empty: as a blank row it would look like the
    // row that filters nothing.
    if (const int none = combo->findValue("0"); none > 0)
        combo->setItemText(none, UnnamedNode);
}

void FillLedCombo(TComboValues* combo, int ledId)
{
    fillCombo(combo, "select led_id, led_name from leds_display ", ledId, false, Pick::Match);
}

void FillEventCodeCombo(TComboValues* combo, QChar usersFlag)
{
    dbkit::Params p;
    const QString sql = eventCodeSql(usersFlag, p);
    // The "none" row only in front of a list that has rows; it stays selected.
    fillCombo(combo, sql, p, -1, true, Pick::Match);
    if (combo->count() == 1)
        combo->clearValues();
}

void SelectComboValueClick(TComboValues* combo, const QString& value)
{
    const int row = combo->findValue(value);
    if (row < 0)
        return;
    combo->selectValue(value);
    emit combo->activated(row);
}

// ---- trees ----------------------------------------------------------------

void FillOperTree(TCheckTree* tree)
{
    fillFlatTree(tree, "select oper_id, oper_name from opers where oper_id>0  and deleted='N' order by 2", {}, false);
}

void FillEventCodeTree(TCheckTree* tree, QChar usersFlag)
{
    dbkit::Params p;
    const QString sql = eventCodeSql(usersFlag, p);
    fillFlatTree(tree, sql, p, usersFlag != QLatin1Char(' '));
}

void FillCommandTree(TCheckTree* tree, QChar kind, QStringList& macroFlags)
{
    QString sql = "select command_num, command_name, m_command macro from commands order by 2";
    if (kind == QLatin1Char('Y'))
        sql = "select command_num, command_name, m_command macro from m_commands where m_command='Y' order by 2";
    else if (kind == QLatin1Char('N'))
        sql = "select command_num, command_name, m_command macro from commands where m_command='N'order by 2";
    const bool ticked = kind == QLatin1Char('Y') || kind == QLatin1Char('N');

    macroFlags.clear();
    TreeFill f(tree);
    {
        ScratchRead r(sql);
        for (int i = 0; i < r.rows(); ++i) {
            f.leaf(r.text(i, 1), r.id(i, 0), ticked);
            macroFlags << r.text(i, 2).trimmed();
        }
    }
    f.finish(false);
}

void FillUserTree(TCheckTree* tree, int /*firmId*/, int /*depId*/, bool noVisitors, bool flat)
{
    const QString filters = (noVisitors ? QStringLiteral(" and u.visitor='N'") : QString()) +
                            ScopeFilter(TScopeList::People, "u");
    // Large installations list tens of thousands of people here. Sorting
    // them on the server by firm, department and name (with the names joined
    // in) costs more than the whole rest of the fill, so the people are read
    // on their own and sorted here, in the order of the names' characters,
    // which is the database's order for these names.
    QList<PersonRow> people = readPeople(filters);
    TreeFill f(tree);
    if (flat) {
        std::stable_sort(people.begin(), people.end(), [](const PersonRow& a, const PersonRow& b) {
            const int c = QString::compare(a.name, b.name);
            return c != 0 ? c < 0 : a.user < b.user;
        });
        for (const PersonRow& p : people)
            if (!p.name.isEmpty())
                f.leaf(p.name, p.user);
    } else {
        const QHash<qint64, QString> firms = readNames("select firm_id, firm_name from firms");
        const QHash<qint64, QString> deps = readNames("select dep_id, dep_name from departments");
        // Only people whose firm and department exist, as a join would.
        QList<PersonRow> joined;
        joined.reserve(people.size());
        for (PersonRow& p : people) {
            const auto fi = firms.constFind(p.firm);
            const auto di = deps.constFind(p.dep);
            if (fi == firms.cend() || di == deps.cend())
                continue;
            p.firmName = *fi;
            p.depName = *di;
            joined.append(std::move(p));
        }
        people = std::move(joined);
        // The ids follow each name so that two firms or departments of one
        // name never interleave their people.
        std::stable_sort(people.begin(), people.end(), [](const PersonRow& a, const PersonRow& b) {
            if (int c = QString::compare(a.firmName, b.firmName))
                return c < 0;
            if (a.firm != b.firm)
                return a.firm < b.firm;
            if (int c = QString::compare(a.depName, b.depName))
                return c < 0;
            if (a.dep != b.dep)
                return a.dep < b.dep;
            return QString::compare(a.name, b.name) < 0;
        });
        QTreeWidgetItem* firm = nullptr;
        QTreeWidgetItem* dep = nullptr;
        qint64 firmId = 0, depId = 0;
        // A visitor of no firm stands in the placeholder firm, whose name is
        // empty like that of the placeholder department.
        const QString unnamed = UnnamedNode;
        for (const PersonRow& p : people) {
            if (!firm || p.firm != firmId) {
                firm = f.node(nullptr, p.firm, p.firmName.isEmpty() ? unnamed : p.firmName);
                firmId = p.firm;
                dep = nullptr;
            }
            if (!dep || p.dep != depId) {
                dep = f.node(firm, p.dep, p.depName.isEmpty() ? unnamed : p.depName);
                depId = p.dep;
            }
            f.child(dep, p.name, p.user);
        }
    }
    f.finish(true);
}

void FillReaderTree(TCheckTree* tree)
{
    const QString l = CurLevelReader;
    // Operators limited to lines or controllers see their hidden readers too.
    const QString hidden = (l == "C" || l == "R") ? QString() : QStringLiteral(" and r.invisible='N'");
    fillHardwareTree(tree, "select c.build_id, c.client_id, client_name, ct.ctrl_id, ct.ctrl_name, r.reader_id,  "
                           "r.description, r.reader_code_number, b.build_name from clients c join controllers ct on "
                           "c.client_id=ct.client_id join readers r on ct.ctrl_id=r.ctrl_id join buildings b on "
                           "c.build_id=b.build_id where c.client_id>0 and ct.state_id<2 and ct.invisible='N' and "
                           "r.reader_id>0" +
                               hidden + hardwareTreeFilter() + " order by 1, 2, 4, 6",
                     5);
}

void FillReaderDeviceTree(TCheckTree* tree)
{
    const QString scope = hardwareTreeFilter();
    fillHardwareTree(
        tree, "select c.build_id, c.client_id, client_name, ct.ctrl_id, ct.ctrl_name, 1 kind, 1||r.reader_id reader_id,  "
              "r.description, r.reader_code_number, b.build_name from clients c join controllers ct on "
              "c.client_id=ct.client_id  join readers r on ct.ctrl_id=r.ctrl_id join buildings b on "
              "c.build_id=b.build_id where c.client_id>0 and ct.invisible='N' " +
                  scope +
                  " union  select c.build_id, c.client_id, client_name, ct.ctrl_id, ct.ctrl_name, 2 kind, "
                  "2||d.dev_id reader_id, d.dev_name description, d.dev_code_number reader_code_number,  "
                  "b.build_name from clients c join controllers ct on c.client_id=ct.client_id  join devices d on "
                  "ct.ctrl_id=d.ctrl_id join buildings b on c.build_id=b.build_id where c.client_id>0 and "
                  "ct.state_id>=2 and ct.invisible='N' " +
                  scope + "  order by 3, 5, 6, 9",
        6);
}

// ---- id lists -------------------------------------------------------------

QList<int> CheckedIdList(TCheckTree* tree, bool allLevels)
{
    return countedIds(tickedNodes(tree->nodes(allLevels ? -1 : 2)), restricted(CurLevelDep));
}

QList<int> TickedIds(TCheckTree* tree)
{
    return countedIds(tickedNodes(tree->nodes()), false);
}

QList<int> CheckedEventCodeList(TCheckTree* tree)
{
    return TickedIds(tree);
}

QList<int> CheckedReaderIdList(TCheckTree* tree)
{
    return countedIds(tickedNodes(tree->nodes(3)), restricted(CurLevelReader));
}

QList<int> CheckedReaderList(TCheckTree* tree)
{
    return kindList(tree, QLatin1Char('1'));
}

QList<int> CheckedDeviceList(TCheckTree* tree)
{
    return kindList(tree, QLatin1Char('2'));
}

QList<int> CheckedCtrlIdList(TCheckTree* tree)
{
    return countedIds(tickedNodes(tree->nodes(2), true), restricted(CurLevelReader));
}

QList<int> CheckedListIds(const QStringList& ids, QListWidget* list)
{
    return countedIds(listedIds(ids, list), restricted(CurLevelReader));
}

QList<int> CheckedCommandList(TCheckTree* tree, const QStringList& macroFlags)
{
    QList<Candidate> c = tickedNodes(tree->nodes());
    for (int i = 0; i < c.size(); ++i)
        c[i].counted = c[i].counted && i < macroFlags.size() && macroFlags[i] == "N";
    return countedIds(c, false);
}

QList<int> CheckedOperIdList(TCheckTree* tree)
{
    return TickedIds(tree);
}

QList<int> CheckedIdsOrAll(TCheckTree* tree, int level)
{
    return countedIds(tickedNodes(tree->nodes(level)), true);
}

QList<int> CheckedListIdsOrAll(const QStringList& ids, QListWidget* list)
{
    return countedIds(listedIds(ids, list), true);
}
