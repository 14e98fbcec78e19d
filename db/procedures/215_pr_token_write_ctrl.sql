-- Queues the writing of one token's rights into one controller: an immediate
-- command 7 with the rights as they hold now, and a deferred command 7 at
-- every future edge of the token's validity and blocking periods (a
-- temporary token is removed when its period ends, a token blocked from a
-- future date is blocked on that date), each with the rights as they will
-- hold from that moment. Earlier deferred writes of the token on that
-- controller go, and a removal (32) still waiting there is dropped, since the
-- write that follows it makes it pointless and would otherwise run after it.
-- The token's own part of the data (pr_token_head at that moment) and the
-- number of its future edges (pr_token_edges) are read once by the caller,
-- which may write the token into hundreds of controllers.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_token_write_ctrl (
  token_id INTEGER,
  ctrl_id INTEGER,
  moment TIMESTAMP,
  head VARCHAR(60),
  state SMALLINT,
  edges INTEGER)
AS
DECLARE guard VARCHAR(255);
DECLARE channels VARCHAR(60);
DECLARE command_data VARCHAR(1024);
DECLARE command_id INTEGER;
DECLARE edge TIMESTAMP;
DECLARE host VARCHAR(100);
DECLARE line_id INTEGER;
DECLARE macro CHAR(1);
BEGIN
  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');

  -- A statement per waiting state finds its rows by the whole key of the
  -- index of waiting commands, whatever the token's history.
  DELETE FROM control_commands k
  WHERE k.reader_code_number = :token_id AND k.flag = 'Y'
    AND k.command_code = 32 AND k.ctrl_id = :ctrl_id;
  DELETE FROM control_commands k
  WHERE k.reader_code_number = :token_id AND k.flag = 'T'
    AND k.command_code = 32 AND k.ctrl_id = :ctrl_id;

  SELECT channels FROM pr_ctrl_rights_data(:token_id, :ctrl_id, :state)
  INTO :channels;
  EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :token_id, 7, head || ' ' || channels, 0, 0)
  RETURNING_VALUES :command_id;

  DELETE FROM control_plan p
  WHERE p.ctrl_id = :ctrl_id AND p.reader_code_number = :token_id
    AND p.command_code = 7 AND p.flag || '' = 'Y';

  IF (edges > 0) THEN
  BEGIN
    EXECUTE PROCEDURE pr_command_target(:ctrl_id, 7) RETURNING_VALUES :line_id, :host, :macro;

    FOR SELECT edge FROM pr_token_edges(:token_id, :moment) INTO :edge
    DO
    BEGIN
      SELECT command_data FROM pr_token_rights_data(:token_id, :ctrl_id, :edge)
      INTO :command_data;
      INSERT INTO control_plan (command_id, ctrl_id, reader_code_number, m_command,
          command_code, command_data, command_time, time_exec, repeat_flag, delta_time,
          response_time, response_time_ms, response_data, flag, session_id, oper_id, client_ip, client_id)
        VALUES (GEN_ID(command_id_gen, 1), :ctrl_id, :token_id, 'N',
          7, :command_data, CURRENT_TIMESTAMP, :edge, 'N', 0,
          NULL, NULL, NULL, 'Y', 0, 0, :host, :line_id);
    END
  END

  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
