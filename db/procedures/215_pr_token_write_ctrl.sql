-- Queues the writing of one token's rights into one controller: an immediate
-- command 7 with the rights as they hold now, and a deferred command 7 at
-- every future edge of the token's validity and blocking periods (a
-- temporary token is removed when its period ends, a token blocked from a
-- future date is blocked on that date), each with the rights as they will
-- hold from that moment. Earlier deferred writes of the token on that
-- controller go, and a removal (32) still waiting there is dropped, since the
-- write that follows it makes it pointless and would otherwise run after it.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_token_write_ctrl (
  token_id INTEGER,
  ctrl_id INTEGER,
  moment TIMESTAMP)
AS
DECLARE guard VARCHAR(255);
DECLARE command_data VARCHAR(1024);
DECLARE command_id INTEGER;
DECLARE edge TIMESTAMP;
DECLARE host VARCHAR(100);
DECLARE line_id INTEGER;
BEGIN
  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');

  DELETE FROM control_commands k
  WHERE k.ctrl_id = :ctrl_id AND k.reader_code_number = :token_id
    AND k.command_code = 32 AND k.flag IN ('Y', 'T');

  SELECT command_data FROM pr_token_rights_data(:token_id, :ctrl_id, :moment)
  INTO :command_data;
  EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :token_id, 7, :command_data, 0, 0)
  RETURNING_VALUES :command_id;

  DELETE FROM control_plan p
  WHERE p.ctrl_id = :ctrl_id AND p.reader_code_number = :token_id
    AND p.command_code = 7 AND p.flag = 'Y';

  SELECT COALESCE(cl.client_ip, ''), c.client_id FROM controllers c
    LEFT JOIN clients cl ON cl.client_id = c.client_id
  WHERE c.ctrl_id = :ctrl_id
  INTO :host, :line_id;

  FOR SELECT DISTINCT e.edge FROM (
        SELECT t.beg_date edge FROM tokens t WHERE t.token_id = :token_id
        UNION ALL
        SELECT t.end_date FROM tokens t WHERE t.token_id = :token_id
        UNION ALL
        SELECT t.block_beg_date FROM tokens t
        WHERE t.token_id = :token_id AND UPPER(t.blocked) = 'Y'
        UNION ALL
        SELECT t.block_end_date FROM tokens t
        WHERE t.token_id = :token_id AND UPPER(t.blocked) = 'Y') e
      WHERE e.edge > :moment
      ORDER BY 1
      INTO :edge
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

  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
