/*
 * Writes a prepared report as XML and reads it back. The style table comes first and the pages
 * after it, and an item names its style by position in that table; reading checks the number
 * against the styles met so far, so this order is part of the format. Text is filtered and its
 * carriage returns escaped on the way out, while pictures travel as PNG in base64. Attribute names
 * and defaults are spelled out separately in the writing and the reading code, so a change to one
 * needs the same change in the other.
 */
#include "Prepared.h"

#include "SaveFile.h"
#include "chosenfile.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace report {

namespace {

// Written into the root element; reading accepts 1 up to this number. A missing or unreadable
// version counts as 0 and is refused.
constexpr int kFormatVersion = 1;
// Shared by writing and reading: a changed tag makes reports saved earlier unreadable.
const char* const kRootTag = "orvex-prepared-report";

QString num(double v)
{
    return QString::number(v, 'g', 10);
}

// Alpha is kept, so opaque red becomes "#ffff0000". An invalid colour gives an empty text, which
// QColor reads back as invalid.
QString colorText(const QColor& c)
{
    return c.isValid() ? c.name(QColor::HexArgb) : QString();
}

// XML 1.0 cannot carry most control characters; a line break survives as a
// character reference.
QString xmlSafe(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar ch : s) {
        const ushort u = ch.unicode();
        // Dropped characters leave no mark: "A", a character of code 1 and "B" come out as "AB".
        if (u >= 0x20 || u == '\n' || u == '\r' || u == '\t')
            out += ch;
    }
    return out;
}

// The id is informative only, as readStyle ignores it and the position in the file counts.
// Attributes left out stand for the default: no fill, no bold, no frame. A frame without sides
// therefore loses its width and colour.
void writeStyle(QXmlStreamWriter& w, int id, const Style& s)
{
    w.writeStartElement("style");
    w.writeAttribute("id", QString::number(id));
    w.writeAttribute("family", s.font.family());
    w.writeAttribute("size", num(s.font.pointSizeF()));
    if (s.font.bold())
        w.writeAttribute("bold", "1");
    if (s.font.italic())
        w.writeAttribute("italic", "1");
    if (s.font.underline())
        w.writeAttribute("underline", "1");
    w.writeAttribute("color", colorText(s.color));
    if (s.fill.isValid())
        w.writeAttribute("fill", colorText(s.fill));
    w.writeAttribute("align", QString::number(int(s.align)));
    w.writeAttribute("wrap", s.wordWrap ? "1" : "0");
    if (s.frame.sides) {
        w.writeAttribute("frame", QString::number(s.frame.sides));
        w.writeAttribute("frame-width", num(s.frame.width));
        w.writeAttribute("frame-color", colorText(s.frame.color));
    }
    w.writeEndElement();
}

Style readStyle(const QXmlStreamAttributes& a)
{
    Style s;
    s.font = QFont(a.value("family").toString());
    const double size = a.value("size").toDouble();
    // setPointSizeF needs a size above 0. A missing size reads as 0, and a font sized in pixels
    // was written as -1; both become 10 points.
    s.font.setPointSizeF(size > 0 ? size : 10);
    s.font.setBold(a.value("bold") == QLatin1String("1"));
    s.font.setItalic(a.value("italic") == QLatin1String("1"));
    s.font.setUnderline(a.value("underline") == QLatin1String("1"));
    s.color = QColor(a.value("color").toString());
    if (a.hasAttribute("fill"))
        s.fill = QColor(a.value("fill").toString());
    // The number holds the raw Qt alignment flags, as written by writeStyle.
    s.align = Qt::Alignment(a.value("align").toInt());
    // Wrapping is the default: only an explicit "0" turns it off.
    s.wordWrap = a.value("wrap") != QLatin1String("0");
    // The mask drops bits that stand for no side of a frame.
    s.frame.sides = a.value("frame").toInt() & Frame::All;
    if (a.hasAttribute("frame-width"))
        s.frame.width = a.value("frame-width").toDouble();
    if (a.hasAttribute("frame-color"))
        s.frame.color = QColor(a.value("frame-color").toString());
    return s;
}

// A carriage return written as it is would come back as a line feed.
void writeText(QXmlStreamWriter& w, const QString& text)
{
    // Splitting "a\rb" gives "a" and "b", written as a&#13;b. Empty parts still count: "\r\r"
    // splits into three of them and yields two references.
    const QStringList parts = text.split('\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            w.writeEntityReference("#13");
        if (!parts[i].isEmpty())
            w.writeCharacters(parts[i]);
    }
}

void writeRect(QXmlStreamWriter& w, const QRectF& r)
{
    w.writeAttribute("x", num(r.x()));
    w.writeAttribute("y", num(r.y()));
    w.writeAttribute("w", num(r.width()));
    w.writeAttribute("h", num(r.height()));
}

} // namespace

// styleIndex merges styles that compare equal here, so a field left out of the comparison would
// make items print with another item's look.
bool Style::operator==(const Style& o) const
{
    return font == o.font && color == o.color && fill == o.fill && align == o.align && wordWrap == o.wordWrap &&
           frame.sides == o.frame.sides && frame.width == o.frame.width && frame.color == o.frame.color;
}

// Searches from the front and appends only a new style, so indices handed out earlier stay valid.
// They break if styles is reordered or shortened.
int PreparedReport::styleIndex(const Style& s)
{
    for (size_t i = 0; i < styles.size(); ++i)
        if (styles[i] == s)
            return int(i);
    styles.push_back(s);
    return int(styles.size()) - 1;
}

QByteArray PreparedReport::toBytes() const
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(kRootTag);
    w.writeAttribute("version", QString::number(kFormatVersion));
    w.writeAttribute("name", xmlSafe(name));
    // Must come before the pages, because fromBytes refuses an item whose style it has not read
    // yet.
    for (size_t i = 0; i < styles.size(); ++i)
        writeStyle(w, int(i), styles[i]);
    for (const PreparedPage& p : pages) {
        w.writeStartElement("page");
        w.writeAttribute("width", num(p.width));
        w.writeAttribute("height", num(p.height));
        w.writeAttribute("left", num(p.leftMargin));
        w.writeAttribute("top", num(p.topMargin));
        w.writeAttribute("right", num(p.rightMargin));
        w.writeAttribute("bottom", num(p.bottomMargin));
        w.writeAttribute("orientation", p.orientation == Orientation::Landscape ? "landscape" : "portrait");
        for (const Item& it : p.items) {
            // The picture decides the kind: an item with both a picture and a text is written as a
            // picture, without its text.
            w.writeStartElement(it.picture.isNull() ? "item" : "picture");
            writeRect(w, it.rect);
            w.writeAttribute("style", QString::number(it.style));
            w.writeAttribute("band", bandKindName(it.band));
            w.writeAttribute("line", QString::number(it.line));
            if (it.repeated)
                w.writeAttribute("repeated", "1");
            if (it.picture.isNull()) {
                writeText(w, xmlSafe(it.text));
            } else {
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                it.picture.save(&buf, "PNG");
                w.writeCharacters(QString::fromLatin1(png.toBase64()));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// Walks the elements one level at a time. readNextStartElement returns false at the parent's end
// tag, so each branch has to consume its own element whole, or the loops would lose their level.
// Elements of an unknown name are skipped.
PreparedReport PreparedReport::fromBytes(const QByteArray& bytes)
{
    PreparedReport r;
    QXmlStreamReader x(bytes);
    if (!x.readNextStartElement() || x.name() != QLatin1String(kRootTag))
        fail("not a prepared report");
    const int version = x.attributes().value("version").toInt();
    if (version < 1 || version > kFormatVersion)
        fail(QString("unsupported prepared report version %1").arg(version));
    r.name = x.attributes().value("name").toString();
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("style")) {
            r.styles.push_back(readStyle(x.attributes()));
            x.skipCurrentElement();
        } else if (x.name() == QLatin1String("page")) {
            const QXmlStreamAttributes a = x.attributes();
            PreparedPage p;
            p.width = a.value("width").toDouble();
            p.height = a.value("height").toDouble();
            p.leftMargin = a.value("left").toDouble();
            p.topMargin = a.value("top").toDouble();
            p.rightMargin = a.value("right").toDouble();
            p.bottomMargin = a.value("bottom").toDouble();
            p.orientation = a.value("orientation") == QLatin1String("landscape") ? Orientation::Landscape
                                                                                 : Orientation::Portrait;
            // A missing or unreadable width or height reads as 0 and is caught here as well.
            if (p.width <= 0 || p.height <= 0)
                fail("a page without a size");
            while (x.readNextStartElement()) {
                const bool picture = x.name() == QLatin1String("picture");
                if (!picture && x.name() != QLatin1String("item")) {
                    x.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes ia = x.attributes();
                Item it;
                it.rect = QRectF(ia.value("x").toDouble(), ia.value("y").toDouble(), ia.value("w").toDouble(),
                                 ia.value("h").toDouble());
                it.style = ia.value("style").toInt();
                // With three styles read, 0 to 2 pass. A missing style attribute reads as 0 and so
                // means the first style.
                if (it.style < 0 || size_t(it.style) >= r.styles.size())
                    fail("an item names a style that the file does not hold");
                if (!bandKindFromName(ia.value("band").toString(), &it.band))
                    fail("an item of an unknown band");
                it.line = ia.value("line").toInt();
                it.repeated = ia.value("repeated") == QLatin1String("1");
                // Also moves past the item's end tag, so that the loop goes on with the next one.
                // An element nested inside the item raises a reader error.
                const QString text = x.readElementText();
                // Data that do not decode as PNG leave the picture null, without an error.
                if (picture)
                    it.picture = QImage::fromData(QByteArray::fromBase64(text.toLatin1()), "PNG");
                else
                    it.text = text;
                p.items.push_back(std::move(it));
            }
            r.pages.push_back(std::move(p));
        } else {
            x.skipCurrentElement();
        }
    }
    // A reader error only ends the loops above; without this check a file cut off in the middle
    // would come back as a shorter report.
    if (x.hasError())
        fail(x.errorString());
    return r;
}

void PreparedReport::save(const QString& path) const
{
    saveFile(path, toBytes());
}

PreparedReport PreparedReport::load(const QString& path)
{
    const TChosenFile file = ReadChosenFile(path, kMaxFileSize);
    // The read error serves as both texts. It is thrown outside the try block, so the handler
    // below cannot relabel it as a damaged report.
    if (!file.ok())
        throw PreparedFileError(file.error, file.error);
    try {
        return fromBytes(file.bytes);
    } catch (const std::runtime_error& e) {
        // The first text names only the file; the second adds the parser's reason, taken as UTF-8.
        throw PreparedFileError(QStringLiteral("Файл %1 не является сохраненным отчетом.").arg(path),
                                path + ": " + QString::fromUtf8(e.what()));
    }
}

} // namespace report
