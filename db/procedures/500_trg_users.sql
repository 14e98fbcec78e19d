-- Triggers of employees and visitors.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER users_history FOR users
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.user_id_num FROM users_h h
  WHERE h.user_id = NEW.user_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.user_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO users_h (
        user_id_num, user_id, user_fam, user_name, user_sname, user_birthdate,
        first_date, sex, passport, phone, address, email, notes, firm_id, dep_id,
        pos_id, sign, visitor, tabnum, exec_id, photo_id, oper_id, date_record)
    VALUES (
        GEN_ID(user_id_num_gen, 1), NEW.user_id, NEW.user_fam, NEW.user_name,
        NEW.user_sname, NEW.user_birthdate, NEW.first_date, NEW.sex, NEW.passport,
        NEW.phone, NEW.address, NEW.email, NEW.notes, NEW.firm_id, NEW.dep_id,
        NEW.pos_id, NEW.sign, NEW.visitor, NEW.tabnum, NEW.exec_id, NEW.photo_id,
        NEW.oper_id, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE users_h h SET
      h.user_fam = NEW.user_fam,
      h.user_name = NEW.user_name,
      h.user_sname = NEW.user_sname,
      h.user_birthdate = NEW.user_birthdate,
      h.first_date = NEW.first_date,
      h.sex = NEW.sex,
      h.passport = NEW.passport,
      h.phone = NEW.phone,
      h.address = NEW.address,
      h.email = NEW.email,
      h.notes = NEW.notes,
      h.firm_id = NEW.firm_id,
      h.dep_id = NEW.dep_id,
      h.pos_id = NEW.pos_id,
      h.sign = NEW.sign,
      h.visitor = NEW.visitor,
      h.tabnum = NEW.tabnum,
      h.exec_id = NEW.exec_id,
      h.photo_id = NEW.photo_id,
      h.oper_id = NEW.oper_id
    WHERE h.user_id_num = :num;
END^

-- A deleted person leaves nothing pointing at him: his tokens become free
-- tokens, an operator account bound to him is unbound, his shift-schedule
-- rows and absences go, and his events and pending alarms keep their place
-- in the journals under the placeholder person 0 (the journals and the alarm
-- pop-up join users with inner joins; event_log.user_id_num still names the
-- person's last version for the history views).
CREATE OR ALTER TRIGGER users_delete FOR users
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.user_id <= 0) THEN EXIT;
  UPDATE tokens t SET t.user_id = 0 WHERE t.user_id = OLD.user_id;
  UPDATE opers o SET o.user_id = 0 WHERE o.user_id = OLD.user_id;
  DELETE FROM user_exec ue WHERE ue.user_id = OLD.user_id;
  DELETE FROM wt_absence a WHERE a.user_id = OLD.user_id;
  UPDATE event_log e SET e.user_id = 0 WHERE e.user_id = OLD.user_id;
  UPDATE event_log_ohr e SET e.user_id = 0 WHERE e.user_id = OLD.user_id;
  UPDATE event_alarm e SET e.user_id = 0 WHERE e.user_id = OLD.user_id;
END^

SET TERM ; ^
