/*
 * Drives the report preview window through its toolbar handlers and checks what they write, open,
 * log and say in message boxes. Most tests start with showFirms, which fills the firms table, lays
 * out a list and shows it in the preview, so that the handlers have pages to work on. A test then
 * sets answer, the path the save dialog returns, calls a handler and looks at the lists the hooks
 * fill: asked, messages, opened and logged. These lists grow over a whole test, so loops clear the
 * ones they compare before each click. Written files are read back by a second preview, a CSV
 * reader or outside programs, and tests that need a missing program are skipped.
 */
#include "Peer.h"
#include "Engine.h"
#include "MessageBox.h"
#include "ProgramLook.h"
#include "ReportFixture.h"
#include "NotFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QToolButton>

#include <sys/stat.h>

using namespace report;

namespace {

// A preview window showing the firms list, its dialogs and message boxes
// answered by the test.
struct PreviewTest : ReportFixture {
    // Constructed with the fixture, before SetUp runs, so nothing that SetUp or a test body
    // installs is in place while this window is being built.
    TfmPreview preview;
    Report frFirms;
    QStringList messages;
    // Read when a box is shown, not when the responder is installed, so a test can change it
    // between clicks.
    QMessageBox::StandardButton reply = QMessageBox::Yes;
    QString dir;

    void SetUp() override
    {
        ReportFixture::SetUp();
        // The responder captures this fixture, which is why TearDown has to remove it before the
        // fixture is destroyed.
        SetMessageResponder([this](const MessageRequest& m) {
            messages << m.text;
            return reply;
        });
        // A folder named after the running test keeps its files apart from those of other tests,
        // so a test can list the folder and count what it wrote. mkpath accepts an existing folder
        // and does not empty it.
        dir = testTempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        SetMessageResponder(nullptr);
        ReportFixture::TearDown();
    }
    // The rows must exist and the query be open before ShowReport, which lays out the pages from
    // the bound data set. An extraName adds a firm with special characters in its name; its id 999
    // puts it before the numbered firms, which start at 1001.
    void showFirms(int count, const QString& extraName = {})
    {
        addFirms(count, extraName);
        openFirms();
        makeListTemplate(frFirms, {"firm_id", "firm_name", "notes"}, {"Код", "Фирма", "Примечания"});
        frFirms.findMemo("meCapt")->text = "Фирмы";
        preview.frxDBDataset1.bindDataSet(&quFirm);
        // The save dialog's suggested name is built from this, followed by a space and today's
        // date. Opening a saved report replaces it with the path of the file.
        preview.ReportName = "Фирмы";
        preview.ShowReport(frFirms);
        preview.Prepared = true;
    }
    // The firm rows as the list shows them.
    QList<QStringList> firmRows() const
    {
        // Taken from the query and not from the prepared pages, so the expected values do not
        // depend on the layout code under test.
        QList<QStringList> rows;
        for (int r = 0; r < quFirm.rowCount(); ++r)
            rows << QStringList{quFirm.value(r, "firm_id").toString(), quFirm.value(r, "firm_name").toString(),
                                quFirm.value(r, "notes").toString()};
        return rows;
    }
    QString today() const { return QDate::currentDate().toString("yyyy-MM-dd"); }
};

// Compares two prepared reports item by item, in order. The size checks are ASSERTs because the
// loops index both reports with one counter; a failed ASSERT leaves this helper only, and the
// calling test goes on.
void expectSamePages(const PreparedReport& a, const PreparedReport& b)
{
    ASSERT_EQ(a.pageCount(), b.pageCount());
    for (int p = 0; p < a.pageCount(); ++p) {
        const PreparedPage &pa = a.pages[size_t(p)], &pb = b.pages[size_t(p)];
        EXPECT_EQ(pa.width, pb.width);
        EXPECT_EQ(pa.height, pb.height);
        EXPECT_EQ(pa.orientation, pb.orientation);
        ASSERT_EQ(pa.items.size(), pb.items.size());
        for (size_t i = 0; i < pa.items.size(); ++i) {
            const Item &x = pa.items[i], &y = pb.items[i];
            EXPECT_EQ(x.text, y.text);
            // Positions are floating point and pass through a file, so they are compared within a
            // small tolerance; texts, bands and flags must match exactly.
            EXPECT_NEAR(x.rect.left(), y.rect.left(), 1e-6);
            EXPECT_NEAR(x.rect.top(), y.rect.top(), 1e-6);
            EXPECT_NEAR(x.rect.width(), y.rect.width(), 1e-6);
            EXPECT_NEAR(x.rect.height(), y.rect.height(), 1e-6);
            EXPECT_EQ(x.band, y.band);
            EXPECT_EQ(x.repeated, y.repeated);
            // A style number means something only within its own report, so each is looked up in
            // its own report and the styles are compared. Number 2 in one and 5 in the other still
            // match if both stand for the same style.
            EXPECT_TRUE(a.style(x.style) == b.style(y.style)) << x.text.toStdString();
        }
    }
}

} // namespace

TEST_F(PreviewTest, ASavedReportOpensWithTheSamePages)
{
    // The quotes, line break, ampersand and angle brackets are characters that markup has to
    // escape, so a slip in writing or reading them shows up as a differing text.
    showFirms(120, "ООО \"Ромашка\"\r\nвторая строка & <тег>");
    ASSERT_GT(preview.frxPreview1->pageCount(), 1);
    answer = dir + "/отчет";
    preview.bbExportClick();
    EXPECT_EQ(asked, QStringList{"Фирмы " + today()});
    EXPECT_EQ(messages, QStringList{ExportDoneText(dir + "/отчет.frx")});
    ASSERT_TRUE(QFile::exists(dir + "/отчет.frx"));

    // This window has no data set bound and no report shown, so its pages can come only from the
    // file.
    TfmPreview other;
    previewHooks().openFileName = [&](const QString&) { return dir + "/отчет.frx"; };
    other.bbAccessClick();
    EXPECT_TRUE(other.Prepared);
    EXPECT_EQ(other.ReportName, dir + "/отчет.frx");
    ASSERT_TRUE(other.prepared());
    expectSamePages(*preview.prepared(), *other.prepared());

    // The extension is always added, even to a name that has it.
    answer = dir + "/отчет.frx";
    preview.bbExportClick();
    EXPECT_TRUE(QFile::exists(dir + "/отчет.frx.frx"));
}

// A chosen file that is refused leaves the preview as it was and says why:
// what is no report, what is no file at all (and is not waited for), what
// is too large to be one.
TEST_F(PreviewTest, AFileThatIsNoReportLeavesThePreviewAloneAndSaysWhy)
{
    showFirms(3);
    // Kept to compare the pointer itself later: a refused file must leave the very same prepared
    // report in place, not an equal copy.
    const PreparedPtr before = preview.prepared();
    struct Case {
        std::string what;
        QString path;
        QString reason;
    };
    std::vector<Case> cases;
    int n = 0;
    // Three ways to be no report: plain text, a root element with version 99, and a page whose
    // item names style 5 though no style is defined, in a root element that is never closed. All
    // must give the same reason.
    for (const QByteArray& bytes : {QByteArray("не отчет"), QByteArray("<orvex-prepared-report version=\"99\"/>"),
                                    QByteArray("<orvex-prepared-report version=\"1\"><page width=\"210\" "
                                               "height=\"297\"><item style=\"5\" band=\"data\"/></page>")}) {
        QFile f(dir + QString("/bad%1.frx").arg(++n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes may still be buffered here; f closes at the end of each pass, so they are on
        // disk before the cases are opened.
        f.write(bytes);
        cases.push_back({bytes.toStdString(), f.fileName(), "Файл " + f.fileName() + " не является сохраненным отчетом."});
    }
    const auto things = MakeNotFiles(dir, ".frx");
    PipeRelease release(things);
    for (const NotAFile& t : things)
        cases.push_back({t.what, t.path, "Файл " + t.path + " не является обычным файлом."});
    QFile large(dir + "/large.frx");
    ASSERT_TRUE(large.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One byte over the limit is the smallest size to be refused; the message says that the limit
    // itself is still allowed.
    ASSERT_TRUE(large.resize(PreparedReport::kMaxFileSize + 1)); // sparse: nothing is written
    large.close();
    cases.push_back({"too large", large.fileName(),
                     QString("Файл %1 слишком велик (%2 байт, допускается не более %3).")
                         .arg(large.fileName())
                         .arg(PreparedReport::kMaxFileSize + 1)
                         .arg(PreparedReport::kMaxFileSize)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hook holds the loop variable by reference, so it is set anew for each case.
        previewHooks().openFileName = [&](const QString&) { return c.path; };
        messages.clear();
        preview.bbAccessClick();
        EXPECT_EQ(messages, QStringList{"Не удается открыть отчет из файла " + c.path + "\n\n" + c.reason});
        EXPECT_EQ(preview.prepared(), before);
        EXPECT_EQ(preview.ReportName, "Фирмы");
    }
}

// Every export and the save of a prepared report leave a pipe, a device,
// a folder or a link to a device where the file would go as it is, say
// why and write nothing.
TEST_F(PreviewTest, AnExportOverWhatIsNoFileIsRefusedWithItsReason)
{
    showFirms(2);
    struct {
        void (TfmPreview::*click)();
        QString ext;
        bool extAdded; // the save adds its extension to any name
    } buttons[] = {
        {&TfmPreview::BtnNoteClick, ".csv", false},  {&TfmPreview::BtnEditClick, ".doc", false},
        {&TfmPreview::BtnEdit1Click, ".xlsx", false}, {&TfmPreview::BtnPdfClick, ".pdf", false},
        {&TfmPreview::bbExportClick, ".frx", true},
    };
    for (const auto& b : buttons) {
        const auto things = MakeNotFileTargets(dir, b.ext);
        // The count also guards the use of things[1] below, which relies on the device being the
        // second entry.
        ASSERT_EQ(things.size(), 4u);
        for (const NotAFile& t : things) {
            SCOPED_TRACE(t.what + (" " + b.ext).toStdString());
            // Taken before the click, to show afterwards that the target was not replaced by a
            // regular file.
            const mode_t kind = KindAt(t.path);
            // The save would turn a name ending in .frx into .frx.frx and miss the target. Cutting
            // the four characters off first makes the added extension lead back to exactly t.path.
            answer = b.extAdded ? t.path.chopped(b.ext.size()) : t.path;
            messages.clear();
            logged.clear();
            (preview.*b.click)();
            EXPECT_EQ(messages, QStringList{ExportFailedText(t.path) + "\r\n\r\nФайл " + t.path +
                                            " не является обычным файлом."});
            EXPECT_EQ(logged.size(), 1);
            EXPECT_EQ(KindAt(t.path), kind);
            // Checked in every round, so a click aimed at one of the other targets cannot change
            // the device unnoticed.
            EXPECT_EQ(KindAt(things[1].path), mode_t(S_IFCHR));
        }
    }
    // Never cleared in the loops, so this covers all twenty clicks, five buttons by four targets.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PreviewTest, CyrillicRowsRoundTripThroughTheDelimitedText)
{
    showFirms(80, "ООО \"Ромашка; и К°\"");
    ASSERT_GT(preview.frxPreview1->pageCount(), 1) << "the header repeats on every page but once in the file";
    answer = dir + "/фирмы";
    preview.BtnNoteClick();
    const QString path = dir + "/фирмы.csv";
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(messages, QStringList{ExportDoneText(path)});
    // The delimited file holds the column headers once and then the rows. The caption and the
    // total, which the document and the workbook do carry, are not in it.
    QList<QStringList> expected{{"Код", "Фирма", "Примечания"}};
    expected += firmRows();
    EXPECT_EQ(readAnsiCsv(path), expected);
}

TEST_F(PreviewTest, ExportsGoWhereTheDialogPointsWhateverTheWorkingFolder)
{
    showFirms(2);
    const QString elsewhere = dir + "/elsewhere", chosen = dir + "/chosen";
    QDir().mkpath(elsewhere);
    QDir().mkpath(chosen);
    const QString cwd = QDir::currentPath();
    // With the process in another folder, an export that used only the file name would land in
    // elsewhere, which must stay empty.
    QDir::setCurrent(elsewhere);
    // A name without an extension gets .csv, a name that has it is kept, and the check ignores
    // case, so Старый.CSV does not become Старый.CSV.csv.
    struct {
        QString answer;
        QString file;
    } cases[] = {
        {chosen + "/список", chosen + "/список.csv"},
        {chosen + "/список.csv", chosen + "/список.csv"},
        {chosen + "/Старый.CSV", chosen + "/Старый.CSV"},
    };
    for (const auto& c : cases) {
        QFile old(c.file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old contents\r\n");
        old.close();
        answer = c.answer;
        preview.BtnNoteClick();
        // Row 0 of the file is the header, so row 1 is the first firm. value() gives an empty list
        // when the file is too short, which fails the comparison instead of crashing.
        EXPECT_EQ(readAnsiCsv(c.file).value(1), firmRows().value(0)) << "the existing file is replaced";
    }
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(chosen + "/список.csv.csv"));
    QDir::setCurrent(cwd);
}

TEST_F(PreviewTest, TheDocumentAndTheWorkbookOpenInTheOfficeSuite)
{
    if (!officeAvailable())
        SKIP_WITHOUT_PEER("libreoffice is not installed");
    showFirms(70, "ООО \"Ромашка; и К°\"");
    answer = dir + "/фирмы";
    preview.BtnEditClick();
    preview.BtnEdit1Click();
    EXPECT_EQ(opened, (QStringList{dir + "/фирмы.doc", dir + "/фирмы.xlsx"}));
    EXPECT_EQ(messages, (QStringList{ExportDoneText(dir + "/фирмы.doc"), ExportDoneText(dir + "/фирмы.xlsx")}));

    // What both files must hold: the caption, the column headers, one row per firm and the total.
    QList<QStringList> cells{{"Фирмы"}, {"Код", "Фирма", "Примечания"}};
    cells += firmRows();
    cells << QStringList{QString("Всего: %1").arg(quFirm.rowCount())};

    // The word processor reads a table: each cell on a line of its own.
    const QString txt = convertWithOffice(dir + "/фирмы.doc", "txt:Text (encoded):UTF8", dir + "/doc");
    ASSERT_FALSE(txt.isEmpty());
    QFile t(txt);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    QStringList lines;
    // The byte order mark would otherwise stick to the first line and spoil its comparison.
    // Trimming also removes carriage returns, and blank lines carry no cell.
    for (const QString& l : QString::fromUtf8(t.readAll()).remove(QChar(0xFEFF)).split('\n'))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    // Rows are flattened to one line per cell: with 71 firms that is 1 + 3 + 213 + 1 = 218 lines.
    // A header repeated on a later page would add three more.
    QStringList expectedLines;
    for (const QStringList& row : cells)
        expectedLines += row;
    EXPECT_EQ(lines, expectedLines) << "no page headers, footers or repeated column headers";

    // The filter options are character codes: 59 is the semicolon between fields and 34 the double
    // quote around text; 76 selects UTF-8.
    const QString csv =
        convertWithOffice(dir + "/фирмы.xlsx", "csv:Text - txt - csv (StarCalc):59,34,76", dir + "/xlsx");
    ASSERT_FALSE(csv.isEmpty());
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QStringList sheet = QString::fromUtf8(c.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(sheet.size(), cells.size());
    // The sheet is three columns wide, so a row with a single cell ends in two empty fields.
    EXPECT_EQ(sheet[0].trimmed(), "Фирмы;;");
    EXPECT_EQ(sheet[1].trimmed(), "Код;Фирма;Примечания");
    // The name contains the separator and quotes, so the converter encloses it in quotes and
    // doubles those inside.
    EXPECT_EQ(sheet[2].trimmed(), "999;\"ООО \"\"Ромашка; и К°\"\"\";особая");
    EXPECT_EQ(sheet[3].trimmed(), "1001;Фирма №1;Примечание 1");
    EXPECT_EQ(sheet.last().trimmed(), QString("Всего: %1;;").arg(quFirm.rowCount()));
}

TEST_F(PreviewTest, MoreThanTwentyPagesAskBeforeTheWorkbook)
{
    // One row per sheet: a data band as tall as the sheet's body.
    addFirms(21);
    openFirms();
    Report r;
    Page& page = r.addPage();
    page.addBand(BandKind::MasterData, "MasterData1", mmToPx(270)).addMemo("tfirm_name").withText("[firm_name]");
    preview.frxDBDataset1.bindDataSet(&quFirm);
    preview.ReportName = "Фирмы";
    // The limit is tested from both sides: 20 pages are written without a question, 21 bring it
    // up, and the answer decides whether a file appears.
    struct {
        int pages;
        QMessageBox::StandardButton reply;
        bool asked, written;
    } cases[] = {
        {20, QMessageBox::Yes, false, true},
        {21, QMessageBox::No, true, false},
        {21, QMessageBox::Yes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        // Each firm fills a page, so limiting the query to n rows gives n pages. The data set
        // stays bound to quFirm, and reopening the query is enough to change what it supplies.
        quFirm.setSelectSql(QString("select first %1 firm_name from firms where firm_id > 1000 order by firm_id")
                                .arg(c.pages));
        quFirm.open();
        preview.ShowReport(r);
        ASSERT_EQ(preview.frxPreview1->pageCount(), c.pages);
        messages.clear();
        reply = c.reply;
        // The reply is part of the name, so the two cases with 21 pages use different files and
        // one cannot pass on the other's output.
        answer = dir + QString("/book%1-%2").arg(c.pages).arg(int(c.reply));
        preview.BtnEdit1Click();
        // The question and the notice of success each add a message: 1 for 20 pages, 1 for a
        // refusal, 2 when the user agrees.
        EXPECT_EQ(messages.size(), (c.asked ? 1 : 0) + (c.written ? 1 : 0));
        EXPECT_EQ(QFile::exists(answer + ".xlsx"), c.written);
    }
    // The last case left two messages, and the question comes first.
    EXPECT_EQ(messages.value(0), "Объем данных слишком велик для экспорта, что может привести к \"зависанию\" "
                                 "EXCEL. \r\n Все равно попробовать экспортировать отчет?");
}

TEST_F(PreviewTest, WithoutAnOfficeProgramNothingIsAskedOrWritten)
{
    showFirms(2);
    previewHooks().programRegistered = [](const QString&) { return false; };
    answer = dir + "/x";
    struct {
        void (TfmPreview::*click)();
        QString message;
    } cases[] = {
        {&TfmPreview::BtnEditClick,
         "Экспорт невозможен, т.к. MS Word не установлен.\r\nВоспользуйтесь экспортом в файл с разделителями."},
        {&TfmPreview::BtnEdit1Click,
         "Экспорт невозможен, т.к. MS Excel не установлен.\r\nВоспользуйтесь экспортом в файл с разделителями."},
    };
    for (const auto& c : cases) {
        messages.clear();
        (preview.*c.click)();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    // The program is checked before the save dialog is shown, so the user is not asked for a name
    // in vain.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST_F(PreviewTest, AFailedExportIsLoggedAndReportedNeverAsSuccess)
{
    showFirms(2);
    // The folder does not exist and the export does not create it, so each writer fails when it
    // tries to make its file.
    answer = dir + "/no such folder/x";
    struct {
        void (TfmPreview::*click)();
        QString file;
    } cases[] = {
        {&TfmPreview::BtnNoteClick, answer + ".csv"},   {&TfmPreview::BtnEditClick, answer + ".doc"},
        {&TfmPreview::BtnEdit1Click, answer + ".xlsx"}, {&TfmPreview::BtnPdfClick, answer + ".pdf"},
        {&TfmPreview::bbExportClick, answer + ".frx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        messages.clear();
        logged.clear();
        (preview.*c.click)();
        EXPECT_EQ(messages, QStringList{ExportFailedText(c.file)});
        // ExportFailedText builds the expected message too, so this literal pins down the wording
        // that the comparison above would accept in any form.
        EXPECT_TRUE(messages.value(0).startsWith("Не удается выполнить экспорт"));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].startsWith("3 fmPreview ")) << logged[0].toStdString();
    }
    EXPECT_TRUE(opened.isEmpty());
}

// Every kind of file the preview writes is reported alike and gets the same
// permissions: those a new file of the operator's gets under the umask.
TEST_F(PreviewTest, EveryExportReportsItsFileAndGetsTheSamePermissions)
{
    showFirms(3);
    // The mask can be read only by setting a new one, so it is set to 0 for a moment and put back
    // at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644. A file left private to its owner, with mode 0600, would
    // fail the comparison below.
    const mode_t userFile = 0666 & ~mask;
    struct {
        void (TfmPreview::*click)();
        QString file;
    } cases[] = {
        {&TfmPreview::BtnNoteClick, "/отчет.csv"},   {&TfmPreview::BtnEditClick, "/отчет.doc"},
        {&TfmPreview::BtnEdit1Click, "/отчет.xlsx"}, {&TfmPreview::BtnPdfClick, "/отчет.pdf"},
        {&TfmPreview::bbExportClick, "/отчет.frx"},
    };
    answer = dir + "/отчет";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        messages.clear();
        (preview.*c.click)();
        const QString path = dir + c.file;
        EXPECT_EQ(messages, QStringList{ExportDoneText(path)});
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, userFile) << std::oct << (st.st_mode & 0777) << " instead of " << userFile;
    }
    // Five buttons, five files. Hidden files are listed as well, since a leftover temporary file
    // could have a name starting with a dot.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size() == 5) << "no temporary file is left behind";
}

// The toolbar shows what each button does with a picture of the icon theme
// and says it in Russian.
TEST_F(PreviewTest, ToolbarButtonsShowTheirFunction)
{
    const struct {
        const char* button;
        const char* icon;
    } cases[] = {
        {"bbFilter", "document-properties"}, {"bbAccess", "document-open"},  {"bbExport", "document-save"},
        {"BtnNote", "text-csv"},             {"BtnEdit", "x-office-document"}, {"BtnEdit1", "x-office-spreadsheet"},
        {"BtnPdf", "application-pdf"},       {"bbPrint", "document-print"},  {"bbClose", "window-close"},
        {"bbFirst", "go-first"},             {"bbPrior", "go-previous"},     {"bbNext", "go-next"},
        {"bbLast", "go-last"},
    };
    // Has to come before the new window is built; the fixture's own preview was constructed
    // earlier, without this theme.
    UseWorkstationIconTheme();
    TfmPreview shown; // built with the theme in place, as at start-up
    static const QRegularExpression cyrillic("[А-Яа-яЁё]");
    QList<QImage> pictures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* b = shown.findChild<QToolButton*>(c.button);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->icon().isNull()) << c.icon << " is missing from the icon theme";
        EXPECT_EQ(b->icon().name(), c.icon);
        EXPECT_TRUE(b->toolTip().contains(cyrillic)) << b->toolTip().toStdString();
        // Different icon names can still resolve to the same image, so the drawn pixels are
        // compared with those of every button before it.
        const QImage picture = b->icon().pixmap(22).toImage();
        EXPECT_FALSE(pictures.contains(picture)) << "another button shows the same picture";
        pictures << picture;
    }
}

TEST_F(PreviewTest, ThePdfCarriesTheCyrillicTextAndPageNumbers)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        SKIP_WITHOUT_PEER("pdftotext is not installed");
    showFirms(80);
    const int pages = preview.frxPreview1->pageCount();
    ASSERT_GT(pages, 1);
    answer = dir + "/фирмы";
    preview.BtnPdfClick();
    QProcess p;
    // The layout option keeps words of one printed line together, so a page number can be found as
    // one phrase; the dash sends the text to standard output.
    p.start(pdftotext, {"-layout", dir + "/фирмы.pdf", "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so counting them counts the pages.
    EXPECT_EQ(text.count('\f'), pages);
    EXPECT_TRUE(text.contains(QString("стр. 1 из %1").arg(pages)));
    // Both places take the same number, since arg() replaces every %1: the last of 3 pages reads
    // "стр. 3 из 3".
    EXPECT_TRUE(text.contains(QString("стр. %1 из %1").arg(pages)));
    EXPECT_TRUE(text.contains("Фирма №80"));
    EXPECT_TRUE(text.contains("Примечания"));
}
