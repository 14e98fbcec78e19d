#include "formhelpers.h"

#include "fmDM.h"
#include "gridlayout.h"
#include "operlog.h"
#include "session.h"
#include "mdi.h"

#include "MessageBox.h"

#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {
constexpr int SelectedCellColor = 8388582; // $7FFFE6
}

void ShowAsMdiChild(QWidget* form)
{
    if (fmMDI && fmMDI->mdiArea()) {
        QMdiArea* area = fmMDI->mdiArea();
        QMdiSubWindow* sub = nullptr;
        for (QMdiSubWindow* w : area->subWindowList())
            if (w->widget() == form)
                sub = w;
        if (!sub) {
            sub = area->addSubWindow(form);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            // The form's FormActivate slot runs whenever its frame becomes
            // the active child.
            QObject::connect(sub, &QMdiSubWindow::windowStateChanged, form,
                             [form](Qt::WindowStates before, Qt::WindowStates now) {
                                 if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                                     QMetaObject::invokeMethod(form, "FormActivate");
                             });
        }
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        form->show();
        area->setActiveSubWindow(sub);
        return;
    }
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

void CloseMdiChild(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

bool ActionGranted(bool granted)
{
    if (!granted)
        ShowMessage("Недостаточно прав для выполнения операции.", MessageKind::Warning);
    return granted;
}

void ApplySelectedCellColors(QWidget* view)
{
    QPalette p = view->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, WinColor(SelectedCellColor));
        p.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    view->setPalette(p);
}

QString Quoted(const QString& text)
{
    return "\"" + text + "\"";
}

dbkit::Params NamedParams(std::initializer_list<std::pair<QString, QVariant>> values)
{
    dbkit::Params p;
    for (const auto& [name, value] : values)
        p.set(name, value);
    return p;
}

void WalkQuery(dbkit::Query& q, const QString& sql, const dbkit::Params& params,
               const std::function<void(const dbkit::Query&)>& row)
{
    q.close();
    q.setSql(sql);
    q.params() = params;
    try {
        for (q.open(); !q.eof(); q.next())
            row(q);
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> actions, QPushButton* close)
{
    auto* row = new QHBoxLayout;
    for (QPushButton* b : actions)
        row->addWidget(b);
    row->addStretch();
    row->addWidget(close);
    return row;
}

void KeepGridLayout(DataGrid* grid, const QString& section)
{
    try {
        SaveGridLayout(grid, section);
    } catch (const std::exception& e) {
        AddOperLog(olError, section + " " + QString::fromLocal8Bit(e.what()), WorkstationName);
    }
}
