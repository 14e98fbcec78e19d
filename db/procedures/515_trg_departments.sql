-- Version history of departments.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER departments_history FOR departments
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.dep_id_num FROM departments_h h
  WHERE h.dep_id = NEW.dep_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.dep_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO departments_h (
        dep_id_num, dep_id, dep_name, notes, firm_id, profile_id, exec_id, oper_id,
        date_record)
    VALUES (
        GEN_ID(dep_id_num_gen, 1), NEW.dep_id, NEW.dep_name, NEW.notes, NEW.firm_id,
        NEW.profile_id, NEW.exec_id, NEW.oper_id, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE departments_h h SET
      h.dep_name = NEW.dep_name,
      h.notes = NEW.notes,
      h.firm_id = NEW.firm_id,
      h.profile_id = NEW.profile_id,
      h.exec_id = NEW.exec_id,
      h.oper_id = NEW.oper_id
    WHERE h.dep_id_num = :num;
END^

SET TERM ; ^
