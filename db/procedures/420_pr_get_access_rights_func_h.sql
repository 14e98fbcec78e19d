-- A token's rights as they stood at a moment (the token archive), in the
-- zone-row layout: for every reader on which the token had a right then, its
-- latest version written at or before the moment, with the reader's and
-- controller's names as they stood then (today's when no version is that
-- old). The *_old columns hold the version before it (the same values when
-- there is none).

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_get_access_rights_func_h (token_id INTEGER, moment TIMESTAMP)
RETURNS (
  ctrl_id INTEGER, ctrl_name VARCHAR(100), state_id INTEGER, reader_id INTEGER,
  description VARCHAR(100), access_flag SMALLINT, schedule_flag SMALLINT,
  apb_flag CHAR(1), access_flag_old SMALLINT, schedule_flag_old SMALLINT,
  apb_flag_old CHAR(1), mask_flag CHAR(1), sched_id INTEGER, mask_name VARCHAR(128),
  exec_id INTEGER, begin_exec TIMESTAMP, oper_id INTEGER, ctrl_gr VARCHAR(2000),
  ohr_flag SMALLINT, modes INTEGER, zone_num INTEGER)
AS
DECLARE num INTEGER;
DECLARE rcn INTEGER;
DECLARE stamp TIMESTAMP;
DECLARE last_zone INTEGER;
BEGIN
  FOR SELECT DISTINCT h.reader_id FROM access_rights_h h
      WHERE h.token_id = :token_id AND h.date_record <= :moment
      INTO :reader_id
  DO
  BEGIN
    SELECT FIRST 1 h.rights_id_num, h.date_record, h.access_flag, h.schedule_flag,
           h.apb_flag, h.exec_id, h.begin_exec, h.oper_id, h.ohr_flag, h.modes
    FROM access_rights_h h
    WHERE h.token_id = :token_id AND h.reader_id = :reader_id AND h.date_record <= :moment
    ORDER BY h.date_record DESC, h.rights_id_num DESC
    INTO :num, :stamp, :access_flag, :schedule_flag, :apb_flag, :exec_id, :begin_exec,
         :oper_id, :ohr_flag, :modes;

    access_flag_old = access_flag;
    schedule_flag_old = schedule_flag;
    apb_flag_old = apb_flag;
    SELECT FIRST 1 h.access_flag, h.schedule_flag, h.apb_flag FROM access_rights_h h
    WHERE h.token_id = :token_id AND h.reader_id = :reader_id AND h.rights_id_num < :num
    ORDER BY h.date_record DESC, h.rights_id_num DESC
    INTO :access_flag_old, :schedule_flag_old, :apb_flag_old;

    description = NULL;
    ctrl_id = NULL;
    SELECT FIRST 1 r.description, r.ctrl_id, r.reader_code_number FROM readers_h r
    WHERE r.reader_id = :reader_id AND r.date_record <= :moment
    ORDER BY r.date_record DESC, r.reader_id_num DESC
    INTO :description, :ctrl_id, :rcn;
    IF (ctrl_id IS NULL) THEN
      SELECT r.description, r.ctrl_id, r.reader_code_number FROM readers r
      WHERE r.reader_id = :reader_id
      INTO :description, :ctrl_id, :rcn;

    ctrl_name = NULL;
    state_id = NULL;
    SELECT FIRST 1 c.ctrl_name, c.state_id FROM controllers_h c
    WHERE c.ctrl_id = :ctrl_id AND c.date_record <= :moment
    ORDER BY c.date_record DESC, c.ctrl_id_num DESC
    INTO :ctrl_name, :state_id;
    IF (state_id IS NULL) THEN
      SELECT c.ctrl_name, c.state_id FROM controllers c WHERE c.ctrl_id = :ctrl_id
      INTO :ctrl_name, :state_id;
    ctrl_id = COALESCE(ctrl_id, 0);
    state_id = COALESCE(state_id, 0);

    SELECT mask_name, sched_id, mask_flag
    FROM pr_mask_name(:ctrl_id, :state_id, :schedule_flag, :exec_id)
    INTO :mask_name, :sched_id, :mask_flag;
    ctrl_gr = fn_ctrl_gr(ctrl_id);

    IF (state_id = 2) THEN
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

SET TERM ; ^
