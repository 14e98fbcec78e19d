/*
 * Turns an errno value into text through a fixed set of phrases, so the listed reasons read alike
 * under any locale.
 */
#include "systemerror.h"

#include <cerrno>
#include <cstring>

// The number is a parameter and errno itself is not read, so the caller must save errno before
// another call can change it.
QString SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
        return QStringLiteral("Отказано в доступе");
    case EPERM:
        return QStringLiteral("Операция не позволена");
    case ENOENT:
        return QStringLiteral("Нет такого файла или каталога");
    case ENOTDIR:
        return QStringLiteral("Не является каталогом");
    case EISDIR:
        return QStringLiteral("Является каталогом");
    case EEXIST:
        return QStringLiteral("Файл уже существует");
    case ENOSPC:
        return QStringLiteral("На устройстве не осталось свободного места");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
    case EROFS:
        return QStringLiteral("Файловая система доступна только для чтения");
    case ELOOP:
        return QStringLiteral("Слишком много уровней символьных ссылок");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case EBUSY:
        return QStringLiteral("Устройство или ресурс занято");
    case ENXIO:
        return QStringLiteral("Нет такого устройства или адреса");
    case ENODEV:
        return QStringLiteral("Нет такого устройства");
    // The process's own limit and the whole system's share one phrase.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Слишком много открытых файлов");
    case ETXTBSY:
        return QStringLiteral("Текстовый файл занят");
    case EXDEV:
        return QStringLiteral("Ссылка между разными файловыми системами");
    default:
        // strerror answers in the locale's encoding, hence fromLocal8Bit. Its text goes in last,
        // so a percent sign in it is not taken for a place marker. An error of 0 lands here too.
        return QStringLiteral("ошибка %1: %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}
