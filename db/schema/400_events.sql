-- Event kinds and the journals that the hardware side fills: events, security
-- events, pending alarms and the error protocol of the lines.

-- Event kinds (rows ship; operators may rename them and mark alarms).
-- users: 'Y' an event about a person, 'N' a system event.
CREATE TABLE event_codes (
  event_code    SMALLINT NOT NULL,
  name          VARCHAR(100),
  name_t        VARCHAR(100),       -- text for turnstiles (reader_type 3)
  name_sh       VARCHAR(100),       -- text for barriers (reader_type 4)
  note          VARCHAR(255),
  alarm         CHAR(1) DEFAULT 'N',
  users         CHAR(1) DEFAULT 'N',
  CONSTRAINT pk_event_codes PRIMARY KEY (event_code)
);

-- The event journal. Column order and types are those of the dated archive
-- tables, which are copied from it column by column. The *_num columns name
-- the history versions valid when the event happened. user_id, token_id,
-- reader_id and ctrl_id are reset to 0 rather than deleted with their rows, so
-- the FK_* indexes below are plain indexes, not constraints.
CREATE TABLE event_log (
  log_id        BIGINT NOT NULL,
  user_id       INTEGER DEFAULT 0 NOT NULL,
  user_id_num   INTEGER DEFAULT 0 NOT NULL,
  token_id      INTEGER DEFAULT 0 NOT NULL,
  token_id_num  INTEGER DEFAULT 0 NOT NULL,
  reader_id     INTEGER DEFAULT 0 NOT NULL,
  reader_id_num INTEGER DEFAULT 0 NOT NULL,
  ctrl_id       INTEGER DEFAULT 0 NOT NULL,
  ctrl_id_num   INTEGER DEFAULT 0 NOT NULL,
  dev_id        INTEGER DEFAULT 0 NOT NULL,
  dev_id_num    INTEGER DEFAULT 0 NOT NULL,
  event_date    TIMESTAMP NOT NULL,
  event_code    SMALLINT NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_event_log PRIMARY KEY (log_id)
);
CREATE UNIQUE DESCENDING INDEX i_event_logiddesc ON event_log (log_id);
-- The controller's time with the key after it: the journal lists events by
-- time and, among events of the same second, by key, so that the list read
-- from its end in the opposite order meets the list read from its start
-- without a row lost or shown twice.
CREATE DESCENDING INDEX i_event_cdatedesc ON event_log (event_date, log_id);
CREATE INDEX i_event_cdate ON event_log (event_date, log_id);
CREATE INDEX i_event_date ON event_log (date_record);
CREATE INDEX fk_event_code ON event_log (event_code);
CREATE INDEX fk_event_user ON event_log (user_id);
CREATE INDEX fk_event_token ON event_log (token_id);
CREATE INDEX fk_event_ctrl ON event_log (ctrl_id);
CREATE INDEX i_event_reader ON event_log (reader_id);
-- A door's events, newest first: a pass monitor's panel reads a door's
-- newest passes down its part of the index, however many events of other
-- doors came since. (i_event_reader stays as it is: a plan that walks the
-- key and filters by the door through it cannot take a two-column index.)
CREATE DESCENDING INDEX i_event_readerdesc ON event_log (reader_id, log_id);
-- The attendance reports read each person's passes of a period.
CREATE INDEX i_event_user_date ON event_log (user_id, event_date);

-- The events of a file being imported into a controller's journal, one row
-- for each event that the journal tells from another (the channel, the token,
-- the second and the code), so that what the journal holds already is found
-- in one join by the controller's time rather than one query a line. Private
-- to the importing transaction and emptied when it ends, committed or not.
CREATE GLOBAL TEMPORARY TABLE ctrl_event_import (
  key_no        INTEGER NOT NULL,
  event_date    TIMESTAMP NOT NULL,  -- the second as the file gives it
  next_second   TIMESTAMP NOT NULL,
  reader_id     INTEGER NOT NULL,
  token_id      INTEGER NOT NULL,
  event_code    INTEGER NOT NULL,
  CONSTRAINT pk_ctrl_event_import PRIMARY KEY (key_no)
) ON COMMIT DELETE ROWS;

-- One row per alarm event until an operator acknowledges it.
CREATE TABLE event_alarm (
  log_id        BIGINT NOT NULL,
  event_date    TIMESTAMP,
  event_code    SMALLINT DEFAULT 0 NOT NULL,
  user_id       INTEGER DEFAULT 0 NOT NULL,
  token_id      INTEGER DEFAULT 0 NOT NULL,
  reader_id     INTEGER DEFAULT 0 NOT NULL,
  ctrl_id       INTEGER DEFAULT 0 NOT NULL,
  dev_id        INTEGER DEFAULT 0 NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_event_alarm PRIMARY KEY (log_id)
);

-- Security events, laid out like event_log.
CREATE TABLE event_log_ohr (
  log_id        BIGINT NOT NULL,
  user_id       INTEGER DEFAULT 0 NOT NULL,
  user_id_num   INTEGER DEFAULT 0 NOT NULL,
  token_id      INTEGER DEFAULT 0 NOT NULL,
  token_id_num  INTEGER DEFAULT 0 NOT NULL,
  reader_id     INTEGER DEFAULT 0 NOT NULL,
  reader_id_num INTEGER DEFAULT 0 NOT NULL,
  ctrl_id       INTEGER DEFAULT 0 NOT NULL,
  ctrl_id_num   INTEGER DEFAULT 0 NOT NULL,
  dev_id        INTEGER DEFAULT 0 NOT NULL,
  dev_id_num    INTEGER DEFAULT 0 NOT NULL,
  event_date    TIMESTAMP NOT NULL,
  event_code    SMALLINT NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_event_log_ohr PRIMARY KEY (log_id)
);
CREATE UNIQUE DESCENDING INDEX i_event_ohr_logiddesc ON event_log_ohr (log_id);
CREATE INDEX i_event_ohr_ctrl ON event_log_ohr (ctrl_id);
CREATE INDEX i_event_ohr_date ON event_log_ohr (date_record);

-- Events that could not be put into the journal as reported (an unknown
-- token or controller, a kind without a row ...), kept for inspection.
CREATE TABLE event_error (
  error_id           BIGINT NOT NULL,
  event_date         TIMESTAMP,
  token_code         VARCHAR(32),
  event_code         INTEGER,
  ctrl_id            INTEGER DEFAULT 0,
  reader_code_number INTEGER DEFAULT 0,
  error              VARCHAR(255),
  date_record        TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_event_error PRIMARY KEY (error_id)
);

-- Error protocol of the communication lines (written by the hardware server).
-- error_type 1..7: protocol, bad frame, link lost, link restored, checksum,
-- USB converter protocol, COM port.
CREATE TABLE error_log (
  error_id      BIGINT NOT NULL,
  error         VARCHAR(255),
  error_data    VARCHAR(4096),
  error_type    SMALLINT DEFAULT 0,
  session_id    INTEGER DEFAULT 0,
  client_id     INTEGER DEFAULT 0 NOT NULL,
  ctrl_id       INTEGER DEFAULT 0 NOT NULL,
  command_num   INTEGER DEFAULT 0,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_error_log PRIMARY KEY (error_id)
);
CREATE INDEX i_error_log_date ON error_log (date_record);
CREATE INDEX i_error_log_ctrl ON error_log (ctrl_id);

-- Programmable reactions: when controller sender_ctrl_id reports event
-- sender_event_id on channel or loop sender_rcn for token sender_token_id
-- (0 = any token), the hardware server runs the actions of user_actions_dest.
-- Ids are max+1 (no generator). A trigger identifies one reaction.
CREATE TABLE user_actions (
  action_id       INTEGER NOT NULL,
  action_name     VARCHAR(100),
  sender_ctrl_id  INTEGER DEFAULT 0 NOT NULL,
  sender_rcn      INTEGER DEFAULT 0 NOT NULL,
  sender_event_id INTEGER DEFAULT 0 NOT NULL,
  sender_token_id INTEGER DEFAULT 0 NOT NULL,
  date_record     TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id         INTEGER DEFAULT 0,
  turned_on       CHAR(1) DEFAULT 'Y',
  CONSTRAINT pk_user_actions PRIMARY KEY (action_id),
  CONSTRAINT uq_user_actions_sender UNIQUE (sender_ctrl_id, sender_rcn, sender_event_id, sender_token_id)
);

-- dest_rcn is the channel, or the loop mask (loop 1 = 128 .. loop 8 = 1) on
-- a security controller.
CREATE TABLE user_actions_dest (
  action_id       INTEGER NOT NULL,
  action_num      INTEGER NOT NULL,
  dest_command_id INTEGER DEFAULT 0 NOT NULL,
  dest_ctrl_id    INTEGER DEFAULT 0 NOT NULL,
  dest_rcn        SMALLINT DEFAULT 0,
  dest_body       VARCHAR(16) DEFAULT '',
  date_record     TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id         INTEGER DEFAULT 0,
  CONSTRAINT pk_user_actions_dest PRIMARY KEY (action_id, action_num)
);
