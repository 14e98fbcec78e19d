-- Queues the writing of a token into the controllers that need it.
-- Written are the controllers on whose readers the token has a rights row
-- marked 'Y'. When none is marked but the token itself is marked 'Y', every
-- controller on which it has rights is written: a token marked for writing is
-- thereby written in full even when its rows were saved unmarked (the
-- zone-row editor saves them 'N') or only the token was marked (the token
-- test's "rewrite"). The token stays 'Y' until the hardware server has
-- answered every command; then pr_token_finish moves it on and the tokens
-- trigger posts "token_writed". With nothing to write the token is settled
-- at once.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE put_token_commands (token_id INTEGER)
AS
DECLARE guard VARCHAR(255);
DECLARE mark VARCHAR(1);
DECLARE ctrl INTEGER;
DECLARE n INTEGER = 0;
DECLARE moment TIMESTAMP;
DECLARE head VARCHAR(60);
DECLARE state SMALLINT;
DECLARE edges INTEGER;
DECLARE reader INTEGER;
BEGIN
  SELECT t.flag FROM tokens t WHERE t.token_id = :token_id INTO :mark;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Жетон ' || token_id || ' не найден';

  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');
  moment = CURRENT_TIMESTAMP;
  SELECT head, state FROM pr_token_head(:token_id, :moment) INTO :head, :state;
  SELECT COUNT(*) FROM pr_token_edges(:token_id, :moment) INTO :edges;

  -- Both look-ups start from the token's own rows (its index), then find
  -- each row's reader by its key: "+ 0" keeps the optimizer from walking every
  -- reader instead. A reader's controller always exists (foreign key),
  -- ctrl_id 0 being the placeholder.
  FOR SELECT DISTINCT r.ctrl_id
      FROM access_rights ar
        JOIN readers r ON r.reader_id = ar.reader_id + 0
      WHERE ar.token_id = :token_id AND ar.flag || '' = 'Y' AND r.ctrl_id + 0 > 0
      INTO :ctrl
  DO
  BEGIN
    EXECUTE PROCEDURE pr_token_write_ctrl(:token_id, :ctrl, :moment, :head, :state, :edges);
    n = n + 1;
  END

  IF (n = 0 AND mark = 'Y') THEN
    FOR SELECT DISTINCT r.ctrl_id
        FROM access_rights ar
          JOIN readers r ON r.reader_id = ar.reader_id + 0
        WHERE ar.token_id = :token_id AND r.ctrl_id + 0 > 0
        INTO :ctrl
    DO
    BEGIN
      EXECUTE PROCEDURE pr_token_write_ctrl(:token_id, :ctrl, :moment, :head, :state, :edges);
      FOR SELECT r.reader_id FROM readers r WHERE r.ctrl_id = :ctrl INTO :reader
      DO
        UPDATE access_rights ar SET ar.flag = 'Y'
        WHERE ar.reader_id = :reader AND ar.token_id = :token_id AND ar.flag || '' <> 'Y';
    END

  EXECUTE PROCEDURE pr_token_finish(:token_id);
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
