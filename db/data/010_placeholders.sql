-- The "none" rows. References are reset to 0 rather than to null, and most
-- lists join the referenced tables with inner joins, so every reference table
-- keeps a row 0 that reads as empty: an employee without a photo points at
-- photo 0, an event without a loop at device 0, a free token at user 0.
-- Names are empty strings, not nulls, because the lists concatenate them.

INSERT INTO photoes (photo_id, photo, date_record, oper_id)
  VALUES (0, NULL, '2000-01-01 00:00:00', 0);

INSERT INTO buildings (build_id, build_name, addr, notes, date_record, oper_id)
  VALUES (0, '', '', '', '2000-01-01 00:00:00', 0);

INSERT INTO firms (firm_id, firm_name, build_id, notes, photo_id, param1, param2, param3, param4, date_record, oper_id)
  VALUES (0, '', 0, '', 0, '', '', '', '', '2000-01-01 00:00:00', 0);

INSERT INTO departments (dep_id, dep_name, notes, firm_id, profile_id, exec_id, date_record, oper_id)
  VALUES (0, '', '', 0, 0, 0, '2000-01-01 00:00:00', 0);

INSERT INTO positions (pos_id, pos_name, notes, date_record, oper_id)
  VALUES (0, '', '', '2000-01-01 00:00:00', 0);

INSERT INTO user_signs (sign_id, sign_name, note) VALUES (0, '', '');

INSERT INTO users (user_id, user_fam, user_name, user_sname, user_birthdate, first_date, sex,
    passport, phone, address, email, notes, firm_id, dep_id, pos_id, sign, visitor, tabnum,
    exec_id, photo_id, oper_id, date_record)
  VALUES (0, '', '', '', NULL, NULL, '', '', '', '', '', '', 0, 0, 0, 0, 'N', 0, 0, 0, 0,
    '2000-01-01 00:00:00');

-- Operator 0 writes what nobody in particular wrote (rows made by the
-- hardware server, rows created before a login). It can never log in: it is
-- marked deleted and has neither login nor password nor profile.
INSERT INTO opers (oper_id, oper_name, login, pswd, prof_id, pos_id, user_id, date_record, oper_id_inc, deleted)
  VALUES (0, '', NULL, NULL, 0, 0, 0, '2000-01-01 00:00:00', 0, 'Y');

-- Access profile -1 marks a token with individual rights, 0 a token without
-- a profile.
INSERT INTO profiles (profile_id, profile_name, notes, date_record, oper_id)
  VALUES (-1, 'индивидуальные права доступа', '', '2000-01-01 00:00:00', 0);
INSERT INTO profiles (profile_id, profile_name, notes, date_record, oper_id)
  VALUES (0, '', '', '2000-01-01 00:00:00', 0);

-- Time zone 0, the zero zone of an empty controller slot: never grants.
INSERT INTO schedules (schedule_id, name, notes, from_time, to_time, weekday, flag, date_record, oper_id, num_default)
  VALUES (0, 'никогда', '', '00:00:00', '00:00:00', 0, 'N', '2000-01-01 00:00:00', 0, 0);

-- Token 0: "no token". It has no code, so it never matches a presented card.
INSERT INTO tokens (token_id, token_code_number, token_code_card, token_code_mix, token_code_v26,
    token_type_id, token_stat_id, notes, user_id, profile_id, one_time, one_time_zone, flag, legal,
    blocked, cause_block, date_record, oper_id)
  VALUES (0, NULL, '', '', '', 0, 0, '', 0, 0, 'N', 0, 'N', 'Y', 'N', '', '2000-01-01 00:00:00', 0);

-- Line 0, controller 0, its reader 0 and loop 0: the hardware of events and
-- commands that concern no particular device.
INSERT INTO clients (client_id, client_name, description, client_ip, com_number, sernum, log_on, com_on,
    fast_update_bd, need_init, dop, build_id, date_record, oper_id)
  VALUES (0, '', '', '', 0, '', 'N', 'N', 'N', 'N', 0, 0, '2000-01-01 00:00:00', 0);
UPDATE OR INSERT INTO state_cl (client_id, status, refresh) VALUES (0, 0, '2000-01-01 00:00:00')
  MATCHING (client_id);

INSERT INTO controllers (ctrl_id, client_id, build_id, addr, raddr, ctrl_name, mode_id, rmode_id, state_id,
    ser_num, soft_version, hard_version, photo_id, invisible, priority, notes, flag, date_record, oper_id,
    apb, rapb, ohr, led_id, priz)
  VALUES (0, 0, 0, 0, 0, '', 0, 0, 0, 0, '', '', 0, 'T', 1, '', 'N', '2000-01-01 00:00:00', 0,
    'T', 'T', 'T', 0, 0);
UPDATE OR INSERT INTO state_c (ctrl_id, client_id, status_id, answ_date, date_record)
  VALUES (0, 0, 0, NULL, '2000-01-01 00:00:00') MATCHING (ctrl_id);

INSERT INTO readers (reader_id, ctrl_id, description, reader_code_number, flag, token_type_id, reader_type,
    invisible, firm_id, photo_id, date_record, oper_id)
  VALUES (0, 0, '', 0, 'N', 0, 0, 'Y', 0, 0, '2000-01-01 00:00:00', 0);

INSERT INTO devices (dev_id, ctrl_id, dev_name, dev_code_number, dev_type, shl_type, shl_bypass, note, flag,
    section_id, dev_str, date_record, oper_id)
  VALUES (0, 0, '', 0, 0, 0, 0, '', 'N', 0, '', '2000-01-01 00:00:00', 0);

-- Sector 0 and section 0: a loop that belongs to no section.
INSERT INTO tsections (tsection_id, tsection_name, build_id, notes, date_record, oper_id, state_id, mode_id)
  VALUES (0, '', 0, '', '2000-01-01 00:00:00', 0, 0, 0);
INSERT INTO sections (section_id, section_name, num, tsection_id, build_id, client_ip, notes, date_record,
    oper_id, state_id, mode_id)
  VALUES (0, '', 0, 0, 0, '', '', '2000-01-01 00:00:00', 0, 0, 0);

-- Versions of department 0 and position 0 older than any person's version:
-- the employee history joins them with inner joins on the version that was
-- valid at the time of each change of a person.
INSERT INTO departments_h (dep_id_num, dep_id, dep_name, notes, firm_id, profile_id, exec_id, date_record, oper_id)
  VALUES (1, 0, '', '', 0, 0, 0, '2000-01-01 00:00:00', 0);
INSERT INTO positions_h (pos_id_num, pos_id, pos_name, notes, date_record, oper_id)
  VALUES (1, 0, '', '', '2000-01-01 00:00:00', 0);
