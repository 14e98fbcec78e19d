/*
 * Turns bytes from a serial port into reader codes and keeps the port alive when its device goes
 * away. Arriving data goes from readyRead through ApdComPort1TriggerAvail into the frame assembler
 * and leaves as codeRead. An error on an open port is queued to portFailed, which closes the port
 * and starts a timer; retryLost then reopens it under the remembered name. The free functions at
 * the end open the port when a window is activated and differ in how loudly they report a failure.
 */
#include "deskreader.h"

#include "MessageBox.h"
#include "globalex.h"
#include "mdi.h"
#include "operlog.h"
#include "session.h"
#include "tokencodes.h"

#include <QSerialPort>
#include <QTimer>

QString ReaderPortName(int comNumber)
{
    // A configured device wins whatever the number. Otherwise number 3 gives /dev/ttyS2, and both
    // 1 and 0 give /dev/ttyS0, because the index is held at zero or above.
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
        // clearError reports NoError through this same signal, and a failed open reports its error
        // while the port is still closed; neither is a lost device, so both are ignored here.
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
    // Counted before the attempt, so even a failed open makes errors queued for an earlier opening
    // stale.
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

QString SerialPortErrorText(int error)
{
    // Qt's own texts are English and the system's wording; the operator and
    // the journal read them in Russian.
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::NoError:
        return QStringLiteral("ошибок нет");
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("устройство не найдено");
    case QSerialPort::PermissionError:
        return QStringLiteral("нет доступа к устройству или оно занято другой программой");
    case QSerialPort::OpenError:
        return QStringLiteral("устройство уже открыто");
    case QSerialPort::NotOpenError:
        return QStringLiteral("устройство не открыто");
    case QSerialPort::WriteError:
        return QStringLiteral("ошибка записи в устройство");
    case QSerialPort::ReadError:
        return QStringLiteral("ошибка чтения из устройства");
    case QSerialPort::ResourceError:
        return QStringLiteral("устройство отключено или недоступно");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("устройство не поддерживает эту операцию");
    case QSerialPort::TimeoutError:
        return QStringLiteral("устройство не ответило вовремя");
    case QSerialPort::UnknownError:
    default:
        break;
    }
    return QStringLiteral("неизвестная ошибка устройства");
}

bool TDeskReader::open(int comNumber)
{
    // Drops a wait for a lost device as well, so the retry timer cannot reopen the old port beside
    // the new one.
    close();
    error_.clear();
    const QString name = ReaderPortName(comNumber);
    if (openPort(name))
        return true;
    // The device as the settings name it (the port keeps only its last part).
    error_ = name + ": " + SerialPortErrorText(port_->error());
    return false;
}

bool TDeskReader::open() { return open(ReaderComPort); }

void TDeskReader::close()
{
    // The timer goes first, since reconnecting() reports its state and a later tick would try to
    // open an empty name. The text in error_ is kept until the next open.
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
    // One failure can raise several errors. The first queued call closes the port and the rest
    // stop here; if opening 3 failed and the port has since been reopened as 4, the call carrying
    // 3 is dropped.
    if (opening != opening_ || !port_->isOpen())
        return;
    // Name and error text are taken before close and clearError, which would lose the reason.
    lostName_ = port_->portName();
    error_ = lostName_ + ": " + SerialPortErrorText(port_->error());
    port_->close();
    port_->clearError();
    retry_->start();
    ShowStatusText("Считыватель " + lostName_ + " отключен, ожидается его подключение.");
    emit portLost();
}

void TDeskReader::retryLost()
{
    // A failed attempt is silent and leaves the timer running, so the status line is not rewritten
    // each second.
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
    // The chunk never reaches the frame assembler, but chunkProcessed is still sent for those who
    // wait on it.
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
    // After a garbled frame code is still empty, so codeRead is skipped. When both signals are
    // sent, codeRead comes first.
    if (!code.isEmpty())
        emit codeRead(code);
    emit chunkProcessed();
}

QString ReaderOpenFailureText(const TDeskReader& reader)
{
    return QStringLiteral("Не удается подключиться к com-порту %1.").arg(reader.errorString());
}

void OpenWindowReader(TDeskReader* reader, const QString& formName)
{
    if (!ReaderComOn || reader->isOpen() || reader->reconnecting())
        return;
    if (reader->open(ReaderComPort)) {
        // Forgotten on success, so the same failure after a working spell is written to the
        // journal again.
        reader->toldError_.clear();
        return;
    }
    const QString text = ReaderOpenFailureText(*reader);
    ShowStatusText(text);
    // Every activation tries again; the journal keeps the reason once, not
    // once per click into the window.
    if (reader->toldError_ != text)
        AddOperLog(olError, formName + " " + text, WorkstationName);
    reader->toldError_ = text;
}

void OpenEditorReader(TDeskReader* reader)
{
    // The conditions are tested left to right, so the port is opened only when the reader is
    // switched on, closed and not being waited for; the message appears only if that open fails.
    if (ReaderComOn && !reader->isOpen() && !reader->reconnecting() && !reader->open(ReaderComPort))
        ShowMessage(ReaderOpenFailureText(*reader), MessageKind::Warning);
}
