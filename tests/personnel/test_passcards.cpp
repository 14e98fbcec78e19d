// Pass cards: the layout choice and the cards as they come out of the
// report engine's PDF export.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "DataLink.h"
#include "DataSet.h"
#include "Engine.h"
#include "Peer.h"
#include "Render.h"
#include "cardprint.h"
#include "fr_preview.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Every pixel has the same colour, so a test can later recognise the picture from a single sample,
// whatever scaling or compression the export applies.
QByteArray PictureBytes(QColor color, const char* format)
{
    QImage img(60, 80, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Employee 20 with a red photo (JPEG) in firm 1, whose logo is blue (BMP).
struct PassCards : SessionFixture {
    QTemporaryDir dir;

    void SetUp() override
    {
        SessionFixture::SetUp();
        // The picture bytes go in as bound parameters because binary data can't be spelled out in
        // the SQL text. Both statements receive the same parameter set, though each names only one
        // of the two.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("red", PictureBytes(Qt::red, "JPG"));
        p.set("blue", PictureBytes(Qt::blue, "BMP"));
        dbkit::execSql(dm->IBDB, tr, "insert into photoes (photo_id, photo) values (5, :red)", p);
        dbkit::execSql(dm->IBDB, tr, "insert into photoes (photo_id, photo) values (6, :blue)", p);
        tr.commit();
        // Photo 6 belongs to the firm and photo 5 to employee 20, so the colour found on a card
        // tells which of the two was printed. Employee 21 gets no firm, department, position or
        // photo.
        exec({"insert into firms (firm_id, firm_name, photo_id) values (1, 'ООО Альфа', 6)",
              "insert into departments (dep_id, firm_id, dep_name) values (1, 1, 'Склад')",
              "insert into positions (pos_id, pos_name) values (1, 'Кладовщик')",
              "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, pos_id, photo_id) "
              "values (20, 'Петров', 'Пётр', 'Ильич', 1, 1, 1, 5)",
              "insert into users (user_id, user_fam, user_name) values (21, 'Сидоров', 'Сидор')"});
    }
    void TearDown() override
    {
        // A runner may hold references to a test's local variables, as the preview test's does, so
        // it must not stay installed after the test. The form goes before the base fixture is
        // taken down.
        SetModalRunner(nullptr);
        delete frmCardPrintKind;
        SessionFixture::TearDown();
    }

    // The card of that kind for the employee, as a PDF file.
    QString cardPdf(int userId, int kind, report::PreparedReport* prepared = nullptr)
    {
        auto tpl = PassCardTemplate(kind);
        auto data = OpenPassCardData(userId);
        report::DataLink link("frxDBD");
        link.bindCurrentRecord(data.get());
        report::PreparedReport p = report::prepareReport(*tpl, {&link}, "Пропуск");
        // The name depends on the kind alone: a second card of the same kind within one test would
        // replace the first.
        const QString path = dir.filePath(QString("card%1.pdf").arg(kind));
        report::exportPdf(p, path);
        if (prepared)
            *prepared = p;
        return path;
    }

    static QString run(const QString& program, const QStringList& args)
    {
        // Waits without a time limit and returns standard output only. For pdfimages that text is
        // ignored, since its result is the files it writes.
        QProcess pr;
        pr.start(program, args);
        pr.waitForFinished(-1);
        return QString::fromUtf8(pr.readAllStandardOutput());
    }

    // The colours of the pictures placed in the PDF, in their order.
    QStringList pictureColours(const QString& pdf)
    {
        // The card's own name goes into the prefix because all cards of a test share one
        // directory: card2.pdf yields card2-img-000.png, which the search for card3-img*.png
        // doesn't pick up.
        const QString prefix = dir.filePath(QFileInfo(pdf).baseName() + "-img");
        run("pdfimages", {"-png", pdf, prefix});
        QStringList colours;
        // The numbers in the file names are zero-padded, so sorting by name keeps the order of
        // extraction.
        QStringList files = QDir(dir.path()).entryList({QFileInfo(prefix).fileName() + "*.png"}, QDir::Files, QDir::Name);
        for (const QString& f : files) {
            const QImage img(dir.filePath(f));
            const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
            // Ranges rather than exact values, because JPEG is lossy: a red decoded as 254,0,0
            // still passes, with 254 above 200 and 0 below 80. Anything else is reported as its
            // #rrggbb name, which shows up in the failure message.
            colours << (c.red() > 200 && c.blue() < 80 ? "red" : c.blue() > 200 && c.red() < 80 ? "blue" : c.name());
        }
        return colours;
    }
};

} // namespace

TEST_F(PassCards, TheChoiceOpensOnTheFirstLayoutAndClosingChoosesNothing)
{
    SetModalRunner([](QDialog* d) {
        auto* f = qobject_cast<TfrmCardPrintKind*>(d);
        EXPECT_TRUE(f->RzRadioButton1->isChecked());
        f->RzRadioButton3->setChecked(true);
        f->RzBitBtn1->click();
        return int(d->result());
    });
    EXPECT_EQ(ShowCardPrintKindForm(), 3);
    SetModalRunner([](QDialog* d) {
        auto* f = qobject_cast<TfrmCardPrintKind*>(d);
        EXPECT_TRUE(f->RzRadioButton1->isChecked()) << "whatever was chosen last time";
        // Another layout is marked before closing, so the 0 expected below can't come from the
        // marked button, which would give 4.
        f->RzRadioButton4->setChecked(true);
        f->RzBitBtn2->click();
        return int(d->result());
    });
    EXPECT_EQ(ShowCardPrintKindForm(), 0);
}

TEST_F(PassCards, EachLayoutHasItsSizeTextsAndPicture)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    const QString pdfimages = QStandardPaths::findExecutable("pdfimages");
    if (pdftotext.isEmpty() || pdfimages.isEmpty())
        SKIP_WITHOUT_PEER("pdftotext and pdfimages (poppler-utils) are not installed");

    struct Case {
        int kind;
        double width, height;
        QStringList texts;
        QStringList pictures;
    };
    // The surname is stored as Петров but expected in capitals, and the first name and patronymic
    // are expected joined by one space.
    const QStringList front{"ПЕТРОВ", "Кладовщик", "ООО Альфа", "Пётр Ильич", "Склад"};
    const Case cases[] = {
        {4, 85, 50, front, {}},
        {2, 85, 55, front, {"blue"}},
        {3, 85, 55, front, {"red"}},
        {1, 85, 100, {"ПРАВИЛА ПОЛЬЗОВАНИЯ БЕСКОНТАКТНОЙ КАРТОЙ", "администратору"}, {"#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        report::PreparedReport p;
        const QString pdf = cardPdf(20, c.kind, &p);
        ASSERT_EQ(p.pageCount(), 1) << "one employee, one card";
        EXPECT_NEAR(p.pages[0].width, c.width, 0.01);
        EXPECT_NEAR(p.pages[0].height, c.height, 0.01);
        // Line breaks and runs of spaces become single spaces, so a phrase wrapped over two lines
        // of the card is still found.
        const QString text = run(pdftotext, {pdf, "-"}).simplified();
        for (const QString& t : c.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << " not in: " << text.toStdString();
        EXPECT_FALSE(text.contains("Сидор"));
        QStringList colours = pictureColours(pdf);
        // Only a single picture is replaced by the placeholder. With none or several the list
        // stays as it is and the comparison fails.
        if (c.kind == 1 && colours.size() == 1)
            colours[0] = "#"; // the drawing of the back side, whatever its colour
        EXPECT_EQ(colours, c.pictures);
    }
}

TEST_F(PassCards, AnEmployeeWithoutPictureOrFirmPrintsTheTextsAlone)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // The check for pdfimages matters here: without the tool no files would appear, and the empty
    // list expected below would prove nothing.
    if (pdftotext.isEmpty() || QStandardPaths::findExecutable("pdfimages").isEmpty())
        SKIP_WITHOUT_PEER("pdftotext and pdfimages (poppler-utils) are not installed");
    // Kind 3 is the layout that shows the photo for employee 20, so an empty picture list here
    // comes from the missing photo and not from the layout.
    const QString pdf = cardPdf(21, 3);
    EXPECT_TRUE(run(pdftotext, {pdf, "-"}).contains("СИДОРОВ"));
    EXPECT_TRUE(pictureColours(pdf).isEmpty());
}

TEST_F(PassCards, PrintingShowsTheEmployeesCardInThePreview)
{
    QStringList shown;
    SetModalRunner([&](QDialog* d) {
        auto* preview = qobject_cast<TfmPreview*>(d);
        EXPECT_TRUE(preview);
        // The texts are read from the prepared pages themselves, so this test needs no PDF tools.
        if (preview && preview->prepared()) {
            for (const report::PreparedPage& page : preview->prepared()->pages)
                for (const report::Item& it : page.items)
                    shown << it.text;
        }
        return 0;
    });
    PrintPassCard(20, 4);
    EXPECT_TRUE(shown.contains("ПЕТРОВ")) << shown.join("|").toStdString();
    EXPECT_TRUE(shown.contains("Пётр Ильич"));
    // The runner stays installed for the second call, so a preview opened by mistake would fill
    // the emptied list again.
    shown.clear();
    PrintPassCard(20, 0); // closed without a choice: nothing
    EXPECT_TRUE(shown.isEmpty());
}
