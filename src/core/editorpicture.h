#pragma once

#include "pictures.h"
#include "picturedata.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class QMenu;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TMyDBImage;
namespace dbkit {
class DataSet;
}

// The picture of an editor until its save (employees, firms, controllers):
// the editor's picture rows (photoes on one photo_id, in cached updates, so
// that a new picture waits in the cache until the save stores it), the
// control that shows them, and the editor's mark of what changed. The editor
// owns all three; this is what its picture menu does with them.
class TEditorPicture {
public:
    explicit TEditorPicture(TPictureChange& state) : state_(state) {}

    // The control and the rows once the editor made them (no rows without a
    // database: then nothing here does anything).
    void attach(TMyDBImage* image, dbkit::DataSet* rows);

    // Reads the stored picture photoId (0: none) afresh, dropping a new one
    // not saved yet. The mark is the editor's to set.
    void open(int photoId);
    // `bytes` become the new picture: a row of their own, in place of a new
    // one not saved yet.
    void putNew(const QByteArray& bytes);
    // "загрузить из файла": the file's own bytes. A file refused is said to
    // the operator ("Размер файла слишком велик.", "Формат не
    // поддерживается" …) and changes nothing.
    void loadFile(const QString& fileName);
    // "вставить из буфера": the clipboard's picture, stored as bitmap data;
    // "Буфер обмена пуст" and nothing changes when it holds none.
    void pasteClipboard();
    // "сканировать...", "с веб-камеры": `capture` puts a picture into a
    // control of its own and says whether it did; that picture becomes the
    // new one. A capture closed without a picture leaves the picture and the
    // mark as they were, a new one not saved yet included.
    void capture(const std::function<bool(TMyDBImage*)>& capture);
    // "удалить фото": the editor shows none, and the save makes the owner
    // refer to none.
    void remove();

private:
    TPictureChange& state_;
    TMyDBImage* image_ = nullptr;
    dbkit::DataSet* rows_ = nullptr;
};

// How an editor's picture column looks.
struct TPictureColumnLook {
    const char* imageName; // the picture control's object name
    QSize size;            // the control's fixed size
    QString emptyText;     // shown when there is no picture
    QString buttonText;    // the menu button's text
    const char* icon;      // the menu button's icon
};

// The picture column of an editor, top down: the picture control, its menu
// button bbPhoto, and a stretch below them; the picture menu (PopupMenu1) is
// on the button and on the picture.
struct TPictureColumn {
    QVBoxLayout* layout;
    TMyDBImage* image;
    QToolButton* button;
    QMenu* menu;
};
// Builds the column's widgets as children of `parent` and the menu as a child
// of the editor `owner`.
TPictureColumn NewPictureColumn(QWidget* owner, QWidget* parent, const TPictureColumnLook& look,
                                const TPictureMenuHandlers& handlers);
