/*
 * Keeps an editor's changed picture in cached dataset rows until the save, and builds the widgets
 * that show it. File, clipboard and capture input all end in putNew, which replaces the waiting
 * row and marks the change as New, while remove closes the rows and marks it Removed. attach has
 * to come first: without rows, open, putNew and remove return at once and the mark stays as it
 * was.
 */
#include "editorpicture.h"

#include "pictures.h"
#include "session.h"

#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"

#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <QVBoxLayout>

void TEditorPicture::attach(TMyDBImage* image, dbkit::DataSet* rows)
{
    image_ = image;
    rows_ = rows;
}

void TEditorPicture::open(int photoId)
{
    if (!rows_)
        return;
    // The unsaved row is dropped before the rows close and reopen for the other photo_id.
    rows_->cancelUpdates();
    rows_->close();
    rows_->setParam("photo_id", photoId);
    rows_->open();
    rows_->first();
    image_->Reset();
}

void TEditorPicture::putNew(const QByteArray& bytes)
{
    if (!rows_)
        return;
    // After a removal the rows are closed; the new picture still needs a
    // row to wait in.
    if (!rows_->isOpen())
        open(0);
    // Dropping the earlier cached row keeps at most one new picture waiting: after two pastes in a
    // row only the second is left.
    rows_->cancelUpdates();
    const int row = rows_->appendRow();
    rows_->setValue(row, "photo_id", 0);
    rows_->setValue(row, "oper_id", CurOperId);
    rows_->setValue(row, "photo", bytes);
    // The new row is made current before the control is reset, so the reset happens with the
    // dataset already standing on it.
    rows_->setCurrentRow(row);
    image_->Reset();
    state_ = TPictureChange::New;
}

void TEditorPicture::loadFile(const QString& fileName)
{
    // An empty result means there is no usable picture, so the previous one and its mark stay.
    const QByteArray bytes = PictureFileBytes(fileName);
    if (!bytes.isEmpty())
        putNew(bytes);
}

void TEditorPicture::pasteClipboard()
{
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull()) {
        ShowMessage("Буфер обмена пуст", MessageKind::Warning);
        return;
    }
    putNew(BitmapBytes(image));
}

void TEditorPicture::capture(const std::function<bool(TMyDBImage*)>& capture)
{
    // The picture is taken aside first: only a picture that arrived touches
    // the editor's rows.
    TMyDBImage shot;
    // Success reported with a null picture counts as no capture too.
    if (!capture(&shot) || shot.picture().isNull())
        return;
    putNew(BitmapBytes(shot.picture()));
}

void TEditorPicture::remove()
{
    if (!rows_)
        return;
    rows_->cancelUpdates();
    // Rows left closed are the state putNew looks for; it reopens them with open(0) when a picture
    // is added after a removal.
    rows_->close();
    image_->Reset();
    state_ = TPictureChange::Removed;
}

TPictureColumn NewPictureColumn(QWidget* owner, QWidget* parent, const TPictureColumnLook& look,
                                const TPictureMenuHandlers& handlers)
{
    TPictureColumn c;
    // The layout is created without a parent, so the caller has to place it in one of its own.
    c.layout = new QVBoxLayout;
    c.image = new TMyDBImage(parent);
    c.image->setObjectName(look.imageName);
    c.image->setTextIfEmpty(look.emptyText);
    c.image->setProportional(true);
    c.image->setStretch(true);
    c.image->setFixedSize(look.size);
    c.button = new QToolButton(parent);
    c.button->setObjectName("bbPhoto");
    c.button->setText(look.buttonText);
    c.button->setIcon(ThemeIcon(look.icon));
    c.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c.button->setPopupMode(QToolButton::InstantPopup);
    // The menu is attached last because it needs both the button and the image control.
    c.menu = AttachPictureMenu(owner, c.button, c.image, handlers);
    c.layout->addWidget(c.image);
    c.layout->addWidget(c.button);
    c.layout->addStretch();
    return c;
}
