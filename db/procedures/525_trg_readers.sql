-- Triggers of the access points (channels) of controllers.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER readers_history FOR readers
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.reader_id_num FROM readers_h h
  WHERE h.reader_id = NEW.reader_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.reader_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO readers_h (
        reader_id_num, reader_id, ctrl_id, description, reader_code_number,
        opening_time, blocking_time, timeout, open_delay, flag, token_type_id,
        reader_type, lock_type, reader_state, invisible, firm_id, photo_id, oper_id,
        gerkon_id, proh_id, flags, date_record)
    VALUES (
        GEN_ID(reader_id_num_gen, 1), NEW.reader_id, NEW.ctrl_id, NEW.description,
        NEW.reader_code_number, NEW.opening_time, NEW.blocking_time, NEW.timeout,
        NEW.open_delay, NEW.flag, NEW.token_type_id, NEW.reader_type, NEW.lock_type,
        NEW.reader_state, NEW.invisible, NEW.firm_id, NEW.photo_id, NEW.oper_id,
        NEW.gerkon_id, NEW.proh_id, NEW.flags, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE readers_h h SET
      h.ctrl_id = NEW.ctrl_id,
      h.description = NEW.description,
      h.reader_code_number = NEW.reader_code_number,
      h.opening_time = NEW.opening_time,
      h.blocking_time = NEW.blocking_time,
      h.timeout = NEW.timeout,
      h.open_delay = NEW.open_delay,
      h.flag = NEW.flag,
      h.token_type_id = NEW.token_type_id,
      h.reader_type = NEW.reader_type,
      h.lock_type = NEW.lock_type,
      h.reader_state = NEW.reader_state,
      h.invisible = NEW.invisible,
      h.firm_id = NEW.firm_id,
      h.photo_id = NEW.photo_id,
      h.oper_id = NEW.oper_id,
      h.gerkon_id = NEW.gerkon_id,
      h.proh_id = NEW.proh_id,
      h.flags = NEW.flags
    WHERE h.reader_id_num = :num;
END^

-- Every channel has its live-state row from the start: the controller window
-- joins state_r with an inner join, and a channel made in the controller
-- editor would otherwise stay invisible until the hardware server first
-- reports it. A row written explicitly later (the controller search) takes
-- the place of this one (trigger state_r_replace).
CREATE OR ALTER TRIGGER readers_state FOR readers
ACTIVE AFTER INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (NEW.reader_id <= 0) THEN EXIT;
  IF (INSERTING) THEN
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM state_r s WHERE s.reader_id = NEW.reader_id)) THEN
      INSERT INTO state_r (reader_id, ctrl_id, reader_code_number, state_id,
          gerkon_state, lock_state, zone_state, date_record)
        VALUES (NEW.reader_id, NEW.ctrl_id, NEW.reader_code_number, 0, 0, 0, 0, CURRENT_TIMESTAMP);
  END
  ELSE IF (NEW.ctrl_id IS DISTINCT FROM OLD.ctrl_id
           OR NEW.reader_code_number IS DISTINCT FROM OLD.reader_code_number) THEN
    UPDATE state_r s SET s.ctrl_id = NEW.ctrl_id, s.reader_code_number = NEW.reader_code_number
    WHERE s.reader_id = NEW.reader_id;
END^

-- A deleted channel takes its state, rights, profile rows, zone membership
-- and scope rows with it; events, alarms and last-seen rows that named it
-- move to the placeholder reader 0 (the journals join readers with inner
-- joins; event_log.reader_id_num keeps the channel's last version).
CREATE OR ALTER TRIGGER readers_delete FOR readers
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.reader_id <= 0) THEN EXIT;
  DELETE FROM state_r s WHERE s.reader_id = OLD.reader_id;
  DELETE FROM access_rights ar WHERE ar.reader_id = OLD.reader_id;
  DELETE FROM access_profiles ap WHERE ap.reader_id = OLD.reader_id;
  DELETE FROM real_access_rights ar WHERE ar.reader_id = OLD.reader_id;
  DELETE FROM zone_readers_ent z WHERE z.reader_enter = OLD.reader_id;
  DELETE FROM zone_readers_exit z WHERE z.reader_exit = OLD.reader_id;
  DELETE FROM oper_readers o WHERE o.reader_id = OLD.reader_id;
  UPDATE token_seen s SET s.reader_id = 0 WHERE s.reader_id = OLD.reader_id;
  UPDATE event_log e SET e.reader_id = 0 WHERE e.reader_id = OLD.reader_id;
  UPDATE event_log_ohr e SET e.reader_id = 0 WHERE e.reader_id = OLD.reader_id;
  UPDATE event_alarm e SET e.reader_id = 0 WHERE e.reader_id = OLD.reader_id;
END^

SET TERM ; ^
