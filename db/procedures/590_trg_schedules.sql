-- Triggers of time zones.

SET TERM ^ ;

-- Deleting a time zone promises the operator that the controllers using it
-- get the zero zone ("никогда"): every slot that held it is emptied and each
-- such controller's time zones are queued for writing.
CREATE OR ALTER TRIGGER schedules_delete FOR schedules
ACTIVE AFTER DELETE POSITION 0
AS
DECLARE ctrl INTEGER;
BEGIN
  IF (OLD.schedule_id <= 0) THEN EXIT;
  FOR SELECT f.ctrl_id FROM sched_flags f
      WHERE OLD.schedule_id IN (f.schedule_id1, f.schedule_id2, f.schedule_id3,
                                f.schedule_id4, f.schedule_id5, f.schedule_id6, f.schedule_id7)
      INTO :ctrl
  DO
  BEGIN
    UPDATE sched_flags f SET
      f.schedule_id1 = IIF(f.schedule_id1 = OLD.schedule_id, 0, f.schedule_id1),
      f.schedule_id2 = IIF(f.schedule_id2 = OLD.schedule_id, 0, f.schedule_id2),
      f.schedule_id3 = IIF(f.schedule_id3 = OLD.schedule_id, 0, f.schedule_id3),
      f.schedule_id4 = IIF(f.schedule_id4 = OLD.schedule_id, 0, f.schedule_id4),
      f.schedule_id5 = IIF(f.schedule_id5 = OLD.schedule_id, 0, f.schedule_id5),
      f.schedule_id6 = IIF(f.schedule_id6 = OLD.schedule_id, 0, f.schedule_id6),
      f.schedule_id7 = IIF(f.schedule_id7 = OLD.schedule_id, 0, f.schedule_id7),
      f.flag = 'Y',
      f.date_record = CURRENT_TIMESTAMP
    WHERE f.ctrl_id = :ctrl;
    EXECUTE PROCEDURE pr_write_sched(:ctrl);
  END
END^

SET TERM ; ^
