#include "GridReport.h"
#include "MemoText.h"
#include "MessageBox.h"
#include "ReportFixture.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

using namespace report;

namespace {

struct GridReportTest : ReportFixture {
    dbkit::DataSetModel model{&quFirm};
    QTableView grid;
    Report frFirms;
    QStringList questions;

    void SetUp() override
    {
        ReportFixture::SetUp();
        makeListTemplate(frFirms, {"firm_id", "firm_name", "notes"}, {"Код", "Наименование", "Примечания"});
        SetMessageResponder([this](const MessageRequest& m) {
            questions << m.text;
            return QMessageBox::Yes;
        });
    }
    void TearDown() override
    {
        SetMessageResponder(nullptr);
        ReportFixture::TearDown();
    }
    void showFirms(int count)
    {
        addFirms(count);
        openFirms();
        model.setFields({"firm_id", "firm_name", "notes"}, {"Код", "Наименование", "Примечания"});
        grid.setModel(&model);
    }
    // Runs the print as the browser's button does; the pages the preview
    // showed, or null when it was not shown.
    PreparedPtr print(const QString& caption, Report* report = nullptr)
    {
        PreparedPtr shown;
        bool ran = false;
        // The timer dies with this call: where the preview never ran it must
        // not fire into a later test's event loop and write to this frame.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            ran = true;
            shown = fmPreview->prepared();
            EXPECT_TRUE(fmPreview->isModal());
            EXPECT_TRUE(fmPreview->frxDBDataset1.isBound());
            fmPreview->close();
        });
        const bool printed = PrintGridReport(report ? *report : frFirms, &grid, caption);
        EXPECT_EQ(printed, ran);
        EXPECT_FALSE(EnsurePreviewForm()->frxDBDataset1.isBound()) << "the grid is unbound after the print";
        return shown;
    }
};

} // namespace

TEST_F(GridReportTest, OnlyTheVisibleColumnsPrintInTheGridsOrder)
{
    showFirms(2);
    grid.setColumnWidth(0, 60);
    grid.setColumnWidth(2, 150);
    grid.setColumnHidden(1, true);                // the operator hid the names
    grid.horizontalHeader()->moveSection(2, 0); // and dragged the notes to the front

    const PreparedPtr p = print("Подразделения");
    ASSERT_TRUE(p);
    const PreparedPage& page = p->pages[0];
    EXPECT_EQ(textsOf(page, BandKind::ColumnHeader), (QStringList{"Примечания", "Код"}));
    EXPECT_EQ(textsOf(page, BandKind::MasterData),
              (QStringList{"Примечание 1", "1001", "Примечание 2", "1002"}));
    EXPECT_EQ(textsOf(page, BandKind::ReportTitle), QStringList{"Подразделения"});
    EXPECT_EQ(fmPreview->ReportName, "Подразделения");
    EXPECT_TRUE(fmPreview->Prepared);
    for (const Item& it : page.items) {
        if (it.band != BandKind::MasterData)
            continue;
        const bool notes = it.text.startsWith("Примечание");
        EXPECT_NEAR(it.rect.left(), page.leftMargin + (notes ? 0 : pxToMm(150)), 1e-6) << it.text.toStdString();
        EXPECT_NEAR(it.rect.width(), pxToMm(notes ? 150 : 60), 1e-6);
    }
    EXPECT_TRUE(questions.isEmpty());
}

// Every item of every page lies on the sheet, between its margins.
void expectOnTheSheet(const PreparedReport& p)
{
    for (const PreparedPage& page : p.pages)
        for (const Item& it : page.items)
            EXPECT_LE(it.rect.right(), page.width - page.rightMargin + 1e-6)
                << it.text.toStdString() << " on a sheet " << page.width << " mm wide";
}

TEST_F(GridReportTest, TheTotalWidthChoosesTheSheetWhichStaysA4)
{
    showFirms(1);
    grid.setColumnHidden(2, true);
    struct {
        int width;
        Orientation orientation;
        bool asked; // too wide even narrowed: printed in turns
    } cases[] = {
        {730, Orientation::Portrait, false},
        {731, Orientation::Landscape, false},
        {1000, Orientation::Landscape, false},
        {1031, Orientation::Landscape, false},
        {1300, Orientation::Landscape, false},
        {1500, Orientation::Landscape, true},
        {2600, Orientation::Landscape, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        questions.clear();
        grid.setColumnWidth(0, c.width / 2);
        grid.setColumnWidth(1, c.width - c.width / 2);
        const PreparedPtr p = print("Фирмы");
        ASSERT_TRUE(p);
        for (const PreparedPage& page : p->pages) {
            EXPECT_EQ(page.orientation, c.orientation);
            EXPECT_DOUBLE_EQ(page.width, c.orientation == Orientation::Portrait ? 210 : 297);
            EXPECT_DOUBLE_EQ(page.height, c.orientation == Orientation::Portrait ? 297 : 210);
        }
        expectOnTheSheet(*p);
        QStringList values;
        for (const PreparedPage& page : p->pages)
            values += textsOf(page, BandKind::MasterData);
        EXPECT_EQ(values, (QStringList{"1001", "Фирма №1"})) << "each column once, whole";
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
    }
    EXPECT_TRUE(questions.value(0).startsWith("Отчет не помещается на страницу формата A4. \r\n"));
}

// Columns far wider than the sheet print in turns: every row with the
// columns that fit, then every row again with the next ones, the narrow
// first column in each turn; a long caption wraps between its words and its
// header grows.
TEST_F(GridReportTest, AWideListPrintsInTurnsWithTheFirstColumnInEach)
{
    showFirms(3);
    // The printed list as the windows make it.
    ListReportLook look;
    look.title = "Фирмы";
    const std::unique_ptr<Report> list = listReport(
        look, {{"firm_id", "Код фирмы в справочнике"}, {"firm_name", "Наименование"}, {"notes", "Примечания"}});
    grid.setColumnWidth(0, 60);
    grid.setColumnWidth(1, 900);
    grid.setColumnWidth(2, 900);
    const PreparedPtr p = print("Фирмы", list.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(questions.size(), 1);
    expectOnTheSheet(*p);
    QList<QStringList> heads, rows;
    for (const PreparedPage& page : p->pages) {
        if (!textsOf(page, BandKind::ColumnHeader).isEmpty())
            heads << textsOf(page, BandKind::ColumnHeader);
        rows << textsOf(page, BandKind::MasterData);
        for (const Item& it : page.items) {
            if (it.band == BandKind::ColumnHeader && it.text.startsWith("Код")) {
                // Its longest word prints a little smaller rather than cut.
                EXPECT_GT(it.rect.height(), pxToMm(30)) << "three lines of caption in a 60 px column";
            }
        }
    }
    EXPECT_EQ(heads, (QList<QStringList>{{"Код фирмы в справочнике", "Наименование"},
                                         {"Код фирмы в справочнике", "Примечания"}}));
    EXPECT_EQ(rows, (QList<QStringList>{{"1001", "Фирма №1", "1002", "Фирма №2", "1003", "Фирма №3"},
                                        {"1001", "Примечание 1", "1002", "Примечание 2", "1003", "Примечание 3"}}));
    QStringList sums;
    for (const PreparedPage& page : p->pages)
        sums += textsOf(page, BandKind::ReportSummary);
    EXPECT_EQ(sums, (QStringList{"Всего: 3", "Всего: 3"})) << "each turn counts its rows";
}

TEST_F(GridReportTest, DecliningTheA4QuestionLeavesThePreviewAsItWas)
{
    showFirms(1);
    const PreparedPtr before = print("Фирмы");
    ASSERT_TRUE(before);
    grid.setColumnWidth(0, 800);
    grid.setColumnWidth(1, 800);
    SetMessageResponder([this](const MessageRequest& m) {
        questions << m.text;
        return QMessageBox::No;
    });
    EXPECT_FALSE(print("Фирмы").get());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(fmPreview->prepared(), before);
}

TEST_F(GridReportTest, ColumnsWithoutMemosAreSkippedAndTakeNoWidth)
{
    Report r;
    makeListTemplate(r, {"a", "b"});
    r.findMemo("meFoot")->width = 10;
    const QList<GridColumn> columns{
        {"x", "без памяток", 300, true},
        {"b", "B", 120, true},
        {"a", "A", 80, false},
    };
    EXPECT_EQ(fitGridReport(r, columns, "Список"), 120);
    EXPECT_EQ(r.findMemo("cb")->left, 0);
    EXPECT_EQ(r.findMemo("tb")->width, 120);
    EXPECT_EQ(r.findMemo("cb")->text, "B") << "an empty header memo takes the grid's caption";
    EXPECT_FALSE(r.findMemo("ca")->visible);
    EXPECT_FALSE(r.findMemo("ta")->visible);
    EXPECT_EQ(r.findMemo("meFoot")->width, 120);
    EXPECT_EQ(r.findMemo("meSum")->width, 120);
    EXPECT_EQ(r.findMemo("meCapt")->text, "Список");
}

// A narrow column's header wraps between its words and grows in height: a
// word longer than the column widens the column to it, at the header's own
// size, rather than print cut in two or too small to read.
TEST_F(GridReportTest, ANarrowColumnsHeaderKeepsItsWordsWholeAndReadable)
{
    showFirms(2);
    ListReportLook look;
    look.title = "Фирмы";
    const std::unique_ptr<Report> list =
        listReport(look, {{"firm_id", "Продолжительность смены"}, {"firm_name", "Наименование"}, {"notes", "Прим."}});
    const QFont headerFont = list->findMemo("cfirm_id")->font;
    grid.setColumnWidth(0, 40);
    grid.setColumnWidth(1, 200);
    grid.setColumnWidth(2, 30);
    const PreparedPtr p = print("Фирмы", list.get());
    ASSERT_TRUE(p);
    EXPECT_TRUE(questions.isEmpty()) << "the list fits the sheet";
    const PreparedPage& page = p->pages[0];
    int checked = 0;
    for (const Item& it : page.items) {
        if (it.band != BandKind::ColumnHeader)
            continue;
        const Style& style = p->style(it.style);
        const MemoText laid(it.text, style.font, style.align, style.wordWrap, mmToPx(it.rect.width()));
        QStringList lines;
        for (int i = 0; i < laid.lineCount(); ++i)
            lines << laid.lineText(i).trimmed();
        EXPECT_EQ(lines.join(" "), QString(it.text).simplified()) << "no word is cut: " << lines.join("|").toStdString();
        // Wide enough for its longest word at the header's own size: nothing
        // is made smaller.
        EXPECT_GE(mmToPx(it.rect.width()) + 0.5, wordFitWidth(it.text, headerFont)) << it.text.toStdString();
        if (it.text.startsWith("Продолжительность")) {
            EXPECT_EQ(lines, (QStringList{"Продолжительность", "смены"}));
            EXPECT_GE(it.rect.height() + 1e-6, pxToMm(laid.height())) << "the header is tall enough for both";
        }
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}
