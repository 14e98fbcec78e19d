-- Time zones of a universal controller (kind 0): seven slots, each holding a
-- time zone (schedules), 0 "никогда" or 255 "круглосуточно".
--
-- pr_get_schedules lists the seven slots as the controller window shows them.
-- pr_write_sched queues one command 21 per slot:
--   40 0K FH FM TH TM WD   slot K (1..7), window from FH:FM to TH:TM,
--                          weekday mask WD (bit 0 Monday .. bit 6 Sunday,
--                          FF every day)
-- An empty slot, or one whose time zone no longer exists, is written as the
-- zero zone 00 00 00 00 00, which never grants; 255 as 00 00 17 3B FF.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_get_schedules (ctrl_id INTEGER)
RETURNS (
  schedule_num INTEGER,
  schedule_id INTEGER,
  sched_name VARCHAR(100),
  from_time TIME,
  to_time TIME,
  weekday INTEGER)
AS
DECLARE s1 INTEGER;
DECLARE s2 INTEGER;
DECLARE s3 INTEGER;
DECLARE s4 INTEGER;
DECLARE s5 INTEGER;
DECLARE s6 INTEGER;
DECLARE s7 INTEGER;
BEGIN
  SELECT f.schedule_id1, f.schedule_id2, f.schedule_id3, f.schedule_id4,
         f.schedule_id5, f.schedule_id6, f.schedule_id7
  FROM sched_flags f WHERE f.ctrl_id = :ctrl_id
  INTO :s1, :s2, :s3, :s4, :s5, :s6, :s7;
  IF (ROW_COUNT = 0) THEN EXIT;

  schedule_num = 1;
  WHILE (schedule_num <= 7) DO
  BEGIN
    schedule_id = DECODE(schedule_num, 1, s1, 2, s2, 3, s3, 4, s4, 5, s5, 6, s6, s7);
    schedule_id = COALESCE(schedule_id, 0);
    sched_name = NULL;
    IF (schedule_id = 255) THEN
    BEGIN
      sched_name = 'круглосуточно';
      from_time = TIME '00:00:00';
      to_time = TIME '23:59:59';
      weekday = 255;
    END
    ELSE IF (schedule_id > 0) THEN
      SELECT s.name, s.from_time, s.to_time, s.weekday FROM schedules s
      WHERE s.schedule_id = :schedule_id
      INTO :sched_name, :from_time, :to_time, :weekday;
    IF (sched_name IS NULL) THEN
    BEGIN
      sched_name = 'никогда';
      from_time = TIME '00:00:00';
      to_time = TIME '00:00:00';
      weekday = 0;
    END
    SUSPEND;
    schedule_num = schedule_num + 1;
  END
END^

CREATE OR ALTER PROCEDURE pr_write_sched (ctrl_id INTEGER)
AS
DECLARE kind INTEGER;
DECLARE num INTEGER;
DECLARE sid INTEGER;
DECLARE name VARCHAR(100);
DECLARE t1 TIME;
DECLARE t2 TIME;
DECLARE wd INTEGER;
DECLARE id INTEGER;
BEGIN
  SELECT c.state_id FROM controllers c WHERE c.ctrl_id = :ctrl_id INTO :kind;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (ctrl_id <= 0 OR kind <> 0) THEN EXIT;

  FOR SELECT schedule_num, schedule_id, from_time, to_time, weekday
      FROM pr_get_schedules(:ctrl_id)
      INTO :num, :sid, :t1, :t2, :wd
  DO
    EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21,
        '40 ' || fn_hex2(:num) || ' ' || fn_hex_time(:t1) || ' ' || fn_hex_time(:t2) ||
        ' ' || fn_hex2(:wd), 5, 0) RETURNING_VALUES :id;
END^

SET TERM ; ^
