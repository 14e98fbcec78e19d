-- Pictures, buildings, firms, departments, positions, user statuses and the
-- people themselves (employees and visitors).
--
-- Every reference table keeps a row 0 that stands for "none": references are
-- reset to 0, never to null, and the lists join these tables with inner joins.

-- Picture store. The four columns and their order are fixed: pictures are
-- inserted without a column list.
CREATE TABLE photoes (
  photo_id      INTEGER NOT NULL,
  photo         BLOB SUB_TYPE 0,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_photoes PRIMARY KEY (photo_id)
);

-- Buildings ("Объекты"). Editing a building keeps its date_record and oper_id:
-- they record who created it.
CREATE TABLE buildings (
  build_id      INTEGER NOT NULL,
  build_name    VARCHAR(100),
  addr          VARCHAR(255),
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_buildings PRIMARY KEY (build_id)
);

CREATE TABLE firms (
  firm_id       INTEGER NOT NULL,
  firm_name     VARCHAR(100),
  build_id      INTEGER DEFAULT 0 NOT NULL,
  notes         VARCHAR(255),
  photo_id      INTEGER DEFAULT 0 NOT NULL,    -- logo
  param1        VARCHAR(100),
  param2        VARCHAR(100),
  param3        VARCHAR(100),
  param4        VARCHAR(100),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_firms PRIMARY KEY (firm_id)
);
CREATE INDEX i_firms_build ON firms (build_id);
CREATE INDEX i_firms_photo ON firms (photo_id);

-- profile_id is the default access profile of the department's people and
-- exec_id its default shift schedule (0 none).
CREATE TABLE departments (
  dep_id        INTEGER NOT NULL,
  dep_name      VARCHAR(100),
  notes         VARCHAR(255),
  firm_id       INTEGER DEFAULT 0 NOT NULL,
  profile_id    INTEGER DEFAULT 0 NOT NULL,
  exec_id       INTEGER DEFAULT 0 NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_departments PRIMARY KEY (dep_id)
);
CREATE INDEX i_departments_firm ON departments (firm_id);
CREATE INDEX i_departments_profile ON departments (profile_id);

CREATE TABLE positions (
  pos_id        INTEGER NOT NULL,
  pos_name      VARCHAR(100),
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_positions PRIMARY KEY (pos_id)
);

-- User statuses; 4 marks a visitor's pass request.
CREATE TABLE user_signs (
  sign_id       INTEGER NOT NULL,
  sign_name     VARCHAR(100),
  note          VARCHAR(255),
  CONSTRAINT pk_user_signs PRIMARY KEY (sign_id)
);

-- Employees (visitor 'N') and visitors (visitor 'Y'). Rows with user_id 0 and
-- below are placeholders and are never listed. The visitor statements write
-- neither date_record nor a real exec_id, hence the defaults.
CREATE TABLE users (
  user_id        INTEGER NOT NULL,
  user_fam       VARCHAR(50),
  user_name      VARCHAR(30),
  user_sname     VARCHAR(30),
  user_birthdate DATE,
  first_date     DATE,
  sex            VARCHAR(1),           -- 'М' / 'Ж'; visitors get ''
  passport       VARCHAR(100),
  phone          VARCHAR(50),
  address        VARCHAR(255),
  email          VARCHAR(100),
  notes          VARCHAR(255),
  firm_id        INTEGER DEFAULT 0 NOT NULL,
  dep_id         INTEGER DEFAULT 0 NOT NULL,
  pos_id         INTEGER DEFAULT 0 NOT NULL,
  sign           INTEGER DEFAULT 0 NOT NULL,
  visitor        CHAR(1) DEFAULT 'N' NOT NULL,
  tabnum         INTEGER DEFAULT 0,
  exec_id        INTEGER DEFAULT 0,
  photo_id       INTEGER DEFAULT 0 NOT NULL,
  oper_id        INTEGER DEFAULT 0,
  date_record    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT pk_users PRIMARY KEY (user_id)
);
CREATE INDEX i_users_firm ON users (firm_id);
CREATE INDEX i_users_dep ON users (dep_id);
CREATE INDEX i_users_pos ON users (pos_id);
CREATE INDEX i_users_sign ON users (sign);
CREATE INDEX i_users_photo ON users (photo_id);
CREATE INDEX i_users_tabnum ON users (tabnum);
CREATE INDEX i_users_fam ON users (user_fam);
-- The token browser lists tokens in their people's name order: walking this
-- index shows the first screen at once, whatever the number of tokens.
CREATE INDEX i_users_names ON users (user_fam, user_name, user_sname);
