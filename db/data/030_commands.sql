-- Names of the command codes and their answer time-outs (ms). A code plus 128
-- is the same command on a controller's second channel.

INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (7, 'Запись прав доступа', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (8, 'Очистка памяти контроллера', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (9, 'Удаление прав доступа', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (12, 'Открыть замок', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (13, 'Заблокировать замок', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (17, 'Чтение всех параметров', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (20, 'Запись временных зон', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (21, 'Запись параметра', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (22, 'Чтение параметра', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (23, 'Свободный проход', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (24, 'Постановка на охрану/снятие с охраны', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (29, 'Чтение жетонов контроллера', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (32, 'Удаление жетона из контроллера', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (34, 'Удаление жетона из всех контроллеров', 'Y', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (35, 'Вывод на табло', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (38, 'Сброс антипассбека', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (52, 'Пожарная тревога', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (54, 'Удаление жетонов без прав доступа', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (100, 'Изменение конфигурации линии связи', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (101, 'Перезагрузка конфигурации сервера оборудования', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (140, 'Открыть замок (канал 2)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (141, 'Заблокировать замок (канал 2)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (149, 'Запись параметра (канал 2)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (150, 'Чтение параметра (канал 2)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (151, 'Свободный проход (канал 2)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (152, 'Постановка на охрану/снятие с охраны (канал 2)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (196, 'Открыть замок (GR-40)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (197, 'Режим двери (GR-40)', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (201, 'Постановка зоны на охрану', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (202, 'Снятие зоны с охраны', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (203, 'Сброс тревоги зоны', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (210, 'Запись параметров шлейфа', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (211, 'Чтение параметров шлейфа', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (214, 'Постановка шлейфа на охрану', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (215, 'Снятие шлейфа с охраны', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (217, 'Состояние шлейфа', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (218, 'Сброс тревоги', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (219, 'Управление охранными зонами', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (600, 'Вход в режим установки адреса', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (601, 'Установка адреса', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (602, 'Выход из режима установки адреса', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (603, 'Поиск контроллеров на линии', 'N', 2000);
INSERT INTO commands (command_num, command_name, m_command, time_exec) VALUES (604, 'Перезапись прав доступа', 'N', 2000);

-- Composite commands, which the hardware server expands itself. 34 is also
-- in commands, as 'Y', so that every journal names it.
INSERT INTO m_commands (command_num, command_name, m_command) VALUES (34, 'Удаление жетона из всех контроллеров', 'Y');
