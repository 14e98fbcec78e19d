-- Rewrites one controller's rights: every token with a rights row marked 'Y'
-- on the controller's readers is queued for that controller (the controller
-- list marks the rows before it calls this, after queuing the clearing of the
-- controller's memory). Each token is marked 'Y' until its commands are
-- answered.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE put_token_commands_ctrl (ctrl_id INTEGER)
AS
DECLARE guard VARCHAR(255);
DECLARE token INTEGER;
DECLARE moment TIMESTAMP;
DECLARE head VARCHAR(60);
DECLARE state SMALLINT;
DECLARE edges INTEGER;
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM controllers c WHERE c.ctrl_id = :ctrl_id)) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (ctrl_id <= 0) THEN EXIT;

  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');
  moment = CURRENT_TIMESTAMP;

  FOR SELECT DISTINCT ar.token_id
      FROM access_rights ar
        JOIN readers r ON r.reader_id = ar.reader_id
        JOIN tokens t ON t.token_id = ar.token_id
      WHERE r.ctrl_id = :ctrl_id AND ar.flag || '' = 'Y' AND t.token_id > 0
      INTO :token
  DO
  BEGIN
    SELECT head, state FROM pr_token_head(:token, :moment) INTO :head, :state;
    SELECT COUNT(*) FROM pr_token_edges(:token, :moment) INTO :edges;
    EXECUTE PROCEDURE pr_token_write_ctrl(:token, :ctrl_id, :moment, :head, :state, :edges);
    EXECUTE PROCEDURE pr_token_finish(:token);
  END

  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
