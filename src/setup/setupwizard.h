#pragma once

#include "setupengine.h"

#include <QWizard>

class TfmHello;
class TfmAgree;
class TfmKind;
class TfmDestFolder;
class TfmDestProgr;
class TfmAllReady;
class TfmCreateBase;
class TfmDoCopy;
class TfmAllRight;

// The setup program's body: one page after another, as the choices lead.
class TSetupWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { pgHello, pgAgree, pgKind, pgDestFolder, pgDestProgr, pgAllReady, pgCreateBase, pgDoCopy, pgAllRight };

    TSetupWizard(TSetupPaths paths, TProcessRunner& runner, QWidget* parent = nullptr);

    TfmHello* fmHello = nullptr;
    TfmAgree* fmAgree = nullptr;
    TfmKind* fmKind = nullptr;
    TfmDestFolder* fmDestFolder = nullptr;
    TfmDestProgr* fmDestProgr = nullptr;
    TfmAllReady* fmAllReady = nullptr;
    TfmCreateBase* fmCreateBase = nullptr;
    TfmDoCopy* fmDoCopy = nullptr;
    TfmAllRight* fmAllRight = nullptr;

    int nextId() const override;

    const TSetupPaths& paths() const { return paths_; }

    // An update starts every page from what the earlier run installed.
    void ShowInstalled(const TInstalledSetup& installed);

public slots:
    // Cancel (the button, Escape): only after the user confirms.
    void reject() override;

protected:
    // The window's close box ends a page as Back does; on the welcome and
    // the finish page it ends the program.
    void closeEvent(QCloseEvent* event) override;

private:
    TSetupPaths paths_;
};
