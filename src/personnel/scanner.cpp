/*
 * Acquires one picture from a SANE scanner and hands it to a picture editor. ScanIntoPicture
 * drives the whole path: SelectScanSource lets the operator choose a device, AcquireScan opens it
 * and reads a single frame, toImage turns the raw lines into a QImage, and FitScanWidth narrows
 * that. SANE must be started before devices are listed or opened, so ScanSources and AcquireScan
 * both begin with a SaneSession. Failures travel up as TScanError, while a cancelled scan comes
 * back as a null image. The calling thread blocks until the frame has been read.
 */
#include "scanner.h"

#include "MessageBox.h"
#include "ModalRunner.h"
#include "MyDBImage.h"
#include "operlog.h"
#include "session.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cmath>
#include <cstring>
#include <functional>

TScanError::TScanError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

namespace {

QString statusText(SANE_Status s) { return QString::fromLocal8Bit(sane_strstatus(s)); }

// SANE is started at the first scan and stays for the program's life: its
// exit unloads the backends with dlclose, which has hung for good in the
// loader's lock while the database engine's threads were running. Each
// listing of the devices probes them again, so a scanner plugged in
// meanwhile is still found.
class SaneSession {
public:
    // The flag is set only after sane_init succeeds, so a failed start throws and the next listing
    // or scan tries again.
    SaneSession()
    {
        static bool started = false;
        if (started)
            return;
        SANE_Int version = 0;
        const SANE_Status s = sane_init(&version, nullptr);
        if (s != SANE_STATUS_GOOD)
            throw TScanError("Не удается подключиться к сканерам: " + statusText(s));
        started = true;
    }
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;
};

class SaneDevice {
public:
    // When sane_open fails, the constructor throws and the destructor does not run, so sane_close
    // is not given a handle that was never opened.
    explicit SaneDevice(const QString& name)
    {
        const SANE_Status s = sane_open(name.toLocal8Bit().constData(), &h_);
        if (s != SANE_STATUS_GOOD)
            throw TScanError("Не удается открыть сканер " + name + ": " + statusText(s));
    }
    ~SaneDevice()
    {
        // Ends the scan on the early returns and exceptions of AcquireScan as well; SANE wants it
        // even after a frame was read to its end.
        sane_cancel(h_);
        sane_close(h_);
    }
    SaneDevice(const SaneDevice&) = delete;
    SaneDevice& operator=(const SaneDevice&) = delete;
    SANE_Handle handle() const { return h_; }

private:
    SANE_Handle h_ = nullptr;
};

// Options are a wish: a device without them, or refusing the value, scans
// with its own settings.
void setOption(SANE_Handle h, const char* name, const std::function<void(const SANE_Option_Descriptor*, int)>& set)
{
    // Option 0 holds the number of options, so the search begins at 1; a null descriptor marks the
    // end of the list.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d)
            return;
        if (d->name && std::strcmp(d->name, name) == 0) {
            if (SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap))
                set(d, i);
            return;
        }
    }
}

// Asks for colour only when the mode is a string option whose list offers exactly that value. The
// call's result is ignored: after a refusal toImage simply goes by the format the device reports.
void chooseColour(SANE_Handle h)
{
    setOption(h, SANE_NAME_SCAN_MODE, [h](const SANE_Option_Descriptor* d, int i) {
        if (d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return;
        for (const SANE_String_Const* m = d->constraint.string_list; *m; ++m)
            if (std::strcmp(*m, SANE_VALUE_SCAN_MODE_COLOR) == 0) {
                // SANE takes the value from a buffer of the option's own size. It starts zeroed
                // and receives at most size - 1 characters, so the string stays terminated.
                QByteArray value(d->size, '\0');
                std::strncpy(value.data(), *m, size_t(d->size) - 1);
                sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
                return;
            }
    });
}

// One sample of `depth` bits at x of a line, as 0..255.
int sample(const uchar* line, int x, int depth)
{
    switch (depth) {
    // Bits run from the highest down: x = 10 tests byte 1 with mask 0x20.
    case 1:
        // Line art: a set bit is black.
        return (line[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    case 16: {
        // SANE delivers 16-bit samples in the machine's byte order, and memcpy avoids an unaligned
        // access. Keeping the high byte turns 0x1234 into 0x12, that is 18.
        quint16 v;
        std::memcpy(&v, line + 2 * x, 2);
        return v >> 8;
    }
    default:
        return line[x];
    }
}

QImage toImage(const SANE_Parameters& p, const QByteArray& data)
{
    const int bpl = p.bytes_per_line;
    if (bpl <= 0 || p.pixels_per_line <= 0)
        return {};
    // Counted from the bytes received, because p.lines may be unknown beforehand. The division
    // drops an unfinished last line: 2600 bytes at 1000 per line give 2 lines.
    const int lines = int(data.size() / bpl);
    if (lines <= 0)
        return {};
    const bool rgb = p.format == SANE_FRAME_RGB;
    QImage image(p.pixels_per_line, lines, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (image.isNull())
        throw TScanError("TBitMap: Нет ресурсов для загрузки изображения!");
    for (int y = 0; y < lines; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * bpl;
        uchar* dst = image.scanLine(y);
        const int samples = p.pixels_per_line * (rgb ? 3 : 1);
        for (int x = 0; x < samples; ++x)
            dst[x] = uchar(sample(src, x, p.depth));
    }
    return image;
}

} // namespace

std::vector<TScanSource> ScanSources()
{
    SaneSession session;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network scanners too, not just local ones. The list belongs to SANE and
    // lasts only until the next listing, so its strings are copied below.
    const SANE_Status s = sane_get_devices(&list, SANE_FALSE);
    if (s != SANE_STATUS_GOOD)
        throw TScanError("Не удается получить список сканеров: " + statusText(s));
    std::vector<TScanSource> sources;
    for (; list && *list; ++list) {
        const SANE_Device* d = *list;
        sources.push_back({QString::fromLocal8Bit(d->name),
                           QString("%1 %2 (%3)").arg(QString::fromLocal8Bit(d->vendor),
                                                     QString::fromLocal8Bit(d->model),
                                                     QString::fromLocal8Bit(d->name))});
    }
    return sources;
}

QImage AcquireScan(const QString& device)
{
    SaneSession session;
    SaneDevice dev(device);
    SANE_Handle h = dev.handle();
    chooseColour(h);

    SANE_Status s = sane_start(h);
    if (s == SANE_STATUS_CANCELLED || s == SANE_STATUS_NO_DOCS)
        return {};
    if (s != SANE_STATUS_GOOD)
        throw TScanError("Ошибка сканирования: " + statusText(s));
    SANE_Parameters p{};
    // Asked after sane_start, because until then SANE gives only an estimate.
    s = sane_get_parameters(h, &p);
    if (s != SANE_STATUS_GOOD)
        throw TScanError("Ошибка сканирования: " + statusText(s));
    // The whole picture has to come in one frame. Devices that send red, green and blue as
    // separate frames are refused, as toImage expects the samples interleaved.
    if ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) || !p.last_frame ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16))
        throw TScanError("Формат изображения сканера не поддерживается");

    QByteArray data;
    if (p.lines > 0)
        data.reserve(qsizetype(p.lines) * p.bytes_per_line);
    QByteArray chunk(64 * 1024, '\0');
    for (;;) {
        SANE_Int got = 0;
        // A read may return fewer bytes than asked and stop in the middle of a line, so the pieces
        // are joined first and cut into lines later by toImage.
        s = sane_read(h, reinterpret_cast<SANE_Byte*>(chunk.data()), SANE_Int(chunk.size()), &got);
        if (s == SANE_STATUS_EOF)
            break;
        if (s == SANE_STATUS_CANCELLED)
            return {};
        if (s != SANE_STATUS_GOOD)
            throw TScanError("Ошибка сканирования: " + statusText(s));
        data.append(chunk.constData(), got);
    }
    return toImage(p, data);
}

// A 1000 by 1001 scan is divided by 2.0, and its height of 500.5 becomes 500. The lower bound of 1
// keeps a very flat picture from vanishing: 5000 by 3 would give 0.3 and round to 0.
QImage FitScanWidth(const QImage& image)
{
    if (image.isNull() || image.width() <= MaxScanWidth)
        return image;
    // nearbyint rounds halves to even in the default rounding mode.
    const int height = std::max(1, int(std::nearbyint(image.height() / (image.width() / double(MaxScanWidth)))));
    return image.scaled(MaxScanWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool SelectScanSource(QWidget* owner, QString& device)
{
    std::vector<TScanSource> sources;
    try {
        sources = ScanSources();
    } catch (const TScanError& e) {
        ShowMessage(e.message(), MessageKind::Error);
        return false;
    }
    if (sources.empty()) {
        ShowMessage("Сканеры не найдены.", MessageKind::Warning);
        return false;
    }
    QDialog dialog(owner);
    dialog.setObjectName("fmScanSource");
    dialog.setWindowTitle("Выбор источника");
    auto* lay = new QVBoxLayout(&dialog);
    lay->addWidget(new QLabel("Источники:", &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("lbSources");
    for (const TScanSource& s : sources) {
        auto* item = new QListWidgetItem(s.description, list);
        // The visible text is only a description; the name that sane_open needs travels in
        // UserRole.
        item->setData(Qt::UserRole, s.name);
    }
    list->setCurrentRow(0);
    lay->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("Выбрать");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    lay->addWidget(buttons);
    dialog.resize(420, 240);
    if (RunModal(&dialog) != QDialog::Accepted || !list->currentItem())
        return false;
    device = list->currentItem()->data(Qt::UserRole).toString();
    return true;
}

bool ScanIntoPicture(QWidget* owner, TMyDBImage* target, TPictureChange& photoState)
{
    QString device;
    if (!SelectScanSource(owner, device))
        return false;
    QImage image;
    try {
        // Set first in the try block, so the restore in the handler has a matching set, and the
        // cursor is normal again before the error box appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        image = AcquireScan(device);
        QApplication::restoreOverrideCursor();
    } catch (const TScanError& e) {
        QApplication::restoreOverrideCursor();
        AddOperLog(olError, (owner ? owner->objectName() : QString("scanner")) + " " + e.message(), WorkstationName);
        ShowMessage(e.message(), MessageKind::Error);
        return false;
    }
    if (image.isNull())
        return false;
    target->setPicture(FitScanWidth(image));
    if (photoState != TPictureChange::Kept)
        photoState = TPictureChange::New;
    return true;
}
