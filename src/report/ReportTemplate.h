#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace report {

class DataLink;
class RowContext;
class Builder;

// Memo positions and band heights are in screen pixels (96 per inch), paper
// sizes and margins in millimetres, as the windows' templates have always
// been measured.
constexpr double kTemplateDpi = 96.0;
inline double pxToMm(double px) { return px * 25.4 / kTemplateDpi; }
inline double mmToPx(double mm) { return mm * kTemplateDpi / 25.4; }

enum class BandKind {
    ReportTitle,  // once, at the top of the first page
    PageHeader,   // at the top of every page
    ColumnHeader, // before the first data row, again on every page when reprinted
    MasterData,   // once per row of its data link
    DetailData,   // once per row of its data link, under each master row
    ReportSummary,// once, after the last data row
    PageFooter,   // at the bottom of every page
    Child,        // printed only by a manual build
    GroupHeader,  // before the rows of each group of the data band it precedes,
                  // again at the top of every page and turn while the group goes on
};

QString bandKindName(BandKind kind);
bool bandKindFromName(const QString& name, BandKind* kind);

struct Frame {
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
    int sides = 0;
    double width = 1; // pixels
    QColor color = Qt::black;
};

class Memo {
public:
    explicit Memo(const QString& name) : name(name) {}

    QString name;
    double left = 0, top = 0, width = 100, height = 18;
    // Text with bracketed expressions: [Date], [Time], [Page#], [TotalPages#],
    // [Line#], [COUNT(band)], [field] or [link."field"]; [<Page#>] reads the
    // same as [Page#].
    QString text;
    QFont font = QFont("Arial", 10);
    QColor color = Qt::black;
    QColor fill; // invalid: transparent
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    // Grows the band to the height its wrapped text needs; memos of data
    // bands always do.
    bool stretch = false;
    Frame frame;
    bool visible = true;
    // A picture memo shows this picture, or the picture held in the bytes of
    // pictureField, scaled into the memo with its proportions kept.
    QImage picture;
    QString pictureField;
    // Computed text for what an expression cannot say; replaces text.
    std::function<QString(const RowContext&)> onText;

    Memo& at(double l, double t, double w, double h)
    {
        left = l, top = t, width = w, height = h;
        return *this;
    }
    Memo& withText(const QString& t)
    {
        text = t;
        return *this;
    }
    Memo& withFont(const QString& family, double pt, bool bold = false)
    {
        font = QFont(family);
        font.setPointSizeF(pt);
        font.setBold(bold);
        return *this;
    }
    Memo& withAlign(Qt::Alignment a)
    {
        align = a;
        return *this;
    }
    Memo& withFrame(int sides, double w = 1)
    {
        frame.sides = sides;
        frame.width = w;
        return *this;
    }
};

class Band {
public:
    Band(BandKind kind, const QString& name, double height) : kind(kind), name(name), height(height) {}

    BandKind kind;
    QString name;
    double height;
    bool visible = true;
    // The data link a data band walks, by its user name.
    QString dataLink = "frxDBDataset1";
    // A column header printed again at the top of each following page.
    bool reprintOnNewPage = true;
    // A group header: the field of the data band's link whose value starts
    // a new group when it changes.
    QString groupField;

    Memo& addMemo(const QString& name);
    Memo* findMemo(const QString& name) const;
    const std::vector<std::unique_ptr<Memo>>& memos() const { return memos_; }

private:
    std::vector<std::unique_ptr<Memo>> memos_;
};

enum class Orientation { Portrait, Landscape };

class Page {
public:
    explicit Page(const QString& name = "Page1") : name(name) {}

    QString name;
    // The sheet as it lies: the width is the horizontal extent, whatever the
    // orientation.
    double paperWidth = 210, paperHeight = 297;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    // The title sits above the page header on the first page.
    bool titleBeforeHeader = true;

    // The width between the margins, in template pixels. Columns that reach
    // past it are printed in turns: every row with the columns that fit,
    // then every row again with the next ones, the first column (when narrow)
    // repeated in each turn; the sheet itself never grows.
    double printableWidthPx() const { return mmToPx(paperWidth - leftMargin - rightMargin); }

    Orientation orientation() const { return orientation_; }
    // Turning the sheet swaps its width and height.
    void setOrientation(Orientation o);

    Band& addBand(BandKind kind, const QString& name, double height);
    Band* findBand(const QString& name) const;
    const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }

private:
    Orientation orientation_ = Orientation::Portrait;
    std::vector<std::unique_ptr<Band>> bands_;
};

// A report template: its pages, bands and named memos. Windows describe
// their templates in code and look memos and bands up by name.
class Report {
public:
    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    Page& addPage(const QString& name = "Page1");
    Page* findPage(const QString& name) const;
    Band* findBand(const QString& name) const;
    Memo* findMemo(const QString& name) const;
    const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }

    // Replaces the walk over the data bands: the builder prints bands one by
    // one (titles, page headers and footers still come by themselves).
    std::function<void(Builder&)> onManualBuild;

private:
    std::vector<std::unique_ptr<Page>> pages_;
};

} // namespace report
