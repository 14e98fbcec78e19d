#pragma once

// What a person reads on the printed pages of a report: the report written
// to PDF as the preview writes it, and pdftotext's text of each page.

#include "Peer.h"
#include "Prepared.h"
#include "Render.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The text of each page in order; empty (with a failure or a skip) when
// pdftotext is missing or fails. `pdfPages` gets the page count pdfinfo
// reads from the file.
inline QStringList PdfPageTexts(const report::PreparedReport& prepared, int* pdfPages = nullptr)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdftotext.isEmpty() || pdfinfo.isEmpty()) {
        [] { SKIP_WITHOUT_PEER("pdftotext and pdfinfo (poppler-utils) are not installed"); }();
        return {};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    report::exportPdf(prepared, path);
    // ORVEX_TEST_PDF_DIR keeps a copy of each report for a person to look at.
    const QString keep = qEnvironmentVariable("ORVEX_TEST_PDF_DIR");
    if (!keep.isEmpty()) {
        static int kept = 0;
        QFile::copy(path, QString("%1/%2-%3.pdf").arg(keep).arg(++kept).arg(prepared.name.isEmpty() ? "report" : prepared.name));
    }
    QProcess info;
    info.start(pdfinfo, {path});
    EXPECT_TRUE(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    static const QRegularExpression pagesRe(R"(Pages:\s+(\d+))");
    const int pages = pagesRe.match(infoText).captured(1).toInt();
    if (pdfPages)
        *pdfPages = pages;
    QProcess text;
    text.start(pdftotext, {"-layout", path, "-"});
    EXPECT_TRUE(text.waitForFinished(30000));
    QStringList out = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    if (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    EXPECT_EQ(out.size(), pages) << "one text per page";
    return out;
}
