-- Queues the writing of a controller's parameters, one command 21 per
-- parameter (149 for the second channel, reader_code_number 1). The data is
-- the parameter number followed by its value bytes:
--   controller (21, channel 0):
--     03 MM      door mode (mode_id)
--     05 AA      local anti-passback, 01 on / 00 off (not sent where it does
--                not apply, apb 'T')
--     07 BB      break-in events generated, 01 yes / 00 no (priz = 1)
--   each channel in use or not (kinds 0, 1, 3, 4):
--     01 PP      reader protocol (token_type_id)
--     10 TT      opening time, seconds
--     11 TT      blocking time
--     12 TT      time to open the door
--     13 TT      time to close the door
--     14 GG QQ   loop of the door-position sensor, loop of the passage
--                sensor (0 = sensors not used)
--     15 FF      lock options (readers.flags; kinds 3 and 4)
--   each alarm loop of kinds 2-4 (21, channel 0):
--     20 dev_str the loop's packed settings (NN HH LL ZT PP QQ RR)
-- A parameter still waiting from an earlier save is replaced, not repeated.

SET TERM ^ ;

-- The packed loop settings; built from the loop's columns when the row
-- carries none (loops made by the controller search).
CREATE OR ALTER FUNCTION fn_dev_str (dev_id INTEGER)
RETURNS VARCHAR(64)
AS
DECLARE s VARCHAR(64);
DECLARE num INTEGER;
DECLARE w INTEGER;
DECLARE zone_num INTEGER;
DECLARE shl_type INTEGER;
DECLARE t1 INTEGER;
DECLARE t2 INTEGER;
DECLARE t3 INTEGER;
BEGIN
  SELECT d.dev_str, d.dev_code_number,
         IIF(COALESCE(d.shl_nz, 0) <> 0, 16384, 0) + IIF(COALESCE(d.posl, 0) <> 0, 8192, 0) +
         IIF(COALESCE(d.par, 0) <> 0, 4096, 0) + IIF(COALESCE(d.shl_ready, 0) <> 0, 2048, 0) +
         IIF(COALESCE(d.shl_vosst, 0) <> 0, 1024, 0) + IIF(COALESCE(d.shl_bypass, 0) <> 0, 256, 0) +
         IIF(COALESCE(d.shl_silence, 0) <> 0, 1, 0),
         COALESCE(d.zone_num, 0), COALESCE(d.shl_type, 0),
         COALESCE(d.shl_timeout, 0), COALESCE(d.shl_tp, 0), COALESCE(d.shl_tz, 0)
  FROM devices d WHERE d.dev_id = :dev_id
  INTO :s, :num, :w, :zone_num, :shl_type, :t1, :t2, :t3;
  IF (ROW_COUNT = 0) THEN RETURN NULL;
  IF (TRIM(COALESCE(s, '')) <> '') THEN RETURN TRIM(s);
  s = LPAD(num, 2, '0') || ' ' || fn_hex2(BIN_SHR(w, 8)) || ' ' || fn_hex2(BIN_AND(w, 255)) ||
      ' ' || MOD(zone_num, 10) || MOD(shl_type, 10);
  -- The three times take as many digits as they need, at least two.
  s = s || ' ' || fn_hex(t1, 2) || ' ' || fn_hex(t2, 2) || ' ' || fn_hex(t3, 2);
  RETURN s;
END^

CREATE OR ALTER PROCEDURE pr_writectrlparams (ctrl_id INTEGER)
AS
DECLARE kind INTEGER;
DECLARE mode_id INTEGER;
DECLARE apb VARCHAR(1);
DECLARE priz INTEGER;
DECLARE rcn INTEGER;
DECLARE code INTEGER;
DECLARE protocol INTEGER;
DECLARE t_open INTEGER;
DECLARE t_block INTEGER;
DECLARE t_timeout INTEGER;
DECLARE t_close INTEGER;
DECLARE gerkon INTEGER;
DECLARE proh INTEGER;
DECLARE lock_flags INTEGER;
DECLARE dev INTEGER;
DECLARE dev_str VARCHAR(64);
DECLARE id INTEGER;
BEGIN
  SELECT c.state_id, c.mode_id, UPPER(c.apb), c.priz FROM controllers c
  WHERE c.ctrl_id = :ctrl_id
  INTO :kind, :mode_id, :apb, :priz;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (ctrl_id <= 0) THEN EXIT;

  EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21,
      '03 ' || fn_hex2(:mode_id), 2, 0) RETURNING_VALUES :id;
  IF (apb IN ('Y', 'N')) THEN
    EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21,
        '05 ' || IIF(:apb = 'Y', '01', '00'), 2, 0) RETURNING_VALUES :id;
  EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21,
      '07 ' || IIF(COALESCE(:priz, 0) = 1, '00', '01'), 2, 0) RETURNING_VALUES :id;

  IF (kind <> 2) THEN
    FOR SELECT r.reader_code_number, r.token_type_id, r.opening_time, r.blocking_time,
               r.timeout, r.open_delay, r.gerkon_id, r.proh_id, r.flags
        FROM readers r
        WHERE r.ctrl_id = :ctrl_id AND r.reader_id > 0 AND r.reader_code_number IN (0, 1)
        ORDER BY r.reader_code_number
        INTO :rcn, :protocol, :t_open, :t_block, :t_timeout, :t_close, :gerkon, :proh, :lock_flags
    DO
    BEGIN
      code = IIF(rcn = 1, 149, 21);
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
          '01 ' || fn_hex2(:protocol), 2, 0) RETURNING_VALUES :id;
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
          '10 ' || fn_hex2(:t_open), 2, 0) RETURNING_VALUES :id;
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
          '11 ' || fn_hex2(:t_block), 2, 0) RETURNING_VALUES :id;
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
          '12 ' || fn_hex2(:t_timeout), 2, 0) RETURNING_VALUES :id;
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
          '13 ' || fn_hex2(:t_close), 2, 0) RETURNING_VALUES :id;
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
          '14 ' || fn_hex2(:gerkon) || ' ' || fn_hex2(:proh), 2, 0) RETURNING_VALUES :id;
      IF (kind IN (3, 4)) THEN
        EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, :rcn, :code,
            '15 ' || fn_hex2(:lock_flags), 2, 0) RETURNING_VALUES :id;
    END

  IF (kind IN (2, 3, 4)) THEN
    FOR SELECT d.dev_id FROM devices d
        WHERE d.ctrl_id = :ctrl_id AND d.dev_id > 0
        ORDER BY d.dev_code_number
        INTO :dev
    DO
    BEGIN
      dev_str = fn_dev_str(dev);
      EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21,
          '20 ' || :dev_str, 5, 0) RETURNING_VALUES :id;
    END
END^

SET TERM ; ^
