-- Work shifts and the default shift schedule.

-- Shift 0 is the day off that every schedule uses on its free days.
INSERT INTO workdays (day_id, name, begin_work, end_work, dinner, notes, date_record, oper_id)
  VALUES (0, 'Выходной', '00:00:00', '00:00:00', '00:00:00', '', '2000-01-01 00:00:00', 0);
INSERT INTO workdays (day_id, name, begin_work, end_work, dinner, notes, date_record, oper_id)
  VALUES (1, 'Дневная смена', '09:00:00', '18:00:00', '01:00:00', '8 часов и 1 час перерыва', '2000-01-01 00:00:00', 0);

-- Schedule 1 is every new employee's default: five day shifts, then two days
-- off. Its cycle starts on a Monday (begin_exec 26.03.2012 for the week).
INSERT INTO workmask (exec_id, mask_count, name, notes, dopusk, date_record, oper_id)
  VALUES (1, 7, '40-часовая неделя', 'Понедельник - пятница, 9:00 - 18:00', '00:30:00', '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 1, 1, '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 2, 1, '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 3, 1, '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 4, 1, '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 5, 1, '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 6, 0, '2000-01-01 00:00:00', 0);
INSERT INTO wm_days (exec_id, day_num, day_id, date_record, oper_id) VALUES (1, 7, 0, '2000-01-01 00:00:00', 0);
