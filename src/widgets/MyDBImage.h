#pragma once

#include <QFrame>
#include <QImage>
#include <QPointer>

#include "DataSet.h"

#include <stdexcept>


// Pictures kept in photoes.photo (employee and visitor photos, firm logos,
// controller pictures): BMP, GIF or JPEG bytes, told apart by their first
// bytes.
enum class TPictureKind { None, Bitmap, Gif, Jpeg };

// A picture whose bytes say BMP, GIF or JPEG but do not decode whole, one
// too large to decode, a file that is no picture at all, or a file refused
// before it was read.
class TPictureError : public std::runtime_error {
public:
    enum TFileRefusal { NotRefused, FileRefused, FileTooLarge };
    explicit TPictureError(const QString& message, bool tooLarge = false);
    TPictureError(const QString& message, TFileRefusal refusal);
    QString message() const { return message_; }
    // The picture is sound but larger than the program decodes.
    bool tooLarge() const { return tooLarge_; }
    // The file was not read: no regular file, unreadable, or larger than
    // the limit it was read to (FileTooLarge).
    TFileRefusal fileRefusal() const { return refusal_; }

private:
    QString message_;
    bool tooLarge_ = false;
    TFileRefusal refusal_ = NotRefused;
};

// 'B' 'M' a bitmap, 'G' 'I' 'F' a GIF, FF D8 FF a JPEG; anything else, and
// anything of 3 bytes or fewer, no picture.
TPictureKind PictureKind(const QByteArray& data);

// Fills picture from a blob value. False (picture cleared) for a null or
// unrecognised value; throws TPictureError when a recognised picture does
// not decode, or its file ends before the picture does (the picture stays
// cleared).
bool LoadBlobPicture(const QVariant& field, QImage& picture, TPictureKind* kind = nullptr);

// The bytes of a picture file of at most `limit` bytes, ready to be stored,
// after checking that they are a BMP, GIF or JPEG picture that decodes.
// Throws TPictureError with a message for the operator otherwise; a file
// that is no regular file or larger than `limit` is not read.
QByteArray ReadPictureFile(const QString& fileName, qint64 limit);

// The bytes a picture changed in the program is stored as (bitmap data).
QByteArray BitmapBytes(const QImage& image);

// Where a picture of size `picture` is drawn inside `client` when it is
// stretched keeping its proportions: the full height or the full width,
// centred the other way.
QRect ProportionalRect(const QRect& client, const QSize& picture);

// Shows the picture of a blob field of the current row of a dataset, scaled
// proportionally into its area (a picture larger than the area always shows
// whole; Stretch enlarges a smaller one too), or TextIfEmpty when there is
// none; supports the clipboard.
// A picture replaced in the program (pasted, or set by a window) is written
// back to the field as bitmap data when the record is updated; a picture
// that was only shown is never written back, so a stored JPEG or GIF stays
// as it is.
class TMyDBImage : public QFrame {
    Q_OBJECT
public:
    enum TBorderStyle { bsNone, bsSingle };

    explicit TMyDBImage(QWidget* parent = nullptr);
    ~TMyDBImage() override;

    // The bound field. Following the dataset's current row is what "data
    // change" means here.
    void setDataSource(dbkit::DataSet* ds);
    dbkit::DataSet* DataSource() const { return dataSource_; }
    void setDataField(const QString& field);
    QString DataField() const { return dataField_; }

    bool AutoDisplay() const { return autoDisplay_; }
    void setAutoDisplay(bool on);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    bool Center() const { return center_; }
    void setCenter(bool on);
    bool Stretch() const { return stretch_; }
    void setStretch(bool on);
    bool Proportional() const { return proportional_; }
    void setProportional(bool on);
    QString TextIfEmpty() const { return textIfEmpty_; }
    void setTextIfEmpty(const QString& text);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

    // The picture shown (null when none), and the kind it was stored as.
    const QImage& picture() const { return picture_; }
    TPictureKind pictureKind() const { return kind_; }
    bool pictureLoaded() const { return loaded_; }
    // Replaced since it was loaded, and not yet written back.
    bool modified() const { return modified_; }

    // Replaces the picture as an edit of the record.
    void setPicture(const QImage& image);

    // Loads the field's picture now (when AutoDisplay is off: on Enter and on
    // a double click). Throws TPictureError for a damaged picture.
    void LoadFieldPicture();
    void CopyPicture();
    void CutPicture();
    // Takes a bitmap from the clipboard; nothing when it holds none.
    void PastePicture();
    // Writes a replaced picture back into the field of the current row.
    void UpdateData();
    // Shows the field's value again, dropping an edit.
    void Reset();

    QSize sizeHint() const override { return {105, 105}; }

signals:
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void DataChange();
    void PictureChanged(const QImage& image);
    bool canEdit() const;
    QVariant fieldValue() const;
    // Runs a load started by the operator or by the dataset: a damaged
    // picture becomes a message, not an exception through the event loop.
    void loadReporting();

    QPointer<dbkit::DataSet> dataSource_;
    QString dataField_;
    QImage picture_;
    TPictureKind kind_ = TPictureKind::None;
    TBorderStyle borderStyle_ = bsSingle;
    bool autoDisplay_ = true;
    bool stretch_ = false;
    bool center_ = true;
    bool loaded_ = false;
    bool modified_ = false;
    bool proportional_ = true;
    bool readOnly_ = false;
    QString textIfEmpty_ = QStringLiteral("No data");
};

// A person's photo as the lists show it beside their rows: the "photo" field
// of `source`'s current row, read only, scaled proportionally to fill the
// middle of its area, "(нет фото)" where there is none.
TMyDBImage* NewPhotoView(QWidget* parent, const char* name, dbkit::DataSet* source);
