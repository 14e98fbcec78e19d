/*
 * Shows a live camera preview in a modal window and stores the middle half of a captured frame in
 * the caller's image. One window is created on first use and reused, so ShowWebCamForm resets its
 * state and target before each run. Capture is asynchronous: the button only requests a frame, and
 * the window closes when that frame arrives and is accepted. Failures replace the preview with a
 * message and leave closing as the way out.
 */
#include "webcam.h"

#include "Icons.h"
#include "ModalRunner.h"
#include "MyDBImage.h"
#include "fmDM.h"
#include "theme.h"

#include <QCamera>
#include <QCameraDevice>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <cmath>

TfmWebCam* fmWebCam = nullptr;

namespace {
// The camera last used, kept in settings.ini so that a workstation with
// several cameras keeps using the one its operator set up.
const QString CamSection = QStringLiteral("webcam");
const QString CamKey = QStringLiteral("device");

// Prefers the remembered camera if it is still connected, then the system default, then the first
// in the list. A null device means there is no camera at all.
QCameraDevice chosenCamera()
{
    const QList<QCameraDevice> cams = QMediaDevices::videoInputs();
    if (cams.isEmpty())
        return {};
    // Without the data module there is no settings file; the empty key then matches no device and
    // the default is used.
    const QByteArray kept = DM ? DM->rzIni.readString(CamSection, CamKey).toUtf8() : QByteArray();
    for (const QCameraDevice& c : cams)
        if (!kept.isEmpty() && c.id() == kept)
            return c;
    const QCameraDevice def = QMediaDevices::defaultVideoInput();
    return def.isNull() ? cams.first() : def;
}
} // namespace

QImage CropMiddleHalf(const QImage& frame)
{
    if (frame.isNull())
        return {};
    // A 640-wide frame gives q=160 and v=320, so columns 160 to 479 remain. At 642, 160.5 rounds
    // to 160 and v is 321, leaving 321 columns. The height is kept whole.
    const int w = frame.width();
    // nearbyint rounds halves to even in the default rounding mode.
    const int q = int(std::nearbyint(w / 4.0));
    const int v = int(std::nearbyint(w / 2.0));
    return frame.copy(q, 0, w - v, frame.height());
}

TfmWebCam::TfmWebCam(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmWebCam");
    setWindowTitle("Изображение с веб-камеры");
    auto* lay = new QVBoxLayout(this);
    VideoGrabber1 = new QVideoWidget(this);
    VideoGrabber1->setObjectName("VideoGrabber1");
    VideoGrabber1->setMinimumSize(320, 240);
    lay->addWidget(VideoGrabber1, 1);
    laState = new QLabel(this);
    laState->setObjectName("laState");
    laState->setWordWrap(true);
    laState->setAlignment(Qt::AlignCenter);
    QFont big = laState->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    laState->setFont(big);
    laState->hide();
    lay->addWidget(laState, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    bbOK = new QPushButton(ThemeIcon("camera-photo"), "Готово!", this);
    bbOK->setObjectName("bbOK");
    bbCancel = new QPushButton(ThemeIcon("window-close"), "Закрыть", this);
    bbCancel->setObjectName("bbCancel");
    row->addWidget(bbOK);
    row->addWidget(bbCancel);
    lay->addLayout(row);
    connect(bbOK, &QPushButton::clicked, this, &TfmWebCam::bbOKClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmWebCam::bbCancelClick);

    // Preview and still capture share this session; the camera itself is attached in StartPreview,
    // once a device is chosen.
    session_ = new QMediaCaptureSession(this);
    capture_ = new QImageCapture(this);
    capture_->setQuality(QImageCapture::VeryHighQuality);
    session_->setImageCapture(capture_);
    session_->setVideoOutput(VideoGrabber1);
    connect(capture_, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& frame) { FrameArrived(frame); });
    connect(capture_, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString& text) {
        cameraFailed("Не удается получить кадр с веб-камеры: " + text);
    });
    resize(660, 560);
    ApplyTheme(this);
}

TfmWebCam::~TfmWebCam()
{
    StopPreview();
    // Clears the global pointer so that the next ShowWebCamForm builds a new window instead of
    // using a freed one.
    if (fmWebCam == this)
        fmWebCam = nullptr;
}

bool TfmWebCam::CameraReady() const { return camera_ && camera_->isActive(); }

void TfmWebCam::cameraFailed(const QString& text)
{
    // Without a picture to show, the reason takes the preview's place.
    laState->setText(text);
    VideoGrabber1->hide();
    laState->show();
    // Capturing stays off until StartPreview runs again, while closing is enabled because
    // bbOKClick may have disabled it.
    bbOK->setEnabled(false);
    bbCancel->setEnabled(true);
}

void TfmWebCam::StartPreview()
{
    // Undoes what a failure in an earlier showing left behind, since the window is reused.
    laState->hide();
    VideoGrabber1->show();
    bbOK->setEnabled(true);
    bbCancel->setEnabled(true);
    const QCameraDevice device = chosenCamera();
    if (device.isNull()) {
        cameraFailed("Веб-камера не найдена. Подключите камеру и откройте окно снова.");
        return;
    }
    // The camera object is kept between showings and replaced only when the chosen device differs.
    if (!camera_ || camera_->cameraDevice() != device) {
        delete camera_;
        camera_ = new QCamera(device, this);
        session_->setCamera(camera_);
        connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
            cameraFailed("Ошибка веб-камеры: " + text);
        });
    }
    camera_->start();
    // Catches an error already present once start() returns; later ones arrive through the signal.
    if (camera_->error() != QCamera::NoError)
        cameraFailed("Ошибка веб-камеры: " + camera_->errorString());
}

void TfmWebCam::StopPreview()
{
    if (camera_)
        camera_->stop();
}

void TfmWebCam::bbOKClick()
{
    if (!camera_ || !capture_->isReadyForCapture()) {
        cameraFailed("Веб-камера не готова.");
        return;
    }
    // Wait for the frame: the caller stores the picture right after the
    // window closes.
    bbOK->setEnabled(false);
    bbCancel->setEnabled(false);
    capture_->capture();
}

void TfmWebCam::FrameArrived(const QImage& frame)
{
    // The wait begun in bbOKClick is over, whether or not the frame turns out usable.
    bbCancel->setEnabled(true);
    const QImage picture = CropMiddleHalf(frame);
    // A missing target counts as a failed capture, so the window stays open and Captured stays
    // false.
    if (picture.isNull() || !Target) {
        cameraFailed("Не удается получить кадр с веб-камеры.");
        return;
    }
    Target->setPicture(picture);
    Captured = true;
    // Kept passes through unchanged; any other state becomes New.
    if (PhotoState != TPictureChange::Kept)
        PhotoState = TPictureChange::New;
    // The device is remembered only after it has delivered a picture, so a failed camera does not
    // replace the saved choice.
    if (camera_ && DM)
        DM->rzIni.writeString(CamSection, CamKey, QString::fromUtf8(camera_->cameraDevice().id()));
    StopPreview();
    accept();
}

void TfmWebCam::bbCancelClick()
{
    Captured = false;
    PhotoState = TPictureChange::Unchanged;
    StopPreview();
    reject();
}

// `photoState` is both input and result: it seeds the window and is overwritten on return. `image`
// is borrowed and must outlive the modal run.
void ShowWebCamForm(TPictureChange& photoState, TMyDBImage* image)
{
    if (!fmWebCam)
        fmWebCam = new TfmWebCam;
    fmWebCam->PhotoState = photoState;
    fmWebCam->Captured = false;
    fmWebCam->Target = image;
    fmWebCam->StartPreview();
    RunModal(fmWebCam);
    // A window closed by its title bar leaves the state as "Закрыть" does.
    if (!fmWebCam->Captured)
        fmWebCam->PhotoState = TPictureChange::Unchanged;
    // Closing by the title bar may bypass the button handlers, so the camera is stopped here too;
    // after them this is a harmless repeat.
    fmWebCam->StopPreview();
    photoState = fmWebCam->PhotoState;
}

void StopWebCamPreview()
{
    if (fmWebCam)
        fmWebCam->StopPreview();
}
