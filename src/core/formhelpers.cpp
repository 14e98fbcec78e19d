/*
 * Puts forms on screen, as children of the main window's area or as windows of their own, and
 * supplies small shared pieces such as button rows, selection colours and the reporting of failed
 * reads. Both ways of showing look up a section by the form's class and, if there is one, attach a
 * TFormState to keep the window's place. The main frame and DM may be absent: a form then opens as
 * a plain window, and without DM no place is kept. A form shown as a child sits in a frame, so
 * CloseMdiChild closes that frame.
 */
#include "formhelpers.h"

#include "activation.h"
#include "fmDM.h"
#include "gridlayout.h"
#include "mainframe.h"
#include "operlog.h"
#include "savekit.h"
#include "session.h"

#include "DataSet.h"
#include "FormState.h"
#include "Icons.h"
#include "MessageBox.h"
#include "themevalues.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr int SelectedCellColor = 8388582; // $7FFFE6
}

void ShowAsMdiChild(QWidget* form)
{
    TMainFrame* frame = MainFrame();
    if (frame && frame->mdiArea()) {
        QMdiArea* area = frame->mdiArea();
        QMdiSubWindow* sub = nullptr;
        // A form already in the area keeps its frame, so a repeated call brings it forward without
        // a second place keeper or activation hook.
        for (QMdiSubWindow* w : area->subWindowList())
            if (w->widget() == form)
                sub = w;
        if (!sub) {
            // The size the form asked for: the one it resized itself to, or
            // else what its layout needs; never less than its minimum.
            const QSize wanted = (form->testAttribute(Qt::WA_Resized) ? form->size() : form->sizeHint())
                                     .expandedTo(form->minimumSizeHint())
                                     .expandedTo(form->minimumSize());
            sub = area->addSubWindow(form);
            // Closing the frame deletes it with the form inside, so a pointer to the form must not
            // be used after that.
            sub->setAttribute(Qt::WA_DeleteOnClose);
            frame->placeNewChild(sub, wanted);
            // The frame keeps its place in settings.ini under the form's
            // section, and a place kept there wins over the one just given;
            // forms that share a section share one place.
            const QString section = FormStateSection(form->metaObject()->className());
            if (DM && !section.isEmpty())
                new TFormState(sub, &DM->rzIni, section);
            // The form's activation hook runs whenever its frame becomes the
            // active child, and its deactivation when the frame loses that.
            QObject::connect(sub, &QMdiSubWindow::windowStateChanged, form,
                             [form](Qt::WindowStates before, Qt::WindowStates now) {
                                 // The signal also comes when a frame is minimised or maximised.
                                 // Maximising the active one leaves the active bit set before and
                                 // after, so neither hook runs. The link is made before the first
                                 // show, so the first activation counts too.
                                 const bool was = before & Qt::WindowActive;
                                 const bool is = now & Qt::WindowActive;
                                 if (is && !was)
                                     ActivateForm(form);
                                 else if (was && !is)
                                     DeactivateForm(form);
                             });
        }
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        // A form that was hidden explicitly would stay hidden inside its visible frame.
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

void ShowAsOwnWindow(QWidget* form)
{
    // It keeps its place under its form's section, as a frame does.
    const QString section = FormStateSection(form->metaObject()->className());
    // The search among direct children keeps a repeated show from adding another TFormState.
    if (DM && !section.isEmpty() && !form->findChild<TFormState*>(QString(), Qt::FindDirectChildrenOnly))
        new TFormState(form, &DM->rzIni, section);
    TMainFrame* frame = MainFrame();
    // A form already given a position keeps it; otherwise it is centred on the area.
    if (!form->testAttribute(Qt::WA_Moved) && frame && frame->frameWidget()->isVisible() && frame->mdiArea()) {
        const QWidget* area = frame->mdiArea();
        const QRect room(area->mapToGlobal(QPoint(0, 0)), area->size());
        // An area at (100, 80) of 800 by 600 and a form of 1000 by 400: centring gives (0, 180),
        // and the left edge is then brought back to 100.
        QRect place(QPoint(0, 0), form->size());
        place.moveCenter(room.center());
        // A window larger than the area keeps its title bar below the menu.
        place.moveTopLeft(QPoint(qMax(place.left(), room.left()), qMax(place.top(), room.top())));
        form->move(place.topLeft());
    }
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

void ResizeWithinMainWindow(QWidget* form, QSize wanted)
{
    // Over the main window it also stands centred on it.
    TMainFrame* frame = MainFrame();
    if (frame && frame->frameWidget()->isVisible()) {
        const QRect room = frame->frameWidget()->geometry();
        // Each side is cut separately: 1200 by 500 wanted over a main window of 1000 by 700 gives
        // 1000 by 500. setGeometry() also marks the form as moved, so ShowAsOwnWindow does not
        // centre it again.
        QRect place(QPoint(0, 0), wanted.boundedTo(room.size()));
        place.moveCenter(room.center());
        form->setGeometry(place);
        return;
    }
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    form->resize(screen ? wanted.boundedTo(screen->availableGeometry().size()) : wanted);
}

// The key is the class name Qt's meta-object reports, so a renamed class needs its entry renamed
// too. A class not listed gives an empty string, and the callers then keep no place.
QString FormStateSection(const QString& formClass)
{
    static const QHash<QString, QString> sections = {
        {"TfmMDI", "formstate"},
        {"TfmManager", "formstate_main"},
        {"TfmUsers", "formstate_users"},
        {"TfmOpers", "formstate_users"},
        {"TfmEdUser", "formstate_edtoken1"},
        {"TfrmEdTokenNEw", "formstate_edtoken1"},
        {"TfrmEdTokenFunc", "formstate_edtoken1"},
        {"TfmEvents", "formstate_event"},
        {"TfmAbsence", "formstate_event"},
        {"TfmPhoto", "formstate_event"},
        {"TfmSections", "formstate_sect"},
        {"TfmTSections", "formstate_sect"},
        {"TfmUserAct", "formstate_sect"},
        {"TfmTabel", "formstate_t12"},
        {"TfmT12Simple", "formstate_t12"},
        {"TfrmTimeT", "formstate_timet"},
        {"TfrmTimeTSimple", "formstate_timet"},
        {"TfmArcTokens", "formstate_arctokens"},
        {"TfmArcUsers", "formstate_arcusers"},
        {"TfmBuild", "formstate_builds"},
        {"TfmClient", "formstate_client"},
        {"TfmCommands", "formstate_command"},
        {"TfmCtrl", "formstate_ctrl"},
        {"TfmDoorst", "formstate_doors"},
        {"TfrmEdProf", "formstate_edprofile"},
        {"TfmEdVisitor", "formstate_edvisitor"},
        {"TfmErrors", "formstate_err"},
        {"TfmEventsArc", "formstate_eventarc"},
        {"TfmExPlan", "formstate_explen"},
        {"TfmFirm", "formstate_firms"},
        {"TfmPass", "formstate_passes"},
        {"TfmPlace", "formstate_place"},
        {"TfmPlan", "formstate_plen"},
        {"TfrmProf", "formstate_proff"},
        {"TfmRefEvents", "formstate_refevents"},
        {"TfmSysLog", "formstate_syslog"},
        {"TfmTokens", "formstate_tokens"},
        {"TfmCtrlGr", "formstate_tsect"},
        {"TfmUprava", "formstate_uprava"},
        {"TfmVisitors", "formstate_visitors"},
        {"TfmWorkMask", "formstate_wdays"},
        {"TfmWorkDays", "formstate_wmask"},
    };
    return sections.value(formClass);
}

void CloseMdiChild(QWidget* form)
{
    // A framed form has the frame as its parent. Closing the form alone would bypass the frame's
    // delete-on-close.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

bool ActionGranted(bool granted)
{
    if (!granted)
        ShowMessage(NoRightText, MessageKind::Warning);
    return granted;
}

void ApplySelectedCellColors(QWidget* view)
{
    QPalette p = view->palette();
    // Both groups get the same colours, so the selected cell looks alike whether or not its window
    // is active.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, WinColor(SelectedCellColor));
        p.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    view->setPalette(p);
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

// A layout that cannot be saved is logged without a message, so the caller goes on undisturbed.
void KeepGridLayout(DataGrid* grid, const QString& section)
{
    try {
        SaveGridLayout(grid, section);
    } catch (const std::exception& e) {
        AddOperLog(olError, section + " " + QString::fromLocal8Bit(e.what()), WorkstationName);
    }
}

QVBoxLayout* MoveArrows(QWidget* parent, QPushButton** enterTo, const QString& toHint, QPushButton** enterFrom,
                        const QString& fromHint)
{
    const auto arrow = [parent](QPushButton** button, const char* name, const char* icon, const QString& hint) {
        *button = new QPushButton(ThemeIcon(icon), QString(), parent);
        (*button)->setObjectName(name);
        (*button)->setToolTip(hint);
        (*button)->setAutoDefault(false);
    };
    arrow(enterTo, "bbEnterTo", "go-previous", toHint);
    arrow(enterFrom, "bbEnterFrom", "go-next", fromHint);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(*enterTo);
    arrows->addWidget(*enterFrom);
    arrows->addStretch();
    return arrows;
}
void ReportReadFailure(QWidget* window, const QString& headline, const QString& message)
{
    AddOperLog(olError, window->objectName() + " " + message, WorkstationName);
    ShowMessage(headline + "\n\n" + message, MessageKind::Error);
}

void ReportFetchFailures(dbkit::DataSet* ds, QWidget* window, const QString& headline)
{
    // The window is the connection's context, so no report reaches a destroyed window. Call this
    // once for a data set and window: a second call would show each failure twice.
    QObject::connect(ds, &dbkit::DataSet::fetchFailed, window, [window, headline](const QString& message) {
        ReportReadFailure(window, headline, message);
    });
}
