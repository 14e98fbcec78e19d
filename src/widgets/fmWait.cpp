/*
 * Keeps one shared wait window with two faces: a plain non-modal one, and an application-modal one
 * with a progress bar and a stop button. ShowWaitWindow and ShowWaitProgress both create it on
 * first use and bring it to the front, SetWaitProgress updates the text and the bar, and
 * HideWaitWindow closes it and restores the plain face. Showing it also processes pending events,
 * so that it can be painted before the caller goes on with its work.
 */
#include "fmWait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

TfmWait* fmWait = nullptr;

namespace {

FormThemer g_themer;
const QString kWaitText = QStringLiteral("Пожалуйста, дождитесь завершения операции...");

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
    // FormCreate calls the themer once, from the constructor, so it takes effect only when set
    // before the first wait window is made.
    g_themer = std::move(themer);
}

// CustomizeWindowHint drops the default title bar buttons and leaves only the title.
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
    Label1 = new QLabel(kWaitText, this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->hide();
    bbStop = new QPushButton(QStringLiteral("Прервать"), this);
    bbStop->setObjectName("bbStop");
    bbStop->setAutoDefault(false);
    bbStop->hide();
    connect(bbStop, &QPushButton::clicked, this, &TfmWait::reject);
    auto* text = new QVBoxLayout;
    text->addWidget(Label1, 1);
    text->addWidget(ProgressBar1);
    text->addWidget(bbStop, 0, Qt::AlignHCenter);
    lay->addWidget(Image1);
    lay->addLayout(text, 1);
    resize(416, 36);
    FormCreate();
}

void TfmWait::FormCreate()
{
    if (g_themer)
        g_themer(this);
    QApplication::processEvents();
}

// Escape and bbStop both come here. While onStop is set the dialog stays open, and HideWaitWindow
// closes it once the work has ended.
void TfmWait::reject()
{
    if (onStop) {
        // Asked once: the work stops after the part under way.
        bbStop->setEnabled(false);
        onStop();
    } else
        QDialog::reject();
}

namespace {

void makeWaitWindow()
{
    if (fmWait)
        return;
    fmWait = new TfmWait(mainWindow());
    // Freed with the main window at the end of the program.
    QObject::connect(fmWait, &QObject::destroyed, [] { fmWait = nullptr; });
}

// Hidden and shown again so that it comes to the front even when it was
// still visible behind another window.
void bringWaitWindowToFront()
{
    fmWait->hide();
    centreOn(fmWait, fmWait->parentWidget());
    fmWait->show();
    fmWait->raise();
    fmWait->activateWindow();
    QApplication::processEvents();
}

} // namespace

void ShowWaitWindow()
{
    makeWaitWindow();
    bringWaitWindowToFront();
}

void HideWaitWindow()
{
    if (!fmWait)
        return;
    // Cleared before close(), because closing a visible QDialog calls reject(), which would run
    // the callback again and leave the window open.
    fmWait->onStop = nullptr;
    fmWait->close();
    // Back to the plain window for the next wait.
    fmWait->setWindowModality(Qt::NonModal);
    fmWait->ProgressBar1->hide();
    fmWait->bbStop->hide();
    fmWait->Label1->setText(kWaitText);
    fmWait->resize(416, 36);
}

void ShowWaitProgress(const QString& text, const std::function<void()>& stop)
{
    makeWaitWindow();
    // Qt ignores a change of modality while a window is visible, so it is hidden first and shown
    // again at the end.
    fmWait->hide();
    fmWait->setWindowModality(Qt::ApplicationModal);
    fmWait->onStop = stop;
    fmWait->Label1->setText(text);
    // A range of 0 to 0 makes the bar show activity without a measure until SetWaitProgress brings
    // a total.
    fmWait->ProgressBar1->setRange(0, 0);
    fmWait->ProgressBar1->show();
    // reject() may have disabled the button in an earlier wait.
    fmWait->bbStop->setEnabled(true);
    fmWait->bbStop->show();
    fmWait->adjustSize();
    // adjustSize may leave the window narrower than its plain face, so 416 is kept as the least
    // width.
    fmWait->resize(std::max(fmWait->width(), 416), fmWait->height());
    bringWaitWindowToFront();
}

void SetWaitProgress(const QString& text, qint64 done, qint64 total)
{
    if (!fmWait)
        return;
    fmWait->Label1->setText(text);
    // A bar counts in int: large totals in thousandths.
    const int max = total > 0 ? 1000 : 0;
    fmWait->ProgressBar1->setRange(0, max);
    // Multiplied before dividing, as integers would lose the fraction: 3 of 8 gives 375. A done
    // beyond total stops at 1000.
    fmWait->ProgressBar1->setValue(total > 0 ? int(std::min(done, total) * 1000 / total) : 0);
}
