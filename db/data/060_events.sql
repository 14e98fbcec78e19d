-- Event kinds that the controllers report. Operators may rename them and mark
-- alarms, but not add or delete them.
--   users 'Y': an event about a person and his token; 'N': a system event.
--   1-5, 33, 34: passes (the pass monitor lists these and the journals
--   refresh on them); the other person events are refused passes;
--   alarm 'Y': shown in the alarm pop-ups until acknowledged.
-- name_t and name_sh are the texts shown for turnstiles and barriers.

INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (1, 'Проход', 'Проход через турникет', 'Проезд через шлагбаум', 'Доступ разрешен, проход совершен', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (2, 'Вход', 'Вход через турникет', 'Въезд', 'Проход через считыватель входа', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (3, 'Выход', 'Выход через турникет', 'Выезд', 'Проход через считыватель выхода', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (4, 'Проход по временному пропуску', 'Проход через турникет по временному пропуску', 'Проезд по временному пропуску', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (5, 'Проход с подтверждением оператора', 'Проход через турникет с подтверждением оператора', 'Проезд с подтверждением оператора', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (6, 'Доступ запрещен: неизвестный жетон', 'Доступ запрещен: неизвестный жетон', 'Проезд запрещен: неизвестный жетон', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (7, 'Доступ запрещен: нет прав', 'Доступ запрещен: нет прав', 'Проезд запрещен: нет прав', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (8, 'Доступ запрещен: вне временной зоны', 'Доступ запрещен: вне временной зоны', 'Проезд запрещен: вне временной зоны', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (9, 'Доступ запрещен: жетон заблокирован', 'Доступ запрещен: жетон заблокирован', 'Проезд запрещен: жетон заблокирован', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (10, 'Доступ запрещен: истек срок действия', 'Доступ запрещен: истек срок действия', 'Проезд запрещен: истек срок действия', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (11, 'Доступ запрещен: нарушение антипассбека', 'Доступ запрещен: нарушение антипассбека', 'Проезд запрещен: нарушение антипассбека', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (12, 'Доступ разрешен, проход не совершен', 'Доступ разрешен, проход через турникет не совершен', 'Проезд разрешен, проезд не совершен', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (13, 'Постановка на охрану жетоном', 'Постановка на охрану жетоном', 'Постановка на охрану жетоном', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (14, 'Снятие с охраны жетоном', 'Снятие с охраны жетоном', 'Снятие с охраны жетоном', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (15, 'Проход под принуждением', 'Проход через турникет под принуждением', 'Проезд под принуждением', 'Предъявлен жетон принуждения', 'Y', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (20, 'Дверь открыта кнопкой', 'Турникет открыт кнопкой', 'Шлагбаум открыт кнопкой', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (21, 'Взлом двери', 'Проход через турникет без разрешения', 'Проезд без разрешения', 'Дверь открыта без разрешения', 'Y', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (22, 'Дверь не закрыта', 'Турникет не закрыт', 'Шлагбаум не закрыт', 'Дверь открыта дольше допустимого времени', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (23, 'Дверь закрыта', 'Турникет закрыт', 'Шлагбаум закрыт', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (24, 'Тревога шлейфа', 'Тревога шлейфа', 'Тревога шлейфа', '', 'Y', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (25, 'Невзятие шлейфа', 'Невзятие шлейфа', 'Невзятие шлейфа', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (26, 'Восстановление шлейфа', 'Восстановление шлейфа', 'Восстановление шлейфа', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (27, 'Постановка шлейфа на охрану', 'Постановка шлейфа на охрану', 'Постановка шлейфа на охрану', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (28, 'Снятие шлейфа с охраны', 'Снятие шлейфа с охраны', 'Снятие шлейфа с охраны', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (29, 'Вскрытие корпуса контроллера', 'Вскрытие корпуса контроллера', 'Вскрытие корпуса контроллера', '', 'Y', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (30, 'Включение питания контроллера', 'Включение питания контроллера', 'Включение питания контроллера', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (31, 'Пропадание сетевого питания', 'Пропадание сетевого питания', 'Пропадание сетевого питания', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (32, 'Восстановление сетевого питания', 'Восстановление сетевого питания', 'Восстановление сетевого питания', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (33, 'Вход по разовому пропуску', 'Вход через турникет по разовому пропуску', 'Въезд по разовому пропуску', '', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (34, 'Выход по разовому пропуску', 'Выход через турникет по разовому пропуску', 'Выезд по разовому пропуску', 'Разовый пропуск погашен', 'N', 'Y');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (35, 'Пожарная тревога', 'Пожарная тревога', 'Пожарная тревога', '', 'Y', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (36, 'Дверь открыта оператором', 'Турникет открыт оператором', 'Шлагбаум открыт оператором', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (37, 'Свободный проход включен', 'Свободный проход включен', 'Свободный проезд включен', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (38, 'Свободный проход выключен', 'Свободный проход выключен', 'Свободный проезд выключен', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (39, 'Дверь заблокирована', 'Турникет заблокирован', 'Шлагбаум заблокирован', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (40, 'Дверь разблокирована', 'Турникет разблокирован', 'Шлагбаум разблокирован', '', 'N', 'N');
INSERT INTO event_codes (event_code, name, name_t, name_sh, note, alarm, users) VALUES
  (41, 'Сброс тревоги', 'Сброс тревоги', 'Сброс тревоги', '', 'N', 'N');
