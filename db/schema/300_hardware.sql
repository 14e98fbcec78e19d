-- Communication lines, controllers with their channels (readers) and alarm
-- loops (devices), the live state that the hardware server reports, time-zone
-- slots, controller groups and the global system parameters.

-- Link states of lines and controllers (reference rows ship).
CREATE TABLE ctrl_status (
  status_id     INTEGER NOT NULL,
  status_name   VARCHAR(100),
  CONSTRAINT pk_ctrl_status PRIMARY KEY (status_id)
);

-- Controller kinds, controllers.state_id 0..4 (reference rows ship).
CREATE TABLE ctrl_state (
  state_id      INTEGER NOT NULL,
  state_name    VARCHAR(100),
  CONSTRAINT pk_ctrl_state PRIMARY KEY (state_id)
);

-- Door modes 0..3 (reference rows ship).
CREATE TABLE ctrl_modes (
  mode_id       INTEGER NOT NULL,
  mode_name     VARCHAR(100),
  CONSTRAINT pk_ctrl_modes PRIMARY KEY (mode_id)
);

-- Communication lines. client_ip names the computer whose hardware server
-- polls the line; com_number is the COM port (or the USB converter's number
-- when need_init = 'Y').
CREATE TABLE clients (
  client_id      INTEGER NOT NULL,
  client_name    VARCHAR(100),
  description    VARCHAR(255),
  client_ip      VARCHAR(100),
  com_number     INTEGER DEFAULT 0,
  sernum         VARCHAR(32),
  speed_com      INTEGER DEFAULT 2,
  speed_off_com  INTEGER DEFAULT 60,
  speed_comex    INTEGER DEFAULT 2,
  speed_time     INTEGER DEFAULT 10,
  speed_act      INTEGER DEFAULT 2,
  log_on         CHAR(1) DEFAULT 'N',
  com_on         CHAR(1) DEFAULT 'Y',
  fast_update_bd CHAR(1) DEFAULT 'N',
  need_init      CHAR(1) DEFAULT 'N',
  dop            INTEGER DEFAULT 1,
  build_id       INTEGER DEFAULT 0 NOT NULL,
  date_record    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id        INTEGER DEFAULT 0,
  CONSTRAINT pk_clients PRIMARY KEY (client_id)
);
CREATE INDEX i_clients_build ON clients (build_id);
CREATE INDEX i_clients_ip ON clients (client_ip);

-- Live state of a line; the line list joins it with an inner join.
CREATE TABLE state_cl (
  client_id     INTEGER NOT NULL,
  status        INTEGER DEFAULT 0 NOT NULL,
  refresh       TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_state_cl PRIMARY KEY (client_id)
);

-- Controllers. state_id is the kind: 0 universal VX-10, 1 access VX-20,
-- 2 security GR-30, 3 one-door GR-40, 4 two-door GR-40. Kinds 0-1 are
-- addressed by addr (network address), kinds 2-4 by ser_num. Rows with
-- ctrl_id 0 and below are placeholders. The controller search inserts rows
-- without mode, picture, indication or flags, hence the defaults.
CREATE TABLE controllers (
  ctrl_id        INTEGER NOT NULL,
  client_id      INTEGER DEFAULT 0 NOT NULL,
  build_id       INTEGER DEFAULT 0 NOT NULL,
  addr           INTEGER DEFAULT 0,
  raddr          INTEGER DEFAULT 0,
  ctrl_name      VARCHAR(100),
  mode_id        INTEGER DEFAULT 0 NOT NULL,
  rmode_id       INTEGER DEFAULT 0,
  state_id       SMALLINT DEFAULT 0 NOT NULL,
  ser_num        INTEGER DEFAULT 0,
  soft_version   VARCHAR(20),
  hard_version   VARCHAR(20),
  photo_id       INTEGER DEFAULT 0 NOT NULL,
  invisible      CHAR(1) DEFAULT 'N' NOT NULL,  -- N in use, Y not polled, T out of service
  priority       INTEGER DEFAULT 1,
  notes          VARCHAR(255),
  flag           CHAR(1) DEFAULT 'N',
  date_record    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id        INTEGER DEFAULT 0,
  apb            CHAR(1) DEFAULT 'T',           -- Y/N, T not applicable
  rapb           CHAR(1),
  ohr            CHAR(1) DEFAULT 'T',           -- security function Y/N, T not applicable
  led_id         INTEGER DEFAULT 0 NOT NULL,
  priz           SMALLINT DEFAULT 0,            -- 1 = generate no break-in events
  CONSTRAINT pk_controllers PRIMARY KEY (ctrl_id)
);
CREATE INDEX i_controllers_client ON controllers (client_id);
CREATE INDEX i_controllers_build ON controllers (build_id);
CREATE INDEX i_controllers_led ON controllers (led_id);
CREATE INDEX i_controllers_photo ON controllers (photo_id);
CREATE INDEX i_controllers_sernum ON controllers (ser_num);

-- Channels (access points). reader_id = ctrl_id * 10 + reader_code_number;
-- no generator. reader_type: 1 reader, 2 card collector, 3 turnstile,
-- 4 barrier, 5 the reader of a security controller.
CREATE TABLE readers (
  reader_id          INTEGER NOT NULL,
  ctrl_id            INTEGER DEFAULT 0 NOT NULL,
  description        VARCHAR(100),
  reader_code_number SMALLINT DEFAULT 0 NOT NULL,
  opening_time       INTEGER DEFAULT 0,
  blocking_time      INTEGER DEFAULT 0,
  timeout            INTEGER DEFAULT 0,
  open_delay         INTEGER DEFAULT 0,
  flag               CHAR(1) DEFAULT 'N',
  token_type_id      INTEGER DEFAULT 0,
  reader_type        INTEGER DEFAULT 0,
  lock_type          INTEGER DEFAULT 0,
  reader_state       INTEGER DEFAULT 0,
  invisible          CHAR(1) DEFAULT 'N' NOT NULL,
  firm_id            INTEGER DEFAULT 0 NOT NULL,
  photo_id           INTEGER DEFAULT 0 NOT NULL,
  date_record        TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id            INTEGER DEFAULT 0,
  gerkon_id          INTEGER DEFAULT 0,    -- loop of the door sensor
  proh_id            INTEGER DEFAULT 0,    -- loop of the passage sensor
  flags              INTEGER DEFAULT 0,
  CONSTRAINT pk_readers PRIMARY KEY (reader_id)
);
CREATE INDEX i_readers_ctrl ON readers (ctrl_id, reader_code_number);
CREATE INDEX i_readers_firm ON readers (firm_id);

-- Alarm loops. dev_id 0 is the placeholder of an event that came from no loop.
CREATE TABLE devices (
  dev_id          INTEGER NOT NULL,
  ctrl_id         INTEGER DEFAULT 0 NOT NULL,
  dev_name        VARCHAR(100),
  dev_code_number SMALLINT DEFAULT 0 NOT NULL,
  dev_type        SMALLINT DEFAULT 0,
  shl_type        SMALLINT DEFAULT 0,
  shl_timeout     INTEGER DEFAULT 30,
  shl_ready       SMALLINT DEFAULT 0,
  shl_vosst       SMALLINT DEFAULT 0,
  shl_bypass      SMALLINT DEFAULT 0,
  shl_tp          INTEGER DEFAULT 5,
  shl_tz          INTEGER DEFAULT 10,
  shl_kz          SMALLINT DEFAULT 1,
  shl_nz          SMALLINT DEFAULT 0,
  shl_silence     SMALLINT DEFAULT 0,
  par             SMALLINT DEFAULT 0,
  posl            SMALLINT DEFAULT 1,
  zone_num        SMALLINT DEFAULT 0,
  note            VARCHAR(255) DEFAULT '',
  flag            CHAR(1) DEFAULT 'Y',
  section_id      INTEGER DEFAULT 0 NOT NULL,
  dev_str         VARCHAR(64),
  date_record     TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id         INTEGER DEFAULT 0,
  CONSTRAINT pk_devices PRIMARY KEY (dev_id)
);
CREATE INDEX i_devices_ctrl ON devices (ctrl_id, dev_code_number);
CREATE INDEX i_devices_section ON devices (section_id);

-- Live state of a controller, of a channel and of a loop, as the hardware
-- server last reported it. The lists join them with inner joins.
CREATE TABLE state_c (
  ctrl_id       INTEGER NOT NULL,
  client_id     INTEGER DEFAULT 0,
  status_id     INTEGER DEFAULT 10 NOT NULL,
  answ_date     TIMESTAMP,
  voltage       INTEGER DEFAULT 0,
  bvoltage      INTEGER DEFAULT 0,
  ctrl_mode     INTEGER DEFAULT 0,
  lstate        INTEGER DEFAULT 0,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_state_c PRIMARY KEY (ctrl_id)
);

CREATE TABLE state_r (
  reader_id          INTEGER NOT NULL,
  ctrl_id            INTEGER DEFAULT 0 NOT NULL,
  reader_code_number SMALLINT DEFAULT 0,
  state_id           INTEGER DEFAULT 0,
  gerkon_state       SMALLINT DEFAULT 0,
  lock_state         SMALLINT DEFAULT 0,
  zone_state         SMALLINT DEFAULT 0,
  date_record        TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_state_r PRIMARY KEY (reader_id)
);
CREATE INDEX i_state_r_ctrl ON state_r (ctrl_id);

-- dev_mode 200 = loop not in use, 9 = state not available.
CREATE TABLE state_d (
  dev_id        INTEGER NOT NULL,
  ctrl_id       INTEGER DEFAULT 0 NOT NULL,
  dev_mode      INTEGER DEFAULT 9,
  dev_state     INTEGER DEFAULT 9,
  dev_fstate    INTEGER DEFAULT 9,
  resistance    INTEGER DEFAULT 0,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_state_d PRIMARY KEY (dev_id)
);
CREATE INDEX i_state_d_ctrl ON state_d (ctrl_id);

-- Controllers found by a line search (command 603), written by the hardware
-- server. The row id lets a search's rows be told apart.
CREATE TABLE find_ctrl (
  find_id       INTEGER GENERATED BY DEFAULT AS IDENTITY,
  com_port      INTEGER,
  client_id     INTEGER DEFAULT 0,
  ser_num       INTEGER DEFAULT 0,
  code_number   INTEGER DEFAULT 0,
  addr          INTEGER DEFAULT 0,
  soft_version  VARCHAR(20),
  hard_version  VARCHAR(20),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_find_ctrl PRIMARY KEY (find_id)
);
CREATE INDEX i_find_ctrl_port ON find_ctrl (com_port);
CREATE INDEX i_find_ctrl_client ON find_ctrl (client_id);

-- The seven time-zone slots of a universal controller: a schedules id, 0 the
-- zero zone (never) or 255 (always). The eleven columns and their order are
-- fixed (inserted without a column list).
CREATE TABLE sched_flags (
  ctrl_id       INTEGER NOT NULL,
  schedule_id1  INTEGER DEFAULT 0 NOT NULL,
  schedule_id2  INTEGER DEFAULT 0 NOT NULL,
  schedule_id3  INTEGER DEFAULT 0 NOT NULL,
  schedule_id4  INTEGER DEFAULT 0 NOT NULL,
  schedule_id5  INTEGER DEFAULT 0 NOT NULL,
  schedule_id6  INTEGER DEFAULT 0 NOT NULL,
  schedule_id7  INTEGER DEFAULT 0 NOT NULL,
  flag          CHAR(1) DEFAULT 'Y',
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_sched_flags PRIMARY KEY (ctrl_id)
);

-- Named combinations of a universal controller's slots (bit k-1 = slot k).
CREATE TABLE sched_mask (
  schedmask_id  INTEGER NOT NULL,
  ctrl_id       INTEGER NOT NULL,
  mask_name     VARCHAR(128),
  schedule_flag SMALLINT DEFAULT 0 NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_sched_mask PRIMARY KEY (schedmask_id)
);
CREATE INDEX i_sched_mask_ctrl ON sched_mask (ctrl_id);

-- User-defined controller groups and their members.
CREATE TABLE ctrl_groups (
  ctrlgr_id     INTEGER NOT NULL,
  ctrlgr_name   VARCHAR(100),
  note          VARCHAR(255),
  CONSTRAINT pk_ctrl_groups PRIMARY KEY (ctrlgr_id)
);

CREATE TABLE ctrl_gr_list (
  ctrlgr_id     INTEGER NOT NULL,
  ctrl_id       INTEGER NOT NULL,
  CONSTRAINT pk_ctrl_gr_list PRIMARY KEY (ctrlgr_id, ctrl_id)
);
CREATE INDEX i_ctrl_gr_list_ctrl ON ctrl_gr_list (ctrl_id);

-- System-wide switches read by the hardware server: 'apb' global
-- anti-passback, 'user_act' programmable reactions, 'tok' ignore tokens of
-- unsupported protocols. avalue 1 on, 0 off; a missing row reads as the
-- switch's default.
CREATE TABLE main_params (
  param         VARCHAR(32) NOT NULL,
  avalue        INTEGER DEFAULT 0,
  CONSTRAINT pk_main_params PRIMARY KEY (param)
);
