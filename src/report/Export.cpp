/*
 * Turns a prepared report into three formats: semicolon-separated text in Windows-1251, RTF, and
 * an xlsx workbook. Each export first runs tableOf, which drops the items a filter rejects and
 * regroups the rest from page positions into rows and shared columns; the writers then walk that
 * table. Table cells hold pointers to the report's items, so the report must outlive the table.
 * The CSV and RTF exporters build their bytes in memory, while the workbook is written to a
 * temporary file and read back. In the end each exporter hands saveFile one complete byte array.
 */
#include "Export.h"

#include "SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace report {

namespace {

bool isPageBand(BandKind b)
{
    return b == BandKind::PageHeader || b == BandKind::PageFooter;
}

// What the office documents carry: everything but the page's own bands and
// the column headers repeated on later pages.
bool keepForDocument(const Item& it)
{
    // Pictures are dropped as well, so the writers deal with text memos alone.
    return it.picture.isNull() && !isPageBand(it.band) && !it.repeated;
}

bool keepForCsv(const Item& it)
{
    // A group's caption is no row of the table.
    return keepForDocument(it) && it.band != BandKind::ReportTitle && it.band != BandKind::ReportSummary &&
           it.band != BandKind::GroupHeader;
}

// Finds the column boundary that x was merged into. Kept edges lie more than 0.3 mm apart and x is
// at most 0.3 above its own, so the search from x - 0.3 lands on that one. With edges 10 and 50, x
// = 10.2 searches from 9.9 and gives 0.
int edgeIndex(const std::vector<double>& edges, double x)
{
    const auto it = std::lower_bound(edges.begin(), edges.end(), x - 0.3);
    return int(it - edges.begin());
}

} // namespace

// Works in two passes: the first collects the kept items into rows and notes their left and right
// edges, the second turns the edges into column numbers. The columns therefore depend on the
// filter, and a rejected item adds no boundary.
Table tableOf(const PreparedReport& report, const std::function<bool(const Item&)>& keep)
{
    Table t;
    // A row while it is being collected. Its page is that of the first item found for it, which
    // rtfBytes later uses to look up the left margin.
    struct Key {
        int page, line;
        long top;
        std::vector<const Item*> items;
    };
    std::vector<Key> rows;
    // Holds positions in rows, not pointers, because rows reallocates as it grows.
    QHash<QPair<int, long>, size_t> index; // (line, top) -> row
    std::vector<double> edges;
    for (int p = 0; p < report.pageCount(); ++p)
        for (const Item& it : report.pages[size_t(p)].items) {
            if (!keep(it))
                continue;
            edges.push_back(it.rect.left());
            edges.push_back(it.rect.right());
            // Tops are compared in tenths of a millimetre, so 12.31 and 12.34 both become 123 and
            // share a row. Items of one line with different tops, as in a two-line header, make
            // separate rows.
            const long top = std::lround(it.rect.top() * 10);
            const auto key = qMakePair(it.line, top);
            auto found = index.find(key);
            if (found == index.end()) {
                // The size is taken before the push, so it is the position the new row is about to
                // get.
                found = index.insert(key, rows.size());
                rows.push_back({p, it.line, top, {}});
            }
            rows[*found].items.push_back(&it);
        }
    // Near-equal edges collapse into the first of them. The distance is measured from the last
    // edge kept, not from the previous one: 10, 10.2 and 10.4 leave 10 and 10.4. edgeIndex relies
    // on this spacing and on the ascending order.
    std::sort(edges.begin(), edges.end());
    for (double e : edges)
        if (t.edges.empty() || e - t.edges.back() > 0.3)
            t.edges.push_back(e);
    // The line number decides first; the top matters only between rows of the same line.
    std::stable_sort(rows.begin(), rows.end(), [](const Key& a, const Key& b) {
        return a.line != b.line ? a.line < b.line : a.top < b.top;
    });
    for (Key& k : rows) {
        std::stable_sort(k.items.begin(), k.items.end(),
                         [](const Item* a, const Item* b) { return a->rect.left() < b->rect.left(); });
        TableRow row{k.page, {}};
        for (const Item* it : k.items) {
            const int first = edgeIndex(t.edges, it->rect.left());
            const int last = edgeIndex(t.edges, it->rect.right());
            // An item so narrow that both its edges merged would span 0 columns, so it is given
            // one.
            row.cells.push_back({it, first, qMax(1, last - first)});
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Converts to Windows-1251, one byte per character, so the output can't be longer than the UTF-8
// input and the buffer needs no growing.
QByteArray toAnsi(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == iconv_t(-1))
        fail("no Windows-1251 converter");
    QByteArray out(utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // iconv moves in and o forward as it converts and stops at the character it can't handle.
        // The loop then replaces that character and resumes behind it; a result other than -1
        // means the rest went through.
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A character the code page lacks: one '?' for its whole UTF-8 sequence.
        *o++ = '?';
        --outLeft;
        // Steps over the lead byte and then the continuation bytes, which have the form 10xxxxxx.
        // A three-byte arrow thus leaves one '?' and not three.
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (uchar(*in) & 0xC0) == 0x80);
    }
    iconv_close(cd);
    out.truncate(int(o - out.data()));
    return out;
}

QByteArray csvBytes(const PreparedReport& report)
{
    const Table t = tableOf(report, keepForCsv);
    QString text;
    for (const TableRow& r : t.rows) {
        // Every text stands in the column of its left edge, so that the lower
        // line of a two-line header stays over its data; the columns it
        // spans and those no memo starts in stay empty.
        QStringList cells(t.columnCount());
        for (const TableCell& c : r.cells) {
            // The bound matters for a sliver at the right end of the table: both its edges merge
            // into the last boundary, whose index is one past the last column.
            QString& cell = cells[qBound(0, c.column, int(cells.size()) - 1)];
            // Two memos that start in the same column are joined with a space, so neither text is
            // lost.
            cell = cell.isEmpty() ? c.item->text : cell + ' ' + c.item->text;
        }
        // Quoting comes after the joining, so it covers the whole cell. The text a;"b" becomes
        // "a;""b""".
        for (QString& s : cells)
            if (s.contains(';') || s.contains('"') || s.contains('\n') || s.contains('\r'))
                s = '"' + s.replace('"', "\"\"") + '"';
        text += cells.join(';') + "\r\n";
    }
    return toAnsi(text);
}

void exportCsv(const PreparedReport& report, const QString& path)
{
    saveFile(path, csvBytes(report));
}

// ---- RTF ----

namespace {

constexpr double kTwipsPerMm = 1440 / 25.4;

// RTF measures in twips, 1440 to the inch: 25.4 mm gives 1440 and 210 mm gives 11906.
int twips(double mm)
{
    return int(std::lround(mm * kTwipsPerMm));
}

// Escapes text for RTF and keeps the result pure ASCII, so it doesn't depend on the code page
// declared in the header.
QByteArray rtfText(const QString& s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const ushort u = s[i].unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            // The '\n' that follows writes the break, so a "\r\n" pair gives one \line and not
            // two.
            if (i + 1 < s.size() && s[i + 1] == '\n')
                continue;
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray rtfAlign(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return "\\qc";
    if (a & Qt::AlignRight)
        return "\\qr";
    if (a & Qt::AlignJustify)
        return "\\qj";
    return "\\ql";
}

QByteArray rtfVAlign(Qt::Alignment a)
{
    if (a & Qt::AlignTop)
        return "\\clvertalt";
    if (a & Qt::AlignBottom)
        return "\\clvertalb";
    return "\\clvertalc";
}

} // namespace

// Builds the rows first and the header last, because the font and colour tables stand at the top
// of the document while rows can still add entries to them.
QByteArray rtfBytes(const PreparedReport& report)
{
    const Table t = tableOf(report, keepForDocument);
    QStringList fonts;
    QList<QColor> colors{QColor(Qt::black)};
    auto fontIndex = [&fonts](const QString& f) {
        qsizetype i = fonts.indexOf(f);
        if (i < 0) {
            fonts << f;
            i = fonts.size() - 1;
        }
        return int(i);
    };
    // Colours are converted to RGB before the lookup, so one colour given in two colour models
    // gets a single entry.
    auto colorIndex = [&colors](const QColor& c) {
        const QColor rgb = c.toRgb();
        qsizetype i = colors.indexOf(rgb);
        if (i < 0) {
            colors << rgb;
            i = colors.size() - 1;
        }
        return int(i) + 1; // entry 0 of the table is "auto"
    };
    for (const Style& s : report.styles) {
        fontIndex(s.font.family());
        colorIndex(s.color);
        if (s.fill.isValid())
            colorIndex(s.fill);
        if (s.frame.sides)
            colorIndex(s.frame.color);
    }
    // The header names font 0 as the default, so the table needs at least one entry even when the
    // report has no styles.
    if (fonts.isEmpty())
        fonts << "Arial";

    QByteArray body;
    double left = 0;
    if (!report.pages.empty())
        left = report.pages.front().leftMargin;
    for (const TableRow& r : t.rows) {
        const PreparedPage& page = report.pages[size_t(r.page)];
        double height = 0;
        for (const TableCell& c : r.cells)
            height = qMax(height, c.item->rect.height());
        // A positive \trrh is a minimum height, so a row can still grow with its text.
        QByteArray defs = "\\trowd\\trgaph28\\trleft0\\trrh" + QByteArray::number(twips(height));
        // defs collects the cell definitions and cells their contents. RTF pairs them by order, so
        // each \cellx in defs needs one \cell in cells, the gap cells included.
        QByteArray cells;
        double x = page.leftMargin;
        // \cellx gives the right end of a cell, counted from the left margin. With a margin of 10
        // mm, a memo from 30 to 60 gets an empty cell ending at 1134 and its own ending at 2835.
        auto cellEnd = [&](double right) { return "\\cellx" + QByteArray::number(twips(right - left)); };
        for (const TableCell& c : r.cells) {
            const Item& it = *c.item;
            if (it.rect.left() > x + 0.3) { // an empty cell for the gap
                defs += cellEnd(it.rect.left());
                cells += "\\pard\\intbl\\cell\n";
            }
            const Style& s = report.style(it.style);
            // Alignment, borders and fill must come before the cell's \cellx, which closes its
            // definition.
            defs += rtfVAlign(s.align);
            if (s.frame.sides) {
                // Thin frames are raised to 10 twips, half a point.
                const QByteArray border = "\\brdrs\\brdrw" + QByteArray::number(qMax(10, twips(pxToMm(s.frame.width)))) +
                                          "\\brdrcf" + QByteArray::number(colorIndex(s.frame.color));
                if (s.frame.sides & Frame::Top)
                    defs += "\\clbrdrt" + border;
                if (s.frame.sides & Frame::Left)
                    defs += "\\clbrdrl" + border;
                if (s.frame.sides & Frame::Bottom)
                    defs += "\\clbrdrb" + border;
                if (s.frame.sides & Frame::Right)
                    defs += "\\clbrdrr" + border;
            }
            if (s.fill.isValid())
                defs += "\\clcbpat" + QByteArray::number(colorIndex(s.fill));
            defs += cellEnd(it.rect.right());
            x = it.rect.right();
            // Font size is in half-points, so 10.5 becomes \fs21. The braces keep the character
            // settings inside this cell, and the space ends the last control word; without it, a
            // text starting with a digit would be read as that word's parameter.
            cells += "\\pard\\intbl" + rtfAlign(s.align) + "{\\f" + QByteArray::number(fontIndex(s.font.family())) +
                     "\\fs" + QByteArray::number(std::lround(s.font.pointSizeF() * 2)) + "\\cf" +
                     QByteArray::number(colorIndex(s.color)) + (s.font.bold() ? "\\b" : "") +
                     (s.font.italic() ? "\\i" : "") + (s.font.underline() ? "\\ul" : "") + ' ' + rtfText(it.text) +
                     "}\\cell\n";
        }
        body += defs + '\n' + cells + "\\row\n";
    }

    QByteArray doc = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        doc += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 " + rtfText(fonts[i]) + ";}";
    // The leading ';' is the empty "auto" entry, which is why colorIndex adds one to its list
    // position.
    doc += "}\n{\\colortbl;";
    for (const QColor& c : colors)
        doc += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    doc += "}\n{\\info{\\title " + rtfText(report.name) + "}{\\author Orvex}{\\doccomm Orvex}}\n";
    if (!report.pages.empty()) {
        // Paper size and margins come from the first page and apply to the whole document.
        const PreparedPage& p = report.pages.front();
        doc += "\\paperw" + QByteArray::number(twips(p.width)) + "\\paperh" + QByteArray::number(twips(p.height)) +
               "\\margl" + QByteArray::number(twips(p.leftMargin)) + "\\margr" +
               QByteArray::number(twips(p.rightMargin)) + "\\margt" + QByteArray::number(twips(p.topMargin)) +
               "\\margb" + QByteArray::number(twips(p.bottomMargin)) + (p.width > p.height ? "\\landscape" : "") +
               '\n';
    }
    // \pard leaves the table state, so the closing paragraph stands below the last row.
    doc += body + "\\pard\\par\n}\n";
    return doc;
}

void exportRtf(const PreparedReport& report, const QString& path)
{
    saveFile(path, rtfBytes(report));
}

// ---- spreadsheet ----

namespace {

lxw_color_t xlsColor(const QColor& c)
{
    // Drops the alpha byte: the library wants 0xRRGGBB, so opaque red 0xFFFF0000 becomes 0xFF0000.
    return lxw_color_t(c.toRgb().rgb() & 0xFFFFFF);
}

// The workbook owns the returned format and frees it when closed. Frames keep only their sides
// here, drawn thin whatever their width or colour, and justified text falls back to left.
lxw_format* xlsFormat(lxw_workbook* wb, const Style& s)
{
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, s.font.family().toUtf8().constData());
    format_set_font_size(f, s.font.pointSizeF());
    if (s.font.bold())
        format_set_bold(f);
    if (s.font.italic())
        format_set_italic(f);
    if (s.font.underline())
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    format_set_font_color(f, xlsColor(s.color));
    if (s.fill.isValid()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, xlsColor(s.fill));
    }
    format_set_align(f, (s.align & Qt::AlignHCenter) ? LXW_ALIGN_CENTER
                        : (s.align & Qt::AlignRight) ? LXW_ALIGN_RIGHT
                                                     : LXW_ALIGN_LEFT);
    // This does not undo the call above: the library keeps horizontal and vertical alignment
    // apart.
    format_set_align(f, (s.align & Qt::AlignTop) ? LXW_ALIGN_VERTICAL_TOP
                        : (s.align & Qt::AlignBottom) ? LXW_ALIGN_VERTICAL_BOTTOM
                                                      : LXW_ALIGN_VERTICAL_CENTER);
    if (s.wordWrap)
        format_set_text_wrap(f);
    if (s.frame.sides & Frame::Top)
        format_set_top(f, LXW_BORDER_THIN);
    if (s.frame.sides & Frame::Left)
        format_set_left(f, LXW_BORDER_THIN);
    if (s.frame.sides & Frame::Bottom)
        format_set_bottom(f, LXW_BORDER_THIN);
    if (s.frame.sides & Frame::Right)
        format_set_right(f, LXW_BORDER_THIN);
    return f;
}

// A plain decimal that a spreadsheet can keep as a number without changing
// what it shows (codes with leading zeros stay text).
bool asNumber(const QString& s, double* v)
{
    // Accepts "0", "-12.5" and "1234,56"; refuses "007", "+5", "1 000", more than 15 integer
    // digits and more than 6 decimals.
    static const QRegularExpression re(R"re(^-?(0|[1-9]\d{0,14})([.,]\d{1,6})?$)re");
    if (!re.match(s).hasMatch())
        return false;
    bool ok = false;
    *v = QString(s).replace(',', '.').toDouble(&ok);
    return ok;
}

void check(lxw_error e)
{
    if (e != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(e)));
}

} // namespace

void exportXlsx(const PreparedReport& report, const QString& path)
{
    const Table t = tableOf(report, keepForDocument);
    // The writer wants a file name of its own; the finished workbook then
    // goes to its place like every other export.
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(dir.errorString());
    const QString tmpPath = dir.filePath("report.xlsx");
    const QByteArray tmpName = QFile::encodeName(tmpPath);
    lxw_workbook* wb = workbook_new(tmpName.constData());
    if (!wb)
        fail("the workbook cannot be created");
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    QByteArray title = report.name.toUtf8(), author("Orvex");
    lxw_doc_properties props{};
    props.title = title.data();
    props.author = author.data();
    workbook_set_properties(wb, &props);
    // Runs parallel to report.styles, so an item's style index also selects its format.
    std::vector<lxw_format*> formats;
    for (const Style& s : report.styles)
        formats.push_back(xlsFormat(wb, s));
    try {
        for (int c = 0; c < t.columnCount(); ++c) {
            const double px = mmToPx(t.edges[size_t(c) + 1] - t.edges[size_t(c)]);
            // Column widths count characters of the default font, about 7 pixels each plus 5 of
            // padding: 75 pixels give 10. The floor keeps very narrow columns from getting a zero
            // or negative width.
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qMax(0.5, (px - 5) / 7), nullptr));
        }
        lxw_row_t row = 0;
        for (const TableRow& r : t.rows) {
            bool empty = true;
            double height = 0;
            for (const TableCell& c : r.cells) {
                empty &= c.item->text.trimmed().isEmpty();
                height = qMax(height, c.item->rect.height());
            }
            // A row with nothing but blank texts is left out, and as row doesn't advance, the next
            // one closes the gap.
            if (empty)
                continue;
            // Row heights are in points, 72 to the inch.
            check(worksheet_set_row(ws, row, height * 72 / 25.4, nullptr));
            for (const TableCell& c : r.cells) {
                lxw_format* f = formats[size_t(c.item->style)];
                const QByteArray text = c.item->text.toUtf8();
                const auto col = lxw_col_t(c.column);
                double v = 0;
                // The library refuses to merge a single cell, so only wider items are merged. The
                // merge already writes the text into the first cell; a number then overwrites it
                // there, and other text needs no second write.
                if (c.columns > 1)
                    check(worksheet_merge_range(ws, row, col, row, lxw_col_t(c.column + c.columns - 1),
                                                text.constData(), f));
                if (asNumber(c.item->text, &v))
                    check(worksheet_write_number(ws, row, col, v, f));
                else if (c.columns == 1)
                    check(worksheet_write_string(ws, row, col, text.constData(), f));
            }
            ++row;
        }
    } catch (...) {
        // Closing is also what frees the workbook, so it has to happen before the exception goes
        // on. Its result is ignored to keep the first error.
        workbook_close(wb);
        throw;
    }
    // The file is written only here, so it can't be read any earlier, and wb is invalid
    // afterwards.
    check(workbook_close(wb));
    QFile written(tmpPath);
    if (!written.open(QIODevice::ReadOnly))
        fail(written.errorString());
    // Reads the whole file while dir still exists; the temporary directory is removed when dir
    // goes out of scope.
    saveFile(path, written.readAll());
}

} // namespace report
