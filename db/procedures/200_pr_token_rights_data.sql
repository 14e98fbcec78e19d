-- Builds the data of a rights command for one token on one controller.
--
-- Command 7 (write a token's rights), 28 bytes:
--   N1..N8  the token's token_code_number (1-Wire form)
--   M1..M8  the token's token_code_mix (Wiegand form); the hardware server
--           writes the form that the controller's readers read
--   ST      00 valid, 01 blocked, 02 outside its validity period
--   A0 S0 P0 Z0   channel 1: access_flag, time byte, anti-passback, ohr_flag
--   A1 S1 P1 Z1   channel 2: the same
--   YY MM DD      start of the shift-schedule cycle (begin_exec), 00 00 00 none
-- The time byte is schedule_flag on a universal controller (kind 0) and the
-- shift schedule exec_id on the others; anti-passback is 00 'N', 01 'E',
-- 02 'B'. A channel without a rights row travels as 00 00 00 00. When ST is
-- not 00 the access and zone bytes are sent as 00 too, so that a token that
-- must not pass never reaches a controller with rights.
--
-- Command 32 (remove a token from a controller), 16 bytes: N1..N8 M1..M8.
--
-- Both carry the token's id in reader_code_number.

SET TERM ^ ;

-- The token's two code forms, from its row or, once the row is gone, from its
-- last recorded version: a token deleted before its removal was queued must
-- still be removable.
CREATE OR ALTER PROCEDURE pr_token_codes (token_id INTEGER)
RETURNS (code_number VARCHAR(32), code_mix VARCHAR(32), found SMALLINT)
AS
BEGIN
  found = 0;
  SELECT t.token_code_number, t.token_code_mix FROM tokens t
  WHERE t.token_id = :token_id
  INTO :code_number, :code_mix;
  IF (ROW_COUNT > 0) THEN
    found = 1;
  ELSE
  BEGIN
    SELECT FIRST 1 h.token_code_number, h.token_code_mix FROM tokens_h h
    WHERE h.token_id = :token_id
    ORDER BY h.date_record DESC, h.token_id_num DESC
    INTO :code_number, :code_mix;
    IF (ROW_COUNT > 0) THEN found = 2;
  END
  SUSPEND;
END^

-- State of a token at a moment: 00 valid, 01 blocked, 02 outside validity.
CREATE OR ALTER PROCEDURE pr_token_state (token_id INTEGER, moment TIMESTAMP)
RETURNS (state SMALLINT)
AS
DECLARE beg_date TIMESTAMP;
DECLARE end_date TIMESTAMP;
DECLARE blocked VARCHAR(1);
DECLARE block_beg TIMESTAMP;
DECLARE block_end TIMESTAMP;
BEGIN
  state = 0;
  SELECT t.beg_date, t.end_date, UPPER(t.blocked), t.block_beg_date, t.block_end_date
  FROM tokens t WHERE t.token_id = :token_id
  INTO :beg_date, :end_date, :blocked, :block_beg, :block_end;
  IF (ROW_COUNT = 0) THEN
    state = 2;
  ELSE IF (blocked = 'Y' AND (block_beg IS NULL OR block_beg <= moment)
           AND (block_end IS NULL OR moment < block_end)) THEN
    state = 1;
  ELSE IF ((beg_date IS NOT NULL AND moment < beg_date)
           OR (end_date IS NOT NULL AND moment >= end_date)) THEN
    state = 2;
  SUSPEND;
END^

-- The token's part of a rights command: N1..N8 M1..M8 ST at a moment. A
-- token written to many controllers is read once, not once per controller.
CREATE OR ALTER PROCEDURE pr_token_head (token_id INTEGER, moment TIMESTAMP)
RETURNS (head VARCHAR(60), state SMALLINT)
AS
DECLARE code_number VARCHAR(32);
DECLARE code_mix VARCHAR(32);
DECLARE found SMALLINT;
BEGIN
  SELECT code_number, code_mix, found FROM pr_token_codes(:token_id)
  INTO :code_number, :code_mix, :found;
  IF (found = 0) THEN
    EXCEPTION orvex_error 'Жетон ' || token_id || ' не найден';
  SELECT state FROM pr_token_state(:token_id, :moment) INTO :state;
  head = fn_hex_pairs(code_number, 8) || ' ' || fn_hex_pairs(code_mix, 8) || ' ' || fn_hex2(state);
  SUSPEND;
END^

-- The controller's part: A0 S0 P0 Z0 A1 S1 P1 Z1 YY MM DD for a token in the
-- given state.
CREATE OR ALTER PROCEDURE pr_ctrl_rights_data (
  token_id INTEGER,
  ctrl_id INTEGER,
  state SMALLINT)
RETURNS (channels VARCHAR(60))
AS
DECLARE kind INTEGER;
DECLARE ch INTEGER;
DECLARE a INTEGER;
DECLARE s INTEGER;
DECLARE p VARCHAR(1);
DECLARE z INTEGER;
DECLARE e INTEGER;
DECLARE b DATE;
DECLARE begin_exec DATE;
BEGIN
  SELECT c.state_id FROM controllers c WHERE c.ctrl_id = :ctrl_id INTO :kind;
  channels = '';
  begin_exec = NULL;
  ch = 0;
  WHILE (ch <= 1) DO
  BEGIN
    a = NULL;
    SELECT FIRST 1 ar.access_flag, ar.schedule_flag, UPPER(ar.apb_flag), ar.ohr_flag,
           ar.exec_id, ar.begin_exec
    FROM readers r JOIN access_rights ar ON ar.reader_id = r.reader_id
    WHERE r.ctrl_id = :ctrl_id AND r.reader_code_number = :ch
      AND ar.token_id = :token_id
    ORDER BY r.reader_id + 0 -- sorts the few matches rather than walking the key
    INTO :a, :s, :p, :z, :e, :b;
    IF (a IS NULL) THEN
      channels = channels || '00 00 00 00 ';
    ELSE
    BEGIN
      IF (state <> 0) THEN
      BEGIN
        a = 0;
        z = 0;
      END
      IF (kind <> 0) THEN s = e;
      channels = channels || fn_hex2(a) || ' ' || fn_hex2(s) || ' ' ||
                 CASE p WHEN 'E' THEN '01' WHEN 'B' THEN '02' ELSE '00' END || ' ' ||
                 fn_hex2(z) || ' ';
      IF (begin_exec IS NULL) THEN begin_exec = b;
    END
    ch = ch + 1;
  END
  channels = channels || fn_hex_date(begin_exec);
  SUSPEND;
END^

CREATE OR ALTER PROCEDURE pr_token_rights_data (
  token_id INTEGER,
  ctrl_id INTEGER,
  moment TIMESTAMP)
RETURNS (command_data VARCHAR(1024))
AS
DECLARE head VARCHAR(60);
DECLARE state SMALLINT;
DECLARE channels VARCHAR(60);
BEGIN
  SELECT head, state FROM pr_token_head(:token_id, :moment) INTO :head, :state;
  SELECT channels FROM pr_ctrl_rights_data(:token_id, :ctrl_id, :state) INTO :channels;
  command_data = head || ' ' || channels;
  SUSPEND;
END^

-- The future moments at which a token's rights change by themselves: the
-- edges of its validity period and, when blocked, of its blocking period.
CREATE OR ALTER PROCEDURE pr_token_edges (token_id INTEGER, moment TIMESTAMP)
RETURNS (edge TIMESTAMP)
AS
BEGIN
  FOR SELECT DISTINCT e.edge FROM (
        SELECT t.beg_date edge FROM tokens t WHERE t.token_id = :token_id
        UNION ALL
        SELECT t.end_date FROM tokens t WHERE t.token_id = :token_id
        UNION ALL
        SELECT t.block_beg_date FROM tokens t
        WHERE t.token_id = :token_id AND UPPER(t.blocked) = 'Y'
        UNION ALL
        SELECT t.block_end_date FROM tokens t
        WHERE t.token_id = :token_id AND UPPER(t.blocked) = 'Y') e
      WHERE e.edge > :moment
      ORDER BY 1
      INTO :edge
  DO
    SUSPEND;
END^

SET TERM ; ^
