-- Tokens of the installation not seen in the event journal since a date
-- (no event with the token on or after it), with the time of their last
-- event, null when they never appear. Slow on a large journal: it walks the
-- events of every token through the journal's token index.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE old_tokens (since DATE)
RETURNS (token_id INTEGER, last_event TIMESTAMP)
AS
BEGIN
  FOR SELECT t.token_id FROM tokens t
      WHERE t.token_id > 0
        AND NOT EXISTS (SELECT 1 FROM event_log e
                        WHERE e.token_id = t.token_id AND e.event_date >= :since)
      INTO :token_id
  DO
  BEGIN
    last_event = NULL;
    SELECT MAX(e.event_date) FROM event_log e WHERE e.token_id = :token_id INTO :last_event;
    SUSPEND;
  END
END^

SET TERM ; ^
