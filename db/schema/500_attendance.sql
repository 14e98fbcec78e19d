-- Time and attendance: work shifts, shift schedules, their assignment to
-- employees, excused absences and the work sets of the reports.

-- Work shifts. Row 0 is the day off ("Выходной"), which every schedule uses.
-- dinner is the length of the break as a time of day (1:30:00 = 90 minutes).
CREATE TABLE workdays (
  day_id        INTEGER NOT NULL,
  name          VARCHAR(100),
  begin_work    TIME,
  end_work      TIME,
  dinner        TIME,
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_workdays PRIMARY KEY (day_id)
);

-- Shift schedules: a cycle of mask_count days. exec_id 1..253 is also the
-- schedule's number in the controllers; 0 (never) and 255 (always) are
-- reserved by the rights and have no row. dopusk is the lateness tolerance.
CREATE TABLE workmask (
  exec_id       INTEGER NOT NULL,
  mask_count    SMALLINT DEFAULT 7 NOT NULL,
  name          VARCHAR(100),
  notes         VARCHAR(255),
  dopusk        TIME,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_workmask PRIMARY KEY (exec_id)
);

-- The shift of each day of a schedule's cycle (day_num 1..mask_count).
CREATE TABLE wm_days (
  exec_id       INTEGER NOT NULL,
  day_num       SMALLINT NOT NULL,
  day_id        INTEGER DEFAULT 0 NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_wm_days PRIMARY KEY (exec_id, day_num)
);
CREATE INDEX i_wm_days_day ON wm_days (day_id);

-- Shift schedules of an employee over time: the row in force is the one with
-- the latest begin_action not after now. begin_exec is day 1 of the cycle
-- (26.03.2012, a Monday, for a week-by-week schedule). The employee editor
-- writes new rows with user_id 0 and sets the owner when it saves.
CREATE TABLE user_exec (
  user_exec_num INTEGER NOT NULL,
  user_id       INTEGER DEFAULT 0 NOT NULL,
  exec_id       INTEGER DEFAULT 0 NOT NULL,
  begin_exec    TIMESTAMP,
  begin_action  TIMESTAMP,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_user_exec PRIMARY KEY (user_exec_num)
);
CREATE INDEX i_user_exec_user ON user_exec (user_id, begin_action);
CREATE INDEX i_user_exec_exec ON user_exec (exec_id);

-- Absences with a valid reason: H vacation, B sick leave, K business trip,
-- W other (with a note).
CREATE TABLE wt_absence (
  rec_num       INTEGER NOT NULL,
  date_beg      DATE,
  date_end      DATE,
  user_id       INTEGER DEFAULT 0 NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  cause         CHAR(1),
  note          VARCHAR(255),
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_wt_absence PRIMARY KEY (rec_num)
);
CREATE INDEX i_wt_absence_user ON wt_absence (user_id, date_beg);
CREATE INDEX i_wt_absence_beg ON wt_absence (date_beg);
CREATE INDEX i_wt_absence_end ON wt_absence (date_end);

-- Work sets of one report run: the employees and the zones it covers, under
-- a run id from others_id_gen. The report window removes its rows afterwards.
CREATE TABLE urv_user (
  id            INTEGER NOT NULL,
  user_id       INTEGER NOT NULL,
  CONSTRAINT pk_urv_user PRIMARY KEY (id, user_id)
);

CREATE TABLE urv_zone (
  id            INTEGER NOT NULL,
  zone_id       INTEGER NOT NULL,
  CONSTRAINT pk_urv_zone PRIMARY KEY (id, zone_id)
);
