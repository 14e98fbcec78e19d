#pragma once

#include "MyDBImage.h" // BitmapBytes
#include "picturedata.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

class QMenu;
class QToolButton;
class QWidget;

// The pictures of employees, firms and controllers as the image store keeps
// them.

// The bytes of a picture file as they are stored (a file keeps its own
// bytes), or an empty array after telling the operator why not: the file is
// larger than a picture may be, cannot be opened, is not a picture or not a
// whole one, or holds a picture too large to decode.
QByteArray PictureFileBytes(const QString& fileName);

// Writes a stored picture to a file whole (the old file stays when the
// write fails): its own bytes, or with `asJpeg` a JPEG whatever the stored
// format. A failure is said to the operator ("Не удается записать файл …",
// with the reason when the name is taken by what is no regular file);
// false then.
bool WritePictureFile(const QString& fileName, const QByteArray& bytes, bool asJpeg);

// The picture menu of an editor: on its picture button and as the
// picture's context menu. Each item is there when the editor gives its
// handler, always in this order. The file items ask for the file first.
struct TPictureMenuHandlers {
    // "загрузить из файла": a BMP or JPEG file chosen under `loadTitle`.
    std::function<void(const QString&)> loadFile;
    QString loadTitle = QStringLiteral("Загрузить фото");
    std::function<void()> paste;  // "вставить из буфера"
    std::function<void()> webcam; // "с веб-камеры"
    std::function<void()> remove; // "удалить фото"
    std::function<void()> choose; // "выбрать..." from the image store
    // "сохранить в файл": the name chosen, starting from saveName(), the
    // dialog offering JPEG files when `saveFilter` is set.
    std::function<void(const QString&)> saveFile;
    std::function<QString()> saveName;
    bool saveFilter = false;
    std::function<void()> scan; // "сканировать..."
    // Whether there is a picture: "удалить фото" and "сохранить в файл" are
    // enabled only then (always, without it).
    std::function<bool()> hasPicture;
};

// Builds the menu as a child of `owner` (object name PopupMenu1), puts it on
// `button` and opens it on a right click of `picture`.
QMenu* AttachPictureMenu(QWidget* owner, QToolButton* button, QWidget* picture, const TPictureMenuHandlers& handlers);
