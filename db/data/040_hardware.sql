-- Reference rows of the hardware configuration.

-- Link states of lines and controllers. 0 is a new line that has not been
-- polled yet, 10 a new controller.
INSERT INTO ctrl_status (status_id, status_name) VALUES (0, 'Нет данных');
INSERT INTO ctrl_status (status_id, status_name) VALUES (1, 'ОК');
INSERT INTO ctrl_status (status_id, status_name) VALUES (2, 'Идет запись конфигурации');
INSERT INTO ctrl_status (status_id, status_name) VALUES (3, 'Контроллер не отвечает');
INSERT INTO ctrl_status (status_id, status_name) VALUES (8, 'COM-порт не открыт');
INSERT INTO ctrl_status (status_id, status_name) VALUES (9, 'Менеджер опроса остановлен');
INSERT INTO ctrl_status (status_id, status_name) VALUES (10, 'Инициализация...');

-- Controller kinds.
INSERT INTO ctrl_state (state_id, state_name) VALUES (0, 'Универсальный контроллер VX-10');
INSERT INTO ctrl_state (state_id, state_name) VALUES (1, 'Контроллер доступа VX-20');
INSERT INTO ctrl_state (state_id, state_name) VALUES (2, 'Охранный контроллер GR-30');
INSERT INTO ctrl_state (state_id, state_name) VALUES (3, 'GR-40 однодверный');
INSERT INTO ctrl_state (state_id, state_name) VALUES (4, 'GR-40 двухдверный');

-- Door modes, in the order the controller editor lists them: 0 two doors
-- (GR-40 two-door), 1 one door with an entry and an exit reader (the only
-- mode with local anti-passback), 2 a turnstile (offered to VX-10 and VX-20
-- with 0 and 1), 3 the security controller's mode.
INSERT INTO ctrl_modes (mode_id, mode_name) VALUES (0, 'Две двери');
INSERT INTO ctrl_modes (mode_id, mode_name) VALUES (1, 'Одна дверь (вход/выход)');
INSERT INTO ctrl_modes (mode_id, mode_name) VALUES (2, 'Турникет');
INSERT INTO ctrl_modes (mode_id, mode_name) VALUES (3, 'Охранный');

-- System-wide switches at their defaults: global anti-passback off,
-- programmable reactions off, tokens of unsupported protocols ignored.
INSERT INTO main_params (param, avalue) VALUES ('apb', 0);
INSERT INTO main_params (param, avalue) VALUES ('user_act', 0);
INSERT INTO main_params (param, avalue) VALUES ('tok', 1);
