#include "mdi.h"

#include "FormState.h"
#include "Icons.h"
#include "MessageBox.h"
#include "alarm.h"
#include "all_main.h"
#include "dbkit.h"
#include "eventdispatch.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "globalex.h"
#include "registry.h"
#include "session.h"
#include "settings.h"
#include "stopsignals.h"
#include "theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>

TfmMDI* fmMDI = nullptr;

namespace WF = WellKnownForms;

namespace {

// How often the session looks at its connection.
constexpr int ConnectionCheckMs = 2000;

// The main menu in menu order. A group holds the items after it up to the
// next group; level 0 items sit beside "Разделы".
struct TMenuRow {
    const char* name;
    const char* caption;
    QString form; // empty: no window
    enum Kind { Item, Group, Plain, TopLevel } kind;
    bool hidden;
};

const std::vector<TMenuRow>& menuRows()
{
    static const std::vector<TMenuRow> rows{
        {"miHardAll", "Оборудование", {}, TMenuRow::Group, true},
        {"miMainParams", "Общие настройки", WF::MainParams, TMenuRow::Item, false},
        {"miClient", "Линии связи", WF::Client, TMenuRow::Item, true},
        {"miCtrl", "Контроллеры", WF::Ctrl, TMenuRow::Item, true},
        {"miAllUsers", "Пользователи", {}, TMenuRow::Group, true},
        {"miUser", "Сотрудники", WF::Users, TMenuRow::Item, true},
        {"miVisitors", "Посетители", WF::Visitors, TMenuRow::Item, false},
        {"miPass", "Проходы", WF::Pass, TMenuRow::Item, true},
        {"miProf", "Профили доступа", WF::Prof, TMenuRow::Item, true},
        {"miToken", "Жетоны", WF::Tokens, TMenuRow::Item, true},
        {"miNumPeople", "Число посетителей", WF::NumPeople, TMenuRow::Item, true},
        {"miSystem", "Состояние системы", {}, TMenuRow::Group, true},
        {"miEvent", "События", WF::Events, TMenuRow::Item, true},
        {"miSysLog", "Системный журнал", WF::SysLog, TMenuRow::Item, true},
        {"miHard", "Охранная подсистема", WF::Doorst, TMenuRow::Plain, false},
        {"miUprava", "Удаленное управление", WF::Uprava, TMenuRow::Plain, true},
        {"miAllOper", "Управление операторами", {}, TMenuRow::Group, true},
        {"miOper", "Список операторов", WF::Opers, TMenuRow::Item, true},
        {"miOperPriv", "Привилегии операторов", WF::OperProf, TMenuRow::Item, true},
        {"miAllTime", "Трудовая дисциплина", {}, TMenuRow::Group, true},
        {"miTimeSimple", "Учет рабочего времени (базовый)", WF::TimeTSimple, TMenuRow::Item, false},
        {"miTime", "Учет рабочего времени (расширенный)", WF::TimeT, TMenuRow::Item, false},
        {"miT12Simple", "Табель (базовый)", WF::T12Simple, TMenuRow::Item, false},
        {"miT12", "Табель (расширенный)", WF::Tabel, TMenuRow::Item, false},
        {"miPlace", "Присутствующие и отсутствующие", WF::Place, TMenuRow::Item, true},
        {"miAbsence", "По уважительным причинам", WF::Absence, TMenuRow::Item, false},
        {"miServ", "Служебные", {}, TMenuRow::Group, true},
        {"micommand", "Команды", WF::Commands, TMenuRow::Item, true},
        {"miPlan", "Отложенные команды", WF::Plan, TMenuRow::Item, true},
        {"miUserAct", "Программируемые реакции", WF::UserAct, TMenuRow::Item, false},
        {"mierror", "Системные сообщения", WF::Errors, TMenuRow::Item, true},
        {"miRef", "Справочники", {}, TMenuRow::Group, true},
        {"miRefEvents", "Справочник событий", WF::RefEvents, TMenuRow::Item, false},
        {"miBuild", "Объекты", WF::Build, TMenuRow::Item, true},
        {"miZone", "Помещения", WF::Zones, TMenuRow::Item, true},
        {"miSections", "Разделы", WF::Sections, TMenuRow::Item, false},
        {"miSched", "Временные зоны", WF::Sched, TMenuRow::Item, true},
        {"miFirm", "Фирмы", WF::Firm, TMenuRow::Item, true},
        {"miUserStat", "Статусы пользователей", WF::UsStat, TMenuRow::Item, true},
        {"miPhoto", "Менеджер изображений", WF::Photo, TMenuRow::Item, true},
        {"miPos", "Должности", WF::Pos, TMenuRow::Item, false},
        {"miWorkMask", "Сменные графики", WF::WorkMask, TMenuRow::Item, false},
        {"miCtrlGr", "Пользовательские группы контроллеров", WF::CtrlGr, TMenuRow::Item, false},
        {"miLeds", "Параметры индикации", WF::Leds, TMenuRow::Item, true},
        {"miSettings", "Настройки", {}, TMenuRow::TopLevel, false},
        {"miHelp", "Справка", WF::Help, TMenuRow::TopLevel, false},
        {"N6", "Выход", {}, TMenuRow::TopLevel, false},
    };
    return rows;
}

// Toolbar buttons: each shows while its window is open and opens it again.
// A button may also stand for a second window that has none of its own.
struct TButtonRow {
    const char* name;
    const char* caption;
    QString form;
    QString alsoFor = {};
};

const std::vector<TButtonRow>& buttonRows()
{
    static const std::vector<TButtonRow> rows{
        {"tbClient", "Линии связи", WF::Client},
        {"tbHard", "Охранная подсистема", WF::Doorst},
        {"tbZone", "Помещения", WF::Zones},
        {"tbEvent", "События", WF::Events, WF::EventsArc},
        {"tbCommand", "Команды", WF::Commands},
        {"tbPlan", "Отложенные команды", WF::Plan},
        {"tbSyslog", "Системный журнал", WF::SysLog},
        {"tbUser", "Сотрудники", WF::Users},
        {"tbToken", "Жетоны", WF::Tokens},
        {"tbProf", "Профили", WF::Prof},
        {"tbOper", "Операторы", WF::Opers},
        {"tbOperProf", "Привилегии операторов", WF::OperProf},
        {"tbTime", "УРВ расширенный", WF::TimeT},
        {"tbPhoto", "Изображения", WF::Photo},
        {"tbUprava", "Удаленное управление", WF::Uprava},
        {"tbWorkMask", "Сменные графики", WF::WorkMask},
        {"tbCtrl", "Контроллеры", WF::Ctrl},
        {"tbPos", "Должности", WF::Pos},
        {"tbRefEvents", "Справочник событий", WF::RefEvents},
        {"tbError", "Сис. сообщения", WF::Errors},
        {"tbFirm", "Фирмы", WF::Firm},
        {"tbBuild", "Объекты", WF::Build},
        {"tbVisitors", "Посетители", WF::Visitors},
        {"tbTimeSimple", "УРВ базовый", WF::TimeTSimple},
        {"tbTabel", "Табель расширенный", WF::Tabel},
        {"tbTabelSimple", "Табель базовый", WF::T12Simple},
        {"tbSections", "Разделы", WF::Sections},
        {"tbPasses", "Проходы", WF::Pass},
        {"tbNumPeople", "Число посетителей", WF::NumPeople},
        {"tbSched", "Временные зоны", WF::Sched},
        {"tbUserStat", "Статусы пользователей", WF::UsStat},
        {"tbAbcense", "По уважительным причинам", WF::Absence},
        {"tbPlace", "Присутствующие и отсутствующие", WF::Place},
        {"tbTSections", "Секторы", WF::TSections},
        {"tbUserAct", "Прогр. реакции", WF::UserAct},
    };
    return rows;
}

const QHash<QString, QString>& restoreTable()
{
    static const QHash<QString, QString> table{
        {WF::Users, "miUser"},           {WF::Firm, "miFirm"},         {WF::Commands, "micommand"},
        {WF::Plan, "miPlan"},            {WF::SysLog, "miSysLog"},     {WF::Ctrl, "miCtrl"},
        {WF::Client, "miClient"},        {WF::Events, "miEvent"},      {WF::Prof, "miProf"},
        {WF::Help, "miHelp"},            {WF::Zones, "miZone"},        {WF::Tokens, "miToken"},
        {WF::Pos, "miPos"},              {WF::Visitors, "miVisitors"}, {WF::UsStat, "miUserStat"},
        {WF::Pass, "miPass"},            {WF::Opers, "miOper"},        {WF::Doorst, "miHard"},
        {WF::OperProf, "miOperPriv"},    {WF::RefEvents, "miRefEvents"}, {WF::TimeT, "miTime"},
        {WF::TimeTSimple, "miTimeSimple"}, {WF::Tabel, "miT12"},       {WF::T12Simple, "miT12Simple"},
        {WF::Uprava, "miUprava"},        {WF::WorkMask, "miWorkMask"},
    };
    return table;
}

// Marks a menu item, button or node by whether its window is in this build.
void markImplemented(QAction* a, bool implemented)
{
    a->setEnabled(implemented);
    a->setToolTip(implemented ? a->text() : NotImplementedHint);
}

// A window stands open from its show until it is closed, minimised and
// covered alike. Qt hides the form inside a minimised child, so its frame
// tells then; a window of its own stays visible when minimised.
bool WindowOpen(const QWidget* form)
{
    if (!form)
        return false;
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(form->parentWidget()))
        return !sub->isHidden() && (sub->isMinimized() || !form->isHidden());
    return !form->isHidden();
}

// A group of the menu that has an action of its own besides its submenu:
// choosing the group's item itself (a click on it, not the hover that opens
// its submenu) runs the action, as choosing a plain item would.
class TGroupChoice : public QObject {
public:
    TGroupChoice(QMenu* menu, QAction* group) : QObject(menu), menu_(menu), group_(group)
    {
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == menu_ && e->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton && menu_->actionAt(me->position().toPoint()) == group_ &&
                group_->isEnabled())
                group_->trigger();
        }
        return false;
    }

private:
    QMenu* menu_;
    QAction* group_;
};

} // namespace

QString MenuItemForm(const QString& menuName)
{
    for (const auto& r : menuRows())
        if (menuName == QLatin1String(r.name))
            return r.form;
    return {};
}

QString RestoreMenuItem(const QString& formName)
{
    return restoreTable().value(formName);
}

QStringList RestoreList(const QString& opened)
{
    QStringList names = opened.split(';');
    names.removeLast(); // after the last ';': not a complete name
    return names;
}

void ThemeMainWindow(TfmMDI* form, IniFile* ini)
{
    // Themed first: the theme enlarges the design size, and a size kept from
    // the last session already holds that enlargement.
    ApplyTheme(form);
    new TFormState(form, ini, FormStateSection(form->metaObject()->className()));
}

TfmMDI::TfmMDI(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("fmMDI");
    setWindowTitle(QStringLiteral("СКУД Orvex"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("MDIClient");
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TfmMDI::watchOpenWindows);
    createMenu();
    createToolbar();
    createStatusBar();
    resize(1024, 720);
    FormCreat();
    if (DM) {
        // The message says the program closes: an editor's loop ends too,
        // with nothing of it saved (the connection is gone).
        connect(DM, &TDM::closeRequested, this, [this] {
            ShowMessage(QStringLiteral("Соединение с БД потеряно. Приложение будет закрыто."), MessageKind::Error);
            close();
            QCoreApplication::exit(1);
        });
        ConnectGuarded(&connectionWatch_, &QTimer::timeout, this, &TfmMDI::CheckConnection);
        SIBfibEventAlerter1 = new dbkit::EventAlerter(DM->IBDB, this);
        SIBfibEventAlerter1->setObjectName("SIBfibEventAlerter1");
        ConnectGuarded(SIBfibEventAlerter1, &dbkit::EventAlerter::eventAlert, this,
                       &TfmMDI::SIBfibEventAlerter1EventAlert);
    }
    dispatch_ = new TEventDispatch([this] { statusText->clear(); }, AlarmPopups(), this);
    if (!fmMDI)
        fmMDI = this;
    // The window helpers and the navigator find the main window through the
    // narrow interface, whichever TfmMDI is fmMDI at the moment.
    SetMainFrameLookup([]() -> TMainFrame* { return fmMDI; });

    SetRegistryObservers([this](const QString&) { UpdateImplemented(); },
                         [this](const QString& form) { windowShown(form); });
    UpdateImplemented();
}

TfmMDI::~TfmMDI()
{
    SetRegistryObservers(nullptr, nullptr);
    // The children go while this window is still whole: their close and
    // destroy notices reach it.
    disconnect(mdiArea_, nullptr, this, nullptr);
    delete mdiArea_;
    mdiArea_ = nullptr;
    if (fmMDI == this)
        fmMDI = nullptr;
}

void TfmMDI::FormCreat()
{
    // The host name for the workstation name comes from QHostInfo when the
    // login asks for it; Qt renders Cyrillic menus and hints in any font.
}

void TfmMDI::createMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    QMenu* sections = bar->addMenu(QStringLiteral("Разделы"));
    sections->menuAction()->setObjectName("N2");
    sections->menuAction()->setEnabled(false); // until the login
    menuItems_.insert("N2", sections->menuAction());

    QMenu* group = nullptr;
    for (const auto& r : menuRows()) {
        QAction* a = nullptr;
        switch (r.kind) {
        case TMenuRow::Group:
            group = sections->addMenu(QString::fromUtf8(r.caption));
            group->setToolTipsVisible(true);
            a = group->menuAction();
            break;
        case TMenuRow::Item:
            a = group->addAction(QString::fromUtf8(r.caption));
            break;
        case TMenuRow::Plain:
            a = sections->addAction(QString::fromUtf8(r.caption));
            break;
        case TMenuRow::TopLevel:
            a = bar->addAction(QString::fromUtf8(r.caption));
            break;
        }
        a->setObjectName(r.name);
        a->setVisible(!r.hidden);
        menuItems_.insert(r.name, a);
        if (!r.form.isEmpty()) {
            menuForms_.insert(r.name, r.form);
            ConnectGuarded(a, &QAction::triggered, this, [form = r.form] { ShowRegisteredWindow(form); });
        }
    }
    sections->setToolTipsVisible(true);
    // "Оборудование" does what "Охранная подсистема" does, under the same
    // rights: only while that item is there for the operator.
    QAction* hard = menuItems_["miHard"];
    connect(menuItems_["miHardAll"], &QAction::triggered, hard, [hard] {
        if (hard->isVisible() && hard->isEnabled())
            hard->trigger();
    });
    new TGroupChoice(sections, menuItems_["miHardAll"]);
    ConnectGuarded(menuItems_["miSettings"], &QAction::triggered, this, [] { ShowSettingsForm(); });
    menuItems_["miSettings"]->setEnabled(false);
    connect(menuItems_["N6"], &QAction::triggered, this, &TfmMDI::N6Click);
}

void TfmMDI::createToolbar()
{
    RzToolbar1 = addToolBar(QStringLiteral("Окна"));
    RzToolbar1->setObjectName("RzToolbar1");
    RzToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // It brings the navigator tree back to the front.
    bbChangeOptions = RzToolbar1->addAction(ThemeIcon(QStringLiteral("view-list-tree")), QString());
    bbChangeOptions->setObjectName("bbChangeOptions");
    bbChangeOptions->setToolTip(QStringLiteral("OrvexManager"));
    ConnectGuarded(bbChangeOptions, &QAction::triggered, this, &TfmMDI::bbChangeOptionsClick);
    for (const auto& r : buttonRows()) {
        QAction* a = RzToolbar1->addAction(QString::fromUtf8(r.caption));
        a->setObjectName(r.name);
        a->setVisible(false);
        toolButtons_.insert(r.name, a);
        buttonForms_.insert(r.name, r.alsoFor.isEmpty() ? QStringList{r.form} : QStringList{r.form, r.alsoFor});
        // The button brings its own window back, also where it shows for the
        // second window: tbEvent stays while the archive is open, and reopens
        // the live journal.
        ConnectGuarded(a, &QAction::triggered, this, [form = r.form] { ShowRegisteredWindow(form); });
    }
}

void ShowStatusText(const QString& text)
{
    if (fmMDI && fmMDI->statusText)
        fmMDI->statusText->setText(text);
}

void TfmMDI::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("RzStatusBar1");
    auto* picture = new QLabel(this);
    picture->setPixmap(ThemeIcon(QStringLiteral("computer")).pixmap(16, 16));
    RzVersionInfoStatus1 = new QLabel(this);
    RzVersionInfoStatus1->setObjectName("RzVersionInfoStatus1");
    statusBD = new QLabel(this);
    statusBD->setObjectName("statusBD");
    statusBD->setPixmap(ThemeIcon(QStringLiteral("server-database")).pixmap(16, 16, QIcon::Disabled));
    statusText = new QLabel(this);
    statusText->setObjectName("statusText");
    statusProgress = new QProgressBar(this);
    statusProgress->setObjectName("statusProgress");
    statusProgress->setTextVisible(true);
    statusProgress->setFormat("%p%");
    statusProgress->setMaximumWidth(160);
    RzClockStatus1 = new QLabel(this);
    RzClockStatus1->setObjectName("RzClockStatus1");
    // All permanent: a temporary message (the status tip of a menu item or
    // a button under the mouse) would hide the others, and the connection
    // state must stay in view.
    bar->addPermanentWidget(picture);
    bar->addPermanentWidget(RzVersionInfoStatus1);
    bar->addPermanentWidget(statusBD);
    bar->addPermanentWidget(statusText, 1);
    bar->addPermanentWidget(statusProgress);
    bar->addPermanentWidget(RzClockStatus1);
    const auto tick = [this] { RzClockStatus1->setText(QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss")); };
    tick();
    connect(&clock_, &QTimer::timeout, this, tick);
    clock_.start(1000);
}

void TfmMDI::setVersionText(const QString& version)
{
    RzVersionInfoStatus1->setText(QStringLiteral("Версия ") + version);
}

void TfmMDI::UpdateImplemented()
{
    for (auto it = menuForms_.cbegin(); it != menuForms_.cend(); ++it)
        markImplemented(menuItems_[it.key()], FindWindowEntry(it.value()) != nullptr);
    for (auto it = buttonForms_.cbegin(); it != buttonForms_.cend(); ++it)
        markImplemented(toolButtons_[it.key()], FindWindowEntry(it.value().front()) != nullptr);
    if (fmManager)
        fmManager->UpdateImplemented();
}

void TfmMDI::placeNewChild(QMdiSubWindow* sub, const QSize& formSize)
{
    sub->ensurePolished();
    const QMargins frame = sub->contentsMargins(); // the title bar on top, the border elsewhere
    // An area not yet on screen has no size of its own to keep within.
    const QSize room = mdiArea_->isVisible() ? mdiArea_->viewport()->size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize size = formSize.isEmpty() ? sub->sizeHint()
                                    : formSize + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    size = size.expandedTo(sub->minimumSizeHint()).boundedTo(room);
    const int step = frame.top() > 0 ? frame.top() : sub->fontMetrics().height() + 8;
    QPoint at(0, 0);
    const auto windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QMdiSubWindow* before = *it;
        if (before != sub && before->isVisible() && !before->isMinimized() && !before->isMaximized()) {
            at = before->pos() + QPoint(step, step);
            break;
        }
    }
    if (at.x() + size.width() > room.width() || at.y() + size.height() > room.height())
        at = QPoint(0, 0);
    sub->resize(size);
    sub->move(at);
}

void TfmMDI::windowShown(const QString& formName)
{
    if (QWidget* w = WindowInstance(formName)) {
        // Watched once: the button goes when the window is closed, hidden or freed.
        if (!w->property("orvexWatched").toBool()) {
            w->setProperty("orvexWatched", true);
            w->installEventFilter(this);
            connect(w, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TfmMDI::UpdateWindowButtons); });
        }
    }
    UpdateWindowButtons();
}

void TfmMDI::watchOpenWindows()
{
    // A window opened by another window's button comes to the front as the
    // active child: its button shows without the window's help.
    for (const QStringList& forms : buttonForms_)
        for (const QString& form : forms)
            if (WindowInstance(form))
                windowShown(form);
}

bool TfmMDI::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Close || e->type() == QEvent::Hide || e->type() == QEvent::Show)
        QTimer::singleShot(0, this, &TfmMDI::UpdateWindowButtons);
    return QMainWindow::eventFilter(watched, e);
}

void TfmMDI::UpdateWindowButtons()
{
    for (auto it = buttonForms_.cbegin(); it != buttonForms_.cend(); ++it) {
        // Closing one of two windows that share a button leaves it to the other.
        bool open = false;
        for (const QString& form : it.value())
            open = open || WindowOpen(WindowInstance(form));
        toolButtons_[it.key()]->setVisible(open);
    }
}

void TfmMDI::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!activated_) {
        activated_ = true;
        // After the window is on screen, as the first activation.
        QTimer::singleShot(0, this, Guarded(this, this, &TfmMDI::FormActivate));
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
    StartSession();
}

void TfmMDI::StartSession()
{
    if (!DM->IBDB.isConnected())
        return;
    statusBD->setToolTip(DM->IBDB.databaseName());
    try {
        RegisterDatabaseEvents(*SIBfibEventAlerter1);
    } catch (const dbkit::DbError& e) {
        // The workstation still works without live refreshes.
        WriteOperLog(QStringLiteral("fmMDI ") + e.message(), 3);
    }
    connectionWatch_.start(ConnectionCheckMs);
    // Said before the restore: what a restored window says on the status
    // line (a reader it cannot open, and why) comes after it and stays.
    statusText->setText(QStringLiteral("Подключение к базе данных выполнено."));
    BuildNavigator();
    RestoreOpenWindows();
    statusBD->setPixmap(ThemeIcon(QStringLiteral("server-database")).pixmap(16, 16));
    // Brings the navigator back in front of the restored windows.
    BuildNavigator();
    menuItems_["miSettings"]->setEnabled(CurProfId == 1);
    menuItems_["N2"]->setEnabled(true);
    if (NeedAlarm) {
        try {
            ShowAlarms();
        } catch (const dbkit::DbError& e) {
            AlarmShowing = false;
            WriteOperLog(QStringLiteral("fmAlarm ") + e.message(), 3);
        }
    }
}

void TfmMDI::CheckConnection()
{
    if (!DM || !DM->IBDB.isConnected()) {
        connectionWatch_.stop();
        return;
    }
    try {
        DM->IBDB.ping();
    } catch (const dbkit::DbError&) {
        // A lost connection is announced through the data module, and the
        // program closes; a check that failed otherwise says nothing.
    }
}

void TfmMDI::RestoreOpenWindows()
{
    const QString opened = DM->rzIni.readString("forms", "opened");
    if (opened.isEmpty())
        return;
    for (const QString& name : RestoreList(opened)) {
        const QString item = RestoreMenuItem(name);
        if (item.isEmpty())
            continue;
        QAction* a = menuItem(item);
        // The item's own flag, which the navigator set from the rights.
        if (a && a->isVisible())
            ShowRegisteredWindow(name);
    }
}

void TfmMDI::bbChangeOptionsClick()
{
    if (fmManager)
        ShowNavigatorWindow();
}

void TfmMDI::SIBfibEventAlerter1EventAlert(const QString& eventName, int)
{
    dispatch_->Dispatch(eventName);
}

void TfmMDI::RefreshAfterEvents()
{
    dispatch_->RefreshAfterEvents();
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
    connectionWatch_.stop();
    QString opened;
    if (DM->IBDB.isConnected()) {
        if (CurSessionId > 0)
            WriteOperLog(QStringLiteral("Стоп"), 1);
        try {
            if (SIBfibEventAlerter1->isRegistered())
                SIBfibEventAlerter1->unregisterEvents();
        } catch (...) {
        }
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

int RunMainWindow(QApplication& app)
{
    ReadStopSignals();
    // A stop read before the main window showed (a warning box at
    // start-up) ends the program as the window's own close ends it.
    int rc = 0;
    if (!StopRequested()) {
        fmMDI->show();
        rc = app.exec();
    }
    // A stop or a lost connection ends every loop, an open editor's too,
    // before the main window is closed: it closes now, once nothing runs on
    // top of it (a window the operator closed stays as it was).
    fmMDI->close();
    delete fmMDI;
    return rc;
}
