// The image store as an operator fills and prunes it: the three lists of
// the manager, pictures from a file, the clipboard, the webcam and a
// scanner (SANE's test backend), and the deletes that ask, log and either
// complete or leave everything as it was.
#include "ModalRunner.h"
#include "NotFiles.h"
#include "SessionFixture.h"

#include "DataSet.h"
#include "MyDBImage.h"
#include "Peer.h"
#include "Transaction.h"
#include "formactions.h"
#include "picturedata.h"
#include "personnel.h"
#include "photoes.h"
#include "registry.h"
#include "scanner.h"
#include "webcam.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QToolButton>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// The picture is encoded in memory through a buffer over the byte array, so no file is needed and
// the caller has the exact bytes to compare with.
QByteArray jpegBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "JPG");
    return bytes;
}

// Bytes that cannot be decoded give a null image, whose size then fails the caller's comparison.
QImage decoded(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// Pictures 1 to 6: 1 Петров's (user 102), 2 controller 7's, 3 firm 1's
// logo, 4 an earlier version of user 101, 5 nobody's, 6 an earlier version
// of controller 8.
struct Images : SessionFixture {
    QList<bool> answers; // for the questions in turn; Yes when none is left

    // Six pictures get fixed ids, and their owners are attached afterwards. The generator is moved
    // to 100 so that pictures added by the program are numbered from 101 and never meet the fixed
    // ones; the tests rely on this when they take max(photo_id) as the newest picture.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        QStringList sql;
        for (int id = 1; id <= 6; ++id)
            sql << QString("insert into photoes (photo_id, oper_id) values (%1, 1)").arg(id);
        sql << "update users set photo_id=1 where user_id=102"
            << "update controllers set photo_id=2 where ctrl_id=7"
            << "update firms set photo_id=3 where firm_id=1"
            << "insert into users_h (user_id_num, user_id, user_fam, photo_id) values (9001, 101, 'Прежний', 4)"
            << "insert into controllers_h (ctrl_id_num, ctrl_id, photo_id) values (9001, 8, 6)"
            << "set generator photo_id_gen to 100";
        exec(sql);
        // The bytes go in as a parameter, since they cannot be written into the SQL text. The
        // condition photo_id>0 leaves out the placeholder row 0, which every count of the table
        // includes.
        dbkit::Params p;
        p.set("photo", jpegBytes(40, 30));
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(dm->IBDB, tr, "update photoes set photo=:photo where photo_id>0", p);
        tr.commit();
        // The responder replaces message boxes. Every text lands in messages, and questions are
        // kept in questions as well, so a test that asks first finds its error message last. An
        // answer is taken from the list only while there is one; after that each question gets
        // Yes.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            questions << r.text;
            const bool yes = answers.isEmpty() || answers.takeFirst();
            return yes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    // The runner goes first because it may hold references to locals of a test that has already
    // ended. The windows are deleted before the base fixture is torn down, as their datasets use
    // its database. The clipboard is shared by the whole process and would otherwise carry a
    // picture into the next test.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        ClearRegistry();
        if (fmPhoto) {
            fmPhoto->close();
            delete fmPhoto;
        }
        // Most tests never open the webcam window; deleting a null pointer does nothing.
        delete fmWebCam;
        QApplication::clipboard()->clear();
        SessionFixture::TearDown();
    }

    // Showing the window does not always activate it in a test run, and it is the activation that
    // opens the list. It is therefore called by hand, but only when the dataset is still closed,
    // so that it does not run twice.
    TfmPhoto* openManager()
    {
        ShowPhotoForm();
        EXPECT_TRUE(fmPhoto);
        if (fmPhoto && !fmPhoto->quPhoto->isOpen())
            fmPhoto->FormActivate();
        return fmPhoto;
    }

    // The ids come from the dataset behind the panels and are sorted, so the tests do not depend
    // on the display order.
    static QList<int> shownIds(TfmPhoto* form)
    {
        QList<int> ids;
        for (int r = 0; r < form->quPhoto->rowCount(); ++r)
            ids << form->quPhoto->value(r, "photo_id").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QByteArray stored(int id) { return value(QString("select photo from photoes where photo_id=%1").arg(id)).toByteArray(); }
    // The placeholder row 0 is counted too, so the fixture starts with 7 and not 6.
    int pictures() { return count("photoes"); }
};

TEST_F(Images, TheThreeListsShowWhoOwnsAPicture)
{
    TfmPhoto* form = openManager();
    // Owned: an employee's or a controller's (by name); a firm's logo and the
    // history versions count as nobody's in these lists.
    EXPECT_TRUE(form->RzRadioButton1->isChecked());
    EXPECT_EQ(shownIds(form), (QList<int>{1, 2}));
    // The caption is worded differently on opening than after a switch between lists, so it is
    // checked here before the first click.
    EXPECT_EQ(form->laCount->text(), "Всего изображений: 2");
    // The owned list and the unowned one add up to the full one, 2 + 4 = 6, and the placeholder is
    // in none of them. The button checked at the start comes last, so that it is clicked from the
    // unchecked state.
    const struct {
        QRadioButton* button;
        QList<int> ids;
        QString count;
    } cases[] = {{form->rbAllTime, {1, 2, 3, 4, 5, 6}, "Число изображений: 6"},
                 {form->RzRadioButton2, {3, 4, 5, 6}, "Число изображений: 4"},
                 {form->RzRadioButton1, {1, 2}, "Число изображений: 2"}};
    for (const auto& c : cases) {
        c.button->click();
        EXPECT_EQ(shownIds(form), c.ids) << c.button->text().toStdString();
        EXPECT_EQ(form->laCount->text(), c.count);
    }
    // The panels carry the owner's name and, once read, the picture.
    form->rbAllTime->click();
    const QModelIndex first = form->model->indexOfPhoto(1);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.data().toString(), "Петров");
    EXPECT_EQ(form->model->indexOfPhoto(2).data().toString(), "Вход 7");
    form->thumbs->setWanted({});
    // The first request finds no picture yet and only sets the reading going. After waitIdle the
    // same request returns the finished thumbnail, which is why data is called twice.
    form->model->data(first, Qt::DecorationRole);
    form->thumbs->waitIdle();
    const QImage thumb = form->model->data(first, Qt::DecorationRole).value<QImage>();
    EXPECT_FALSE(thumb.isNull());
    EXPECT_LE(thumb.width(), TfmPhoto::PanelWidth);
}

TEST_F(Images, APictureFileKeepsItsOwnBytesUpToTheSizeLimit)
{
    TfmPhoto* form = openManager();
    form->rbAllTime->click();
    QTemporaryDir dir;
    const QByteArray jpeg = jpegBytes(64, 48);
    // A JPEG decodes with anything after its end: pad it to the sizes around
    // the limit.
    const struct {
        // The limit itself is still accepted and one byte more is refused, so the three sizes pin
        // down both sides of the boundary.
        qint64 size;
        bool accepted;
    } cases[] = {{jpeg.size(), true}, {MaxPhotoFileSize, true}, {MaxPhotoFileSize + 1, false}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("p%1.jpg").arg(c.size));
        QByteArray bytes = jpeg;
        // The first case has nothing to pad, since its size is that of the JPEG itself.
        bytes.append(QByteArray(c.size - jpeg.size(), '\0'));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file must be closed before the form reads it; otherwise buffered bytes could be
        // missing.
        f.close();
        messages.clear();
        const int before = pictures();
        EXPECT_EQ(form->AddPhotoFile(path), c.accepted) << c.size;
        if (c.accepted) {
            const int id = value("select max(photo_id) from photoes").toInt();
            // The comparison includes the padding, so it fails if the picture is decoded and
            // encoded again on its way to the store.
            EXPECT_EQ(stored(id), bytes) << c.size;
            EXPECT_EQ(value(QString("select oper_id from photoes where photo_id=%1").arg(id)).toInt(), 1);
            EXPECT_EQ(form->CurrentPhotoId(), id);
            EXPECT_EQ(pictures(), before + 1);
        } else {
            EXPECT_EQ(messages, QStringList{"Размер файла слишком велик."});
            EXPECT_EQ(pictures(), before);
        }
    }
    // Not a picture at all, cut short, or a picture the program cannot
    // decode for its size (a small file saying 30000 x 30000 points).
    QByteArray huge = jpeg;
    // FF C0 opens the JPEG frame header. After the two marker bytes come two of length and one of
    // precision, so height and width start at offset 5 and take two bytes each. Hexadecimal 7530
    // is 30000, written for both. The replacement is as long as what it replaces, so the file
    // stays small while claiming a huge picture.
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    huge.replace(sof + 5, 4, QByteArray::fromHex("75307530"));
    // The halved file still has a valid beginning, so it shows that a recognised header is not
    // enough. The oversized one gets its own message with the dimensions instead of the general
    // one.
    const struct {
        QByteArray bytes;
        QString message;
    } refused[] = {
        {"not a picture", "Формат не поддерживается"},
        {jpeg.left(jpeg.size() / 2), "Формат не поддерживается"},
        {huge, "Изображение JPEG слишком большое (30000 × 30000 точек) и не может быть показано"},
    };
    for (const auto& r : refused) {
        const QString path = dir.filePath("refused.jpg");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(r.bytes);
        f.close();
        messages.clear();
        const int before = pictures();
        EXPECT_FALSE(form->AddPhotoFile(path));
        EXPECT_EQ(messages, QStringList{r.message});
        EXPECT_EQ(pictures(), before);
    }
}

TEST_F(Images, APictureFromWhatIsNoFileIsRefusedAtOnce)
{
    TfmPhoto* form = openManager();
    form->rbAllTime->click();
    QTemporaryDir dir;
    // The helper has to deliver all four kinds of object; the size check keeps a missing one from
    // quietly shrinking the test.
    const auto things = MakeNotFiles(dir.path(), ".jpg");
    ASSERT_EQ(things.size(), 4u);
    // This is declared after the directory and the list, so it is destroyed before either of them.
    PipeRelease release(things);
    for (const NotAFile& t : things) {
        SCOPED_TRACE(t.what);
        messages.clear();
        const int before = pictures();
        // Opening something like a pipe without a writer can block forever. The clock shows that
        // the path was refused for what it is, without waiting for data.
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(form->AddPhotoFile(t.path));
        EXPECT_LT(clock.elapsed(), 2000) << "the picture was waited for";
        // The message contains the path, so each of the four objects has to be named correctly.
        EXPECT_EQ(messages, QStringList{"Файл " + t.path + " не является обычным файлом."});
        EXPECT_EQ(pictures(), before);
    }
}

TEST_F(Images, APastedPictureIsStoredAsBitmapData)
{
    TfmPhoto* form = openManager();
    form->rbAllTime->click();
    // This picture takes 120 x 90 x 3 = 32400 bytes as a bitmap, well below the 529200 of the
    // refused one further down.
    QImage small(120, 90, QImage::Format_RGB32);
    small.fill(Qt::red);
    QApplication::clipboard()->setImage(small);
    const int before = pictures();
    form->miPasteClick();
    ASSERT_EQ(pictures(), before + 1);
    const int id = value("select max(photo_id) from photoes").toInt();
    const QByteArray bytes = stored(id);
    // A file keeps its own format, but a clipboard picture has no file bytes to keep and is stored
    // as a bitmap, which loses nothing.
    EXPECT_EQ(PictureKind(bytes), TPictureKind::Bitmap);
    EXPECT_EQ(decoded(bytes).size(), small.size());
    EXPECT_EQ(form->CurrentPhotoId(), id);

    // Too large as a bitmap (420 x 420 x 3 bytes), or nothing to paste:
    // told, and nothing written.
    QImage big(420, 420, QImage::Format_RGB32);
    big.fill(Qt::blue);
    const struct {
        // The two lambdas have different types, and one of them captures the large picture, so
        // std::function is needed to put them in one table.
        std::function<void()> fill;
        QString message;
    } refused[] = {{[&] { QApplication::clipboard()->setImage(big); }, "Размер изображения слишком велик."},
                   {[] { QApplication::clipboard()->setText("текст"); }, "Буфер обмена пуст"}};
    for (const auto& c : refused) {
        c.fill();
        messages.clear();
        form->miPasteClick();
        EXPECT_EQ(messages, QStringList{c.message});
        // The count stays at one more than at the start: the first paste is still there and
        // neither refused one has added a row.
        EXPECT_EQ(pictures(), before + 1);
    }
}

TEST_F(Images, AnAddThatFailsIsShownLoggedAndWritesNothing)
{
    TfmPhoto* form = openManager();
    form->rbAllTime->click();
    form->LocatePhoto(4);
    // The generator behind the table: the new id is taken.
    exec("set generator photo_id_gen to 4");
    // The next id drawn is 5, which picture 5 already has, so the insert breaks the key after the
    // picture itself has passed its checks.
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QApplication::clipboard()->setImage(image);
    messages.clear();
    form->miPasteClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Изображение не сохранено.")) << messages.first().toStdString();
    // The failure leaves one error entry of type 3 that begins with the window's name, and no
    // entry of type 7.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmPhoto '"), 1);
    EXPECT_EQ(count("oper_log where msg_type=7"), 0);
    EXPECT_EQ(pictures(), 7);
    // Picture 5 must still be the fixture's JPEG. A pasted picture would be a bitmap, so the kind
    // shows whether the row was overwritten.
    EXPECT_EQ(PictureKind(stored(5)), TPictureKind::Jpeg);
    // The failed insert has to be rolled back by the form, or the next operation would find the
    // shared write transaction still open.
    EXPECT_FALSE(dm->trWrite.isActive());
    // The form returns to the picture that was current before the attempt, not to a row that was
    // never stored.
    EXPECT_EQ(form->CurrentPhotoId(), 4);
}

TEST_F(Images, TheWebcamStoresTheMiddleHalfOfACapturedFrameAndNothingWhenCancelled)
{
    TfmPhoto* form = openManager();
    const int before = pictures();
    // Closed without a frame: no row.
    SetModalRunner([](QDialog* d) {
        // The runner takes the place of the modal loop, so it has to press the button itself and
        // hand back the dialog's result.
        auto* cam = qobject_cast<TfmWebCam*>(d);
        EXPECT_TRUE(cam);
        cam->bbCancel->click();
        return int(d->result());
    });
    form->miWebCamClick();
    EXPECT_EQ(pictures(), before);
    EXPECT_FALSE(fmWebCam->Captured);

    // A frame 641 wide arrives: columns 160 to 480 are green, the rest red.
    QImage frame(641, 50, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // Columns 160 to 480 inclusive are 321 columns, just the part expected to be kept. The two
    // corners checked at the end come from source columns 160 and 480, so a crop shifted by one
    // column would show red.
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 160; x <= 480; ++x)
            frame.setPixel(x, y, qRgb(0, 255, 0));
    SetModalRunner([&](QDialog* d) {
        // The frame is handed to the window directly, so this part needs no camera.
        static_cast<TfmWebCam*>(d)->FrameArrived(frame);
        return int(d->result());
    });
    form->miWebCamClick();
    ASSERT_EQ(pictures(), before + 1);
    const QByteArray bytes = stored(value("select max(photo_id) from photoes").toInt());
    EXPECT_EQ(PictureKind(bytes), TPictureKind::Bitmap);
    const QImage kept = decoded(bytes);
    EXPECT_EQ(kept.size(), QSize(321, 50));
    // Exact colours can be compared because the picture is stored as a bitmap; JPEG would blur the
    // border between green and red.
    EXPECT_EQ(kept.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(kept.pixel(320, 49), qRgb(0, 255, 0));
}

TEST_F(Images, WithoutACameraTheCaptureWindowSaysSoAndWritesNothing)
{
    // With a real camera the window would show its picture instead of the message, so the case can
    // be tested only on a machine without one.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "a camera is connected to this machine";
    TfmPhoto* form = openManager();
    const int before = pictures();
    QString said;
    bool canCapture = true;
    SetModalRunner([&](QDialog* d) {
        auto* cam = static_cast<TfmWebCam*>(d);
        // The dialog is not shown on screen here, so isVisible would be false in any case.
        // isVisibleTo asks whether the label would appear together with its window.
        said = cam->laState->isVisibleTo(cam) ? cam->laState->text() : QString();
        canCapture = cam->bbOK->isEnabled();
        // Clicking a disabled button has no effect, so the window stays open and the Cancel click
        // ends it. Pressing OK first shows that no picture can be stored this way.
        cam->bbOK->click();
        cam->bbCancel->click();
        return int(d->result());
    });
    form->miWebCamClick();
    EXPECT_TRUE(said.startsWith("Веб-камера не найдена")) << said.toStdString();
    EXPECT_FALSE(canCapture);
    EXPECT_EQ(pictures(), before);
}

TEST(WebCamCrop, KeepsTheMiddleHalfRoundingHalvesToEven)
{
    // The left edge is a quarter of the width, with halves going to the even number: 6 / 4 = 1.5
    // becomes 2, 10 / 4 = 2.5 also becomes 2, and 2 / 4 = 0.5 becomes 0. For 641 it is 160.25, so
    // 160, and of this odd width 321 columns are kept.
    const struct {
        int width, left, kept;
    } cases[] = {{641, 160, 321}, {640, 160, 320}, {6, 2, 3}, {10, 2, 5}, {2, 0, 1}};
    for (const auto& c : cases) {
        QImage frame(c.width, 3, QImage::Format_RGB32);
        // The colour of a pixel spells out its column, the remainder by 256 in red and the
        // quotient in green, so columns beyond 255 stay distinct. Comparing one pixel is then
        // enough to find the left edge.
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < 3; ++y)
                frame.setPixel(x, y, qRgb(x % 256, x / 256, 0));
        const QImage kept = CropMiddleHalf(frame);
        EXPECT_EQ(kept.size(), QSize(c.kept, 3)) << c.width;
        EXPECT_EQ(kept.pixel(0, 1), frame.pixel(c.left, 1)) << c.width;
    }
}

TEST(ScanWidth, AWideScanIsNarrowedTo500PixelsRoundingHalvesToEven)
{
    // The height is divided by width / 500. For 1000 x 701 this gives 350.5, which goes to the
    // even 350, while 703 gives 351.5 and goes to 352. For 1001 x 700 it is about 349.65, so 350.
    // A width of 500 or less is left alone however tall the scan is, as 320 x 900 shows.
    const struct {
        QSize scan, kept;
    } cases[] = {{{1000, 700}, {500, 350}}, {{500, 300}, {500, 300}}, {{320, 900}, {320, 900}},
                 {{1000, 701}, {500, 350}}, {{1000, 703}, {500, 352}}, {{1001, 700}, {500, 350}}};
    for (const auto& c : cases) {
        QImage scan(c.scan, QImage::Format_RGB32);
        scan.fill(Qt::white);
        EXPECT_EQ(FitScanWidth(scan).size(), c.kept) << c.scan.width() << "x" << c.scan.height();
    }
}

TEST_F(Images, AScanFromTheSaneTestBackendReachesTheStoreAtMost500PixelsWide)
{
    // SANE's test backend, alone, scanning a colour pattern at 320 dpi: its
    // page is about 1000 pixels wide.
    QTemporaryDir config;
    // ASSERT_TRUE returns from the function it stands in, so here it leaves only the lambda, which
    // for that reason must return nothing.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(config.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Naming only the test backend keeps scanners connected to the machine out of the list, so the
    // expected source is the only one.
    write("dll.conf", "test\n");
    // The page size is in millimetres: 80 mm at 320 dots per inch is 80 / 25.4 x 320, about 1008
    // pixels. That is above the 500 allowed, so the scan has to be narrowed.
    write("test.conf", "number_of_devices 1\nmode Color\ndepth 8\nresolution 320.0\n"
                       "test-picture \"Color pattern\"\nbr_x 80.0\nbr_y 100.0\n");
    const QByteArray oldDir = qgetenv("SANE_CONFIG_DIR");
    // SANE looks for its configuration through this variable, so it must be set before the first
    // call that lists the sources.
    qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());
    // The old value returns in a destructor because the test can leave early through a skip or a
    // failed assertion. An empty old value means the variable was not set, and it is then removed
    // again.
    struct Restore {
        QByteArray dir;
        ~Restore()
        {
            if (dir.isEmpty())
                qunsetenv("SANE_CONFIG_DIR");
            else
                qputenv("SANE_CONFIG_DIR", dir);
        }
    } restore{oldDir};

    // There are two reasons to skip: SANE cannot start at all, or it starts but does not offer the
    // test device.
    std::vector<TScanSource> sources;
    try {
        sources = ScanSources();
    } catch (const TScanError& e) {
        SKIP_WITHOUT_PEER("SANE does not start: " + e.message().toStdString());
    }
    const bool found = std::any_of(sources.begin(), sources.end(), [](const TScanSource& s) {
        return s.name == "test:0";
    });
    if (!found)
        SKIP_WITHOUT_PEER("SANE's test backend is not installed");

    const QImage raw = AcquireScan("test:0");
    // A raw scan within the limit would pass through unchanged and prove nothing about the
    // narrowing.
    ASSERT_GT(raw.width(), MaxScanWidth);
    // The expected height follows the same rule as FitScanWidth: nearbyint in its default mode
    // takes halves to the even number.
    const int expectedHeight = int(std::nearbyint(raw.height() / (raw.width() / 500.0)));

    // As an editor does it: a new row in its picture dataset, the scan into
    // its picture control, the control's write-back, the save.
    dbkit::Transaction trPhoto(dm->IBDB, dbkit::Transaction::ReadCommittedWriteWait);
    dbkit::DataSet quPH(dm->IBDB, trPhoto);
    // The selection names the placeholder row, so the dataset opens with the right columns and
    // little data, and the new picture is an appended row.
    quPH.setSelectSql("select photo_id, photo, date_record, oper_id from photoes where photo_id=0");
    quPH.setInsertSql("insert into photoes values (:photo_id, :photo,current_timestamp, :oper_id)");
    quPH.setCachedUpdates(true);
    // The dataset reads in trPhoto but writes through the session's dm->trWrite. The test
    // therefore has to start and commit that transaction itself around applyUpdates.
    quPH.setUpdateTransaction(&dm->trWrite);
    quPH.open();
    TMyDBImage image;
    image.setDataField("photo");
    image.setDataSource(&quPH);
    // The appended row must be the current one before the scan, because the picture control writes
    // into the current row.
    quPH.setCurrentRow(quPH.appendRow());

    QStringList listed;
    SetModalRunner([&](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("lbSources");
        EXPECT_TRUE(list);
        // The source names are stored as item data under Qt::UserRole, apart from the visible
        // text. Accepting without touching the selection takes the source that is already chosen.
        for (int i = 0; list && i < list->count(); ++i)
            listed << list->item(i)->data(Qt::UserRole).toString();
        d->accept();
        return int(QDialog::Accepted);
    });
    TPictureChange state = TPictureChange::Unchanged;
    ASSERT_TRUE(ScanIntoPicture(nullptr, &image, state)) << messages.join("; ").toStdString();
    EXPECT_EQ(listed, QStringList{"test:0"});
    EXPECT_EQ(state, TPictureChange::New);
    // Until this call the scan is held only by the control. UpdateData moves it into the dataset's
    // field, so it must come before applyUpdates.
    image.UpdateData();
    const int before = pictures();
    dm->trWrite.start();
    // The id is given by hand and lies far above those in use, so it cannot collide, and the
    // stored picture can be read back by it.
    quPH.setValue(quPH.currentRow(), "photo_id", 500);
    quPH.setValue(quPH.currentRow(), "oper_id", 1);
    quPH.applyUpdates();
    dm->trWrite.commit();
    // The dataset drops its cached changes only once the write transaction has been committed.
    quPH.commitUpdates();
    trPhoto.commit();
    EXPECT_EQ(pictures(), before + 1);
    const QByteArray bytes = stored(500);
    EXPECT_EQ(PictureKind(bytes), TPictureKind::Bitmap);
    EXPECT_EQ(decoded(bytes).size(), QSize(500, expectedHeight));

    // A state of "left unchanged" stays so.
    state = TPictureChange::Kept;
    ASSERT_TRUE(ScanIntoPicture(nullptr, &image, state));
    EXPECT_EQ(state, TPictureChange::Kept);
}

TEST_F(Images, DeletingAPictureAsksLogsAndDetachesItFromItsOwners)
{
    TfmPhoto* form = openManager();
    form->rbAllTime->click();
    form->LocatePhoto(3);
    // Only the first question is answered with No. The list is then empty, so the second attempt
    // gets Yes without further setup.
    answers = {false};
    form->bbDelClick();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(count("photoes where photo_id=3"), 1);

    form->LocatePhoto(3);
    form->bbDelClick();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(count("photoes where photo_id=3"), 0);
    // toInt gives 0 for a null as well as for a stored 0, so either way of detaching the logo is
    // accepted.
    EXPECT_EQ(value("select photo_id from firms where firm_id=1").toInt(), 0);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Удалено изображение 3'"), 1);
    EXPECT_FALSE(form->model->indexOfPhoto(3).isValid());

    // Every owner and every version lets go of it.
    exec({"insert into firms_h (firm_id_num, firm_id, photo_id) values (9002, 1, 2)",
          "insert into controllers_h (ctrl_id_num, ctrl_id, photo_id) values (9002, 7, 2)",
          "insert into users_h (user_id_num, user_id, photo_id) values (9002, 102, 2)",
          "update users set photo_id=2 where user_id=103"});
    // The new references were written behind the form's back, so the list is read again before the
    // picture is chosen.
    form->bbRefreshClick();
    form->LocatePhoto(2);
    form->bbDelClick();
    // Picture 2 is now referred to from users, controllers and all three history tables; firms is
    // checked as well although it never named this picture.
    for (const char* t : {"users", "users_h", "firms", "firms_h", "controllers", "controllers_h"})
        EXPECT_EQ(count(QString("%1 where photo_id=2").arg(t)), 0) << t;
    EXPECT_EQ(count("photoes where photo_id=2"), 0);
}

TEST_F(Images, ADeleteThatFailsIsShownLoggedAndLeavesEverythingAsItWas)
{
    TfmPhoto* form = openManager();
    form->LocatePhoto(1);
    auto otherDb = other();
    // User 102 owns picture 1. The uncommitted change holds that row, so the delete fails when it
    // tries to detach the picture from its owner.
    dbkit::Transaction tr(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, tr, "update users set user_name='занято' where user_id=102");
    form->bbDelClick();
    ASSERT_FALSE(messages.isEmpty());
    // The question was recorded first, so the error is the last message and not the first.
    EXPECT_TRUE(messages.last().startsWith("Не удается удалить изображение")) << messages.last().toStdString();
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmPhoto '"), 1);
    EXPECT_EQ(count("oper_log where msg_type=9"), 0);
    // The other connection lets go before the tables are checked, and its change of the name is
    // dropped.
    tr.rollback();
    EXPECT_EQ(count("photoes where photo_id=1"), 1);
    EXPECT_EQ(value("select photo_id from users where user_id=102").toInt(), 1);
    // Another picture's owner is checked too, so that a failed delete cannot have touched
    // references it had no business with.
    EXPECT_EQ(value("select photo_id from controllers where ctrl_id=7").toInt(), 2);
    EXPECT_EQ(form->CurrentPhotoId(), 1);
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(Images, ThePurgeAsksLogsAndKeepsEveryPictureSomebodyRefersTo)
{
    TfmPhoto* form = openManager();
    answers = {false};
    form->bbCancelClick();
    EXPECT_EQ(pictures(), 7);

    // The single No has been used up, so this second click is answered with Yes.
    form->bbCancelClick();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(count("photoes where photo_id=5"), 0);
    // The placeholder, the owned ones, the firm's logo and the versions stay.
    EXPECT_EQ(value("select list(photo_id, ',') from (select photo_id from photoes order by photo_id)").toString(),
              "0,1,2,3,4,6");
    // The log entry carries the number of pictures removed, which is 1, as only picture 5 has no
    // reference at all.
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg like 'Удалены \"ничьи\" изображения: 1'"), 1);
}

TEST_F(Images, TheActionsFollowTheOperatorsRights)
{
    // The second operator can open the window, but both the insert and the delete flag are N, so
    // every changing action has to be withheld.
    exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'Просмотр', 'A', 'A')",
          "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)",
          "insert into oper_func (prof_id, func_id, flag_insert, flag_delete) values (2, 40, 'N', 'N')"});
    // The login comes before the window is opened, so the window is built under the restricted
    // operator.
    login(2, 2, "A", "A");
    TfmPhoto* form = openManager();
    form->SetVisButtons();
    for (const char* name : {"bbAdd", "bbDel", "miFile", "miPaste", "miWebCam"})
        EXPECT_FALSE(form->formActions->action(name)->isVisible()) << name;
    EXPECT_FALSE(form->bbCancel->isVisibleTo(form));
    // Reached anyway (a key, a menu): refused where it runs.
    messages.clear();
    form->LocatePhoto(1);
    // Triggering an action does not need its button to be on screen, so this reaches the check
    // inside each operation. Three triggers must give three refusals, with nothing stored and
    // nothing deleted.
    for (const char* name : {"bbDel", "bbCancel", "miPaste"})
        form->formActions->action(name)->trigger();
    EXPECT_EQ(pictures(), 7);
    EXPECT_EQ(messages.count("Недостаточно прав для выполнения операции."), 3);
}

TEST_F(Images, TheMainWindowOpensTheManagerAndBothWaysOfOpeningItAreLogged)
{
    // The window is reachable through the registry only after registration; ClearRegistry in
    // TearDown takes it out again.
    registerPersonnelWindows();
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Photo));
    ASSERT_TRUE(fmPhoto);
    EXPECT_EQ(WindowInstance(WellKnownForms::Photo), fmPhoto);
    // The menu item and the well-known form id must lead to the same registry entry, or the menu
    // would open a different window.
    EXPECT_EQ(FindWindowByMenu("miPhoto"), FindWindowEntry(WellKnownForms::Photo));
    EXPECT_FALSE(fmPhoto->bbOK->isVisibleTo(fmPhoto));
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр менеджера изображений'"), 1);
    // The runner returns without choosing anything, which stands for closing the picker, and
    // ChoosePhoto reports that as 0.
    SetModalRunner([](QDialog* d) { return int(d->result()); });
    EXPECT_EQ(ChoosePhoto(), 0);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Выбор фото'"), 1);
}

TEST_F(Images, ThePickerReturnsTheChosenPictureBesideAnOpenManager)
{
    TfmPhoto* browser = openManager();
    SetModalRunner([&](QDialog* d) {
        // The picker is a second instance placed inside the dialog. It must not be the open
        // manager, whose list and buttons would otherwise change under the operator.
        auto* picker = d->findChild<TfmPhoto*>();
        EXPECT_TRUE(picker);
        EXPECT_NE(picker, browser);
        EXPECT_TRUE(picker->bbOK->isVisibleTo(d));
        // The dialog is never really shown, so the activation that loads the list is called by
        // hand. It has to come before LocatePhoto, which needs the rows.
        picker->FormActivate();
        picker->LocatePhoto(2);
        picker->bbOKClick();
        return int(d->result());
    });
    EXPECT_EQ(ChoosePhoto(), 2);
    // The global pointer must still name the manager after the picker is gone, and the manager
    // must not have gained the picker's OK button.
    EXPECT_EQ(fmPhoto, browser);
    EXPECT_FALSE(browser->bbOK->isVisibleTo(browser));
    // Closing the picker returns 0, not the picture chosen in the run before, so no choice is
    // carried over.
    SetModalRunner([](QDialog* d) {
        d->findChild<TfmPhoto*>()->bbCloseClick();
        return int(d->result());
    });
    EXPECT_EQ(ChoosePhoto(), 0);
}

} // namespace
