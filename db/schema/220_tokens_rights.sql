-- Tokens (contact keys and proximity cards), time zones, access profiles and
-- the access rights of tokens on readers.

CREATE TABLE token_types (
  token_type_id   INTEGER NOT NULL,
  token_type_name VARCHAR(50),
  CONSTRAINT pk_token_types PRIMARY KEY (token_type_id)
);

CREATE TABLE token_status (
  token_stat_id   INTEGER NOT NULL,
  token_stat_name VARCHAR(50),
  CONSTRAINT pk_token_status PRIMARY KEY (token_stat_id)
);

-- A token row is created the first time a code is seen, with its code forms
-- only; every other column must then read as "free, permanent, nothing
-- waiting". A code belongs to one row: two workstations that meet the same
-- new card at the same moment must not both create it. The placeholder
-- token 0 and the shipped tokens 1 and 2 have no code (null) until the setup
-- writes the codes of 1 and 2.
CREATE TABLE tokens (
  token_id           INTEGER NOT NULL,
  token_code_number  VARCHAR(16),         -- 16 hex digits, last byte 1-Wire CRC
  token_code_card    VARCHAR(20),         -- "DDD.DDDDD"
  token_code_mix     VARCHAR(16),
  token_code_v26     VARCHAR(16),
  token_type_id      INTEGER DEFAULT 0 NOT NULL,
  token_stat_id      INTEGER DEFAULT 0 NOT NULL,
  notes              VARCHAR(255) DEFAULT '',
  user_id            INTEGER DEFAULT 0 NOT NULL,
  profile_id         INTEGER DEFAULT 0 NOT NULL,  -- -1 individual rights, 0 none
  beg_date           TIMESTAMP,
  end_date           TIMESTAMP,
  one_time           CHAR(1) DEFAULT 'N' NOT NULL,  -- N permanent, T temporary, Y one-off
  one_time_zone      INTEGER DEFAULT 0 NOT NULL,
  flag               CHAR(1) DEFAULT 'N' NOT NULL,  -- Y waiting, P errors, F not written
  legal              CHAR(1) DEFAULT 'Y' NOT NULL,  -- Y own, N foreign, A autonomous
  blocked            CHAR(1) DEFAULT 'N' NOT NULL,
  block_beg_date     TIMESTAMP,
  block_end_date     TIMESTAMP,
  cause_block        VARCHAR(255) DEFAULT '',
  give_date          TIMESTAMP,
  rem_date           TIMESTAMP,
  date_record        TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id            INTEGER DEFAULT 0,
  CONSTRAINT pk_tokens PRIMARY KEY (token_id),
  CONSTRAINT uq_tokens_code UNIQUE (token_code_number)
);
CREATE INDEX i_tokens_user ON tokens (user_id);
CREATE INDEX i_tokens_profile ON tokens (profile_id);
CREATE INDEX i_tokens_mix ON tokens (token_code_mix);
CREATE INDEX i_tokens_card ON tokens (token_code_card);
CREATE INDEX i_tokens_flag ON tokens (flag);

-- Where each token was last seen, kept from the passes through the entry and
-- exit readers of the zones. enter = 1 when that pass was an entry.
--
-- A transaction that sees a token adds a row of its own (tr_id) and keeps
-- its newest position of the token there; no transaction changes a row
-- another wrote, so an import held open for minutes holds nothing that a
-- live pass must write, and a rolled-back one leaves nothing behind. A
-- token's position is its newest row by event time, then by seen_id (the
-- later written); the rows it supersedes are removed once committed
-- (event_log_new).
CREATE TABLE token_seen (
  seen_id       BIGINT NOT NULL,
  tr_id         BIGINT NOT NULL,
  token_id      INTEGER NOT NULL,
  zone_id       INTEGER DEFAULT 0 NOT NULL,
  reader_id     INTEGER DEFAULT 0 NOT NULL,
  event_date    TIMESTAMP,
  enter         SMALLINT DEFAULT 0 NOT NULL,
  CONSTRAINT pk_token_seen PRIMARY KEY (seen_id)
);
CREATE DESCENDING INDEX i_token_seen_newest ON token_seen (token_id, event_date, seen_id);
CREATE INDEX i_token_seen_own ON token_seen (token_id, tr_id);
CREATE INDEX i_token_seen_zone ON token_seen (zone_id, enter);
CREATE INDEX i_token_seen_reader ON token_seen (reader_id);

-- Each token's position, as the reports and the editors read and clear it
-- (its triggers: 570_trg_event_log.sql).
CREATE VIEW token_last (token_id, zone_id, reader_id, event_date, enter) AS
  SELECT s.token_id, s.zone_id, s.reader_id, s.event_date, s.enter
  FROM token_seen s
  WHERE s.seen_id = (SELECT FIRST 1 n.seen_id FROM token_seen n WHERE n.token_id = s.token_id
                     ORDER BY n.token_id DESC, n.event_date DESC, n.seen_id DESC);

-- Time zones. weekday: bit 0 Monday .. bit 6 Sunday, 255 every day.
-- num_default 1..7 presets that slot of a new universal controller.
CREATE TABLE schedules (
  schedule_id   INTEGER NOT NULL,
  name          VARCHAR(100),
  notes         VARCHAR(255),
  from_time     TIME,
  to_time       TIME,
  weekday       SMALLINT DEFAULT 0,
  flag          CHAR(1) DEFAULT 'Y',
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  num_default   SMALLINT DEFAULT 0,
  CONSTRAINT pk_schedules PRIMARY KEY (schedule_id)
);

-- Access profiles: named templates of rights. The five columns and their
-- order are fixed (inserted without a column list). -1 stands for
-- individual rights and 0 for none; both rows ship.
CREATE TABLE profiles (
  profile_id    INTEGER NOT NULL,
  profile_name  VARCHAR(80),
  notes         VARCHAR(100),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_profiles PRIMARY KEY (profile_id)
);

-- One right per reader and token.
--   access_flag   bit 0 access, bit 1 arm, bit 2 disarm, bits 3-4 blocking,
--                 bits 5-6 free passage (one- and two-door controllers)
--   schedule_flag universal controller: 0 never, 255 always, else slot bits
--   apb_flag      anti-passback N none, E, B
--   exec_id       shift schedule of the other kinds: 0 never, 255 always
--   begin_exec    start of the shift-schedule cycle (26.03.2012 = weekly)
--   ohr_flag      security zones, bit k-1 = zone k
--   flag          Y waiting to be written, N written, F failed
CREATE TABLE access_rights (
  reader_id      INTEGER NOT NULL,
  token_id       INTEGER NOT NULL,
  access_flag    SMALLINT DEFAULT 0 NOT NULL,
  schedule_flag  SMALLINT DEFAULT 0 NOT NULL,
  apb_flag       CHAR(1) DEFAULT 'N' NOT NULL,
  exec_id        INTEGER DEFAULT 0 NOT NULL,
  begin_exec     TIMESTAMP,
  ohr_flag       SMALLINT DEFAULT 0 NOT NULL,
  modes          INTEGER DEFAULT 0 NOT NULL,
  flag           CHAR(1) DEFAULT 'Y' NOT NULL,
  date_record    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id        INTEGER DEFAULT 0,
  CONSTRAINT pk_access_rights PRIMARY KEY (reader_id, token_id)
);
CREATE INDEX i_access_rights_token ON access_rights (token_id);
CREATE INDEX i_access_rights_flag ON access_rights (flag);

-- The rights template of an access profile per reader; the same values as
-- access_rights, without a write state.
CREATE TABLE access_profiles (
  reader_id      INTEGER NOT NULL,
  profile_id     INTEGER NOT NULL,
  access_flag    SMALLINT DEFAULT 0 NOT NULL,
  schedule_flag  SMALLINT DEFAULT 0 NOT NULL,
  apb_flag       CHAR(1) DEFAULT 'N' NOT NULL,
  exec_id        INTEGER DEFAULT 0 NOT NULL,
  begin_exec     TIMESTAMP,
  ohr_flag       SMALLINT DEFAULT 0 NOT NULL,
  modes          INTEGER DEFAULT 0 NOT NULL,
  date_record    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id        INTEGER DEFAULT 0,
  CONSTRAINT pk_access_profiles PRIMARY KEY (reader_id, profile_id)
);
CREATE INDEX i_access_profiles_profile ON access_profiles (profile_id);

-- Rights as a controller reported them (answer to the read-tokens command).
-- ctrl_id tells whose read a row belongs to, so that one workstation's read
-- does not have to wipe another's.
CREATE TABLE real_access_rights (
  reader_id      INTEGER NOT NULL,
  token_id       INTEGER NOT NULL,
  access_flag    SMALLINT DEFAULT 0,
  schedule_flag  SMALLINT DEFAULT 0,
  time_update    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  ctrl_id        INTEGER DEFAULT 0,
  CONSTRAINT pk_real_access_rights PRIMARY KEY (reader_id, token_id)
);
CREATE INDEX i_real_rights_token ON real_access_rights (token_id);
CREATE INDEX i_real_rights_ctrl ON real_access_rights (ctrl_id);
