#include "deskreader.h"

#include "MessageBox.h"
#include "globalex.h"
#include "mdi.h"
#include "session.h"
#include "tokencodes.h"

#include <QSerialPort>
#include <QTimer>

QString ReaderPortName(int comNumber)
{
    if (!ReaderComDevice.isEmpty())
        return ReaderComDevice;
    return QStringLiteral("/dev/ttyS%1").arg(qMax(comNumber - 1, 0));
}

TDeskReader::TDeskReader(QObject* parent)
    : QObject(parent), port_(new QSerialPort(this)), retry_(new QTimer(this))
{
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::SoftwareControl);
    connect(port_, &QSerialPort::readyRead, this, [this] { ApdComPort1TriggerAvail(port_->readAll()); });
    // The port is closed after the notification that failed has returned
    // (it may not be closed from inside it), and only if it still is the
    // opening that failed.
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError || !port_->isOpen())
            return;
        QMetaObject::invokeMethod(this, [this, opening = opening_] { portFailed(opening); }, Qt::QueuedConnection);
    });
    retry_->setInterval(ReconnectInterval);
    connect(retry_, &QTimer::timeout, this, &TDeskReader::retryLost);
}

TDeskReader::~TDeskReader() { close(); }

bool TDeskReader::openPort(const QString& name)
{
    ++opening_;
    port_->setPortName(name);
    if (!port_->open(QIODevice::ReadOnly))
        return false;
    // The settings apply to an open port; a pseudo-terminal ignores them.
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::SoftwareControl);
    return true;
}

bool TDeskReader::open(int comNumber)
{
    close();
    error_.clear();
    if (openPort(ReaderPortName(comNumber)))
        return true;
    error_ = port_->portName() + ": " + port_->errorString();
    return false;
}

bool TDeskReader::open() { return open(ReaderComPort); }

void TDeskReader::close()
{
    retry_->stop();
    lostName_.clear();
    if (port_->isOpen())
        port_->close();
    port_->setPortName(QString());
}

bool TDeskReader::isOpen() const { return port_->isOpen(); }

bool TDeskReader::reconnecting() const { return retry_->isActive(); }

void TDeskReader::portFailed(int opening)
{
    if (opening != opening_ || !port_->isOpen())
        return;
    lostName_ = port_->portName();
    error_ = lostName_ + ": " + port_->errorString();
    port_->close();
    port_->clearError();
    retry_->start();
    ShowStatusText("Считыватель " + lostName_ + " отключен, ожидается его подключение.");
    emit portLost();
}

void TDeskReader::retryLost()
{
    if (!openPort(lostName_)) {
        port_->clearError();
        return;
    }
    retry_->stop();
    error_.clear();
    ShowStatusText("Считыватель " + lostName_ + " снова подключен.");
    lostName_.clear();
    emit portRestored();
}

void TDeskReader::ApdComPort1TriggerAvail(const QByteArray& chunk)
{
    if (!accepting_) {
        emit chunkProcessed();
        return;
    }
    QString code;
    try {
        code = frames.feed(ReaderType, chunk);
    } catch (const TokenCodeError& e) {
        // A garbled frame: logged like any other error of a device event;
        // the reader goes on with the next frame.
        if (GlobalExHandler)
            GlobalExHandler->HandleException(this, e.message());
    }
    if (!code.isEmpty())
        emit codeRead(code);
    emit chunkProcessed();
}

QString ReaderOpenFailureText(const TDeskReader* reader)
{
    return "Не удается подключиться к com-порту " + reader->errorString();
}

void OpenEditorReader(TDeskReader* reader)
{
    if (ReaderComOn && !reader->isOpen() && !reader->reconnecting() && !reader->open(ReaderComPort))
        ShowMessage("Не удается подключиться к com-порту.", MessageKind::Warning);
}
