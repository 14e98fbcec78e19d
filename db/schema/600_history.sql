-- History of the tables whose past the journals and archive windows show.
--
-- The database writes one version row per insert and update of the base row:
-- the base columns, a version key (*_num, from the generator of the same name
-- with _gen) and date_record, the moment the version was written (stamped at
-- the change, not copied from the base row, because several updates leave the
-- base row's date_record alone). Point-in-time views pick, per key, the
-- version with the latest date_record not after the moment asked for.
-- tokens_h.date_until is the moment the next version replaced this one.
-- The event journal names the versions valid at each event (event_log.*_num).
-- No references: versions outlive the rows they describe.

CREATE TABLE users_h (
  user_id_num     INTEGER NOT NULL,
  user_id         INTEGER,
  user_fam        VARCHAR(50),
  user_name       VARCHAR(30),
  user_sname      VARCHAR(30),
  user_birthdate  DATE,
  first_date      DATE,
  sex             VARCHAR(1),
  passport        VARCHAR(100),
  phone           VARCHAR(50),
  address         VARCHAR(255),
  email           VARCHAR(100),
  notes           VARCHAR(255),
  firm_id         INTEGER,
  dep_id          INTEGER,
  pos_id          INTEGER,
  sign            INTEGER,
  visitor         CHAR(1),
  tabnum          INTEGER,
  exec_id         INTEGER,
  photo_id        INTEGER,
  oper_id         INTEGER,
  date_record     TIMESTAMP,
  CONSTRAINT pk_users_h PRIMARY KEY (user_id_num)
);
CREATE INDEX i_users_h_key ON users_h (user_id, date_record);
-- The newest version of a row, read for every new event: a walk down this
-- index stops at the first entry however many versions the row has.
CREATE DESCENDING INDEX i_users_h_last ON users_h (user_id, user_id_num);
CREATE INDEX i_users_h_date ON users_h (date_record);

CREATE TABLE tokens_h (
  token_id_num       INTEGER NOT NULL,
  token_id           INTEGER,
  token_code_number  VARCHAR(16),
  token_code_card    VARCHAR(20),
  token_code_mix     VARCHAR(16),
  token_code_v26     VARCHAR(16),
  token_type_id      INTEGER,
  token_stat_id      INTEGER,
  notes              VARCHAR(255),
  user_id            INTEGER,
  profile_id         INTEGER,
  beg_date           TIMESTAMP,
  end_date           TIMESTAMP,
  one_time           CHAR(1),
  one_time_zone      INTEGER,
  flag               CHAR(1),
  legal              CHAR(1),
  blocked            CHAR(1),
  block_beg_date     TIMESTAMP,
  block_end_date     TIMESTAMP,
  cause_block        VARCHAR(255),
  give_date          TIMESTAMP,
  rem_date           TIMESTAMP,
  date_record        TIMESTAMP,
  oper_id            INTEGER,
  date_until         TIMESTAMP,
  CONSTRAINT pk_tokens_h PRIMARY KEY (token_id_num)
);
CREATE INDEX i_tokens_h_key ON tokens_h (token_id, date_record);
CREATE DESCENDING INDEX i_tokens_h_last ON tokens_h (token_id, token_id_num);
CREATE INDEX i_tokens_h_date ON tokens_h (date_record);

CREATE TABLE firms_h (
  firm_id_num  INTEGER NOT NULL,
  firm_id      INTEGER,
  firm_name    VARCHAR(100),
  build_id     INTEGER,
  notes        VARCHAR(255),
  photo_id     INTEGER,
  param1       VARCHAR(100),
  param2       VARCHAR(100),
  param3       VARCHAR(100),
  param4       VARCHAR(100),
  date_record  TIMESTAMP,
  oper_id      INTEGER,
  CONSTRAINT pk_firms_h PRIMARY KEY (firm_id_num)
);
CREATE INDEX i_firms_h_key ON firms_h (firm_id, date_record);
CREATE INDEX i_firms_h_date ON firms_h (date_record);

CREATE TABLE departments_h (
  dep_id_num   INTEGER NOT NULL,
  dep_id       INTEGER,
  dep_name     VARCHAR(100),
  notes        VARCHAR(255),
  firm_id      INTEGER,
  profile_id   INTEGER,
  exec_id      INTEGER,
  date_record  TIMESTAMP,
  oper_id      INTEGER,
  CONSTRAINT pk_departments_h PRIMARY KEY (dep_id_num)
);
CREATE INDEX i_departments_h_key ON departments_h (dep_id, date_record);
CREATE INDEX i_departments_h_date ON departments_h (date_record);

CREATE TABLE positions_h (
  pos_id_num   INTEGER NOT NULL,
  pos_id       INTEGER,
  pos_name     VARCHAR(100),
  notes        VARCHAR(255),
  date_record  TIMESTAMP,
  oper_id      INTEGER,
  CONSTRAINT pk_positions_h PRIMARY KEY (pos_id_num)
);
CREATE INDEX i_positions_h_key ON positions_h (pos_id, date_record);
CREATE INDEX i_positions_h_date ON positions_h (date_record);

CREATE TABLE profiles_h (
  profile_id_num  INTEGER NOT NULL,
  profile_id      INTEGER,
  profile_name    VARCHAR(80),
  notes           VARCHAR(100),
  date_record     TIMESTAMP,
  oper_id         INTEGER,
  CONSTRAINT pk_profiles_h PRIMARY KEY (profile_id_num)
);
CREATE INDEX i_profiles_h_key ON profiles_h (profile_id, date_record);
CREATE INDEX i_profiles_h_date ON profiles_h (date_record);

CREATE TABLE zones_h (
  zone_id_num  INTEGER NOT NULL,
  zone_id      INTEGER,
  zone_name    VARCHAR(100),
  build_id     INTEGER,
  notes        VARCHAR(255),
  date_record  TIMESTAMP,
  oper_id      INTEGER,
  CONSTRAINT pk_zones_h PRIMARY KEY (zone_id_num)
);
CREATE INDEX i_zones_h_key ON zones_h (zone_id, date_record);
CREATE INDEX i_zones_h_date ON zones_h (date_record);

CREATE TABLE readers_h (
  reader_id_num       INTEGER NOT NULL,
  reader_id           INTEGER,
  ctrl_id             INTEGER,
  description         VARCHAR(100),
  reader_code_number  SMALLINT,
  opening_time        INTEGER,
  blocking_time       INTEGER,
  timeout             INTEGER,
  open_delay          INTEGER,
  flag                CHAR(1),
  token_type_id       INTEGER,
  reader_type         INTEGER,
  lock_type           INTEGER,
  reader_state        INTEGER,
  invisible           CHAR(1),
  firm_id             INTEGER,
  photo_id            INTEGER,
  date_record         TIMESTAMP,
  oper_id             INTEGER,
  gerkon_id           INTEGER,
  proh_id             INTEGER,
  flags               INTEGER,
  CONSTRAINT pk_readers_h PRIMARY KEY (reader_id_num)
);
CREATE INDEX i_readers_h_key ON readers_h (reader_id, date_record);
CREATE DESCENDING INDEX i_readers_h_last ON readers_h (reader_id, reader_id_num);
CREATE INDEX i_readers_h_date ON readers_h (date_record);

CREATE TABLE controllers_h (
  ctrl_id_num   INTEGER NOT NULL,
  ctrl_id       INTEGER,
  client_id     INTEGER,
  build_id      INTEGER,
  addr          INTEGER,
  raddr         INTEGER,
  ctrl_name     VARCHAR(100),
  mode_id       INTEGER,
  rmode_id      INTEGER,
  state_id      SMALLINT,
  ser_num       INTEGER,
  soft_version  VARCHAR(20),
  hard_version  VARCHAR(20),
  photo_id      INTEGER,
  invisible     CHAR(1),
  priority      INTEGER,
  notes         VARCHAR(255),
  flag          CHAR(1),
  date_record   TIMESTAMP,
  oper_id       INTEGER,
  apb           CHAR(1),
  rapb          CHAR(1),
  ohr           CHAR(1),
  led_id        INTEGER,
  priz          SMALLINT,
  CONSTRAINT pk_controllers_h PRIMARY KEY (ctrl_id_num)
);
CREATE INDEX i_controllers_h_key ON controllers_h (ctrl_id, date_record);
CREATE DESCENDING INDEX i_controllers_h_last ON controllers_h (ctrl_id, ctrl_id_num);
CREATE INDEX i_controllers_h_date ON controllers_h (date_record);

CREATE TABLE access_rights_h (
  rights_id_num  INTEGER NOT NULL,
  reader_id      INTEGER,
  token_id       INTEGER,
  access_flag    SMALLINT,
  schedule_flag  SMALLINT,
  apb_flag       CHAR(1),
  exec_id        INTEGER,
  begin_exec     TIMESTAMP,
  ohr_flag       SMALLINT,
  modes          INTEGER,
  flag           CHAR(1),
  date_record    TIMESTAMP,
  oper_id        INTEGER,
  CONSTRAINT pk_access_rights_h PRIMARY KEY (rights_id_num)
);
CREATE INDEX i_access_rights_h_key ON access_rights_h (token_id, reader_id, date_record);
CREATE INDEX i_access_rights_h_date ON access_rights_h (date_record);
