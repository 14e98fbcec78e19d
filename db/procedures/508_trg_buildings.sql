-- Triggers of buildings.

SET TERM ^ ;

-- The building window moves the lines, firms and zones of a deleted building
-- to "no building" itself; the controllers, security sections and sectors
-- that named it follow here, so that no list loses them behind an inner join
-- and no operator scope by building keeps seeing them under a building that
-- is gone. A sector without any building chosen keeps its -1.
CREATE OR ALTER TRIGGER buildings_delete FOR buildings
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.build_id <= 0) THEN EXIT;
  UPDATE controllers c SET c.build_id = 0 WHERE c.build_id = OLD.build_id;
  UPDATE sections s SET s.build_id = 0 WHERE s.build_id = OLD.build_id;
  UPDATE tsections s SET s.build_id = 0 WHERE s.build_id = OLD.build_id;
END^

SET TERM ; ^
