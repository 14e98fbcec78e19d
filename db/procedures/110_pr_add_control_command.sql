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

  IF (command_code IN (100, 603)) THEN
  BEGIN
    IF (ctrl_id > 0) THEN
    BEGIN
      SELECT cl.client_id, COALESCE(cl.client_ip, '') FROM clients cl
      WHERE cl.client_id = :ctrl_id
      INTO :line_id, :host;
      IF (ROW_COUNT = 0) THEN
        EXCEPTION orvex_error 'Линия связи ' || ctrl_id || ' не найдена';
    END
  END
  ELSE IF (ctrl_id > 0) THEN
  BEGIN
    SELECT c.client_id, COALESCE(cl.client_ip, '') FROM controllers c
      LEFT JOIN clients cl ON cl.client_id = c.client_id
    WHERE c.ctrl_id = :ctrl_id
    INTO :line_id, :host;
    IF (ROW_COUNT = 0) THEN
      EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  END

  -- Whether a code is composite is told by its row in commands, which names
  -- every queued code; a code known only to m_commands is composite.
  macro = NULL;
  SELECT UPPER(k.m_command) FROM commands k WHERE k.command_num = :command_code
  INTO :macro;
  IF (macro IS NULL) THEN
    macro = IIF(EXISTS (SELECT 1 FROM m_commands m WHERE m.command_num = :command_code), 'Y', 'N');
  IF (macro <> 'Y') THEN macro = 'N';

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
