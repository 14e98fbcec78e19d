/*
 * Turns a grid's columns into "#"-terminated texts and back, and keeps them per operator and
 * section in arm_params. Saving takes a snapshot with GridLayoutOf and writes it row by row under
 * one transaction; restoring gathers the rows into a TGridLayout and hands it to ApplyGridLayout,
 * which checks everything before it touches the grid. The lists are matched by position: entry i
 * of each describes column i. Restoring uses the shared dataset DM->quDS, so a result that a
 * caller still has open there is lost.
 */
#include "gridlayout.h"

#include "DataGrid.h"
#include "fmDM.h"
#include "session.h"

#include <QMenu>
#include <QSet>

#include <optional>

namespace {

// The entries of a "#"-terminated list; text after the last "#" counts as
// one more entry.
QStringList entries(const QString& list)
{
    QStringList parts = list.split('#');
    // Only the empty piece after the closing "#" goes: "a##" gives "a" and an empty entry, so an
    // unbound or untitled column keeps its place in the list.
    if (!parts.isEmpty() && parts.back().isEmpty())
        parts.removeLast();
    return parts;
}

// One entry that is no integer, an empty one included, voids the whole list; skipping it would
// shift the later values onto the wrong columns.
std::optional<QList<int>> integers(const QStringList& texts)
{
    QList<int> values;
    for (const QString& t : texts) {
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        values << v;
    }
    return values;
}

} // namespace

// Two columns 80 and 120 wide, the second hidden, give widths "80#120#" and visible "-1#0#".
TGridLayout GridLayoutOf(const DataGrid* grid)
{
    TGridLayout l;
    l.colCount = grid->columnCount();
    for (const GridColumn& c : grid->columns()) {
        l.widths += QString::number(c.width) + "#";
        l.visible += QString(c.visible ? "-1" : "0") + "#";
        l.fields += c.fieldName + "#";
        l.captions += c.caption + "#";
    }
    return l;
}

bool ApplyGridLayout(DataGrid* grid, const TGridLayout& layout)
{
    // With nothing saved for this operator and section the texts arrive empty, and the grid stays
    // as it is.
    if (layout.widths.isEmpty() || layout.visible.isEmpty() || layout.fields.isEmpty() || layout.captions.isEmpty())
        return false;
    if (layout.colCount < 0 || layout.colCount > grid->columnCount())
        return false;
    const auto widths = integers(entries(layout.widths));
    const auto visible = integers(entries(layout.visible));
    if (!widths || !visible || std::any_of(widths->begin(), widths->end(), [](int w) { return w < 0; }))
        return false;
    const QStringList fields = entries(layout.fields);
    QSet<QString> known;
    // Checked against the design columns because the current ones may already carry an applied
    // layout with unbound columns.
    for (const GridColumn& c : grid->designColumns())
        known.insert(c.fieldName.toLower());
    for (const QString& f : fields) {
        if (!f.isEmpty() && !known.contains(f.toLower()))
            return false;
    }
    const QStringList captions = entries(layout.captions);

    // A list that runs short leaves the remaining columns visible, 50 wide,
    // unbound and untitled.
    QList<GridColumn> cols = grid->columns();
    // Columns from colCount on are left alone: a saved count of 3 on a grid of 5 changes the first
    // three.
    for (int i = 0; i < layout.colCount; ++i) {
        GridColumn& c = cols[i];
        c.visible = i < visible->size() ? visible->at(i) != 0 : true;
        c.width = i < widths->size() ? widths->at(i) : 50;
        c.fieldName = i < fields.size() ? fields[i] : QString();
        c.caption = i < captions.size() ? captions[i] : QString();
    }
    grid->setLayoutColumns(cols);
    return true;
}

void SaveGridLayout(DataGrid* grid, const QString& section)
{
    if (!DM || !DM->IBDB.isConnected())
        return;
    const TGridLayout l = GridLayoutOf(grid);
    const struct {
        const char* name;
        const char* type;
        QString value;
    } rows[] = {
        {"width_i", "0", l.widths},   {"vis_i", "0", l.visible},
        {"fieldn_i", "1", l.fields},  {"captn_i", "1", l.captions},
        {"colcount", "0", QString::number(l.colCount)},
    };
    // A transaction of its own: a half-saved layout never lands, and the
    // caller's open work is not committed with it.
    dbkit::Transaction tr(DM->IBDB, dbkit::Transaction::ReadCommittedWrite);
    dbkit::TransactionGuard guard(tr);
    dbkit::Query q(DM->IBDB, tr);
    for (const auto& r : rows) {
        // Only the fixed names and types from the table above are put into the text; the values go
        // as parameters. The matching clause makes a repeated save overwrite its row instead of
        // adding another.
        q.setSql(QStringLiteral("update or insert into arm_params (oper_id, section, param_name, param_type, "
                                "param_value)  values (:oper_id, :section, '%1', '%2', :param_value)"
                                " matching (oper_id, section, param_name)")
                     .arg(r.name, r.type));
        q.setParam("oper_id", CurOperId);
        q.setParam("section", section);
        q.setParam("param_value", r.value);
        q.exec();
    }
    guard.commit();
}

void RestoreGridLayout(DataGrid* grid, const QString& section)
{
    if (!DM || !DM->IBDB.isConnected())
        return;
    dbkit::DataSet& ds = DM->quDS;
    ds.close();
    ds.setSelectSql("select * from arm_params where oper_id=:oper_id and section=:section");
    ds.params().clear();
    ds.setParam("oper_id", CurOperId);
    ds.setParam("section", section);
    TGridLayout l;
    try {
        ds.open();
        // The rows may come in any order. A missing list stays empty, which makes ApplyGridLayout
        // refuse the layout.
        for (ds.first(); !ds.eof(); ds.next()) {
            const QString name = ds.field("param_name").toString();
            const QString value = ds.field("param_value").toString();
            if (name == "colcount")
                l.colCount = value.trimmed().toInt();
            else if (name == "width_i")
                l.widths = value;
            else if (name == "vis_i")
                l.visible = value;
            else if (name == "fieldn_i")
                l.fields = value;
            else if (name == "captn_i")
                l.captions = value;
        }
    } catch (...) {
        // The dataset is shared, so it is closed on failure too before the error goes on to the
        // caller.
        ds.close();
        throw;
    }
    ds.close();
    ApplyGridLayout(grid, l);
}

void SyncColumnMenu(QMenu* menu, DataGrid* grid, int firstItem)
{
    const QList<QAction*> items = menu->actions();
    for (const GridColumn& c : grid->columns()) {
        // A column bound to USER_ID ticks the item "miuser_id"; items that match no column keep
        // their tick.
        const QString name = "mi" + c.fieldName.toLower();
        for (int i = std::max(firstItem, 0); i < items.size(); ++i) {
            if (items[i]->objectName() == name)
                items[i]->setChecked(c.visible);
        }
    }
}
