-- Queues one immediate command for the hardware server and returns its id.
-- The row names the line (client_id) and the host (client_ip) that serves the
-- target, so that each host's server finds its own rows. ctrl_id 0 and below
-- address every controller or the server itself; for codes 100 (line
-- configuration changed) and 603 (search a line) ctrl_id is the line's id.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_add_control_command (
  ctrl_id INTEGER,
  reader_code_number INTEGER,
  command_code INTEGER,
  command_data VARCHAR(1024),
  session_id INTEGER,
  oper_id INTEGER)
RETURNS (command_id INTEGER)
AS
DECLARE line_id INTEGER = 0;
DECLARE host VARCHAR(100) = '';
DECLARE macro CHAR(1) = 'N';
BEGIN
  IF (command_code IS NULL) THEN
    EXCEPTION orvex_error 'Не указан код команды';

  EXECUTE PROCEDURE pr_command_target(:ctrl_id, :command_code)
  RETURNING_VALUES :line_id, :host, :macro;

  command_id = GEN_ID(command_id_gen, 1);
  INSERT INTO control_commands (command_id, ctrl_id, reader_code_number, m_command,
      command_code, command_data, command_time, response_time, response_time_ms,
      response_data, flag, session_id, oper_id, client_ip, client_id)
    VALUES (:command_id, COALESCE(:ctrl_id, 0), COALESCE(:reader_code_number, 0), :macro,
      :command_code, COALESCE(:command_data, ''), CURRENT_TIMESTAMP, NULL, NULL,
      NULL, 'Y', COALESCE(:session_id, 0), COALESCE(:oper_id, 0), :host, COALESCE(:line_id, 0));
  SUSPEND;
END^

SET TERM ; ^
