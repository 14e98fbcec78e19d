#pragma once

#include "Prepared.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace report {

// The printed items of a report read back as rows and columns: every edge of
// a kept item starts or ends a column, every printed band line (and every
// distinct top within it) is a row. Pages run on without breaks.
struct TableCell {
    const Item* item;
    int column;  // first column the item covers
    int columns; // how many it covers
};
struct TableRow {
    int page;
    std::vector<TableCell> cells; // left to right
};
struct Table {
    std::vector<double> edges; // millimetres from the sheet's left edge
    std::vector<TableRow> rows;
    int columnCount() const { return edges.size() < 2 ? 0 : int(edges.size()) - 1; }
};
Table tableOf(const PreparedReport& report, const std::function<bool(const Item&)>& keep);

// The text in the system's 8-bit code page (Windows-1251); characters it
// lacks become '?'.
QByteArray toAnsi(const QString& text);

// Delimited text: the column headers and data rows, one line each, cells
// joined by ";". Titles, page headers and footers and the summary are left
// out. Throw std::runtime_error.
QByteArray csvBytes(const PreparedReport& report);
void exportCsv(const PreparedReport& report, const QString& path);

// A word-processor document in RTF: the report as one flowing table without
// page breaks, page headers or page footers.
QByteArray rtfBytes(const PreparedReport& report);
void exportRtf(const PreparedReport& report, const QString& path);

// A spreadsheet workbook (xlsx) of formatted cells, without page headers,
// footers, page breaks or empty lines.
void exportXlsx(const PreparedReport& report, const QString& path);

} // namespace report
