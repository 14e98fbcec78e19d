/*
 * Tests the picture functions on plain bytes first (kind, placement, file and blob loading), then
 * the TMyDBImage control bound to a dataset. In the Photos fixture store() commits rows before the
 * dataset opens, the control shows the current row, and UpdateData() sends an edit through the
 * dataset's write transaction. That transaction has to be committed before stored() can read the
 * result. Messages raised on the way are collected in a list instead of being shown. Several tests
 * share the application clipboard, so each one sets the content it needs.
 */
#include "MessageBox.h"
#include "MyDBImage.h"
#include "TestDb.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A picture whose left half is blue and right half red, so a single pixel tells which side was
// drawn where. The split is at w / 2: a width of 30 is blue for x 0 to 14.
QImage sample(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::blue);
    return img;
}

// Runs the image through Qt's own writer, so it serves only formats Qt can write. A failed save is
// recorded as a test failure, but the bytes are still returned.
QByteArray encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format)) << format;
    return bytes;
}

// Qt reads GIF but does not write it: a 1 x 1 GIF with a red pixel, a
// two-colour table and the three LZW codes clear, 0, end.
QByteArray redGif()
{
    return QByteArray::fromHex("474946383961" // GIF89a
                               "01000100" "800000" // 1 x 1, global table of 2 colours
                               "ff0000" "000000"
                               "2c" "00000000" "01000100" "00" // image descriptor
                               "02" "02" "4401" "00" // LZW minimum code size 2, one block
                               "3b");
}

// A GIF of w x h pixels in horizontal stripes of 256 colours. Every pixel is
// its own 9-bit code, with a clear code before the table would grow, so no
// LZW compressor is needed.
QByteArray stripedGif(int w, int h)
{
    QByteArray gif("GIF89a");
    // Appends a 16-bit number low byte first, the byte order GIF uses.
    const auto word = [&gif](int v) { gif += char(v & 0xFF), gif += char(v >> 8); };
    word(w);
    word(h);
    gif += char(0xF7), gif += '\0', gif += '\0';
    // The entry for index i is (i, 255 - i, i / 2), so no two stripes within 256 rows share a
    // colour.
    for (int i = 0; i < 256; ++i)
        gif += char(i), gif += char(255 - i), gif += char(i / 2);
    gif += ',';
    word(0), word(0), word(w), word(h);
    gif += '\0', gif += char(8);
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    // Packs 9-bit codes low bit first. Fewer than 8 bits are left over between calls, so at most
    // 16 are ever held. The first code, 256, gives the byte 0 and leaves a single 1 bit, which
    // becomes the lowest bit of the next byte.
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            packed += char(bits & 0xFF);
    };
    // After a clear code the decoder adds one table entry for each code but the first, starting at
    // 258. 250 pixels therefore fill entries 258 to 506, below the 512 at which codes would widen
    // to 10 bits. Raising the 250 much further would break the fixed 9-bit packing.
    for (int i = 0; i < w * h; ++i) {
        if (i % 250 == 0)
            put(256);
        put((i / w) % 256);
    }
    // The end code comes last, and whatever bits remain are padded with zeros to a full byte;
    // without that flush the end code would be cut.
    put(257);
    if (count > 0)
        packed += char(bits & 0xFF);
    // GIF data travels in blocks with a one-byte length, so none can exceed 255 bytes. For 64 x 48
    // there are 3072 pixels, 13 clear codes and one end code: 3086 codes of 9 bits, or 3472 bytes,
    // in 13 full blocks and one of 157.
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        gif += char(block.size()) + block;
    }
    // The length is given explicitly because the literal starts with a zero byte (the empty block
    // that ends the data) and would otherwise count as empty.
    return gif + QByteArray("\0;", 2);
}

// A JPEG whose header says width x height, its data that of a small one.
QByteArray jpegSaying(QByteArray jpeg, int width, int height)
{
    // Finds the baseline frame header. After the two marker bytes come a two-byte length and one
    // byte of precision, so the height is at offset 5 and the width at offset 7, both high byte
    // first. A width of 30000 is written as 0x75, 0x30. The array is taken by value, so the
    // caller's picture stays intact.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    EXPECT_GT(sof, 0) << "a baseline JPEG";
    jpeg[sof + 5] = char(height >> 8), jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8), jpeg[sof + 8] = char(width);
    return jpeg;
}

// Pictures in photoes, browsed by a dataset that writes edits back.
struct Photos : ::testing::Test {
    // The order of these members matters: they are destroyed from the last to the first, so the
    // dataset goes before its transactions, those before the connection, and the database file is
    // removed last.
    TestDb file;
    std::unique_ptr<dbkit::Database> db = file.connect();
    dbkit::Transaction trRead{*db, dbkit::Transaction::ReadCommittedRead};
    dbkit::Transaction trWrite{*db, dbkit::Transaction::ReadCommittedWrite};
    dbkit::DataSet ds{*db, trRead};
    QStringList messages;

    void SetUp() override
    {
        // The responder captures this fixture, so TearDown() has to take it away again before the
        // fixture is destroyed.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            return QMessageBox::Ok;
        });
        // Sorted by key, so with ids stored from 1 upwards row n of the dataset is photo n + 1.
        ds.setSelectSql("select photo_id, photo from photoes where photo_id>0 order by photo_id");
        ds.setUpdateSql("update photoes set photo=:photo where photo_id=:old_photo_id");
        ds.setUpdateTransaction(&trWrite);
    }
    void TearDown() override { SetMessageResponder(nullptr); }

    void store(int id, const QByteArray& bytes)
    {
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("id", id);
        // A null QByteArray is stored as SQL NULL; an empty but non-null one would go in as an
        // empty blob.
        p.set("photo", bytes.isNull() ? QVariant() : QVariant(bytes));
        dbkit::execSql(*db, tr, "insert into photoes (photo_id, photo) values (:id, :photo)", p);
        tr.commit();
    }
    // Reads in a new transaction, so it sees what was committed and not what the control merely
    // shows or has pending in trWrite.
    QVariant stored(int id)
    {
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
        dbkit::Params p;
        p.set("id", id);
        return dbkit::selectValue(*db, tr, "select photo from photoes where photo_id=:id", p);
    }
};

// Delivers the key straight to the widget and returns once it is handled, so the control needs
// neither to be visible nor to have the focus.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(PictureKinds, TheReaderKnowsTheThreeFormats)
{
    // Formats can come from Qt plugins. Where one is absent, this test says so plainly, while the
    // others would fail with less obvious decoding errors.
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* f : {"bmp", "gif", "jpeg"})
        EXPECT_TRUE(formats.contains(f)) << f;
}

TEST(PictureKinds, RecognisedByTheirFirstBytes)
{
    // The JPEG rows pass their length because they end in a zero byte: taken as a C string, the
    // data would stop at three bytes.
    struct {
        QByteArray data;
        TPictureKind kind;
    } cases[] = {
        {"BM\x01\x02", TPictureKind::Bitmap},
        {"GIF8", TPictureKind::Gif},
        {"GIF", TPictureKind::None}, // three bytes are too few
        {QByteArray("\xFF\xD8\xFF\x00", 4), TPictureKind::Jpeg},
        {QByteArray("\xFF\xD8\xFE\x00", 4), TPictureKind::None},
        {"\x89PNG\r\n", TPictureKind::None},
        {"Hello, world", TPictureKind::None},
        {"", TPictureKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureKind(c.data), c.kind) << c.data.toHex().toStdString();
}

TEST(PictureKinds, ProportionalPlacement)
{
    struct {
        QRect client;
        QSize picture;
        QRect drawn;
    } cases[] = {
        {{0, 0, 105, 105}, {300, 400}, {13, 0, 78, 105}},  // portrait: full height, 78.75 cut to 78
        {{0, 0, 105, 105}, {400, 300}, {0, 13, 105, 78}},  // landscape: full width
        {{2, 3, 100, 50}, {100, 50}, {2, 3, 100, 50}},     // same shape fills it
        {{0, 0, 105, 105}, {300, 0}, {0, 0, 105, 105}},    // no height: the whole area
    };
    // With a 78-pixel side in 105, 27 pixels are left over; halving cuts 13.5 to 13, so the odd
    // pixel falls on the far side. The third row shows that the area's own origin is added, and
    // the last that a zero height never reaches a division.
    for (const auto& c : cases)
        EXPECT_EQ(ProportionalRect(c.client, c.picture), c.drawn);
}

TEST(PictureKinds, AFileThatIsNoPictureIsRefusedWithAMessage)
{
    const QString text = writeTempFile("notes.txt", "Это не фотография, а текст.\n");
    try {
        ReadPictureFile(text, 1 << 20);
        FAIL() << "a text file was taken for a picture";
    } catch (const TPictureError& e) {
        EXPECT_TRUE(e.message().contains("notes.txt"));
        EXPECT_TRUE(e.message().contains("BMP, GIF или JPEG"));
    }
    const QByteArray jpeg = encoded(sample(8, 6), "JPEG");
    EXPECT_EQ(ReadPictureFile(writeTempFile("photo.jpg", jpeg), 1 << 20), jpeg) << "a picture is stored as it came";
    // The first 40 bytes still begin like a JPEG, so the kind is recognised and the refusal has to
    // come from examining the content.
    EXPECT_THROW(ReadPictureFile(writeTempFile("cut.jpg", jpeg.left(40)), 1 << 20), TPictureError) << "a damaged JPEG";
    EXPECT_THROW(ReadPictureFile(testTempDir() + "/missing.bmp", 1 << 20), TPictureError);
}

TEST(PictureKinds, APictureCutShortIsDamagedAndAnOversizedOneIsTooLarge)
{
    const QImage striped = [] {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // The hue reaches 44 * 7 = 308 at the last stripe, still inside the range fromHsv accepts.
        for (int y = 0; y < img.height(); y += 4)
            p.fillRect(0, y, img.width(), 2, QColor::fromHsv(y * 7, 200, 200));
        return img;
    }();
    const struct {
        TPictureKind kind;
        QByteArray whole;
    } pictures[] = {
        {TPictureKind::Jpeg, encoded(striped, "JPEG")},
        {TPictureKind::Bitmap, encoded(striped, "BMP")},
        {TPictureKind::Gif, stripedGif(64, 48)},
    };
    // Returns the error that loading raised, or nothing when the bytes loaded. It also checks for
    // each failure that the output image stayed null, so no half-decoded picture reaches a caller.
    const auto failure = [](const QByteArray& bytes) -> std::optional<TPictureError> {
        QImage image;
        try {
            LoadBlobPicture(bytes, image);
        } catch (const TPictureError& e) {
            EXPECT_TRUE(image.isNull());
            return e;
        }
        return std::nullopt;
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.whole.left(3).toStdString());
        QImage image;
        TPictureKind kind;
        ASSERT_TRUE(LoadBlobPicture(p.whole, image, &kind));
        EXPECT_EQ(kind, p.kind);
        EXPECT_EQ(image.size(), QSize(64, 48));
        // Cut anywhere after the header: the decoders would paint the rest.
        for (const qsizetype cut : {p.whole.size() / 2, p.whole.size() * 9 / 10, p.whole.size() - 3}) {
            // The last cut is the narrowest: for the GIF it takes the trailer, the empty closing
            // block and the data byte with the rest of the end code; for the JPEG, the end marker
            // and one byte before it.
            const auto e = failure(p.whole.left(cut));
            ASSERT_TRUE(e) << "cut at " << cut << " of " << p.whole.size();
            EXPECT_TRUE(e->message().contains("повреждено")) << e->message().toStdString();
            EXPECT_FALSE(e->tooLarge());
        }
        // The same check guards the way in: a file cut in half is refused when it is read, before
        // it could be stored.
        EXPECT_THROW(ReadPictureFile(writeTempFile("cut", p.whole.left(p.whole.size() / 2)), 1 << 20), TPictureError);
    }
    // Bytes after the end of a JPEG, and a GIF without its trailer, hold
    // the whole picture.
    EXPECT_FALSE(failure(pictures[0].whole + QByteArray(100, '\0')));
    // Only the one-byte trailer is gone here; the end code and the closing block are still
    // present, unlike in the three-byte cut above.
    EXPECT_FALSE(failure(pictures[2].whole.chopped(1)));

    // A small file of a picture too large to decode.
    const auto e = failure(jpegSaying(pictures[0].whole, 30000, 20000));
    // The claimed size is 600 million pixels, about 2.4 GB at four bytes each, while the file
    // stays small. The limit therefore has to act on the size in the header, and tooLarge() tells
    // this case from damage.
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->tooLarge());
    EXPECT_EQ(e->message(), "Изображение JPEG слишком большое (30000 × 20000 точек) и не может быть показано");
}

TEST_F(Photos, ShowsBmpGifAndJpegFromTheDatabase)
{
    store(1, encoded(sample(30, 40), "BMP"));
    store(2, redGif());
    store(3, encoded(sample(16, 8), "JPEG"));
    store(4, "plain text, not a picture");
    store(5, QByteArray());
    // One byte short of what recognition needs, so it counts as no picture, like the text and the
    // NULL before it.
    store(6, "GIF");
    ds.open();

    TMyDBImage image;
    image.setDataField("photo");
    image.setDataSource(&ds);
    struct {
        TPictureKind kind;
        QSize size;
    } rows[] = {
        {TPictureKind::Bitmap, {30, 40}}, {TPictureKind::Gif, {1, 1}},  {TPictureKind::Jpeg, {16, 8}},
        {TPictureKind::None, {0, 0}},     {TPictureKind::None, {0, 0}}, {TPictureKind::None, {0, 0}},
    };
    for (int row = 0; row < 6; ++row) {
        ds.setCurrentRow(row);
        EXPECT_EQ(image.pictureKind(), rows[row].kind) << "row " << row;
        EXPECT_EQ(image.picture().size(), rows[row].size) << "row " << row;
        // Loaded means that the field has been looked at, so it holds for the rows without a
        // picture too. Moving between rows must not count as an edit either.
        EXPECT_TRUE(image.pictureLoaded());
        EXPECT_FALSE(image.modified());
    }
    ds.setCurrentRow(1);
    EXPECT_EQ(image.picture().pixelColor(0, 0), QColor(Qt::red));
    ds.setCurrentRow(0);
    EXPECT_EQ(image.picture().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_TRUE(messages.isEmpty()) << "an unknown blob is no picture, not an error";
}

TEST_F(Photos, ADamagedPictureIsReportedAndShowsNothing)
{
    // Just enough bytes to be recognised as a JPEG, with nothing in them to decode.
    store(1, QByteArray("\xFF\xD8\xFF\x00", 4));
    ds.open();
    TMyDBImage image;
    // Switched off before binding, so that attaching the dataset does not load the picture and the
    // explicit call below is the first attempt.
    image.setAutoDisplay(false);
    image.setDataField("photo");
    image.setDataSource(&ds);
    EXPECT_THROW(image.LoadFieldPicture(), TPictureError) << "handed to the JPEG decoder, which fails";
    EXPECT_TRUE(image.picture().isNull());

    image.setAutoDisplay(true);
    // Exactly one message: the direct call above threw to its caller and reported nothing, and
    // switching automatic display on made the second attempt.
    ASSERT_EQ(messages.size(), 1) << "a load the operator did not call directly ends in a message";
    EXPECT_TRUE(messages[0].contains("JPEG"));
}

TEST_F(Photos, WithoutAutoDisplayThePictureWaitsForEnterOrADoubleClick)
{
    // The two sizes differ, so the size alone shows which record's picture was loaded.
    store(1, encoded(sample(10, 10), "BMP"));
    store(2, encoded(sample(12, 12), "BMP"));
    ds.open();
    TMyDBImage image;
    image.setAutoDisplay(false);
    image.setDataField("photo");
    image.setDataSource(&ds);
    EXPECT_FALSE(image.pictureLoaded());
    EXPECT_TRUE(image.picture().isNull());
    press(&image, Qt::Key_Return);
    EXPECT_EQ(image.picture().size(), QSize(10, 10));

    ds.setCurrentRow(1);
    EXPECT_TRUE(image.picture().isNull()) << "a new record drops the old picture";
    // Built by hand and sent as one event, so no preceding single click takes part in the result.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&image, &dbl);
    EXPECT_EQ(image.picture().size(), QSize(12, 12));
}

TEST_F(Photos, OnlyAReplacedPictureIsWrittenBackAsABitmap)
{
    const QByteArray jpeg = encoded(sample(16, 8), "JPEG");
    store(1, jpeg);
    store(2, encoded(sample(4, 4), "BMP"));
    ds.open();
    TMyDBImage image;
    image.setDataField("photo");
    image.setDataSource(&ds);

    // Showing a JPEG and leaving it alone keeps the stored bytes.
    image.UpdateData();
    trWrite.commit();
    // Compared byte for byte: writing the displayed picture back would have turned the JPEG into a
    // bitmap.
    EXPECT_EQ(stored(1).toByteArray(), jpeg);

    // The clipboard holds only text: nothing changes.
    QApplication::clipboard()->setText("не картинка");
    press(&image, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(image.modified());
    EXPECT_EQ(image.pictureKind(), TPictureKind::Jpeg);

    QApplication::clipboard()->setImage(sample(6, 3));
    press(&image, Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_TRUE(image.modified());
    EXPECT_EQ(image.picture().size(), QSize(6, 3));
    image.UpdateData();
    // Without this commit stored() would still read the old JPEG, since it uses a transaction of
    // its own.
    trWrite.commit();
    const QByteArray written = stored(1).toByteArray();
    EXPECT_EQ(PictureKind(written), TPictureKind::Bitmap);
    EXPECT_EQ(QImage::fromData(written, "BMP").size(), QSize(6, 3));

    // Cutting empties the field.
    ds.setCurrentRow(1);
    // The clipboard still holds the 6 x 3 picture at this point, so finding 4 x 4 there afterwards
    // proves that the cut put it there.
    press(&image, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(image.picture().isNull());
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(4, 4)) << "cut copies first";
    image.UpdateData();
    trWrite.commit();
    EXPECT_TRUE(stored(2).isNull());
}

TEST_F(Photos, EscapeDropsAnEdit)
{
    store(1, encoded(sample(4, 4), "BMP"));
    ds.open();
    TMyDBImage image;
    image.setDataField("photo");
    image.setDataSource(&ds);
    image.setPicture(sample(9, 9));
    EXPECT_TRUE(image.modified());
    // Escape goes back to the field's own 4 x 4 picture and does not merely clear the modified
    // mark.
    press(&image, Qt::Key_Escape);
    EXPECT_FALSE(image.modified());
    EXPECT_EQ(image.picture().size(), QSize(4, 4));
}

TEST_F(Photos, AReadOnlyControlTakesNoPaste)
{
    store(1, encoded(sample(4, 4), "BMP"));
    ds.open();
    TMyDBImage image;
    image.setReadOnly(true);
    image.setDataField("photo");
    image.setDataSource(&ds);
    // A real picture is on the clipboard, so a paste would have something to take. Both methods
    // are called directly, which shows that the refusal does not depend on the key handling.
    QApplication::clipboard()->setImage(sample(6, 3));
    image.PastePicture();
    image.CutPicture();
    EXPECT_FALSE(image.modified());
    EXPECT_EQ(image.picture().size(), QSize(4, 4));
}

TEST(PictureKinds, APortraitIsDrawnProportionallyOrTheTextShows)
{
    TMyDBImage image;
    // Without a border the drawing area is the full 105 x 105, which the pixel positions below
    // rely on.
    image.setBorderStyle(TMyDBImage::bsNone);
    image.resize(105, 105);
    image.setTextIfEmpty("(нет фото)");
    const QColor background = image.palette().color(QPalette::Base);

    const QImage empty = image.grab().toImage();
    bool textDrawn = false;
    // Looks for any pixel on the middle line that differs from the background, so the check does
    // not depend on the font or on the exact place of the letters.
    for (int x = 20; x < 85 && !textDrawn; ++x)
        textDrawn = empty.pixelColor(x, 52) != background;
    EXPECT_TRUE(textDrawn) << "the empty text runs across the middle";

    image.setStretch(true);
    // The picture is drawn 78 wide from x = 13 to 90, with the colours meeting near x = 52. So 5
    // and 100 lie outside it, 20 is in the blue half and 85 in the red.
    image.setPicture(sample(300, 400)); // left half blue, right half red
    const QImage shot = image.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 50), background) << "left of the 78-pixel picture";
    EXPECT_EQ(shot.pixelColor(100, 50), background) << "right of it";
    EXPECT_EQ(shot.pixelColor(20, 50), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(85, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(80, 1), QColor(Qt::red)) << "full height";
    EXPECT_EQ(shot.pixelColor(80, 103), QColor(Qt::red));
}

// A photo far larger than the control shows whole, scaled down with its
// proportions, in a control left as the windows create it: a red frame
// round a white middle, so a cut-out of the middle would show no red.
TEST(PictureKinds, ALargePhotoIsScaledDownWholeIntoItsArea)
{
    QImage photo(1200, 1600, QImage::Format_RGB32);
    photo.fill(Qt::red);
    // The painter is a temporary and ends with this statement, so the photo is no longer being
    // painted on when it is used below.
    QPainter(&photo).fillRect(QRect(150, 150, 900, 1300), Qt::white);
    TMyDBImage image;
    image.setBorderStyle(TMyDBImage::bsNone);
    image.resize(150, 180);
    image.setPicture(photo);
    const QColor background = image.palette().color(QPalette::Base);
    const QImage shot = image.grab().toImage();
    // 135 x 180 in the middle: from x 7 to 142.
    EXPECT_EQ(shot.pixelColor(3, 90), background) << "beside the picture";
    EXPECT_EQ(shot.pixelColor(146, 90), background);
    EXPECT_EQ(shot.pixelColor(10, 90), QColor(Qt::red)) << "its left edge";
    EXPECT_EQ(shot.pixelColor(139, 90), QColor(Qt::red)) << "its right edge";
    EXPECT_EQ(shot.pixelColor(75, 3), QColor(Qt::red)) << "its top";
    EXPECT_EQ(shot.pixelColor(75, 176), QColor(Qt::red)) << "its bottom";
    EXPECT_EQ(shot.pixelColor(75, 90), QColor(Qt::white));

    // A photo smaller than the area keeps its size in the middle.
    QImage small(50, 60, QImage::Format_RGB32);
    small.fill(Qt::blue);
    image.setPicture(small);
    const QImage smallShot = image.grab().toImage();
    // Unscaled, the photo covers x 50 to 99 and y 60 to 119. Enlarged to fit, it would be exactly
    // 150 x 180 and the point at y = 30 would be blue.
    EXPECT_EQ(smallShot.pixelColor(75, 90), QColor(Qt::blue));
    EXPECT_EQ(smallShot.pixelColor(75, 30), background) << "not enlarged";
}
