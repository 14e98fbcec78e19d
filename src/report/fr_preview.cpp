/*
 * Runs the preview window: it shows prepared pages and navigates, exports, saves, prints or
 * resizes them. ShowReport prepares a template and hands the pages to ShowPrepared, while an
 * opened file goes to ShowPrepared directly. template_ and links_ are borrowed pointers, dropped
 * when the window hides; while they are set, a page setup change rebuilds the report instead of
 * just resizing its sheets. File dialogs, logging and opening of results go through replaceable
 * hooks. Grid printing uses one shared form and keeps its dataset bound from before the build
 * until the modal window closes.
 */
#include "fr_preview.h"

#include "Engine.h"
#include "Export.h"
#include "FileDialogs.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Render.h"
#include "wholefile.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <exception>

// The shared form: EnsurePreviewForm creates it on first need, and the destructor resets this to
// null so that a deleted form is made anew.
TfmPreview* fmPreview = nullptr;

namespace {

const QString kReportFilter = QStringLiteral("Файлы отчетов *.frx|*.FRX");
const QString kCsvFilter = QStringLiteral("Файлы с разделителями *.csv|*.CSV");
const QString kWordFilter = QStringLiteral("Файлы MS Word *.doc|*.DOC");
const QString kExcelFilter = QStringLiteral("Файлы MS Excel *.xlsx|*.XLSX");
const QString kPdfFilter = QStringLiteral("Файлы PDF *.pdf|*.PDF");
const QString kRtfMime = QStringLiteral("application/rtf");
const QString kXlsxMime = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
// A report of 20 pages is exported at once, one of 21 asks first.
constexpr int kExcelPageLimit = 20;

// "description|pattern" as a Qt file dialog reads it.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    if (parts.size() < 2)
        return filter;
    // Qt separates patterns by spaces, not semicolons. "Файлы PDF *.pdf|*.PDF" becomes "Файлы PDF
    // *.pdf (*.PDF)"; a text without a bar is returned unchanged.
    const QString patterns = QString(parts[1]).replace(';', ' ');
    return QString("%1 (%2)").arg(parts[0].trimmed(), patterns);
}

PreviewHooks defaultHooks()
{
    PreviewHooks h;
    h.saveFileName = [](const QString& filter, const QString& defaultName) {
        return ChooseSaveFile(QApplication::activeWindow(), {}, defaultName, qtFilter(filter),
                              QFileDialog::DontConfirmOverwrite);
    };
    h.openFileName = [](const QString& filter) {
        return ChooseOpenFile(QApplication::activeWindow(), {}, {}, qtFilter(filter));
    };
    h.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    h.programRegistered = DesktopHasProgramFor;
    h.operLog = [](const QString& text, int) { qWarning("%s", qPrintable(text)); };
    return h;
}

} // namespace

// One set of hooks for the whole program, made on first use and returned by reference so that it
// can be replaced. openFile and operLog may be left empty, as callers test them; saveFileName,
// openFileName and programRegistered are called untested and must stay set.
PreviewHooks& previewHooks()
{
    static PreviewHooks hooks = defaultHooks();
    return hooks;
}

bool DesktopHasProgramFor(const QString& mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (!xdgMime.isEmpty()) {
        QProcess p;
        p.start(xdgMime, {"query", "default", mimeType});
        // Blocks the caller for up to five seconds. A timeout, a failing exit code or an empty
        // answer is not final: the search goes on in the application entries below.
        if (p.waitForFinished(5000) && p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    // Without xdg-utils: an installed application entry that declares the type.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(dir, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            while (!f.atEnd()) {
                const QByteArray line = f.readLine().trimmed();
                // Whole list entries are compared, so a type that merely contains the wanted one
                // does not match. The 9 skips the length of "MimeType=".
                if (line.startsWith("MimeType=") && line.mid(9).split(';').contains(mimeType.toUtf8()))
                    return true;
            }
        }
    }
    return false;
}

QString WithExtension(const QString& path, const QString& ext)
{
    // With ".pdf", "a.PDF" stays as it is and "a.txt" becomes "a.txt.pdf".
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

QString DefaultReportFileName(const QString& reportName, const QDate& today)
{
    return reportName + " " + today.toString("yyyy-MM-dd");
}

QString ExportDoneText(const QString& path)
{
    return "Сохранение выполнено\r\nФайл: " + QDir::toNativeSeparators(path);
}

QString ExportFailedText(const QString& path)
{
    return "Не удается выполнить экспорт\r\nФайл: " + QDir::toNativeSeparators(path);
}

TfmPreview::TfmPreview(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmPreview");
    setWindowTitle("Предварительный просмотр");
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(866, 643);

    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    bbFilter = addButton("bbFilter", "Параметры страницы...", "document-properties", &TfmPreview::bbFilterClick);
    bbAccess = addButton("bbAccess", "Открыть отчет из файла", "document-open", &TfmPreview::bbAccessClick);
    bbExport = addButton("bbExport", "Сохранить в файл", "document-save", &TfmPreview::bbExportClick);
    BtnNote = addButton("BtnNote", "Экспорт в файл с разделителями (csv)", "text-csv", &TfmPreview::BtnNoteClick);
    BtnEdit = addButton("BtnEdit", "Экспорт в Word", "x-office-document", &TfmPreview::BtnEditClick);
    BtnEdit1 = addButton("BtnEdit1", "Экспорт в Excel", "x-office-spreadsheet", &TfmPreview::BtnEdit1Click);
    BtnPdf = addButton("BtnPdf", "Экспорт в PDF", "application-pdf", &TfmPreview::BtnPdfClick);
    bbPrint = addButton("bbPrint", "Печать...", "document-print", &TfmPreview::bbPrintClick);
    RzToolbar1->addSeparator();
    bbClose = addButton("bbClose", "Закрыть окно", "window-close", &TfmPreview::bbCloseClick);

    // Page navigation and zoom of the preview control.
    RzToolbar1->addSeparator();
    // The click handler reads frxPreview1 when the button is pressed, so the lambda can be defined
    // before the view is created.
    auto nav = [this](const QString& name, const QString& icon, const QString& hint,
                      void (report::PreviewView::*go)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(ThemeIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, go] { (frxPreview1->*go)(); });
        RzToolbar1->addWidget(b);
    };
    frxPreview1 = new report::PreviewView(this);
    frxPreview1->setObjectName("frxPreview1");
    nav("bbFirst", "go-first", "Первая страница", &report::PreviewView::firstPage);
    nav("bbPrior", "go-previous", "Предыдущая страница", &report::PreviewView::priorPage);
    sePage_ = new QSpinBox(this);
    sePage_->setRange(0, 0);
    RzToolbar1->addWidget(sePage_);
    laPages_ = new QLabel(this);
    RzToolbar1->addWidget(laPages_);
    nav("bbNext", "go-next", "Следующая страница", &report::PreviewView::nextPage);
    nav("bbLast", "go-last", "Последняя страница", &report::PreviewView::lastPage);
    cbZoom_ = new QComboBox(this);
    // Negative item data marks the two fitting modes; positive data is the zoom factor itself.
    cbZoom_->addItem("По ширине", -1.0);
    cbZoom_->addItem("Страница целиком", -2.0);
    for (int z : {50, 75, 100, 150, 200})
        cbZoom_->addItem(QString("%1%").arg(z), z / 100.0);
    // Index 4 is 100%, after the two fitting modes, 50% and 75%. It matches the zoom a new
    // PreviewView starts with, so nothing has to be applied here.
    cbZoom_->setCurrentIndex(4);
    RzToolbar1->addWidget(cbZoom_);

    // The box counts from 1 and the view from 0; the value 0 stands for an empty report and is
    // ignored. The comparison avoids jumping to the top of a page that is already current.
    connect(sePage_, &QSpinBox::valueChanged, this, [this](int page) {
        if (page > 0 && page - 1 != frxPreview1->currentPage())
            frxPreview1->goToPage(page - 1);
    });
    // activated comes only from the operator's choice, so setting the index in code does not
    // change the zoom.
    connect(cbZoom_, &QComboBox::activated, this, [this](int i) {
        const double z = cbZoom_->itemData(i).toDouble();
        if (z == -1.0)
            frxPreview1->zoomToPageWidth();
        else if (z == -2.0)
            frxPreview1->zoomToWholePage();
        else
            frxPreview1->setZoom(z);
    });
    connect(frxPreview1, &report::PreviewView::pageChanged, this, &TfmPreview::updateNavigation);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RzToolbar1);
    layout->addWidget(frxPreview1, 1);
    updateNavigation(-1, 0);
}

TfmPreview::~TfmPreview()
{
    // A standalone preview also ends here and must leave the shared pointer alone.
    if (fmPreview == this)
        fmPreview = nullptr;
}

// The toolbar must exist before the first call, and buttons appear on it in the order of the
// calls.
QToolButton* TfmPreview::addButton(const QString& name, const QString& hint, const QString& icon,
                                   void (TfmPreview::*handler)())
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(ThemeIcon(icon));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    RzToolbar1->addWidget(b);
    return b;
}

void TfmPreview::updateNavigation(int page, int count)
{
    // Setting the range or value would otherwise emit valueChanged, and the box would scroll the
    // view while it is only following it.
    const QSignalBlocker block(sePage_);
    // An empty report arrives as page -1 of 0, which gives the range 0 to 0 and the value 0.
    sePage_->setRange(count > 0 ? 1 : 0, count);
    sePage_->setValue(page + 1);
    laPages_->setText(QString(" из %1 ").arg(count));
}

void TfmPreview::ShowReport(report::Report& report, const QList<report::DataLink*>& links)
{
    template_ = &report;
    links_ = links;
    // The form's own dataset is always the first link; applyPageLayout relies on this when it
    // strips the first entry before coming back here.
    links_.prepend(&frxDBDataset1);
    // If preparing the report throws, the view is left empty rather than showing the earlier
    // report.
    frxPreview1->clear();
    ShowPrepared(report::prepareReport(report, links_, ReportName));
    template_ = &report; // ShowPrepared forgets the template of the last run
}

void TfmPreview::ShowPrepared(report::PreparedReport prepared)
{
    // Pages shown without a template can only have their sheets resized by the page setup;
    // ShowReport sets the pointer again after this call.
    template_ = nullptr;
    frxPreview1->setReport(std::make_shared<const report::PreparedReport>(std::move(prepared)));
}

int TfmPreview::ShowModal()
{
    // A change of modality does not take effect on a visible window, so it is hidden first.
    hide();
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void TfmPreview::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Gives the keyboard to the pages, so the scrolling keys work without a click.
    frxPreview1->setFocus();
}

void TfmPreview::hideEvent(QHideEvent* e)
{
    // The template belongs to the window that printed; it may go away now.
    template_ = nullptr;
    links_.clear();
    QDialog::hideEvent(e);
}

void TfmPreview::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        frxPreview1->setFocus();
    QDialog::changeEvent(e);
}

void TfmPreview::wheelEvent(QWheelEvent* e)
{
    QScrollBar* bar = frxPreview1->verticalScrollBar();
    // Covers wheel turns that no child widget has used. A usual notch of 120 moves the pages by
    // 120 pixels; turning away from the user gives a positive delta and scrolls up.
    bar->setValue(bar->value() - e->angleDelta().y());
    e->accept();
}

void TfmPreview::reportSaved(const QString& path)
{
    ShowMessage(ExportDoneText(path));
}

void TfmPreview::reportFailure(const QString& path, const QString& error)
{
    // The technical error goes to the log only; the operator is told which file failed.
    if (previewHooks().operLog)
        previewHooks().operLog(objectName() + " " + error, kOperLogError);
    ShowMessage(ExportFailedText(path), MessageKind::Error);
}

bool RefusedExportTarget(const QString& path, const QString& who)
{
    // The failure's own message names no reason; this one is the
    // operator's to mend (he chose a pipe, a device or a folder), so it is
    // said.
    const QString why = NotRegularTarget(path);
    if (why.isEmpty())
        return false;
    if (previewHooks().operLog)
        previewHooks().operLog(who + " " + why, kOperLogError);
    ShowMessage(ExportFailedText(path) + "\r\n\r\n" + why, MessageKind::Error);
    return true;
}

bool TfmPreview::refusedTarget(const QString& path) { return RefusedExportTarget(path, objectName()); }

// The shared path of the exports: choose a name, complete the path, check the target, ask for
// confirmation, write, report, open. Returns true only when the file was written. A cancelled
// dialog or a declined confirmation ends it silently, while a refused target or a failed write
// shows a message.
bool TfmPreview::exportTo(const QString& filter, const QString& ext,
                          const std::function<void(const report::PreparedReport&, const QString&)>& write,
                          const std::function<bool()>& confirm)
{
    // Holding the shared pointer keeps these pages alive while the dialogs are open, even if the
    // view receives another report.
    const report::PreparedPtr pages = prepared();
    const QString chosen = previewHooks().saveFileName(filter, DefaultReportFileName(ReportName, QDate::currentDate()));
    if (chosen.isEmpty())
        return false;
    // The file goes where the operator chose it, whatever the working folder.
    const QString path = WithExtension(QFileInfo(chosen).absoluteFilePath(), ext);
    if (refusedTarget(path))
        return false;
    if (confirm && !confirm())
        return false;
    try {
        // Without a report an empty one is written, so the writer always gets a valid object.
        write(pages ? *pages : report::PreparedReport(), path);
    } catch (const std::exception& e) {
        reportFailure(path, QString::fromUtf8(e.what()));
        return false;
    }
    reportSaved(path);
    if (previewHooks().openFile)
        previewHooks().openFile(path);
    return true;
}

void TfmPreview::bbExportClick()
{
    const report::PreparedPtr pages = prepared();
    const QString chosen = previewHooks().saveFileName(kReportFilter, DefaultReportFileName(ReportName, QDate::currentDate()));
    if (chosen.isEmpty())
        return;
    // The extension is always added: a file chosen as x.frx is saved as x.frx.frx.
    const QString path = QFileInfo(chosen).absoluteFilePath() + ".frx";
    if (refusedTarget(path))
        return;
    try {
        // The shown pages are shared and const, so the current name is put into a copy before
        // saving.
        report::PreparedReport copy = pages ? *pages : report::PreparedReport();
        copy.name = ReportName;
        copy.save(path);
    } catch (const std::exception& e) {
        reportFailure(path, QString::fromUtf8(e.what()));
        return;
    }
    reportSaved(path);
}

void TfmPreview::bbAccessClick()
{
    const QString chosen = previewHooks().openFileName(kReportFilter);
    if (chosen.isEmpty())
        return;
    // The details go to the log, and the reason, when there is one, is added to the message for
    // the operator.
    const auto refuse = [&](const char* details, const QString& reason) {
        if (previewHooks().operLog)
            previewHooks().operLog(objectName() + " " + QString::fromUtf8(details), kOperLogError);
        // Why, as every other chosen file is refused.
        ShowMessage("Не удается открыть отчет из файла " + chosen + (reason.isEmpty() ? "" : "\n\n" + reason),
                    MessageKind::Error);
    };
    // Loaded into a local object first: if reading fails, the report on screen stays as it was.
    report::PreparedReport loaded;
    try {
        loaded = report::PreparedReport::load(chosen);
    } catch (const report::PreparedFileError& e) {
        refuse(e.what(), e.reason());
        return;
    } catch (const std::exception& e) {
        refuse(e.what(), {});
        return;
    }
    Prepared = true;
    // The full path becomes the report name, so the names later proposed for saving begin with it,
    // extension included.
    ReportName = chosen;
    ShowPrepared(std::move(loaded));
}

void TfmPreview::BtnNoteClick()
{
    exportTo(kCsvFilter, ".csv", report::exportCsv);
}

void TfmPreview::BtnEditClick()
{
    // The .doc file is written by exportRtf, which is why the program is looked up by the RTF
    // type.
    if (!previewHooks().programRegistered(kRtfMime)) {
        ShowMessage("Экспорт невозможен, т.к. MS Word не установлен.\r\nВоспользуйтесь экспортом в файл с разделителями.");
        return;
    }
    exportTo(kWordFilter, ".doc", report::exportRtf);
}

void TfmPreview::BtnEdit1Click()
{
    if (!previewHooks().programRegistered(kXlsxMime)) {
        ShowMessage("Экспорт невозможен, т.к. MS Excel не установлен.\r\nВоспользуйтесь экспортом в файл с разделителями.");
        return;
    }
    const int pages = frxPreview1->pageCount();
    // Called after the file name is chosen and the target accepted; up to the limit it agrees
    // without a question.
    exportTo(kExcelFilter, ".xlsx", report::exportXlsx, [pages] {
        return pages <= kExcelPageLimit ||
               AskYesNo("Объем данных слишком велик для экспорта, что может привести к \"зависанию\" EXCEL. \r\n "
                        "Все равно попробовать экспортировать отчет?");
    });
}

void TfmPreview::BtnPdfClick()
{
    exportTo(kPdfFilter, ".pdf", report::exportPdf);
}

void TfmPreview::bbPrintClick()
{
    const report::PreparedPtr pages = prepared();
    if (!pages || pages->pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ReportName);
    QPrintDialog dlg(&printer, this);
    // Gives the dialog the page numbers the operator may enter, 1 to the page count.
    dlg.setMinMax(1, pages->pageCount());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The page numbers count only when a range was chosen; otherwise zeros are passed, which
    // printReport takes as the whole report.
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!report::printReport(*pages, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0)) {
        if (previewHooks().operLog)
            previewHooks().operLog(objectName() + " printing failed on " + printer.printerName(), kOperLogError);
        ShowMessage("Не удается напечатать отчет", MessageKind::Error);
    }
}

void TfmPreview::bbFilterClick()
{
    const report::PreparedPtr pages = prepared();
    if (!pages || pages->pageCount() == 0)
        return;
    // The dialog starts from the sheet now in view. The reference stays valid because `pages`
    // holds the report.
    const report::PreparedPage& p = pages->pages[size_t(qMax(0, frxPreview1->currentPage()))];
    QPrinter printer(QPrinter::HighResolution);
    const bool landscape = p.width > p.height;
    // The layout takes an upright size plus an orientation, so a sheet of 297 x 210 is passed as
    // 210 x 297, Landscape. Unlike in printing, the margins are real here, for the operator to
    // edit.
    printer.setPageLayout(QPageLayout(
        QPageSize(landscape ? QSizeF(p.height, p.width) : QSizeF(p.width, p.height), QPageSize::Millimeter),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(p.leftMargin, p.topMargin, p.rightMargin, p.bottomMargin), QPageLayout::Millimeter));
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted)
        applyPageLayout(printer.pageLayout());
}

void TfmPreview::applyPageLayout(const QPageLayout& layout)
{
    // The rectangle is in whole points and already turned to the orientation. The product is
    // rounded to whole millimetres: A4, 595 x 842 points, gives 210 x 297, or 297 x 210 in
    // landscape.
    const QSizeF size = layout.fullRectPoints().size() * (25.4 / 72.0);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    // With a template every page takes the new paper and margins, and the report is prepared
    // again, so its content is laid out anew.
    if (template_) {
        for (const auto& page : template_->pages()) {
            page->paperWidth = size.width();
            page->paperHeight = size.height();
            page->leftMargin = m.left();
            page->topMargin = m.top();
            page->rightMargin = m.right();
            page->bottomMargin = m.bottom();
        }
        report::Report* t = template_;
        // ShowReport puts the form's own dataset in front again; passing the list whole would add
        // it twice.
        const QList<report::DataLink*> extra = links_.mid(1);
        // Read before the rebuild, which scrolls the view to its start. goToPage cuts the number
        // to the last page if the new layout has fewer.
        const int page = frxPreview1->currentPage();
        ShowReport(*t, extra);
        frxPreview1->goToPage(page);
        return;
    }
    const report::PreparedPtr pages = prepared();
    if (!pages)
        return;
    // Without a template only the sheets change: items keep their places in millimetres and do not
    // flow to other pages.
    report::PreparedReport copy = *pages;
    for (report::PreparedPage& p : copy.pages) {
        p.width = size.width();
        p.height = size.height();
        p.orientation = size.width() > size.height() ? report::Orientation::Landscape : report::Orientation::Portrait;
    }
    const int page = frxPreview1->currentPage();
    ShowPrepared(std::move(copy));
    frxPreview1->goToPage(page);
}

void TfmPreview::bbCloseClick()
{
    close();
}

TfmPreview* EnsurePreviewForm()
{
    if (!fmPreview)
        fmPreview = new TfmPreview();
    return fmPreview;
}

static bool DesignedColumnsFit(const report::Report& report, const QAbstractItemView* grid)
{
    const auto* designed = qobject_cast<const DataGrid*>(grid);
    // A grid of another class has no designed columns to compare with, so the answer true lets the
    // question about wide columns be asked.
    if (!designed)
        return true;
    QList<GridColumn> columns;
    for (const GridColumn& c : designed->designColumns())
        if (c.visible)
            columns << c;
    return report::gridFitsSheet(report, columns);
}

bool PrintGridReport(report::Report& report, QAbstractItemView* grid, QHeaderView* header, const QString& caption)
{
    TfmPreview* preview = EnsurePreviewForm();
    // A list that reads its rows as they are scrolled to is read to its end
    // first: the report lists every row, not only those seen.
    while (grid->model()->canFetchMore(QModelIndex()))
        grid->model()->fetchMore(QModelIndex());
    // The report reads the grid's rows by index: the grid's current row never
    // moves while it prints, so the grid stays attached.
    preview->frxDBDataset1.bindModel(grid->model());
    const int x = report::fitGridReport(report, report::gridColumns(grid, header), caption);
    const report::Page* page = report.findPage("Page1");
    // Columns that do not fit the sheet even narrowed print in turns. The
    // operator is asked only when his own choice of columns made them too
    // wide: a list whose columns as designed take more than a sheet prints
    // so every time, and a question would only stand in the way.
    if (page && x > page->printableWidthPx() + 0.5 && DesignedColumnsFit(report, grid) &&
        !AskYesNo("Отчет не помещается на страницу формата A4. \r\nДля вывода в отчет всей информации рекомендуется "
                  "исключить часть полей или уменьшить их ширину.\r\nПродолжить вывод?")) {
        // Every way out unbinds the model, so the shared form does not keep reading a grid that
        // may be gone.
        preview->frxDBDataset1.unbind();
        return false;
    }
    // Set before ShowReport, which passes the name on to the prepared report.
    preview->ReportName = caption;
    preview->ShowReport(report);
    preview->Prepared = true;
    preview->ShowModal();
    // Only after the window closes: a page setup change in it reads the rows again.
    preview->frxDBDataset1.unbind();
    return true;
}

bool PrintGridReport(report::Report& report, QTableView* grid, const QString& caption)
{
    return PrintGridReport(report, grid, grid->horizontalHeader(), caption);
}

void ShowReportStandalone(report::Report& report, const QString& name)
{
    // A separate window that lives for this call, so the report on the shared form is not
    // replaced.
    TfmPreview own;
    own.ReportName = name;
    // The shared form's dataset goes along as an extra link, so the template can also read rows
    // bound there.
    own.ShowReport(report, {&EnsurePreviewForm()->frxDBDataset1});
    own.Prepared = true;
    own.ShowModal();
}
