#pragma once

#include "DataLink.h"
#include "MemoText.h"
#include "Prepared.h"
#include "ReportTemplate.h"

#include <QList>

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
    // at its top, until the build ends.
    void showHeader(const QString& name);
    void newPage();

private:
    Preparer& p_;
};

// Lays the template out on pages with the rows of the bound links.
PreparedReport prepareReport(const Report& report, const QList<DataLink*>& links, const QString& name = {});

} // namespace report
