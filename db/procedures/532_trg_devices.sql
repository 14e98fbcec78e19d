-- Triggers of alarm loops.

SET TERM ^ ;

-- Every loop has its live-state row from the start, "state not available"
-- (9) until the hardware server reports it: the controller editor updates
-- these rows right after creating the loops, and the lists join them with
-- inner joins.
CREATE OR ALTER TRIGGER devices_state FOR devices
ACTIVE AFTER INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (NEW.dev_id <= 0) THEN EXIT;
  IF (INSERTING) THEN
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM state_d s WHERE s.dev_id = NEW.dev_id)) THEN
      INSERT INTO state_d (dev_id, ctrl_id, dev_mode, dev_state, dev_fstate, resistance, date_record)
        VALUES (NEW.dev_id, NEW.ctrl_id, 9, 9, 9, 0, CURRENT_TIMESTAMP);
  END
  ELSE IF (NEW.ctrl_id IS DISTINCT FROM OLD.ctrl_id) THEN
    UPDATE state_d s SET s.ctrl_id = NEW.ctrl_id WHERE s.dev_id = NEW.dev_id;
END^

-- A deleted loop takes its state with it; events and alarms that came from
-- it move to the placeholder loop 0.
CREATE OR ALTER TRIGGER devices_delete FOR devices
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.dev_id <= 0) THEN EXIT;
  DELETE FROM state_d s WHERE s.dev_id = OLD.dev_id;
  UPDATE event_log e SET e.dev_id = 0 WHERE e.dev_id = OLD.dev_id;
  UPDATE event_log_ohr e SET e.dev_id = 0 WHERE e.dev_id = OLD.dev_id;
  UPDATE event_alarm e SET e.dev_id = 0 WHERE e.dev_id = OLD.dev_id;
END^

SET TERM ; ^
