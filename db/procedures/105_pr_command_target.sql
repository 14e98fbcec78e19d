-- Where a queued command goes and what kind it is: the line (client_id) and
-- host (client_ip) that serve its target, and whether the code is composite.
-- ctrl_id 0 and below address every controller or the server itself; for
-- codes 100 (line configuration changed) and 603 (search a line) ctrl_id is
-- the line's id. Shared by the immediate and the deferred queue.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_command_target (
  ctrl_id INTEGER,
  command_code INTEGER)
RETURNS (line_id INTEGER, host VARCHAR(100), macro CHAR(1))
AS
BEGIN
  line_id = 0;
  host = '';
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
END^

SET TERM ; ^
