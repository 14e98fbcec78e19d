-- Triggers of access rights.

SET TERM ^ ;

-- Keeps every right deliverable:
-- * the bit fields hold 0..255 and a time byte; anything else is refused
--   rather than stored, since a controller would get a wrapped value (a
--   zone toggle on a row without that zone bit can produce -1);
-- * the anti-passback letter is 'N', 'E' or 'B'; the integer 0 that some
--   withdrawals write becomes 'N';
-- * a right whose values change is marked for writing ('Y') unless the
--   statement sets the mark itself to something new: the access-profile
--   editor carries a changed profile over to its tokens without marking, and
--   the zone-row token editor saves its rows as 'N', yet the controllers must
--   get the new values. A new row that grants anything is marked the same
--   way.
CREATE OR ALTER TRIGGER access_rights_check FOR access_rights
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  NEW.access_flag = COALESCE(NEW.access_flag, 0);
  NEW.schedule_flag = COALESCE(NEW.schedule_flag, 0);
  NEW.ohr_flag = COALESCE(NEW.ohr_flag, 0);
  NEW.exec_id = COALESCE(NEW.exec_id, 0);
  NEW.modes = COALESCE(NEW.modes, 0);
  IF (NEW.access_flag NOT BETWEEN 0 AND 255 OR NEW.schedule_flag NOT BETWEEN 0 AND 255
      OR NEW.ohr_flag NOT BETWEEN 0 AND 255 OR NEW.exec_id NOT BETWEEN 0 AND 255) THEN
    EXCEPTION orvex_error 'Недопустимое значение прав доступа (жетон ' || NEW.token_id ||
      ', считыватель ' || NEW.reader_id || '): допустимы значения от 0 до 255';
  NEW.apb_flag = UPPER(TRIM(COALESCE(NEW.apb_flag, 'N')));
  IF (NEW.apb_flag NOT IN ('N', 'E', 'B')) THEN NEW.apb_flag = 'N';
  IF (NEW.flag IS NULL) THEN NEW.flag = 'Y';

  IF (INSERTING) THEN
  BEGIN
    IF (NEW.flag = 'N' AND (NEW.access_flag <> 0 OR NEW.ohr_flag <> 0)) THEN
      NEW.flag = 'Y';
  END
  ELSE IF (NEW.flag = OLD.flag AND OLD.flag <> 'Y'
           AND (NEW.access_flag IS DISTINCT FROM OLD.access_flag
             OR NEW.schedule_flag IS DISTINCT FROM OLD.schedule_flag
             OR NEW.apb_flag IS DISTINCT FROM OLD.apb_flag
             OR NEW.exec_id IS DISTINCT FROM OLD.exec_id
             OR NEW.begin_exec IS DISTINCT FROM OLD.begin_exec
             OR NEW.ohr_flag IS DISTINCT FROM OLD.ohr_flag)) THEN
    NEW.flag = 'Y';
END^

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER access_rights_history FOR access_rights
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.rights_id_num FROM access_rights_h h
  WHERE h.token_id = NEW.token_id AND h.reader_id = NEW.reader_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.rights_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO access_rights_h (
        rights_id_num, reader_id, token_id, access_flag, schedule_flag, apb_flag,
        exec_id, begin_exec, ohr_flag, modes, flag, oper_id, date_record)
    VALUES (
        GEN_ID(rights_id_num_gen, 1), NEW.reader_id, NEW.token_id, NEW.access_flag,
        NEW.schedule_flag, NEW.apb_flag, NEW.exec_id, NEW.begin_exec, NEW.ohr_flag,
        NEW.modes, NEW.flag, NEW.oper_id, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE access_rights_h h SET
      h.access_flag = NEW.access_flag,
      h.schedule_flag = NEW.schedule_flag,
      h.apb_flag = NEW.apb_flag,
      h.exec_id = NEW.exec_id,
      h.begin_exec = NEW.begin_exec,
      h.ohr_flag = NEW.ohr_flag,
      h.modes = NEW.modes,
      h.flag = NEW.flag,
      h.oper_id = NEW.oper_id
    WHERE h.rights_id_num = :num;
END^

SET TERM ; ^
