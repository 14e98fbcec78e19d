/*
 * Checks how a script is cut into statements with their line numbers, and what remains in the
 * database when one of them fails while running.
 */
#include "TestDb.h"

#include <gtest/gtest.h>

using namespace dbkit;

TEST(ScriptSplit, TerminatorsLiteralsAndComments)
{
    const QString script = "-- a comment; with a semicolon\n"
                           "create table a (s varchar(10));\n"
                           "insert into a values ('x;y');  /* ; */ insert into a values ('it''s');\n"
                           "SET TERM ^ ;\n"
                           "create procedure p as\nbegin\n  insert into a values (';');\nend^\n"
                           "SET TERM ; ^\n"
                           "commit;\n"
                           "select \"A;B\" from a";
    const auto parts = splitScript(script);
    // Six statements: the two SET TERM lines only switch the terminator and are not returned, and
    // the last select counts although nothing terminates it.
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_TRUE(parts[0].text.endsWith("create table a (s varchar(10))"));
    // The comment above the statement stays in its text, so its line is 1, not 2 where create
    // begins.
    EXPECT_EQ(parts[0].line, 1);
    EXPECT_EQ(parts[1].text, "insert into a values ('x;y')");
    EXPECT_EQ(parts[2].text, "/* ; */ insert into a values ('it''s')");
    EXPECT_EQ(parts[3].text, "create procedure p as\nbegin\n  insert into a values (';');\nend");
    EXPECT_EQ(parts[3].line, 5);
    EXPECT_EQ(parts[4].text, "commit");
    EXPECT_EQ(parts[5].text, "select \"A;B\" from a");
}

TEST(ScriptRun, AFailingStatementNamesItsLineAndLeavesItsBatchUndone)
{
    TestDb file;
    auto db = file.connect();
    const QString script = "create table s1 (id integer not null primary key);\n"
                           "insert into s1 values (1);\n"
                           "commit;\n"
                           "insert into s1 values (2);\n"
                           "insert into s1 values (1);\n";
    try {
        runScript(*db, script, "demo.sql");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("demo.sql, line 5:")) << e.message().toStdString();
    }
    Transaction tr(*db, Transaction::ReadCommittedRead);
    // list() joins the ids with commas, so a surviving second row would show as more than "1".
    EXPECT_EQ(selectValue(*db, tr, "select list(id) from s1").toString(), "1");
}
