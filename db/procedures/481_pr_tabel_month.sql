-- The month walk of both timesheets: one row per employee of the run
-- (urv_user), a cell per day and the month's total. by_zone 0 (the basic
-- timesheet): every pass counts, the day's first pass is its entry and its
-- last the exit, and midnight 'Y' carries a stay still open at midnight (an
-- odd number of passes) to the first pass of the next morning. by_zone 1 (the
-- extended one): only the entry and exit readers of the run's zones
-- (urv_zone) count, the stay runs from the day's first entry to its last exit
-- after it, and a stay whose last pass was an entry always ends with the next
-- morning's first exit. The rules are written in db/README.md ("Timesheets").

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_tabel_month (user_run INTEGER, zone_run INTEGER, by_zone SMALLINT, mon INTEGER,
                                          yr INTEGER, midnight CHAR(1))
RETURNS (user_id INTEGER, user_name VARCHAR(160), dep_name VARCHAR(100),
  day1 VARCHAR(64), day2 VARCHAR(64), day3 VARCHAR(64), day4 VARCHAR(64), day5 VARCHAR(64), day6 VARCHAR(64),
  day7 VARCHAR(64), day8 VARCHAR(64), day9 VARCHAR(64), day10 VARCHAR(64), day11 VARCHAR(64), day12 VARCHAR(64),
  day13 VARCHAR(64), day14 VARCHAR(64), day15 VARCHAR(64), day16 VARCHAR(64), day17 VARCHAR(64), day18 VARCHAR(64),
  day19 VARCHAR(64), day20 VARCHAR(64), day21 VARCHAR(64), day22 VARCHAR(64), day23 VARCHAR(64), day24 VARCHAR(64),
  day25 VARCHAR(64), day26 VARCHAR(64), day27 VARCHAR(64), day28 VARCHAR(64), day29 VARCHAR(64), day30 VARCHAR(64),
  day31 VARCHAR(64),
  total VARCHAR(64))
AS
DECLARE m_beg DATE;
DECLARE m_end DATE;
DECLARE scan_beg TIMESTAMP;
DECLARE scan_end TIMESTAMP;
DECLARE cur DATE;
DECLARE ts TIMESTAMP;
DECLARE pass_day DATE;
DECLARE taken SMALLINT;
DECLARE has_abs SMALLINT;
DECLARE carry_until TIMESTAMP;
DECLARE next_cause CHAR(1);
DECLARE next_beg TIMESTAMP;
DECLARE next_end TIMESTAMP;
DECLARE next_dinner INTEGER;
DECLARE next_dopusk INTEGER;
DECLARE kind CHAR(1);
DECLARE worked INTEGER;
DECLARE late INTEGER;
DECLARE early INTEGER;
DECLARE over_time INTEGER;
DECLARE short_time INTEGER;
DECLARE s_worked BIGINT;
DECLARE s_late BIGINT;
DECLARE s_early BIGINT;
DECLARE s_over BIGINT;
DECLARE s_short BIGINT;
DECLARE cell VARCHAR(64);
DECLARE k INTEGER;
DECLARE u_exec INTEGER;
DECLARE u_base DATE;
DECLARE u_since TIMESTAMP;
DECLARE whole SMALLINT;
DECLARE c_exec INTEGER = -1;
DECLARE c_cnt INTEGER;
DECLARE c_dopusk INTEGER;
DECLARE c_cycle VARCHAR(240);
DECLARE is_enter SMALLINT;
DECLARE t_beg TIMESTAMP;
DECLARE t_end TIMESTAMP;
DECLARE cnt INTEGER;
DECLARE inside SMALLINT;
DECLARE reader_id INTEGER;
DECLARE rid VARCHAR(16);
DECLARE ent_list VARCHAR(8000) = ',';
DECLARE exit_list VARCHAR(8000) = ',';
BEGIN
  -- The entry and exit readers of the run's zones, as lists ",70,72,", read
  -- once instead of for every pass.
  IF (by_zone = 1) THEN
  BEGIN
    FOR SELECT DISTINCT zr.reader_enter FROM zone_readers_ent zr JOIN urv_zone z ON z.zone_id = zr.zone_id
        WHERE z.id = :zone_run INTO :reader_id
    DO
      ent_list = ent_list || reader_id || ',';
    FOR SELECT DISTINCT zx.reader_exit FROM zone_readers_exit zx JOIN urv_zone z ON z.zone_id = zx.zone_id
        WHERE z.id = :zone_run INTO :reader_id
    DO
      exit_list = exit_list || reader_id || ',';
  END
  m_beg = CAST(yr || '-' || mon || '-1' AS DATE);
  m_end = DATEADD(-1 DAY TO DATEADD(1 MONTH TO m_beg));
  -- The last day of the month before is walked too (its stay may end on
  -- the 1st), and the morning after the month (the last day's may end then).
  scan_beg = CAST(DATEADD(-1 DAY TO m_beg) AS TIMESTAMP);
  scan_end = DATEADD(12 HOUR TO CAST(DATEADD(1 DAY TO m_end) AS TIMESTAMP));

  FOR SELECT u.user_id, TRIM(COALESCE(u.user_fam, '') || ' ' || COALESCE(u.user_name, '') || ' ' ||
                                 COALESCE(u.user_sname, '')), COALESCE(d.dep_name, '')
      FROM urv_user w JOIN users u ON u.user_id = w.user_id
      LEFT JOIN departments d ON d.dep_id = u.dep_id
      WHERE w.id = :user_run
      INTO :user_id, :user_name, :dep_name
  DO
  BEGIN
    day1 = NULL; day2 = NULL; day3 = NULL; day4 = NULL; day5 = NULL; day6 = NULL; day7 = NULL; day8 = NULL;
    day9 = NULL; day10 = NULL; day11 = NULL; day12 = NULL; day13 = NULL; day14 = NULL; day15 = NULL; day16 = NULL;
    day17 = NULL; day18 = NULL; day19 = NULL; day20 = NULL; day21 = NULL; day22 = NULL; day23 = NULL; day24 = NULL;
    day25 = NULL; day26 = NULL; day27 = NULL; day28 = NULL; day29 = NULL; day30 = NULL; day31 = NULL;
    s_worked = 0; s_late = 0; s_early = 0; s_over = 0; s_short = 0;
    has_abs = 0;
    IF (EXISTS (SELECT 1 FROM wt_absence a WHERE a.user_id = :user_id AND a.date_beg <= :m_end
                AND a.date_end >= DATEADD(-1 DAY TO :m_beg) AND a.rec_num > 0)) THEN
      has_abs = 1;
    -- One schedule over the whole walk (the usual case): its cycle is read
    -- once, and kept for the next employee on the same schedule.
    EXECUTE PROCEDURE pr_wt_schedule (:user_id, :m_end) RETURNING_VALUES :u_exec, :u_base, :u_since;
    whole = IIF(u_since IS NULL OR u_since < scan_beg, 1, 0);
    IF (whole = 1 AND COALESCE(u_exec, 0) <= 0) THEN
    BEGIN
      c_cnt = NULL;
      c_exec = -1;
    END
    ELSE IF (whole = 1 AND u_exec <> c_exec) THEN
    BEGIN
      EXECUTE PROCEDURE pr_wt_cycle (:u_exec) RETURNING_VALUES :c_cnt, :c_dopusk, :c_cycle;
      c_exec = u_exec;
    END
    cur = DATEADD(-1 DAY TO m_beg);
    t_beg = NULL; t_end = NULL; cnt = 0; inside = 0;
    -- The passes in time order, then a mark after the last one that closes
    -- the days left.
    FOR SELECT e.event_date, e.reader_id
        FROM event_log e
        WHERE e.user_id = :user_id AND e.event_date >= :scan_beg AND e.event_date < :scan_end
          AND e.event_code + 0 IN (1, 2, 3, 4, 5, 33, 34)
        -- The person's month, whatever the journal's statistics say.
        PLAN (E INDEX (I_EVENT_USER_DATE))
        UNION ALL
        SELECT DATEADD(2 DAY TO :scan_end), NULL FROM rdb$database
        ORDER BY 1
        INTO :ts, :reader_id
    DO
    BEGIN
      -- By zones, a pass through an entry reader is an entry, one through an
      -- exit reader an exit, and one through a reader of none of the zones
      -- counts for nothing.
      is_enter = 0;
      IF (by_zone = 1 AND reader_id IS NOT NULL) THEN
      BEGIN
        rid = ',' || reader_id || ',';
        IF (POSITION(rid IN ent_list) > 0) THEN
          is_enter = 1;
        ELSE IF (POSITION(rid IN exit_list) = 0) THEN
          CONTINUE;
      END
      pass_day = CAST(ts AS DATE);
      taken = 0;
      WHILE (pass_day > cur AND taken = 0 AND cur <= m_end) DO
      BEGIN
        IF (pass_day = DATEADD(1 DAY TO cur) AND
            ((by_zone = 1 AND inside = 1 AND is_enter = 0) OR (by_zone = 0 AND midnight = 'Y' AND MOD(cnt, 2) = 1))) THEN
        BEGIN
          -- The first pass after midnight ends a stay still open then, when it
          -- comes before noon and before the next day's shift starts less
          -- its tolerance (a forgotten exit keeps the next arrival).
          carry_until = DATEADD(12 HOUR TO CAST(pass_day AS TIMESTAMP));
          IF (whole = 1) THEN
            EXECUTE PROCEDURE pr_wt_plan (:user_id, :pass_day, 0, :u_base, :c_cnt, :c_dopusk, :c_cycle)
              RETURNING_VALUES :next_cause, :next_beg, :next_end, :next_dinner, :next_dopusk;
          ELSE
            EXECUTE PROCEDURE pr_wt_day_plan (:user_id, :pass_day, 0)
              RETURNING_VALUES :next_cause, :next_beg, :next_end, :next_dinner, :next_dopusk;
          IF (next_beg IS NOT NULL AND DATEADD(-next_dopusk SECOND TO next_beg) < carry_until) THEN
            carry_until = DATEADD(-next_dopusk SECOND TO next_beg);
          IF (ts < carry_until) THEN
          BEGIN
            t_end = ts;
            cnt = cnt + 1;
            inside = 0;
            taken = 1;
          END
        END
        IF (taken = 0) THEN
        BEGIN
        -- The day cur is over: its cell, and its figures into the total. The
        -- basic day with one pass has an entry and no exit.
        EXECUTE PROCEDURE pr_tabel_day (:user_id, :cur, :t_beg, IIF(:by_zone = 1 OR :cnt > 1, :t_end, NULL),
                                        IIF(:cnt > 0, 1, 0), :has_abs, :whole, :u_base, :c_cnt, :c_dopusk, :c_cycle)
          RETURNING_VALUES :kind, :worked, :late, :early, :over_time, :short_time;
        k = DATEDIFF(DAY FROM m_beg TO cur) + 1;
        IF (k >= 1) THEN
        BEGIN
          -- The cell as fn_tabel_cell writes it, spelled out: this runs for
          -- every day of every employee.
          IF (kind = 'W') THEN
            cell = 'W ' || COALESCE(IIF(worked < 86400, SUBSTRING(CAST(DATEADD(worked SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_wt_hms(worked)), '        ') ||
                   'O' || IIF(late < 86400, SUBSTRING(CAST(DATEADD(late SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_wt_hms(late)) ||
                   'U' || IIF(early < 86400, SUBSTRING(CAST(DATEADD(early SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_wt_hms(early)) ||
                   'P' || IIF(over_time < 86400, SUBSTRING(CAST(DATEADD(over_time SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_wt_hms(over_time)) ||
                   'N' || IIF(short_time < 86400, SUBSTRING(CAST(DATEADD(short_time SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_wt_hms(short_time));
          ELSE IF (kind = 'T') THEN
            cell = 'T ' || COALESCE(IIF(worked < 86400, SUBSTRING(CAST(DATEADD(worked SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_wt_hms(worked)), '        ');
          ELSE IF (kind = '') THEN
            cell = '';
          ELSE
            cell = kind || ' ';
          IF (k = 1) THEN day1 = cell;
          ELSE IF (k = 2) THEN day2 = cell;
          ELSE IF (k = 3) THEN day3 = cell;
          ELSE IF (k = 4) THEN day4 = cell;
          ELSE IF (k = 5) THEN day5 = cell;
          ELSE IF (k = 6) THEN day6 = cell;
          ELSE IF (k = 7) THEN day7 = cell;
          ELSE IF (k = 8) THEN day8 = cell;
          ELSE IF (k = 9) THEN day9 = cell;
          ELSE IF (k = 10) THEN day10 = cell;
          ELSE IF (k = 11) THEN day11 = cell;
          ELSE IF (k = 12) THEN day12 = cell;
          ELSE IF (k = 13) THEN day13 = cell;
          ELSE IF (k = 14) THEN day14 = cell;
          ELSE IF (k = 15) THEN day15 = cell;
          ELSE IF (k = 16) THEN day16 = cell;
          ELSE IF (k = 17) THEN day17 = cell;
          ELSE IF (k = 18) THEN day18 = cell;
          ELSE IF (k = 19) THEN day19 = cell;
          ELSE IF (k = 20) THEN day20 = cell;
          ELSE IF (k = 21) THEN day21 = cell;
          ELSE IF (k = 22) THEN day22 = cell;
          ELSE IF (k = 23) THEN day23 = cell;
          ELSE IF (k = 24) THEN day24 = cell;
          ELSE IF (k = 25) THEN day25 = cell;
          ELSE IF (k = 26) THEN day26 = cell;
          ELSE IF (k = 27) THEN day27 = cell;
          ELSE IF (k = 28) THEN day28 = cell;
          ELSE IF (k = 29) THEN day29 = cell;
          ELSE IF (k = 30) THEN day30 = cell;
          ELSE IF (k = 31) THEN day31 = cell;
          IF (kind IN ('W', 'T')) THEN
          BEGIN
            s_worked = s_worked + COALESCE(worked, 0);
            s_late = s_late + late;
            s_early = s_early + early;
            s_over = s_over + over_time;
            s_short = s_short + short_time;
          END
        END
        cur = DATEADD(1 DAY TO cur);
        t_beg = NULL; t_end = NULL; cnt = 0; inside = 0;
        END
      END
      IF (taken = 0 AND pass_day = cur) THEN
      BEGIN
        cnt = cnt + 1;
        IF (by_zone = 0) THEN
        BEGIN
          IF (t_beg IS NULL) THEN t_beg = ts;
          t_end = ts;
        END
        ELSE IF (is_enter = 1) THEN
        BEGIN
          IF (t_beg IS NULL) THEN t_beg = ts;
          inside = 1;
        END
        ELSE
        BEGIN
          -- An exit before the day's first entry ends no stay of this day.
          IF (t_beg IS NOT NULL) THEN t_end = ts;
          inside = 0;
        END
      END
    END
    total = fn_tabel_cell('W', s_worked, s_late, s_early, s_over, s_short);
    SUSPEND;
  END
END^

SET TERM ; ^

GRANT EXECUTE ON PROCEDURE pr_tabel_month TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_tabel_day TO PROCEDURE pr_tabel_month;
GRANT EXECUTE ON PROCEDURE pr_wt_day_plan TO PROCEDURE pr_tabel_month;
GRANT EXECUTE ON PROCEDURE pr_wt_plan TO PROCEDURE pr_tabel_month;
GRANT EXECUTE ON PROCEDURE pr_wt_schedule TO PROCEDURE pr_tabel_month;
GRANT EXECUTE ON PROCEDURE pr_wt_cycle TO PROCEDURE pr_tabel_month;
GRANT EXECUTE ON FUNCTION fn_tabel_cell TO PROCEDURE pr_tabel_month;
GRANT EXECUTE ON FUNCTION fn_wt_hms TO PROCEDURE pr_tabel_month;
GRANT SELECT ON urv_user TO PROCEDURE pr_tabel_month;
GRANT SELECT ON urv_zone TO PROCEDURE pr_tabel_month;
GRANT SELECT ON users TO PROCEDURE pr_tabel_month;
GRANT SELECT ON departments TO PROCEDURE pr_tabel_month;
GRANT SELECT ON wt_absence TO PROCEDURE pr_tabel_month;
GRANT SELECT ON event_log TO PROCEDURE pr_tabel_month;
GRANT SELECT ON zone_readers_ent TO PROCEDURE pr_tabel_month;
GRANT SELECT ON zone_readers_exit TO PROCEDURE pr_tabel_month;
