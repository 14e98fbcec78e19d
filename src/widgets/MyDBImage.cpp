#include "MyDBImage.h"

#include "MessageBox.h"

#include "DataSet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

TPictureError::TPictureError(const QString& message) : std::runtime_error(message.toStdString()), message_(message)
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

// Decodes data of a known kind; throws when it does not decode.
QImage decode(const QByteArray& data, TPictureKind kind)
{
    QImage image;
    if (!image.loadFromData(data, formatOf(kind)) || image.isNull())
        throw TPictureError(QStringLiteral("Изображение %1 повреждено и не может быть показано")
                                .arg(QString::fromLatin1(formatOf(kind))));
    return image;
}

QByteArray bitmapBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "BMP");
    return bytes;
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

QByteArray ReadPictureFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw TPictureError(QStringLiteral("Не удается открыть файл %1: %2")
                                .arg(QFileInfo(fileName).fileName(), f.errorString()));
    const QByteArray data = f.readAll();
    const TPictureKind k = PictureKind(data);
    if (k == TPictureKind::None)
        throw TPictureError(QStringLiteral("Файл %1 не является изображением. Выберите рисунок BMP, GIF или JPEG.")
                                .arg(QFileInfo(fileName).fileName()));
    decode(data, k);
    return data;
}

QRect ProportionalRect(const QRect& client, const QSize& picture)
{
    const int w = client.width();
    const int h = client.height();
    if (picture.height() == 0 || h == 0)
        return client;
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
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (!image.isNull())
        PictureChanged(image);
}

void TMyDBImage::UpdateData()
{
    if (!modified_ || !dataSource_ || dataSource_->eof() || dataField_.isEmpty())
        return;
    const QVariant value = picture_.isNull() ? QVariant() : QVariant(bitmapBytes(picture_));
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
        if (stretch_) {
            p.drawImage(proportional_ ? ProportionalRect(client, picture_.size()) : client, picture_);
        } else {
            QPoint at = client.topLeft();
            if (center_)
                at += QPoint((client.width() - picture_.width()) / 2, (client.height() - picture_.height()) / 2);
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
        p.drawRect(client.adjusted(0, 0, -1, -1));
    }
}

void TMyDBImage::keyPressEvent(QKeyEvent* e)
{
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (e->key()) {
    case Qt::Key_Insert:
        if (mods == Qt::ShiftModifier)
            PastePicture();
        else if (mods == Qt::ControlModifier)
            CopyPicture();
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
        UpdateData();
    } catch (const std::exception& ex) {
        setFocus();
        ShowMessage(QString::fromUtf8(ex.what()), MessageKind::Error);
    }
    QFrame::focusOutEvent(e);
    update();
}
