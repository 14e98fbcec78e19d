#include "mdi.h"

#include "MessageBox.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "session.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>

TfmMDI* fmMDI = nullptr;

TfmMDI::TfmMDI(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("fmMDI");
    setWindowTitle("Orvex_Manager");
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("MDIClient");
    setCentralWidget(mdiArea_);
    dbLabel_ = new QLabel(this);
    RzVersionInfo1 = new QLabel(this);
    statusBar()->addWidget(dbLabel_, 1);
    statusBar()->addPermanentWidget(RzVersionInfo1);
    resize(1024, 720);
    FormCreat();
    if (DM)
        connect(DM, &TDM::closeRequested, this, &QWidget::close);
}

TfmMDI::~TfmMDI()
{
    if (fmMDI == this)
        fmMDI = nullptr;
}

void TfmMDI::FormCreat()
{
    // The host name for the workstation name comes from QHostInfo when the
    // login asks for it; Qt renders Cyrillic menus and hints in any font.
}

void TfmMDI::setVersionText(const QString& version)
{
    RzVersionInfo1->setText(QStringLiteral("Версия ") + version);
}

void TfmMDI::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!activated_) {
        activated_ = true;
        // After the window is on screen, as the first activation.
        QTimer::singleShot(0, this, &TfmMDI::FormActivate);
    }
}

void TfmMDI::FormActivate()
{
    if (!DM || CurSessionId != 0 || closed_)
        return;
    // No operator, no workstation.
    if (!ShowLoginDialog()) {
        close();
        return;
    }
    dbLabel_->setText(DM->IBDB.databaseName());
}

void TfmMDI::closeEvent(QCloseEvent* e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TfmMDI::FormClose()
{
    if (closed_ || !DM)
        return;
    closed_ = true;
    QString opened;
    if (DM->IBDB.isConnected()) {
        if (CurSessionId > 0)
            WriteOperLog(QStringLiteral("Стоп"), 1);
        // From the bottom of the stack to the active window, so that the
        // active one is reopened last and ends on top.
        const auto windows = mdiArea_->subWindowList(QMdiArea::StackingOrder);
        for (QMdiSubWindow* w : windows) {
            QWidget* form = w->widget() ? w->widget() : w;
            opened += form->objectName() + ";";
            w->close();
        }
    }
    DM->rzIni.writeString("forms", "opened", opened);
    try {
        DM->IBDB.disconnect();
    } catch (...) {
    }
}
