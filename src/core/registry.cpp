/*
 * Keeps the application's windows and database-event hooks in one in-memory registry, and opens
 * windows or runs hooks by name. Registration fills two vectors, which the lookups scan from the
 * front, comparing form and menu names without regard to case. Opening a window goes from the
 * lookup through the rights check to its show procedure, then to the shown observer. Dispatching
 * an event first copies the matching hooks into a list, then runs them one by one, looking up each
 * window again just before its hook. No lock is taken, so the calls belong on one thread.
 */
#include "registry.h"

#include "fmDM.h"
#include "operlog.h"
#include "rights.h"

#include "MessageBox.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace {

struct THookEntry {
    QString eventName;
    QString formName;
    TEventHook hook;
};

struct TRegistry {
    std::vector<TWindowEntry> windows;
    std::vector<THookEntry> hooks;
    TRegistryObserver registered;
    TRegistryObserver shown;
};

TRegistry& registry()
{
    // Built on the first call, so a registration made while another file's statics are initialised
    // already finds it ready.
    static TRegistry r;
    return r;
}

// Keeps a failing refresh out of the dispatch and out of the global handler,
// but on record.
void logHookError(const THookEntry& h, const QString& what)
{
    const QString text = QStringLiteral("Ошибка обработки события %1 в окне %2: %3").arg(h.eventName, h.formName, what);
    qWarning("%s", qUtf8Printable(text));
    // The log write may throw as well. It is swallowed because this runs inside the catch blocks
    // of RunEventHooks, where an escaping exception would drop the hooks still due.
    try {
        WriteOperLog(text, olError);
    } catch (...) {
    }
}

} // namespace

void RegisterWindow(const TWindowEntry& entry)
{
    auto& r = registry();
    bool replaced = false;
    for (auto& w : r.windows) {
        if (w.formName.compare(entry.formName, Qt::CaseInsensitive) == 0) {
            // Overwritten in place, so the window keeps its position in RegisteredWindows().
            w = entry;
            replaced = true;
        }
    }
    if (!replaced)
        r.windows.push_back(entry);
    if (r.registered)
        r.registered(entry.formName);
}

// The pointer leads into the vector: a later RegisterWindow may reallocate it, so use the result
// at once and don't store it.
const TWindowEntry* FindWindowEntry(const QString& formName)
{
    for (const auto& w : registry().windows)
        if (w.formName.compare(formName, Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

const TWindowEntry* FindWindowByMenu(const QString& menuName)
{
    // Windows without a menu item have an empty menuName, and an empty search would match the
    // first of them.
    if (menuName.isEmpty())
        return nullptr;
    for (const auto& w : registry().windows)
        if (w.menuName.compare(menuName, Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

QWidget* WindowInstance(const QString& formName)
{
    const TWindowEntry* w = FindWindowEntry(formName);
    return w && w->instance ? w->instance() : nullptr;
}

QStringList RegisteredWindows()
{
    QStringList names;
    for (const auto& w : registry().windows)
        names << w.formName;
    return names;
}

bool ShowRegisteredWindow(const QString& formName)
{
    const TWindowEntry* w = FindWindowEntry(formName);
    if (!w || !w->show)
        return false;
    // However it is reached (menu, navigator, toolbar, restore), a window
    // whose function the operator may not even browse stays closed.
    if (!w->menuName.isEmpty() && DM && DM->IBDB.isConnected() && !MenuItemBrowsable(w->menuName)) {
        ShowMessage(QStringLiteral("Недостаточно прав для просмотра окна \"%1\".").arg(w->caption),
                    MessageKind::Warning);
        return false;
    }
    // Copy: a show procedure may register further windows.
    const auto show = w->show;
    // From here on w may dangle, which is why the notification uses formName.
    show();
    NotifyWindowShown(formName);
    return true;
}

void NotifyWindowShown(const QString& formName)
{
    if (registry().shown)
        registry().shown(formName);
}

void SetRegistryObservers(TRegistryObserver registered, TRegistryObserver shown)
{
    registry().registered = std::move(registered);
    registry().shown = std::move(shown);
}

void RegisterEventHook(const QString& eventName, const QString& formName, TEventHook hook)
{
    // Lowered here so that RunEventHooks can match with a plain ==. Nothing is deduplicated: a
    // hook registered twice runs twice.
    registry().hooks.push_back({eventName.toLower(), formName, std::move(hook)});
}

// With hooks registered for forms A, B and C and a prescribed order of C, A, the first loop
// collects C then A, and the second adds B.
int RunEventHooks(const QString& eventName, const TDbEvent& event, const QStringList& prescribedOrder)
{
    const QString name = eventName.toLower();
    // Collected first: a hook may open a modal window, and a nested dispatch
    // may meanwhile register or run hooks.
    std::vector<THookEntry> due;
    for (const QString& form : prescribedOrder)
        for (const auto& h : registry().hooks)
            if (h.eventName == name && h.formName.compare(form, Qt::CaseInsensitive) == 0)
                due.push_back(h);
    for (const auto& h : registry().hooks)
        if (h.eventName == name && !prescribedOrder.contains(h.formName, Qt::CaseInsensitive))
            due.push_back(h);

    int ran = 0;
    for (const auto& h : due) {
        // A window closed meanwhile, even by an earlier hook, is never touched.
        if (FindWindowEntry(h.formName) && !WindowInstance(h.formName))
            continue;
        try {
            h.hook(event);
            ++ran;
        } catch (const std::exception& e) {
            logHookError(h, QString::fromUtf8(e.what()));
        } catch (...) {
            logHookError(h, QStringLiteral("неизвестная ошибка"));
        }
    }
    return ran;
}

// The observers stay set and hear of later registrations.
void ClearRegistry()
{
    registry().windows.clear();
    registry().hooks.clear();
}
