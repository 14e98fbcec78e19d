-- Keeps a token's pending mark in step with its commands: 'Y' while a rights
-- command for it (7, 32 or 604) still waits or is held; once none does, a
-- token marked 'Y' becomes 'N' (all written), 'P' (some controllers failed)
-- or 'F' (none written), judged by its rights rows. Moving the mark off 'Y'
-- posts "token_writed" (trigger of tokens).
--
-- The context variable ORVEX_QUEUE tells the tokens trigger that the change
-- of the mark comes from here and must not queue the token again.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_token_finish (
  token_id INTEGER,
  after_code INTEGER = NULL,
  after_ctrl INTEGER = NULL)
AS
DECLARE guard VARCHAR(255);
DECLARE cur VARCHAR(1);
DECLARE waiting INTEGER;
DECLARE failed INTEGER;
DECLARE written INTEGER;
DECLARE mark CHAR(1);
BEGIN
  SELECT t.flag FROM tokens t WHERE t.token_id = :token_id INTO :cur;
  IF (ROW_COUNT = 0) THEN EXIT;

  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');

  -- Every answer asks this, while up to one command per controller waits and
  -- the token's answered commands pile up behind them: each look-up walks
  -- the token's waiting rows of one flag in index order (ORDER BY) and stops
  -- at the first rights command, instead of gathering them all.
  waiting = NULL;
  -- An answer (after_code, after_ctrl: the command just answered) looks on
  -- from its own place in the index first. A hardware server answers a
  -- token's commands in the order they were queued, and when it commits
  -- several answers together, the entries of the rows it has already
  -- answered stay in the index under 'Y' until the commit: looked for from
  -- the token's first entry, every answer would walk past all of them again.
  -- Only when nothing waits after it is the range before it walked, once.
  IF (after_code IS NOT NULL) THEN
  BEGIN
    SELECT FIRST 1 k.command_id FROM control_commands k
    WHERE k.reader_code_number = :token_id AND k.flag = 'Y'
      AND k.command_code = :after_code AND k.ctrl_id > :after_ctrl
    PLAN (K ORDER i_ccommands_waiting)
    ORDER BY k.reader_code_number, k.flag, k.command_code, k.ctrl_id
    INTO :waiting;
    IF (waiting IS NULL) THEN
      SELECT FIRST 1 k.command_id FROM control_commands k
      WHERE k.reader_code_number = :token_id AND k.flag = 'Y'
        AND k.command_code > :after_code AND k.command_code + 0 IN (7, 32, 604)
      PLAN (K ORDER i_ccommands_waiting)
      ORDER BY k.reader_code_number, k.flag, k.command_code
      INTO :waiting;
  END
  IF (waiting IS NULL) THEN
    SELECT FIRST 1 k.command_id FROM control_commands k
    WHERE k.reader_code_number = :token_id AND k.flag = 'Y'
      AND k.command_code + 0 IN (7, 32, 604)
    PLAN (K ORDER i_ccommands_waiting)
    ORDER BY k.reader_code_number, k.flag, k.command_code
    INTO :waiting;
  IF (waiting IS NULL) THEN
    SELECT FIRST 1 k.command_id FROM control_commands k
    WHERE k.reader_code_number = :token_id AND k.flag = 'T'
      AND k.command_code + 0 IN (7, 32, 604)
    PLAN (K ORDER i_ccommands_waiting)
    ORDER BY k.reader_code_number, k.flag, k.command_code
    INTO :waiting;

  IF (waiting IS NOT NULL) THEN
  BEGIN
    IF (cur IS DISTINCT FROM 'Y') THEN
      UPDATE tokens t SET t.flag = 'Y' WHERE t.token_id = :token_id;
  END
  ELSE IF (cur = 'Y') THEN
  BEGIN
    SELECT COALESCE(SUM(IIF(ar.flag = 'F', 1, 0)), 0), COALESCE(SUM(IIF(ar.flag = 'N', 1, 0)), 0)
    FROM access_rights ar
    WHERE ar.token_id = :token_id
    INTO :failed, :written;
    mark = 'N';
    IF (failed > 0) THEN
      mark = IIF(written > 0, 'P', 'F');
    UPDATE tokens t SET t.flag = :mark WHERE t.token_id = :token_id AND t.flag = 'Y';
  END

  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
