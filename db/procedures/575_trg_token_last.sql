-- Triggers of token_last, each token's newest position in token_seen: a
-- position written by hand is one more row of its own; clearing a token's
-- position takes all its rows, so that none older comes up in its place.

SET TERM ^ ;

CREATE OR ALTER TRIGGER token_last_insert FOR token_last
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  INSERT INTO token_seen (seen_id, tr_id, token_id, zone_id, reader_id, event_date, enter)
    VALUES (GEN_ID(token_seen_id_gen, 1), CURRENT_TRANSACTION, NEW.token_id, COALESCE(NEW.zone_id, 0),
      COALESCE(NEW.reader_id, 0), NEW.event_date, COALESCE(NEW.enter, 0));
END^

CREATE OR ALTER TRIGGER token_last_delete FOR token_last
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
  DELETE FROM token_seen s WHERE s.token_id = OLD.token_id;
END^

SET TERM ; ^
