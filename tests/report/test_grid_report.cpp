#include "GridReport.h"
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
    PreparedPtr print(const QString& caption)
    {
        PreparedPtr shown;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            shown = fmPreview->prepared();
            EXPECT_TRUE(fmPreview->isModal());
            EXPECT_TRUE(fmPreview->frxDBDataset1.isBound());
            fmPreview->close();
        });
        const bool printed = PrintGridReport(frFirms, &grid, caption);
        if (!ran) // the preview never ran: let the timer go by harmlessly
            QTimer::singleShot(0, [] {});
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

TEST_F(GridReportTest, TheTotalWidthChoosesTheSheet)
{
    showFirms(1);
    grid.setColumnHidden(2, true);
    struct {
        int width;
        Orientation orientation;
        bool asked;
        double paperWidth;
    } cases[] = {
        {730, Orientation::Portrait, false, 210},
        {731, Orientation::Landscape, false, 210},
        {1000, Orientation::Landscape, false, 288},
        {1030, Orientation::Landscape, false, 296},
        {1031, Orientation::Landscape, true, 297},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        questions.clear();
        grid.setColumnWidth(0, c.width / 2);
        grid.setColumnWidth(1, c.width - c.width / 2);
        const PreparedPtr p = print("Фирмы");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->pages[0].orientation, c.orientation);
        EXPECT_DOUBLE_EQ(p->pages[0].width, c.paperWidth);
        EXPECT_EQ(p->pages[0].height, c.orientation == Orientation::Portrait ? 297 : 210);
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
    }
    EXPECT_TRUE(questions.value(0).startsWith("Отчет не помещается на страницу формата A4. \r\n"));
}

TEST_F(GridReportTest, DecliningTheA4QuestionLeavesThePreviewAsItWas)
{
    showFirms(1);
    const PreparedPtr before = print("Фирмы");
    ASSERT_TRUE(before);
    grid.setColumnWidth(0, 600);
    grid.setColumnWidth(1, 600);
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
