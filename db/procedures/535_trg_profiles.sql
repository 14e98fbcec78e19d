-- Triggers of access profiles.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER profiles_history FOR profiles
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.profile_id_num FROM profiles_h h
  WHERE h.profile_id = NEW.profile_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.profile_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO profiles_h (
        profile_id_num, profile_id, profile_name, notes, oper_id, date_record)
    VALUES (
        GEN_ID(profile_id_num_gen, 1), NEW.profile_id, NEW.profile_name, NEW.notes,
        NEW.oper_id, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE profiles_h h SET
      h.profile_name = NEW.profile_name,
      h.notes = NEW.notes,
      h.oper_id = NEW.oper_id
    WHERE h.profile_id_num = :num;
END^

-- A deleted profile leaves nothing pointing at it. Its rows go; departments
-- that named it as their default get none (the firm window joins profiles
-- with an inner join and would hide them); its tokens get no profile and no
-- access, and are queued so that the controllers agree with the database
-- (the profile list has already queued their removal, command 34, in the
-- same transaction, but their rights rows would otherwise keep granting in
-- the database and come back at the next rewrite).
CREATE OR ALTER TRIGGER profiles_delete FOR profiles
ACTIVE AFTER DELETE POSITION 0
AS
DECLARE token INTEGER;
BEGIN
  IF (OLD.profile_id <= 0) THEN EXIT;
  DELETE FROM access_profiles ap WHERE ap.profile_id = OLD.profile_id;
  UPDATE departments d SET d.profile_id = 0 WHERE d.profile_id = OLD.profile_id;
  FOR SELECT t.token_id FROM tokens t
      WHERE t.profile_id = OLD.profile_id AND t.token_id > 0
      INTO :token
  DO
  BEGIN
    UPDATE tokens t SET t.profile_id = 0 WHERE t.token_id = :token;
    UPDATE access_rights ar SET
      ar.access_flag = 0, ar.schedule_flag = 0, ar.exec_id = 0, ar.ohr_flag = 0,
      ar.apb_flag = 'N', ar.flag = 'Y', ar.date_record = CURRENT_TIMESTAMP
    WHERE ar.token_id = :token
      AND (ar.access_flag <> 0 OR ar.ohr_flag <> 0 OR ar.schedule_flag <> 0 OR ar.exec_id <> 0);
    EXECUTE PROCEDURE put_token_commands(:token);
  END
END^

SET TERM ; ^
