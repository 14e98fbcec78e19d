-- Key generators.
--
-- Names are the ones the workstation and the server-side logic call; they are
-- created unquoted, so every spelling (oper_id_gen, OPER_ID_GEN, "ZONE_ID_GEN")
-- names the same generator. Start values sit above the ids that the shipped
-- reference and placeholder rows take, so the first generated id never
-- collides with a reserved row.

-- Keys of the application core
CREATE GENERATOR oper_id_gen;        -- opers; 1 is the administrator
CREATE GENERATOR operlog_id_gen;     -- oper_log
CREATE GENERATOR session_id_gen;     -- one value per login attempt
CREATE GENERATOR command_id_gen;     -- control_commands and control_plan
-- Shared by user statuses, privilege profiles, absences, controller slot
-- masks and the report work sets. Profile 1 and status 4 are reserved.
CREATE GENERATOR others_id_gen;

-- Personnel
CREATE GENERATOR build_id_gen;
CREATE GENERATOR firm_id_gen;
CREATE GENERATOR dep_id_gen;
CREATE GENERATOR pos_id_gen;
CREATE GENERATOR photo_id_gen;
CREATE GENERATOR user_id_gen;
CREATE GENERATOR token_id_gen;       -- tokens 1 and 2 ship with the database
CREATE GENERATOR profile_id_gen;     -- -1 and 0 are reserved access profiles
CREATE GENERATOR schedule_id_gen;
CREATE GENERATOR zone_id_gen;        -- zones, security sections, controller groups
CREATE GENERATOR userexec_id_gen;

-- Hardware
CREATE GENERATOR client_id_gen;
CREATE GENERATOR ctrl_id_gen;
CREATE GENERATOR device_id_gen;      -- alarm loops (readers are keyed ctrl_id*10+channel)
CREATE GENERATOR tsection_id_gen;

-- Journals written by the server side
CREATE GENERATOR event_id_gen;       -- event_log
CREATE GENERATOR event_ohr_id_gen;   -- event_log_ohr
CREATE GENERATOR error_id_gen;       -- error_log
CREATE GENERATOR event_error_id_gen; -- event_error
CREATE GENERATOR token_seen_id_gen;  -- token_seen

-- Attendance
CREATE GENERATOR wday_id_gen;        -- workdays; 0 (day off) and 1 ship

-- Version keys of the history tables
CREATE GENERATOR user_id_num_gen;
CREATE GENERATOR token_id_num_gen;
CREATE GENERATOR firm_id_num_gen;
CREATE GENERATOR dep_id_num_gen;
CREATE GENERATOR pos_id_num_gen;
CREATE GENERATOR reader_id_num_gen;
CREATE GENERATOR ctrl_id_num_gen;
CREATE GENERATOR profile_id_num_gen;
CREATE GENERATOR zone_id_num_gen;
CREATE GENERATOR rights_id_num_gen;

-- Reserved ids shipped in data/: keep generated ids clear of them. SET
-- GENERATOR sets the current value, so the next id is one above it.
SET GENERATOR oper_id_gen TO 1;       -- operator 1 is the administrator
SET GENERATOR others_id_gen TO 10;    -- privilege profile 1, user status 4
SET GENERATOR token_id_gen TO 2;      -- tokens 1 and 2
SET GENERATOR wday_id_gen TO 1;       -- shifts 0 (day off) and 1
SET GENERATOR dep_id_num_gen TO 1;    -- seed versions of department 0
SET GENERATOR pos_id_num_gen TO 1;    -- and of position 0
