-- Triggers of the immediate command queue.

SET TERM ^ ;

-- A command got its answer: the waiting windows are told
-- ("command_executed"; "addr_finished" as well for address setting, codes
-- 600-602), and a rights command settles the rights it carried: on the
-- controller it addressed ('X' written: 'N', otherwise 'F'), or everywhere
-- for a batch rewrite (604); then the token's own mark follows. The rows
-- are found by the token's index alone ("flag || ''"); those of one
-- controller by their key, reader by reader of that controller, so that an
-- answer costs the same whatever number of controllers the token is on.
CREATE OR ALTER TRIGGER control_commands_answer FOR control_commands
ACTIVE AFTER UPDATE POSITION 10
AS
DECLARE mark CHAR(1);
DECLARE reader INTEGER;
BEGIN
  -- A failed rights command sent again (the command journal's repeat) waits
  -- once more, and so do its rights and its token.
  IF (NEW.flag = 'Y' AND OLD.flag NOT IN ('Y', 'T') AND NEW.command_code IN (7, 32, 604)) THEN
  BEGIN
    IF (NEW.command_code = 604) THEN
      UPDATE access_rights ar SET ar.flag = 'Y'
      WHERE ar.token_id = NEW.reader_code_number AND ar.flag || '' = 'F';
    ELSE
      FOR SELECT r.reader_id FROM readers r WHERE r.ctrl_id = NEW.ctrl_id INTO :reader
      DO
        UPDATE access_rights ar SET ar.flag = 'Y'
        WHERE ar.reader_id = :reader AND ar.token_id = NEW.reader_code_number
          AND ar.flag || '' = 'F';
    EXECUTE PROCEDURE pr_token_finish(NEW.reader_code_number);
    EXIT;
  END
  IF (OLD.flag NOT IN ('Y', 'T') OR NEW.flag NOT IN ('X', 'F', 'E')) THEN EXIT;
  POST_EVENT 'command_executed';
  IF (NEW.command_code IN (600, 601, 602)) THEN
    POST_EVENT 'addr_finished';

  mark = IIF(NEW.flag = 'X', 'N', 'F');
  IF (NEW.command_code IN (7, 32)) THEN
  BEGIN
    FOR SELECT r.reader_id FROM readers r WHERE r.ctrl_id = NEW.ctrl_id INTO :reader
    DO
      UPDATE access_rights ar SET ar.flag = :mark
      WHERE ar.reader_id = :reader AND ar.token_id = NEW.reader_code_number
        AND ar.flag || '' = 'Y';
    EXECUTE PROCEDURE pr_token_finish(NEW.reader_code_number, NEW.command_code, NEW.ctrl_id);
  END
  ELSE IF (NEW.command_code = 604) THEN
  BEGIN
    IF (mark = 'N') THEN
      UPDATE access_rights ar SET ar.flag = 'N'
      WHERE ar.token_id = NEW.reader_code_number AND ar.flag || '' IN ('Y', 'F');
    ELSE
      UPDATE access_rights ar SET ar.flag = 'F'
      WHERE ar.token_id = NEW.reader_code_number AND ar.flag || '' = 'Y';
    EXECUTE PROCEDURE pr_token_finish(NEW.reader_code_number, NEW.command_code, NEW.ctrl_id);
  END
END^

-- A waiting rights command removed from the queue (the command journal's
-- cancel, a purge) will never be answered: its rights count as not written,
-- and the token's mark must not wait for it. The queueing procedures replace
-- their own commands and are left alone (ORVEX_QUEUE).
CREATE OR ALTER TRIGGER control_commands_cancel FOR control_commands
ACTIVE AFTER DELETE POSITION 10
AS
DECLARE reader INTEGER;
BEGIN
  IF (OLD.flag NOT IN ('Y', 'T') OR OLD.command_code NOT IN (7, 32, 604)) THEN EXIT;
  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE') IS NOT NULL) THEN EXIT;
  IF (OLD.command_code = 604) THEN
    UPDATE access_rights ar SET ar.flag = 'F'
    WHERE ar.token_id = OLD.reader_code_number AND ar.flag || '' = 'Y';
  ELSE
    FOR SELECT r.reader_id FROM readers r WHERE r.ctrl_id = OLD.ctrl_id INTO :reader
    DO
      UPDATE access_rights ar SET ar.flag = 'F'
      WHERE ar.reader_id = :reader AND ar.token_id = OLD.reader_code_number
        AND ar.flag || '' = 'Y';
  EXECUTE PROCEDURE pr_token_finish(OLD.reader_code_number);
END^

SET TERM ; ^
