#pragma once

#include "DataLink.h"
#include "Prepared.h"
#include "ReportTemplate.h"
#include "TestDb.h"
#include "fr_preview.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A firms list in a fresh database and the list template a browser keeps
// for it: a title with the caption, the column header, one row per firm, the
// count and the page numbers.
struct ReportFixture : ::testing::Test {
    TestDb file;
    std::unique_ptr<dbkit::Database> db = file.connect();
    dbkit::Transaction trRead{*db, dbkit::Transaction::ReadCommittedRead};
    dbkit::DataSet quFirm{*db, trRead};
    PreviewHooks savedHooks = previewHooks();
    QStringList asked;  // save dialogs: the default names offered
    QString answer;     // the file the save dialog returns
    QStringList opened; // files shown after an export
    QStringList logged; // operator log lines

    void SetUp() override;
    void TearDown() override;

    // Firms 1..count named "Фирма №i" with the note "Примечание i".
    void addFirms(int count, const QString& extraName = {});
    void openFirms();

    // Page1 with ReportTitle1 (meCapt), Header1 (c<field>), MasterData1
    // (t<field>), ReportSummary1 ("Всего: " count) and PageFooter1 (page
    // numbers); header memos take the given captions.
    static void makeListTemplate(report::Report& r, const QStringList& fields, const QStringList& captions = {});
};

// Texts of one band kind on a page, left to right within each printed line.
QStringList textsOf(const report::PreparedPage& page, report::BandKind band);
// Text cells of a delimited-text file in Windows-1251, decoded by iconv.
QList<QStringList> readAnsiCsv(const QString& path);
// Converts a file with LibreOffice; the converted file's path or empty.
QString convertWithOffice(const QString& path, const QString& filter, const QString& outDir);
bool officeAvailable();
