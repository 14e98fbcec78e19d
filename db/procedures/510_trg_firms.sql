-- Version history of firms.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER firms_history FOR firms
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.firm_id_num FROM firms_h h
  WHERE h.firm_id = NEW.firm_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.firm_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO firms_h (
        firm_id_num, firm_id, firm_name, build_id, notes, photo_id, param1, param2,
        param3, param4, oper_id, date_record)
    VALUES (
        GEN_ID(firm_id_num_gen, 1), NEW.firm_id, NEW.firm_name, NEW.build_id, NEW.notes,
        NEW.photo_id, NEW.param1, NEW.param2, NEW.param3, NEW.param4, NEW.oper_id,
        CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE firms_h h SET
      h.firm_name = NEW.firm_name,
      h.build_id = NEW.build_id,
      h.notes = NEW.notes,
      h.photo_id = NEW.photo_id,
      h.param1 = NEW.param1,
      h.param2 = NEW.param2,
      h.param3 = NEW.param3,
      h.param4 = NEW.param4,
      h.oper_id = NEW.oper_id
    WHERE h.firm_id_num = :num;
END^

SET TERM ; ^
