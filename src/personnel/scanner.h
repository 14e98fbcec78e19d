#pragma once

// The scanner capture of the picture editors: the operator picks one of the
// scanners SANE finds, one image is acquired from it, and it is narrowed to
// at most 500 pixels wide before it becomes the editor's picture.

#include "picturedata.h"

#include <QImage>
#include <QString>

#include <stdexcept>
#include <vector>

class QWidget;
class TMyDBImage;

// A scanner as SANE lists it: the device name to open and what to show.
struct TScanSource {
    QString name;
    QString description;
};

// A scan that failed (no SANE, device busy, I/O error); the message is for
// the operator.
class TScanError : public std::runtime_error {
public:
    explicit TScanError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// The widest picture kept from a scan.
constexpr int MaxScanWidth = 500;

// The scanners SANE sees now. Throws TScanError when SANE cannot start.
std::vector<TScanSource> ScanSources();

// One image from the device at its own settings, in colour where the
// device offers it. A null image when the scan was cancelled at the device.
// Throws TScanError.
QImage AcquireScan(const QString& device);

// At most MaxScanWidth pixels wide, proportions kept: a wider image becomes
// 500 wide and height / (width / 500) high, rounded to the nearest integer
// with halves to even; a narrower one is returned as it is.
QImage FitScanWidth(const QImage& image);

// The source-selection dialog: the scanners found, the first one chosen.
// False when the operator cancels or there is none (he is told so).
bool SelectScanSource(QWidget* owner, QString& device);

// The editors' "сканировать...": pick a source, acquire, narrow, and give
// the picture to target (it writes it as bitmap data when the record is
// posted); photoState becomes New unless it is Kept. Nothing changes when no
// image arrives; a failure is shown in Russian. True when target changed.
bool ScanIntoPicture(QWidget* owner, TMyDBImage* target, TPictureChange& photoState);
