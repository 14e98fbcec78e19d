/*
 * Saves a grid's columns to arm_params with SaveGridLayout, reads them back with RestoreGridLayout
 * and checks the result against a design layout of three columns. A stored layout is a column
 * count plus four lists, for widths, visibility, field names and captions, whose entries belong
 * together by position. The fixture's helpers reach the same rows by plain SQL, so a test can look
 * at a save without a restore, or feed a restore rows that no save wrote. The last two tests leave
 * storage aside and cover a grid on a master and detail pair, and the column menu.
 */
#include "DataGrid.h"
#include "FailOnce.h"
#include "SessionFixture.h"
#include "gridlayout.h"

#include <QHeaderView>
#include <QMenu>

namespace {

// Field, caption, width and visibility of three columns, built anew on each call, so a test can
// change its grid and still compare with the untouched design. The widths all differ, which makes
// a mixed-up column order show in a comparison.
QList<GridColumn> designOfUsers()
{
    return {{"user_fam", "Фамилия", 120, true},
            {"user_name", "Имя", 64, true},
            {"tabnum", "Таб. номер", 200, true}};
}

struct GridLayout : SessionFixture {
    std::unique_ptr<DataGrid> grid()
    {
        auto g = std::make_unique<DataGrid>();
        g->setColumns(designOfUsers());
        return g;
    }

    // Joins type and value with a bar, as in "0|3", so that one comparison covers both. The read
    // goes through another connection and therefore sees committed rows only.
    QString stored(const QString& section, const QString& name, int oper = 1)
    {
        return readValue(*other(),
                         QString("select param_type || '|' || param_value from arm_params where oper_id=%1 and "
                                 "section=%2 and param_name=%3")
                             .arg(oper)
                             .arg(Sql::quote(section), Sql::quote(name)))
            .toString();
    }

    // Writes type '0' even for field names and captions, which a save marks '1', so a restore has
    // to accept either. The matching clause makes a second call for the same section and name
    // overwrite the row.
    void store(const QString& section, const QString& name, const QString& value)
    {
        exec(QString("update or insert into arm_params (oper_id, section, param_name, param_type, param_value) "
                     "values (1, %1, %2, '0', %3) matching (oper_id, section, param_name)")
                 .arg(Sql::quote(section), Sql::quote(name), Sql::quote(value)));
    }
};

} // namespace

TEST_F(GridLayout, ALayoutIsStoredAsFiveRowsAndSurvivesARestart)
{
    {
        auto g = grid();
        // Columns are addressed by their position at the time of the call, so the order of these
        // steps counts: user_name is hidden at 1, tabnum gets its width at 2, and then tabnum
        // moves to the front. The widths 120, 64, 90 thus end up as 90, 120, 64.
        g->setColumnVisible(1, false);
        g->setColumnWidth(2, 90); // as the operator drags the title's edge
        g->moveColumn(2, 0);
        SaveGridLayout(g.get(), "gr_users");
    }
    EXPECT_EQ(stored("gr_users", "colcount"), "0|3");
    // Every entry ends with #, the last one too. The lists run in the order on screen, with -1 for
    // a visible column and 0 for a hidden one.
    EXPECT_EQ(stored("gr_users", "width_i"), "0|90#120#64#");
    EXPECT_EQ(stored("gr_users", "vis_i"), "0|-1#-1#0#");
    EXPECT_EQ(stored("gr_users", "fieldn_i"), "1|tabnum#user_fam#user_name#");
    EXPECT_EQ(stored("gr_users", "captn_i"), "1|Таб. номер#Фамилия#Имя#");

    // The next run: a new data module and a grid in its design layout.
    dm = std::make_unique<TDM>();
    // The assignment above destroys the old module, so the global pointer has to move to the new
    // one before anything uses it.
    DM = dm.get();
    dm->IBDB.setDatabaseName(file.path());
    dm->IBDB.connect();
    auto g = grid();
    RestoreGridLayout(g.get(), "gr_users");
    const QList<GridColumn> expected{{"tabnum", "Таб. номер", 90, true},
                                     {"user_fam", "Фамилия", 120, true},
                                     {"user_name", "Имя", 64, false}};
    EXPECT_EQ(g->columns(), expected);
    EXPECT_FALSE(dm->quDS.isOpen());
}

TEST_F(GridLayout, SavingAgainReplacesTheRowsAndOperatorsKeepTheirOwn)
{
    auto g = grid();
    SaveGridLayout(g.get(), "gr_users");
    g->setColumnVisible(0, false);
    SaveGridLayout(g.get(), "gr_users");
    CurOperId = 2;
    g->setColumnVisible(0, true);
    g->setColumnWidth(1, 33);
    SaveGridLayout(g.get(), "gr_users");

    // Two operators with five rows each. Had the second save of operator 1 added rows instead of
    // replacing them, there would be 15.
    EXPECT_EQ(readValue(*other(), "select count(*) from arm_params").toInt(), 10);
    EXPECT_EQ(stored("gr_users", "vis_i", 1), "0|0#-1#-1#");
    EXPECT_EQ(stored("gr_users", "vis_i", 2), "0|-1#-1#-1#");

    CurOperId = 1;
    // A fresh grid in the design layout, since the first one now carries operator 2's changes. Its
    // width of 64 in column 1 shows that the 33 saved by operator 2 did not leak over.
    auto mine = grid();
    RestoreGridLayout(mine.get(), "gr_users");
    EXPECT_FALSE(mine->column(0).visible);
    EXPECT_EQ(mine->column(1).width, 64);
}

// For these faults a restore is all or nothing: where the second width is "wide", the valid 10
// before it must not reach the grid either.
TEST_F(GridLayout, IncompleteOrStaleLayoutsLeaveTheDesign)
{
    struct {
        const char* name;
        QStringList rows; // name=value
    } cases[] = {
        {"nothing saved", {}},
        {"rows missing", {"colcount=3", "width_i=10#10#10#", "vis_i=-1#-1#-1#"}},
        {"an empty list", {"colcount=3", "width_i=10#10#10#", "vis_i=", "fieldn_i=a#", "captn_i=A#"}},
        {"more columns than the grid",
         {"colcount=4", "width_i=1#2#3#4#", "vis_i=-1#-1#-1#-1#", "fieldn_i=user_fam#user_name#tabnum#phone#",
          "captn_i=a#b#c#d#"}},
        {"a width that is no number",
         {"colcount=3", "width_i=10#wide#10#", "vis_i=-1#-1#-1#", "fieldn_i=user_fam#user_name#tabnum#",
          "captn_i=a#b#c#"}},
        {"a field the grid does not show",
         {"colcount=3", "width_i=10#10#10#", "vis_i=-1#-1#-1#", "fieldn_i=user_fam#passport#tabnum#",
          "captn_i=a#b#c#"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A section of its own for each case, gr_case1, gr_case2 and so on. In a common section
        // the case with missing rows would find those of another case and look complete.
        const QString section = QString("gr_case%1").arg(++n);
        // Splits at the first equals sign: "width_i=10#10#10#" gives the name width_i and the
        // value "10#10#10#", while "vis_i=" gives an empty value.
        for (const QString& row : c.rows)
            store(section, row.section('=', 0, 0), row.section('=', 1));
        auto g = grid();
        RestoreGridLayout(g.get(), section);
        EXPECT_EQ(g->columns(), designOfUsers()) << c.name;
    }
}

// The column count decides how many columns there are, and a list that ends early is filled up
// with defaults. Here the single width, flag and caption go to column 0, the second field name
// still binds column 1, and column 2 is left with no field at all.
TEST_F(GridLayout, ListsThatRunShortLeaveTheRestVisible50WideAndUnbound)
{
    store("gr_short", "colcount", "3");
    store("gr_short", "width_i", "80#");
    store("gr_short", "vis_i", "0#");
    store("gr_short", "fieldn_i", "tabnum#user_fam#");
    store("gr_short", "captn_i", "N#");
    auto g = grid();
    RestoreGridLayout(g.get(), "gr_short");
    const QList<GridColumn> expected{{"tabnum", "N", 80, false}, {"user_fam", "", 50, true}, {"", "", 50, true}};
    EXPECT_EQ(g->columns(), expected);
}

TEST_F(GridLayout, ASavedLayoutRebindsTheColumnsOfAnOpenGrid)
{
    exec("create table grid_t (user_fam varchar(20), user_name varchar(20), tabnum integer)");
    exec("insert into grid_t values ('Петров', 'Пётр', 7)");
    // Declared ahead of the grid, so that it is destroyed after the grid that points at it.
    dbkit::DataSet ds(dm->IBDB, dm->trRead);
    ds.setSelectSql("select * from grid_t");
    ds.open();
    auto g = grid();
    g->setDataSet(&ds);
    store("gr_t", "colcount", "3");
    store("gr_t", "width_i", "30#40#50#");
    store("gr_t", "vis_i", "-1#0#-1#");
    store("gr_t", "fieldn_i", "tabnum#user_name#user_fam#");
    store("gr_t", "captn_i", "Номер#Имя#Фамилия#");
    RestoreGridLayout(g.get(), "gr_t");

    QAbstractItemModel* m = g->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Номер");
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "7");
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), "Петров");
    // A hidden column keeps its index in the model, which is why user_fam is still found at 2
    // above.
    EXPECT_TRUE(g->isColumnHidden(1));
    EXPECT_EQ(g->columnWidth(2), 50);
    EXPECT_EQ(g->columnWidth(0), 30);
}

TEST_F(GridLayout, SavingCommitsNothingOfTheCaller)
{
    // Leaves an uncommitted change in the write transaction. The save has to commit its own rows
    // without taking this one along, as the other connection then confirms.
    dbkit::execSql(dm->IBDB, dm->trWrite, "update opers set oper_name='half-done' where oper_id=1");
    auto g = grid();
    SaveGridLayout(g.get(), "gr_users");
    EXPECT_EQ(stored("gr_users", "colcount"), "0|3");
    EXPECT_NE(readValue(*other(), "select oper_name from opers where oper_id=1").toString(), "half-done");
    dm->trWrite.rollback();
}

TEST_F(GridLayout, NothingHappensWithoutAConnection)
{
    dm->IBDB.disconnect();
    auto g = grid();
    // Differs from the design on purpose: if a restore without a connection reset the columns,
    // this one would be visible again at the end.
    g->setColumnVisible(0, false);
    EXPECT_NO_THROW(SaveGridLayout(g.get(), "gr_users"));
    EXPECT_NO_THROW(RestoreGridLayout(g.get(), "gr_users"));
    EXPECT_FALSE(g->column(0).visible);
}

// A row whose detail cannot be read leaves the grid following the rows
// chosen after it: the failure does not leave the grid thinking it is still
// moving the data set.
TEST_F(GridLayout, ARowWhoseDetailCannotBeReadLeavesTheGridFollowingTheNextChoice)
{
    // The detail takes :mas_func_id from the func_id of the master's current row, so each move in
    // the master runs the detail query again.
    dbkit::DataSet master(dm->IBDB, dm->trRead), detail(dm->IBDB, dm->trRead);
    master.setSelectSql("select func_id, form_name from skud_func order by func_id");
    detail.setSelectSql("select form_name as detail_probe from skud_func where func_id=:mas_func_id");
    detail.setMaster(&master);
    master.open();
    detail.open();
    ASSERT_GE(master.rowCount(), 3);
    DataGrid g;
    g.addColumn("form_name", "Форма", 100);
    g.setDataSet(&master);
    const auto choose = [&](int row) { g.setCurrentIndex(g.model()->index(row, 0)); };
    {
        FailOnce failing("detail_probe");
        try {
            choose(1);
        } catch (const dbkit::DbError&) {
        }
        // Without this check the test would also pass if the choice of row 1 had never reached the
        // detail query.
        ASSERT_TRUE(failing.failed);
    }
    choose(2);
    // The grid's row number is translated by dataSetRow, because the two need not count rows
    // alike.
    EXPECT_EQ(master.currentRow(), g.dataSetRow(2));
    EXPECT_EQ(detail.field("detail_probe"), master.field("form_name"));
    // And the grid follows the data set as well.
    master.setCurrentRow(g.dataSetRow(0));
    EXPECT_EQ(g.currentGridRow(), 0);
}

TEST(ColumnMenu, ItemsFollowTheColumnsFromTheFirstItemOn)
{
    DataGrid g;
    g.setColumns(designOfUsers());
    // The last argument is the first column to offer. With 1, item 0 stands for column 1 and item
    // 1 for column 2, so three columns give two items.
    QMenu* menu = g.createColumnMenu(&g, 1);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), "miuser_name");
    EXPECT_EQ(items[1]->text(), "Таб. номер");

    items[0]->trigger();
    EXPECT_FALSE(g.column(1).visible);
    items[0]->trigger();
    EXPECT_TRUE(g.column(1).visible);

    // Changed behind the menu's back, then synchronised from item 1 only.
    g.setColumnVisible(1, false);
    g.setColumnVisible(2, false);
    // Here the number counts menu items, not columns. Starting at 1 updates the item of column 2
    // and leaves the stale tick of column 1 until the call with 0.
    SyncColumnMenu(menu, &g, 1);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    SyncColumnMenu(menu, &g, 0);
    EXPECT_FALSE(items[0]->isChecked());
    SyncColumnMenu(menu, &g, 5); // beyond the last item: nothing
}
