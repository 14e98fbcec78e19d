-- Triggers of access-profile rows: the same value rules as access rights
-- (0..255, anti-passback 'N', 'E' or 'B'), so that a profile never carries a
-- value into its tokens' rights that they would refuse.

SET TERM ^ ;

CREATE OR ALTER TRIGGER access_profiles_check FOR access_profiles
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
    EXCEPTION orvex_error 'Недопустимое значение прав доступа (профиль ' || NEW.profile_id ||
      ', считыватель ' || NEW.reader_id || '): допустимы значения от 0 до 255';
  NEW.apb_flag = UPPER(TRIM(COALESCE(NEW.apb_flag, 'N')));
  IF (NEW.apb_flag NOT IN ('N', 'E', 'B')) THEN NEW.apb_flag = 'N';
END^

SET TERM ; ^
