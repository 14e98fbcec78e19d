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

#include <string>

// Why the pages cannot be read here ("" when pdftotext and pdfinfo, part of
// the README's install, are both present). A test asks before its work,
// where a skip still ends it:
//     if (const std::string why = PdfToolsMissing(); !why.empty())
//         SKIP_WITHOUT_PEER(why);
inline std::string PdfToolsMissing()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
        return "pdftotext and pdfinfo (poppler-utils) are not installed";
    return {};
}

// The text of each page in order, into `pages`; `pdfPages` gets the page
// count pdfinfo reads from the file. A report whose PDF has no page, whose
// text does not split into its pages, or that holds no text at all fails
// here, fatally: call it under ASSERT_NO_FATAL_FAILURE. The tools missing
// fail too: the test asked PdfToolsMissing() first.
inline void ReadPdfPages(const report::PreparedReport& prepared, QStringList& pages, int* pdfPages = nullptr)
{
    pages.clear();
    const std::string missing = PdfToolsMissing();
    ASSERT_TRUE(missing.empty()) << missing;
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
    info.start(QStandardPaths::findExecutable("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    ASSERT_EQ(info.exitCode(), 0) << "not a PDF: " << info.readAllStandardError().toStdString();
    static const QRegularExpression pagesRe(R"(Pages:\s+(\d+))");
    const int count = pagesRe.match(infoText).captured(1).toInt();
    if (pdfPages)
        *pdfPages = count;
    ASSERT_GT(count, 0) << "the PDF has no page";
    QProcess text;
    text.start(QStandardPaths::findExecutable("pdftotext"), {"-layout", path, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    QStringList out = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    if (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    ASSERT_EQ(out.size(), count) << "one text per page";
    ASSERT_FALSE(out.join(QString()).trimmed().isEmpty()) << "the PDF's pages hold no text";
    pages = out;
}
