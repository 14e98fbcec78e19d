#pragma once

#include <QObject>
#include <QString>

#include "readerframes.h"

class QSerialPort;
class QTimer;

// The desktop card reader on a serial port: the operator presents a key or a
// card instead of typing its code. The reader sends a text frame; the window
// that holds the port turns it into the 16-digit token_code_number (the frames
// themselves are read by readerframes.h, shared with the setup program).

// The device of serial port number n: settings.ini [comnumber] "device" when
// set (a USB reader is /dev/ttyUSB0 or a /dev/serial/by-id name), otherwise
// the n-th on-board port /dev/ttyS<n-1>.
QString ReaderPortName(int comNumber);

// A window's reader port: 9600 baud, 8 data bits, no parity, one stop bit,
// software flow control. It reads what arrives, assembles frames and says
// when a code was read. Nothing is ever written to the reader.
//
// A port that fails once open (the reader unplugged, its line hung up) is
// closed and told to the operator once in the main window's status line;
// it is then tried again every ReconnectInterval until the device is back.
class TDeskReader : public QObject {
    Q_OBJECT
public:
    explicit TDeskReader(QObject* parent = nullptr);
    ~TDeskReader() override;

    // Opens port number comNumber (the login's ReaderComPort by default).
    // Returns false, with the reason in errorString(), when the port cannot
    // be opened; the window then works with typed codes.
    bool open(int comNumber);
    bool open();
    // Closes the port and stops waiting for a lost one; what was buffered
    // of a frame stays for the next open.
    void close();
    bool isOpen() const;
    // The open port failed and its device is waited for.
    bool reconnecting() const;
    static constexpr int ReconnectInterval = 1000; // ms
    QString errorString() const { return error_; }

    // When false, arriving data is read and thrown away (a window whose code
    // field is disabled, so that a card presented by mistake changes nothing).
    void setAccepting(bool on) { accepting_ = on; }
    bool accepting() const { return accepting_; }

    TReaderFrames frames;

    // ApdComPort1TriggerAvail: reads every waiting character and decodes by
    // the login's ReaderType. Public so that a window's own tests can feed it.
    void ApdComPort1TriggerAvail(const QByteArray& chunk);

signals:
    // A complete frame gave this 16-digit code.
    void codeRead(const QString& code);
    // After every chunk, whether or not it completed a frame.
    void chunkProcessed();
    // The open port failed and was closed (errorString() says why).
    void portLost();
    // A lost port was opened again.
    void portRestored();

private:
    bool openPort(const QString& name);
    void portFailed(int opening);
    void retryLost();

    QSerialPort* port_ = nullptr;
    QTimer* retry_ = nullptr;
    QString lostName_;
    int opening_ = 0; // counts the opens, so that a late error finds its own
    QString error_;
    bool accepting_ = true;
    QString toldError_; // the failure OpenWindowReader last wrote to the journal
    friend void OpenWindowReader(TDeskReader*, const QString&);
};

// A serial port's error (QSerialPort::SerialPortError) in the operator's words.
QString SerialPortErrorText(int error);

// What the operator is told of a port that did not open: the device and
// the reason ("Не удается подключиться к com-порту /dev/ttyS0: нет доступа к
// устройству или оно занято другой программой.").
QString ReaderOpenFailureText(const TDeskReader& reader);

// An editor's reader on activation: opened on the login's port when the
// workstation has a reader switched on; a port that cannot be opened is
// told to the operator (ReaderOpenFailureText), and the
// editor goes on with typed codes. A lost port already waited for is left
// to its retries.
void OpenEditorReader(TDeskReader* reader);

// A list window's reader on activation, quietly: opened on the login's port
// only when the workstation has a reader switched on; a port that cannot be
// opened is told in the status line and written to the operator log under
// formName, once for each reason. The window goes on with typed codes.
void OpenWindowReader(TDeskReader* reader, const QString& formName);
