-- Checks a shift-schedule cycle: count days, each the shift (workdays.day_id)
-- worked that day, 0 a day off. Returns 0 when every shift leaves at least
-- six hours of rest before the next day's shift, else the first day k after
-- which the rest before day k+1 is shorter. A shift that ends at or before
-- its start runs past midnight.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE check_wday (
  cnt INTEGER,
  d1 INTEGER, d2 INTEGER, d3 INTEGER, d4 INTEGER, d5 INTEGER,
  d6 INTEGER, d7 INTEGER, d8 INTEGER, d9 INTEGER, d10 INTEGER,
  d11 INTEGER, d12 INTEGER, d13 INTEGER, d14 INTEGER, d15 INTEGER)
RETURNS (day_num INTEGER)
AS
DECLARE k INTEGER;
DECLARE cur INTEGER;
DECLARE nxt INTEGER;
DECLARE b1 TIME;
DECLARE e1 TIME;
DECLARE b2 TIME;
DECLARE e2 TIME;
DECLARE end_min INTEGER;
DECLARE next_min INTEGER;
BEGIN
  day_num = 0;
  IF (cnt > 15) THEN cnt = 15;
  k = 1;
  WHILE (k < COALESCE(cnt, 0) AND day_num = 0) DO
  BEGIN
    cur = DECODE(k, 1, d1, 2, d2, 3, d3, 4, d4, 5, d5, 6, d6, 7, d7, 8, d8,
                    9, d9, 10, d10, 11, d11, 12, d12, 13, d13, 14, d14, d15);
    nxt = DECODE(k + 1, 1, d1, 2, d2, 3, d3, 4, d4, 5, d5, 6, d6, 7, d7, 8, d8,
                    9, d9, 10, d10, 11, d11, 12, d12, 13, d13, 14, d14, d15);
    IF (COALESCE(cur, 0) > 0 AND COALESCE(nxt, 0) > 0) THEN
    BEGIN
      b1 = NULL;
      b2 = NULL;
      SELECT w.begin_work, w.end_work FROM workdays w WHERE w.day_id = :cur INTO :b1, :e1;
      SELECT w.begin_work, w.end_work FROM workdays w WHERE w.day_id = :nxt INTO :b2, :e2;
      IF (b1 IS NOT NULL AND e1 IS NOT NULL AND b2 IS NOT NULL) THEN
      BEGIN
        end_min = EXTRACT(HOUR FROM e1) * 60 + EXTRACT(MINUTE FROM e1);
        IF (e1 <= b1) THEN end_min = end_min + 1440;
        next_min = 1440 + EXTRACT(HOUR FROM b2) * 60 + EXTRACT(MINUTE FROM b2);
        IF (next_min - end_min < 360) THEN day_num = k;
      END
    END
    k = k + 1;
  END
  SUSPEND;
END^

SET TERM ; ^
