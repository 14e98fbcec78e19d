-- The attendance reports: pr_urv_simple (first entry and last exit of each
-- day), pr_urv (stays in chosen zones, with summary rows) and
-- pr_make_zone_passes (the single zone passes). The employees of a run are
-- the urv_user rows of its id, the zones the urv_zone rows of theirs; the
-- rules of the calculation are written down in db/README.md.
--
-- Durations are texts "hh:mm:ss" (hours may pass 24 in the summary rows, which
-- a TIME cannot hold); moments are timestamps, the shift's times TIME values
-- with 00:00:00 for a day without a shift.
--
-- The figures of a day, in seconds, worked out in place in both reports (a
-- call of a procedure per day cost more than the figures themselves).
-- worked is the time the day counts as worked (the stay of the basic
-- report, the presence in the zones of the extended one), in_graf the part
-- of it inside the shift. Lateness counts from the shift's start once the
-- arrival passes the schedule's tolerance; early leaving is the part of the
-- shift after the last exit; a shortfall is the part of the shift not
-- worked, overtime the worked time outside it. On an excused day nothing is
-- owed; without a shift all worked time is overtime. The _d figures take
-- the break off the worked time, the shift and the time inside it.

SET TERM ^ ;

-- Seconds as "hh:mm:ss", the hours as many digits as they need. The
-- reports call it for a day of 24 hours or more only: a shorter one is
-- written through a TIME, which costs a fraction of a function call.
CREATE OR ALTER FUNCTION fn_urv_hms (secs BIGINT)
RETURNS VARCHAR(16)
AS
BEGIN
  IF (secs IS NULL OR secs < 0) THEN secs = 0;
  RETURN IIF(secs < 36000, LPAD(CAST(secs / 3600 AS VARCHAR(10)), 2, '0'), CAST(secs / 3600 AS VARCHAR(10))) || ':' ||
         LPAD(CAST(MOD(secs, 3600) / 60 AS VARCHAR(2)), 2, '0') || ':' ||
         LPAD(CAST(MOD(secs, 60) AS VARCHAR(2)), 2, '0');
END^

-- The days from d1 to d2 of one employee with the shift of each: the
-- schedule in force that day (the user_exec row with the latest begin_action
-- not after the day), the day of its cycle counted from begin_exec, that
-- day's shift. has_shift 0 for a day off or an employee without a schedule.
-- A shift whose end is not after its start ends on the next day. excused is
-- the cause letter of an excused absence covering the day, else NULL. The
-- schedule and the absence are read again only when the days pass them, and
-- a schedule's cycle is read once into a text, 15 digits a day (start, end
-- and break in seconds; 99999 as the start of a day without a shift), so
-- that a day costs no look-up. A cycle too long for the text is looked up
-- day by day.
CREATE OR ALTER PROCEDURE pr_urv_shifts (user_id INTEGER, d1 DATE, d2 DATE)
RETURNS (a_date DATE, has_shift SMALLINT, begin_work TIME, end_work TIME, dinner TIME,
         shift_b TIMESTAMP, shift_f TIMESTAMP, dinner_s INTEGER, dopusk_s INTEGER,
         excused CHAR(1))
AS
DECLARE exec_id INTEGER;
DECLARE begin_exec DATE;
DECLARE cnt INTEGER;
DECLARE dopusk TIME;
DECLARE k INTEGER;
DECLARE day_id INTEGER;
DECLARE next_sched DATE;
DECLARE abs_beg DATE;
DECLARE abs_end DATE;
DECLARE abs_cause CHAR(1);
DECLARE cyc VARCHAR(7500);
DECLARE cyc_exec INTEGER;
DECLARE day_num INTEGER;
DECLARE b INTEGER;
DECLARE e INTEGER;
DECLARE dn INTEGER;
DECLARE dop INTEGER;
BEGIN
  a_date = d1;
  next_sched = d1;
  abs_end = d1 - 1;
  cyc_exec = NULL;
  WHILE (a_date <= d2) DO
  BEGIN
    IF (a_date >= next_sched) THEN
    BEGIN
      exec_id = NULL;
      begin_exec = NULL;
      cnt = NULL;
      dopusk = NULL;
      SELECT FIRST 1 ue.exec_id, CAST(ue.begin_exec AS DATE) FROM user_exec ue
      WHERE ue.user_id = :user_id AND ue.begin_action < :a_date + 1
      ORDER BY ue.begin_action DESC
      INTO :exec_id, :begin_exec;
      IF (exec_id IS NOT NULL) THEN
        SELECT wm.mask_count, wm.dopusk FROM workmask wm WHERE wm.exec_id = :exec_id INTO :cnt, :dopusk;
      next_sched = NULL;
      SELECT MIN(CAST(ue.begin_action AS DATE)) FROM user_exec ue
      WHERE ue.user_id = :user_id AND ue.begin_action >= :a_date + 1
      INTO :next_sched;
      next_sched = COALESCE(next_sched, d2 + 1);
      dop = COALESCE(DATEDIFF(SECOND FROM TIME '00:00:00' TO dopusk), 0);
      IF (COALESCE(cnt, 0) > 0 AND cnt <= 500 AND exec_id IS DISTINCT FROM cyc_exec) THEN
      BEGIN
        cyc = '';
        k = 1;
        FOR SELECT w.day_num, d.begin_work, d.end_work, COALESCE(d.dinner, TIME '00:00:00')
            FROM wm_days w JOIN workdays d ON d.day_id = w.day_id
            WHERE w.exec_id = :exec_id AND w.day_num BETWEEN 1 AND :cnt AND w.day_id > 0
              AND d.begin_work IS NOT NULL AND d.end_work IS NOT NULL
            ORDER BY w.day_num
            INTO :day_num, :begin_work, :end_work, :dinner
        DO
        BEGIN
          WHILE (k < day_num) DO
          BEGIN
            cyc = cyc || '999990000000000';
            k = k + 1;
          END
          cyc = cyc || LPAD(DATEDIFF(SECOND FROM TIME '00:00:00' TO begin_work), 5, '0') ||
                LPAD(DATEDIFF(SECOND FROM TIME '00:00:00' TO end_work), 5, '0') ||
                LPAD(DATEDIFF(SECOND FROM TIME '00:00:00' TO dinner), 5, '0');
          k = k + 1;
        END
        WHILE (k <= cnt) DO
        BEGIN
          cyc = cyc || '999990000000000';
          k = k + 1;
        END
        cyc_exec = exec_id;
      END
    END
    IF (a_date > abs_end) THEN
    BEGIN
      abs_beg = NULL;
      abs_cause = NULL;
      SELECT FIRST 1 a.date_beg, a.date_end, a.cause FROM wt_absence a
      WHERE a.user_id = :user_id AND a.rec_num > 0 AND a.date_end >= :a_date
      ORDER BY a.date_beg
      INTO :abs_beg, :abs_end, :abs_cause;
      IF (abs_beg IS NULL) THEN
      BEGIN
        abs_beg = d2 + 1;
        abs_end = d2 + 1;
      END
    END
    excused = IIF(abs_beg <= a_date AND a_date <= abs_end, abs_cause, NULL);
    has_shift = 0;
    begin_work = TIME '00:00:00';
    end_work = TIME '00:00:00';
    dinner = TIME '00:00:00';
    shift_b = NULL;
    shift_f = NULL;
    dinner_s = 0;
    dopusk_s = 0;
    IF (COALESCE(cnt, 0) > 0) THEN
    BEGIN
      k = MOD(a_date - COALESCE(begin_exec, a_date), cnt);
      IF (k < 0) THEN k = k + cnt;
      IF (cnt <= 500) THEN
      BEGIN
        b = CAST(SUBSTRING(cyc FROM k * 15 + 1 FOR 5) AS INTEGER);
        IF (b < 99999) THEN
        BEGIN
          e = CAST(SUBSTRING(cyc FROM k * 15 + 6 FOR 5) AS INTEGER);
          dn = CAST(SUBSTRING(cyc FROM k * 15 + 11 FOR 5) AS INTEGER);
          has_shift = 1;
          begin_work = DATEADD(b SECOND TO TIME '00:00:00');
          end_work = DATEADD(e SECOND TO TIME '00:00:00');
          dinner = DATEADD(dn SECOND TO TIME '00:00:00');
          dinner_s = dn;
        END
      END
      ELSE
      BEGIN
        day_id = NULL;
        SELECT w.day_id, d.begin_work, d.end_work, COALESCE(d.dinner, TIME '00:00:00')
        FROM wm_days w JOIN workdays d ON d.day_id = w.day_id
        WHERE w.exec_id = :exec_id AND w.day_num = :k + 1
        INTO :day_id, :begin_work, :end_work, :dinner;
        IF (COALESCE(day_id, 0) > 0 AND begin_work IS NOT NULL AND end_work IS NOT NULL) THEN
        BEGIN
          has_shift = 1;
          dinner_s = DATEDIFF(SECOND FROM TIME '00:00:00' TO dinner);
        END
        ELSE
        BEGIN
          begin_work = TIME '00:00:00';
          end_work = TIME '00:00:00';
          dinner = TIME '00:00:00';
        END
      END
      IF (has_shift = 1) THEN
      BEGIN
        dopusk_s = dop;
        shift_b = a_date + begin_work;
        shift_f = a_date + end_work;
        IF (end_work <= begin_work) THEN shift_f = DATEADD(1 DAY TO shift_f);
      END
    END
    SUSPEND;
    a_date = a_date + 1;
  END
END^

-- Basic report: one row per employee and day that has passes or a shift.
-- The first pass of a day is its entry, the last its exit. With midnight 'Y'
-- a day whose passes leave the employee inside (an odd number of them) is
-- closed by the next day's first pass, when that pass comes before noon and
-- before the next day's own shift begins (less the tolerance); that pass
-- then no longer counts for the next day.
CREATE OR ALTER PROCEDURE pr_urv_simple (
  run_id INTEGER, date_from VARCHAR(30), date_to VARCHAR(30), midnight VARCHAR(1))
RETURNS (
  a_date DATE, user_name VARCHAR(120), time_enter TIMESTAMP, time_exit TIMESTAMP,
  s_time_stay VARCHAR(16), dep_name VARCHAR(100),
  description_enter VARCHAR(100), description_exit VARCHAR(100),
  ctrl_name_enter VARCHAR(100), ctrl_name_exit VARCHAR(100),
  begin_work TIME, end_work TIME, s_time_work VARCHAR(16), dinner TIME,
  in_graf VARCHAR(16), opozd VARCHAR(16), uhod VARCHAR(16), pere VARCHAR(16), nedo VARCHAR(16),
  s_time_stay_d VARCHAR(16), s_time_work_d VARCHAR(16), in_graf_d VARCHAR(16),
  pere_d VARCHAR(16), nedo_d VARCHAR(16),
  user_id INTEGER, reader_enter INTEGER, reader_exit INTEGER, absence CHAR(1))
AS
DECLARE t1 TIMESTAMP;
DECLARE t2 TIMESTAMP;
DECLARE d1 DATE;
DECLARE d2 DATE;
DECLARE dd DATE;
DECLARE kind SMALLINT;
DECLARE ev_date TIMESTAMP;
DECLARE ev_id BIGINT;
DECLARE ev_reader INTEGER;
DECLARE skip_id BIGINT;
-- the day being collected (p_) and the day just reached (c_)
DECLARE p_date DATE;
DECLARE p_shift SMALLINT;
DECLARE p_bw TIME;
DECLARE p_ew TIME;
DECLARE p_dn TIME;
DECLARE p_b TIMESTAMP;
DECLARE p_f TIMESTAMP;
DECLARE p_dinner INTEGER;
DECLARE p_dopusk INTEGER;
DECLARE p_exc CHAR(1);
DECLARE p_cnt INTEGER;
DECLARE p_first TIMESTAMP;
DECLARE p_first_r INTEGER;
DECLARE p_last TIMESTAMP;
DECLARE p_last_r INTEGER;
DECLARE c_shift SMALLINT;
DECLARE c_bw TIME;
DECLARE c_ew TIME;
DECLARE c_dn TIME;
DECLARE c_b TIMESTAMP;
DECLARE c_f TIMESTAMP;
DECLARE c_dinner INTEGER;
DECLARE c_dopusk INTEGER;
DECLARE c_exc CHAR(1);
DECLARE n_date TIMESTAMP;
DECLARE n_id BIGINT;
DECLARE n_reader INTEGER;
DECLARE stay INTEGER;
DECLARE ig INTEGER;
DECLARE f_work INTEGER;
DECLARE f_opozd INTEGER;
DECLARE f_uhod INTEGER;
DECLARE f_pere INTEGER;
DECLARE f_nedo INTEGER;
DECLARE f_stay_d INTEGER;
DECLARE f_work_d INTEGER;
DECLARE f_ig_d INTEGER;
DECLARE f_pere_d INTEGER;
DECLARE f_nedo_d INTEGER;
DECLARE ce_id INTEGER;
DECLARE ce_desc VARCHAR(100);
DECLARE ce_ctrl VARCHAR(100);
DECLARE cx_id INTEGER;
DECLARE cx_desc VARCHAR(100);
DECLARE cx_ctrl VARCHAR(100);
DECLARE ev_ok SMALLINT;
DECLARE w_secs INTEGER;
DECLARE w_text VARCHAR(16);
DECLARE wd_secs INTEGER;
DECLARE wd_text VARCHAR(16);
-- The days of the period (and one more, which closes the last) and the
-- passes, both in time order: each day's passes follow its day.
DECLARE cs CURSOR FOR (SELECT s.a_date, s.has_shift, s.begin_work, s.end_work, s.dinner, s.shift_b, s.shift_f, s.dinner_s, s.dopusk_s, s.excused
                       FROM pr_urv_shifts(:user_id, :d1, :d2 + 1) s);
DECLARE ce CURSOR FOR (SELECT e.event_date, e.log_id, e.reader_id FROM event_log e
                       WHERE e.user_id = :user_id AND e.event_date >= :t1 AND e.event_date <= :t2
                         AND e.event_code + 0 IN (1, 2, 3, 4, 5, 33, 34)
                       ORDER BY e.event_date);
BEGIN
  t1 = CAST(date_from AS TIMESTAMP);
  t2 = CAST(date_to AS TIMESTAMP);
  d1 = CAST(t1 AS DATE);
  d2 = CAST(t2 AS DATE);
  ce_id = NULL;
  cx_id = NULL;
  FOR SELECT uu.user_id,
             TRIM(COALESCE(u.user_fam, '') || ' ' || COALESCE(u.user_name, '') || ' ' || COALESCE(u.user_sname, '')),
             COALESCE(dp.dep_name, '')
      FROM urv_user uu
      JOIN users u ON u.user_id = uu.user_id
      LEFT JOIN departments dp ON dp.dep_id = u.dep_id
      WHERE uu.id = :run_id
      ORDER BY 2, 1
      INTO :user_id, :user_name, :dep_name
  DO
  BEGIN
    p_date = NULL;
    skip_id = -1;
    OPEN cs;
    OPEN ce;
    FETCH ce INTO :ev_date, :ev_id, :ev_reader;
    ev_ok = ROW_COUNT;
    WHILE (1 = 1) DO
    BEGIN
      FETCH cs INTO :dd, :c_shift, :c_bw, :c_ew, :c_dn, :c_b, :c_f, :c_dinner, :c_dopusk, :c_exc;
      IF (ROW_COUNT = 0) THEN LEAVE;
        IF (p_date IS NOT NULL) THEN
        BEGIN
          IF (UPPER(midnight) = 'Y' AND MOD(p_cnt, 2) = 1) THEN
          BEGIN
            n_date = NULL;
            SELECT FIRST 1 e.event_date, e.log_id, e.reader_id FROM event_log e
            WHERE e.user_id = :user_id AND e.event_date >= :p_date + 1
              AND e.event_date < DATEADD(12 HOUR TO CAST(:p_date + 1 AS TIMESTAMP))
              AND e.event_code + 0 IN (1, 2, 3, 4, 5, 33, 34)
            PLAN (E INDEX (I_EVENT_USER_DATE))
            ORDER BY e.event_date, e.log_id
            INTO :n_date, :n_id, :n_reader;
            IF (n_date IS NOT NULL AND (c_shift = 0 OR c_ew <= c_bw
                OR n_date < DATEADD(-c_dopusk SECOND TO c_b))) THEN
            BEGIN
              p_cnt = p_cnt + 1;
              p_last = n_date;
              p_last_r = n_reader;
              skip_id = n_id;
            END
          END
          IF (p_cnt > 0 OR p_shift = 1) THEN
          BEGIN
            a_date = p_date;
            time_enter = p_first;
            reader_enter = p_first_r;
            time_exit = NULL;
            reader_exit = NULL;
            stay = 0;
            IF (p_cnt >= 2) THEN
            BEGIN
              time_exit = p_last;
              reader_exit = p_last_r;
              stay = DATEDIFF(SECOND FROM p_first TO p_last);
            END
            ig = 0;
            IF (p_shift = 1 AND time_enter IS NOT NULL AND time_exit IS NOT NULL AND MINVALUE(time_exit, p_f) > MAXVALUE(time_enter, p_b)) THEN
              ig = DATEDIFF(SECOND FROM MAXVALUE(time_enter, p_b) TO MINVALUE(time_exit, p_f));
            -- the day's figures (see the head of this file)
            f_work = 0;
            f_opozd = 0;
            f_uhod = 0;
            f_nedo = 0;
            IF (p_shift = 1) THEN
            BEGIN
              f_work = DATEDIFF(SECOND FROM p_b TO p_f);
              IF (p_exc IS NULL) THEN
              BEGIN
                IF (time_enter IS NOT NULL AND time_enter > DATEADD(p_dopusk SECOND TO p_b)) THEN
                  f_opozd = DATEDIFF(SECOND FROM p_b TO MINVALUE(time_enter, p_f));
                IF (time_exit IS NOT NULL AND time_exit < p_f) THEN
                  f_uhod = DATEDIFF(SECOND FROM MAXVALUE(time_exit, p_b) TO p_f);
                f_nedo = MAXVALUE(0, f_work - ig);
              END
            END
            ELSE
              p_dinner = 0;
            f_pere = MAXVALUE(0, stay - ig);
            f_stay_d = MAXVALUE(0, stay - p_dinner);
            f_work_d = MAXVALUE(0, f_work - p_dinner);
            f_ig_d = MAXVALUE(0, ig - p_dinner);
            f_pere_d = MAXVALUE(0, f_stay_d - f_ig_d);
            f_nedo_d = 0;
            IF (p_shift = 1 AND p_exc IS NULL) THEN f_nedo_d = MAXVALUE(0, f_work_d - f_ig_d);
            -- People keep to their doors: the names of the last entry and
            -- exit readers are kept.
            IF (reader_enter IS DISTINCT FROM ce_id) THEN
            BEGIN
              ce_desc = NULL;
              ce_ctrl = NULL;
              SELECT r.description, c.ctrl_name FROM readers r LEFT JOIN controllers c ON c.ctrl_id = r.ctrl_id
              WHERE r.reader_id = :reader_enter INTO :ce_desc, :ce_ctrl;
              ce_id = reader_enter;
            END
            IF (reader_exit IS DISTINCT FROM cx_id) THEN
            BEGIN
              cx_desc = NULL;
              cx_ctrl = NULL;
              SELECT r.description, c.ctrl_name FROM readers r LEFT JOIN controllers c ON c.ctrl_id = r.ctrl_id
              WHERE r.reader_id = :reader_exit INTO :cx_desc, :cx_ctrl;
              cx_id = reader_exit;
            END
            description_enter = ce_desc;
            ctrl_name_enter = ce_ctrl;
            description_exit = cx_desc;
            ctrl_name_exit = cx_ctrl;
            begin_work = p_bw;
            end_work = p_ew;
            dinner = p_dn;
            absence = p_exc;
            s_time_stay = IIF(stay = 0, '00:00:00', IIF(stay < 86400, SUBSTRING(CAST(DATEADD(stay SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(stay)));
            -- A figure equal to one already written takes its text: the shift's
            -- length is the same day after day, and the time inside the shift of a
            -- day present throughout is the shift's length.
            IF (f_work IS DISTINCT FROM w_secs) THEN
            BEGIN
              w_secs = f_work;
              w_text = IIF(f_work = 0, '00:00:00', IIF(f_work < 86400, SUBSTRING(CAST(DATEADD(f_work SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_work)));
            END
            s_time_work = w_text;
            in_graf = IIF(ig = f_work, s_time_work, IIF(ig = 0, '00:00:00', IIF(ig < 86400, SUBSTRING(CAST(DATEADD(ig SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(ig))));
            opozd = IIF(f_opozd = 0, '00:00:00', IIF(f_opozd < 86400, SUBSTRING(CAST(DATEADD(f_opozd SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_opozd)));
            uhod = IIF(f_uhod = 0, '00:00:00', IIF(f_uhod < 86400, SUBSTRING(CAST(DATEADD(f_uhod SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_uhod)));
            pere = IIF(f_pere = stay, s_time_stay, IIF(f_pere = 0, '00:00:00', IIF(f_pere < 86400, SUBSTRING(CAST(DATEADD(f_pere SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_pere))));
            nedo = IIF(f_nedo = 0, '00:00:00', IIF(f_nedo < 86400, SUBSTRING(CAST(DATEADD(f_nedo SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_nedo)));
            s_time_stay_d = IIF(f_stay_d = stay, s_time_stay, IIF(f_stay_d = 0, '00:00:00', IIF(f_stay_d < 86400, SUBSTRING(CAST(DATEADD(f_stay_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_stay_d))));
            IF (f_work_d IS DISTINCT FROM wd_secs) THEN
            BEGIN
              wd_secs = f_work_d;
              wd_text = IIF(f_work_d = 0, '00:00:00', IIF(f_work_d < 86400, SUBSTRING(CAST(DATEADD(f_work_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_work_d)));
            END
            s_time_work_d = wd_text;
            in_graf_d = IIF(f_ig_d = f_work_d, s_time_work_d, IIF(f_ig_d = 0, '00:00:00', IIF(f_ig_d < 86400, SUBSTRING(CAST(DATEADD(f_ig_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_ig_d))));
            pere_d = IIF(f_pere_d = f_stay_d, s_time_stay_d, IIF(f_pere_d = 0, '00:00:00', IIF(f_pere_d < 86400, SUBSTRING(CAST(DATEADD(f_pere_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_pere_d))));
            nedo_d = IIF(f_nedo_d = 0, '00:00:00', IIF(f_nedo_d < 86400, SUBSTRING(CAST(DATEADD(f_nedo_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_nedo_d)));
            SUSPEND;
          END
        END
        p_date = dd;
        p_shift = c_shift;
        p_bw = c_bw;
        p_ew = c_ew;
        p_dn = c_dn;
        p_b = c_b;
        p_f = c_f;
        p_dinner = c_dinner;
        p_dopusk = c_dopusk;
        p_exc = c_exc;
        p_cnt = 0;
        p_first = NULL;
        p_first_r = NULL;
        p_last = NULL;
        p_last_r = NULL;
      WHILE (ev_ok = 1 AND ev_date < dd + 1) DO
      BEGIN
        IF (ev_id <> skip_id) THEN
        BEGIN
          p_cnt = p_cnt + 1;
          IF (p_cnt = 1) THEN
          BEGIN
            p_first = ev_date;
            p_first_r = ev_reader;
          END
          p_last = ev_date;
          p_last_r = ev_reader;
        END
        FETCH ce INTO :ev_date, :ev_id, :ev_reader;
        ev_ok = ROW_COUNT;
      END
    END
    CLOSE ce;
    CLOSE cs;
  END
END^

-- The zone stays of one employee in time order: an entry through an entry
-- reader of a zone of the run opens a stay, an exit through an exit reader
-- closes it (a reader that is both counts as an entry). An entry while a stay
-- is open leaves that stay without an exit; an exit with no stay open stands
-- alone; with limit_h above 0 a stay longer than that many hours is taken as
-- a forgotten exit: the entry and the exit stand alone. A stay belongs to the
-- day of its entry.
CREATE OR ALTER PROCEDURE pr_urv_visits (
  user_id INTEGER, zone_run INTEGER, t1 TIMESTAMP, t2 TIMESTAMP, limit_h INTEGER)
RETURNS (a_date DATE, time_enter TIMESTAMP, time_exit TIMESTAMP, reader_enter INTEGER, reader_exit INTEGER)
AS
DECLARE ev_date TIMESTAMP;
DECLARE ev_reader INTEGER;
DECLARE is_entry SMALLINT;
DECLARE open_t TIMESTAMP;
DECLARE open_r INTEGER;
DECLARE r1 INTEGER;
DECLARE k1 SMALLINT;
DECLARE r2 INTEGER;
DECLARE k2 SMALLINT;
BEGIN
  open_t = NULL;
  open_r = NULL;
  r1 = NULL;
  r2 = NULL;
  FOR SELECT e.event_date, e.reader_id
      FROM event_log e
      WHERE e.user_id = :user_id AND e.event_date >= :t1 AND e.event_date <= :t2
        AND e.event_code + 0 IN (1, 2, 3, 4, 5, 33, 34)
      PLAN (E INDEX (I_EVENT_USER_DATE))
      ORDER BY e.event_date, e.log_id
      INTO :ev_date, :ev_reader
  DO
  BEGIN
    -- A person goes through a door or two: the kinds of the last two
    -- readers are kept (1 entry, 0 exit, -1 neither).
    IF (ev_reader = r1) THEN is_entry = k1;
    ELSE IF (ev_reader = r2) THEN is_entry = k2;
    ELSE
    BEGIN
      is_entry = IIF(EXISTS (SELECT 1 FROM zone_readers_ent z JOIN urv_zone uz ON uz.zone_id = z.zone_id
                             WHERE z.reader_enter = :ev_reader AND uz.id = :zone_run), 1,
                     IIF(EXISTS (SELECT 1 FROM zone_readers_exit z JOIN urv_zone uz ON uz.zone_id = z.zone_id
                                 WHERE z.reader_exit = :ev_reader AND uz.id = :zone_run), 0, -1));
      r2 = r1;
      k2 = k1;
      r1 = ev_reader;
      k1 = is_entry;
    END
    IF (is_entry = 1) THEN
    BEGIN
      IF (open_t IS NOT NULL) THEN
      BEGIN
        a_date = CAST(open_t AS DATE);
        time_enter = open_t;
        reader_enter = open_r;
        time_exit = NULL;
        reader_exit = NULL;
        SUSPEND;
      END
      open_t = ev_date;
      open_r = ev_reader;
    END
    ELSE IF (is_entry = 0) THEN
    BEGIN
      IF (open_t IS NOT NULL AND (COALESCE(limit_h, 0) <= 0
          OR DATEDIFF(SECOND FROM open_t TO ev_date) <= limit_h * 3600)) THEN
      BEGIN
        a_date = CAST(open_t AS DATE);
        time_enter = open_t;
        reader_enter = open_r;
        time_exit = ev_date;
        reader_exit = ev_reader;
        SUSPEND;
      END
      ELSE
      BEGIN
        IF (open_t IS NOT NULL) THEN
        BEGIN
          a_date = CAST(open_t AS DATE);
          time_enter = open_t;
          reader_enter = open_r;
          time_exit = NULL;
          reader_exit = NULL;
          SUSPEND;
        END
        a_date = CAST(ev_date AS DATE);
        time_enter = NULL;
        reader_enter = NULL;
        time_exit = ev_date;
        reader_exit = ev_reader;
        SUSPEND;
      END
      open_t = NULL;
      open_r = NULL;
    END
  END
  IF (open_t IS NOT NULL) THEN
  BEGIN
    a_date = CAST(open_t AS DATE);
    time_enter = open_t;
    reader_enter = open_r;
    time_exit = NULL;
    reader_exit = NULL;
    SUSPEND;
  END
END^

-- The zone passes of the run's employees, numbered within each day.
CREATE OR ALTER PROCEDURE pr_make_zone_passes (
  user_run INTEGER, zone_run INTEGER, date_from VARCHAR(30), date_to VARCHAR(30))
RETURNS (a_date DATE, time_enter TIMESTAMP, time_exit TIMESTAMP,
         reader_enter INTEGER, reader_exit INTEGER, user_id INTEGER, num INTEGER)
AS
DECLARE t1 TIMESTAMP;
DECLARE t2 TIMESTAMP;
DECLARE last_date DATE;
BEGIN
  t1 = CAST(date_from AS TIMESTAMP);
  t2 = CAST(date_to AS TIMESTAMP);
  FOR SELECT uu.user_id FROM urv_user uu WHERE uu.id = :user_run ORDER BY 1 INTO :user_id
  DO
  BEGIN
    last_date = NULL;
    num = 0;
    FOR SELECT v.a_date, v.time_enter, v.time_exit, v.reader_enter, v.reader_exit
        FROM pr_urv_visits(:user_id, :zone_run, :t1, :t2, 0) v
        INTO :a_date, :time_enter, :time_exit, :reader_enter, :reader_exit
    DO
    BEGIN
      IF (last_date IS DISTINCT FROM a_date) THEN num = 0;
      last_date = a_date;
      num = num + 1;
      SUSPEND;
    END
  END
END^

-- Extended report, its durations in seconds: per employee a row for each
-- day with zone stays or a shift (SUMSTR 'n', nn 1, 2 ...), then one summary
-- row (SUMSTR 'y') adding up the durations. The entry is the day's first
-- entry into a chosen zone, the exit its last exit; presence is the time
-- inside the zones, absence the rest of the span between them.
-- s_time_stay_ab is the presence from the shift's start on (all of it on a
-- day without a shift). pr_urv gives the same rows with the durations as
-- texts; a client that shows them writes the texts itself and saves the
-- procedure two fifths of its time.
CREATE OR ALTER PROCEDURE pr_urv_secs (
  user_run INTEGER, zone_run INTEGER, date_from VARCHAR(30), date_to VARCHAR(30), limit_h INTEGER)
RETURNS (
  user_id INTEGER, user_name VARCHAR(120), nn INTEGER, sumstr CHAR(1),
  a_date DATE, time_enter TIMESTAMP, time_exit TIMESTAMP,
  s_time_stay BIGINT, s_time_absence BIGINT, s_time_presence BIGINT,
  reader_enter INTEGER, reader_exit INTEGER,
  begin_work TIME, end_work TIME, s_time_work BIGINT, s_time_stay_ab BIGINT, dinner TIME,
  in_graf BIGINT, opozd BIGINT, uhod BIGINT, pere BIGINT, nedo BIGINT,
  s_time_stay_d BIGINT, s_time_work_d BIGINT, in_graf_d BIGINT,
  pere_d BIGINT, nedo_d BIGINT, s_time_stay_ab_d BIGINT, absence CHAR(1))
AS
DECLARE t1 TIMESTAMP;
DECLARE t2 TIMESTAMP;
DECLARE d1 DATE;
DECLARE d2 DATE;
DECLARE dd DATE;
DECLARE kind SMALLINT;
DECLARE v_in TIMESTAMP;
DECLARE v_out TIMESTAMP;
DECLARE v_rin INTEGER;
DECLARE v_rout INTEGER;
DECLARE p_date DATE;
DECLARE p_shift SMALLINT;
DECLARE p_bw TIME;
DECLARE p_ew TIME;
DECLARE p_dn TIME;
DECLARE p_b TIMESTAMP;
DECLARE p_f TIMESTAMP;
DECLARE p_dinner INTEGER;
DECLARE p_dopusk INTEGER;
DECLARE p_exc CHAR(1);
DECLARE p_cnt INTEGER;
DECLARE p_first TIMESTAMP;
DECLARE p_first_r INTEGER;
DECLARE p_last TIMESTAMP;
DECLARE p_last_r INTEGER;
DECLARE p_pres INTEGER;
DECLARE p_ig INTEGER;
DECLARE p_ab INTEGER;
DECLARE stay INTEGER;
DECLARE f_work INTEGER;
DECLARE f_opozd INTEGER;
DECLARE f_uhod INTEGER;
DECLARE f_pere INTEGER;
DECLARE f_nedo INTEGER;
DECLARE f_pres_d INTEGER;
DECLARE f_work_d INTEGER;
DECLARE f_ig_d INTEGER;
DECLARE f_pere_d INTEGER;
DECLARE f_nedo_d INTEGER;
DECLARE s_stay BIGINT;
DECLARE s_abs BIGINT;
DECLARE s_pres BIGINT;
DECLARE s_work BIGINT;
DECLARE s_ab BIGINT;
DECLARE s_ig BIGINT;
DECLARE s_opozd BIGINT;
DECLARE s_uhod BIGINT;
DECLARE s_pere BIGINT;
DECLARE s_nedo BIGINT;
DECLARE s_stay_d BIGINT;
DECLARE s_work_d BIGINT;
DECLARE s_ig_d BIGINT;
DECLARE s_pere_d BIGINT;
DECLARE s_nedo_d BIGINT;
DECLARE s_ab_d BIGINT;
DECLARE c_shift SMALLINT;
DECLARE c_bw TIME;
DECLARE c_ew TIME;
DECLARE c_dn TIME;
DECLARE c_b TIMESTAMP;
DECLARE c_f TIMESTAMP;
DECLARE c_dinner INTEGER;
DECLARE c_dopusk INTEGER;
DECLARE c_exc CHAR(1);
DECLARE v_ok SMALLINT;
DECLARE x_abs INTEGER;
DECLARE x_stay_d INTEGER;
DECLARE x_ab_d INTEGER;
DECLARE v_date DATE;
-- The days of the period (and one more, which closes the last) and the
-- stays, both in time order: each day's stays follow its day.
DECLARE cs CURSOR FOR (SELECT s.a_date, s.has_shift, s.begin_work, s.end_work, s.dinner, s.shift_b, s.shift_f, s.dinner_s, s.dopusk_s, s.excused
                       FROM pr_urv_shifts(:user_id, :d1, :d2 + 1) s);
DECLARE cv CURSOR FOR (SELECT v.a_date, v.time_enter, v.time_exit, v.reader_enter, v.reader_exit
                       FROM pr_urv_visits(:user_id, :zone_run, :t1, :t2, :limit_h) v);
BEGIN
  t1 = CAST(date_from AS TIMESTAMP);
  t2 = CAST(date_to AS TIMESTAMP);
  d1 = CAST(t1 AS DATE);
  d2 = CAST(t2 AS DATE);
  FOR SELECT uu.user_id,
             TRIM(COALESCE(u.user_fam, '') || ' ' || COALESCE(u.user_name, '') || ' ' || COALESCE(u.user_sname, ''))
      FROM urv_user uu
      JOIN users u ON u.user_id = uu.user_id
      WHERE uu.id = :user_run
      ORDER BY 2, 1
      INTO :user_id, :user_name
  DO
  BEGIN
    p_date = NULL;
    nn = 0;
    s_stay = 0; s_abs = 0; s_pres = 0; s_work = 0; s_ab = 0; s_ig = 0; s_opozd = 0; s_uhod = 0;
    s_pere = 0; s_nedo = 0; s_stay_d = 0; s_work_d = 0; s_ig_d = 0; s_pere_d = 0; s_nedo_d = 0; s_ab_d = 0;
    OPEN cs;
    OPEN cv;
    FETCH cv INTO :v_date, :v_in, :v_out, :v_rin, :v_rout;
    v_ok = ROW_COUNT;
    WHILE (1 = 1) DO
    BEGIN
      FETCH cs INTO :dd, :c_shift, :c_bw, :c_ew, :c_dn, :c_b, :c_f, :c_dinner, :c_dopusk, :c_exc;
      IF (ROW_COUNT = 0) THEN LEAVE;
        IF (p_date IS NOT NULL AND (p_cnt > 0 OR p_shift = 1)) THEN
        BEGIN
          nn = nn + 1;
          sumstr = 'n';
          a_date = p_date;
          time_enter = p_first;
          reader_enter = p_first_r;
          time_exit = p_last;
          reader_exit = p_last_r;
          stay = 0;
          IF (p_first IS NOT NULL AND p_last IS NOT NULL AND p_last > p_first) THEN
            stay = DATEDIFF(SECOND FROM p_first TO p_last);
          -- the day's figures (see the head of this file)
          f_work = 0;
          f_opozd = 0;
          f_uhod = 0;
          f_nedo = 0;
          IF (p_shift = 1) THEN
          BEGIN
            f_work = DATEDIFF(SECOND FROM p_b TO p_f);
            IF (p_exc IS NULL) THEN
            BEGIN
              IF (p_first IS NOT NULL AND p_first > DATEADD(p_dopusk SECOND TO p_b)) THEN
                f_opozd = DATEDIFF(SECOND FROM p_b TO MINVALUE(p_first, p_f));
              IF (p_last IS NOT NULL AND p_last < p_f) THEN
                f_uhod = DATEDIFF(SECOND FROM MAXVALUE(p_last, p_b) TO p_f);
              f_nedo = MAXVALUE(0, f_work - p_ig);
            END
          END
          ELSE
            p_dinner = 0;
          f_pere = MAXVALUE(0, p_pres - p_ig);
          f_pres_d = MAXVALUE(0, p_pres - p_dinner);
          f_work_d = MAXVALUE(0, f_work - p_dinner);
          f_ig_d = MAXVALUE(0, p_ig - p_dinner);
          f_pere_d = MAXVALUE(0, f_pres_d - f_ig_d);
          f_nedo_d = 0;
          IF (p_shift = 1 AND p_exc IS NULL) THEN f_nedo_d = MAXVALUE(0, f_work_d - f_ig_d);
          begin_work = p_bw;
          end_work = p_ew;
          dinner = p_dn;
          absence = p_exc;
          x_abs = MAXVALUE(0, stay - p_pres);
          x_stay_d = MAXVALUE(0, stay - p_dinner);
          x_ab_d = MAXVALUE(0, p_ab - p_dinner);
          s_time_stay = stay;
          s_time_absence = x_abs;
          s_time_presence = p_pres;
          s_time_work = f_work;
          s_time_stay_ab = p_ab;
          in_graf = p_ig;
          opozd = f_opozd;
          uhod = f_uhod;
          pere = f_pere;
          nedo = f_nedo;
          s_time_stay_d = x_stay_d;
          s_time_work_d = f_work_d;
          in_graf_d = f_ig_d;
          pere_d = f_pere_d;
          nedo_d = f_nedo_d;
          s_time_stay_ab_d = x_ab_d;
          s_stay = s_stay + stay;
          s_abs = s_abs + x_abs;
          s_pres = s_pres + p_pres;
          s_work = s_work + f_work;
          s_ab = s_ab + p_ab;
          s_ig = s_ig + p_ig;
          s_opozd = s_opozd + f_opozd;
          s_uhod = s_uhod + f_uhod;
          s_pere = s_pere + f_pere;
          s_nedo = s_nedo + f_nedo;
          s_stay_d = s_stay_d + x_stay_d;
          s_work_d = s_work_d + f_work_d;
          s_ig_d = s_ig_d + f_ig_d;
          s_pere_d = s_pere_d + f_pere_d;
          s_nedo_d = s_nedo_d + f_nedo_d;
          s_ab_d = s_ab_d + x_ab_d;
          SUSPEND;
        END
        IF (dd > d2) THEN
        BEGIN
          IF (nn > 0) THEN
          BEGIN
            nn = nn + 1;
            sumstr = 'y';
            a_date = NULL;
            time_enter = NULL;
            time_exit = NULL;
            reader_enter = NULL;
            reader_exit = NULL;
            begin_work = NULL;
            end_work = NULL;
            dinner = NULL;
            absence = NULL;
            s_time_stay = s_stay;
            s_time_absence = s_abs;
            s_time_presence = s_pres;
            s_time_work = s_work;
            s_time_stay_ab = s_ab;
            in_graf = s_ig;
            opozd = s_opozd;
            uhod = s_uhod;
            pere = s_pere;
            nedo = s_nedo;
            s_time_stay_d = s_stay_d;
            s_time_work_d = s_work_d;
            in_graf_d = s_ig_d;
            pere_d = s_pere_d;
            nedo_d = s_nedo_d;
            s_time_stay_ab_d = s_ab_d;
            SUSPEND;
          END
        END
        ELSE
        BEGIN
          p_shift = c_shift;
          p_bw = c_bw;
          p_ew = c_ew;
          p_dn = c_dn;
          p_b = c_b;
          p_f = c_f;
          p_dinner = c_dinner;
          p_dopusk = c_dopusk;
          p_exc = c_exc;
          p_date = dd;
          p_cnt = 0;
          p_first = NULL;
          p_first_r = NULL;
          p_last = NULL;
          p_last_r = NULL;
          p_pres = 0;
          p_ig = 0;
          p_ab = 0;
        END
      WHILE (v_ok = 1 AND v_date <= dd) DO
      BEGIN
        p_cnt = p_cnt + 1;
        IF (v_in IS NOT NULL AND p_first IS NULL) THEN
        BEGIN
          p_first = v_in;
          p_first_r = v_rin;
        END
        IF (v_out IS NOT NULL AND (p_last IS NULL OR v_out >= p_last)) THEN
        BEGIN
          p_last = v_out;
          p_last_r = v_rout;
        END
        IF (v_in IS NOT NULL AND v_out IS NOT NULL) THEN
        BEGIN
          p_pres = p_pres + DATEDIFF(SECOND FROM v_in TO v_out);
          IF (p_shift = 1) THEN
          BEGIN
            -- the stay inside the shift, and from the shift's start on
            IF (MINVALUE(v_out, p_f) > MAXVALUE(v_in, p_b)) THEN
              p_ig = p_ig + DATEDIFF(SECOND FROM MAXVALUE(v_in, p_b) TO MINVALUE(v_out, p_f));
            IF (v_out > p_b) THEN
              p_ab = p_ab + DATEDIFF(SECOND FROM MAXVALUE(v_in, p_b) TO v_out);
          END
          ELSE
            p_ab = p_ab + DATEDIFF(SECOND FROM v_in TO v_out);
        END
        FETCH cv INTO :v_date, :v_in, :v_out, :v_rin, :v_rout;
        v_ok = ROW_COUNT;
      END
    END
    CLOSE cv;
    CLOSE cs;
  END
END^

-- Extended report: the rows of pr_urv_secs with the durations written as
-- texts.
CREATE OR ALTER PROCEDURE pr_urv (
  user_run INTEGER, zone_run INTEGER, date_from VARCHAR(30), date_to VARCHAR(30), limit_h INTEGER)
RETURNS (
  user_id INTEGER, user_name VARCHAR(120), nn INTEGER, sumstr CHAR(1),
  a_date DATE, time_enter TIMESTAMP, time_exit TIMESTAMP,
  s_time_stay VARCHAR(16), s_time_absence VARCHAR(16), s_time_presence VARCHAR(16),
  reader_enter INTEGER, reader_exit INTEGER,
  begin_work TIME, end_work TIME, s_time_work VARCHAR(16), s_time_stay_ab VARCHAR(16), dinner TIME,
  in_graf VARCHAR(16), opozd VARCHAR(16), uhod VARCHAR(16), pere VARCHAR(16), nedo VARCHAR(16),
  s_time_stay_d VARCHAR(16), s_time_work_d VARCHAR(16), in_graf_d VARCHAR(16),
  pere_d VARCHAR(16), nedo_d VARCHAR(16), s_time_stay_ab_d VARCHAR(16), absence CHAR(1))
AS
DECLARE stay BIGINT;
DECLARE x_abs BIGINT;
DECLARE p_pres BIGINT;
DECLARE f_work BIGINT;
DECLARE p_ab BIGINT;
DECLARE p_ig BIGINT;
DECLARE f_opozd BIGINT;
DECLARE f_uhod BIGINT;
DECLARE f_pere BIGINT;
DECLARE f_nedo BIGINT;
DECLARE x_stay_d BIGINT;
DECLARE f_work_d BIGINT;
DECLARE f_ig_d BIGINT;
DECLARE f_pere_d BIGINT;
DECLARE f_nedo_d BIGINT;
DECLARE x_ab_d BIGINT;
DECLARE w_secs BIGINT;
DECLARE w_text VARCHAR(16);
DECLARE wd_secs BIGINT;
DECLARE wd_text VARCHAR(16);
BEGIN
  FOR SELECT s.user_id, s.user_name, s.nn, s.sumstr, s.a_date, s.time_enter, s.time_exit,
             s.s_time_stay, s.s_time_absence, s.s_time_presence, s.reader_enter, s.reader_exit,
             s.begin_work, s.end_work, s.s_time_work, s.s_time_stay_ab, s.dinner,
             s.in_graf, s.opozd, s.uhod, s.pere, s.nedo, s.s_time_stay_d, s.s_time_work_d, s.in_graf_d,
             s.pere_d, s.nedo_d, s.s_time_stay_ab_d, s.absence
      FROM pr_urv_secs(:user_run, :zone_run, :date_from, :date_to, :limit_h) s
      INTO :user_id, :user_name, :nn, :sumstr, :a_date, :time_enter, :time_exit,
           :stay, :x_abs, :p_pres, :reader_enter, :reader_exit,
           :begin_work, :end_work, :f_work, :p_ab, :dinner,
           :p_ig, :f_opozd, :f_uhod, :f_pere, :f_nedo, :x_stay_d, :f_work_d, :f_ig_d,
           :f_pere_d, :f_nedo_d, :x_ab_d, :absence
  DO
  BEGIN
    IF (sumstr = 'y') THEN
    BEGIN
      -- the totals may pass 24 hours
      s_time_stay = fn_urv_hms(stay);
      s_time_absence = fn_urv_hms(x_abs);
      s_time_presence = fn_urv_hms(p_pres);
      s_time_work = fn_urv_hms(f_work);
      s_time_stay_ab = fn_urv_hms(p_ab);
      in_graf = fn_urv_hms(p_ig);
      opozd = fn_urv_hms(f_opozd);
      uhod = fn_urv_hms(f_uhod);
      pere = fn_urv_hms(f_pere);
      nedo = fn_urv_hms(f_nedo);
      s_time_stay_d = fn_urv_hms(x_stay_d);
      s_time_work_d = fn_urv_hms(f_work_d);
      in_graf_d = fn_urv_hms(f_ig_d);
      pere_d = fn_urv_hms(f_pere_d);
      nedo_d = fn_urv_hms(f_nedo_d);
      s_time_stay_ab_d = fn_urv_hms(x_ab_d);
    END
    ELSE
    BEGIN
      s_time_stay = IIF(stay = 0, '00:00:00', IIF(stay < 86400, SUBSTRING(CAST(DATEADD(stay SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(stay)));
      s_time_presence = IIF(p_pres = 0, '00:00:00', IIF(p_pres < 86400, SUBSTRING(CAST(DATEADD(p_pres SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(p_pres)));
      s_time_absence = IIF(x_abs = 0, '00:00:00', IIF(x_abs < 86400, SUBSTRING(CAST(DATEADD(x_abs SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(x_abs)));
      -- A figure equal to one already written takes its text (see the
      -- basic report).
      IF (f_work IS DISTINCT FROM w_secs) THEN
      BEGIN
        w_secs = f_work;
        w_text = IIF(f_work = 0, '00:00:00', IIF(f_work < 86400, SUBSTRING(CAST(DATEADD(f_work SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_work)));
      END
      s_time_work = w_text;
      s_time_stay_ab = IIF(p_ab = p_pres, s_time_presence, IIF(p_ab = 0, '00:00:00', IIF(p_ab < 86400, SUBSTRING(CAST(DATEADD(p_ab SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(p_ab))));
      in_graf = IIF(p_ig = f_work, s_time_work, IIF(p_ig = 0, '00:00:00', IIF(p_ig < 86400, SUBSTRING(CAST(DATEADD(p_ig SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(p_ig))));
      opozd = IIF(f_opozd = 0, '00:00:00', IIF(f_opozd < 86400, SUBSTRING(CAST(DATEADD(f_opozd SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_opozd)));
      uhod = IIF(f_uhod = 0, '00:00:00', IIF(f_uhod < 86400, SUBSTRING(CAST(DATEADD(f_uhod SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_uhod)));
      pere = IIF(f_pere = p_pres, s_time_presence, IIF(f_pere = 0, '00:00:00', IIF(f_pere < 86400, SUBSTRING(CAST(DATEADD(f_pere SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_pere))));
      nedo = IIF(f_nedo = 0, '00:00:00', IIF(f_nedo < 86400, SUBSTRING(CAST(DATEADD(f_nedo SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_nedo)));
      s_time_stay_d = IIF(x_stay_d = stay, s_time_stay, IIF(x_stay_d = 0, '00:00:00', IIF(x_stay_d < 86400, SUBSTRING(CAST(DATEADD(x_stay_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(x_stay_d))));
      IF (f_work_d IS DISTINCT FROM wd_secs) THEN
      BEGIN
        wd_secs = f_work_d;
        wd_text = IIF(f_work_d = 0, '00:00:00', IIF(f_work_d < 86400, SUBSTRING(CAST(DATEADD(f_work_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_work_d)));
      END
      s_time_work_d = wd_text;
      in_graf_d = IIF(f_ig_d = f_work_d, s_time_work_d, IIF(f_ig_d = 0, '00:00:00', IIF(f_ig_d < 86400, SUBSTRING(CAST(DATEADD(f_ig_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_ig_d))));
      pere_d = IIF(f_pere_d = 0, '00:00:00', IIF(f_pere_d < 86400, SUBSTRING(CAST(DATEADD(f_pere_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_pere_d)));
      nedo_d = IIF(f_nedo_d = 0, '00:00:00', IIF(f_nedo_d < 86400, SUBSTRING(CAST(DATEADD(f_nedo_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(f_nedo_d)));
      s_time_stay_ab_d = IIF(x_ab_d = p_ab, s_time_stay_ab, IIF(x_ab_d = 0, '00:00:00', IIF(x_ab_d < 86400, SUBSTRING(CAST(DATEADD(x_ab_d SECOND TO TIME '00:00:00') AS VARCHAR(13)) FROM 1 FOR 8), fn_urv_hms(x_ab_d))));
    END
    SUSPEND;
  END
END^

SET TERM ; ^

GRANT EXECUTE ON PROCEDURE pr_urv_simple TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_urv TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_urv_secs TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_make_zone_passes TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_urv_shifts TO ROLE rorvex;
GRANT EXECUTE ON PROCEDURE pr_urv_visits TO ROLE rorvex;
GRANT EXECUTE ON FUNCTION fn_urv_hms TO ROLE rorvex;

GRANT SELECT ON user_exec TO PROCEDURE pr_urv_shifts;
GRANT SELECT ON workmask TO PROCEDURE pr_urv_shifts;
GRANT SELECT ON wm_days TO PROCEDURE pr_urv_shifts;
GRANT SELECT ON workdays TO PROCEDURE pr_urv_shifts;
GRANT SELECT ON wt_absence TO PROCEDURE pr_urv_shifts;

GRANT SELECT ON urv_user TO PROCEDURE pr_urv_simple;
GRANT SELECT ON users TO PROCEDURE pr_urv_simple;
GRANT SELECT ON departments TO PROCEDURE pr_urv_simple;
GRANT SELECT ON event_log TO PROCEDURE pr_urv_simple;
GRANT SELECT ON readers TO PROCEDURE pr_urv_simple;
GRANT SELECT ON controllers TO PROCEDURE pr_urv_simple;
GRANT EXECUTE ON PROCEDURE pr_urv_shifts TO PROCEDURE pr_urv_simple;
GRANT EXECUTE ON FUNCTION fn_urv_hms TO PROCEDURE pr_urv_simple;

GRANT SELECT ON event_log TO PROCEDURE pr_urv_visits;
GRANT SELECT ON zone_readers_ent TO PROCEDURE pr_urv_visits;
GRANT SELECT ON zone_readers_exit TO PROCEDURE pr_urv_visits;
GRANT SELECT ON urv_zone TO PROCEDURE pr_urv_visits;

GRANT SELECT ON urv_user TO PROCEDURE pr_make_zone_passes;
GRANT EXECUTE ON PROCEDURE pr_urv_visits TO PROCEDURE pr_make_zone_passes;

GRANT SELECT ON urv_user TO PROCEDURE pr_urv_secs;
GRANT SELECT ON users TO PROCEDURE pr_urv_secs;
GRANT EXECUTE ON PROCEDURE pr_urv_visits TO PROCEDURE pr_urv_secs;
GRANT EXECUTE ON PROCEDURE pr_urv_shifts TO PROCEDURE pr_urv_secs;
GRANT EXECUTE ON PROCEDURE pr_urv_secs TO PROCEDURE pr_urv;
GRANT EXECUTE ON FUNCTION fn_urv_hms TO PROCEDURE pr_urv;
