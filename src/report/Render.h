#pragma once

#include "Prepared.h"

#include <QImage>

class QPainter;
class QPrinter;

namespace report {

// Paints one sheet with its top left corner at the painter's origin, at
// dotsPerMm device dots per millimetre. Fonts follow the device's own
// resolution, so it must match dotsPerMm.
void paintPage(QPainter& painter, const PreparedReport& report, int page, double dotsPerMm);

// The sheet as the screen shows it at the zoom (1 = 96 dots per inch).
QImage renderPage(const PreparedReport& report, int page, double zoom);

// Every page into a PDF file, written whole or not at all. Throws
// std::runtime_error.
void exportPdf(const PreparedReport& report, const QString& path);

// Pages from..to (1-based, inclusive; 0 = all) on the printer; false when
// the printer refused the job.
bool printReport(const PreparedReport& report, QPrinter& printer, int fromPage = 0, int toPage = 0);

} // namespace report
