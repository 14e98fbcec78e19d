#pragma once

// Window and event registry: how the main window, its navigator, the window
// restore and the database-event dispatch reach the windows of every
// subsystem without including their headers.
//
// Windows. A subsystem registers each of its windows once, at start-up, in
// its one registration function (registerPersonnelWindows() ...) that
// app/manager/main.cpp calls:
//
//     RegisterWindow({"fmUsers", "Сотрудники", "miUser",
//                     [] { ShowUsersForm(); },
//                     [] { return static_cast<QWidget*>(fmUsers); }});
//
//   formName  the window's form name (its objectName; the key, also the name
//             the window restore reads from settings.ini [forms] opened);
//   caption   its caption (for messages and the toolbar's tooltip);
//   menuName  the main-menu item that opens it ("miUser"; skud_func.menu_name,
//             which the navigator checks against the operator's rights), or
//             empty when no menu item opens it;
//   show      its show procedure;
//   instance  returns the live instance, or nullptr when the window is not
//             open (the window's global pointer).
//
// A menu item, navigator node or toolbar button whose window is not
// registered stays visible per rights but disabled, with the tooltip
// "Не реализовано"; registering the window enables it. The form names the
// main window knows are listed in WellKnownForms below; use them.
//
// The toolbar button of a window shows while its instance exists and is
// visible. The main window notices this by itself after every show it starts
// (menu, navigator, toolbar, restore) and when the instance is destroyed or
// hidden; a window shown from elsewhere (another window's button) calls
// NotifyWindowShown(formName) at the end of its show procedure.
//
// Events. A window that reacts to database events registers one hook per
// reaction:
//
//     RegisterEventHook(EvTokenWrited, "fmUsers", [](const TDbEvent&) {
//         fmUsers->RefreshWrittenToken(); });
//
// The dispatch calls the hooks of one reaction in the order the dispatch
// prescribes for the known windows (see eventdispatch.cpp), then any other
// hook in registration order. A hook runs only while the instance of its
// window exists (a hook of a form name with no registered window always
// runs). Each hook is isolated: an exception it throws is written to the
// operator log and the next hook still runs.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

struct TWindowEntry {
    QString formName;
    QString caption;
    QString menuName;
    std::function<void()> show;
    std::function<QWidget*()> instance;
};

// Registers (or replaces) the window of entry.formName.
void RegisterWindow(const TWindowEntry& entry);
// The window registered under formName, or nullptr.
const TWindowEntry* FindWindowEntry(const QString& formName);
// The window opened by the main-menu item menuName, or nullptr.
const TWindowEntry* FindWindowByMenu(const QString& menuName);
// The live instance of formName's window, or nullptr (also when unregistered).
QWidget* WindowInstance(const QString& formName);
// The form names of every registered window, in registration order.
QStringList RegisteredWindows();
// Runs the show procedure of formName's window; false when none is
// registered, or when the operator may not browse the function of its menu
// item (he is told so, and nothing opens).
bool ShowRegisteredWindow(const QString& formName);
// For windows opened outside the main window's own menus.
void NotifyWindowShown(const QString& formName);

// Observers of the registry (the main window): called after a registration
// and after NotifyWindowShown.
using TRegistryObserver = std::function<void(const QString& formName)>;
void SetRegistryObservers(TRegistryObserver registered, TRegistryObserver shown);

// One database event as the hooks see it: its name in lower case and, for
// a controller's event ("ctrl" followed by its id), that id (0 otherwise).
struct TDbEvent {
    QString name;
    int ctrlId = 0;
    // The dispatch's answer once more to a name gone quiet, not a new event.
    bool again = false;
};
using TEventHook = std::function<void(const TDbEvent&)>;

// The reactions a hook can join.
inline const QString EvCtrl = QStringLiteral("ctrl");                         // a controller's state changed
inline const QString EvTokenWrited = QStringLiteral("token_writed");          // a token reached the controllers
inline const QString EvAddrFinished = QStringLiteral("addr_finished");        // address setting answered
inline const QString EvDevpollClosed = QStringLiteral("devpoll_closed");      // the hardware server stopped
inline const QString EvCommandExecuted = QStringLiteral("command_executed");  // refresh pass: a command was executed
inline const QString EvPass = QStringLiteral("event_pass");                   // refresh pass: new passes or alarms
inline const QString EvPassOrNoPass = QStringLiteral("event_no_pass");        // refresh pass: new passes, alarms or refusals

void RegisterEventHook(const QString& eventName, const QString& formName, TEventHook hook);
// Calls the hooks of eventName as described above; returns how many ran
// without an exception.
int RunEventHooks(const QString& eventName, const TDbEvent& event, const QStringList& prescribedOrder = {});

// Forgets every window and hook (tests).
void ClearRegistry();

// The form names the main window's menus, navigator and window restore use.
namespace WellKnownForms {
inline const QString Users = QStringLiteral("fmUsers");
inline const QString Firm = QStringLiteral("fmFirm");
inline const QString Commands = QStringLiteral("fmCommands");
inline const QString Plan = QStringLiteral("fmPlan");
inline const QString SysLog = QStringLiteral("fmSysLog");
inline const QString Ctrl = QStringLiteral("fmCtrl");
inline const QString Client = QStringLiteral("fmClient");
inline const QString Events = QStringLiteral("fmEvents");
inline const QString Prof = QStringLiteral("frmProf");
inline const QString Help = QStringLiteral("frmHelp");
inline const QString Zones = QStringLiteral("fmZones");
inline const QString Tokens = QStringLiteral("fmTokens");
inline const QString Pos = QStringLiteral("fmPos");
inline const QString Visitors = QStringLiteral("fmVisitors");
inline const QString UsStat = QStringLiteral("fmUsStat");
inline const QString Pass = QStringLiteral("fmPass");
inline const QString Opers = QStringLiteral("fmOpers");
inline const QString Doorst = QStringLiteral("fmDoorst");
inline const QString OperProf = QStringLiteral("fmOperProf");
inline const QString RefEvents = QStringLiteral("fmRefEvents");
inline const QString TimeT = QStringLiteral("frmTimeT");
inline const QString TimeTSimple = QStringLiteral("frmTimeTSimple");
inline const QString Tabel = QStringLiteral("fmTabel");
inline const QString T12Simple = QStringLiteral("fmT12Simple");
inline const QString Uprava = QStringLiteral("fmUprava");
inline const QString WorkMask = QStringLiteral("fmWorkMask");
inline const QString WorkDays = QStringLiteral("fmWorkDays");     // opened from the shift schedules
inline const QString MainParams = QStringLiteral("fmMainParams");
inline const QString NumPeople = QStringLiteral("fmNumPeople");
inline const QString Sections = QStringLiteral("fmSections");     // security sections
inline const QString TSections = QStringLiteral("fmTSections");   // sectors
inline const QString Sched = QStringLiteral("fmChoiceSched");     // time zones
inline const QString Build = QStringLiteral("fmBuild");
inline const QString Photo = QStringLiteral("fmPhoto");
inline const QString Absence = QStringLiteral("fmAbsence");
inline const QString Place = QStringLiteral("fmPlace");
inline const QString CtrlGr = QStringLiteral("fmCtrlGr");
inline const QString Leds = QStringLiteral("fmLeds");
inline const QString Errors = QStringLiteral("fmErrors");
inline const QString UserAct = QStringLiteral("fmUserAct");
inline const QString DelArc = QStringLiteral("fmDelArc");
inline const QString EventsArc = QStringLiteral("fmEventsArc");
inline const QString ArcUsers = QStringLiteral("fmArcUsers");     // opened with no employee selected
inline const QString ArcTokens = QStringLiteral("fmArcTokens");   // opened with the code "0000000000000000"
inline const QString TokenTest = QStringLiteral("fmTestToken");   // token test against a controller
inline const QString RightsRead = QStringLiteral("fmRightsRead"); // rights read back from a controller
inline const QString Addr = QStringLiteral("fmAddr");             // address setting
} // namespace WellKnownForms
