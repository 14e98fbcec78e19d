-- The extended timesheet: one row per employee of the run (urv_user) for a
-- month, a cell per day and the month's total, from the passes through the
-- entry and exit readers of the run's zones (urv_zone): the day's stay runs
-- from its first entry to its last exit after it. A stay still open at
-- midnight (the last pass an entry) ends with the next morning's first exit.
-- The fifth argument is kept for the callers and not used. The rules are
-- written in db/README.md ("Timesheets").

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_tabel (user_run INTEGER, zone_run INTEGER, mon INTEGER, yr INTEGER, flags INTEGER)
RETURNS (user_id INTEGER, user_name VARCHAR(160),
  day1 VARCHAR(64), day2 VARCHAR(64), day3 VARCHAR(64), day4 VARCHAR(64), day5 VARCHAR(64), day6 VARCHAR(64),
  day7 VARCHAR(64), day8 VARCHAR(64), day9 VARCHAR(64), day10 VARCHAR(64), day11 VARCHAR(64), day12 VARCHAR(64),
  day13 VARCHAR(64), day14 VARCHAR(64), day15 VARCHAR(64), day16 VARCHAR(64), day17 VARCHAR(64), day18 VARCHAR(64),
  day19 VARCHAR(64), day20 VARCHAR(64), day21 VARCHAR(64), day22 VARCHAR(64), day23 VARCHAR(64), day24 VARCHAR(64),
  day25 VARCHAR(64), day26 VARCHAR(64), day27 VARCHAR(64), day28 VARCHAR(64), day29 VARCHAR(64), day30 VARCHAR(64),
  day31 VARCHAR(64),
  itog VARCHAR(64))
AS
BEGIN
  -- The month's walk is shared with the basic timesheet; here only the
  -- passes through the readers of the run's zones count.
  FOR SELECT user_id, user_name, day1, day2, day3, day4, day5, day6, day7, day8, day9, day10, day11, day12,
             day13, day14, day15, day16, day17, day18, day19, day20, day21, day22, day23, day24, day25, day26,
             day27, day28, day29, day30, day31, total
      FROM pr_tabel_month (:user_run, :zone_run, 1, :mon, :yr, 'N')
      INTO :user_id, :user_name, :day1, :day2, :day3, :day4, :day5, :day6, :day7, :day8, :day9, :day10, :day11,
           :day12, :day13, :day14, :day15, :day16, :day17, :day18, :day19, :day20, :day21, :day22, :day23,
           :day24, :day25, :day26, :day27, :day28, :day29, :day30, :day31, :itog
  DO
    SUSPEND;
END^

SET TERM ; ^

GRANT EXECUTE ON PROCEDURE pr_tabel TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_tabel_month TO PROCEDURE pr_tabel;
