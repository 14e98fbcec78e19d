-- The timesheets' day: what an employee's schedule and absences ask of a
-- date, and what his passes of that date come to. The rules are written in
-- db/README.md ("Timesheets").

SET TERM ^ ;

-- A duration in seconds as hh:mm:ss; the hours run past 24 for a month's
-- total (176:00:00).
CREATE OR ALTER FUNCTION fn_wt_hms (secs BIGINT)
RETURNS VARCHAR(16)
AS
BEGIN
  IF (secs IS NULL) THEN RETURN NULL;
  IF (secs < 0) THEN secs = 0;
  -- LPAD would cut hours of three digits.
  RETURN IIF(secs < 36000, '0' || (secs / 3600), CAST(secs / 3600 AS VARCHAR(10))) || ':' || LPAD(MOD(secs, 3600) / 60, 2, '0') || ':' ||
         LPAD(MOD(secs, 60), 2, '0');
END^

-- The shifts of a schedule's cycle in one text, 15 characters a day of the
-- cycle: the start, the end and the break in seconds, five digits each
-- (99999 as the start of a day without a shift); its length and tolerance.
-- A timesheet reads it once for all the employees on that schedule.
CREATE OR ALTER PROCEDURE pr_wt_cycle (exec_id INTEGER)
RETURNS (cnt INTEGER, dopusk_sec INTEGER, cycle VARCHAR(240))
AS
DECLARE dopusk TIME;
DECLARE k INTEGER;
DECLARE day_num INTEGER;
DECLARE b TIME;
DECLARE e TIME;
DECLARE dinner TIME;
BEGIN
  cnt = NULL;
  dopusk_sec = 0;
  cycle = '';
  SELECT m.mask_count, m.dopusk FROM workmask m WHERE m.exec_id = :exec_id AND m.exec_id > 0 INTO :cnt, :dopusk;
  IF (cnt IS NULL OR cnt < 1) THEN
  BEGIN
    cnt = NULL;
    EXIT;
  END
  IF (cnt > 15) THEN cnt = 15;
  dopusk_sec = COALESCE(DATEDIFF(SECOND FROM TIME '00:00:00' TO dopusk), 0);
  k = 1;
  FOR SELECT d.day_num, w.begin_work, w.end_work, w.dinner FROM wm_days d
      LEFT JOIN workdays w ON w.day_id = d.day_id AND d.day_id > 0
      WHERE d.exec_id = :exec_id AND d.day_num BETWEEN 1 AND :cnt
      ORDER BY d.day_num
      INTO :day_num, :b, :e, :dinner
  DO
  BEGIN
    WHILE (k < day_num) DO
    BEGIN
      cycle = cycle || '999990000000000';
      k = k + 1;
    END
    IF (b IS NULL OR e IS NULL) THEN
      cycle = cycle || '999990000000000';
    ELSE
      cycle = cycle || LPAD(DATEDIFF(SECOND FROM TIME '00:00:00' TO b), 5, '0') ||
              LPAD(DATEDIFF(SECOND FROM TIME '00:00:00' TO e), 5, '0') ||
              LPAD(COALESCE(DATEDIFF(SECOND FROM TIME '00:00:00' TO dinner), 0), 5, '0');
    k = k + 1;
  END
  WHILE (k <= cnt) DO
  BEGIN
    cycle = cycle || '999990000000000';
    k = k + 1;
  END
END^

-- The plan of one employee's date on a schedule whose cycle is known (day 1
-- of the cycle on base): the cause of an excused absence covering the date
-- ('K', 'B', 'H', 'W' as entered; null when none, and not looked up when
-- check_absence is 0), and the shift of the day: its start and end as
-- timestamps (the end on the next day when it is not after the start), the
-- break and the tolerance in seconds. No shift (a day off, no schedule):
-- work_beg and work_end are null.
CREATE OR ALTER PROCEDURE pr_wt_plan (uid INTEGER, a_date DATE, check_absence SMALLINT, base DATE, cnt INTEGER,
                                      c_dopusk INTEGER, cycle VARCHAR(240))
RETURNS (cause CHAR(1), work_beg TIMESTAMP, work_end TIMESTAMP, dinner_sec INTEGER, dopusk_sec INTEGER)
AS
DECLARE k INTEGER;
DECLARE b INTEGER;
DECLARE e INTEGER;
BEGIN
  cause = NULL;
  work_beg = NULL;
  work_end = NULL;
  dinner_sec = 0;
  dopusk_sec = COALESCE(c_dopusk, 0);
  IF (check_absence <> 0) THEN
    SELECT FIRST 1 a.cause FROM wt_absence a
      WHERE a.user_id = :uid AND a.date_beg <= :a_date AND a.date_end >= :a_date AND a.rec_num > 0
      ORDER BY a.rec_num DESC
      INTO :cause;
  IF (cnt IS NULL OR cnt < 1) THEN EXIT;
  k = MOD(DATEDIFF(DAY FROM COALESCE(base, DATE '2012-03-26') TO a_date), cnt);
  IF (k < 0) THEN k = k + cnt;
  b = CAST(SUBSTRING(cycle FROM k * 15 + 1 FOR 5) AS INTEGER);
  IF (b IS NULL OR b >= 99999) THEN EXIT;
  e = CAST(SUBSTRING(cycle FROM k * 15 + 6 FOR 5) AS INTEGER);
  dinner_sec = CAST(SUBSTRING(cycle FROM k * 15 + 11 FOR 5) AS INTEGER);
  work_beg = DATEADD(b SECOND TO CAST(a_date AS TIMESTAMP));
  work_end = DATEADD(e SECOND TO CAST(a_date AS TIMESTAMP));
  IF (e <= b) THEN work_end = DATEADD(1 DAY TO work_end);
END^

-- The schedule assignment in force at the end of a date: the latest
-- user_exec row that had begun by then (a row without a start counts from
-- always); exec_id null when none. since: when it began (null: always).
CREATE OR ALTER PROCEDURE pr_wt_schedule (uid INTEGER, a_date DATE)
RETURNS (exec_id INTEGER, base DATE, since TIMESTAMP)
AS
DECLARE begin_exec TIMESTAMP;
BEGIN
  exec_id = NULL;
  base = NULL;
  since = NULL;
  SELECT FIRST 1 ue.exec_id, ue.begin_exec, ue.begin_action FROM user_exec ue
    WHERE ue.user_id = :uid AND (ue.begin_action < DATEADD(1 DAY TO :a_date) OR ue.begin_action IS NULL)
    ORDER BY ue.begin_action DESC NULLS LAST
    INTO :exec_id, :begin_exec, :since;
  -- Day 1 of the cycle: for a week-by-week schedule a Monday, 26.03.2012
  -- when none is given.
  base = CAST(COALESCE(begin_exec, TIMESTAMP '2012-03-26 00:00:00') AS DATE);
END^

-- The plan of one employee's date, everything looked up.
CREATE OR ALTER PROCEDURE pr_wt_day_plan (uid INTEGER, a_date DATE, check_absence SMALLINT)
RETURNS (cause CHAR(1), work_beg TIMESTAMP, work_end TIMESTAMP, dinner_sec INTEGER, dopusk_sec INTEGER)
AS
DECLARE exec_id INTEGER;
DECLARE base DATE;
DECLARE since TIMESTAMP;
DECLARE cnt INTEGER;
DECLARE c_dopusk INTEGER;
DECLARE cycle VARCHAR(240);
BEGIN
  EXECUTE PROCEDURE pr_wt_schedule (:uid, :a_date) RETURNING_VALUES :exec_id, :base, :since;
  cnt = NULL;
  IF (exec_id > 0) THEN
    EXECUTE PROCEDURE pr_wt_cycle (:exec_id) RETURNING_VALUES :cnt, :c_dopusk, :cycle;
  EXECUTE PROCEDURE pr_wt_plan (:uid, :a_date, :check_absence, :base, :cnt, :c_dopusk, :cycle)
    RETURNING_VALUES :cause, :work_beg, :work_end, :dinner_sec, :dopusk_sec;
END^

-- One day of a timesheet: its kind letter and its figures in seconds, from
-- the entry and the exit of the day's stay (either null when unknown) and
-- whether any pass was seen that day. The plan of the day comes from the
-- cycle given (cnt, c_dopusk, cycle from base) when `whole` is 1, the
-- employee's one schedule over the timesheet; else it is looked up.
--   kind: 'K' business trip, 'B' sick leave, 'O' another excused absence
--   (vacation included), 'W' worked on a shift, 'P' absent from a shift,
--   'T' worked without a shift, 'H' day off; '' for a day still to come.
--   worked: the stay less the shift's break, null when the stay is unknown.
CREATE OR ALTER PROCEDURE pr_tabel_day (uid INTEGER, a_date DATE, t_enter TIMESTAMP, t_exit TIMESTAMP,
                                        has_pass SMALLINT, check_absence SMALLINT, whole SMALLINT, base DATE,
                                        cnt INTEGER, c_dopusk INTEGER, cycle VARCHAR(240))
RETURNS (kind CHAR(1), worked INTEGER, late INTEGER, early INTEGER, over_time INTEGER, short_time INTEGER)
AS
DECLARE cause CHAR(1);
DECLARE work_beg TIMESTAMP;
DECLARE work_end TIMESTAMP;
DECLARE dinner_sec INTEGER;
DECLARE dopusk_sec INTEGER;
DECLARE norm INTEGER;
DECLARE k INTEGER;
DECLARE b INTEGER;
DECLARE e INTEGER;
BEGIN
  worked = NULL;
  late = 0;
  early = 0;
  over_time = 0;
  short_time = 0;
  IF (whole = 1) THEN
  BEGIN
    -- pr_wt_plan's reading of the cycle, written out here: this runs for
    -- every day of every employee.
    cause = NULL;
    work_beg = NULL;
    dinner_sec = 0;
    dopusk_sec = COALESCE(c_dopusk, 0);
    IF (check_absence <> 0) THEN
      SELECT FIRST 1 a.cause FROM wt_absence a
        WHERE a.user_id = :uid AND a.date_beg <= :a_date AND a.date_end >= :a_date AND a.rec_num > 0
        ORDER BY a.rec_num DESC
        INTO :cause;
    IF (cnt > 0) THEN
    BEGIN
      k = MOD(DATEDIFF(DAY FROM COALESCE(base, DATE '2012-03-26') TO a_date), cnt);
      IF (k < 0) THEN k = k + cnt;
      b = CAST(SUBSTRING(cycle FROM k * 15 + 1 FOR 5) AS INTEGER);
      IF (b < 99999) THEN
      BEGIN
        e = CAST(SUBSTRING(cycle FROM k * 15 + 6 FOR 5) AS INTEGER);
        dinner_sec = CAST(SUBSTRING(cycle FROM k * 15 + 11 FOR 5) AS INTEGER);
        work_beg = DATEADD(b SECOND TO CAST(a_date AS TIMESTAMP));
        work_end = DATEADD(e SECOND TO CAST(a_date AS TIMESTAMP));
        IF (e <= b) THEN work_end = DATEADD(1 DAY TO work_end);
      END
    END
  END
  ELSE
    EXECUTE PROCEDURE pr_wt_day_plan (:uid, :a_date, :check_absence)
      RETURNING_VALUES :cause, :work_beg, :work_end, :dinner_sec, :dopusk_sec;

  IF (cause IS NOT NULL) THEN
  BEGIN
    kind = DECODE(cause, 'K', 'K', 'B', 'B', 'O');
    EXIT;
  END
  IF (a_date > CURRENT_DATE) THEN
  BEGIN
    kind = '';
    EXIT;
  END
  IF (t_exit IS NOT NULL AND t_enter IS NOT NULL AND t_exit < t_enter) THEN t_exit = NULL;

  IF (work_beg IS NULL) THEN
  BEGIN
    IF (has_pass = 0) THEN
      kind = 'H';
    ELSE
    BEGIN
      kind = 'T';
      IF (t_enter IS NOT NULL AND t_exit IS NOT NULL) THEN
        worked = DATEDIFF(SECOND FROM t_enter TO t_exit);
    END
    EXIT;
  END

  IF (has_pass = 0) THEN
  BEGIN
    kind = 'P';
    EXIT;
  END
  kind = 'W';
  IF (t_enter IS NOT NULL) THEN
  BEGIN
    late = DATEDIFF(SECOND FROM work_beg TO t_enter);
    IF (late <= dopusk_sec) THEN late = 0;
  END
  IF (t_enter IS NULL OR t_exit IS NULL) THEN EXIT;

  worked = DATEDIFF(SECOND FROM t_enter TO t_exit) - dinner_sec;
  IF (worked < 0) THEN worked = 0;
  early = DATEDIFF(SECOND FROM t_exit TO work_end);
  IF (early < 0) THEN early = 0;
  norm = DATEDIFF(SECOND FROM work_beg TO work_end) - dinner_sec;
  IF (norm < 0) THEN norm = 0;
  IF (worked > norm) THEN over_time = worked - norm;
  ELSE short_time = norm - worked;
END^

-- The cell text of a day or of a total: the kind letter, a blank, then for
-- 'W' the worked time, 'O' the lateness, 'U' the early leaving, 'P' the
-- overtime and 'N' the shortfall; for 'T' the worked time alone. An unknown
-- worked time is eight blanks.
CREATE OR ALTER FUNCTION fn_tabel_cell (kind CHAR(1), worked BIGINT, late BIGINT, early BIGINT,
                                        over_time BIGINT, short_time BIGINT)
RETURNS VARCHAR(64)
AS
BEGIN
  -- A day's durations are under 24 hours and read as a time of day, which
  -- costs a fraction of a call of fn_wt_hms for each (this runs for every
  -- day of every employee); a month's total takes fn_wt_hms.
  IF (kind IS NULL OR kind = '') THEN RETURN '';
  IF (kind = 'W') THEN
    RETURN 'W ' ||
      COALESCE(IIF(worked < 86400, SUBSTRING(CAST(DATEADD(worked SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8),
                   fn_wt_hms(worked)), '        ') ||
      'O' || IIF(late < 86400, SUBSTRING(CAST(DATEADD(late SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8),
                 fn_wt_hms(late)) ||
      'U' || IIF(early < 86400, SUBSTRING(CAST(DATEADD(early SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8),
                 fn_wt_hms(early)) ||
      'P' || IIF(over_time < 86400,
                 SUBSTRING(CAST(DATEADD(over_time SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8),
                 fn_wt_hms(over_time)) ||
      'N' || IIF(short_time < 86400,
                 SUBSTRING(CAST(DATEADD(short_time SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8),
                 fn_wt_hms(short_time));
  IF (kind = 'T') THEN
    RETURN 'T ' ||
      COALESCE(IIF(worked < 86400, SUBSTRING(CAST(DATEADD(worked SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8),
                   fn_wt_hms(worked)), '        ');
  RETURN kind || ' ';
END^

SET TERM ; ^

GRANT EXECUTE ON FUNCTION fn_wt_hms TO ROLE rorvex;
GRANT EXECUTE ON FUNCTION fn_tabel_cell TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_wt_cycle TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_wt_plan TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_wt_schedule TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_wt_day_plan TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_tabel_day TO ROLE rorvex;
GRANT EXECUTE ON FUNCTION fn_wt_hms TO FUNCTION fn_tabel_cell;
GRANT EXECUTE ON PROCEDURE pr_wt_schedule TO PROCEDURE pr_wt_day_plan;
GRANT EXECUTE ON PROCEDURE pr_wt_cycle TO PROCEDURE pr_wt_day_plan;
GRANT EXECUTE ON PROCEDURE pr_wt_plan TO PROCEDURE pr_wt_day_plan;
GRANT SELECT ON wt_absence TO PROCEDURE pr_tabel_day;
GRANT EXECUTE ON PROCEDURE pr_wt_day_plan TO PROCEDURE pr_tabel_day;
GRANT SELECT ON wt_absence TO PROCEDURE pr_wt_plan;
GRANT SELECT ON user_exec TO PROCEDURE pr_wt_schedule;
GRANT SELECT ON workmask TO PROCEDURE pr_wt_cycle;
GRANT SELECT ON wm_days TO PROCEDURE pr_wt_cycle;
GRANT SELECT ON workdays TO PROCEDURE pr_wt_cycle;
