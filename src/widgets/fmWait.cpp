#include "fmWait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>

TfmWait* fmWait = nullptr;

namespace {

FormThemer g_themer;

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

void centreOn(QWidget* w, QWidget* over)
{
    if (!over)
        return;
    const QRect r = over->frameGeometry();
    w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
}

} // namespace

void SetWaitWindowThemer(FormThemer themer)
{
    g_themer = std::move(themer);
}

TfmWait::TfmWait(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("fmWait");
    setModal(false);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedWidth(33);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    Image1->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(QStringLiteral("Пожалуйста, дождитесь завершения операции..."), this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    lay->addWidget(Image1);
    lay->addWidget(Label1, 1);
    resize(416, 36);
    FormCreate();
}

void TfmWait::FormCreate()
{
    if (g_themer)
        g_themer(this);
    QApplication::processEvents();
}

void ShowWaitWindow()
{
    if (!fmWait) {
        fmWait = new TfmWait(mainWindow());
        // Freed with the main window at the end of the program.
        QObject::connect(fmWait, &QObject::destroyed, [] { fmWait = nullptr; });
    }
    // Hidden and shown again so that it comes to the front even when it was
    // still visible behind another window.
    fmWait->hide();
    centreOn(fmWait, fmWait->parentWidget());
    fmWait->show();
    fmWait->raise();
    fmWait->activateWindow();
    QApplication::processEvents();
}

void HideWaitWindow()
{
    if (fmWait)
        fmWait->close();
}
