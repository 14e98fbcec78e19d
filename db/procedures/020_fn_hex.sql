-- Hexadecimal helpers for the command data: every byte travels as two
-- upper-case hexadecimal digits, bytes separated by single blanks.

SET TERM ^ ;

-- One byte as two digits. Values outside 0..255 are clamped rather than
-- wrapped: a time of 300 seconds must not become 44 seconds on the device.
CREATE OR ALTER FUNCTION fn_hex2 (v INTEGER)
RETURNS CHAR(2)
AS
DECLARE digits CHAR(16) = '0123456789ABCDEF';
BEGIN
  IF (v IS NULL OR v < 0) THEN v = 0;
  IF (v > 255) THEN v = 255;
  RETURN SUBSTRING(digits FROM BIN_SHR(v, 4) + 1 FOR 1) ||
         SUBSTRING(digits FROM BIN_AND(v, 15) + 1 FOR 1);
END^

-- A non-negative number in upper-case hexadecimal with at least min_width
-- digits (300 -> 12C); the loop settings carry their times this way.
CREATE OR ALTER FUNCTION fn_hex (v BIGINT, min_width INTEGER)
RETURNS VARCHAR(20)
AS
DECLARE digits CHAR(16) = '0123456789ABCDEF';
DECLARE res VARCHAR(20) = '';
BEGIN
  IF (v IS NULL OR v < 0) THEN v = 0;
  WHILE (v > 0) DO
  BEGIN
    res = SUBSTRING(digits FROM MOD(v, 16) + 1 FOR 1) || res;
    v = v / 16;
  END
  IF (CHAR_LENGTH(res) < min_width) THEN res = LPAD(res, min_width, '0');
  RETURN res;
END^

-- A text of hexadecimal digits (such as a 16-digit token code) as blank
-- separated pairs; a shorter text is padded with '0' on the left up to
-- npairs pairs, a longer one keeps only its last npairs pairs.
CREATE OR ALTER FUNCTION fn_hex_pairs (code VARCHAR(64), npairs INTEGER)
RETURNS VARCHAR(200)
AS
DECLARE s VARCHAR(64);
DECLARE res VARCHAR(200) = '';
DECLARE i INTEGER = 0;
BEGIN
  s = UPPER(TRIM(COALESCE(code, '')));
  IF (CHAR_LENGTH(s) < npairs * 2) THEN
    s = LPAD(s, npairs * 2, '0');
  ELSE IF (CHAR_LENGTH(s) > npairs * 2) THEN
    s = RIGHT(s, npairs * 2);
  WHILE (i < npairs) DO
  BEGIN
    IF (i > 0) THEN res = res || ' ';
    res = res || SUBSTRING(s FROM i * 2 + 1 FOR 2);
    i = i + 1;
  END
  RETURN res;
END^

-- A date as three bytes: year within the century, month, day; "00 00 00"
-- when there is none.
CREATE OR ALTER FUNCTION fn_hex_date (d DATE)
RETURNS VARCHAR(8)
AS
BEGIN
  IF (d IS NULL) THEN RETURN '00 00 00';
  RETURN fn_hex2(MOD(EXTRACT(YEAR FROM d), 100)) || ' ' ||
         fn_hex2(EXTRACT(MONTH FROM d)) || ' ' ||
         fn_hex2(EXTRACT(DAY FROM d));
END^

-- A time of day as two bytes: hours and minutes.
CREATE OR ALTER FUNCTION fn_hex_time (t TIME)
RETURNS VARCHAR(5)
AS
BEGIN
  IF (t IS NULL) THEN RETURN '00 00';
  RETURN fn_hex2(EXTRACT(HOUR FROM t)) || ' ' || fn_hex2(EXTRACT(MINUTE FROM t));
END^

SET TERM ; ^
