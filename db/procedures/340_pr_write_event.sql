-- Adds one event to the journal, as the controller reported it (used by the
-- import of a controller's event file). The access point is found by its
-- channel on the controller, the token by its code; a code that no token
-- carries (a stranger's card) is logged with token 0. The event's person,
-- the versions and the announcement to the workstations come from the
-- event_log triggers, as for the events the hardware server writes.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_write_event (
  event_date TIMESTAMP,
  token_code VARCHAR(32),
  event_code INTEGER,
  ctrl_id INTEGER,
  reader_code_number INTEGER)
AS
DECLARE reader_id INTEGER;
DECLARE token_id INTEGER;
DECLARE user_id INTEGER;
BEGIN
  IF (event_date IS NULL) THEN
    EXCEPTION orvex_error 'Не указано время события';
  IF (NOT EXISTS (SELECT 1 FROM controllers c WHERE c.ctrl_id = :ctrl_id)) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (NOT EXISTS (SELECT 1 FROM event_codes ec WHERE ec.event_code = :event_code)) THEN
    EXCEPTION orvex_error 'Неизвестный код события ' || COALESCE(event_code, 'NULL');

  reader_id = 0;
  SELECT FIRST 1 r.reader_id FROM readers r
  WHERE r.ctrl_id = :ctrl_id AND r.reader_code_number = :reader_code_number
  ORDER BY r.reader_id
  INTO :reader_id;

  token_id = 0;
  user_id = 0;
  token_code = UPPER(TRIM(COALESCE(token_code, '')));
  IF (token_code <> '') THEN
    SELECT FIRST 1 t.token_id, t.user_id FROM tokens t
    WHERE t.token_code_number = :token_code AND t.token_id > 0
    ORDER BY t.token_id DESC
    INTO :token_id, :user_id;

  INSERT INTO event_log (log_id, user_id, user_id_num, token_id, token_id_num,
      reader_id, reader_id_num, ctrl_id, ctrl_id_num, dev_id, dev_id_num,
      event_date, event_code, date_record)
    VALUES (GEN_ID(event_id_gen, 1), COALESCE(:user_id, 0), 0, COALESCE(:token_id, 0), 0,
      COALESCE(:reader_id, 0), 0, :ctrl_id, 0, 0, 0,
      :event_date, :event_code, CURRENT_TIMESTAMP);
END^

SET TERM ; ^
