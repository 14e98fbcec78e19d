-- Queues one deferred or periodic command and returns its id. The hardware
-- server runs it at time_exec and, when repeat_flag is 'Y', every delta_time
-- minutes after that.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_add_control_plan (
  ctrl_id INTEGER,
  reader_code_number INTEGER,
  time_exec TIMESTAMP,
  command_code INTEGER,
  command_data VARCHAR(1024),
  session_id INTEGER,
  oper_id INTEGER,
  repeat_flag VARCHAR(1),
  delta_time NUMERIC(9,2))
RETURNS (command_id INTEGER)
AS
DECLARE line_id INTEGER = 0;
DECLARE host VARCHAR(100) = '';
DECLARE macro CHAR(1) = 'N';
BEGIN
  IF (command_code IS NULL) THEN
    EXCEPTION orvex_error 'Не указан код команды';
  IF (time_exec IS NULL) THEN
    EXCEPTION orvex_error 'Не указано время выполнения команды';
  repeat_flag = UPPER(COALESCE(repeat_flag, 'N'));
  IF (repeat_flag NOT IN ('Y', 'N')) THEN
    EXCEPTION orvex_error 'Признак повтора команды должен быть Y или N';
  delta_time = COALESCE(delta_time, 0);
  IF (delta_time < 0) THEN
    EXCEPTION orvex_error 'Период повтора команды не может быть отрицательным';
  -- A periodic row without a period would be due again at once, forever.
  IF (repeat_flag = 'Y' AND delta_time = 0) THEN
    EXCEPTION orvex_error 'Для периодической команды не указан период повтора';

  EXECUTE PROCEDURE pr_command_target(:ctrl_id, :command_code)
  RETURNING_VALUES :line_id, :host, :macro;

  command_id = GEN_ID(command_id_gen, 1);
  INSERT INTO control_plan (command_id, ctrl_id, reader_code_number, m_command,
      command_code, command_data, command_time, time_exec, repeat_flag, delta_time,
      response_time, response_time_ms, response_data, flag, session_id, oper_id, client_ip, client_id)
    VALUES (:command_id, COALESCE(:ctrl_id, 0), COALESCE(:reader_code_number, 0), :macro,
      :command_code, COALESCE(:command_data, ''), CURRENT_TIMESTAMP, :time_exec,
      :repeat_flag, :delta_time, NULL, NULL, NULL, 'Y',
      COALESCE(:session_id, 0), COALESCE(:oper_id, 0), :host, COALESCE(:line_id, 0));
  SUSPEND;
END^

SET TERM ; ^
