/*
 * Sets up report tests on a database of firms and reads back what a report or an export produced.
 * The preview's hooks are replaced for the length of a test, so that file dialogs, opened files
 * and log lines end up in lists the test can check. A test fills the firms, opens the dataset and
 * builds the list template, whose memos refer to the dataset's fields by name. The free functions
 * then turn prepared pages, delimited text and converted files into values to compare.
 */
#include "ReportFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace report;

void ReportFixture::SetUp()
{
    // The hooks are shared by the whole program and changed in place. They capture this fixture,
    // so TearDown() has to put the saved ones back.
    PreviewHooks& h = previewHooks();
    h.saveFileName = [this](const QString&, const QString& defaultName) {
        asked << defaultName;
        return answer;
    };
    h.openFile = [this](const QString& path) { opened << path; };
    h.programRegistered = [](const QString&) { return true; };
    h.operLog = [this](const QString& text, int type) { logged << QString("%1 %2").arg(type).arg(text); };
}

void ReportFixture::TearDown()
{
    previewHooks() = savedHooks;
}

void ReportFixture::addFirms(int count, const QString& extraName)
{
    // The loop runs on the server in one statement. Firm i gets id 1000 + i, so i = 3 gives 1003,
    // "Фирма №3"; a count of 0 adds none.
    db->executeImmediate(QString("execute block as declare i integer = 1; begin "
                                 "while (i <= %1) do begin "
                                 "insert into firms (firm_id, firm_name, notes) values (1000 + :i, 'Фирма №' || :i, "
                                 "'Примечание ' || :i); i = i + 1; end end")
                             .arg(count));
    if (extraName.isEmpty())
        return;
    // The extra firm has id 999 and so comes first in openFirms(). Its name is passed as a
    // parameter and may contain quotes.
    dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Params name;
    name.set("name", extraName);
    dbkit::execSql(*db, tr, "insert into firms (firm_id, firm_name, notes) values (999, :name, 'особая')", name);
    tr.commit();
}

void ReportFixture::openFirms()
{
    quFirm.setSelectSql("select firm_id, firm_name, notes from firms where firm_id >= 999 order by firm_id");
    quFirm.open();
}

void ReportFixture::makeListTemplate(Report& r, const QStringList& fields, const QStringList& captions)
{
    Page& p = r.addPage("Page1");
    p.addBand(BandKind::ReportTitle, "ReportTitle1", 40).addMemo("meCapt").at(0, 0, 700, 30).withFont("Arial", 14, true);
    Band& head = p.addBand(BandKind::ColumnHeader, "Header1", 20);
    Band& data = p.addBand(BandKind::MasterData, "MasterData1", 18);
    // Header and data memos of a column share the left edge 100 * i, so the third column starts at
    // 200. A field without a caption gets an empty header.
    for (int i = 0; i < fields.size(); ++i) {
        head.addMemo("c" + fields[i])
            .at(100 * i, 0, 100, 20)
            .withText(i < captions.size() ? captions[i] : QString())
            .withFont("Arial", 10, true)
            .withFrame(Frame::All);
        data.addMemo("t" + fields[i]).at(100 * i, 0, 100, 18).withText("[" + fields[i] + "]").withFrame(Frame::All);
    }
    // COUNT names the data band, so the text has to change along with the name MasterData1.
    p.addBand(BandKind::ReportSummary, "ReportSummary1", 24)
        .addMemo("meSum")
        .at(0, 4, 300, 18)
        .withText("Всего: [COUNT(MasterData1,0)]");
    p.addBand(BandKind::PageFooter, "PageFooter1", 20)
        .addMemo("meFoot")
        .at(0, 0, 300, 18)
        .withText("стр. [<Page#>] из [TotalPages#]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);
}

QStringList textsOf(const PreparedPage& page, BandKind band)
{
    std::vector<const Item*> items;
    for (const Item& it : page.items)
        if (it.band == band && it.picture.isNull())
            items.push_back(&it);
    // Items are ordered by printed line, then top, then left. Tops within 0.01 count as equal, so
    // rounding does not break the order from left to right.
    std::stable_sort(items.begin(), items.end(), [](const Item* a, const Item* b) {
        if (a->line != b->line)
            return a->line < b->line;
        if (std::abs(a->rect.top() - b->rect.top()) > 0.01)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const Item* it : items)
        out << it->text;
    return out;
}

QList<QStringList> readAnsiCsv(const QString& path)
{
    QProcess iconv;
    // If iconv cannot be started the text is empty, and so is the result.
    iconv.start("iconv", {"-f", "CP1251", "-t", "UTF-8", path});
    iconv.waitForFinished(10000);
    const QString text = QString::fromUtf8(iconv.readAllStandardOutput());
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and a semicolon is plain text:
            // "a""b;c";d gives the cells a"b;c and d. The extra step skips the second quote, which
            // would otherwise end the cell.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row << cell;
            cell.clear();
        } else if (c == '\n') {
            // A row is stored when its line feed is reached. A carriage return outside quotes is
            // dropped, so both kinds of line ending read alike.
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    return rows;
}

bool officeAvailable()
{
    return !QStandardPaths::findExecutable("libreoffice").isEmpty();
}

QString convertWithOffice(const QString& path, const QString& filter, const QString& outDir)
{
    // A profile of its own, so that conversions running side by side do not
    // wait for each other's lock.
    const QString profile = outDir + "/lo-profile";
    QDir().mkpath(outDir);
    QProcess lo;
    lo.start("libreoffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless",
                             "--convert-to", filter, "--outdir", outDir, path});
    // Three minutes at most; a timeout or a failed start gives an empty path.
    if (!lo.waitForFinished(180000))
        return {};
    // The extension is the part of the filter before the first colon. With the filter "pdf", a
    // file "list.v2.xls" is expected as "list.v2.pdf", since only the last suffix is replaced.
    const QString ext = filter.section(':', 0, 0);
    const QString out = outDir + "/" + QFileInfo(path).completeBaseName() + "." + ext;
    return QFileInfo::exists(out) ? out : QString();
}
