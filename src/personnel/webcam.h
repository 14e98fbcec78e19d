#pragma once

#include "personnel.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoWidget;
class TMyDBImage;

// The middle half of a frame's width at full height: from x = w / 4, w - w / 2
// wide, both rounded to the nearest integer with halves to even (a frame 641
// wide gives 321 from x = 160). A portrait of one person keeps its face and
// loses the room at both sides.
QImage CropMiddleHalf(const QImage& frame);

// "Изображение с веб-камеры": a live preview of the camera and one frame
// captured into the caller's picture control. The window is kept between
// calls, so the camera is found and opened once.
class TfmWebCam : public QDialog {
    Q_OBJECT
public:
    explicit TfmWebCam(QWidget* parent = nullptr);
    ~TfmWebCam() override;

    QVideoWidget* VideoGrabber1;
    QLabel* laState;
    QPushButton* bbOK;     // "Готово!"
    QPushButton* bbCancel; // "Закрыть"

    // Unchanged: nothing captured; New: a frame was captured; Kept: the
    // caller's own mark, passed through.
    TPictureChange PhotoState = TPictureChange::Unchanged;
    bool Captured = false;
    QPointer<TMyDBImage> Target;

    // A camera to preview was found and opened.
    bool CameraReady() const;
    void StartPreview();
    void StopPreview();

    void bbOKClick();
    void bbCancelClick();
    // The captured frame: its middle half goes to Target, and the window
    // closes only now, so the caller finds the picture in place.
    void FrameArrived(const QImage& frame);

private:
    void cameraFailed(const QString& text);

    QMediaCaptureSession* session_;
    QCamera* camera_ = nullptr;
    QImageCapture* capture_;
};

extern TfmWebCam* fmWebCam;

// ShowWebCamForm, StopWebCamPreview: personnel.h
