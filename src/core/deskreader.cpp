#include "deskreader.h"

#include "MessageBox.h"
#include "globalex.h"
#include "session.h"
#include "tokencodes.h"

#include <QSerialPort>

QString ReaderPortName(int comNumber)
{
    if (!ReaderComDevice.isEmpty())
        return ReaderComDevice;
    return QStringLiteral("/dev/ttyS%1").arg(qMax(comNumber - 1, 0));
}

TDeskReader::TDeskReader(QObject* parent) : QObject(parent), port_(new QSerialPort(this))
{
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::SoftwareControl);
    connect(port_, &QSerialPort::readyRead, this, [this] { ApdComPort1TriggerAvail(port_->readAll()); });
}

TDeskReader::~TDeskReader() { close(); }

bool TDeskReader::open(int comNumber)
{
    close();
    error_.clear();
    port_->setPortName(ReaderPortName(comNumber));
    if (port_->open(QIODevice::ReadOnly)) {
        // The settings apply to an open port; a pseudo-terminal ignores them.
        port_->setBaudRate(QSerialPort::Baud9600);
        port_->setDataBits(QSerialPort::Data8);
        port_->setParity(QSerialPort::NoParity);
        port_->setStopBits(QSerialPort::OneStop);
        port_->setFlowControl(QSerialPort::SoftwareControl);
        return true;
    }
    error_ = port_->portName() + ": " + port_->errorString();
    return false;
}

bool TDeskReader::open() { return open(ReaderComPort); }

void TDeskReader::close()
{
    if (port_->isOpen())
        port_->close();
    port_->setPortName(QString());
}

bool TDeskReader::isOpen() const { return port_->isOpen(); }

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

void OpenEditorReader(TDeskReader* reader)
{
    if (ReaderComOn && !reader->isOpen() && !reader->open(ReaderComPort))
        ShowMessage("Не удается подключиться к com-порту.", MessageKind::Warning);
}
