-- The rows of the rights grids: one row per reader within the operator's
-- reader scope, with the token's (or the access profile's) values on it, or
-- the default row (no access, "круглосуточно") where it has none.
-- The zone-row layout (the _func procedures) gives a security controller's
-- reader (kind 2) eight rows, zone_num 1..8, and every other reader one row
-- with zone_num = its channel + 1; each zone row carries the reader's whole
-- ohr_flag, so that an editor can merge the zone bits back into one row.
--
-- Readers listed for a token: the readers in use of the controllers in
-- service, and every reader on which the token has a right, so that no right
-- is hidden from the operator who may withdraw it. For a profile: the readers
-- in use and every reader the profile names.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_rights_rows (
  src CHAR(1),                 -- 'T' a token's rights, 'P' a profile's rows
  owner_id INTEGER,
  level_reader VARCHAR(1),
  prof_id INTEGER,
  zone_rows SMALLINT,
  default_begin TIMESTAMP)
RETURNS (
  reader_id INTEGER,
  description VARCHAR(100),
  access_flag SMALLINT,
  schedule_flag SMALLINT,
  mask_flag CHAR(1),
  sched_id INTEGER,
  ctrl_id INTEGER,
  ctrl_name VARCHAR(100),
  state_id INTEGER,
  apb_flag CHAR(1),
  mask_name VARCHAR(128),
  exec_id INTEGER,
  begin_exec TIMESTAMP,
  ctrl_gr VARCHAR(2000),
  ohr_flag SMALLINT,
  modes INTEGER,
  flag CHAR(1),
  zone_num INTEGER)
AS
DECLARE rcn INTEGER;
DECLARE has_row SMALLINT;
DECLARE last_zone INTEGER;
BEGIN
  FOR SELECT r.reader_id, r.description, r.ctrl_id, c.ctrl_name, c.state_id,
             r.reader_code_number
      FROM readers r JOIN controllers c ON c.ctrl_id = r.ctrl_id
      WHERE r.reader_id > 0 AND c.ctrl_id > 0
        AND fn_in_reader_scope(c.ctrl_id, c.build_id, c.client_id, :level_reader, :prof_id) = 1
        AND (   (:src = 'T' AND ((UPPER(r.invisible) = 'N' AND UPPER(c.invisible) <> 'T')
                  OR EXISTS (SELECT 1 FROM access_rights a
                             WHERE a.reader_id = r.reader_id AND a.token_id = :owner_id)))
             OR (:src = 'P' AND (UPPER(r.invisible) = 'N'
                  OR EXISTS (SELECT 1 FROM access_profiles a
                             WHERE a.reader_id = r.reader_id AND a.profile_id = :owner_id))))
      INTO :reader_id, :description, :ctrl_id, :ctrl_name, :state_id, :rcn
  DO
  BEGIN
    has_row = 0;
    IF (src = 'T') THEN
    BEGIN
      SELECT a.access_flag, a.schedule_flag, a.apb_flag, a.exec_id, a.begin_exec,
             a.ohr_flag, a.modes, a.flag
      FROM access_rights a WHERE a.reader_id = :reader_id AND a.token_id = :owner_id
      INTO :access_flag, :schedule_flag, :apb_flag, :exec_id, :begin_exec,
           :ohr_flag, :modes, :flag;
      IF (ROW_COUNT > 0) THEN has_row = 1;
    END
    ELSE
    BEGIN
      SELECT a.access_flag, a.schedule_flag, a.apb_flag, a.exec_id, a.begin_exec,
             a.ohr_flag, a.modes
      FROM access_profiles a WHERE a.reader_id = :reader_id AND a.profile_id = :owner_id
      INTO :access_flag, :schedule_flag, :apb_flag, :exec_id, :begin_exec,
           :ohr_flag, :modes;
      IF (ROW_COUNT > 0) THEN has_row = 1;
      flag = 'N';
    END
    IF (has_row = 0) THEN
    BEGIN
      access_flag = 0;
      schedule_flag = 255;
      apb_flag = 'N';
      exec_id = 255;
      begin_exec = default_begin;
      ohr_flag = 0;
      modes = 0;
      flag = 'N';
    END
    SELECT mask_name, sched_id, mask_flag
    FROM pr_mask_name(:ctrl_id, :state_id, :schedule_flag, :exec_id)
    INTO :mask_name, :sched_id, :mask_flag;
    ctrl_gr = fn_ctrl_gr(ctrl_id);

    IF (zone_rows = 1 AND state_id = 2) THEN
    BEGIN
      zone_num = 1;
      last_zone = 8;
    END
    ELSE
    BEGIN
      zone_num = COALESCE(rcn, 0) + 1;
      last_zone = zone_num;
    END
    WHILE (zone_num <= last_zone) DO
    BEGIN
      SUSPEND;
      zone_num = zone_num + 1;
    END
  END
END^

-- A token's rights by its code (16 hex digits), zone-column layout.
CREATE OR ALTER PROCEDURE pr_get_access_rights (
  token_code VARCHAR(32), level_reader VARCHAR(1), prof_id INTEGER)
RETURNS (
  reader_id INTEGER, description VARCHAR(100), access_flag SMALLINT,
  schedule_flag SMALLINT, mask_flag CHAR(1), sched_id INTEGER, ctrl_id INTEGER,
  ctrl_name VARCHAR(100), state_id INTEGER, apb_flag CHAR(1), mask_name VARCHAR(128),
  exec_id INTEGER, begin_exec TIMESTAMP, ctrl_gr VARCHAR(2000), ohr_flag SMALLINT,
  modes INTEGER, flag CHAR(1))
AS
DECLARE token_id INTEGER;
BEGIN
  SELECT MAX(t.token_id) FROM tokens t
  WHERE t.token_code_number = UPPER(TRIM(:token_code))
  INTO :token_id;
  IF (token_id IS NULL) THEN EXIT;
  FOR SELECT reader_id, description, access_flag, schedule_flag, mask_flag, sched_id,
             ctrl_id, ctrl_name, state_id, apb_flag, mask_name, exec_id, begin_exec,
             ctrl_gr, ohr_flag, modes, flag
      FROM pr_rights_rows('T', :token_id, :level_reader, :prof_id, 0, NULL)
      INTO :reader_id, :description, :access_flag, :schedule_flag, :mask_flag, :sched_id,
           :ctrl_id, :ctrl_name, :state_id, :apb_flag, :mask_name, :exec_id, :begin_exec,
           :ctrl_gr, :ohr_flag, :modes, :flag
  DO
    SUSPEND;
END^

-- The same in the zone-row layout.
CREATE OR ALTER PROCEDURE pr_get_access_rights_func (
  token_code VARCHAR(32), level_reader VARCHAR(1), prof_id INTEGER)
RETURNS (
  reader_id INTEGER, description VARCHAR(100), access_flag SMALLINT,
  schedule_flag SMALLINT, mask_flag CHAR(1), sched_id INTEGER, ctrl_id INTEGER,
  ctrl_name VARCHAR(100), state_id INTEGER, apb_flag CHAR(1), mask_name VARCHAR(128),
  exec_id INTEGER, begin_exec TIMESTAMP, ctrl_gr VARCHAR(2000), ohr_flag SMALLINT,
  modes INTEGER, flag CHAR(1), zone_num INTEGER)
AS
DECLARE token_id INTEGER;
BEGIN
  SELECT MAX(t.token_id) FROM tokens t
  WHERE t.token_code_number = UPPER(TRIM(:token_code))
  INTO :token_id;
  IF (token_id IS NULL) THEN EXIT;
  FOR SELECT reader_id, description, access_flag, schedule_flag, mask_flag, sched_id,
             ctrl_id, ctrl_name, state_id, apb_flag, mask_name, exec_id, begin_exec,
             ctrl_gr, ohr_flag, modes, flag, zone_num
      FROM pr_rights_rows('T', :token_id, :level_reader, :prof_id, 1, TIMESTAMP '2012-03-26 00:00:00')
      INTO :reader_id, :description, :access_flag, :schedule_flag, :mask_flag, :sched_id,
           :ctrl_id, :ctrl_name, :state_id, :apb_flag, :mask_name, :exec_id, :begin_exec,
           :ctrl_gr, :ohr_flag, :modes, :flag, :zone_num
  DO
    SUSPEND;
END^

-- An access profile's rows, zone-column layout.
CREATE OR ALTER PROCEDURE pr_get_access_profiles (
  profile_id INTEGER, level_reader VARCHAR(1), prof_id INTEGER)
RETURNS (
  reader_id INTEGER, description VARCHAR(100), state_id INTEGER, access_flag SMALLINT,
  schedule_flag SMALLINT, mask_flag CHAR(1), exec_id INTEGER, begin_exec TIMESTAMP,
  ctrl_gr VARCHAR(2000), sched_id INTEGER, ctrl_id INTEGER, ctrl_name VARCHAR(100),
  apb_flag CHAR(1), mask_name VARCHAR(128), ohr_flag SMALLINT, modes INTEGER)
AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM profiles p WHERE p.profile_id = :profile_id)) THEN EXIT;
  FOR SELECT reader_id, description, state_id, access_flag, schedule_flag, mask_flag,
             exec_id, begin_exec, ctrl_gr, sched_id, ctrl_id, ctrl_name, apb_flag,
             mask_name, ohr_flag, modes
      FROM pr_rights_rows('P', :profile_id, :level_reader, :prof_id, 0, NULL)
      INTO :reader_id, :description, :state_id, :access_flag, :schedule_flag, :mask_flag,
           :exec_id, :begin_exec, :ctrl_gr, :sched_id, :ctrl_id, :ctrl_name, :apb_flag,
           :mask_name, :ohr_flag, :modes
  DO
    SUSPEND;
END^

-- The same in the zone-row layout; the *_old columns repeat the values (the
-- editors carry them and never use them).
CREATE OR ALTER PROCEDURE pr_get_access_profiles_func (
  profile_id INTEGER, level_reader VARCHAR(1), prof_id INTEGER)
RETURNS (
  reader_id INTEGER, description VARCHAR(100), state_id INTEGER, access_flag SMALLINT,
  schedule_flag SMALLINT, mask_flag CHAR(1), exec_id INTEGER, begin_exec TIMESTAMP,
  ctrl_gr VARCHAR(2000), sched_id INTEGER, ctrl_id INTEGER, ctrl_name VARCHAR(100),
  apb_flag CHAR(1), mask_name VARCHAR(128), ohr_flag SMALLINT, modes INTEGER,
  zone_num INTEGER, access_flag_old SMALLINT, schedule_flag_old SMALLINT,
  apb_flag_old CHAR(1))
AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM profiles p WHERE p.profile_id = :profile_id)) THEN EXIT;
  FOR SELECT reader_id, description, state_id, access_flag, schedule_flag, mask_flag,
             exec_id, begin_exec, ctrl_gr, sched_id, ctrl_id, ctrl_name, apb_flag,
             mask_name, ohr_flag, modes, zone_num
      FROM pr_rights_rows('P', :profile_id, :level_reader, :prof_id, 1, TIMESTAMP '2012-03-26 00:00:00')
      INTO :reader_id, :description, :state_id, :access_flag, :schedule_flag, :mask_flag,
           :exec_id, :begin_exec, :ctrl_gr, :sched_id, :ctrl_id, :ctrl_name, :apb_flag,
           :mask_name, :ohr_flag, :modes, :zone_num
  DO
  BEGIN
    access_flag_old = access_flag;
    schedule_flag_old = schedule_flag;
    apb_flag_old = apb_flag;
    SUSPEND;
  END
END^

SET TERM ; ^
