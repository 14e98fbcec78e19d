-- Helpers of the rights grids: the operator's reader scope, the controller's
-- groups and the name of a row's schedule.

SET TERM ^ ;

-- 1 when a controller is within a privilege profile's reader scope:
-- 'A' everything, 'B' the profile's buildings, 'C' its lines, 'R' its
-- controllers (rows of oper_readers). An unknown letter sees nothing.
-- A controller stands in the building of its line: the controller's own
-- build_id (passed by older callers) is not kept up by its editor and is
-- not asked.
CREATE OR ALTER FUNCTION fn_in_reader_scope (
  ctrl_id INTEGER, build_id INTEGER, client_id INTEGER,
  level_reader VARCHAR(1), prof_id INTEGER)
RETURNS SMALLINT
AS
BEGIN
  level_reader = UPPER(level_reader);
  IF (level_reader = 'A') THEN RETURN 1;
  IF (level_reader = 'B') THEN
    RETURN IIF(EXISTS (SELECT 1 FROM oper_readers o
                       WHERE o.prof_id = :prof_id
                         AND o.build_id = (SELECT l.build_id FROM clients l
                                           WHERE l.client_id = :client_id)), 1, 0);
  IF (level_reader = 'C') THEN
    RETURN IIF(EXISTS (SELECT 1 FROM oper_readers o
                       WHERE o.prof_id = :prof_id AND o.client_id = :client_id), 1, 0);
  IF (level_reader = 'R') THEN
    RETURN IIF(EXISTS (SELECT 1 FROM oper_readers o
                       WHERE o.prof_id = :prof_id AND o.ctrl_id = :ctrl_id), 1, 0);
  RETURN 0;
END^

-- The controller's groups as "#id#id#", "#" for none: a group g matches
-- when "#g#" occurs in it.
CREATE OR ALTER FUNCTION fn_ctrl_gr (ctrl_id INTEGER)
RETURNS VARCHAR(2000)
AS
DECLARE res VARCHAR(2000) = '#';
DECLARE g INTEGER;
BEGIN
  FOR SELECT l.ctrlgr_id FROM ctrl_gr_list l WHERE l.ctrl_id = :ctrl_id
      ORDER BY l.ctrlgr_id INTO :g
  DO
    IF (CHAR_LENGTH(res) < 1980) THEN res = res || g || '#';
  RETURN res;
END^

-- The text shown in "График": a universal controller (kind 0) names its time
-- zone slot or named slot combination by schedule_flag, the other kinds their
-- shift schedule by exec_id; 0 is "никогда" and 255 "круглосуточно".
-- sched_id is the id behind the name and mask_flag 'Y' when it is a named
-- combination.
CREATE OR ALTER PROCEDURE pr_mask_name (
  ctrl_id INTEGER, kind INTEGER, schedule_flag INTEGER, exec_id INTEGER)
RETURNS (mask_name VARCHAR(128), sched_id INTEGER, mask_flag CHAR(1))
AS
DECLARE v INTEGER;
DECLARE slot INTEGER;
BEGIN
  mask_flag = 'N';
  sched_id = 0;
  mask_name = NULL;
  v = IIF(kind = 0, schedule_flag, exec_id);
  IF (v IS NULL OR v = 0) THEN
    mask_name = 'никогда';
  ELSE IF (v = 255) THEN
    mask_name = 'круглосуточно';
  ELSE IF (kind = 0) THEN
  BEGIN
    slot = DECODE(v, 1, 1, 2, 2, 4, 3, 8, 4, 16, 5, 32, 6, 64, 7, 0);
    IF (slot > 0) THEN
      SELECT s.schedule_id, s.name FROM sched_flags f
        JOIN schedules s ON s.schedule_id =
          DECODE(:slot, 1, f.schedule_id1, 2, f.schedule_id2, 3, f.schedule_id3,
                 4, f.schedule_id4, 5, f.schedule_id5, 6, f.schedule_id6, f.schedule_id7)
      WHERE f.ctrl_id = :ctrl_id
      INTO :sched_id, :mask_name;
    IF (mask_name IS NULL) THEN
    BEGIN
      SELECT FIRST 1 m.schedmask_id, m.mask_name FROM sched_mask m
      WHERE m.ctrl_id = :ctrl_id AND m.schedule_flag = :v
      ORDER BY m.schedmask_id
      INTO :sched_id, :mask_name;
      IF (mask_name IS NOT NULL) THEN mask_flag = 'Y';
    END
  END
  ELSE
    SELECT w.exec_id, w.name FROM workmask w WHERE w.exec_id = :v
    INTO :sched_id, :mask_name;
  IF (mask_name IS NULL) THEN mask_name = '(' || v || ')';
  SUSPEND;
END^

SET TERM ; ^
