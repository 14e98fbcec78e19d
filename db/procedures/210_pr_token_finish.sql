-- Keeps a token's pending mark in step with its commands: 'Y' while a rights
-- command for it (7, 32 or 604) still waits or is held; once none does, a
-- token marked 'Y' becomes 'N' (all written), 'P' (some controllers failed)
-- or 'F' (none written), judged by its rights rows. Moving the mark off 'Y'
-- posts "token_writed" (trigger of tokens).
--
-- The context variable ORVEX_QUEUE tells the tokens trigger that the change
-- of the mark comes from here and must not queue the token again.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_token_finish (token_id INTEGER)
AS
DECLARE guard VARCHAR(255);
DECLARE cur VARCHAR(1);
DECLARE failed INTEGER;
DECLARE written INTEGER;
DECLARE mark CHAR(1);
BEGIN
  SELECT t.flag FROM tokens t WHERE t.token_id = :token_id INTO :cur;
  IF (ROW_COUNT = 0) THEN EXIT;

  guard = RDB$GET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE');
  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', '1');

  IF (EXISTS (SELECT 1 FROM control_commands k
              WHERE k.reader_code_number = :token_id
                AND k.command_code + 0 IN (7, 32, 604)
                AND k.flag || '' IN ('Y', 'T'))) THEN
  BEGIN
    IF (cur IS DISTINCT FROM 'Y') THEN
      UPDATE tokens t SET t.flag = 'Y' WHERE t.token_id = :token_id;
  END
  ELSE IF (cur = 'Y') THEN
  BEGIN
    SELECT COUNT(*) FROM access_rights ar
    WHERE ar.token_id = :token_id AND ar.flag || '' = 'F'
    INTO :failed;
    SELECT COUNT(*) FROM access_rights ar
    WHERE ar.token_id = :token_id AND ar.flag || '' = 'N'
    INTO :written;
    mark = 'N';
    IF (failed > 0) THEN
      mark = IIF(written > 0, 'P', 'F');
    UPDATE tokens t SET t.flag = :mark WHERE t.token_id = :token_id AND t.flag = 'Y';
  END

  RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVEX_QUEUE', guard);
END^

SET TERM ; ^
