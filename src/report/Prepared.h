#pragma once

#include "ReportTemplate.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace report {

// How an item looks; items of one memo share one style.
struct Style {
    QFont font;
    QColor color = Qt::black;
    QColor fill;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    Frame frame;

    bool operator==(const Style& o) const;
};

// One memo as printed: a rectangle on the sheet (millimetres from the
// sheet's top left corner), its text or picture.
struct Item {
    QRectF rect;
    QString text;
    int style = 0;
    BandKind band = BandKind::MasterData;
    int line = 0;          // the printed band this item belongs to, numbered through the report
    bool repeated = false; // a column header printed again on a later page
    QImage picture;
};

struct PreparedPage {
    double width = 210, height = 297;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    Orientation orientation = Orientation::Portrait;
    std::vector<Item> items;
};

// The pages of a prepared report: what the preview shows, prints, exports
// and saves. Opening a saved file gives the same pages back.
class PreparedReport {
public:
    QString name;
    std::vector<PreparedPage> pages;
    std::vector<Style> styles;

    int pageCount() const { return int(pages.size()); }
    // The index of this style, added when new.
    int styleIndex(const Style& s);
    const Style& style(int index) const { return styles.at(size_t(index)); }

    // Our own file format (see README.md). Throw std::runtime_error; load
    // reads only a regular file of at most kMaxFileSize bytes, and throws
    // PreparedFileError.
    static constexpr qint64 kMaxFileSize = qint64(256) << 20;
    QByteArray toBytes() const;
    static PreparedReport fromBytes(const QByteArray& bytes);
    void save(const QString& path) const;
    static PreparedReport load(const QString& path);
};

// A saved report that cannot be opened: why, in Russian and naming the file
// (not a regular file, too large, unreadable, not a saved report); what()
// keeps the details for the log.
class PreparedFileError : public std::runtime_error {
public:
    PreparedFileError(const QString& reason, const QString& details)
        : std::runtime_error(details.toStdString()), reason_(reason)
    {
    }
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

using PreparedPtr = std::shared_ptr<const PreparedReport>;

} // namespace report
