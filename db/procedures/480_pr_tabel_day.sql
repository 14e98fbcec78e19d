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

-- The plan of one employee's date: the cause of an excused absence covering
-- it ('K', 'B', 'H', 'W' as entered; null when none, and not looked up when
-- check_absence is 0), and the shift his schedule in force that day puts on
-- it: its start and end as timestamps (the end on the next day when it is not
-- after the start), the break and the lateness tolerance in seconds. No shift
-- (a day off, or no schedule in force): work_beg and work_end are null.
CREATE OR ALTER PROCEDURE pr_wt_day_plan (uid INTEGER, a_date DATE, check_absence SMALLINT)
RETURNS (cause CHAR(1), work_beg TIMESTAMP, work_end TIMESTAMP, dinner_sec INTEGER, dopusk_sec INTEGER)
AS
DECLARE exec_id INTEGER;
DECLARE begin_exec TIMESTAMP;
DECLARE cnt INTEGER;
DECLARE k INTEGER;
DECLARE b TIME;
DECLARE e TIME;
DECLARE dinner TIME;
DECLARE dopusk TIME;
DECLARE day_id INTEGER;
BEGIN
  cause = NULL;
  work_beg = NULL;
  work_end = NULL;
  dinner_sec = 0;
  dopusk_sec = 0;
  IF (check_absence <> 0) THEN
    SELECT FIRST 1 a.cause FROM wt_absence a
      WHERE a.user_id = :uid AND a.date_beg <= :a_date AND a.date_end >= :a_date AND a.rec_num > 0
      ORDER BY a.rec_num DESC
      INTO :cause;

  -- The schedule in force at the end of the day: the latest assignment that
  -- had begun by then (an assignment without a start counts from always).
  exec_id = NULL;
  SELECT FIRST 1 ue.exec_id, ue.begin_exec FROM user_exec ue
    WHERE ue.user_id = :uid AND (ue.begin_action < DATEADD(1 DAY TO :a_date) OR ue.begin_action IS NULL)
    ORDER BY ue.begin_action DESC NULLS LAST
    INTO :exec_id, :begin_exec;
  IF (exec_id IS NULL OR exec_id <= 0) THEN EXIT;

  cnt = NULL;
  SELECT m.mask_count, m.dopusk FROM workmask m WHERE m.exec_id = :exec_id INTO :cnt, :dopusk;
  IF (cnt IS NULL OR cnt < 1) THEN EXIT;
  -- Day 1 of the cycle is begin_exec (for a week-by-week schedule a Monday,
  -- 26.03.2012 by default).
  k = MOD(DATEDIFF(DAY FROM CAST(COALESCE(begin_exec, TIMESTAMP '2012-03-26 00:00:00') AS DATE) TO :a_date), cnt);
  IF (k < 0) THEN k = k + cnt;

  day_id = NULL;
  SELECT d.day_id FROM wm_days d WHERE d.exec_id = :exec_id AND d.day_num = :k + 1 INTO :day_id;
  IF (day_id IS NULL OR day_id <= 0) THEN EXIT;
  b = NULL;
  SELECT w.begin_work, w.end_work, w.dinner FROM workdays w WHERE w.day_id = :day_id INTO :b, :e, :dinner;
  IF (b IS NULL OR e IS NULL) THEN EXIT;

  work_beg = DATEADD(DATEDIFF(SECOND FROM TIME '00:00:00' TO b) SECOND TO CAST(a_date AS TIMESTAMP));
  work_end = DATEADD(DATEDIFF(SECOND FROM TIME '00:00:00' TO e) SECOND TO CAST(a_date AS TIMESTAMP));
  IF (e <= b) THEN work_end = DATEADD(1 DAY TO work_end);
  dinner_sec = COALESCE(DATEDIFF(SECOND FROM TIME '00:00:00' TO dinner), 0);
  dopusk_sec = COALESCE(DATEDIFF(SECOND FROM TIME '00:00:00' TO dopusk), 0);
END^

-- One day of a timesheet: its kind letter and its figures in seconds, from
-- the entry and the exit of the day's stay (either null when unknown) and
-- whether any pass was seen that day.
--   kind: 'K' business trip, 'B' sick leave, 'O' another excused absence
--   (vacation included), 'W' worked on a shift, 'P' absent from a shift,
--   'T' worked without a shift, 'H' day off; '' for a day still to come.
--   worked: the stay less the shift's break, null when the stay is unknown.
CREATE OR ALTER PROCEDURE pr_tabel_day (uid INTEGER, a_date DATE, t_enter TIMESTAMP, t_exit TIMESTAMP,
                                        has_pass SMALLINT, check_absence SMALLINT)
RETURNS (kind CHAR(1), worked INTEGER, late INTEGER, early INTEGER, over_time INTEGER, short_time INTEGER)
AS
DECLARE cause CHAR(1);
DECLARE work_beg TIMESTAMP;
DECLARE work_end TIMESTAMP;
DECLARE dinner_sec INTEGER;
DECLARE dopusk_sec INTEGER;
DECLARE norm INTEGER;
BEGIN
  worked = NULL;
  late = 0;
  early = 0;
  over_time = 0;
  short_time = 0;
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
  IF (kind IS NULL OR kind = '') THEN RETURN '';
  IF (kind = 'W') THEN
    RETURN 'W ' || COALESCE(fn_wt_hms(worked), '        ') || 'O' || fn_wt_hms(late) || 'U' ||
           fn_wt_hms(early) || 'P' || fn_wt_hms(over_time) || 'N' || fn_wt_hms(short_time);
  IF (kind = 'T') THEN
    RETURN 'T ' || COALESCE(fn_wt_hms(worked), '        ');
  RETURN kind || ' ';
END^

SET TERM ; ^

GRANT EXECUTE ON FUNCTION fn_wt_hms TO ROLE rorvex;
GRANT EXECUTE ON FUNCTION fn_tabel_cell TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_wt_day_plan TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_tabel_day TO ROLE rorvex;
GRANT EXECUTE ON FUNCTION fn_wt_hms TO FUNCTION fn_tabel_cell;
GRANT EXECUTE ON PROCEDURE pr_wt_day_plan TO PROCEDURE pr_tabel_day;
GRANT SELECT ON wt_absence TO PROCEDURE pr_wt_day_plan;
GRANT SELECT ON user_exec TO PROCEDURE pr_wt_day_plan;
GRANT SELECT ON workmask TO PROCEDURE pr_wt_day_plan;
GRANT SELECT ON wm_days TO PROCEDURE pr_wt_day_plan;
GRANT SELECT ON workdays TO PROCEDURE pr_wt_day_plan;
