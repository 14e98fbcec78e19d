-- Removes a token from every controller on which it has rights: one command
-- 32 per controller, immediate, or deferred to exec_time when that lies in
-- the future (the workstation passes '2000-01-01 00:00:00', i.e. now).
-- Writes of the token still waiting for those controllers, immediate or
-- deferred, are dropped: they would put it back.
-- Works also after the token's row was deleted (the visitor editor deletes
-- it first): the code then comes from the token's last recorded version.
-- The rights rows themselves are left to the caller, who zeroes them.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE del_token (
  token_id INTEGER,
  exec_time TIMESTAMP,
  oper_id INTEGER)
AS
DECLARE guard VARCHAR(255);
DECLARE code_number VARCHAR(32);
DECLARE code_mix VARCHAR(32);
DECLARE found SMALLINT;
DECLARE ctrl INTEGER;
DECLARE command_data VARCHAR(1024);
DECLARE command_id INTEGER;
DECLARE host VARCHAR(100);
DECLARE line_id INTEGER;
DECLARE macro CHAR(1);
BEGIN
  SELECT code_number, code_mix, found FROM pr_token_codes(:token_id)
  INTO :code_number, :code_mix, :found;
  IF (found = 0) THEN
  BEGIN
    -- Nothing was ever recorded of this id: nothing can be in a controller.
    IF (EXISTS (SELECT 1 FROM access_rights ar WHERE ar.token_id = :token_id)) THEN
      EXCEPTION orvex_error 'Жетон ' || token_id || ' не найден';
    EXIT;
  END

  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');
  command_data = fn_hex_pairs(code_number, 8) || ' ' || fn_hex_pairs(code_mix, 8);

  FOR SELECT DISTINCT r.ctrl_id
      FROM access_rights ar
        JOIN readers r ON r.reader_id = ar.reader_id + 0 -- the token's rows first
      WHERE ar.token_id = :token_id AND r.ctrl_id + 0 > 0
      INTO :ctrl
  DO
  BEGIN
    DELETE FROM control_commands k
    WHERE k.reader_code_number = :token_id AND k.flag = 'Y'
      AND k.command_code = 7 AND k.ctrl_id = :ctrl;
    DELETE FROM control_commands k
    WHERE k.reader_code_number = :token_id AND k.flag = 'T'
      AND k.command_code = 7 AND k.ctrl_id = :ctrl;
    DELETE FROM control_plan p
    WHERE p.ctrl_id = :ctrl AND p.reader_code_number = :token_id
      AND p.command_code IN (7, 32) AND p.flag || '' = 'Y';

    IF (exec_time IS NOT NULL AND exec_time > CURRENT_TIMESTAMP) THEN
    BEGIN
      EXECUTE PROCEDURE pr_command_target(:ctrl, 32) RETURNING_VALUES :line_id, :host, :macro;
      INSERT INTO control_plan (command_id, ctrl_id, reader_code_number, m_command,
          command_code, command_data, command_time, time_exec, repeat_flag, delta_time,
          response_time, response_time_ms, response_data, flag, session_id, oper_id, client_ip, client_id)
        VALUES (GEN_ID(command_id_gen, 1), :ctrl, :token_id, 'N',
          32, :command_data, CURRENT_TIMESTAMP, :exec_time, 'N', 0,
          NULL, NULL, NULL, 'Y', 0, COALESCE(:oper_id, 0), :host, :line_id);
    END
    ELSE
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl, :token_id, 32, :command_data, 0, :oper_id)
      RETURNING_VALUES :command_id;
  END

  EXECUTE PROCEDURE pr_token_finish(:token_id);
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
