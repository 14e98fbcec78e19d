-- Indication profiles (what a controller's outputs show) and the security
-- sections and sectors that group alarm loops.

-- Profile headers. Ids are max+1 below 255; 0 and 255 are reserved rows and
-- 1..3 are the built-in profiles, which are never deleted.
CREATE TABLE leds_display (
  led_id        INTEGER NOT NULL,
  led_name      VARCHAR(100),
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_leds_display PRIMARY KEY (led_id)
);

-- The eighteen outputs of a profile; led_str is the encoded record that is
-- written to the controller ("NN AA MM TT P1 P2 P3 P4 00").
CREATE TABLE leds_param (
  led_id        INTEGER NOT NULL,
  led_num       SMALLINT NOT NULL,
  out_name      VARCHAR(16) NOT NULL,
  alg           SMALLINT DEFAULT 0,
  dev_mask      SMALLINT DEFAULT 0,
  out_time      SMALLINT DEFAULT 0,
  param1        SMALLINT DEFAULT 0,
  param2        SMALLINT DEFAULT 0,
  param3        SMALLINT DEFAULT 0,
  param4        SMALLINT DEFAULT 0,
  param5        SMALLINT DEFAULT 0,
  led_str       VARCHAR(32),
  CONSTRAINT pk_leds_param PRIMARY KEY (led_id, out_name)
);

-- The four special blink patterns of a profile.
CREATE TABLE leds_custom (
  led_id         INTEGER NOT NULL,
  custom_num     SMALLINT NOT NULL,
  flags          INTEGER DEFAULT 0,
  t_sync         INTEGER DEFAULT 0,
  t_on           INTEGER DEFAULT 0,
  t_off          INTEGER DEFAULT 0,
  kolvo          INTEGER DEFAULT 0,
  custom_led_str VARCHAR(40),
  CONSTRAINT pk_leds_custom PRIMARY KEY (led_id, custom_num)
);

-- Sectors group sections. build_id is -1 when no building was chosen, so it
-- carries no reference. state_id and mode_id are written by the server side.
CREATE TABLE tsections (
  tsection_id   INTEGER NOT NULL,
  tsection_name VARCHAR(100),
  build_id      INTEGER DEFAULT 0,
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  state_id      INTEGER DEFAULT 0,
  mode_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_tsections PRIMARY KEY (tsection_id)
);

-- Security sections: numbered groups of loops armed and disarmed together,
-- served by the hardware server of the host client_ip.
CREATE TABLE sections (
  section_id    INTEGER NOT NULL,
  section_name  VARCHAR(100),
  num           INTEGER DEFAULT 0,
  tsection_id   INTEGER DEFAULT 0 NOT NULL,
  build_id      INTEGER DEFAULT 0,
  client_ip     VARCHAR(100),
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  state_id      INTEGER DEFAULT 0,
  mode_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_sections PRIMARY KEY (section_id)
);
CREATE INDEX i_sections_tsection ON sections (tsection_id);
CREATE INDEX i_sections_num ON sections (num);
