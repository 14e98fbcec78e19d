-- Triggers of zones (rooms).

SET TERM ^ ;

-- One version per change, stamped with the moment of the change. Two
-- changes of the same row at the same moment (one statement, or statements
-- within the same millisecond) make one version holding the latest values:
-- versions with equal stamps would each match a point-in-time look-up and
-- list the row twice.
CREATE OR ALTER TRIGGER zones_history FOR zones
ACTIVE AFTER INSERT OR UPDATE POSITION 100
AS
DECLARE num INTEGER;
BEGIN
  num = NULL;
  SELECT FIRST 1 h.zone_id_num FROM zones_h h
  WHERE h.zone_id = NEW.zone_id AND h.date_record = CURRENT_TIMESTAMP
  ORDER BY h.zone_id_num DESC
  INTO :num;
  IF (num IS NULL) THEN
  BEGIN
    INSERT INTO zones_h (
        zone_id_num, zone_id, zone_name, build_id, notes, oper_id, date_record)
    VALUES (
        GEN_ID(zone_id_num_gen, 1), NEW.zone_id, NEW.zone_name, NEW.build_id, NEW.notes,
        NEW.oper_id, CURRENT_TIMESTAMP);
  END
  ELSE
    UPDATE zones_h h SET
      h.zone_name = NEW.zone_name,
      h.build_id = NEW.build_id,
      h.notes = NEW.notes,
      h.oper_id = NEW.oper_id
    WHERE h.zone_id_num = :num;
END^

-- A deleted zone leaves nothing pointing at it: its entry and exit readers
-- and the last-seen rows in it go, and one-off passes for it lose their zone.
-- A token last seen in it has no position any more (an older one of another
-- zone does not come up in its place).
CREATE OR ALTER TRIGGER zones_delete FOR zones
ACTIVE AFTER DELETE POSITION 0
AS
DECLARE token INTEGER;
BEGIN
  DELETE FROM zone_readers_ent z WHERE z.zone_id = OLD.zone_id;
  DELETE FROM zone_readers_exit z WHERE z.zone_id = OLD.zone_id;
  FOR SELECT tl.token_id FROM token_last tl WHERE tl.zone_id = OLD.zone_id INTO :token DO
    DELETE FROM token_seen s WHERE s.token_id = :token;
  DELETE FROM token_seen s WHERE s.zone_id = OLD.zone_id;
  UPDATE tokens t SET t.one_time_zone = 0 WHERE t.one_time_zone = OLD.zone_id;
END^

SET TERM ; ^
