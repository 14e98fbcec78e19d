-- Version history of positions.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER positions_history FOR positions
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.pos_id_num FROM positions_h h
  WHERE h.pos_id = NEW.pos_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.pos_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO positions_h (
        pos_id_num, pos_id, pos_name, notes, oper_id, date_record)
    VALUES (
        GEN_ID(pos_id_num_gen, 1), NEW.pos_id, NEW.pos_name, NEW.notes, NEW.oper_id,
        CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE positions_h h SET
      h.pos_name = NEW.pos_name,
      h.notes = NEW.notes,
      h.oper_id = NEW.oper_id
    WHERE h.pos_id_num = :num;
END^

-- The position window moves the people of a deleted position to "no
-- position" itself; operator accounts that named it follow here, so that
-- none points at a position that is gone.
CREATE OR ALTER TRIGGER positions_delete FOR positions
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.pos_id <= 0) THEN EXIT;
  UPDATE opers o SET o.pos_id = 0 WHERE o.pos_id = OLD.pos_id;
END^

SET TERM ; ^
