#pragma once

#include "DataLink.h"
#include "Prepared.h"
#include "PreviewView.h"
#include "ReportTemplate.h"

#include <QDialog>
#include <QPageLayout>

#include <functional>

class QAbstractItemView;
class QComboBox;
class QHeaderView;
class QLabel;
class QSpinBox;
class QTableView;
class QToolBar;
class QToolButton;

// What the preview asks of its surroundings. The defaults are the desktop's
// own; the workstation routes the log to the operator log, tests answer the
// dialogs.
struct PreviewHooks {
    // The file chosen in a save dialog (empty on Cancel). The filter reads
    // "description|pattern".
    std::function<QString(const QString& filter, const QString& defaultName)> saveFileName;
    std::function<QString(const QString& filter)> openFileName;
    // Shows an exported file in the program the desktop opens it with.
    std::function<void(const QString& path)> openFile;
    // Whether the desktop has a program for files of this type.
    std::function<bool(const QString& mimeType)> programRegistered;
    // (text, operator log type)
    std::function<void(const QString& text, int type)> operLog;
};
PreviewHooks& previewHooks();
// The desktop's answer, through xdg-mime or the installed application entries.
bool DesktopHasProgramFor(const QString& mimeType);

// Operator log type of an error.
constexpr int kOperLogError = 3;

// A file name with the extension added unless it already ends in it.
QString WithExtension(const QString& path, const QString& ext);
// The default name of an exported or saved report: "<name> yyyy-mm-dd".
QString DefaultReportFileName(const QString& reportName, const QDate& today);
// What the operator is told after a report was saved or exported to a file,
// and when it could not be: one wording for every kind of file.
QString ExportDoneText(const QString& path);
QString ExportFailedText(const QString& path);
// Refuses an export whose target is no regular file before anything is
// built: says so with the reason, logs it under `who`; true when refused.
bool RefusedExportTarget(const QString& path, const QString& who);

// The one report preview: every list and report of the workstation is shown
// here and printed, saved or exported from here.
class TfmPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfmPreview(QWidget* parent = nullptr);
    ~TfmPreview() override;

    // Caption of the shown report; start of the default file names.
    QString ReportName;
    // The shown pages come from a prepared run or a saved file.
    bool Prepared = false;

    QToolBar* RzToolbar1;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* bbExport;
    QToolButton* BtnNote;
    QToolButton* BtnEdit;
    QToolButton* BtnEdit1;
    QToolButton* BtnPdf;
    QToolButton* bbPrint;
    QToolButton* bbClose;
    report::PreviewView* frxPreview1;
    // The rows a template's data band prints; callers bind and unbind it.
    report::DataLink frxDBDataset1{"frxDBDataset1"};

    // Prepares the template with frxDBDataset1 (and any further links) and
    // shows its pages in place of the last ones.
    void ShowReport(report::Report& report, const QList<report::DataLink*>& links = {});
    void ShowPrepared(report::PreparedReport prepared);
    report::PreparedPtr prepared() const { return frxPreview1->report(); }
    // Runs the window modally as a normal top-level window.
    int ShowModal();

    void bbFilterClick();
    void bbAccessClick();
    void bbExportClick();
    void BtnNoteClick();
    void BtnEditClick();
    void BtnEdit1Click();
    void BtnPdfClick();
    void bbPrintClick();
    void bbCloseClick();
    // Page setup: the template is laid out again on the new sheet; pages
    // read from a file only change their sheet.
    void applyPageLayout(const QPageLayout& layout);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // icon: a name of the workstation's icon theme.
    QToolButton* addButton(const QString& name, const QString& hint, const QString& icon,
                           void (TfmPreview::*handler)());
    void updateNavigation(int page, int count);
    // Save dialog, write, report; false when cancelled or failed.
    bool exportTo(const QString& filter, const QString& ext,
                  const std::function<void(const report::PreparedReport&, const QString&)>& write,
                  const std::function<bool()>& confirm = {});
    void reportSaved(const QString& path);
    void reportFailure(const QString& path, const QString& error);
    // Says why `path` is no place for the file and true, before any work.
    bool refusedTarget(const QString& path);

    report::Report* template_ = nullptr;
    QList<report::DataLink*> links_;
    QSpinBox* sePage_;
    QLabel* laPages_;
    QComboBox* cbZoom_;
};

extern TfmPreview* fmPreview;
// The preview window, created on first use.
TfmPreview* EnsurePreviewForm();

// Lays the grid's visible columns onto the calling window's template, shows
// it modally in the preview and unbinds the grid afterwards. False when the
// operator declined a report wider than A4.
bool PrintGridReport(report::Report& report, QAbstractItemView* grid, QHeaderView* header, const QString& caption);
bool PrintGridReport(report::Report& report, QTableView* grid, const QString& caption);

// Shows a template in a preview window of its own (the rows of
// fmPreview->frxDBDataset1), modally.
void ShowReportStandalone(report::Report& report, const QString& name);
