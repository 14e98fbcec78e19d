-- Live state written by the hardware server, and the events that tell the
-- workstations about it: "ctrl" followed by the controller's id when
-- something the windows show of that controller changes (its own state, a
-- channel's, a loop's, its line's, the state of a section or sector holding
-- its loops), "dev" followed by the id as well when a loop changed, and
-- "devpoll_closed" when the server reports that it stopped polling (status 9,
-- "Менеджер опроса остановлен", on a line or a controller).
-- Only the shown states count: time stamps, voltages and loop resistance
-- change on every poll and would keep every window refreshing.
-- Several posts within one transaction reach a workstation as one event.

SET TERM ^ ;

-- The state rows are made when their controller, channel or loop is made;
-- a row inserted again for the same key (the controller search writes its
-- own) replaces that first row instead of failing on the key.
CREATE OR ALTER TRIGGER state_c_replace FOR state_c
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  DELETE FROM state_c s WHERE s.ctrl_id = NEW.ctrl_id;
END^

CREATE OR ALTER TRIGGER state_r_replace FOR state_r
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  DELETE FROM state_r s WHERE s.reader_id = NEW.reader_id;
END^

CREATE OR ALTER TRIGGER state_d_replace FOR state_d
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  DELETE FROM state_d s WHERE s.dev_id = NEW.dev_id;
END^

CREATE OR ALTER TRIGGER state_c_events FOR state_c
ACTIVE AFTER UPDATE POSITION 10
AS
BEGIN
  IF (NEW.status_id IS DISTINCT FROM OLD.status_id
      OR NEW.ctrl_mode IS DISTINCT FROM OLD.ctrl_mode
      OR NEW.lstate IS DISTINCT FROM OLD.lstate) THEN
    POST_EVENT 'ctrl' || NEW.ctrl_id;
  IF (NEW.status_id = 9 AND OLD.status_id IS DISTINCT FROM 9) THEN
    POST_EVENT 'devpoll_closed';
END^

CREATE OR ALTER TRIGGER state_r_events FOR state_r
ACTIVE AFTER UPDATE POSITION 10
AS
BEGIN
  IF (NEW.state_id IS DISTINCT FROM OLD.state_id
      OR NEW.gerkon_state IS DISTINCT FROM OLD.gerkon_state
      OR NEW.lock_state IS DISTINCT FROM OLD.lock_state
      OR NEW.zone_state IS DISTINCT FROM OLD.zone_state) THEN
    POST_EVENT 'ctrl' || NEW.ctrl_id;
END^

CREATE OR ALTER TRIGGER state_d_events FOR state_d
ACTIVE AFTER UPDATE POSITION 10
AS
BEGIN
  IF (NEW.dev_mode IS DISTINCT FROM OLD.dev_mode
      OR NEW.dev_state IS DISTINCT FROM OLD.dev_state
      OR NEW.dev_fstate IS DISTINCT FROM OLD.dev_fstate) THEN
  BEGIN
    POST_EVENT 'ctrl' || NEW.ctrl_id;
    POST_EVENT 'dev' || NEW.ctrl_id;
  END
END^

-- A line's state is shown on every controller of the line: each of them is
-- announced, and "ctrl0", which makes the controller list re-read all rows.
CREATE OR ALTER TRIGGER state_cl_events FOR state_cl
ACTIVE AFTER UPDATE POSITION 10
AS
DECLARE ctrl INTEGER;
BEGIN
  IF (NEW.status IS DISTINCT FROM OLD.status) THEN
  BEGIN
    POST_EVENT 'ctrl0';
    FOR SELECT c.ctrl_id FROM controllers c
        WHERE c.client_id = NEW.client_id AND c.ctrl_id > 0
        INTO :ctrl
    DO
      POST_EVENT 'ctrl' || ctrl;
    IF (NEW.status = 9) THEN
      POST_EVENT 'devpoll_closed';
  END
END^

CREATE OR ALTER TRIGGER sections_events FOR sections
ACTIVE AFTER UPDATE POSITION 10
AS
DECLARE ctrl INTEGER;
BEGIN
  IF (NEW.state_id IS DISTINCT FROM OLD.state_id
      OR NEW.mode_id IS DISTINCT FROM OLD.mode_id) THEN
    FOR SELECT DISTINCT d.ctrl_id FROM devices d
        WHERE d.section_id = NEW.section_id AND d.ctrl_id > 0
        INTO :ctrl
    DO
      POST_EVENT 'ctrl' || ctrl;
END^

CREATE OR ALTER TRIGGER tsections_events FOR tsections
ACTIVE AFTER UPDATE POSITION 10
AS
DECLARE ctrl INTEGER;
BEGIN
  IF (NEW.state_id IS DISTINCT FROM OLD.state_id
      OR NEW.mode_id IS DISTINCT FROM OLD.mode_id) THEN
    FOR SELECT DISTINCT d.ctrl_id FROM devices d
          JOIN sections s ON s.section_id = d.section_id
        WHERE s.tsection_id = NEW.tsection_id AND d.ctrl_id > 0
        INTO :ctrl
    DO
      POST_EVENT 'ctrl' || ctrl;
END^

-- Loops of a deleted section fall back to "no section" (0), and sections of
-- a deleted sector to "no sector", instead of pointing at nothing: the loop
-- lists join sections with inner joins.
CREATE OR ALTER TRIGGER sections_delete FOR sections
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.section_id <= 0) THEN EXIT;
  UPDATE devices d SET d.section_id = 0 WHERE d.section_id = OLD.section_id;
END^

CREATE OR ALTER TRIGGER tsections_delete FOR tsections
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
  IF (OLD.tsection_id <= 0) THEN EXIT;
  UPDATE sections s SET s.tsection_id = 0 WHERE s.tsection_id = OLD.tsection_id;
END^

SET TERM ; ^
