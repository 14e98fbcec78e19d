-- How a new event is announced to the workstations:
--   'A' an alarm kind (event_codes.alarm = 'Y'): "event_alarm", and the
--       event waits in event_alarm until an operator acknowledges it;
--   'P' a pass (the kinds the pass monitor lists): "event_pass";
--   'N' anything else (refused passes, door and loop events): "event_no_pass".
-- An alarm flag wins over the pass list, so that an operator can turn any
-- kind into an alarm from the event-kind window.

SET TERM ^ ;

-- The pass kinds: a token went through (the kinds the pass monitor lists).
-- Passes also keep token_last.
CREATE OR ALTER FUNCTION fn_is_pass (code INTEGER)
RETURNS SMALLINT
AS
BEGIN
  RETURN IIF(code IN (1, 2, 3, 4, 5, 33, 34), 1, 0);
END^

CREATE OR ALTER FUNCTION fn_event_kind (code INTEGER)
RETURNS CHAR(1)
AS
BEGIN
  IF (EXISTS (SELECT 1 FROM event_codes ec
              WHERE ec.event_code = :code AND UPPER(ec.alarm) = 'Y')) THEN
    RETURN 'A';
  IF (fn_is_pass(code) = 1) THEN
    RETURN 'P';
  RETURN 'N';
END^

SET TERM ; ^
