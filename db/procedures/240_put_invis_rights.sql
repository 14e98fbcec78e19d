-- Run by the token editors before a token is written. The editors show only
-- the channels in use, so a right left on a channel that is no longer in use
-- (readers.invisible = 'Y') could never be seen or withdrawn there; such
-- rights are cleared and marked for writing, so that an unused channel never
-- lets the token through.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE put_invis_rights (token_id INTEGER)
AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM tokens t WHERE t.token_id = :token_id)) THEN
    EXCEPTION orvex_error 'Жетон ' || token_id || ' не найден';

  UPDATE access_rights ar SET
    ar.access_flag = 0,
    ar.ohr_flag = 0,
    ar.flag = 'Y',
    ar.date_record = CURRENT_TIMESTAMP
  WHERE ar.token_id = :token_id
    AND (ar.access_flag <> 0 OR ar.ohr_flag <> 0)
    AND ar.reader_id IN (SELECT r.reader_id FROM readers r WHERE UPPER(r.invisible) = 'Y');
END^

SET TERM ; ^
