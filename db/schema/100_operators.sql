-- Operators, privilege profiles, function rights and rights scopes, the
-- operator log and the per-operator grid layouts.

-- Privilege profiles. prof_name must stay the second column: the profile list
-- sorts with "order by 2" over "select *". There is deliberately no row 0:
-- deleting a profile moves its operators to prof_id 0, and the login joins
-- oper_profiles, so such an operator cannot log in until he gets a profile.
CREATE TABLE oper_profiles (
  prof_id       INTEGER NOT NULL,
  prof_name     VARCHAR(100),
  notes         VARCHAR(255),
  level_dep     CHAR(1),            -- A all, B building, F firm, D department
  level_reader  CHAR(1),            -- A all, B building, C line, R controller
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_oper_profiles PRIMARY KEY (prof_id)
);

-- Operators are never deleted, only marked (deleted = 'Y'), so that the
-- journals keep the names of those who acted.
CREATE TABLE opers (
  oper_id       INTEGER NOT NULL,
  oper_name     VARCHAR(100),
  login         VARCHAR(50),        -- compared case-sensitively at login
  pswd          VARCHAR(1024),      -- scrambled text
  prof_id       INTEGER DEFAULT 0 NOT NULL,
  pos_id        INTEGER DEFAULT 0 NOT NULL,
  user_id       INTEGER DEFAULT 0 NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id_inc   INTEGER DEFAULT 0,  -- the operator who created the account
  deleted       CHAR(1) DEFAULT 'N' NOT NULL,
  CONSTRAINT pk_opers PRIMARY KEY (oper_id)
);
CREATE INDEX i_opers_login ON opers (login);
CREATE INDEX i_opers_prof ON opers (prof_id);

-- The windows and menu items that function rights govern; shipped, never
-- written by the workstation.
CREATE TABLE skud_func (
  func_id       INTEGER NOT NULL,
  func_name     VARCHAR(100),
  form_name     VARCHAR(64),
  menu_name     VARCHAR(64),
  CONSTRAINT pk_skud_func PRIMARY KEY (func_id)
);
CREATE INDEX i_skud_func_form ON skud_func (form_name);

-- Function flags of a profile. Only the exact letter 'Y' grants.
CREATE TABLE oper_func (
  prof_id       INTEGER NOT NULL,
  func_id       INTEGER NOT NULL,
  flag_insert   CHAR(1) DEFAULT 'N',
  flag_update   CHAR(1) DEFAULT 'N',
  flag_delete   CHAR(1) DEFAULT 'N',
  flag_print    CHAR(1) DEFAULT 'N',
  flag_save     CHAR(1) DEFAULT 'N',
  flag_browse   CHAR(1) DEFAULT 'N',
  flag_exec     CHAR(1) DEFAULT 'N',
  flag_export   CHAR(1) DEFAULT 'N',
  flag_load     CHAR(1) DEFAULT 'N',
  CONSTRAINT pk_oper_func PRIMARY KEY (prof_id, func_id)
);

-- People scope of a profile: (prof, building, 0, 0), (prof, building, firm, 0)
-- or (prof, building, firm, department) by the profile's level_dep.
CREATE TABLE oper_dep (
  prof_id       INTEGER NOT NULL,
  build_id      INTEGER DEFAULT 0 NOT NULL,
  firm_id       INTEGER DEFAULT 0 NOT NULL,
  dep_id        INTEGER DEFAULT 0 NOT NULL,
  CONSTRAINT pk_oper_dep PRIMARY KEY (prof_id, build_id, firm_id, dep_id)
);
CREATE INDEX i_oper_dep_build ON oper_dep (build_id);
CREATE INDEX i_oper_dep_firm ON oper_dep (firm_id);
CREATE INDEX i_oper_dep_dep ON oper_dep (dep_id);

-- Hardware scope of a profile: (prof, building, 0, 0), (prof, building, line,
-- 0) or (prof, building, line, controller) by level_reader. reader_id is
-- written by the controller editor only; it is not part of the key.
CREATE TABLE oper_readers (
  prof_id       INTEGER NOT NULL,
  build_id      INTEGER DEFAULT 0 NOT NULL,
  client_id     INTEGER DEFAULT 0 NOT NULL,
  ctrl_id       INTEGER DEFAULT 0 NOT NULL,
  reader_id     INTEGER DEFAULT 0,
  CONSTRAINT pk_oper_readers PRIMARY KEY (prof_id, build_id, client_id, ctrl_id)
);
CREATE INDEX i_oper_readers_build ON oper_readers (build_id);
CREATE INDEX i_oper_readers_client ON oper_readers (client_id);
CREATE INDEX i_oper_readers_ctrl ON oper_readers (ctrl_id);

-- Operator log. oper_id may be 0 (an error before anyone logged in), so it
-- carries no reference.
CREATE TABLE oper_log (
  log_id        BIGINT NOT NULL,
  oper_id       INTEGER DEFAULT 0,
  task          VARCHAR(64),        -- workstation name
  session_id    INTEGER DEFAULT 0,
  n_msg         VARCHAR(1024),
  msg_type      SMALLINT DEFAULT 2,
  date_msg      TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_oper_log PRIMARY KEY (log_id)
);
CREATE INDEX i_oper_log_date ON oper_log (date_msg);
CREATE INDEX i_oper_log_oper ON oper_log (oper_id);

-- Quick-command button of an operator; command_code is a quick-command code
-- (1 open lock .. 7 reset alarm), not a queue code.
CREATE TABLE oper_redbutton (
  oper_id            INTEGER NOT NULL,
  num_button         SMALLINT DEFAULT 1 NOT NULL,
  command_code       SMALLINT DEFAULT 0,
  ctrl_id            INTEGER DEFAULT 0,
  reader_code_number INTEGER DEFAULT 0,
  CONSTRAINT pk_oper_redbutton PRIMARY KEY (oper_id, num_button)
);

-- Grid layouts per operator and grid section ("gr_users" ...).
CREATE TABLE arm_params (
  oper_id       INTEGER NOT NULL,
  section       VARCHAR(64) NOT NULL,
  param_name    VARCHAR(64) NOT NULL,
  param_type    CHAR(1),
  param_value   VARCHAR(8000),
  CONSTRAINT pk_arm_params PRIMARY KEY (oper_id, section, param_name)
);
