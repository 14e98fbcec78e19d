-- Queues one shift schedule into a controller of kinds 1-4 (the universal
-- controller works with time zones instead), one command 21:
--   50 EE CC  B1 b1 E1 e1  ...  BC bC EC eC
-- schedule EE with a cycle of CC days (1..15); for each day of the cycle the
-- shift's start and end (hours, minutes); a day off is 00 00 00 00. A
-- shift that ends at or before its start ends the next day.
-- The same schedule still waiting for that controller is replaced.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_write_exec (ctrl_id INTEGER, exec_id INTEGER)
AS
DECLARE kind INTEGER;
DECLARE cnt INTEGER;
DECLARE n INTEGER;
DECLARE b TIME;
DECLARE e TIME;
DECLARE s VARCHAR(1024);
DECLARE id INTEGER;
BEGIN
  SELECT c.state_id FROM controllers c WHERE c.ctrl_id = :ctrl_id INTO :kind;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (ctrl_id <= 0 OR kind < 1) THEN EXIT;
  -- 0 and 255 are "never" and "round the clock", known to every controller.
  IF (exec_id IN (0, 255)) THEN EXIT;
  SELECT w.mask_count FROM workmask w WHERE w.exec_id = :exec_id INTO :cnt;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Сменный график ' || exec_id || ' не найден';
  cnt = COALESCE(cnt, 0);
  IF (cnt > 15) THEN cnt = 15;

  s = '50 ' || fn_hex2(exec_id) || ' ' || fn_hex2(cnt);
  n = 1;
  WHILE (n <= cnt) DO
  BEGIN
    b = NULL;
    e = NULL;
    SELECT d.begin_work, d.end_work FROM wm_days m
      JOIN workdays d ON d.day_id = m.day_id
    WHERE m.exec_id = :exec_id AND m.day_num = :n AND m.day_id > 0
    INTO :b, :e;
    s = s || ' ' || fn_hex_time(b) || ' ' || fn_hex_time(e);
    n = n + 1;
  END

  EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21, :s, 5, 0) RETURNING_VALUES :id;
END^

SET TERM ; ^
