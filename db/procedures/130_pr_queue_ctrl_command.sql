-- Queues a command that the database composes itself (rights, parameters,
-- indication, time zones, shift schedules). A command still waiting for the
-- same controller, channel and code whose data starts with the same key_len
-- characters is brought up to date instead of queued again, so that saving
-- the same thing twice before the server gets to it writes it once, with the
-- latest values. key_len 0 means any waiting row of that code matches.
-- Commands for a controller that is out of service ('T') are queued held
-- ('T'), as the controller editor holds that controller's other commands; the
-- editor releases them when the controller is back in service.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_queue_ctrl_command (
  ctrl_id INTEGER,
  reader_code_number INTEGER,
  command_code INTEGER,
  command_data VARCHAR(1024),
  key_len INTEGER,
  oper_id INTEGER)
RETURNS (command_id INTEGER)
AS
DECLARE line_id INTEGER = 0;
DECLARE host VARCHAR(100) = '';
DECLARE state CHAR(1) = 'Y';
DECLARE invis VARCHAR(1);
BEGIN
  SELECT c.client_id, COALESCE(cl.client_ip, ''), UPPER(c.invisible) FROM controllers c
    LEFT JOIN clients cl ON cl.client_id = c.client_id
  WHERE c.ctrl_id = :ctrl_id
  INTO :line_id, :host, :invis;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (invis = 'T') THEN state = 'T';

  -- One look-up per waiting state, each naming every column of the index of
  -- waiting commands: with the two states in one IN list the optimizer adds a
  -- walk of the token's (or channel's) whole history on that controller.
  command_id = NULL;
  SELECT FIRST 1 w.command_id FROM (
      SELECT k.command_id FROM control_commands k
      WHERE k.reader_code_number = :reader_code_number AND k.flag = 'Y'
        AND k.command_code = :command_code AND k.ctrl_id = :ctrl_id
        AND (:key_len = 0 OR LEFT(k.command_data, :key_len) = LEFT(:command_data, :key_len))
      UNION ALL
      SELECT k.command_id FROM control_commands k
      WHERE k.reader_code_number = :reader_code_number AND k.flag = 'T'
        AND k.command_code = :command_code AND k.ctrl_id = :ctrl_id
        AND (:key_len = 0 OR LEFT(k.command_data, :key_len) = LEFT(:command_data, :key_len))) w
  ORDER BY w.command_id -- sorts the few matches rather than walking the key
  INTO :command_id;

  IF (command_id IS NOT NULL) THEN
    UPDATE control_commands k SET
      k.command_data = :command_data,
      k.command_time = CURRENT_TIMESTAMP,
      k.flag = :state,
      k.oper_id = COALESCE(:oper_id, 0),
      k.client_ip = :host,
      k.client_id = COALESCE(:line_id, 0)
    WHERE k.command_id = :command_id;
  ELSE
  BEGIN
    command_id = GEN_ID(command_id_gen, 1);
    INSERT INTO control_commands (command_id, ctrl_id, reader_code_number, m_command,
        command_code, command_data, command_time, response_time, response_time_ms,
        response_data, flag, session_id, oper_id, client_ip, client_id)
      VALUES (:command_id, :ctrl_id, :reader_code_number, 'N',
        :command_code, :command_data, CURRENT_TIMESTAMP, NULL, NULL,
        NULL, :state, 0, COALESCE(:oper_id, 0), :host, COALESCE(:line_id, 0));
  END
END^

SET TERM ; ^
