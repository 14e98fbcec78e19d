-- Triggers of the event journals and of the hardware server's error log.

SET TERM ^ ;

-- Completes an event as written by the hardware server or pr_write_event:
-- its key, the database time, the controller of its access point, the
-- token's owner, and the versions of person, token, access point and
-- controller current when it is written (the archive views read the names
-- through them). The newest version is found by walking the descending
-- *_last index from its top: an aggregate would read every version of the
-- row, and a token gathers two with every write of its rights.
CREATE OR ALTER TRIGGER event_log_fill FOR event_log
ACTIVE BEFORE INSERT POSITION 0
AS
DECLARE v INTEGER;
BEGIN
  IF (NEW.log_id IS NULL) THEN NEW.log_id = GEN_ID(event_id_gen, 1);
  IF (NEW.date_record IS NULL) THEN NEW.date_record = CURRENT_TIMESTAMP;
  NEW.user_id = COALESCE(NEW.user_id, 0);
  NEW.token_id = COALESCE(NEW.token_id, 0);
  NEW.reader_id = COALESCE(NEW.reader_id, 0);
  NEW.ctrl_id = COALESCE(NEW.ctrl_id, 0);
  NEW.dev_id = COALESCE(NEW.dev_id, 0);
  IF (NEW.ctrl_id = 0 AND NEW.reader_id > 0) THEN
    SELECT r.ctrl_id FROM readers r WHERE r.reader_id = NEW.reader_id INTO NEW.ctrl_id;
  IF (NEW.user_id = 0 AND NEW.token_id > 0) THEN
    SELECT t.user_id FROM tokens t WHERE t.token_id = NEW.token_id INTO NEW.user_id;
  NEW.ctrl_id = COALESCE(NEW.ctrl_id, 0);
  NEW.user_id = COALESCE(NEW.user_id, 0);

  IF (COALESCE(NEW.user_id_num, 0) = 0 AND NEW.user_id <> 0) THEN
  BEGIN
    v = NULL;
    SELECT FIRST 1 h.user_id_num FROM users_h h WHERE h.user_id = NEW.user_id
    ORDER BY h.user_id DESC, h.user_id_num DESC
    INTO :v;
    NEW.user_id_num = COALESCE(v, 0);
  END
  IF (COALESCE(NEW.token_id_num, 0) = 0 AND NEW.token_id <> 0) THEN
  BEGIN
    v = NULL;
    SELECT FIRST 1 h.token_id_num FROM tokens_h h WHERE h.token_id = NEW.token_id
    ORDER BY h.token_id DESC, h.token_id_num DESC
    INTO :v;
    NEW.token_id_num = COALESCE(v, 0);
  END
  IF (COALESCE(NEW.reader_id_num, 0) = 0 AND NEW.reader_id <> 0) THEN
  BEGIN
    v = NULL;
    SELECT FIRST 1 h.reader_id_num FROM readers_h h WHERE h.reader_id = NEW.reader_id
    ORDER BY h.reader_id DESC, h.reader_id_num DESC
    INTO :v;
    NEW.reader_id_num = COALESCE(v, 0);
  END
  IF (COALESCE(NEW.ctrl_id_num, 0) = 0 AND NEW.ctrl_id <> 0) THEN
  BEGIN
    v = NULL;
    SELECT FIRST 1 h.ctrl_id_num FROM controllers_h h WHERE h.ctrl_id = NEW.ctrl_id
    ORDER BY h.ctrl_id DESC, h.ctrl_id_num DESC
    INTO :v;
    NEW.ctrl_id_num = COALESCE(v, 0);
  END
  NEW.user_id_num = COALESCE(NEW.user_id_num, 0);
  NEW.token_id_num = COALESCE(NEW.token_id_num, 0);
  NEW.reader_id_num = COALESCE(NEW.reader_id_num, 0);
  NEW.ctrl_id_num = COALESCE(NEW.ctrl_id_num, 0);
  NEW.dev_id_num = COALESCE(NEW.dev_id_num, 0);
END^

-- A new event: an alarm waits in event_alarm for an operator's
-- acknowledgement; a pass through a zone's entry or exit reader records where
-- the token was last seen (an older event, such as one imported late, never
-- overwrites a newer position); and the workstations are told by the event's
-- kind (fn_event_kind).
--
-- The position goes into this transaction's own token_seen row, found by
-- its own key: nothing another transaction wrote is changed or locked, so a
-- live pass is written at once while an import holds hundreds of thousands
-- of events of the same cards. The rows of the token that a newer committed
-- one supersedes are removed in a transaction of their own, committed at
-- once, so that no long transaction ever holds a delete that another's
-- removal would wait for; a removal that meets one (two passes of the card at
-- the same moment) leaves the rows to the next pass.
CREATE OR ALTER TRIGGER event_log_new FOR event_log
ACTIVE AFTER INSERT POSITION 10
AS
DECLARE kind CHAR(1);
DECLARE zone INTEGER;
DECLARE enter SMALLINT;
DECLARE own BIGINT;
DECLARE own_date TIMESTAMP;
BEGIN
  kind = fn_event_kind(NEW.event_code);
  IF (kind = 'A') THEN
  BEGIN
    UPDATE OR INSERT INTO event_alarm (log_id, event_date, event_code, user_id, token_id,
        reader_id, ctrl_id, dev_id, date_record)
      VALUES (NEW.log_id, NEW.event_date, NEW.event_code, NEW.user_id, NEW.token_id,
        NEW.reader_id, NEW.ctrl_id, NEW.dev_id, CURRENT_TIMESTAMP)
      MATCHING (log_id);
    POST_EVENT 'event_alarm';
  END
  ELSE IF (kind = 'P') THEN
    POST_EVENT 'event_pass';
  ELSE
    POST_EVENT 'event_no_pass';

  IF (NEW.token_id > 0 AND NEW.reader_id > 0 AND fn_is_pass(NEW.event_code) = 1) THEN
  BEGIN
    zone = NULL;
    enter = 1;
    SELECT FIRST 1 z.zone_id FROM zone_readers_ent z
    WHERE z.reader_enter = NEW.reader_id ORDER BY z.zone_id
    INTO :zone;
    IF (zone IS NULL) THEN
    BEGIN
      enter = 0;
      SELECT FIRST 1 z.zone_id FROM zone_readers_exit z
      WHERE z.reader_exit = NEW.reader_id ORDER BY z.zone_id
      INTO :zone;
    END
    IF (zone IS NOT NULL) THEN
    BEGIN
      own = NULL;
      SELECT FIRST 1 s.seen_id, s.event_date FROM token_seen s
      WHERE s.token_id = NEW.token_id AND s.tr_id = CURRENT_TRANSACTION
      INTO :own, :own_date;
      IF (own IS NULL) THEN
        INSERT INTO token_seen (seen_id, tr_id, token_id, zone_id, reader_id, event_date, enter)
          VALUES (GEN_ID(token_seen_id_gen, 1), CURRENT_TRANSACTION, NEW.token_id, :zone,
            NEW.reader_id, NEW.event_date, :enter);
      ELSE IF (own_date IS NULL OR own_date <= NEW.event_date) THEN
        UPDATE token_seen s SET s.seen_id = GEN_ID(token_seen_id_gen, 1), s.zone_id = :zone,
            s.reader_id = NEW.reader_id, s.event_date = NEW.event_date, s.enter = :enter
          WHERE s.seen_id = :own;

      IF ((SELECT COUNT(*) FROM token_seen s
           WHERE s.token_id = NEW.token_id AND s.tr_id <> CURRENT_TRANSACTION) > 1) THEN
        IN AUTONOMOUS TRANSACTION DO
        BEGIN
          DELETE FROM token_seen s
          WHERE s.token_id = NEW.token_id AND s.seen_id <> (
            SELECT FIRST 1 n.seen_id FROM token_seen n WHERE n.token_id = NEW.token_id
            ORDER BY n.token_id DESC, n.event_date DESC, n.seen_id DESC);
          WHEN ANY DO
          BEGIN
          END
        END
    END
  END
END^

-- The security journal: key and time filled like the main journal's, and
-- the workstations told the same way (its alarms are not kept for the
-- pop-up, which shows the main journal's).
CREATE OR ALTER TRIGGER event_log_ohr_fill FOR event_log_ohr
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.log_id IS NULL) THEN NEW.log_id = GEN_ID(event_ohr_id_gen, 1);
  IF (NEW.date_record IS NULL) THEN NEW.date_record = CURRENT_TIMESTAMP;
END^

CREATE OR ALTER TRIGGER event_log_ohr_new FOR event_log_ohr
ACTIVE AFTER INSERT POSITION 10
AS
DECLARE kind CHAR(1);
BEGIN
  kind = fn_event_kind(NEW.event_code);
  IF (kind = 'A') THEN
    POST_EVENT 'event_alarm';
  ELSE IF (kind = 'P') THEN
    POST_EVENT 'event_pass';
  ELSE
    POST_EVENT 'event_no_pass';
END^

-- The hardware server's errors: key and time filled; an error of the USB
-- converter's driver (error_type 6, "ошибка протокола d2xx") is announced as
-- "errftdi".
CREATE OR ALTER TRIGGER error_log_fill FOR error_log
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.error_id IS NULL) THEN NEW.error_id = GEN_ID(error_id_gen, 1);
  IF (NEW.date_record IS NULL) THEN NEW.date_record = CURRENT_TIMESTAMP;
END^

CREATE OR ALTER TRIGGER error_log_new FOR error_log
ACTIVE AFTER INSERT POSITION 10
AS
BEGIN
  IF (NEW.error_type = 6) THEN
    POST_EVENT 'errftdi';
END^

SET TERM ; ^
