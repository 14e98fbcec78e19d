-- Queues the writing of a controller's indication profile (kinds 2-4; the
-- other kinds have none): one command 21 per output and per special pattern,
--   30 led_str          an output (9 bytes, the output's number first)
--   31 custom_led_str   a special pattern (11 bytes, its number first)
-- A row without its string (never saved by the editor) is encoded from its
-- columns the same way. An output or pattern still waiting is replaced.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE pr_writeleds (ctrl_id INTEGER)
AS
DECLARE kind INTEGER;
DECLARE led_id INTEGER;
DECLARE s VARCHAR(64);
DECLARE id INTEGER;
BEGIN
  SELECT c.state_id, c.led_id FROM controllers c WHERE c.ctrl_id = :ctrl_id
  INTO :kind, :led_id;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION orvex_error 'Контроллер ' || ctrl_id || ' не найден';
  IF (ctrl_id <= 0 OR kind < 2 OR led_id IS NULL) THEN EXIT;

  FOR SELECT COALESCE(NULLIF(TRIM(p.led_str), ''),
               fn_hex2(p.led_num) || ' ' || fn_hex2(p.alg) || ' ' || fn_hex2(p.dev_mask) || ' ' ||
               fn_hex2(p.out_time) || ' ' || fn_hex2(p.param1) || ' ' || fn_hex2(p.param2) || ' ' ||
               fn_hex2(p.param3) || ' ' || fn_hex2(p.param4) || ' 00')
      FROM leds_param p WHERE p.led_id = :led_id
      ORDER BY p.led_num
      INTO :s
  DO
    EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21, '30 ' || :s, 5, 0) RETURNING_VALUES :id;

  FOR SELECT COALESCE(NULLIF(TRIM(p.custom_led_str), ''),
               fn_hex2(p.custom_num) || ' ' ||
               fn_hex2(BIN_AND(p.flags, 255)) || ' ' || fn_hex2(BIN_AND(BIN_SHR(p.flags, 8), 255)) || ' ' ||
               fn_hex2(BIN_AND(p.t_sync, 255)) || ' ' || fn_hex2(BIN_AND(BIN_SHR(p.t_sync, 8), 255)) || ' ' ||
               fn_hex2(BIN_AND(p.t_on, 255)) || ' ' || fn_hex2(BIN_AND(BIN_SHR(p.t_on, 8), 255)) || ' ' ||
               fn_hex2(BIN_AND(p.t_off, 255)) || ' ' || fn_hex2(BIN_AND(BIN_SHR(p.t_off, 8), 255)) || ' ' ||
               fn_hex2(BIN_AND(p.kolvo, 255)) || ' ' || fn_hex2(BIN_AND(BIN_SHR(p.kolvo, 8), 255)))
      FROM leds_custom p WHERE p.led_id = :led_id
      ORDER BY p.custom_num
      INTO :s
  DO
    EXECUTE PROCEDURE pr_queue_ctrl_command(:ctrl_id, 0, 21, '31 ' || :s, 5, 0) RETURNING_VALUES :id;
END^

SET TERM ; ^
