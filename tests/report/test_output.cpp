#include "Engine.h"
#include "Export.h"
#include "FileSizeLimit.h"
#include "ReportFixture.h"
#include "Render.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

using namespace report;

namespace {

// Rows given in the test, for templates that print what no table holds.
class ListSource : public DataSource {
public:
    ListSource(const QStringList& fields, const QList<QStringList>& rows) : fields_(fields), rows_(rows) {}
    int rowCount() const override { return int(rows_.size()); }
    int fieldIndex(const QString& name) const override { return int(fields_.indexOf(name.toLower())); }
    QVariant value(int row, int field) const override { return text(row, field); }
    QString text(int row, int field) const override { return rows_.value(row).value(field); }

private:
    QStringList fields_;
    QList<QStringList> rows_;
};

// The access-profile report as the profile window lays it out: a 30 px
// header of captions, some of which take two lines, over 18 px rows.
void accessProfileTemplate(Report& r)
{
    Page& page = r.addPage();
    Band& title = page.addBand(BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("laProf").at(0, 0, 560, 24).withFont("Arial", 12, true).withText("профиль доступа: Основной");
    title.addMemo("meDate").at(560, 0, 140, 24).withText("[Date]").withAlign(Qt::AlignRight | Qt::AlignVCenter);
    const struct {
        const char* field;
        const char* caption;
        int width;
    } cols[] = {{"ctrl_name", "Контроллер", 130}, {"description", "Считыватель", 130},
                {"zone_name", "Зона", 60},        {"r1", "Доступ", 50},
                {"r2", "Охрана", 50},             {"r3", "Снятие с охр.", 50},
                {"apb_flag", "Двойной проход", 60}, {"mask_name", "График", 120}};
    Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 30);
    Band& data = page.addBand(BandKind::MasterData, "MasterData1", 18);
    int x = 0;
    for (const auto& c : cols) {
        const QString f = c.field;
        const bool mark = f.startsWith('r') || f == "apb_flag";
        head.addMemo("c" + f).at(x, 0, c.width, 30).withText(c.caption).withFrame(Frame::All);
        data.addMemo("t" + f)
            .at(x, 0, c.width, 18)
            .withText("[" + f + "]")
            .withFrame(Frame::All)
            .withAlign(mark ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        x += c.width;
    }
}

std::unique_ptr<ListSource> accessProfileRows()
{
    return std::make_unique<ListSource>(
        QStringList{"ctrl_name", "description", "zone_name", "r1", "r2", "r3", "apb_flag", "mask_name"},
        QList<QStringList>{
            {"Контроллер главного входа", "Считыватель вход", "Зона 1", "*", "*", "", "", "40-часовая неделя"},
            {"К2", "Турникет выход", "Офис", "*", "", "*", "I", "Круглосуточно и без выходных"},
            {"Контроллер склада", "Считыватель ворот", "Склад", "", "*", "*", "", "никогда"},
        });
}

// The time-zone report: "Время" over "с"/"по", the days under their caption.
void timeZoneTemplate(Report& r)
{
    Page& page = r.addPage();
    Band& title = page.addBand(BandKind::ReportTitle, "ReportTitle1", 60);
    title.addMemo("meTitle").at(0, 0, 500, 24).withText("Временные зоны").withFont("Arial", 14, true);
    Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 36);
    head.addMemo("cName").at(0, 0, 300, 36).withText("Наименование").withFrame(Frame::All);
    head.addMemo("cTime").at(300, 0, 120, 18).withText("Время").withFrame(Frame::All);
    head.addMemo("cFrom").at(300, 18, 60, 18).withText("с").withFrame(Frame::All);
    head.addMemo("cTo").at(360, 18, 60, 18).withText("по").withFrame(Frame::All);
    head.addMemo("cDays").at(420, 0, 80, 18).withText("Дни недели").withFrame(Frame::All);
    head.addMemo("cDay1").at(420, 18, 40, 18).withText("пн").withFrame(Frame::All);
    head.addMemo("cDay2").at(460, 18, 40, 18).withText("вт").withFrame(Frame::All);
    Band& data = page.addBand(BandKind::MasterData, "MasterData1", 18);
    data.addMemo("tName").at(0, 0, 300, 18).withText("[name]").withFrame(Frame::All);
    data.addMemo("tFrom").at(300, 0, 60, 18).withText("[from_time]").withFrame(Frame::All);
    data.addMemo("tTo").at(360, 0, 60, 18).withText("[to_time]").withFrame(Frame::All);
    data.addMemo("tDay1").at(420, 0, 40, 18).withText("[d1]").withFrame(Frame::All).withAlign(Qt::AlignCenter);
    data.addMemo("tDay2").at(460, 0, 40, 18).withText("[d2]").withFrame(Frame::All).withAlign(Qt::AlignCenter);
}

std::unique_ptr<ListSource> timeZoneRows()
{
    return std::make_unique<ListSource>(QStringList{"name", "from_time", "to_time", "d1", "d2"},
                                        QList<QStringList>{{"40-часовая неделя", "09:00:00", "18:00:00", "*", "*"},
                                                           {"Ночная смена", "22:00:00", "06:00:00", "", "*"}});
}

// One printed item alone on a sheet, painted at the zoom into an image that
// reaches a margin beyond the item's rectangle. Frames are left out: only
// the text's ink is looked at.
struct Ink {
    QImage image;
    QRect rect; // the item's rectangle in the image's pixels
    int inside = 0, outside = 0;
    bool touchesSide = false; // ink in the outermost column of either side
};

Ink inkOf(const PreparedReport& from, const Item& item, double zoom, double grow = 0)
{
    PreparedReport one;
    Style style = from.style(item.style);
    style.frame.sides = 0;
    one.styles.push_back(style);
    PreparedPage page;
    Item copy = item;
    copy.style = 0;
    copy.rect.adjust(0, -grow, 0, grow);
    page.items.push_back(copy);
    one.pages.push_back(page);

    const double dotsPerMm = kTemplateDpi * zoom / 25.4;
    const int margin = 20;
    const QRectF r(copy.rect.x() * dotsPerMm, copy.rect.y() * dotsPerMm, copy.rect.width() * dotsPerMm,
                   copy.rect.height() * dotsPerMm);
    Ink ink;
    ink.image = QImage(qCeil(r.width()) + 2 * margin, qCeil(r.height()) + 2 * margin, QImage::Format_RGB32);
    const int dpm = qRound(kTemplateDpi * zoom / 0.0254);
    ink.image.setDotsPerMeterX(dpm);
    ink.image.setDotsPerMeterY(dpm);
    ink.image.fill(Qt::white);
    {
        QPainter p(&ink.image);
        p.translate(margin - r.x(), margin - r.y());
        paintPage(p, one, 0, dotsPerMm);
    }
    // Pixels the rectangle covers even partly count as inside.
    ink.rect = QRect(QPoint(margin + int(std::floor(r.x() - r.x())), margin),
                     QPoint(margin + qCeil(r.width()) - 1, margin + qCeil(r.height()) - 1));
    for (int y = 0; y < ink.image.height(); ++y)
        for (int x = 0; x < ink.image.width(); ++x) {
            if (qGray(ink.image.pixel(x, y)) > 160)
                continue;
            if (ink.rect.contains(x, y)) {
                ++ink.inside;
                ink.touchesSide |= x == ink.rect.left() || x == ink.rect.right();
            } else {
                ++ink.outside;
            }
        }
    return ink;
}

} // namespace

// The captions and values of both reports print whole: a value that wraps
// makes its row taller, a caption of two lines fits its header, no word runs
// into the frame; and the same holds at the screen's zooms and at the PDF's
// resolution, where fonts measure differently.
TEST(MemoTextTest, ReportTextsPrintWholeInsideTheirMemosAtEveryResolution)
{
    struct {
        const char* report;
        void (*make)(Report&);
        std::unique_ptr<ListSource> (*rows)();
    } reports[] = {{"access profile", accessProfileTemplate, accessProfileRows},
                   {"time zones", timeZoneTemplate, timeZoneRows}};
    for (const auto& rep : reports) {
        Report r;
        rep.make(r);
        DataLink link("frxDBDataset1");
        link.bind(rep.rows());
        const PreparedReport p = prepareReport(r, {&link}, rep.report);
        ASSERT_EQ(p.pageCount(), 1);
        for (const Item& it : p.pages[0].items) {
            if (it.text.isEmpty())
                continue;
            for (double zoom : {0.75, 1.0, 2.0, 300 / 96.0}) {
                SCOPED_TRACE(QString("%1: \"%2\" at zoom %3").arg(rep.report, it.text).arg(zoom).toStdString());
                const Ink printed = inkOf(p, it, zoom);
                ASSERT_GT(printed.inside, 0);
                EXPECT_EQ(printed.outside, 0) << "ink beyond the memo";
                EXPECT_FALSE(printed.touchesSide) << "a word cut at the memo's side";
                // In a memo twice as tall nothing more shows: nothing was cut
                // at the top or bottom. A descender that ends a fraction of a
                // pixel above the frame may lose its faint edge pixels.
                const Ink roomy = inkOf(p, it, zoom, it.rect.height() / 2);
                EXPECT_LE(roomy.inside - printed.inside, qMax(4, roomy.inside / 100))
                    << "lines cut at the top or bottom";
            }
        }
    }
}

TEST(MemoTextTest, AValueTooLongForItsRowMakesTheRowTallerAndTheRowFramesFollow)
{
    Report r;
    accessProfileTemplate(r);
    DataLink link("frxDBDataset1");
    link.bind(accessProfileRows());
    const PreparedReport p = prepareReport(r, {&link});
    QMap<int, QList<const Item*>> rows;
    for (const Item& it : p.pages[0].items)
        if (it.band == BandKind::MasterData)
            rows[it.line] << &it;
    ASSERT_EQ(rows.size(), 3);
    const QList<int> lines = rows.keys();
    const double oneLine = pxToMm(18);
    for (int line : lines) {
        const QList<const Item*>& items = rows[line];
        ASSERT_EQ(items.size(), 8);
        for (const Item* it : items)
            EXPECT_NEAR(it->rect.height(), items[0]->rect.height(), 1e-6) << it->text.toStdString();
    }
    EXPECT_GT(rows[lines[0]][0]->rect.height(), oneLine) << "\"Контроллер главного входа\" takes two lines";
    EXPECT_GT(rows[lines[1]][0]->rect.height(), oneLine) << "\"Круглосуточно и без выходных\" takes two lines";
    EXPECT_NEAR(rows[lines[2]][0]->rect.height(), oneLine, 1e-6) << "a row whose values fit keeps its height";
    EXPECT_NEAR(rows[lines[1]][0]->rect.top(), rows[lines[0]][0]->rect.bottom(), 1e-6);
}

TEST(MemoTextTest, LinesBreakBetweenWordsWithinTheMemoWidth)
{
    QFont font("Arial");
    font.setPointSizeF(10);
    struct {
        QString text;
        double width;
        bool wrap;
        QStringList lines;
    } cases[] = {
        {"Снятие с охр.", 50, true, {"Снятие ", "с охр."}},
        {"Снятие с охр.", 200, true, {"Снятие с охр."}},
        {"Снятие с охр.", 50, false, {"Снятие с охр."}},
        {"первая\r\nвторая", 300, true, {"первая", "вторая"}},
        {"первая\rвторая\nтретья", 300, false, {"первая", "вторая", "третья"}},
        // A word a little wider than its memo prints smaller, whole.
        {"Производственный цех", 95, true, {"Производственный ", "цех"}},
        {"отсутствовал(а)", 85, true, {"отсутствовал(а)"}},
    };
    for (const auto& c : cases) {
        const MemoText t(c.text, font, Qt::AlignLeft | Qt::AlignVCenter, c.wrap, c.width);
        QStringList lines;
        for (int i = 0; i < t.lineCount(); ++i)
            lines << t.lineText(i).remove(QChar::LineSeparator);
        EXPECT_EQ(lines, c.lines) << c.text.toStdString() << " in " << c.width;
    }
    // Far too wide even at its smallest: broken where it must be, and no line
    // wider than the memo.
    const MemoText narrow("Производственный", font, Qt::AlignLeft, true, 40);
    EXPECT_GT(narrow.lineCount(), 1);
}

// Each text of the delimited file stands in the column its memo's left edge
// starts, whatever the rows above and below it hold.
TEST_F(ReportFixture, DelimitedTextKeepsEveryMemoInTheColumnOfItsPosition)
{
    struct Cell {
        double left, top, width, height;
        QString text;
    };
    struct {
        const char* name;
        QList<Cell> header;
        QList<Cell> data;
        QList<QStringList> expected;
    } cases[] = {
        {"two-line header",
         {{0, 0, 300, 36, "Наименование"},
          {300, 0, 120, 18, "Время"},
          {300, 18, 60, 18, "с"},
          {360, 18, 60, 18, "по"},
          {420, 0, 80, 18, "Дни недели"},
          {420, 18, 40, 18, "пн"},
          {460, 18, 40, 18, "вт"}},
         {{0, 0, 300, 18, "Зона"}, {300, 0, 60, 18, "09:00"}, {360, 0, 60, 18, "18:00"},
          {420, 0, 40, 18, "*"}, {460, 0, 40, 18, ""}},
         {{"Наименование", "Время", "", "Дни недели", ""},
          {"", "с", "по", "пн", "вт"},
          {"Зона", "09:00", "18:00", "*", ""}}},
        {"header over two data columns",
         {{0, 0, 100, 18, "Код"}, {100, 0, 200, 18, "Сотрудник"}},
         {{0, 0, 100, 18, "7"}, {100, 0, 100, 18, "Иванов"}, {200, 0, 100, 18, "Иван"}},
         {{"Код", "Сотрудник", ""}, {"7", "Иванов", "Иван"}}},
        {"a gap between columns",
         {{0, 0, 100, 18, "А"}, {200, 0, 100, 18, "Б"}},
         {{0, 0, 100, 18, "1"}, {200, 0, 100, 18, "2"}},
         {{"А", "", "Б"}, {"1", "", "2"}}},
        {"memos listed right to left",
         {{200, 0, 100, 18, "В"}, {100, 0, 100, 18, "Б"}, {0, 0, 100, 18, "А"}},
         {{0, 0, 100, 18, "1"}, {100, 0, 100, 18, "2"}, {200, 0, 100, 18, "3"}},
         {{"А", "Б", "В"}, {"1", "2", "3"}}},
    };
    const QString dir = testTempDir() + "/csv-columns";
    QDir().mkpath(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        Page& page = r.addPage();
        page.addBand(BandKind::ReportTitle, "ReportTitle1", 20).addMemo("meCapt").withText("Заголовок");
        Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 36);
        Band& data = page.addBand(BandKind::MasterData, "MasterData1", 18);
        int n = 0;
        for (const Cell& cell : c.header)
            head.addMemo(QString("c%1").arg(n++)).at(cell.left, cell.top, cell.width, cell.height).withText(cell.text);
        for (const Cell& cell : c.data)
            data.addMemo(QString("t%1").arg(n++)).at(cell.left, cell.top, cell.width, cell.height).withText(cell.text);
        DataLink link("frxDBDataset1");
        link.bind(std::make_unique<ListSource>(QStringList{"x"}, QList<QStringList>{{"x"}}));
        const QString path = dir + "/" + c.name + ".csv";
        exportCsv(prepareReport(r, {&link}), path);
        EXPECT_EQ(readAnsiCsv(path), c.expected);
    }
}

// A disk that fills up during an export fails the export: the file that was
// there stays as it was, never cut short.
TEST_F(ReportFixture, AnExportThatRunsOutOfDiskFailsAndKeepsTheOldFile)
{
    Report r;
    Page& page = r.addPage();
    page.addBand(BandKind::MasterData, "MasterData1", 18).addMemo("t0").at(0, 0, 300, 18).withText("[x]");
    QList<QStringList> rows;
    for (int i = 0; i < 400; ++i)
        rows << QStringList{QString("Строка номер %1 отчета").arg(i)};
    DataLink link("frxDBDataset1");
    link.bind(std::make_unique<ListSource>(QStringList{"x"}, rows));
    const PreparedReport prepared = prepareReport(r, {&link});
    const QString path = testTempDir() + "/full-disk.csv";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old export");
    }
    {
        FileSizeLimit full(1024);
        EXPECT_THROW(exportCsv(prepared, path), std::runtime_error);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old export");
    exportCsv(prepared, path);
    EXPECT_GT(QFileInfo(path).size(), 1024);
}

// Printing goes through the same painting as the PDF; a printer that refuses
// the job is told to the caller instead of passing for a printed report.
TEST(PrintTest, APrinterThatRefusesTheJobIsReported)
{
    Report r;
    timeZoneTemplate(r);
    DataLink link("frxDBDataset1");
    link.bind(timeZoneRows());
    const PreparedReport p = prepareReport(r, {&link});
    const QString dir = testTempDir() + "/print";
    QDir().mkpath(dir);
    struct {
        QString output;
        bool printed;
    } cases[] = {{dir + "/печать.pdf", true}, {dir + "/нет такой папки/печать.pdf", false}};
    for (const auto& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.output);
        EXPECT_EQ(printReport(p, printer), c.printed) << c.output.toStdString();
        EXPECT_EQ(QFileInfo(c.output).size() > 0, c.printed);
    }
}
