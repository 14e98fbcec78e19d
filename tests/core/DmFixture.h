#pragma once

#include "TestDb.h"
#include "fmDM.h"
#include "session.h"

#include <gtest/gtest.h>

#include <memory>

// The data module on a fresh database, with operator 1 (full scopes) logged
// in; helpers that read and write behind the data module's back, each in a
// transaction of its own.
struct DmFixture : ::testing::Test {
    TestDb file;
    std::unique_ptr<TDM> dm;

    void SetUp() override
    {
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->IBDB.setDatabaseName(file.path());
        dm->IBDB.setUserName("SYSDBA");
        dm->IBDB.connect();
        login(1, 1, "A", "A");
        CurSessionId = 77;
    }
    void TearDown() override
    {
        dm->IBDB.disconnect();
        DM = nullptr;
        dm.reset();
        login(0, 0, "", "");
        CurSessionId = 0;
    }

    static void login(int operId, int profId, const QString& dep, const QString& reader)
    {
        CurOperId = operId;
        CurProfId = profId;
        CurLevelDep = dep;
        CurLevelReader = reader;
    }

    // Statements committed on the data module's connection.
    void exec(const QStringList& statements)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        for (const QString& s : statements)
            dbkit::execSql(dm->IBDB, tr, s);
        tr.commit();
    }
    void exec(const QString& sql) { exec(QStringList{sql}); }

    // What another workstation sees: committed rows only.
    QVariant value(const QString& sql)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        const QVariant v = dbkit::selectValue(dm->IBDB, tr, sql);
        tr.commit();
        return v;
    }
    int count(const QString& fromWhere) { return value("select count(*) from " + fromWhere).toInt(); }
};

// Two buildings, each with a line; controllers 7 (universal) and 9
// (security) on line 1, 8 (access) on line 2; their readers (ctrl_id * 10 +
// channel; 81 hidden) and one loop of controller 9 (dev_id 70, so that its
// tree id 270 sits beside reader 70's 170). Firms 1 and 3 in building 1,
// firm 2 in building 2, one department each, and two people per firm
// (user 105 is a visitor).
inline QStringList HardwareAndPeople()
{
    return {
        "insert into buildings (build_id, build_name) values (1, 'Корпус А')",
        "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
        "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', '10.0.0.1', 1)",
        "insert into clients (client_id, client_name, client_ip, build_id) values (2, 'Линия 2', '10.0.0.2', 2)",
        "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 1, 1, 'Вход 7', 0)",
        "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (8, 2, 2, 'Склад 8', 1)",
        "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (9, 1, 1, 'Охрана 9', 2)",
        "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (70, 7, 'Вход', 0)",
        "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (71, 7, 'Выход', 1)",
        "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (80, 8, 'Склад', 0)",
        "insert into readers (reader_id, ctrl_id, description, reader_code_number, invisible) values (81, 8, 'Склад "
        "скрытый', 1, 'Y')",
        "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (90, 9, 'Пульт', 0)",
        "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number) values (70, 9, 'Шлейф 1', 1)",
        "insert into firms (firm_id, firm_name, build_id) values (1, 'Альфа', 1)",
        "insert into firms (firm_id, firm_name, build_id) values (2, 'Бета', 2)",
        "insert into firms (firm_id, firm_name, build_id) values (3, 'Гамма', 1)",
        "insert into departments (dep_id, dep_name, firm_id) values (10, 'Цех', 1)",
        "insert into departments (dep_id, dep_name, firm_id) values (11, 'Склад', 2)",
        "insert into departments (dep_id, dep_name, firm_id) values (12, '', 3)",
        "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id) values (101, 'Иванов', 'Иван', "
        "'Иванович', 1, 10)",
        "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id) values (102, 'Петров', 'Пётр', "
        "'Петрович', 1, 10)",
        "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id) values (103, 'Сидоров', "
        "'Сидор', 'Сидорович', 2, 11)",
        "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id) values (104, 'Орлова', 'Анна', "
        "'Павловна', 2, 11)",
        "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, visitor) values (105, 'Гость', "
        "'Гость', 'Гостевич', 3, 12, 'Y')",
        "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id) values (106, 'Яковлев', 'Яков', "
        "'Яковлевич', 3, 12)",
    };
}

// Profile `prof` with the given letters and scope rows.
inline QStringList Profile(int prof, const QString& dep, const QString& reader, const QStringList& depRows,
                           const QStringList& readerRows)
{
    QStringList s{QString("insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (%1, "
                          "'Профиль %1', '%2', '%3')")
                      .arg(prof)
                      .arg(dep, reader)};
    for (const QString& r : depRows)
        s << QString("insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (%1, %2)").arg(prof).arg(r);
    for (const QString& r : readerRows)
        s << QString("insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (%1, %2)")
                 .arg(prof)
                 .arg(r);
    return s;
}
