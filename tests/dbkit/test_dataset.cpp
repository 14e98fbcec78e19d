#include "TestDb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace dbkit;

namespace {

struct DataSetTest : ::testing::Test {
    TestDb file;
    std::unique_ptr<Database> db = file.connect();
    Transaction trRead{*db, Transaction::ReadCommittedRead};
    Transaction trWrite{*db, Transaction::ReadCommittedWrite};

    void SetUp() override
    {
        db->executeImmediate("create table kit_firm (firm_id integer not null primary key, name varchar(60))");
        db->executeImmediate("create table kit_dep (dep_id integer not null primary key, firm_id integer, "
                             "name varchar(60))");
        db->executeImmediate("execute block as begin "
                             "insert into kit_firm values (1, 'Альфа'); insert into kit_firm values (2, 'Бета'); "
                             "insert into kit_dep values (10, 1, 'Склад'); insert into kit_dep values (11, 1, 'Офис'); "
                             "insert into kit_dep values (20, 2, 'Цех'); end");
    }

    int countRows(const QString& where)
    {
        Transaction t(*db, Transaction::ReadCommittedRead);
        return selectValue(*db, t, "select count(*) from kit_dep where " + where).toInt();
    }
};

} // namespace

TEST_F(DataSetTest, FieldsByNameLocateAndMasterDetail)
{
    DataSet firms(*db, trRead);
    firms.setSelectSql("select firm_id, name from kit_firm order by firm_id");
    firms.open();
    ASSERT_EQ(firms.rowCount(), 2);
    EXPECT_EQ(firms.field("NAME").toString(), "Альфа");
    EXPECT_EQ(firms.field("Firm_Id").toInt(), 1);

    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id, name from kit_dep where firm_id = :mas_firm_id order by dep_id");
    deps.setMaster(&firms);
    deps.open();
    EXPECT_EQ(deps.rowCount(), 2);
    ASSERT_TRUE(firms.locate("name", "Бета"));
    EXPECT_EQ(deps.rowCount(), 1) << "the detail follows the master's current row";
    EXPECT_EQ(deps.field("name").toString(), "Цех");
    EXPECT_FALSE(firms.locate("name", "Гамма"));
    EXPECT_EQ(firms.field("name").toString(), "Бета") << "a failed locate keeps the current row";

    DataSetModel model(&deps);
    model.setFields({"name"}, {"Отдел"});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Отдел");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Цех");
}

// The current row's value is null wherever the set stands on no row: never
// opened, empty, past its end, closed.
TEST_F(DataSetTest, CurrentValueIsNullWithoutACurrentRow)
{
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id from kit_dep where firm_id = :firm order by dep_id");
    EXPECT_TRUE(deps.currentValue("dep_id").isNull()) << "never opened";
    deps.setParam("firm", 3);
    deps.open();
    EXPECT_TRUE(deps.currentValue("dep_id").isNull()) << "empty";
    deps.setParam("firm", 1);
    deps.open();
    EXPECT_EQ(deps.currentValue("dep_id").toInt(), 10);
    deps.next();
    deps.next();
    EXPECT_TRUE(deps.eof());
    EXPECT_TRUE(deps.currentValue("dep_id").isNull()) << "past the end";
    deps.first();
    deps.close();
    EXPECT_TRUE(deps.currentValue("dep_id").isNull()) << "closed";
}

TEST_F(DataSetTest, RefreshRowRereadsOneRowAndDropsAVanishedOne)
{
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id, name from kit_dep order by dep_id");
    deps.setRefreshSql("select dep_id, name from kit_dep where dep_id = :dep_id");
    deps.open();
    ASSERT_EQ(deps.rowCount(), 3);
    {
        Transaction other(*db, Transaction::ReadCommittedWrite);
        execSql(*db, other, "update kit_dep set name = 'Склад №2' where dep_id = 10");
        execSql(*db, other, "delete from kit_dep where dep_id = 11");
        other.commit();
    }
    deps.refreshRow(0);
    EXPECT_EQ(deps.value(0, "name").toString(), "Склад №2");
    deps.refreshRow(1);
    EXPECT_EQ(deps.rowCount(), 2);
    EXPECT_EQ(deps.value(1, "dep_id").toInt(), 20);
    // The statement is prepared once and again only when its text changes.
    deps.setRefreshSql("select dep_id, name || '!' name from kit_dep where dep_id = :dep_id");
    deps.refreshRow(0);
    EXPECT_EQ(deps.value(0, "name").toString(), "Склад №2!");
}

TEST_F(DataSetTest, CachedUpdatesWriteOnlyOnApplyAndCancelRestores)
{
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id, firm_id, name from kit_dep where firm_id = 1 order by dep_id");
    deps.setInsertSql("insert into kit_dep (dep_id, firm_id, name) values (:dep_id, :firm_id, :name)");
    deps.setUpdateSql("update kit_dep set name = :name where dep_id = :old_dep_id");
    deps.setDeleteSql("delete from kit_dep where dep_id = :old_dep_id");
    deps.setUpdateTransaction(&trWrite);
    deps.setCachedUpdates(true);
    deps.open();
    deps.setValue(0, "name", "Склад А");
    deps.deleteRow(1);
    deps.appendRow({12, 1, "Гараж"});
    EXPECT_TRUE(deps.hasPendingUpdates());
    EXPECT_EQ(countRows("dep_id = 12"), 0) << "nothing is written before apply";

    deps.cancelUpdates();
    EXPECT_FALSE(deps.hasPendingUpdates());
    ASSERT_EQ(deps.rowCount(), 2);
    EXPECT_EQ(deps.value(0, "name").toString(), "Склад");

    deps.setValue(0, "name", "Склад А");
    deps.deleteRow(1);
    deps.appendRow({12, 1, "Гараж"});
    {
        TransactionGuard guard(trWrite);
        deps.applyUpdates();
        guard.commit();
    }
    deps.commitUpdates();
    EXPECT_EQ(countRows("dep_id = 10 and name = 'Склад А'"), 1);
    EXPECT_EQ(countRows("dep_id = 11"), 0);
    EXPECT_EQ(countRows("dep_id = 12 and name = 'Гараж'"), 1);
}

TEST_F(DataSetTest, AFailedApplyInsideAGuardLeavesTheDatabaseAsItWas)
{
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id, firm_id, name from kit_dep order by dep_id");
    deps.setInsertSql("insert into kit_dep (dep_id, firm_id, name) values (:dep_id, :firm_id, :name)");
    deps.setUpdateSql("update kit_dep set name = :name where dep_id = :old_dep_id");
    deps.setUpdateTransaction(&trWrite);
    deps.setCachedUpdates(true);
    deps.open();
    deps.setValue(0, "name", "Изменено");
    deps.appendRow({10, 1, "Дубль ключа"}); // violates the primary key
    try {
        TransactionGuard guard(trWrite);
        deps.applyUpdates();
        guard.commit();
        FAIL() << "a duplicate key was accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("PRIMARY", Qt::CaseInsensitive) || e.message().contains("unique"))
            << e.message().toStdString();
    }
    EXPECT_FALSE(trWrite.isActive());
    EXPECT_EQ(countRows("name = 'Изменено'"), 0);
    EXPECT_TRUE(deps.hasPendingUpdates()) << "the edits stay for another try";
}

TEST_F(DataSetTest, BlockFetchReadsOnAsTheRowsAreWanted)
{
    db->executeImmediate("execute block as declare n integer = 100; begin while (n < 110) do begin "
                         "insert into kit_dep values (:n, 3, 'Отдел ' || :n); n = n + 1; end end");
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id, name from kit_dep where firm_id = 3 order by dep_id");
    deps.setFetchBlock(4);
    deps.open();
    EXPECT_EQ(deps.rowCount(), 4);
    EXPECT_TRUE(deps.canFetchMore());

    DataSetModel model(&deps);
    QStringList inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        inserted << QString("%1-%2").arg(first).arg(last);
    });
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_EQ(inserted, QStringList{"4-7"});
    EXPECT_EQ(model.data(model.index(7, 1)).toString(), "Отдел 107");

    // A locate reads on until its row has come; the rows keep their order.
    ASSERT_TRUE(deps.locate("dep_id", 109));
    EXPECT_EQ(deps.currentRow(), 9);
    EXPECT_FALSE(deps.canFetchMore());
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_FALSE(deps.locate("dep_id", 999));

    // Reopened, it starts with a block again; fetchAll reads the rest.
    deps.open();
    EXPECT_EQ(deps.rowCount(), 4);
    deps.fetchAll();
    EXPECT_EQ(deps.rowCount(), 10);
    deps.close();
    EXPECT_FALSE(deps.canFetchMore());

    // A select with exactly a block of rows leaves nothing open.
    deps.setSelectSql("select dep_id from kit_dep where firm_id = 3 and dep_id < 104");
    deps.open();
    EXPECT_EQ(deps.rowCount(), 4);
    EXPECT_EQ(deps.fetchMore(), 0);
    EXPECT_FALSE(deps.canFetchMore());

    // A row that fails on its way: a view's request never throws, the
    // dataset says why and keeps what it read.
    deps.setSelectSql("select dep_id, 10 / (dep_id - 105) q from kit_dep where firm_id = 3 order by dep_id");
    deps.open();
    QStringList failures;
    QObject::connect(&deps, &DataSet::fetchFailed, [&](const QString& m) { failures << m; });
    model.fetchMore({});
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(deps.canFetchMore());
    EXPECT_GE(deps.rowCount(), 4);
}

// A live list takes new rows in at its top and lets the oldest go at its end:
// the model moves its rows instead of starting over, the current row stays on
// its record, and the memory stays that of the rows held, however many came.
TEST_F(DataSetTest, RowsTakenInAtTheTopAndDroppedAtTheEnd)
{
    db->executeImmediate("execute block as declare n integer = 100; begin while (n < 110) do begin "
                         "insert into kit_dep values (:n, 4, 'Отдел ' || :n); n = n + 1; end end");
    DataSet deps(*db, trRead);
    deps.setSelectSql("select first 5 dep_id, name from kit_dep where firm_id = 4 order by dep_id desc");
    deps.open();
    DataSetModel model(&deps);
    QStringList changes;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { changes << QString("+%1-%2").arg(first).arg(last); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { changes << QString("-%1-%2").arg(first).arg(last); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { changes << "reset"; });
    deps.setCurrentRow(1); // 108

    const QString newer = "select dep_id, name from kit_dep where firm_id = 4 and dep_id > :last order by dep_id desc";
    db->executeImmediate("insert into kit_dep values (110, 4, 'Отдел 110')");
    db->executeImmediate("insert into kit_dep values (111, 4, 'Отдел 111')");
    Params p;
    p.set("last", 109);
    EXPECT_EQ(deps.mergeRowsFrom(newer, p, "dep_id"), 2);
    deps.dropRowsFrom(5);
    EXPECT_EQ(changes, (QStringList{"+0-1", "-5-6"}));
    EXPECT_EQ(deps.field("dep_id").toInt(), 108);
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.data(model.index(r, 0)).toString();
    EXPECT_EQ(ids, (QStringList{"111", "110", "109", "108", "107"}));

    // Statements of other columns cannot join.
    EXPECT_THROW(deps.mergeRowsFrom("select name, dep_id from kit_dep", {}, "dep_id"), DbError);

    // Thousands of rows through a list of five.
    const size_t held = deps.memoryUsed();
    db->executeImmediate("execute block as declare n integer = 1000; begin while (n < 41000) do begin "
                         "insert into kit_dep values (:n, 4, 'Отдел ' || :n); n = n + 1; end end");
    for (int last = 111; last < 40999; last += 100) {
        p.set("last", last);
        EXPECT_GT(deps.mergeRowsFrom(newer + " rows 100", p, "dep_id"), 0);
        deps.dropRowsFrom(5);
    }
    EXPECT_EQ(deps.rowCount(), 5);
    EXPECT_EQ(deps.value(0, "dep_id").toInt(), 40999);
    EXPECT_LT(deps.memoryUsed(), held + 64 * 1024) << "the rows that left are not kept";
}

// A live list ordered by its key takes in rows that reach the database
// below keys it lists already: each stands in its place, a row the list
// holds is not listed twice, and one below the part read so far while more
// is unread is left for the list to be read again.
TEST_F(DataSetTest, RowsMergedByTheirKeyStandInOrder)
{
    db->executeImmediate("execute block as declare n integer = 200; begin while (n < 220) do begin "
                         "if (mod(n, 4) <> 1) then insert into kit_dep values (:n, 6, 'Отдел ' || :n); "
                         "n = n + 1; end end");
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id, name from kit_dep where firm_id = 6 order by dep_id desc");
    deps.open();
    DataSetModel model(&deps);
    QStringList changes;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { changes << QString("+%1-%2").arg(first).arg(last); });
    deps.setCurrentRow(2); // 216
    const auto ids = [&] {
        QList<int> r;
        for (int i = 0; i < deps.rowCount(); ++i)
            r << deps.value(i, "dep_id").toInt();
        return r;
    };
    // 201, 205 … 217 come late; 221 and 222 are new; 218 is held already.
    db->executeImmediate("execute block as declare n integer = 201; begin while (n < 223) do begin "
                         "if (mod(n, 4) = 1 or n > 220) then insert into kit_dep values (:n, 6, 'Отдел ' || :n); "
                         "n = n + 1; end end");
    const QString came = "select dep_id, name from kit_dep where firm_id = 6 and (dep_id between 217 and 222 or "
                         "dep_id between 209 and 209 or dep_id between 201 and 201) order by dep_id desc";
    EXPECT_EQ(deps.mergeRowsFrom(came, {}, "dep_id"), 5);
    EXPECT_EQ(ids().mid(0, 8), (QList<int>{222, 221, 219, 218, 217, 216, 215, 214}));
    EXPECT_TRUE(ids().contains(209) && ids().contains(201));
    EXPECT_EQ(ids().count(218), 1);
    EXPECT_EQ(deps.field("dep_id").toInt(), 216) << "the current row stays on its record";
    EXPECT_EQ(changes, (QStringList{"+0-1", "+4-4", QString("+%1-%1").arg(ids().indexOf(209)),
                                    QString("+%1-%1").arg(ids().indexOf(201))}));
    for (int i = 1; i < deps.rowCount(); ++i)
        EXPECT_GT(deps.value(i - 1, "dep_id").toInt(), deps.value(i, "dep_id").toInt());

    // Read in blocks: a late row below the rows read is not put at their end.
    DataSet blocks(*db, trRead);
    blocks.setSelectSql("select dep_id, name from kit_dep where firm_id = 6 order by dep_id desc");
    blocks.setFetchBlock(3);
    blocks.open();
    ASSERT_TRUE(blocks.canFetchMore());
    int beyond = 0;
    EXPECT_EQ(blocks.mergeRowsFrom("select dep_id, name from kit_dep where dep_id in (205, 222)", {}, "dep_id",
                                   &beyond),
              0);
    EXPECT_EQ(beyond, 1);
}

// A list that may hold no more than so many rows reads no further and says
// that rows were left; one that ends within the limit says nothing.
TEST_F(DataSetTest, AFetchLimitLeavesTheRestUnread)
{
    db->executeImmediate("execute block as declare n integer = 100; begin while (n < 110) do begin "
                         "insert into kit_dep values (:n, 5, 'Отдел ' || :n); n = n + 1; end end");
    DataSet deps(*db, trRead);
    deps.setSelectSql("select dep_id from kit_dep where firm_id = 5 order by dep_id");
    const struct {
        int block, limit, rows;
        bool reached;
    } cases[] = {{4, 6, 6, true}, {4, 10, 10, false}, {0, 3, 3, true}, {8, 12, 10, false}, {4, 8, 8, true}};
    for (const auto& c : cases) {
        deps.setFetchBlock(c.block);
        deps.setFetchLimit(c.limit);
        deps.open();
        deps.fetchAll();
        EXPECT_EQ(deps.rowCount(), c.rows) << c.block << " " << c.limit;
        EXPECT_EQ(deps.fetchLimitReached(), c.reached) << c.block << " " << c.limit;
        EXPECT_FALSE(deps.canFetchMore());
    }
    deps.close();
    EXPECT_FALSE(deps.fetchLimitReached());
}

namespace {

// A journal-like table for the paged list: `rows` entries, three to a
// second, so that the time alone does not order them and the key must.
struct PagedList : DataSetTest {
    static constexpr int kRows = 50;

    void SetUp() override
    {
        DataSetTest::SetUp();
        db->executeImmediate("create table kit_ev (id integer not null primary key, t integer, grp integer)");
        // Both orders walk an index, as the journal's do, so that a row
        // deleted meanwhile is missed by a statement still reading.
        db->executeImmediate("create descending index kit_ev_desc on kit_ev (t, id)");
        db->executeImmediate("create index kit_ev_asc on kit_ev (t, id)");
        db->executeImmediate(QString("execute block as declare n integer = 1; begin while (n <= %1) do begin "
                                     "insert into kit_ev values (:n, :n / 3, mod(:n, 4)); n = n + 1; end end")
                                 .arg(kRows));
    }

    // Newest first, as a journal lists; the count and the reversed order
    // with the same condition.
    static void page(DataSet& ds, const QString& where, int block)
    {
        ds.setSelectSql("select id, t from kit_ev where " + where + " order by t desc, id desc");
        ds.setPaging("select count(*) from kit_ev where " + where,
                     "select id, t from kit_ev where " + where + " order by t, id");
        ds.setFetchBlock(block);
    }

    // The ids the same select gives read whole, as the list must show them.
    QList<int> expected(const QString& where)
    {
        QList<int> ids;
        Transaction t(*db, Transaction::ReadCommittedRead);
        Query q(*db, t);
        q.setSql("select id from kit_ev where " + where + " order by t desc, id desc");
        for (q.open(); !q.eof(); q.next())
            ids << q.value(0).toInt();
        return ids;
    }
};

} // namespace

// Rows looked at in any order show the select's rows at their places: no
// gap and no row twice where blocks read from the start meet blocks read
// from the end, and the end costs the count and one block, nothing passed
// over.
TEST_F(PagedList, RowsLookedAtInAnyOrderAreTheSelectsRowsInPlace)
{
    const auto range = [](int from, int to) {
        QList<int> r;
        for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i)
            r << i;
        return r;
    };
    const struct {
        const char* what;
        int block;
        QList<int> visits; // rows asked for, in this order
    } cases[] = {
        {"the end, then up to the start", 4, range(kRows - 1, 0)},
        {"the start, then down to the end", 4, range(0, kRows - 1)},
        {"the end, then the start down to meet it", 4, range(kRows - 1, kRows - 3) + range(0, kRows - 1)},
        {"jumps to the middle and about", 4, {25, 10, 40, 3, 47, 26, 24, 0, 33, 17}},
        {"blocks of odd size", 7, {kRows - 1, 22, 21, 23, 8, 9, 30, 29}},
        {"a block larger than the list", 64, {kRows - 1, 0}},
    };
    const QList<int> all = expected("id > 0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataSet ds(*db, trRead);
        page(ds, "id > 0", c.block);
        ds.open();
        ASSERT_EQ(ds.rowCount(), kRows) << "the whole length from open on";
        for (int r : c.visits)
            EXPECT_EQ(ds.value(r, "id").toInt(), all[r]) << "row " << r;
        ds.fetchAll();
        QList<int> ids;
        for (int r = 0; r < ds.rowCount(); ++r)
            ids << ds.value(r, "id").toInt();
        EXPECT_EQ(ids, all);
    }

    // The end of a long list: the select's first block, the count, and the
    // reversed statement from the very end.
    DataSet ds(*db, trRead);
    page(ds, "id > 0", 4);
    ds.open();
    EXPECT_EQ(ds.value(kRows - 1, "id").toInt(), all.last());
    EXPECT_EQ(ds.pagedReads(), 3);
    EXPECT_EQ(ds.pagedSkipped(), 0);
    EXPECT_FALSE(ds.isRowRead(kRows / 2)) << "the middle is not read to reach the end";
    // Scrolled up from there, the reversed statement reads on.
    for (int r = kRows - 1; r >= kRows - 20; --r)
        EXPECT_EQ(ds.value(r, "id").toInt(), all[r]);
    EXPECT_EQ(ds.pagedReads(), 3);
}

// Conditions reach the count and the reversed statement alike; a list that
// ends within its first block is not counted; a limit shows the rows up to
// it and says the rest are left, its last row being the limit's.
TEST_F(PagedList, FiltersAndTheLimitHoldForEveryPart)
{
    const struct {
        const char* where;
        int limit;
        int reads; // statements to open and look at the last row
        bool capped = false;    // the count stops past the limit
        bool oneWay = false;    // no reversed statement
    } cases[] = {
        {"grp = 1", 0, 3},
        {"grp = 1 and t < 4", 0, 1},
        {"grp = 9", 0, 1},
        {"id > 0", 20, 3},
        {"id > 0", 6, 2}, // reading on from the start costs less than from the end
        {"grp <> 2", 30, 3},
        {"t between 4 and 11", 0, 3},
        {"id > 0", 0, 3, false, true}, // no reversed statement: skipped to by the select
        {"id > 0", 20, 2, true}, // where the list ends is not known: read on from the start
        {"id > 0", 45, 3, true}, // ... or skipped to by the select
        {"grp = 1", 10, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QList<int> want = expected(c.where);
        const bool cut = c.limit > 0 && want.size() > c.limit;
        if (cut)
            want = want.mid(0, c.limit);
        DataSet ds(*db, trRead);
        page(ds, c.where, 4);
        if (c.capped)
            ds.setPaging("select count(*) from (select first (:paged_cap) 1 x from kit_ev where " +
                             QString(c.where) + ")",
                         "select id, t from kit_ev where " + QString(c.where) + " order by t, id");
        if (c.oneWay)
            ds.setPaging("select count(*) from kit_ev where " + QString(c.where), {});
        ds.setFetchLimit(c.limit);
        ds.open();
        ASSERT_EQ(ds.rowCount(), want.size());
        EXPECT_EQ(ds.fetchLimitReached(), cut);
        EXPECT_FALSE(ds.canFetchMore()) << "nothing is added at the end of a paged list";
        if (want.isEmpty())
            continue;
        EXPECT_EQ(ds.value(ds.rowCount() - 1, "id").toInt(), want.last());
        EXPECT_EQ(ds.pagedReads(), c.reads);
        DataSetModel model(&ds);
        QList<int> ids;
        for (int r = model.rowCount() - 1; r >= 0; --r)
            ids.prepend(model.data(model.index(r, 0)).toInt());
        EXPECT_EQ(ids, want);
    }

    // Parameters of the select are those of the count and the reversed
    // statement too.
    DataSet ds(*db, trRead);
    page(ds, "grp = :g", 4);
    ds.setParam("g", 3);
    ds.open();
    const QList<int> want = expected("grp = 3");
    ASSERT_EQ(ds.rowCount(), want.size());
    EXPECT_EQ(ds.value(ds.rowCount() - 1, "id").toInt(), want.last());
    EXPECT_TRUE(ds.locate("id", want[want.size() / 2]));
    EXPECT_EQ(ds.currentRow(), want.size() / 2);
}

// Read again after rows came at its start, a list that was looked at near
// its end stays on the same record, moved down by as many rows; the rows
// around it and at both ends are the select's.
TEST_F(PagedList, RefreshAfterAJumpKeepsTheRecordAndShowsTheNewRows)
{
    const struct {
        const char* what;
        int added;   // newer rows written before the refresh
        int current; // the row stood on before
    } cases[] = {
        {"nothing new, at the end", 0, kRows - 1},
        {"a few new, at the end", 3, kRows - 1},
        {"a block of new, in the middle", 9, 26},
        {"new at the start, on the first row", 2, 0},
    };
    int next = kRows + 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataSet ds(*db, trRead);
        page(ds, "id > 0", 4);
        ds.open();
        ds.setCurrentRow(c.current);
        const int record = ds.field("id").toInt();
        const int before = ds.rowCount();
        for (int i = 0; i < c.added; ++i, ++next)
            execSql(*db, trWrite, QString("insert into kit_ev values (%1, 1000 + %1, 0)").arg(next));
        trWrite.commit();
        ds.reopen("id");
        EXPECT_EQ(ds.rowCount(), before + c.added);
        EXPECT_EQ(ds.field("id").toInt(), record);
        EXPECT_EQ(ds.currentRow(), c.current + c.added);
        const QList<int> all = expected("id > 0");
        for (int r : {0, ds.currentRow() - 1, ds.currentRow() + 1, ds.rowCount() - 1})
            if (r >= 0 && r < ds.rowCount()) {
                EXPECT_EQ(ds.value(r, "id").toInt(), all[r]) << "row " << r;
            }
    }
}

// Rows counted at open but deleted before they were read read as empty
// rows at the end instead of stopping the list; a statement that fails
// while a view asks leaves what was read and tells why once.
TEST_F(PagedList, RowsGoneOrFailingLeaveTheListStanding)
{
    DataSet ds(*db, trRead);
    page(ds, "id > 0", 4);
    ds.open();
    execSql(*db, trWrite, "delete from kit_ev where id <= 10");
    trWrite.commit();
    ds.fetchAll();
    ASSERT_EQ(ds.rowCount(), kRows);
    EXPECT_EQ(ds.value(0, "id").toInt(), kRows) << "what was read stays";
    EXPECT_EQ(ds.value(kRows - 11, "id").toInt(), 11);
    for (int r = kRows - 10; r < kRows; ++r)
        EXPECT_TRUE(ds.value(r, "id").isNull()) << "row " << r;

    DataSet bad(*db, trRead);
    bad.setSelectSql("select id, t from kit_ev order by t desc, id desc");
    bad.setPaging("select count(*) from kit_ev",
                  "select id, cast(t / (id - 11) as integer) from kit_ev order by t, id");
    bad.setFetchBlock(4);
    bad.open();
    QStringList failures;
    QObject::connect(&bad, &DataSet::fetchFailed, [&](const QString& m) { failures << m; });
    EXPECT_TRUE(bad.value(bad.rowCount() - 1, "id").isNull());
    EXPECT_TRUE(bad.value(bad.rowCount() - 2, "id").isNull()) << "no more statements after a failure";
    EXPECT_TRUE(failures.isEmpty()) << "not told while a view may be painting";
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(bad.value(0, "id").toInt(), kRows);
}
