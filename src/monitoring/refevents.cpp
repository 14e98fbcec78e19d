/*
 * Shows the event kinds from event_codes, opens the editor for one of them and keeps the
 * workstation's switch for alarm pop-ups. The list is read by OpenRef, which the caller runs
 * before the window is shown and the refresh button runs again; an activation only updates the
 * buttons and the check box. The switch lives in NeedAlarm, which is not a member of the window
 * and so outlasts it, and is copied to the ini file on each click. Closing saves the grid layout
 * and destroys the window, whose destructor clears fmRefEvents.
 */
#include "refevents.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "Query.h"
#include "ed_refevents.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "savekit.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmRefEvents* fmRefEvents = nullptr;

namespace {

// Restoring in the constructor and saving in closeEvent must use the same section, or the layout
// would not come back.
const QString RefEventsGridSection = QStringLiteral("gr_refevents");
// Serves as both the section and the key in the ini file; changing it would lose the stored
// switch.
const QString AlarmSection = QStringLiteral("need_alarm");

} // namespace

// A file without the key reads as off.
bool ReadNeedAlarm(const IniFile& ini) { return ini.readBool(AlarmSection, AlarmSection, false); }

bool WriteNeedAlarm(IniFile& ini, bool on) { return ini.writeBool(AlarmSection, AlarmSection, on); }

// Only existence matters, so one row is enough and its columns are not looked at. A DbError is
// left to the caller.
bool AnyAlarmKind()
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select first 1 * from event_codes where alarm='Y' ");
    q.open();
    return !q.eof();
}

TfmRefEvents::TfmRefEvents(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmRefEvents");
    setWindowTitle("События");
    // Closing frees the window, so no code may use fmRefEvents afterwards without testing it; the
    // destructor sets it to null.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmRefEvents");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"RzToolButton1", "Закрыть", "window-close", {}, [this] { RzToolButton1Click(); },
                     &RzToolButton1}});
    bar->addSeparator();
    chbAlarm = new QCheckBox("Выводить тревоги", bar);
    chbAlarm->setObjectName("chbAlarm");
    bar->addWidget(chbAlarm);
    // Only the operator's click changes the setting; the window sets the box
    // itself on every activation.
    ConnectGuarded(chbAlarm, &QCheckBox::clicked, this, &TfmRefEvents::chbAlarmClick);
    lay->addWidget(bar);

    quRef = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quRef->setSelectSql("select * from event_codes order by name");
    quRef->setRefreshSql("select * from event_codes where event_code=:event_code");

    RzDBGrid2 = new DataGrid(this);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid2->setColumns({{"name", "Наименование", 260}, {"alarm", "Оповещения", 90}, {"note", "Примечание", 300}});
    // An alarm kind reads "да"; any other leaves the cell empty.
    RzDBGrid2->setFieldText("alarm", [](const QVariant& v) {
        return v.toString().trimmed().compare("Y", Qt::CaseInsensitive) == 0 ? QStringLiteral("да") : QString();
    });
    RzDBGrid2->setDataSet(quRef);
    lay->addWidget(RzDBGrid2, 1);
    // Activating a row in the grid triggers the same action as the edit button.
    formActions->bindActivation(RzDBGrid2, formActions->action("bbEdit"));
    // Reopening the data set by any path updates the edit button through this signal.
    connect(quRef, &dbkit::DataSet::reset, this, &TfmRefEvents::SetVisButtons);

    // The list is only usable above 500 pixels either way.
    setMinimumSize(501, 501);
    resize(720, 560);

    ApplyTheme(this);
    RzDBGrid2->measureTitles();
    // The saved layout is restored whatever the workstation's switch says.
    RestoreGridLayout(RzDBGrid2, RefEventsGridSection);
    // The shared switch is reloaded from the file each time the window is built, and the box
    // follows it.
    NeedAlarm = ReadNeedAlarm(DM->rzIni);
    chbAlarm->setChecked(NeedAlarm);
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmRefEvents::~TfmRefEvents()
{
    if (fmRefEvents == this)
        fmRefEvents = nullptr;
}

// The event code of the current row is taken before the close and looked up after the reopen, so a
// refresh keeps the operator's place even when the order by name has changed. On the first opening
// there is no valid value and the search is skipped. A DbError goes to the caller.
void TfmRefEvents::OpenRef()
{
    const QVariant keep = quRef->currentValue("event_code");
    quRef->close();
    quRef->open();
    if (keep.isValid())
        quRef->locate("event_code", keep);
    SetVisButtons();
}

void TfmRefEvents::SetVisButtons()
{
    formActions->apply();
    // Comes after apply() so that the row check has the last word: with a closed or empty list
    // there is nothing to edit.
    formActions->action("bbEdit")->setEnabled(quRef->isOpen() && quRef->rowCount() > 0);
}

void TfmRefEvents::FormActivate()
{
    // setChecked does not emit clicked, so bringing the box in line with NeedAlarm does not run
    // chbAlarmClick or write the file.
    chbAlarm->setChecked(NeedAlarm);
    chbAlarm->show();
    try {
        SetVisButtons();
    } catch (const dbkit::DbError& err) {
        // An error during activation is only logged; the operator gets no message box for it,
        // unlike on a refresh he asked for.
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmRefEvents::bbRefreshClick()
{
    try {
        OpenRef();
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать справочник событий.\n\n" + DbErrorText(e), MessageKind::Error);
    }
}

void TfmRefEvents::bbEditClick()
{
    // Row activation can call this as well as the button, so an open list with a current row is
    // checked here again.
    if (!quRef->isOpen() || quRef->eof())
        return;
    // Read before the dialog and the reopen, since it is needed afterwards to find the same row.
    const QVariant code = quRef->field("event_code");
    try {
        if (!ShowEdRefeventsForm(code.toInt()))
            return;
        // The whole list is reread, not just the row, because a changed name can move it in the
        // order.
        quRef->close();
        quRef->open();
        quRef->locate("event_code", code);
        SetVisButtons();
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать событие.\n\n" + DbErrorText(e), MessageKind::Error);
    }
}

void TfmRefEvents::RzToolButton1Click() { CloseMdiChild(this); }

// Turning the switch on needs at least one alarm kind; turning it off skips the database. A failed
// check is logged and leaves the answer at false, so the switch goes back to off. The final value
// is written to the file in either case.
void TfmRefEvents::chbAlarmClick()
{
    NeedAlarm = chbAlarm->isChecked();
    if (NeedAlarm) {
        bool any = false;
        try {
            any = AnyAlarmKind();
        } catch (const dbkit::DbError& e) {
            AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        }
        if (!any) {
            ShowMessage("Ни одно событие не отмечено как тревожное. Вывод предупреждений невозможен. ");
            // Does not call this method again, as a change made by code emits no clicked signal.
            chbAlarm->setChecked(false);
            NeedAlarm = false;
        }
    }
    // When the write fails NeedAlarm keeps the new value, so the choice holds for this run of the
    // program only.
    if (!WriteNeedAlarm(DM->rzIni, NeedAlarm)) {
        AddOperLog(olError, objectName() + " settings.ini: need_alarm не записан", WorkstationName);
        ShowMessage("Не удается записать настройку в файл " + DM->rzIni.fileName() +
                        ". Выбор действует до выхода из программы.",
                    MessageKind::Warning);
    }
}

void TfmRefEvents::closeEvent(QCloseEvent* e)
{
    // The layout is taken while the grid still has its data set open.
    KeepGridLayout(RzDBGrid2, RefEventsGridSection);
    quRef->close();
    QWidget::closeEvent(e);
}

void ShowRefEventsForm()
{
    if (!fmRefEvents)
        fmRefEvents = new TfmRefEvents;
    AddOperLog(olAction, "Просмотр справочника событий", WorkstationName);
    // The list is reread on each call, also when the window is already open, and before it comes
    // to the front.
    fmRefEvents->OpenRef();
    ShowAsMdiChild(fmRefEvents);
}
