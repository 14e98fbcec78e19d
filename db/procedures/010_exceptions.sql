-- Errors raised by the server-side logic. One exception with a text built at
-- the raise, so that the workstation shows a message that names what is wrong.

CREATE OR ALTER EXCEPTION orvex_error 'Ошибка базы данных СКУД';
