-- Triggers of controllers.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER controllers_history FOR controllers
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.ctrl_id_num FROM controllers_h h
  WHERE h.ctrl_id = NEW.ctrl_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.ctrl_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO controllers_h (
        ctrl_id_num, ctrl_id, client_id, build_id, addr, raddr, ctrl_name, mode_id,
        rmode_id, state_id, ser_num, soft_version, hard_version, photo_id, invisible,
        priority, notes, flag, oper_id, apb, rapb, ohr, led_id, priz, date_record)
    VALUES (
        GEN_ID(ctrl_id_num_gen, 1), NEW.ctrl_id, NEW.client_id, NEW.build_id, NEW.addr,
        NEW.raddr, NEW.ctrl_name, NEW.mode_id, NEW.rmode_id, NEW.state_id, NEW.ser_num,
        NEW.soft_version, NEW.hard_version, NEW.photo_id, NEW.invisible, NEW.priority,
        NEW.notes, NEW.flag, NEW.oper_id, NEW.apb, NEW.rapb, NEW.ohr, NEW.led_id,
        NEW.priz, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE controllers_h h SET
      h.client_id = NEW.client_id,
      h.build_id = NEW.build_id,
      h.addr = NEW.addr,
      h.raddr = NEW.raddr,
      h.ctrl_name = NEW.ctrl_name,
      h.mode_id = NEW.mode_id,
      h.rmode_id = NEW.rmode_id,
      h.state_id = NEW.state_id,
      h.ser_num = NEW.ser_num,
      h.soft_version = NEW.soft_version,
      h.hard_version = NEW.hard_version,
      h.photo_id = NEW.photo_id,
      h.invisible = NEW.invisible,
      h.priority = NEW.priority,
      h.notes = NEW.notes,
      h.flag = NEW.flag,
      h.oper_id = NEW.oper_id,
      h.apb = NEW.apb,
      h.rapb = NEW.rapb,
      h.ohr = NEW.ohr,
      h.led_id = NEW.led_id,
      h.priz = NEW.priz
    WHERE h.ctrl_id_num = :num;
END^

-- Every controller has its live-state row from the start (status 10,
-- "Инициализация...") for the same reason as its channels; a row written
-- explicitly later takes its place. The row follows the controller's line.
CREATE OR ALTER TRIGGER controllers_state FOR controllers
ACTIVE AFTER INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (NEW.ctrl_id <= 0) THEN EXIT;
  IF (INSERTING) THEN
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM state_c s WHERE s.ctrl_id = NEW.ctrl_id)) THEN
      INSERT INTO state_c (ctrl_id, client_id, status_id, answ_date, date_record)
        VALUES (NEW.ctrl_id, NEW.client_id, 10, NULL, CURRENT_TIMESTAMP);
  END
  ELSE IF (NEW.client_id IS DISTINCT FROM OLD.client_id) THEN
    UPDATE state_c s SET s.client_id = NEW.client_id WHERE s.ctrl_id = NEW.ctrl_id;
END^

-- The controller window deletes only the controller row and its queued
-- commands; everything that belongs to the controller goes with it here
-- (channels and loops through their own triggers), and what merely refers to
-- it moves to the placeholder controller 0, so that its events and system
-- messages stay in the journals.
CREATE OR ALTER TRIGGER controllers_delete FOR controllers
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.ctrl_id <= 0) THEN EXIT;
  DELETE FROM readers r WHERE r.ctrl_id = OLD.ctrl_id;
  DELETE FROM devices d WHERE d.ctrl_id = OLD.ctrl_id;
  DELETE FROM state_c s WHERE s.ctrl_id = OLD.ctrl_id;
  DELETE FROM state_r s WHERE s.ctrl_id = OLD.ctrl_id;
  DELETE FROM state_d s WHERE s.ctrl_id = OLD.ctrl_id;
  DELETE FROM sched_flags f WHERE f.ctrl_id = OLD.ctrl_id;
  DELETE FROM sched_mask m WHERE m.ctrl_id = OLD.ctrl_id;
  DELETE FROM ctrl_gr_list l WHERE l.ctrl_id = OLD.ctrl_id;
  DELETE FROM oper_readers o WHERE o.ctrl_id = OLD.ctrl_id;
  DELETE FROM real_access_rights ar WHERE ar.ctrl_id = OLD.ctrl_id;
  DELETE FROM control_commands k WHERE k.ctrl_id = OLD.ctrl_id
    AND k.command_code NOT IN (100, 101, 603) AND k.flag IN ('Y', 'T');
  DELETE FROM control_plan p WHERE p.ctrl_id = OLD.ctrl_id
    AND p.command_code NOT IN (100, 101, 603) AND p.flag = 'Y';
  UPDATE event_log e SET e.ctrl_id = 0 WHERE e.ctrl_id = OLD.ctrl_id;
  UPDATE event_log_ohr e SET e.ctrl_id = 0 WHERE e.ctrl_id = OLD.ctrl_id;
  UPDATE event_alarm e SET e.ctrl_id = 0 WHERE e.ctrl_id = OLD.ctrl_id;
  UPDATE error_log e SET e.ctrl_id = 0 WHERE e.ctrl_id = OLD.ctrl_id;
END^

SET TERM ; ^
