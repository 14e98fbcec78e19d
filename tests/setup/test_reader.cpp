// The reader page's live test on a real serial line: a socat pty pair, the
// page at one end, the "reader" writing frames at the other.
#include "Peer.h"
#include "SetupFixture.h"
#include "StopProcess.h"
#include "Wait.h"
#include "allready.h"
#include "setupstate.h"

#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>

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
    // False when socat is missing or gives no pair.
    bool startPair()
    {
        if (QStandardPaths::findExecutable("socat").isEmpty())
            return false;
        socat.setProcessChannelMode(QProcess::MergedChannels);
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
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
    if (!startPair())
        SKIP_WITHOUT_PEER("socat gives no pty pair here");
    TfmAllReady page;
    page.PortDevice = pageEnd;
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
