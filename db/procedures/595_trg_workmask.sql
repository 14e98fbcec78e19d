-- Triggers of shift schedules and work shifts.

SET TERM ^ ;

-- A shift schedule still named by rights, profiles, departments or people
-- cannot be deleted: its number would be handed to the next new schedule
-- and those rights would silently follow a schedule nobody chose for them.
-- (Its day rows go with it through their foreign key.)
CREATE OR ALTER TRIGGER workmask_delete FOR workmask
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
  IF (EXISTS (SELECT 1 FROM access_rights a WHERE a.exec_id = OLD.exec_id)
      OR EXISTS (SELECT 1 FROM access_profiles a WHERE a.exec_id = OLD.exec_id)
      OR EXISTS (SELECT 1 FROM departments d WHERE d.exec_id = OLD.exec_id)
      OR EXISTS (SELECT 1 FROM user_exec u WHERE u.exec_id = OLD.exec_id)
      OR EXISTS (SELECT 1 FROM users u WHERE u.exec_id = OLD.exec_id)) THEN
    EXCEPTION orvex_error 'Сменный график "' || COALESCE(OLD.name, OLD.exec_id) ||
      '" используется в правах доступа, профилях, отделах или у сотрудников и не может быть удален';
END^

-- The day off (0) is part of every schedule editor's choices and of the
-- schedules' day rows; it cannot be deleted.
CREATE OR ALTER TRIGGER workdays_delete FOR workdays
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
  IF (OLD.day_id = 0) THEN
    EXCEPTION orvex_error 'Выходной день не может быть удален';
END^

SET TERM ; ^
