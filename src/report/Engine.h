#pragma once

#include "DataLink.h"
#include "MemoText.h"
#include "Prepared.h"
#include "ReportTemplate.h"

#include <QList>
#include <QStringList>

namespace report {

// What a computed memo text sees: the row being printed (or the last row of
// its link outside the data bands) and the page.
struct LinkState;

class RowContext {
public:
    RowContext(const LinkState* links, const DataSource* source, int row, int page, int line)
        : links_(links), source_(source), row_(row), page_(page), line_(line)
    {
    }
    bool hasRow() const { return source_ && row_ >= 0 && row_ < source_->rowCount(); }
    int row() const { return row_; }
    // 1-based number of the row in its band, and of the page.
    int line() const { return line_; }
    int page() const { return page_; }
    QString text(const QString& field) const;
    QVariant value(const QString& field) const;
    // The same field of another link, read at that link's current row.
    QString text(const QString& link, const QString& field) const;

private:
    const LinkState* links_;
    const DataSource* source_;
    int row_, page_, line_;
};

class Preparer;

// A manual build prints bands one at a time, after setting their memos.
class Builder {
public:
    explicit Builder(Preparer& p) : p_(p) {}
    Memo* memo(const QString& name) const;
    void showBand(const QString& name);
    // Prints a column header that every following page and turn repeats
    // at its top, until the next header or caption or the build ends. With
    // keepWith it goes over to a new page together with those bands (as
    // their memos read now) when they would not all fit on this one.
    void showHeader(const QString& name, const QStringList& keepWith = {});
    // Prints a caption band (whose rows follow, as a group's caption) that
    // every following page and turn repeats at its top, over the header
    // shown after it, until the next caption or the build ends; it ends the
    // header shown before it. keepWith as for showHeader.
    void showGroup(const QString& name, const QStringList& keepWith = {});
    void newPage();

private:
    Preparer& p_;
};

// Lays the template out on pages with the rows of the bound links.
PreparedReport prepareReport(const Report& report, const QList<DataLink*>& links, const QString& name = {});

} // namespace report
