-- Triggers of tokens.

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER tokens_history FOR tokens
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.token_id_num FROM tokens_h h
  WHERE h.token_id = NEW.token_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.token_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    -- The version it replaces was valid until now.
    UPDATE tokens_h h SET h.date_until = CURRENT_TIMESTAMP
    WHERE h.token_id = NEW.token_id AND h.date_until IS NULL;
    INSERT INTO tokens_h (
        token_id_num, token_id, token_code_number, token_code_card, token_code_mix,
        token_code_v26, token_type_id, token_stat_id, notes, user_id, profile_id,
        beg_date, end_date, one_time, one_time_zone, flag, legal, blocked,
        block_beg_date, block_end_date, cause_block, give_date, rem_date, oper_id,
        date_record)
    VALUES (
        GEN_ID(token_id_num_gen, 1), NEW.token_id, NEW.token_code_number,
        NEW.token_code_card, NEW.token_code_mix, NEW.token_code_v26, NEW.token_type_id,
        NEW.token_stat_id, NEW.notes, NEW.user_id, NEW.profile_id, NEW.beg_date,
        NEW.end_date, NEW.one_time, NEW.one_time_zone, NEW.flag, NEW.legal, NEW.blocked,
        NEW.block_beg_date, NEW.block_end_date, NEW.cause_block, NEW.give_date,
        NEW.rem_date, NEW.oper_id, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE tokens_h h SET
      h.token_code_number = NEW.token_code_number,
      h.token_code_card = NEW.token_code_card,
      h.token_code_mix = NEW.token_code_mix,
      h.token_code_v26 = NEW.token_code_v26,
      h.token_type_id = NEW.token_type_id,
      h.token_stat_id = NEW.token_stat_id,
      h.notes = NEW.notes,
      h.user_id = NEW.user_id,
      h.profile_id = NEW.profile_id,
      h.beg_date = NEW.beg_date,
      h.end_date = NEW.end_date,
      h.one_time = NEW.one_time,
      h.one_time_zone = NEW.one_time_zone,
      h.flag = NEW.flag,
      h.legal = NEW.legal,
      h.blocked = NEW.blocked,
      h.block_beg_date = NEW.block_beg_date,
      h.block_end_date = NEW.block_end_date,
      h.cause_block = NEW.cause_block,
      h.give_date = NEW.give_date,
      h.rem_date = NEW.rem_date,
      h.oper_id = NEW.oper_id
    WHERE h.token_id_num = :num;
END^

-- The token's pending mark. Leaving 'Y' means the controllers have answered
-- for the token: the token windows waiting for it are told ("token_writed").
-- Being set to 'Y' from elsewhere (the token test's "rewrite", the
-- controller list's rewrite of a controller) asks for the token to be written:
-- it is queued here, so that marking a token is enough to have it written.
-- Changes made by the queueing procedures themselves (ORVEX_QUEUE) are not
-- queued again.
CREATE OR ALTER TRIGGER tokens_flag FOR tokens
ACTIVE AFTER UPDATE POSITION 10
AS
BEGIN
  IF (OLD.flag = 'Y' AND NEW.flag IS DISTINCT FROM 'Y') THEN
    POST_EVENT 'token_writed';
  IF (NEW.flag = 'Y' AND OLD.flag IS DISTINCT FROM 'Y' AND NEW.token_id > 0
      AND RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE') IS NULL) THEN
    EXECUTE PROCEDURE put_token_commands(NEW.token_id);
END^

-- A deleted token is taken out of the controllers that hold it (a token
-- deleted while its rights were still written would keep opening doors) and
-- its rights, read-back rights and last-seen row go with it. Pending alarms
-- raised by it move to the placeholder token 0 so that the alarm pop-up,
-- which joins tokens, still shows them. The event journal keeps the token's
-- id: the journals find a deleted token's events through its versions.
CREATE OR ALTER TRIGGER tokens_delete FOR tokens
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.token_id <= 0) THEN EXIT;
  IF (EXISTS (SELECT 1 FROM access_rights ar
              WHERE ar.token_id = OLD.token_id
                AND (ar.access_flag <> 0 OR ar.ohr_flag <> 0 OR ar.flag <> 'N'))) THEN
    EXECUTE PROCEDURE del_token(OLD.token_id, NULL, OLD.oper_id);
  DELETE FROM access_rights ar WHERE ar.token_id = OLD.token_id;
  DELETE FROM real_access_rights ar WHERE ar.token_id = OLD.token_id;
  DELETE FROM token_seen s WHERE s.token_id = OLD.token_id;
  UPDATE event_alarm e SET e.token_id = 0 WHERE e.token_id = OLD.token_id;
END^

SET TERM ; ^
