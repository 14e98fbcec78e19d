-- The command queue that the hardware server executes, and the names of the
-- command codes.

-- Every code that anyone queues has a row here (the command journal joins it
-- with an inner join). m_command is 'Y' for a composite command, which is
-- also named in m_commands. time_exec is the answer time-out in ms that the
-- hardware server applies; the global parameters keep 7, 8, 9 and 20 equal.
CREATE TABLE commands (
  command_num   INTEGER NOT NULL,
  command_name  VARCHAR(100),
  m_command     CHAR(1) DEFAULT 'N' NOT NULL,
  time_exec     INTEGER DEFAULT 2000,
  CONSTRAINT pk_commands PRIMARY KEY (command_num)
);

CREATE TABLE m_commands (
  command_num   INTEGER NOT NULL,
  command_name  VARCHAR(100),
  m_command     CHAR(1) DEFAULT 'Y' NOT NULL,
  CONSTRAINT pk_m_commands PRIMARY KEY (command_num)
);

-- Immediate commands. flag: Y waiting, T held, X done, F failed, E address
-- taken. ctrl_id 0 addresses every controller or the server itself; for codes
-- 100 and 603 it holds the line's client_id. Several senders write their own
-- rows without reader_code_number or client_id, hence the defaults.
CREATE TABLE control_commands (
  command_id         INTEGER NOT NULL,
  ctrl_id            INTEGER DEFAULT 0 NOT NULL,
  reader_code_number INTEGER DEFAULT 0 NOT NULL,
  m_command          CHAR(1) DEFAULT 'N',
  command_code       INTEGER NOT NULL,
  command_data       VARCHAR(1024) DEFAULT '',
  command_time       TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  response_time      TIMESTAMP,
  response_time_ms   INTEGER,
  response_data      VARCHAR(255),
  flag               CHAR(1) DEFAULT 'Y' NOT NULL,
  session_id         INTEGER DEFAULT 0,
  oper_id            INTEGER DEFAULT 0,
  client_ip          VARCHAR(100) DEFAULT '',
  client_id          INTEGER DEFAULT 0,
  CONSTRAINT pk_control_commands PRIMARY KEY (command_id)
);
CREATE INDEX i_ccommands_flag ON control_commands (flag);
-- By controller alone: an answer changes the flag, and with the flag in this
-- key every answer would move its entry into the controller's answered
-- history, a different page for each controller. The look-ups that also ask
-- for waiting rows (a controller deleted) combine it with the flag index.
CREATE INDEX i_ccommands_ctrl ON control_commands (ctrl_id);
CREATE INDEX i_ccommands_reload ON control_commands (command_code, client_ip, client_id);
-- A token's waiting commands, and its waiting command of one code for one
-- controller: found without walking the whole queue when a profile puts
-- thousands of tokens on it, nor the token's history, which is never
-- deleted and grows by a row per controller with every write of the token.
-- The flag comes second so that "any waiting rights command of the token"
-- is one short range walked in order and left at its first row (the answer
-- of every rights command asks it). Look-ups by token keep the code out of
-- the index choice ("command_code + 0") unless they name one code: ANDing
-- this index with the code index would read the code's whole history.
CREATE INDEX i_ccommands_waiting ON control_commands (reader_code_number, flag, command_code, ctrl_id);
CREATE INDEX i_ccommands_time ON control_commands (command_time);
CREATE INDEX i_ccommands_oper ON control_commands (oper_id, command_id);
-- The journals list the queue newest first and stop after the rows they
-- show: read backwards along the key instead of sorting the whole queue.
CREATE DESCENDING INDEX i_ccommands_newest ON control_commands (command_id);

-- Deferred and periodic commands: the same row plus when to run it and how
-- often (delta_time in minutes, 0 = once). Answers here are single digits.
CREATE TABLE control_plan (
  command_id         INTEGER NOT NULL,
  ctrl_id            INTEGER DEFAULT 0 NOT NULL,
  reader_code_number INTEGER DEFAULT 0 NOT NULL,
  m_command          CHAR(1) DEFAULT 'N',
  command_code       INTEGER NOT NULL,
  command_data       VARCHAR(1024) DEFAULT '',
  command_time       TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  time_exec          TIMESTAMP,
  repeat_flag        CHAR(1) DEFAULT 'N',
  delta_time         NUMERIC(15,2) DEFAULT 0,
  response_time      TIMESTAMP,
  response_time_ms   INTEGER,
  response_data      VARCHAR(255),
  flag               CHAR(1) DEFAULT 'Y' NOT NULL,
  session_id         INTEGER DEFAULT 0,
  oper_id            INTEGER DEFAULT 0,
  client_ip          VARCHAR(100) DEFAULT '',
  client_id          INTEGER DEFAULT 0,
  CONSTRAINT pk_control_plan PRIMARY KEY (command_id)
);
CREATE INDEX i_cplan_flag_time ON control_plan (flag, time_exec);
CREATE INDEX i_cplan_time ON control_plan (time_exec);
CREATE INDEX i_cplan_target ON control_plan (reader_code_number, ctrl_id, command_code);
CREATE INDEX i_cplan_ctrl ON control_plan (ctrl_id);
