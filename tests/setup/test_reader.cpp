// The reader page's live test on a real serial line: a socat pty pair, the
// page at one end, the "reader" writing frames at the other.
#include "Peer.h"
#include "SetupFixture.h"
#include "StopProcess.h"
#include "Wait.h"
#include "SerialDeviceBox.h"
#include "allready.h"
#include "setupengine.h"
#include "setupstate.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct ReaderPage : SetupFixture {
    QProcess socat;
    QString pageEnd, readerEnd;

    void SetUp() override
    {
        SetupFixture::SetUp();
        ResetSetupState();
    }
    void TearDown() override
    {
        StopProcess(socat);
        SetupFixture::TearDown();
    }
    // False when socat is missing or gives no pair. With pageLink, the
    // page's end is also reached by that name (a device node of its own).
    bool startPair(const QString& pageLink = {})
    {
        if (QStandardPaths::findExecutable("socat").isEmpty())
            return false;
        socat.setProcessChannelMode(QProcess::MergedChannels);
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0" + (pageLink.isEmpty() ? QString() : ",link=" + pageLink),
                              "pty,raw,echo=0"});
        QStringList ptys;
        const QRegularExpression re("PTY is (\\S+)");
        QString out;
        waitFor([&] {
            out += QString::fromLocal8Bit(socat.readAll());
            ptys.clear();
            for (auto it = re.globalMatch(out); it.hasNext();)
                ptys << it.next().captured(1);
            return ptys.size() == 2;
        });
        if (ptys.size() != 2)
            return false;
        pageEnd = ptys[0];
        readerEnd = ptys[1];
        return true;
    }

    // A device folder of the test's own: two on-board ports of which only
    // the first has a UART, a USB converter on the page's end of the pair,
    // an ACM device, its by-id names (one left by a device that is gone),
    // and names that are no serial devices.
    TSerialDeviceFolders fakeDevices()
    {
        TSerialDeviceFolders f{root + "/dev", root + "/sys/class/tty"};
        QDir().mkpath(f.dev + "/serial/by-id");
        for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyACM0", "ttyUSBx", "tty0"})
            QFile::link("/dev/null", f.dev + "/" + name);
        writeFile(f.sysTty + "/ttyS0/type", "4\n");
        writeFile(f.sysTty + "/ttyS1/type", "0\n");
        writeFile(f.sysTty + "/ttyS10/type", "4\n");
        QFile::link("../../ttyUSB0", f.dev + "/serial/by-id/usb-Orvex_Desk_Reader_0001-if00-port0");
        QFile::link("../../ttyUSB7", f.dev + "/serial/by-id/usb-Unplugged_Reader-if00-port0");
        return f;
    }
};

} // namespace

TEST(ReaderFrames, OwnAndMotorolaFramesGiveTheCodeWithItsCheckByte)
{
    struct {
        int type;
        QList<QByteArray> chunks;
        QString code;
    } cases[] = {
        {drOwn, {"0123456789"}, "01896745230100D4"},
        {drMotorola, {"0123456789AB"}, "01896745230100D4"},
        // Line ends and lower-case letters are not digits of the frame; a
        // frame split over two chunks is joined.
        {drOwn, {"01234\r\n", "ab56789"}, "01896745230100D4"},
        // A whole frame replaces a cut one waiting in the buffer.
        {drOwn, {"0123", "0123456789"}, "01896745230100D4"},
    };
    for (const auto& c : cases) {
        TReaderFrames f;
        QString code;
        for (const QByteArray& chunk : c.chunks)
            code = f.feed(c.type, chunk);
        EXPECT_EQ(code, c.code) << c.chunks.join('|').toStdString();
        EXPECT_TRUE(f.ReaderBuffer.isEmpty());
    }
}

TEST_F(ReaderPage, ACardHeldToTheReaderShowsItsCodeInEachProtocol)
{
    // The page's end stands for a USB converter of the test's own device
    // folder: a terminal by its own name is no reader's device.
    const TSerialDeviceFolders f = fakeDevices();
    if (!startPair(f.dev + "/ttyUSB0"))
        SKIP_WITHOUT_PEER("socat gives no pty pair here");
    TfmAllReady page;
    page.cbDevice->folders = f;
    page.RefreshDevices();
    page.cbDevice->select(f.dev + "/ttyUSB0");
    page.chbComON->setChecked(true);
    ASSERT_TRUE(page.ApdComPort1->isOpen()) << page.ApdComPort1->errorString().toStdString();

    QSerialPort reader;
    reader.setPortName(readerEnd);
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly)) << reader.errorString().toStdString();
    const auto present = [&](const QByteArray& frame) {
        messages.clear();
        reader.write(frame);
        reader.waitForBytesWritten(1000);
        return waitFor([&] { return !messages.isEmpty(); }, 5000);
    };

    ASSERT_TRUE(present("0123456789\r\n"));
    EXPECT_EQ(messages, QStringList{"ОК! Код жетона: 01896745230100D4"});

    page.chbMotorola->setChecked(true);
    EXPECT_FALSE(SetupOwnProtocol);
    ASSERT_TRUE(present("A1B2C3D4E5FF\r\n"));
    EXPECT_EQ(messages, QStringList{"ОК! Код жетона: " + DecodeReaderFrame(drOwn, "A1B2C3D4E5")});
    EXPECT_EQ(messages[0].right(16).left(12), "01E5D4C3B2A1");
}

TEST_F(ReaderPage, TheDevicesPresentAreListedByIdFirstAndAChosenOneIsReadAndKept)
{
    const TSerialDeviceFolders f = fakeDevices();
    if (!startPair(f.dev + "/ttyUSB0"))
        SKIP_WITHOUT_PEER("socat gives no pty pair here");
    const QString byId = f.dev + "/serial/by-id/usb-Orvex_Desk_Reader_0001-if00-port0";
    QStringList paths, targets;
    for (const TSerialDevice& d : ListSerialDevices(f)) {
        paths << d.path;
        targets << d.target;
    }
    EXPECT_EQ(paths, (QStringList{byId, f.dev + "/ttyS0", f.dev + "/ttyS10", f.dev + "/ttyUSB0", f.dev + "/ttyACM0"}));
    EXPECT_EQ(targets.first(), f.dev + "/ttyUSB0");
    EXPECT_EQ(OnBoardPortNumber(f.dev + "/ttyS10", f), 11);
    EXPECT_EQ(OnBoardPortNumber(byId, f), 0);

    TfmAllReady page;
    page.cbDevice->folders = f;
    page.RefreshDevices();
    EXPECT_EQ(page.cbDevice->device(), f.dev + "/ttyS0") << "port 1 to begin with";
    page.cbDevice->setCurrentIndex(page.cbDevice->findData(byId));
    page.cbDeviceChange();
    page.chbComON->setChecked(true);
    ASSERT_TRUE(page.ApdComPort1->isOpen()) << page.ApdComPort1->errorString().toStdString();
    EXPECT_EQ(page.ApdComPort1->portName(), byId);
    QSerialPort reader;
    reader.setPortName(readerEnd);
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly)) << reader.errorString().toStdString();
    reader.write("0123456789\r\n");
    reader.waitForBytesWritten(1000);
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }, 5000));
    EXPECT_EQ(messages, QStringList{"ОК! Код жетона: 01896745230100D4"});
    ASSERT_TRUE(page.validatePage());
    EXPECT_EQ(SetupReaderDevice, byId);
    EXPECT_EQ(SetupReaderPort, 1);

    // An on-board port chosen from the list is its number again, and the
    // number chooses its port.
    page.cbDevice->setCurrentIndex(page.cbDevice->findData(f.dev + "/ttyS10"));
    page.cbDeviceChange();
    EXPECT_EQ(page.edCom->value(), 11);
    page.edCom->setValue(3);
    EXPECT_EQ(page.cbDevice->device(), f.dev + "/ttyS2") << "kept although the kernel reports no UART there";
    ASSERT_TRUE(page.validatePage());
    EXPECT_EQ(SetupReaderPort, 3);
    EXPECT_TRUE(SetupReaderDevice.isEmpty());
}

// Once a device other than an on-board port is chosen, a COM number names
// nothing: the page shows the device alone, and the number again with an
// on-board port.
TEST_F(ReaderPage, ADeviceOtherThanAnOnBoardPortIsShownWithoutAPortNumber)
{
    const TSerialDeviceFolders f = fakeDevices();
    TfmAllReady page;
    page.cbDevice->folders = f;
    page.RefreshDevices();
    page.show();
    TInstalledSetup installed;
    installed.installDir = root + "/opt/orvex";
    installed.readerOn = true;
    installed.readerPort = 3;
    installed.readerDevice = f.dev + "/ttyACM0";
    page.ShowInstalled(installed);
    EXPECT_TRUE(page.cbDevice->isVisible());
    EXPECT_EQ(page.cbDevice->device(), f.dev + "/ttyACM0");
    EXPECT_TRUE(page.cbDevice->currentText().contains("ttyACM0")) << page.cbDevice->currentText().toStdString();
    EXPECT_FALSE(page.edCom->isVisible());
    EXPECT_FALSE(page.RzLabel4->isVisible());

    // The on-board port chosen from the list with the keyboard.
    const int onBoard = page.cbDevice->findData(f.dev + "/ttyS0");
    ASSERT_GE(onBoard, 0);
    page.cbDevice->setFocus();
    QTest::keyClick(page.cbDevice, Qt::Key_Home);
    for (int i = 0; i < onBoard; ++i)
        QTest::keyClick(page.cbDevice, Qt::Key_Down);
    EXPECT_EQ(page.cbDevice->device(), f.dev + "/ttyS0");
    EXPECT_TRUE(page.edCom->isVisible());
    EXPECT_TRUE(page.RzLabel4->isVisible());
    EXPECT_EQ(page.edCom->value(), 1);

    // And back to a device that is no on-board port.
    const int acm = page.cbDevice->findData(f.dev + "/ttyACM0");
    ASSERT_GE(acm, 0);
    QTest::keyClick(page.cbDevice, Qt::Key_Home);
    for (int i = 0; i < acm; ++i)
        QTest::keyClick(page.cbDevice, Qt::Key_Down);
    EXPECT_FALSE(page.edCom->isVisible());
    ASSERT_TRUE(page.validatePage());
    EXPECT_EQ(SetupReaderDevice, f.dev + "/ttyACM0");
}

// An update suggests the reader's device from settings.ini, which every
// operator writes: the page shows it, and Next takes it only as it takes a
// device from the list, a serial port.
TEST_F(ReaderPage, ADeviceTheOperatorsSettingsSuggestIsTakenOnlyWhereItIsASerialPort)
{
    const TSerialDeviceFolders f = fakeDevices();
    TfmAllReady page;
    page.cbDevice->folders = f;
    page.RefreshDevices();
    const QString planted = root + "/srv/staff.txt";
    writeFile(planted, "");
    TInstalledSetup installed;
    installed.installDir = root + "/opt/orvex";
    installed.readerOn = true;
    installed.readerDevice = planted;
    page.ShowInstalled(installed);
    EXPECT_EQ(page.cbDevice->device(), planted) << "shown as the settings have it";
    EXPECT_FALSE(page.validatePage());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Устройство " + planted +
                                       " не подходит для считывателя: это не последовательный порт"))
        << messages[0].toStdString();

    page.cbDevice->setCurrentIndex(page.cbDevice->findData(f.dev + "/ttyACM0"));
    EXPECT_TRUE(page.validatePage());
    EXPECT_EQ(SetupReaderDevice, f.dev + "/ttyACM0");
}

// The device settings.ini suggests on an update is the operators' word: the
// page, run as root, opens nothing the device check refuses - not another
// user's terminal (root would take it exclusively and set it raw), not the
// console, not a pipe, not a link to one - and says in the list why it is
// refused. Whatever opens the nodes shows in their open events.
TEST_F(ReaderPage, NothingTheDeviceCheckRefusesIsOpenedAndTheListSaysWhy)
{
    const TSerialDeviceFolders f = fakeDevices();
    // Another user's terminal, as his login leaves it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    std::unique_ptr<TTestAccounts> accounts;
    if (TTestAccounts::unavailable().empty()) {
        accounts = std::make_unique<TTestAccounts>();
        const QString user = accounts->user("orvtm");
        ASSERT_EQ(QProcess::execute("chown", {user + ":", terminal}), 0);
    }
    const QString fifo = root + "/srv/reader.fifo";
    QDir().mkpath(root + "/srv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0660), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.dev + "/ttyACM5").constData(), 0660), 0);
    ASSERT_TRUE(QFile::link(terminal, root + "/srv/reader"));

    const QString notSerial = "это не последовательный порт";
    struct {
        QString device;
        QString watched; // what the suggestion leads to; empty: nothing to watch
        QString why;
    } cases[] = {
        {terminal, terminal, notSerial},
        {root + "/srv/reader", terminal, notSerial},
        {fifo, fifo, notSerial},
        {f.dev + "/ttyACM5", f.dev + "/ttyACM5", "это не символьное устройство"},
        {"/dev/console", QFileInfo::exists("/dev/console") ? "/dev/console" : QString(), notSerial},
        // Others' tests open it too: only refused here.
        {"/dev/ptmx", {}, notSerial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(events, 0);
        if (!c.watched.isEmpty())
            ASSERT_GE(::inotify_add_watch(events, QFile::encodeName(c.watched).constData(), IN_OPEN), 0);

        TfmAllReady page;
        page.cbDevice->folders = f;
        page.RefreshDevices();
        TInstalledSetup installed;
        installed.installDir = root + "/opt/orvex";
        installed.readerOn = true;
        installed.readerDevice = c.device;
        page.ShowInstalled(installed);
        page.initializePage();
        page.chbComON->setChecked(false);
        page.chbComON->setChecked(true);
        page.cbDeviceChange();
        EXPECT_FALSE(page.validatePage());
        EXPECT_FALSE(page.ApdComPort1->isOpen());
        EXPECT_EQ(page.cbDevice->device(), c.device);
        EXPECT_TRUE(page.cbDevice->currentText().startsWith(c.device + " (не подходит: " + c.why))
            << page.cbDevice->currentText().toStdString();

        char buffer[4096];
        EXPECT_LE(::read(events, buffer, sizeof buffer), 0) << "the suggestion was opened";
        ::close(events);
    }
    termios t {};
    ASSERT_EQ(::tcgetattr(master, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO) << "the user's terminal keeps its echo";
    EXPECT_TRUE(t.c_lflag & ICANON) << "and its line editing";
    ::close(master);
}
