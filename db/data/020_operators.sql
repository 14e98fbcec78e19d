-- Functions governed by rights, the administrator's profile and account.

-- One function per window (form_name, looked up when the window shows its
-- buttons) and per main-menu item (menu_name, looked up by the navigator).
-- func_name is the caption in the profile editor. The functions 3, 7, 8, 9,
-- 18, 27, 35, 37, 47 and 53 are never offered in the profile editor: they are
-- the service, settings and archive windows that only the administrator's
-- profile reaches.
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (1, 'Сотрудники', 'fmUsers', 'miUser');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (2, 'Посетители', 'fmVisitors', 'miVisitors');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (3, 'Общие настройки', 'fmMainParams', 'miMainParams');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (4, 'Жетоны', 'fmTokens', 'miToken');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (5, 'Профили доступа', 'frmProf', 'miProf');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (6, 'Проходы', 'fmPass', 'miPass');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (7, 'Протокол ошибок линий связи', 'fmErrors', 'mierror');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (8, 'Отложенные команды', 'fmPlan', 'miPlan');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (9, 'Команды', 'fmCommands', 'micommand');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (10, 'Число посетителей', 'fmNumPeople', 'miNumPeople');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (11, 'Линии связи', 'fmClient', 'miClient');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (12, 'Контроллеры', 'fmCtrl', 'miCtrl');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (13, 'Охранная подсистема', 'fmHard', 'miHard');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (14, 'События', 'fmEvents', 'miEvent');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (15, 'Системный журнал', 'fmSysLog', 'miSysLog');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (16, 'Удаленное управление', 'fmUprava', 'miUprava');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (17, 'Список операторов', 'fmOpers', 'miOper');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (18, 'Управление архивами', 'fmDelArc', NULL);
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (19, 'Профили операторов', 'fmOperProf', 'miOperPriv');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (20, 'Учет рабочего времени (базовый)', 'frmTimeTSimple', 'miTimeSimple');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (21, 'Учет рабочего времени (расширенный)', 'frmTimeT', 'miTime');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (22, 'Табель (базовый)', 'fmT12Simple', 'miT12Simple');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (23, 'Табель (расширенный)', 'fmTabel', 'miT12');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (24, 'Присутствующие и отсутствующие', 'fmPlace', 'miPlace');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (25, 'По уважительным причинам', 'fmAbsence', 'miAbsence');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (26, 'Справочник событий', 'fmRefEvents', 'miRefEvents');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (27, 'Программируемые реакции', 'fmUserAct', 'miUserAct');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (28, 'Помещения', 'fmZones', 'miZone');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (29, 'Разделы', 'fmSections', 'miSections');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (30, 'Временные зоны', 'fmChoiceSched', 'miSched');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (31, 'Сменные графики', 'fmWorkMask', 'miWorkMask');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (32, 'Параметры индикации', 'fmLeds', 'miLeds');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (33, 'Объекты', 'fmBuild', 'miBuild');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (34, 'Пользовательские группы контроллеров', 'fmCtrlGr', 'miCtrlGr');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (35, 'События - архив', 'fmEventsArc', NULL);
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (36, 'Фирмы', 'fmFirm', 'miFirm');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (37, 'Ключи и права доступа - архив', 'fmArcTokens', NULL);
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (38, 'Должности', 'fmPos', 'miPos');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (39, 'Статусы пользователей', 'fmUsStat', 'miUserStat');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (40, 'Менеджер изображений', 'fmPhoto', 'miPhoto');
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (41, 'Подразделения', 'fmDep', NULL);
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (42, 'Секторы', 'fmTSections', NULL);
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (47, 'Пользователи - архив', 'fmArcUsers', NULL);
INSERT INTO skud_func (func_id, func_name, form_name, menu_name) VALUES (53, 'Настройки рабочего места', 'fmSettings', 'miSettings');

-- Privilege profile 1, the administrator's: everything, everywhere. It is
-- never listed for editing.
INSERT INTO oper_profiles (prof_id, prof_name, notes, level_dep, level_reader, date_record, oper_id)
  VALUES (1, 'Администратор', 'Полный доступ ко всем функциям системы', 'A', 'A', '2000-01-01 00:00:00', 0);

INSERT INTO oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save,
    flag_browse, flag_exec, flag_export, flag_load)
  SELECT 1, f.func_id, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y' FROM skud_func f;

-- Operator 1, the administrator: login "admin", password "admin", stored
-- scrambled as every password in opers.pswd is.
INSERT INTO opers (oper_id, oper_name, login, pswd, prof_id, pos_id, user_id, date_record, oper_id_inc, deleted)
  VALUES (1, 'Администратор', 'admin', 'qT4i_JArOF6Ks4uzJvdTrF9QtZhR03r9f2Wifd', 1, 0, 0, '2000-01-01 00:00:00', 0, 'N');
