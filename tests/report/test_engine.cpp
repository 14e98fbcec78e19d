/*
 * Prepares reports from small in-memory templates and checks the laid-out pages: which texts each
 * band printed, in what order and at what position. Most of the tests go one way: rows are added,
 * a template is built, preparing the report turns both into pages of items, and the items are read
 * back by band kind. Data reaches the engine either through a link bound to the firms query or
 * through a manual-build callback that fills memos and shows bands itself. Positions on the pages
 * are in millimetres while templates are laid out in pixels, hence the conversions and the small
 * tolerances.
 */
#include "Engine.h"
#include "GridReport.h"
#include "ReportFixture.h"

#include <QDate>
#include <QRegularExpression>

using namespace report;

namespace {

struct EngineTest : ReportFixture {
    // The name ties the link to templates: a memo text such as [frxDBDataset1."firm_name"] refers
    // to it.
    DataLink link{"frxDBDataset1"};

    // Rows must be added before this call, since it opens the query and then binds it. It may run
    // several times in one test: each call opens the firms and binds the link again.
    PreparedReport prepareFirms(Report& r)
    {
        openFirms();
        link.bindDataSet(&quFirm);
        return prepareReport(r, {&link}, "Фирмы");
    }
};

} // namespace

TEST_F(EngineTest, AThousandRowsRunOverPagesNumberedNOfM)
{
    addFirms(1000);
    Report r;
    makeListTemplate(r, {"firm_id", "firm_name"}, {"Код", "Фирма"});
    r.findMemo("meCapt")->text = "Фирмы";
    const PreparedReport p = prepareFirms(r);
    const int pages = p.pageCount();
    // Stops the test if the list fits on a few pages, because the checks below mean something only
    // when rows cross many page breaks.
    ASSERT_GT(pages, 10);

    QStringList names;
    for (int i = 0; i < pages; ++i) {
        const PreparedPage& page = p.pages[size_t(i)];
        // The total in "стр. 1 из N" is known only once the last page is laid out, so even the
        // first page's footer depends on the whole run.
        EXPECT_EQ(textsOf(page, BandKind::PageFooter), QStringList{QString("стр. %1 из %2").arg(i + 1).arg(pages)});
        EXPECT_EQ(textsOf(page, BandKind::ColumnHeader), (QStringList{"Код", "Фирма"})) << "page " << i + 1;
        EXPECT_EQ(textsOf(page, BandKind::ReportTitle).size(), i == 0 ? 1 : 0);
        // The footer is taken as 20 px high and standing on the bottom margin, so its top is the
        // lowest point a row may reach.
        const double footerTop = page.height - page.bottomMargin - pxToMm(20);
        for (const Item& it : page.items) {
            if (it.band == BandKind::MasterData) {
                EXPECT_LE(it.rect.bottom(), footerTop + 1e-6) << "a row runs into the footer on page " << i + 1;
                // The code column starts at the left margin itself, so anything more than 1 mm to
                // its right is a name. Each row thus adds one entry to the list.
                if (it.rect.left() > page.leftMargin + 1)
                    names << it.text;
            }
            if (it.band == BandKind::PageFooter) {
                EXPECT_GE(it.rect.top(), footerTop - 1e-6);
            }
        }
    }
    // Has to be an ASSERT: the loop below indexes the list up to 999.
    ASSERT_EQ(names.size(), 1000) << "every row once, none lost at a page break";
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(names[i], QString("Фирма №%1").arg(i + 1));
    EXPECT_EQ(textsOf(p.pages.back(), BandKind::ReportSummary), QStringList{"Всего: 1000"});
}

TEST_F(EngineTest, ExpressionsInMemoTexts)
{
    addFirms(3);
    // The summary prints after the data, so a field in it shows the last row: with three firms,
    // "Фирма №3". Brackets that hold no known expression, or are never closed, stay in the text as
    // typed. An empty text still yields one item, so its expected list holds one empty string
    // rather than nothing.
    struct {
        QString text;
        QString expected;
    } cases[] = {
        {"Всего: [COUNT(MasterData1,0)]", "Всего: 3"},
        {"[COUNT(MasterData1)] шт.", "3 шт."},
        {"последняя: [frxDBDataset1.\"firm_name\"]", "последняя: Фирма №3"},
        {"[<Date>]", QDate::currentDate().toString("dd.MM.yyyy")},
        {"[Page#]/[<TotalPages#>]", "1/1"},
        {"[a + b] и [не поле", "[a + b] и [не поле"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Report r;
        makeListTemplate(r, {"firm_name"});
        r.findMemo("meSum")->text = c.text;
        const PreparedReport p = prepareFirms(r);
        EXPECT_EQ(textsOf(p.pages[0], BandKind::ReportSummary), QStringList{c.expected}) << c.text.toStdString();
    }
}

TEST_F(EngineTest, ComputedTextsAndRowNumbers)
{
    addFirms(2);
    Report r;
    makeListTemplate(r, {"firm_name"});
    Band* data = r.findBand("MasterData1");
    data->addMemo("nn").at(200, 0, 40, 18).withText("[Line#].");
    // The callback decides the text row by row: code 1001 is odd and gets a star, 1002 is even and
    // gets an empty text. The empty cell is still printed as an item, which is why the expected
    // list ends with "".
    data->addMemo("star").at(240, 0, 40, 18).onText = [](const RowContext& row) {
        return row.value("firm_id").toInt() % 2 ? QString("*") : QString();
    };
    const PreparedReport p = prepareFirms(r);
    EXPECT_EQ(textsOf(p.pages[0], BandKind::MasterData), (QStringList{"Фирма №1", "1.", "*", "Фирма №2", "2.", ""}));
}

TEST_F(EngineTest, ALongTextStretchesItsRowAndTheRowFramesFollow)
{
    addFirms(2);
    Report r;
    makeListTemplate(r, {"firm_id", "notes"});
    Memo* notes = r.findMemo("tnotes");
    notes->stretch = true;
    notes->text = "[notes] — длинное примечание, которое не помещается в одну строку колонки шириной сто точек";
    const PreparedReport p = prepareFirms(r);
    // The pointers refer to items inside the prepared report, which must outlive them. They come
    // in print order: id and note of the first firm, then id and note of the second.
    std::vector<const Item*> rows;
    for (const Item& it : p.pages[0].items)
        if (it.band == BandKind::MasterData)
            rows.push_back(&it);
    ASSERT_EQ(rows.size(), 4u);
    // The template row is one line of 18 px, so more than 36 px proves that the row grew with its
    // text.
    EXPECT_GT(rows[1]->rect.height(), pxToMm(18) * 2) << "the note wraps onto several lines";
    EXPECT_DOUBLE_EQ(rows[0]->rect.height(), rows[1]->rect.height()) << "the id cell keeps the row's height";
    EXPECT_GE(rows[2]->rect.top(), rows[1]->rect.bottom() - 1e-6) << "the next row starts below";
}

TEST_F(EngineTest, AManualBuildPrintsBandsAsTheCallerFillsThem)
{
    Report r;
    Page& page = r.addPage();
    page.addBand(BandKind::ReportTitle, "ReportTitle1", 30).addMemo("meCapt").at(0, 0, 300, 20).withText("Табель");
    Band& row = page.addBand(BandKind::MasterData, "MasterData1", 18);
    row.addMemo("Memo0").at(0, 0, 100, 18);
    row.addMemo("Memo1").at(100, 0, 100, 18);
    // Showing a band prints its memos as they stand at that moment. The same two memos are
    // therefore refilled for each line, and lines already printed keep their own text and font.
    r.onManualBuild = [](Builder& b) {
        const QStringList lines[] = {{"Фамилия", "Итого"}, {"Иванов", "8:00"}, {"Петров", "7:30"}};
        for (const QStringList& l : lines) {
            b.memo("Memo0")->text = l[0];
            b.memo("Memo1")->text = l[1];
            // Set on every line, not just the first, because a memo keeps its font between bands:
            // without the reset to false the bold of the heading would carry on into the names.
            b.memo("Memo0")->font.setBold(l[0] == "Фамилия");
            b.showBand("MasterData1");
        }
    };
    const PreparedReport p = prepareReport(r, {});
    ASSERT_EQ(p.pageCount(), 1);
    EXPECT_EQ(textsOf(p.pages[0], BandKind::ReportTitle), QStringList{"Табель"});
    EXPECT_EQ(textsOf(p.pages[0], BandKind::MasterData),
              (QStringList{"Фамилия", "Итого", "Иванов", "8:00", "Петров", "7:30"}));
    // Item 0 is the title, items 1 and 2 are the heading line, so item 1 is "Фамилия" in bold and
    // item 3 is "Иванов" in plain type.
    EXPECT_TRUE(p.style(p.pages[0].items[1].style).font.bold());
    EXPECT_FALSE(p.style(p.pages[0].items[3].style).font.bold());
}

TEST_F(EngineTest, ACurrentRecordLinkPrintsOnlyTheGridsCurrentRow)
{
    addFirms(5);
    openFirms();
    Report r;
    makeListTemplate(r, {"firm_id", "firm_name"}, {"Код", "Фирма"});
    DataLink one{"frxDBDataset1"};
    one.bindCurrentRecord(&quFirm);

    // Gathers the rows of all pages, so a surplus row on a later page would show up too.
    const auto dataTexts = [](const PreparedReport& p) {
        QStringList texts;
        for (const PreparedPage& page : p.pages)
            texts << textsOf(page, BandKind::MasterData);
        return texts;
    };
    // The row current when the report is prepared, whichever it is; the
    // grid stays where it was.
    for (int row : {0, 3, 4}) {
        quFirm.setCurrentRow(row);
        const PreparedReport p = prepareReport(r, {&one}, "Фирма");
        // Codes start at 1001 and names at 1, so row 3 must print "1004" and "Фирма №4" and
        // nothing else.
        EXPECT_EQ(dataTexts(p), (QStringList{QString::number(1001 + row), QString("Фирма №%1").arg(row + 1)}));
        EXPECT_EQ(quFirm.currentRow(), row);
    }
    // No current row (an empty list) prints no data row.
    quFirm.close();
    // The link stays bound while the query is closed and reopened with no rows, so the same link
    // has to cope with a current row that is gone.
    quFirm.setSelectSql("select firm_id, firm_name from firms where firm_id < 0");
    quFirm.open();
    EXPECT_TRUE(dataTexts(prepareReport(r, {&one}, "Фирма")).isEmpty());
}

// A list grouped by a field: its caption opens each group and heads every
// page and every turn of columns the group goes on to, so that a page
// always says whose rows it holds; a caption never stays alone at a page's
// foot.
TEST_F(EngineTest, AGroupCaptionHeadsEveryPageAndTurnItsRowsGoOnTo)
{
    addFirms(130);
    // Whole-number division cuts the list into groups of 60: codes 1001 to 1060 give group 1, 1061
    // to 1120 group 2, and the last ten, 1121 to 1130, group 3. The ordering keeps the rows of a
    // group together.
    quFirm.setSelectSql("select firm_id, firm_name, notes, 'Группа ' || cast((firm_id - 1001) / 60 + 1 as "
                        "varchar(5)) grp from firms where firm_id > 1000 order by firm_id");
    quFirm.open();
    link.bindDataSet(&quFirm);
    Report r;
    Page& page = r.addPage("Page1");
    page.addBand(BandKind::ReportTitle, "ReportTitle1", 30).addMemo("meCapt").at(0, 0, 300, 20).withText("Фирмы");
    Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 20);
    Band& group = page.addBand(BandKind::GroupHeader, "GroupHeader1", 22);
    group.groupField = "grp";
    group.addMemo("meGroup").at(0, 2, 2000, 20).withText("[grp]");
    Band& data = page.addBand(BandKind::MasterData, "MasterData1", 18);
    // Three columns far wider than the sheet: two turns, the code in both.
    const struct {
        const char* field;
        double left, width;
    } columns[] = {{"firm_id", 0, 60}, {"firm_name", 60, 600}, {"notes", 660, 600}};
    for (const auto& c : columns) {
        head.addMemo(QString("c") + c.field).at(c.left, 0, c.width, 20).withText(c.field);
        data.addMemo(QString("t") + c.field).at(c.left, 0, c.width, 18).withText(QString("[%1]").arg(c.field));
    }
    addPageNumbers(page);

    const PreparedReport p = prepareReport(r, {&link});
    ASSERT_GT(p.pageCount(), 4);
    QStringList opened; // captions that open a group, turn after turn
    for (int i = 0; i < p.pageCount(); ++i) {
        SCOPED_TRACE(i + 1);
        const PreparedPage& sheet = p.pages[i];
        // Keeps just the four-digit codes and drops names and notes, which share the band with
        // them.
        const QStringList codes = textsOf(sheet, BandKind::MasterData).filter(QRegularExpression("^1\\d{3}$"));
        ASSERT_FALSE(codes.isEmpty());
        const Item* firstCaption = nullptr;
        const Item* firstRow = nullptr;
        for (const Item& it : sheet.items) {
            if (it.band == BandKind::GroupHeader && !firstCaption)
                firstCaption = &it;
            if (it.band == BandKind::MasterData && !firstRow)
                firstRow = &it;
            // A caption carried over to a new page is marked as repeated. Leaving those out counts
            // each group once per turn, however many pages it covers.
            if (it.band == BandKind::GroupHeader && !it.repeated)
                opened << it.text;
        }
        ASSERT_TRUE(firstCaption) << "a page without its group's caption";
        // Dereferencing the first row is sound here: the page has codes, so it has at least one
        // data item.
        EXPECT_LT(firstCaption->rect.top(), firstRow->rect.top());
        // The group is worked out again from the first code on the page: 1061 gives 60 / 60 + 1,
        // so "Группа 2" must head it.
        EXPECT_EQ(firstCaption->text, QString("Группа %1").arg((codes.first().toInt() - 1001) / 60 + 1));
        EXPECT_FALSE(textsOf(sheet, BandKind::ColumnHeader).isEmpty());
        EXPECT_EQ(textsOf(sheet, BandKind::PageFooter), QStringList{QString("стр. %1 из %2").arg(i + 1).arg(p.pageCount())});
        // The last thing on a page is a row, never a caption.
        const Item* last = nullptr;
        for (const Item& it : sheet.items)
            if (it.band == BandKind::GroupHeader || it.band == BandKind::MasterData)
                last = &it;
        EXPECT_EQ(last->band, BandKind::MasterData);
    }
    // The order shows that one turn runs through all three groups before the next turn starts
    // again from the first row.
    EXPECT_EQ(opened, (QStringList{"Группа 1", "Группа 2", "Группа 3", "Группа 1", "Группа 2", "Группа 3"}));
}

// A hand-built report's column header heads every page, as a template's.
TEST_F(EngineTest, AManualBuildsHeaderHeadsEveryPage)
{
    Report r;
    Page& page = r.addPage();
    page.addBand(BandKind::ReportTitle, "ReportTitle1", 30).addMemo("meCapt").at(0, 0, 300, 20).withText("Табель");
    Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 18);
    head.addMemo("Head0").at(0, 0, 100, 18).withText("Пользователь");
    head.addMemo("Head1").at(100, 0, 100, 18).withText("1.04.2024");
    Band& row = page.addBand(BandKind::MasterData, "MasterData1", 18);
    row.addMemo("Memo0").at(0, 0, 100, 18);
    row.addMemo("Memo1").at(100, 0, 100, 18);
    r.onManualBuild = [](Builder& b) {
        // Called once, before the rows; the engine itself has to repeat the header on the pages
        // that follow.
        b.showHeader("Header1");
        for (int i = 1; i <= 150; ++i) {
            b.memo("Memo0")->text = QString("Сотрудник %1").arg(i);
            b.memo("Memo1")->text = "08:00:00";
            b.showBand("MasterData1");
        }
    };
    const PreparedReport p = prepareReport(r, {});
    ASSERT_GT(p.pageCount(), 2);
    for (const PreparedPage& sheet : p.pages)
        EXPECT_EQ(textsOf(sheet, BandKind::ColumnHeader), (QStringList{"Пользователь", "1.04.2024"}));
    QStringList rows;
    for (const PreparedPage& sheet : p.pages)
        rows += textsOf(sheet, BandKind::MasterData);
    // 150 rows of two memos make 300 texts; a header counted as data would raise the number.
    EXPECT_EQ(rows.size(), 300) << "the header is no row";
}

// A second header that goes over to a new page with its first row heads
// that page alone: the header it follows is done.
TEST_F(EngineTest, AHeaderKeptWithItsRowHeadsTheNewPageAlone)
{
    Report r;
    Page& page = r.addPage();
    page.addBand(BandKind::ColumnHeader, "Loops", 18).addMemo("cLoops").at(0, 0, 200, 18).withText("Шлейфы");
    page.addBand(BandKind::ColumnHeader, "Channels", 18).addMemo("cChannels").at(0, 0, 200, 18).withText("Каналы");
    page.addBand(BandKind::MasterData, "Row", 18).addMemo("Memo0").at(0, 0, 200, 18);
    // Captured by reference, so each preparation in the search below builds the report with the
    // count the loop has reached.
    int rowsOnFirst = 0;
    r.onManualBuild = [&](Builder& b) {
        b.showHeader("Loops");
        // As many loops as leave room for the channels' header but not its row.
        for (int i = 1; i <= rowsOnFirst; ++i) {
            b.memo("Memo0")->text = QString("шлейф %1").arg(i);
            b.showBand("Row");
        }
        // Naming the row band asks for the header to be kept with the row after it, so both move
        // to the new page when the row no longer fits.
        b.showHeader("Channels", {"Row"});
        b.memo("Memo0")->text = "канал 1";
        b.showBand("Row");
    };
    // The fewest loops that push the channels over: with one loop less all
    // fit, so the channels' header alone would still fit after them.
    for (rowsOnFirst = 1; prepareReport(r, {}).pageCount() == 1; ++rowsOnFirst) {
    }
    // The search stops without a further increment, so this run repeats the first count that gave
    // a second page.
    const PreparedReport p = prepareReport(r, {});
    ASSERT_EQ(p.pageCount(), 2);
    EXPECT_EQ(textsOf(p.pages[1], BandKind::ColumnHeader), QStringList{"Каналы"});
    EXPECT_EQ(textsOf(p.pages[1], BandKind::MasterData), QStringList{"канал 1"});
}
