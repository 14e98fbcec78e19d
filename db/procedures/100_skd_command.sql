-- Wakes the hardware server. Firebird delivers the event only when the
-- caller's transaction commits, so the server never wakes to rows it cannot
-- see yet.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE skd_command
AS
BEGIN
  POST_EVENT 'skd_command';
END^

SET TERM ; ^
