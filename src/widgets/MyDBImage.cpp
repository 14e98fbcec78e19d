/*
 * Turns stored picture bytes into an image on screen and takes edits back to the record.
 * PictureKind tells the format by the first bytes, decode reads it through Qt and then checks the
 * byte structure, and LoadBlobPicture and ReadPictureFile lead to both, for a field and for a
 * file. TMyDBImage starts afresh through DataChange when its dataset moves or its current row
 * changes, and keeps the result in picture_, kind_, loaded_ and modified_. An edit goes through
 * PictureChanged, and UpdateData writes it when the control loses focus.
 */
#include "MyDBImage.h"

#include "MessageBox.h"

#include "DataSet.h"
#include "chosenfile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

TPictureError::TPictureError(const QString& message, bool tooLarge)
    : std::runtime_error(message.toStdString()), message_(message), tooLarge_(tooLarge)
{
}

// A TFileRefusal argument matches this overload exactly, so it is chosen over the bool one. The
// base class gets the text as UTF-8, which focusOutEvent relies on when it reads what().
TPictureError::TPictureError(const QString& message, TFileRefusal refusal)
    : std::runtime_error(message.toStdString()), message_(message), refusal_(refusal)
{
}

namespace {

const char* formatOf(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Bitmap:
        return "BMP";
    case TPictureKind::Gif:
        return "GIF";
    case TPictureKind::Jpeg:
        return "JPEG";
    default:
        return nullptr;
    }
}

// Each byte passes through quint8 first, since char may be signed and a byte such as 0xF0 would
// otherwise fill the upper bits. The caller must have checked that at + 3 is inside the data.
// Bytes 36 04 00 00 give 0x0436, or 1078.
quint32 le32(const QByteArray& d, qsizetype at)
{
    return quint32(quint8(d[at])) | quint32(quint8(d[at + 1])) << 8 | quint32(quint8(d[at + 2])) << 16 |
           quint32(quint8(d[at + 3])) << 24;
}

quint16 le16(const QByteArray& d, qsizetype at) { return quint16(quint8(d[at]) | quint8(d[at + 1]) << 8); }

// The decoders paint what a cut-off file lacks (grey, black or the first
// colour) and call the picture read, so whether the file holds the whole
// picture is read from its structure.

// The markers are walked to the end of image; the coded data of each scan
// ends at the first marker that is not a restart.
bool jpegWhole(const QByteArray& d)
{
    // Starts behind the two-byte start marker, which PictureKind has already matched.
    qsizetype at = 2;
    while (at < d.size()) {
        if (quint8(d[at]) != 0xFF) {
            ++at; // stray bytes between segments
            continue;
        }
        while (at < d.size() && quint8(d[at]) == 0xFF)
            ++at;
        if (at >= d.size())
            return false;
        const quint8 marker = quint8(d[at++]);
        if (marker == 0xD9)
            return true;
        // These markers stand alone, without a length, so there is no segment to skip.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > d.size())
            return false;
        // The length is big-endian and counts its own two bytes: FF E0 00 10 means 16, which takes
        // at from the length field to the next marker.
        const int length = quint8(d[at]) << 8 | quint8(d[at + 1]);
        if (length < 2 || at + length > d.size())
            return false;
        at += length;
        if (marker != 0xDA)
            continue;
        // Leaves at on the FF of the ending marker, so that the outer loop reads it. FF 00 stands
        // for a data byte and is passed over like the restarts; in FF FF D9 the scan stops at the
        // second FF.
        for (;; ++at) {
            if (at + 1 >= d.size())
                return false;
            const quint8 next = quint8(d[at + 1]);
            if (quint8(d[at]) == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                break;
        }
    }
    return false;
}

// Blocks are walked to the trailer; a file that stops right after a whole
// block, with an image before it, lacks only the trailer.
bool gifWhole(const QByteArray& d)
{
    // The low three bits n give 2 << n entries of 3 bytes: flags 0x87 skip 3 * 256 = 768 bytes.
    // Without the top bit there is no table. at may pass the end here; the loops that follow then
    // stop and the file counts as cut off.
    const auto skipTable = [](qsizetype& at, quint8 flags) {
        if (flags & 0x80)
            at += 3 * (qsizetype(2) << (flags & 0x07));
    };
    // Each sub-block is a length byte and that many bytes, and a zero length ends the chain. True
    // means that this zero was found.
    const auto skipBlocks = [&d](qsizetype& at) {
        while (at < d.size()) {
            const int n = quint8(d[at++]);
            if (n == 0)
                return true;
            at += n;
        }
        return false;
    };
    if (d.size() < 13)
        return false;
    // The header and the screen descriptor take 13 bytes; byte 10 holds the flags of the global
    // colour table.
    qsizetype at = 13;
    skipTable(at, quint8(d[10]));
    bool image = false;
    while (at < d.size()) {
        const quint8 block = quint8(d[at++]);
        if (block == 0x3B)
            return image;
        if (block == 0x21) {
            ++at; // the extension's label
            if (!skipBlocks(at))
                return false;
        } else if (block == 0x2C) {
            if (at + 9 > d.size())
                return false;
            const quint8 flags = quint8(d[at + 8]);
            at += 9;
            skipTable(at, flags);
            ++at; // the LZW code size
            if (!skipBlocks(at))
                return false;
            image = true;
        } else {
            return false;
        }
    }
    return image && at == d.size();
}

// The rows a bitmap declares must be there; compressed rows need the
// declared size of the image data.
bool bmpWhole(const QByteArray& d)
{
    // 26 bytes cover the file header and the short 12-byte bitmap header; the longer kind is read
    // up to byte 38, hence the second check below.
    if (d.size() < 26)
        return false;
    const qint64 offset = le32(d, 10);
    const quint32 header = le32(d, 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, imageSize = 0;
    if (header == 12) {
        width = le16(d, 18);
        height = le16(d, 20);
        bits = le16(d, 24);
    } else {
        if (d.size() < 38)
            return false;
        // Both are signed in the longer header: a negative height marks rows stored top down, so
        // the size check takes absolute values.
        width = qint32(le32(d, 18));
        height = qint32(le32(d, 22));
        bits = le16(d, 28);
        compression = le32(d, 30);
        imageSize = le32(d, 34);
    }
    if (compression == 1 || compression == 2) // run-length rows
        return offset + imageSize <= d.size();
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
    // 16 bytes.
    const qint64 stride = (qAbs(width) * bits + 31) / 32 * 4;
    return offset + stride * qAbs(height) <= d.size();
}

bool pictureWhole(const QByteArray& data, TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Bitmap:
        return bmpWhole(data);
    case TPictureKind::Gif:
        return gifWhole(data);
    case TPictureKind::Jpeg:
        return jpegWhole(data);
    default:
        return false;
    }
}

// Decodes data of a known kind; throws when it does not decode whole, or
// when the picture is larger than the program decodes.
QImage decode(const QByteArray& data, TPictureKind kind)
{
    const QString format = QString::fromLatin1(formatOf(kind));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatOf(kind));
    // Asked before read(), because the size is needed to explain a read that gives no image.
    const QSize size = reader.size();
    const QImage image = reader.read();
    // Tells a picture over Qt's allocation limit from a damaged one by estimating its memory. With
    // a limit of 256 MB, 10000 × 10000 points at 32 bits need 400,000,000 bytes against
    // 268,435,456 and are reported as too large. An unknown format counts as 32 bits, a depth
    // under 8 as 8.
    if (image.isNull() && size.isValid()) {
        const QImage::Format as = reader.imageFormat();
        const qint64 depth = as == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(as).bitsPerPixel();
        const qint64 bytes = qint64(size.width()) * size.height() * qMax<qint64>(depth, 8) / 8;
        if (bytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
            throw TPictureError(
                QStringLiteral("Изображение %1 слишком большое (%2 × %3 точек) и не может быть показано")
                    .arg(format)
                    .arg(size.width())
                    .arg(size.height()),
                true);
    }
    if (image.isNull() || !pictureWhole(data, kind))
        throw TPictureError(QStringLiteral("Изображение %1 повреждено и не может быть показано").arg(format));
    return image;
}

} // namespace

TPictureKind PictureKind(const QByteArray& data)
{
    if (data.size() <= 3)
        return TPictureKind::None;
    if (data.startsWith("BM"))
        return TPictureKind::Bitmap;
    if (data.startsWith("GIF"))
        return TPictureKind::Gif;
    if (data.startsWith("\xFF\xD8\xFF"))
        return TPictureKind::Jpeg;
    return TPictureKind::None;
}

bool LoadBlobPicture(const QVariant& field, QImage& picture, TPictureKind* kind)
{
    // Cleared first, so a throw from decode leaves an empty picture and kind None; both are filled
    // only after decoding succeeds.
    picture = QImage();
    if (kind)
        *kind = TPictureKind::None;
    if (field.isNull())
        return false;
    const QByteArray data = field.toByteArray();
    const TPictureKind k = PictureKind(data);
    if (k == TPictureKind::None)
        return false;
    picture = decode(data, k);
    if (kind)
        *kind = k;
    return true;
}

QByteArray ReadPictureFile(const QString& fileName, qint64 limit)
{
    const TChosenFile file = ReadChosenFile(fileName, limit);
    if (!file.ok())
        throw TPictureError(file.error, file.refusal == TChosenFile::TooLarge ? TPictureError::FileTooLarge
                                                                               : TPictureError::FileRefused);
    const QByteArray& data = file.bytes;
    const TPictureKind k = PictureKind(data);
    if (k == TPictureKind::None)
        throw TPictureError(QStringLiteral("Файл %1 не является изображением. Выберите рисунок BMP, GIF или JPEG.")
                                .arg(QFileInfo(fileName).fileName()));
    // The decoded image is dropped: the call is there for its exceptions. The file's own bytes are
    // returned, so a JPEG stays a JPEG.
    decode(data, k);
    return data;
}

QRect ProportionalRect(const QRect& client, const QSize& picture)
{
    const int w = client.width();
    const int h = client.height();
    // Either height would be a divisor below.
    if (picture.height() == 0 || h == 0)
        return client;
    // Comparing the two ratios picks the side that is filled. In 100 × 100, a 200 × 100 picture
    // has ratio 2 and takes the full width and a height of 50, starting 25 down; a 50 × 100 one
    // takes the full height and a width of 50, starting 25 in.
    const double ratio = double(picture.width()) / double(picture.height());
    if (double(w) / double(h) > ratio) {
        const int drawn = int(h * ratio);
        return QRect(client.left() + (w - drawn) / 2, client.top(), drawn, h);
    }
    const int drawn = int(w / ratio);
    return QRect(client.left(), client.top() + (h - drawn) / 2, w, drawn);
}

TMyDBImage::TMyDBImage(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setBorderStyle(bsSingle);
    resize(105, 105);
}

TMyDBImage::~TMyDBImage() = default;

void TMyDBImage::setDataSource(dbkit::DataSet* ds)
{
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = ds;
    if (ds) {
        connect(ds, &dbkit::DataSet::reset, this, &TMyDBImage::DataChange);
        connect(ds, &dbkit::DataSet::currentRowChanged, this, &TMyDBImage::DataChange);
        // Changes in other rows are ignored; DataChange would drop an unsaved edit of the current
        // one.
        connect(ds, &dbkit::DataSet::rowChanged, this, [this](int row) {
            if (dataSource_ && row == dataSource_->currentRow())
                DataChange();
        });
    }
    DataChange();
}

void TMyDBImage::setDataField(const QString& field)
{
    dataField_ = field;
    DataChange();
}

void TMyDBImage::setAutoDisplay(bool on)
{
    if (autoDisplay_ == on)
        return;
    autoDisplay_ = on;
    // Loads at once unless loaded_ is already set. Switching off leaves the current picture until
    // the next DataChange.
    if (on)
        loadReporting();
}

void TMyDBImage::setBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    if (style == bsSingle)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::NoFrame);
}

void TMyDBImage::setCenter(bool on)
{
    center_ = on;
    update();
}

void TMyDBImage::setStretch(bool on)
{
    stretch_ = on;
    update();
}

void TMyDBImage::setProportional(bool on)
{
    proportional_ = on;
    update();
}

void TMyDBImage::setTextIfEmpty(const QString& text)
{
    textIfEmpty_ = text;
    update();
}

QVariant TMyDBImage::fieldValue() const
{
    if (!dataSource_ || dataField_.isEmpty() || dataSource_->eof())
        return {};
    return dataSource_->field(dataField_);
}

bool TMyDBImage::canEdit() const
{
    if (readOnly_)
        return false;
    // An unbound control is edited by its window, which saves the picture.
    return !dataSource_ || !dataSource_->eof();
}

// Returns the control to the unloaded state, dropping an edit not yet written. The flags are
// cleared before the load because LoadFieldPicture returns at once while loaded_ is true.
void TMyDBImage::DataChange()
{
    picture_ = QImage();
    kind_ = TPictureKind::None;
    loaded_ = false;
    modified_ = false;
    if (autoDisplay_)
        loadReporting();
    update();
}

// An empty field also ends as loaded, with pictureChanged sent. After an exception loaded_ stays
// false, so Enter or a double click tries again. An edit sets loaded_ too, which keeps this method
// from overwriting it.
void TMyDBImage::LoadFieldPicture()
{
    if (loaded_)
        return;
    try {
        LoadBlobPicture(fieldValue(), picture_, &kind_);
    } catch (...) {
        update();
        throw;
    }
    loaded_ = true;
    emit pictureChanged();
    update();
}

void TMyDBImage::loadReporting()
{
    try {
        LoadFieldPicture();
    } catch (const TPictureError& e) {
        ShowMessage(e.message(), MessageKind::Error);
    }
}

// The common end of each edit. CutPicture and PastePicture ask canEdit first, while setPicture
// comes straight here, so a window can set a picture with ReadOnly on. A new picture's kind is
// Bitmap whatever its source, because UpdateData stores it through BitmapBytes.
void TMyDBImage::PictureChanged(const QImage& image)
{
    picture_ = image;
    kind_ = image.isNull() ? TPictureKind::None : TPictureKind::Bitmap;
    modified_ = true;
    loaded_ = true;
    emit pictureChanged();
    update();
}

void TMyDBImage::setPicture(const QImage& image)
{
    PictureChanged(image);
}

void TMyDBImage::CopyPicture()
{
    if (!picture_.isNull())
        QApplication::clipboard()->setImage(picture_);
}

void TMyDBImage::CutPicture()
{
    if (picture_.isNull() || !canEdit())
        return;
    CopyPicture();
    PictureChanged(QImage());
}

void TMyDBImage::PastePicture()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage() || !canEdit())
        return;
    // Data that does not convert gives a null image, which is ignored so that a failed paste does
    // not clear the picture.
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (!image.isNull())
        PictureChanged(image);
}

void TMyDBImage::UpdateData()
{
    if (!modified_ || !dataSource_ || dataSource_->eof() || dataField_.isEmpty())
        return;
    // A cut picture is stored as a null value, not as empty bytes. The value is built before
    // setValue, since a rowChanged for this row would run DataChange and clear picture_.
    const QVariant value = picture_.isNull() ? QVariant() : QVariant(BitmapBytes(picture_));
    modified_ = false;
    dataSource_->setValue(dataSource_->currentRow(), dataField_, value);
}

void TMyDBImage::Reset()
{
    DataChange();
}

void TMyDBImage::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect client = contentsRect();
    p.fillRect(client, palette().color(backgroundRole()));
    if (!picture_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A proportional control shows the whole picture: one larger than
        // its area is scaled down into it, a smaller one keeps its size
        // unless the control stretches.
        const bool larger = picture_.width() > client.width() || picture_.height() > client.height();
        // In a 100 × 100 area with Proportional on and Stretch off, a 200 × 100 picture is drawn
        // as 100 × 50, while a 40 × 40 one keeps its size and, centred, starts at 30, 30.
        if (stretch_ || (proportional_ && larger)) {
            p.drawImage(proportional_ ? ProportionalRect(client, picture_.size()) : client, picture_);
        } else {
            QPoint at = client.topLeft();
            if (center_)
                at += QPoint((client.width() - picture_.width()) / 2, (client.height() - picture_.height()) / 2);
            // With Proportional and Stretch off a larger picture is cut at the area's edge.
            // Centring then gives a negative offset: 200 points in 100 start at -50, so the middle
            // shows.
            p.setClipRect(client);
            p.drawImage(at, picture_);
        }
    } else {
        p.setFont(font());
        p.setPen(palette().color(QPalette::Text));
        p.drawText(client, Qt::AlignCenter | Qt::TextWordWrap, textIfEmpty_);
    }
    if (hasFocus()) {
        p.setPen(palette().color(QPalette::WindowText));
        // drawRect with a one-pixel pen reaches one pixel past the right and bottom, hence the -1.
        p.drawRect(client.adjusted(0, 0, -1, -1));
    }
}

void TMyDBImage::keyPressEvent(QKeyEvent* e)
{
    // Shift and Ctrl must match exactly, so Ctrl+Shift+C is no copy; other modifiers are masked
    // out.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (e->key()) {
    case Qt::Key_Insert:
        if (mods == Qt::ShiftModifier)
            PastePicture();
        else if (mods == Qt::ControlModifier)
            CopyPicture();
        // Insert ends here even without a matching modifier, as Delete does. Enter and Escape are
        // used up too, so a surrounding dialog does not take them for its own buttons.
        return;
    case Qt::Key_Delete:
        if (mods == Qt::ShiftModifier)
            CutPicture();
        return;
    case Qt::Key_C:
        if (mods == Qt::ControlModifier)
            return CopyPicture();
        break;
    case Qt::Key_V:
        if (mods == Qt::ControlModifier)
            return PastePicture();
        break;
    case Qt::Key_X:
        if (mods == Qt::ControlModifier)
            return CutPicture();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return loadReporting();
    case Qt::Key_Escape:
        return Reset();
    default:
        break;
    }
    QFrame::keyPressEvent(e);
}

void TMyDBImage::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(e);
}

void TMyDBImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    loadReporting();
    QFrame::mouseDoubleClickEvent(e);
}

void TMyDBImage::focusInEvent(QFocusEvent* e)
{
    QFrame::focusInEvent(e);
    update();
}

void TMyDBImage::focusOutEvent(QFocusEvent* e)
{
    // A replaced picture goes into the record as the operator leaves it.
    try {
        // Caught here so that a failed write does not leave a Qt event handler as an exception.
        UpdateData();
    } catch (const std::exception& ex) {
        setFocus();
        ShowMessage(QString::fromUtf8(ex.what()), MessageKind::Error);
    }
    QFrame::focusOutEvent(e);
    update();
}

QByteArray BitmapBytes(const QImage& image)
{
    // A null image writes nothing and gives empty bytes; UpdateData tests for that before it
    // calls.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "BMP");
    return bytes;
}

TMyDBImage* NewPhotoView(QWidget* parent, const char* name, dbkit::DataSet* source)
{
    // With Proportional and Stretch both on, paintEvent uses ProportionalRect for small photos as
    // well: 50 × 50 in 200 × 100 becomes 100 × 100, starting 50 in. ReadOnly stops cut and paste,
    // while copying still works.
    auto* view = new TMyDBImage(parent);
    view->setObjectName(name);
    view->setTextIfEmpty("(нет фото)");
    view->setReadOnly(true);
    view->setProportional(true);
    view->setStretch(true);
    view->setCenter(true);
    view->setDataField("photo");
    view->setDataSource(source);
    return view;
}
