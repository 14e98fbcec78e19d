#pragma once

// An installation's security side for the monitor and its commands.
//
// Buildings 1 "Корпус А" and 2 "Корпус Б"; lines on host "host-a": 1 (building
// 1) and 2 (building 2) polled, 3 (building 1) with polling off.
// Controllers, all with the security function on:
//   10 universal, line 1: loops 101 (#1), 102 (#2), 104 (#4), 105 (#5, not in use)
//   20 security,  line 1: loops 201 (#1), 203 (#3), 208 (#8)
//   21 security,  line 2: loops 211 (#2), 212 (#5)
//   30 one-door,  line 2: loops 301 (#1, zone 1), 302 (#2, zone 1), 303 (#3, zone 10)
//   40 two-door,  line 1: loop 401 (#1, zone 2)
//   50 access,    line 1: loop 501 (#1)
//   60 security,  line 1, out of service: loop 601 (#1)
//   70 security,  line 3 (not polled): loop 701 (#1)
// Sector 1 "Периметр" holds section 1 (number 1 "Вход": 101, 104, 201, 203,
// 208, 301) and section 2 (number 2 "Склад": 211, 212, 601, 701); sector 2
// "Цеха" holds section 3 (number 3 "Цех": 302, 303, 401).
// Profile 2 sees line 1 only ('C'), profile 3 controllers 10 and 20 ('R'),
// profile 4 building 2 ('B').

#include "SessionFixture.h"

struct SecurityFixture : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(SecurityInstallation());
    }

    static QStringList SecurityInstallation()
    {
        QStringList s{
            "insert into buildings (build_id, build_name) values (1, 'Корпус А')",
            "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
            "insert into clients (client_id, client_name, client_ip, com_number, build_id, com_on) values "
            "(1, 'Линия 1', 'host-a', 3, 1, 'Y')",
            "insert into clients (client_id, client_name, client_ip, com_number, build_id, com_on) values "
            "(2, 'Линия 2', 'host-a', 4, 2, 'Y')",
            "insert into clients (client_id, client_name, client_ip, com_number, build_id, com_on) values "
            "(3, 'Линия 3', 'host-a', 5, 1, 'N')",
            "insert into tsections (tsection_id, tsection_name, build_id) values (1, 'Периметр', 1)",
            "insert into tsections (tsection_id, tsection_name, build_id) values (2, 'Цеха', 2)",
            "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) values "
            "(1, 'Вход', 1, 1, 1, 'host-a')",
            "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) values "
            "(2, 'Склад', 2, 1, 1, 'host-a')",
            "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) values "
            "(3, 'Цех', 3, 2, 2, 'host-a')",
        };
        const QString ctrl = "insert into controllers (ctrl_id, client_id, build_id, addr, ser_num, ctrl_name, "
                             "state_id, ohr, invisible) values (%1, %2, %3, %1, %1, '%4', %5, 'Y', '%6')";
        s << ctrl.arg(10).arg(1).arg(1).arg("Универсал").arg(0).arg("N")
          << ctrl.arg(20).arg(1).arg(1).arg("Охрана А").arg(2).arg("N")
          << ctrl.arg(21).arg(2).arg(2).arg("Охрана Б").arg(2).arg("N")
          << ctrl.arg(30).arg(2).arg(2).arg("Дверь").arg(3).arg("N")
          << ctrl.arg(40).arg(1).arg(1).arg("Шлюз").arg(4).arg("N")
          << ctrl.arg(50).arg(1).arg(1).arg("Турникет").arg(1).arg("N")
          << ctrl.arg(60).arg(1).arg(1).arg("Резерв").arg(2).arg("T")
          << ctrl.arg(70).arg(3).arg(1).arg("Склад 3").arg(2).arg("N");
        const QString loop = "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, "
                             "zone_num, section_id) values (%1, %2, '%3', %4, %5, %6, %7)";
        const struct {
            int dev, ctrl;
            const char* name;
            int number, type, zone, section;
        } loops[] = {
            {101, 10, "Окно", 1, 1, 0, 1},    {102, 10, "Дверь", 2, 1, 0, 0},  {104, 10, "Витрина", 4, 1, 0, 1},
            {105, 10, "Резерв", 5, 0, 0, 0},  {201, 20, "Холл", 1, 1, 0, 1},   {203, 20, "Касса", 3, 4, 0, 1},
            {208, 20, "Сейф", 8, 1, 0, 1},    {211, 21, "Рампа", 2, 1, 0, 2},  {212, 21, "Ворота", 5, 1, 0, 2},
            {301, 30, "Дверь", 1, 1, 1, 1},   {302, 30, "Окно", 2, 1, 1, 3},   {303, 30, "Люк", 3, 1, 10, 3},
            {401, 40, "Шлюз", 1, 1, 2, 3},    {501, 50, "Датчик", 1, 1, 0, 0}, {601, 60, "Подвал", 1, 1, 0, 2},
            {701, 70, "Навес", 1, 1, 0, 2},
        };
        for (const auto& l : loops)
            s << loop.arg(l.dev).arg(l.ctrl).arg(l.name).arg(l.number).arg(l.type).arg(l.zone).arg(l.section);
        s << Profile(2, "A", "C", {}, {"0, 1, 0"}) << Profile(3, "A", "R", {}, {"0, 0, 10", "0, 0, 20"})
          << Profile(4, "A", "B", {}, {"2, 0, 0"});
        return s;
    }
};
