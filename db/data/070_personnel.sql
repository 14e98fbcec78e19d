-- Reference rows of the personnel subsystem.

-- Token kinds: the editors write 0.
INSERT INTO token_types (token_type_id, token_type_name) VALUES (0, 'DS1990A');
INSERT INTO token_types (token_type_id, token_type_name) VALUES (1, 'Wiegand-26');

-- Token statuses: 0 none, 1 an ordinary pass (visitor passes get it), 2 the
-- status of a pass that carries arming and disarming rights.
INSERT INTO token_status (token_stat_id, token_stat_name) VALUES (0, '');
INSERT INTO token_status (token_stat_id, token_stat_name) VALUES (1, 'Пропуск');
INSERT INTO token_status (token_stat_id, token_stat_name) VALUES (2, 'Пропуск с правами охраны');

-- User status 4 marks a visitor's pass request.
INSERT INTO user_signs (sign_id, sign_name, note)
  VALUES (4, 'заявка на выдачу пропуска', 'Посетитель ожидает выдачи пропуска');

-- Tokens 1 and 2 come with the installation kit; the setup program writes
-- their codes. Until then they are free and have no code.
INSERT INTO tokens (token_id, token_code_number, token_code_card, token_code_mix, token_code_v26,
    token_type_id, token_stat_id, notes, user_id, profile_id, one_time, one_time_zone, flag, legal,
    blocked, cause_block, date_record, oper_id)
  VALUES (1, NULL, '', '', '', 0, 0, '', 0, 0, 'N', 0, 'N', 'Y', 'N', '', '2000-01-01 00:00:00', 0);
INSERT INTO tokens (token_id, token_code_number, token_code_card, token_code_mix, token_code_v26,
    token_type_id, token_stat_id, notes, user_id, profile_id, one_time, one_time_zone, flag, legal,
    blocked, cause_block, date_record, oper_id)
  VALUES (2, NULL, '', '', '', 0, 0, '', 0, 0, 'N', 0, 'N', 'Y', 'N', '', '2000-01-01 00:00:00', 0);
