/*
 * Keeps one help window, frmHelp, showing a local HTML page. ShowHelpForm creates it when there is
 * none and loads the page before showing it; closing the window deletes it, and its destructor
 * clears the pointer so that the next call builds a new one.
 */
#include "help.h"

#include "fmDM.h"
#include "formhelpers.h"
#include "registry.h"

#include <QUrl>
#include <QVBoxLayout>

TfrmHelp* frmHelp = nullptr;

TfrmHelp::TfrmHelp(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmHelp");
    setWindowTitle(QStringLiteral("Справка"));
    setAttribute(Qt::WA_DeleteOnClose);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
    resize(700, 520);
}

TfrmHelp::~TfrmHelp()
{
    // Another instance being destroyed must not clear the pointer to the shared window.
    if (frmHelp == this)
        frmHelp = nullptr;
}

QString TfrmHelp::HelpPage()
{
    return ProgramDir + QStringLiteral("help/help.html");
}

void ShowHelpForm()
{
    if (!frmHelp)
        frmHelp = new TfrmHelp;
    const QUrl page = QUrl::fromLocalFile(TfrmHelp::HelpPage());
    // The same address is not read again by setSource: a page replaced
    // meanwhile needs the reload.
    if (frmHelp->WebBrowser1->source() == page)
        frmHelp->WebBrowser1->reload();
    else
        frmHelp->WebBrowser1->setSource(page);
    if (!frmHelp->isVisible())
        ShowAsMdiChild(frmHelp);
}

void registerHelpWindow()
{
    // Both functions read frmHelp when called, so the second gives null while no window exists.
    RegisterWindow({WellKnownForms::Help, QStringLiteral("Справка"), "miHelp", [] { ShowHelpForm(); },
                    [] { return static_cast<QWidget*>(frmHelp); }});
}
