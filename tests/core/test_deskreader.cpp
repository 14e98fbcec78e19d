#include "MessageBox.h"
#include "Peer.h"
#include "Wait.h"
#include "deskreader.h"
#include "mdi.h"
#include "session.h"
#include "tokencodes.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>

namespace {

// A Parsec frame is 30 characters: the bracketed bytes and the number, then
// the reader's own trailer.
QByteArray parsecFrame(const char* head) { return QByteArray(head).leftJustified(30, ' '); }

struct ReaderTypeScope {
    explicit ReaderTypeScope(int type) : saved(ReaderType) { ReaderType = type; }
    ~ReaderTypeScope() { ReaderType = saved; }
    int saved;
};

} // namespace

TEST(DeskReader, FramesOfEachProtocolGiveTheCodeWithItsCheckByte)
{
    const struct {
        int type;
        std::vector<QByteArray> chunks;
        const char* code; // empty: no code yet
    } cases[] = {
        {drOwn, {"0123456789"}, "01896745230100D4"},
        {drMotorola, {"0123456789AB"}, "01896745230100D4"},
        {drMotorola, {"0123456789ABCD"}, "01896745230100D4"}, // 11 and 12 dropped, the rest unused
        {drParsec, {parsecFrame("[0012AB34] 01234")}, "01D20434AB120084"},
        // Separators and lower-case digits do not count for own frames.
        {drOwn, {"\x02" "01234\r\n", "56789\x03"}, "01896745230100D4"},
        {drOwn, {"0123456789abcdef"}, "01896745230100D4"},
        // Torn: 4 then 8 characters decode from the first ten of the twelve.
        {drOwn, {"0123", "45678912"}, "01896745230100D4"},
        // A chunk that alone holds a frame replaces what was buffered.
        {drOwn, {"FFFF", "0123456789"}, "01896745230100D4"},
        {drOwn, {"01234"}, ""},
        {drNone, {"0123456789"}, ""},
        {7, {"0123456789"}, ""},
    };
    for (const auto& c : cases) {
        TReaderFrames f;
        QString code;
        for (const QByteArray& chunk : c.chunks)
            code = f.feed(c.type, chunk);
        EXPECT_EQ(code, QString::fromLatin1(c.code)) << "type " << c.type << " " << c.chunks.front().toStdString();
        if (!code.isEmpty()) {
            EXPECT_TRUE(IsValidTokenCode(code));
            EXPECT_TRUE(f.ReaderBuffer.isEmpty()) << "emptied after a frame";
        }
    }
}

TEST(DeskReader, AParsecNumberAboveSixteenBitsKeepsItsFirstFourDigits)
{
    // 70000 = 0x11170: "1117" is used.
    TReaderFrames f;
    EXPECT_EQ(f.feed(drParsec, parsecFrame("[00000000] 70000")), TokenCodeWithCrc("01171100000000"));
}

TEST(DeskReader, AGarbledFrameIsDroppedAndTheNextOneIsRead)
{
    TReaderFrames f;
    EXPECT_THROW(f.feed(drParsec, parsecFrame("[00ZZAB34] 01234")), TokenCodeError);
    EXPECT_TRUE(f.ReaderBuffer.isEmpty());
    EXPECT_THROW(f.feed(drParsec, parsecFrame("[0012AB34] 0x1z4")), TokenCodeError);
    // The next frame arrives in pieces, so it is read only if the bad one
    // did not stay in the buffer.
    const QByteArray good = parsecFrame("[0012AB34] 01234");
    EXPECT_EQ(f.feed(drParsec, good.left(15)), "");
    EXPECT_EQ(f.feed(drParsec, good.mid(15)), "01D20434AB120084");
}

TEST(DeskReader, TheSameTokenGivesTheSameCodeInEveryWindow)
{
    TReaderFrames a, b;
    EXPECT_EQ(a.feed(drOwn, "0123456789"), b.feed(drOwn, "0123456789"));
}

TEST(DeskReader, PortNames)
{
    const QString saved = ReaderComDevice;
    ReaderComDevice.clear();
    EXPECT_EQ(ReaderPortName(1), "/dev/ttyS0");
    EXPECT_EQ(ReaderPortName(3), "/dev/ttyS2");
    ReaderComDevice = "/dev/ttyUSB0";
    EXPECT_EQ(ReaderPortName(1), "/dev/ttyUSB0");
    ReaderComDevice = saved;
}

// The reader on a real serial line: a pseudo-terminal pair made by socat,
// frames written to one end and read by the port on the other.
class DeskReaderPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty())
            SKIP_WITHOUT_PEER("socat is not installed");
        ASSERT_TRUE(dir.isValid());
        reader = dir.filePath("reader");
        host = dir.filePath("host");
        socatProc.start(socat, {"pty,raw,echo=0,link=" + reader, "pty,raw,echo=0,link=" + host});
        ASSERT_TRUE(socatProc.waitForStarted(5000));
        for (int i = 0; i < 100 && !(QFile::exists(reader) && QFile::exists(host)); ++i)
            QTest::qWait(20);
        ASSERT_TRUE(QFile::exists(reader) && QFile::exists(host));
        savedDevice = ReaderComDevice;
        ReaderComDevice = reader;
        hostEnd.setFileName(host);
        ASSERT_TRUE(hostEnd.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    }
    void TearDown() override
    {
        hostEnd.close();
        ReaderComDevice = savedDevice;
        if (socatProc.state() != QProcess::NotRunning) {
            socatProc.terminate();
            socatProc.waitForFinished(3000);
        }
    }
    void send(const QByteArray& bytes)
    {
        hostEnd.write(bytes);
        hostEnd.flush();
    }
    // The codes read within the time a reader's frames take to arrive.
    static QStringList codes(QSignalSpy& spy, int expected)
    {
        for (int i = 0; i < 100 && spy.count() < expected; ++i)
            QTest::qWait(20);
        QTest::qWait(100);
        QStringList out;
        for (const auto& args : spy)
            out << args.at(0).toString();
        return out;
    }

    QTemporaryDir dir;
    QString reader, host, savedDevice;
    QProcess socatProc;
    QFile hostEnd;
};

TEST_F(DeskReaderPort, FramesOfEveryKindArriveAsCodesAndGarbageNeverBlocksTheReader)
{
    const struct {
        int type;
        QList<QByteArray> sent;
        QStringList codes;
    } cases[] = {
        {drOwn, {"\x02" "0123456789\r\n"}, {"01896745230100D4"}},
        {drMotorola, {"0123456789AB\r\n"}, {"01896745230100D4"}},
        {drParsec, {parsecFrame("[0012AB34] 01234")}, {"01D20434AB120084"}},
        // A torn frame completed by the next characters.
        {drOwn, {"01234", "56789"}, {"01896745230100D4"}},
        // Random bytes, then a garbled Parsec frame, then a good one.
        {drParsec, {QByteArray("\xff\x00\x13\x11garbage", 11).leftJustified(30, '#'), parsecFrame("[0012AB34] 01234")},
         {"01D20434AB120084"}},
    };
    for (const auto& c : cases) {
        ReaderTypeScope type(c.type);
        TDeskReader port;
        ASSERT_TRUE(port.open(1)) << port.errorString().toStdString();
        QSignalSpy spy(&port, &TDeskReader::codeRead);
        for (const QByteArray& bytes : c.sent) {
            send(bytes);
            QTest::qWait(60);
        }
        EXPECT_EQ(codes(spy, int(c.codes.size())), c.codes) << "type " << c.type;
    }
}

TEST_F(DeskReaderPort, AClosedPortReadsNothingAndAnIgnoringWindowGetsNoCode)
{
    ReaderTypeScope type(drOwn);
    TDeskReader port;
    ASSERT_TRUE(port.open(1));
    QSignalSpy spy(&port, &TDeskReader::codeRead);
    QSignalSpy chunks(&port, &TDeskReader::chunkProcessed);
    port.setAccepting(false);
    send("0123456789");
    for (int i = 0; i < 50 && chunks.isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_FALSE(chunks.isEmpty()) << "the data was read";
    EXPECT_TRUE(spy.isEmpty()) << "but gave no code";
    port.setAccepting(true);

    port.close();
    EXPECT_FALSE(port.isOpen());
    send("0123456789");
    QTest::qWait(200);
    EXPECT_TRUE(spy.isEmpty());
    // Closed, the port is free for the next window that opens it.
    TDeskReader other;
    EXPECT_TRUE(other.open(1)) << other.errorString().toStdString();
}

namespace {

// The processor time this process has used, user and system.
double processSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST_F(DeskReaderPort, AReaderThatGoesAwayIsClosedToldOnceAndOpenedWhenItIsBack)
{
    ReaderTypeScope type(drOwn);
    TfmMDI mainWindow;
    TDeskReader port;
    ASSERT_TRUE(port.open(1));
    QSignalSpy lost(&port, &TDeskReader::portLost);
    QSignalSpy restored(&port, &TDeskReader::portRestored);
    QSignalSpy spy(&port, &TDeskReader::codeRead);

    // The line hangs up: both ends of the pair go with socat.
    hostEnd.close();
    socatProc.terminate();
    ASSERT_TRUE(socatProc.waitForFinished(3000));
    ASSERT_TRUE(waitFor([&] { return !lost.isEmpty(); }, 3000)) << "the failed port went unnoticed";
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.reconnecting());
    EXPECT_TRUE(port.errorString().startsWith(reader)) << port.errorString().toStdString();
    EXPECT_EQ(mainWindow.statusText->text(), "Считыватель " + reader + " отключен, ожидается его подключение.");

    // Waiting costs next to nothing, and the operator is told only once.
    mainWindow.statusText->clear();
    const double before = processSeconds();
    QTest::qWait(1000);
    const double used = processSeconds() - before;
    EXPECT_LT(used, 0.1) << "processor seconds in one second of waiting";
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(mainWindow.statusText->text().isEmpty());
    // An editor activated meanwhile leaves the port to its retries.
    ReaderComOn = true;
    QStringList messages;
    SetMessageResponder([&](const MessageRequest& r) {
        messages << r.text;
        return QMessageBox::Ok;
    });
    OpenEditorReader(&port);
    SetMessageResponder(nullptr);
    ReaderComOn = false;
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(port.reconnecting());

    // The device is back under the same name: opened again and read.
    socatProc.start(QStandardPaths::findExecutable("socat"),
                    {"pty,raw,echo=0,link=" + reader, "pty,raw,echo=0,link=" + host});
    ASSERT_TRUE(socatProc.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return !restored.isEmpty(); }, 5000 + TDeskReader::ReconnectInterval));
    EXPECT_TRUE(port.isOpen());
    EXPECT_FALSE(port.reconnecting());
    EXPECT_TRUE(port.errorString().isEmpty());
    EXPECT_EQ(mainWindow.statusText->text(), "Считыватель " + reader + " снова подключен.");
    hostEnd.setFileName(host);
    ASSERT_TRUE(hostEnd.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    send("0123456789");
    EXPECT_EQ(codes(spy, 1), QStringList{"01896745230100D4"});

    // Closed by its window, a lost port is no longer waited for.
    port.close();
    EXPECT_FALSE(port.reconnecting());
}

TEST(DeskReader, APortThatCannotBeOpenedSaysWhy)
{
    const QString saved = ReaderComDevice;
    ReaderComDevice = "/nonexistent/ttyX";
    TDeskReader port;
    EXPECT_FALSE(port.open(1));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.errorString().contains("/nonexistent/ttyX"));
    ReaderComDevice = saved;
}
