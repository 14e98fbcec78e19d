/*
 * Moves pictures between files and the program and builds the menu an editor offers for its
 * picture. PictureFileBytes and WritePictureFile tell the operator about a failure themselves, so
 * the caller only needs the empty array or false. AttachPictureMenu works through the handlers it
 * is given and keeps no picture of its own.
 */
#include "pictures.h"

#include "fmDM.h"
#include "FileDialogs.h"
#include "formhelpers.h"
#include "session.h"
#include "picturedata.h"

#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "Query.h"
#include "Transaction.h"
#include "wholefile.h"

#include <QFileDevice>
#include <QMenu>
#include <QToolButton>

#include <stdexcept>

QByteArray PictureFileBytes(const QString& fileName)
{
    try {
        return ReadPictureFile(fileName, MaxPhotoFileSize);
    } catch (const TPictureError& e) {
        // Size and refusal are told apart from a bad format: a file over the limit gets a fixed
        // text, a file refused or a picture too large to decode gets the error's own message, and
        // the rest count as an unsupported format.
        if (e.fileRefusal() == TPictureError::FileTooLarge)
            ShowMessage("Размер файла слишком велик.", MessageKind::Warning);
        else if (e.fileRefusal() == TPictureError::FileRefused || e.tooLarge())
            ShowMessage(e.message(), MessageKind::Warning);
        else
            ShowMessage("Формат не поддерживается", MessageKind::Warning);
        return {};
    }
}

bool WritePictureFile(const QString& fileName, const QByteArray& bytes, bool asJpeg)
{
    // Told with its reason: the operator chose a pipe, a device or a folder.
    if (const QString why = NotRegularTarget(fileName); !why.isEmpty()) {
        ShowMessage("Не удается записать файл " + fileName + "\n\n" + why, MessageKind::Error);
        return false;
    }
    const QString error = WriteWholeFile(fileName, [&](QFileDevice& f) {
        // FF D8 opens every JPEG. Bytes that start so are written unchanged even with asJpeg,
        // which spares them a second lossy encoding; a stored BMP is decoded and encoded below.
        if (!asJpeg || bytes.startsWith("\xFF\xD8"))
            return f.write(bytes) == bytes.size();
        const QImage image = QImage::fromData(bytes);
        // Bytes that cannot be decoded give a null image, and false here makes the whole write
        // count as failed.
        return !image.isNull() && image.save(&f, "JPG");
    });
    if (error.isEmpty())
        return true;
    ShowMessage("Не удается записать файл " + fileName, MessageKind::Error);
    return false;
}

QMenu* AttachPictureMenu(QWidget* owner, QToolButton* button, QWidget* picture, const TPictureMenuHandlers& handlers)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName("PopupMenu1");
    const auto item = [menu](const char* name, const char* icon, const QString& text,
                             const std::function<void()>& run) -> QAction* {
        // An empty handler adds no item, so `remove` and `save` below may be null.
        if (!run)
            return nullptr;
        QAction* a = menu->addAction(ThemeIcon(icon), text, menu, run);
        a->setObjectName(name);
        return a;
    };
    // Tested here and not left to item(): the lambda around the handler is never empty, so the
    // item would appear without a handler behind it.
    if (handlers.loadFile)
        item("miFile", "document-open", "загрузить из файла", [owner, handlers] {
            const QString name = ChooseOpenFile(
                owner, handlers.loadTitle, {},
                "Файлы рисунков *.bmp, *.jpg, *.jpeg (*.BMP *.JPG *.JPEG *.bmp *.jpg *.jpeg)");
            if (!name.isEmpty())
                handlers.loadFile(name);
        });
    item("miPaste", "edit-paste", "вставить из буфера", handlers.paste);
    item("miWebCam", "camera-web", "с веб-камеры", handlers.webcam);
    QAction* remove = item("miDelete", "edit-delete", "удалить фото", handlers.remove);
    item("miChoose", "folder-pictures", "выбрать...", handlers.choose);
    QAction* save = nullptr;
    // Tested outside item() for the same reason as loadFile. The lambda copies `handlers`, because
    // it runs long after this call has returned.
    if (handlers.saveFile)
        save = item("miSaveFile", "document-save-as", "сохранить в файл", [owner, handlers] {
            const QString name = ChooseSaveFile(
                owner, "Сохранить фото", handlers.saveName ? handlers.saveName() : QString(),
                handlers.saveFilter ? QStringLiteral("Файлы рисунков *.jpg (*.jpg)") : QString());
            if (!name.isEmpty())
                handlers.saveFile(name);
        });
    item("miScan", "scanner", "сканировать...", handlers.scan);
    if (handlers.hasPicture)
        QObject::connect(menu, &QMenu::aboutToShow, menu, [remove, save, has = handlers.hasPicture] {
            // Asked each time the menu opens, since the picture may have come or gone since the
            // last time.
            const bool there = has();
            for (QAction* a : {remove, save})
                if (a)
                    a->setEnabled(there);
        });
    if (button)
        button->setMenu(menu);
    if (picture) {
        picture->setContextMenuPolicy(Qt::CustomContextMenu);
        // The signal gives the point in the picture's own coordinates, while popup() wants screen
        // coordinates.
        QObject::connect(picture, &QWidget::customContextMenuRequested, menu,
                         [menu, picture](const QPoint& p) { menu->popup(picture->mapToGlobal(p)); });
    }
    return menu;
}
