#include "users.h"

#include "block_token.h"
#include "cardprint.h"
#include "ed_token_func.h"
#include "ed_user.h"
#include "listfilters.h"
#include "progul.h"
#include "tokens.h"

#include "commandqueue.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "mdi.h"
#include "operlog.h"
#include "registry.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"
#include "tokenhelpers.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "Ruler.h"
#include "SplitPane.h"
#include "Sql.h"
#include "Transaction.h"
#include "fr_preview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmUsers* fmUsers = nullptr;

namespace {

const QString ViewSection = QStringLiteral("user");
const QString UsersGrid = QStringLiteral("gr_users");
const QString EventsGrid = QStringLiteral("gr_usersevent");
const QString TokensGrid = QStringLiteral("gr_userstokens");
const QString BlockHint = QStringLiteral("Заблокировать жетон");
const QString UnblockHint = QStringLiteral("Разблокировать жетон");

// The employee's columns; the picture itself is read for the current row
// only (quPhoto), so that a list of thousands does not carry every photo.
const QString UserColumns = QStringLiteral(
    "select u.user_id, u.user_name, u.user_sname, u.user_fam, u.user_birthdate, u.passport, u.phone, u.address, "
    "u.firm_id, f.firm_name, u.dep_id, d.dep_name, e.name exec_name, u.pos_id, u.sex, u.first_date, u.email, "
    "p.pos_name, u.notes, upper(u.visitor) visitor, u.sign, s.sign_name, ue.exec_id, u.tabnum, u.photo_id, "
    "f.photo_id photof_id ");

// Left joins throughout: an employee whose firm, department, position,
// status or schedule row went missing is still an employee to be found.
const QString UserJoins = QStringLiteral(
    " from users u left join firms f on u.firm_id=f.firm_id left join departments d on u.dep_id=d.dep_id "
    "left join positions p on u.pos_id=p.pos_id left join user_signs s on u.sign=s.sign_id "
    "left join user_exec ue on ue.user_id=u.user_id and ue.begin_action=(select max(t1.begin_action) from "
    "user_exec t1 where t1.begin_action<=current_timestamp and ue.user_id=t1.user_id) "
    "left join workmask e on ue.exec_id=e.exec_id ");

QString tokenTabSql(const QString& where)
{
    const auto text = Sql::varcharAs;
    return "select t.*, " +
           text("iif(t.beg_date is null, '', " + Sql::dayMinuteText("t.beg_date") + " || ' - ' || coalesce(" +
                    Sql::dayMinuteText("t.end_date") + ", ''))",
                40, "period") +
           ", " +
           text("case t.one_time when 'Y' then 'разовый (' || coalesce(z.zone_name, '') || ')' "
                "when 'T' then 'временный' else 'постоянный' end",
                120, "zone_name") +
           ", " + text("iif(t.token_type_id=0, 'DS1990A', 'Wiegand-26')", 12, "token_type_name") + ", " +
           text("case t.flag when 'Y' then 'ожидание' when 'P' then 'с ошибками' when 'F' then 'не записано' "
                "else ' ' end",
                20, "the_flag") +
           ", " +
           text("iif(t.blocked='Y', 'заблокирован ' || coalesce(" + Sql::dayMinuteText("t.block_beg_date") +
                    ", '') || ' по ' || coalesce(" + Sql::dayMinuteText("t.block_end_date") +
                    ", '') || ' ' || coalesce(t.cause_block, ''), ' ')",
                300, "block") +
           ", " + text("iif(t.legal='N', 'сторонний ', ' ')", 12, "the_legal") +
           ", p.profile_name, ttt.token_stat_name from tokens t left join profiles p on t.profile_id=p.profile_id "
           "left join token_status ttt on t.token_stat_id=ttt.token_stat_id left join zones z on "
           "t.one_time_zone=z.zone_id " +
           where;
}

// The last passes of the employee, within the operator's reader scope.
QString eventsSql()
{
    return "select first 30 e.log_id, e.event_date, e.event_code, ev.name event_name, c.ctrl_name, r.description, "
           "e.date_record, t.token_code_card, t.token_code_number from event_log e left join readers r on "
           "e.reader_id=r.reader_id left join tokens t on e.token_id=t.token_id left join controllers c on "
           "c.ctrl_id=r.ctrl_id left join event_codes ev on e.event_code=ev.event_code where e.user_id = :mas_user_id" +
           ScopeFilter(TScopeList::Readers, "r") + " order by e.log_id desc";
}

// Selected rows of the employee list on 8388582 with black text; the token
// grid colours its rows by their write and block state.
class TokensDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        DataGridDelegate::initStyleOption(option, index);
        const dbkit::DataSet* ds = grid()->dataSet();
        const int row = grid()->dataSetRow(index.row());
        if (!ds || row < 0)
            return;
        if (option->state & QStyle::State_Selected) {
            option->palette.setColor(QPalette::HighlightedText, Qt::black);
            return;
        }
        if (fieldOf(index).compare("period", Qt::CaseInsensitive) == 0) {
            const QDateTime end = ds->value(row, "end_date").toDateTime();
            if (end.isValid() && end < QDateTime::currentDateTime())
                option->palette.setColor(QPalette::Text, QColor(0xFF, 0x85, 0x85));
        }
        QColor back;
        if (ds->value(row, "blocked").toString() == "Y")
            back = QColor(0xF9, 0x92, 0x6D);
        const QString flag = ds->value(row, "flag").toString();
        if (flag == "Y")
            back = QColor(0xCC, 0xCC, 0xFF);
        else if (flag == "F")
            back = QColor(0xFF, 0x85, 0x85);
        else if (flag == "B")
            back = QColor(0xF9, 0x92, 0x6D);
        else if (flag == "P")
            back = QColor(0xFD, 0xF0, 0xC9);
        if (back.isValid())
            option->backgroundBrush = back;
    }
};

QToolButton* toolButton(QToolBar* bar, const char* name, const QString& hint, const char* icon,
                        const std::function<void()>& handler)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(ThemeIcon(icon));
    b->setAutoRaise(true);
    QObject::connect(b, &QToolButton::clicked, bar, handler);
    bar->addWidget(b);
    return b;
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The firm and department combos take a typed name fragment too; status and
// profile are only chosen.
TComboValues* combo(QWidget* parent, const char* name, bool typed)
{
    auto* c = new TComboValues(parent);
    c->setObjectName(name);
    c->setEditable(typed);
    if (typed)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace

TUserListQuery UsersListQuery(const TUserFilter& f)
{
    TUserListQuery q;
    QString where = " where u.user_id>0 and upper(u.visitor)='N' ";
    const auto like = [&](const QString& column, const QString& name, const QString& text) {
        AddContainsFilter(where, q.params, column, name, text);
    };
    like("u.user_fam", "fam", f.fam);
    like("u.user_name", "name", f.name);
    like("u.user_sname", "sname", f.otch);
    AddChoiceFilter(where, q.params, "u.firm_id", f.firmId, "f.firm_name", "firm_name", f.firmText);
    AddChoiceFilter(where, q.params, "u.dep_id", f.depId, "d.dep_name", "dep_name", f.depText);
    if (f.signId >= 0) {
        where += " and u.sign=:sign";
        q.params.set("sign", f.signId);
    }
    if (f.profileId >= 0) {
        where += " and u.user_id in (select user_id from tokens where profile_id=:profile_id) ";
        q.params.set("profile_id", f.profileId);
    }
    const QString tabnum = f.tabnum.trimmed();
    if (!tabnum.isEmpty()) {
        bool number = false;
        const int value = tabnum.toInt(&number);
        // A personnel number is a number: anything else names nobody.
        if (number) {
            where += " and u.tabnum=:tabnum";
            q.params.set("tabnum", value);
        } else {
            where += " and 1=0";
        }
    }
    // The scope comes last and is joined by "and" to bound values only, so
    // nothing typed can widen it.
    where += ScopeFilter(TScopeList::People, "u");
    q.sql = UserColumns + UserJoins + where + " order by u.user_fam, u.user_name";
    // Only the firm and the department can take part in the filter.
    q.countSql = "select count(*) from users u left join firms f on u.firm_id=f.firm_id left join departments d on "
                 "u.dep_id=d.dep_id " +
                 where;
    return q;
}

QString UserRowRefreshSql()
{
    return UserColumns + UserJoins + " where u.user_id=:user_id";
}

void DeleteUser(int userId)
{
    const dbkit::Params p = dbkit::Params({{"id", userId}});
    QList<int> tokens;
    WalkQuery(DM->quTempF, "select token_id from tokens where user_id=:id", p,
              [&](const dbkit::Query& q) { tokens << q.value("token_id").toInt(); });
    // Rights zeroed and removed from the controllers; each token stays as a
    // free token so that its history still resolves.
    WithdrawTokens(tokens);
    for (const char* sql : {"update tokens set user_id=0, profile_id=0 where user_id=:id",
                            "update opers set user_id=0 where user_id=:id",
                            // The journal keeps the token: it stays as a free token.
                            "update event_log set user_id=0 where user_id=:id",
                            "update event_log_ohr set user_id=0 where user_id=:id",
                            "update event_alarm set user_id=0 where user_id=:id",
                            "delete from user_exec where user_id=:id",
                            "delete from wt_absence where user_id=:id"})
        dbkit::execSql(DM->IBDB, DM->trWrite, QString::fromUtf8(sql), p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from users where user_id=:id", p));
    if (!tokens.isEmpty())
        NotifyCommandServer();
}

// ---------------------------------------------------------------- window

TfmUsers::TfmUsers(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmUsers");
    setWindowTitle("Сотрудники");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmUsers");
    AddToolButtons(
        toolBar, formActions,
        {{"bbRefresh", "Обновить окно", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbAdd", "Добавить нового сотрудника", "list-add-user", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
          Qt::Key_Insert},
         {"bbEdit", "Изменить данные сотрудника", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); },
          &bbEdit},
         {"bbDel", "Удалить сотрудника", "list-remove-user", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"bbClone", "Добавить копированием", "edit-copy", TFuncFlag::Insert, [this] { bbCloneClick(); }, &bbClone},
         // The absence entry checks its own right ("fmAbsence") as it saves.
         // Absences are added to the employee's records: the edit right.
         {"RzToolButton9", "Добавить данные о невыходах", "x-office-calendar", TFuncFlag::Update,
          [this] { RzToolButton9Click(); }, &RzToolButton9},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"RzToolButton3", "Показать/скрыть дополнительную информацию", "view-split-top-bottom", {},
          [this] { RzToolButton3Click(); }, &RzToolButton3},
         {"RzToolButton4", "Показать/скрыть фотографию", "camera-photo", {}, [this] { RzToolButton4Click(); },
          &RzToolButton4},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"tbMeg", "Показать/скрыть линейку", "measure", {}, [this] { tbMegClick(); }, &tbMeg},
         {"bbAccess", "Видимость полей", "view-visible", TFuncFlag::Exec, [this] { bbAccessClick(); }, &bbAccess},
         {"bbPrint", "Печать пропуска", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"RzToolButton1", "Печать списка...", "document-print-preview", TFuncFlag::Print,
          [this] { RzToolButton1Click(); }, &RzToolButton1},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    for (QToolButton* b : {bbFilter, RzToolButton3, RzToolButton4, tbMeg})
        b->setCheckable(true);
    lay->addWidget(toolBar);

    quUsers = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quUsers->setRefreshSql(UserRowRefreshSql());
    // Tens of thousands of employees: the list reads its rows as they are
    // scrolled to.
    quUsers->setFetchBlock(256);
    connect(quUsers, &dbkit::DataSet::fetchFailed, this, [this](const QString& message) {
        AddOperLog(olError, objectName() + " " + message, WorkstationName);
        ShowMessage("Не удается дочитать список сотрудников.\n\n" + message, MessageKind::Error);
    });
    quPhoto = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quPhoto->setSelectSql("select photo from photoes where photo_id=:mas_photo_id");
    quPhoto->setMaster(quUsers);
    quTokens = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quTokens->setSelectSql(tokenTabSql("where t.user_id = :mas_user_id order by t.token_id"));
    quTokens->setRefreshSql(tokenTabSql("where t.token_id = :token_id"));
    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quEvents->setSelectSql(eventsSql());

    RzSizePanel1 = new QSplitter(Qt::Vertical, this);
    RzSizePanel1->setObjectName("RzSizePanel1");
    RzSizePanel1->setChildrenCollapsible(true);
    auto* upper = new QWidget(RzSizePanel1);
    upper->setMinimumHeight(201);
    auto* upLay = new QVBoxLayout(upper);
    upLay->setContentsMargins(0, 0, 0, 0);
    buildFilterPanel();
    upLay->addWidget(paFilter);
    RzDBGrid1 = new DataGrid(upper);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns({{"USER_FAM", "Фамилия", 110},        {"USER_NAME", "Имя", 90},
                           {"USER_SNAME", "Отчество", 110},     {"FIRM_NAME", "Фирма", 110},
                           {"DEP_NAME", "Подразделение", 110},  {"POS_NAME", "Должность", 100},
                           {"PHONE", "Телефон", 90},             {"ADDRESS", "Адрес", 120},
                           {"PASSPORT", "Паспорт", 100},         {"USER_BIRTHDATE", "Дата рождения", 90},
                           {"SIGN_NAME", "Статус", 80},          {"TABNUM", "Таб. номер", 70},
                           {"NOTES", "Примечание", 120},         {"SEX", "Пол", 40},
                           {"FIRST_DATE", "Дата приема", 90},    {"EMAIL", "Е-mail", 110},
                           {"EXEC_NAME", "Сменный график", 120}});
    RzDBGrid1->setDataSet(quUsers);
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplySelectedCellColors(RzDBGrid1);
    upLay->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Число пользователей: 0", upper);
    laCount->setObjectName("laCount");
    upLay->addWidget(laCount);
    RzSizePanel1->addWidget(upper);

    buildDetail();
    RzSizePanel1->addWidget(paDetail);
    lay->addWidget(RzSizePanel1, 1);

    ruler = new TRuler(this);
    ruler->setVisible(false);
    lay->addWidget(ruler);
    resize(1100, 760);

    // Double click edits under the edit right, or adds into an empty list
    // under the insert right; each action checks its own right as it runs.
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    tokenActions->bindActivation(gridTokens, tokenActions->action("tbEditToken"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfmUsers::Timer1Timer);

    buildMenus();
    buildReport();
    connect(quUsers, &dbkit::DataSet::reset, this, &TfmUsers::UpdateButtons);
    connect(quUsers, &dbkit::DataSet::currentRowChanged, this, &TfmUsers::UpdateButtons);
    connect(quTokens, &dbkit::DataSet::reset, this, &TfmUsers::UpdateButtons);
    connect(quTokens, &dbkit::DataSet::currentRowChanged, this, &TfmUsers::UpdateButtons);
    connect(RzPageControl1, &QTabWidget::currentChanged, this, &TfmUsers::RzPageControl1Change);
    RzDBGrid1->installEventFilter(this);
    RzDBGrid1->viewport()->installEventFilter(this);

    FormCreate();
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmUsers::~TfmUsers()
{
    if (fmUsers == this)
        fmUsers = nullptr;
}

void TfmUsers::buildFilterPanel()
{
    paFilter = new QFrame(this);
    paFilter->setObjectName("paFilter");
    static_cast<QFrame*>(paFilter)->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(paFilter);
    g->setContentsMargins(6, 4, 6, 4);
    auto* title = new QLabel("Фильтр", paFilter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    g->addWidget(title, 0, 0, 1, 2);

    edFam = lineEdit(paFilter, "edFam");
    edName = lineEdit(paFilter, "edName");
    edOtch = lineEdit(paFilter, "edOtch");
    edTabnum = lineEdit(paFilter, "edTabnum");
    LimitToColumn(edFam, "users", "user_fam");
    LimitToColumn(edName, "users", "user_name");
    LimitToColumn(edOtch, "users", "user_sname");
    edTabnum->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), edTabnum));
    cbFirm = combo(paFilter, "cbFirm", true);
    cbDep = combo(paFilter, "cbDep", true);
    cbSign = combo(paFilter, "cbSign", false);
    cbProf = combo(paFilter, "cbProf", false);
    LimitToColumn(cbFirm, "firms", "firm_name");
    LimitToColumn(cbDep, "departments", "dep_name");

    const auto put = [&](const QString& caption, QWidget* w, int row, int col) {
        g->addWidget(new QLabel(caption, paFilter), row, col);
        g->addWidget(w, row, col + 1);
    };
    put("Фамилия", edFam, 1, 0);
    put("Имя", edName, 2, 0);
    put("Отч", edOtch, 3, 0);
    put("Фирма", cbFirm, 1, 2);
    put("Подразделение", cbDep, 2, 2);
    put("Таб. N", edTabnum, 3, 2);
    put("Статус:", cbSign, 1, 4);
    put("Профиль:", cbProf, 2, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 1);
    paFilter->setFixedHeight(filterHeight_);

    for (QWidget* w : std::initializer_list<QWidget*>{edFam, edName, edOtch, edTabnum, cbFirm, cbDep, cbSign, cbProf})
        w->installEventFilter(this);
}

void TfmUsers::buildDetail()
{
    paDetail = new QWidget(RzSizePanel1);
    paDetail->setObjectName("paDetail");
    auto* dl = new QHBoxLayout(paDetail);
    dl->setContentsMargins(0, 0, 0, 0);
    detailSplitter = new QSplitter(Qt::Horizontal, paDetail);
    MyDBImage1 = new TMyDBImage(detailSplitter);
    MyDBImage1->setObjectName("MyDBImage1");
    MyDBImage1->setTextIfEmpty("(нет фото)");
    MyDBImage1->setReadOnly(true);
    MyDBImage1->setProportional(true);
    MyDBImage1->setCenter(true);
    MyDBImage1->setDataField("photo");
    MyDBImage1->setDataSource(quPhoto);

    RzPageControl1 = new QTabWidget(detailSplitter);
    RzPageControl1->setObjectName("RzPageControl1");
    tshTokens = new QWidget;
    tshTokens->setObjectName("tshTokens");
    auto* tl = new QVBoxLayout(tshTokens);
    tl->setContentsMargins(0, 0, 0, 0);
    tokenBar = new QToolBar(tshTokens);
    tokenBar->setObjectName("tokenBar");
    tokenActions = new TFormActions(this, "fmTokens");
    AddToolButtons(tokenBar, tokenActions,
                   {{"tbAddToken", "Выдать жетон", "contact-new", TFuncFlag::Insert, [this] { tbAddTokenClick(); },
                     &tbAddToken},
                    {"tbEditToken", "Изменить права доступа", "document-edit", TFuncFlag::Update,
                     [this] { tbEditTokenClick(); }, &tbEditToken},
                    {"tbDelToken", "Изъять жетон", "edit-delete", TFuncFlag::Delete, [this] { tbDelTokenClick(); },
                     &tbDelToken},
                    {"tbBlockToken", "Временно заблокировать пропуск", "object-locked", TFuncFlag::Exec,
                     [this] { tbBlockTokenClick(); }, &tbBlockToken}});
    tl->addWidget(tokenBar);
    gridTokens = new DataGrid(tshTokens);
    gridTokens->setObjectName("gridTokens");
    gridTokens->setColumns({{"TOKEN_CODE_card", "Жетон", 90},
                            {"PERIOD", "Время действия", 200},
                            {"PROFILE_NAME", "Профиль", 110},
                            {"THE_LEGAL", "Сторонний", 70},
                            {"BLOCK", "Статус блокировки", 140},
                            {"ZONE_NAME", "Действие", 90},
                            {"token_type_name", "Тип", 80, false},
                            {"TOKEN_STAT_NAME", "Статус пропуска", 100},
                            {"THE_FLAG", "Статус синхр.", 90},
                            {"NOTES", "Примечание", 120}});
    gridTokens->setItemDelegate(new TokensDelegate(gridTokens));
    gridTokens->setDataSet(quTokens);
    gridTokens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTokens->setSelectionMode(QAbstractItemView::SingleSelection);
    gridTokens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridTokens->setContextMenuPolicy(Qt::CustomContextMenu);
    tl->addWidget(gridTokens, 1);
    RzPageControl1->addTab(tshTokens, ThemeIcon("dialog-password"), "Жетоны");

    tshEvents = new QWidget;
    tshEvents->setObjectName("tshEvents");
    auto* el = new QVBoxLayout(tshEvents);
    el->setContentsMargins(0, 0, 0, 0);
    RzDBGrid2 = new DataGrid(tshEvents);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setColumns({{"EVENT_DATE", "Время (ctrl)", 130},
                           {"DESCRIPTION", "Точка доступа", 120},
                           {"TOKEN_CODE_card", "Код жетона", 90},
                           {"EVENT_NAME", "Событие", 160},
                           {"DATE_RECORD", "Время (БД)", 130},
                           {"CTRL_NAME", "Контроллер", 120}});
    RzDBGrid2->setStampFields({"EVENT_DATE", "DATE_RECORD"});
    RzDBGrid2->setDataSet(quEvents);
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplySelectedCellColors(RzDBGrid2);
    el->addWidget(RzDBGrid2, 1);
    RzPageControl1->addTab(tshEvents, ThemeIcon("go-next"), "Проходы");

    detailSplitter->addWidget(MyDBImage1);
    detailSplitter->addWidget(RzPageControl1);
    detailSplitter->setChildrenCollapsible(true);
    dl->addWidget(detailSplitter);
}

void TfmUsers::buildMenus()
{
    PopupMenu1 = RzDBGrid1->createColumnMenu(this, 1);
    PopupMenu1->setObjectName("PopupMenu1");

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    QAction* ds = PopupMenu2->addAction(ThemeIcon("edit-copy"), "Сохранить код ключа DS в буфер обмена", this, [this] {
        if (CurrentTokenId())
            QGuiApplication::clipboard()->setText(quTokens->field("token_code_number").toString());
    });
    ds->setObjectName("N1");
    QAction* card = PopupMenu2->addAction(ThemeIcon("edit-copy"), "Сохранить код карты в буфер обмена", this, [this] {
        if (CurrentTokenId())
            QGuiApplication::clipboard()->setText(quTokens->field("token_code_card").toString());
    });
    card->setObjectName("N2");
    connect(gridTokens, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->popup(gridTokens->viewport()->mapToGlobal(p)); });
}

void TfmUsers::buildReport()
{
    frUsers = std::make_unique<report::Report>();
    report::Page& page = frUsers->addPage("Page1");
    page.setOrientation(report::Orientation::Landscape);
    page.leftMargin = 20;
    page.topMargin = 5;
    page.rightMargin = 5;
    page.bottomMargin = 15;
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    // The title keeps its capitals; the caption names the preview.
    title.addMemo("meTitle").at(0, 0, 560, 24).withFont("Arial", 12, true).withText("СОТРУДНИКИ");
    title.addMemo("meDate").at(560, 0, 200, 24).withText("[Date] [Time]").withAlign(Qt::AlignRight | Qt::AlignVCenter);
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    const struct {
        const char* field;
        const char* caption;
    } columns[] = {{"user_fam", "Фамилия"},        {"user_name", "Имя"},          {"user_sname", "Отчество"},
                   {"user_birthdate", "Дата рождения"}, {"notes", "Примечания"}, {"pos_name", "Должность"},
                   {"firm_name", "Фирма"},          {"dep_name", "Отдел"},         {"phone", "Телефон"},
                   {"address", "Адрес"},            {"passport", "Паспорт"},       {"sign_name", "Статус"},
                   {"tabnum", "Таб. N"},            {"sex", "Пол"},                {"first_date", "Дата приема"},
                   {"email", "E-mail"},             {"exec_name", "Сменный график"}};
    QList<report::ListColumn> list;
    for (const auto& c : columns)
        list.append({c.field, QString::fromUtf8(c.caption)});
    report::addListColumns(head, data, list);
    report::addListSummaryAndFooter(page, "Всего: [COUNT(MasterData1,0)]");
}

void TfmUsers::LoadViewState()
{
    filterHeight_ = DM->rzView.readInteger(ViewSection, "filter", 121);
    detailHeight_ = DM->rzView.readInteger(ViewSection, "detail", 196);
    photoWidth_ = DM->rzView.readInteger(ViewSection, "foto", 143);
    const bool tokensTab = DM->rzView.readString(ViewSection, "acttab", "tshTokens") == "tshTokens";
    RzPageControl1->setCurrentWidget(tokensTab ? tshTokens : tshEvents);
    paFilter->setVisible(filterHeight_ > 0);
    if (filterHeight_ > 0)
        paFilter->setFixedHeight(filterHeight_);
    bbFilter->setChecked(filterHeight_ > 0);
    RzToolButton4->setChecked(photoWidth_ > 0);
    RzToolButton3->setChecked(true);
    const int detail = detailHeight_ > 0 ? detailHeight_ : 196;
    RzSizePanel1->setSizes({std::max(201, height() - detail), detail});
    detailSplitter->setSizes({std::max(0, photoWidth_), std::max(300, width() - photoWidth_)});
    if (filterHeight_ <= 0)
        filterHeight_ = 121;
    if (photoWidth_ <= 0)
        photoWidth_ = 143;
}

void TfmUsers::SaveViewState()
{
    const QList<int> sizes = RzSizePanel1->sizes();
    const QList<int> photo = detailSplitter->sizes();
    DM->rzView.writeInteger(ViewSection, "filter", paFilter->isVisible() ? paFilter->height() : 0);
    DM->rzView.writeInteger(ViewSection, "detail", sizes.size() > 1 && sizes[1] > 0 ? sizes[1] : detailHeight_);
    DM->rzView.writeInteger(ViewSection, "foto", photo.isEmpty() ? photoWidth_ : photo[0]);
    DM->rzView.writeString(ViewSection, "acttab", RzPageControl1->currentWidget()->objectName());
}

void TfmUsers::FormCreate()
{
    ApplyTheme(this);
    LoadViewState();
    for (DataGrid* g : {RzDBGrid1, RzDBGrid2, gridTokens})
        g->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, UsersGrid);
        RestoreGridLayout(RzDBGrid2, EventsGrid);
        RestoreGridLayout(gridTokens, TokensGrid);
    } else {
        // Every column as wide as its title.
        for (DataGrid* g : {RzDBGrid1, RzDBGrid2, gridTokens})
            g->fitColumns();
    }
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 1);
    RzPageControl1Change();
    LoadUsers();
}

TUserFilter TfmUsers::Filter() const
{
    TUserFilter f;
    f.fam = edFam->text();
    f.name = edName->text();
    f.otch = edOtch->text();
    ComboFilter(cbFirm, f.firmId, f.firmText);
    ComboFilter(cbDep, f.depId, f.depText);
    if (cbSign->currentIndex() > 0)
        f.signId = cbSign->currentId();
    if (cbProf->currentIndex() > 0)
        f.profileId = cbProf->currentId();
    f.tabnum = edTabnum->text();
    return f;
}

void TfmUsers::LoadUsers()
{
    const int keep = CurrentUserId();
    const bool opened = RunSave(
        this,
        [&] {
            quUsers->close();
            const TUserListQuery q = UsersListQuery(Filter());
            quUsers->setSelectSql(q.sql);
            quUsers->params() = q.params;
            quUsers->open();
            openDetails();
            countSql_ = q.countSql;
            CountUsers();
            if (keep > 0 && !quUsers->locate("user_id", keep))
                quUsers->first();
        },
        "Не удается построить список сотрудников.");
    if (!opened)
        quUsers->close();
    UpdateButtons();
}

void TfmUsers::CountUsers()
{
    // Before the rows are read to the end the server is asked how many.
    userCount_ = quUsers->canFetchMore() && !countSql_.isEmpty()
                     ? dbkit::selectValue(DM->IBDB, DM->trRead, countSql_, quUsers->params()).toInt()
                     : quUsers->rowCount();
}

int TfmUsers::CurrentUserId() const
{
    if (!quUsers->isOpen() || quUsers->eof())
        return 0;
    return quUsers->field("user_id").toInt();
}

int TfmUsers::CurrentTokenId() const
{
    if (!quTokens->isOpen() || quTokens->eof())
        return 0;
    return quTokens->field("token_id").toInt();
}

QString TfmUsers::FullName() const
{
    if (!CurrentUserId())
        return {};
    return (quUsers->field("user_fam").toString().trimmed() + ' ' + quUsers->field("user_name").toString().trimmed() +
            ' ' + quUsers->field("user_sname").toString().trimmed())
        .trimmed();
}

void TfmUsers::UpdateButtons()
{
    const bool users = quUsers->isOpen() && quUsers->rowCount() > 0;
    for (const char* name : {"bbEdit", "bbClone", "bbDel", "bbPrint", "bbAccess", "RzToolButton9"})
        formActions->action(name)->setEnabled(users);
    const bool tokens = quTokens->isOpen() && quTokens->rowCount() > 0;
    for (const char* name : {"tbEditToken", "tbDelToken", "tbBlockToken"})
        tokenActions->action(name)->setEnabled(tokens);
    tokenActions->action("tbAddToken")->setEnabled(users);
    QAction* block = tokenActions->action("tbBlockToken");
    const bool unblocked = tokens && !quTokens->eof() && quTokens->field("blocked").toString() == "N";
    block->setToolTip(unblocked ? BlockHint : UnblockHint);
    if (tbBlockToken)
        tbBlockToken->setToolTip(block->toolTip());
    laCount->setText("Число пользователей: " + QString::number(quUsers->isOpen() ? userCount_ : 0));
}

void TfmUsers::SetVisButtons()
{
    formActions->apply();
    tokenActions->apply();
}

void TfmUsers::RzPageControl1Change()
{
    // Only the tab in view follows the employee list.
    const bool tokens = RzPageControl1->currentWidget() == tshTokens;
    quTokens->setMaster(tokens ? quUsers : nullptr);
    quEvents->setMaster(tokens ? nullptr : quUsers);
    if (!tokens)
        quTokens->close();
    else
        quEvents->close();
    if (quUsers->isOpen()) {
        if (tokens)
            quTokens->open();
        else
            quEvents->open();
    }
    UpdateButtons();
}

void TfmUsers::openDetails()
{
    if (!quPhoto->isOpen())
        quPhoto->open();
    dbkit::DataSet* tab = RzPageControl1->currentWidget() == tshTokens ? quTokens : quEvents;
    if (!tab->isOpen())
        tab->open();
}

void TfmUsers::reopenTokens()
{
    if (RzPageControl1->currentWidget() != tshTokens)
        return;
    const int keep = CurrentTokenId();
    quTokens->close();
    quTokens->open();
    if (keep)
        quTokens->locate("token_id", keep);
    UpdateButtons();
}

void TfmUsers::TokenWrited()
{
    if (!TokenWritePending || !quTokens->isOpen() || quTokens->rowCount() == 0)
        return;
    reopenTokens();
    if (!quTokens->eof() && quTokens->field("flag").toString() != "Y")
        TokenWritePending = false;
}

void TfmUsers::RefreshEvents()
{
    if (RzPageControl1->currentWidget() != tshEvents || !quUsers->isOpen())
        return;
    quEvents->close();
    quEvents->open();
}

void TfmUsers::FormActivate()
{
    RunActivation(this, [this] {
        FillUserSignCombo(cbSign, -1);
        SetVisButtons();
        FillProfileCombo(cbProf, -1);
        cbProf->setCurrentIndex(0);
        FillFirmCombo(cbFirm, -1);
    });
    UpdateButtons();
}

bool TfmUsers::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (watched != RzDBGrid1 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            LoadUsers();
            return true;
        }
    }
    if (watched == RzDBGrid1->viewport() && e->type() == QEvent::MouseButtonDblClick && quUsers->isOpen() &&
        quUsers->rowCount() == 0) {
        // An empty list: the double click adds, under the insert right.
        formActions->action("bbAdd")->trigger();
        return true;
    }
    if (watched == cbFirm && e->type() == QEvent::FocusOut)
        cbFirmExit();
    return QWidget::eventFilter(watched, e);
}

void TfmUsers::cbFirmExit()
{
    RefillDepsOfFirm(cbFirm, cbDep);
}

void TfmUsers::bbRefreshClick()
{
    // The button rests for a second, so that impatient clicks do not queue
    // one rebuild after another.
    formActions->action("bbRefresh")->setEnabled(false);
    Timer1->start();
    LoadUsers();
}

void TfmUsers::Timer1Timer()
{
    Timer1->stop();
    formActions->action("bbRefresh")->setEnabled(true);
}

void TfmUsers::bbAddClick()
{
    int id = 0;
    if (!ShowNewUserForm(id))
        return;
    quUsers->close();
    quUsers->open();
    CountUsers();
    quUsers->locate("user_id", id);
    UpdateButtons();
}

void TfmUsers::bbCloneClick()
{
    const int source = CurrentUserId();
    if (!source)
        return;
    int id = 0;
    if (!ShowCloneUserForm(id, source))
        return;
    quUsers->close();
    quUsers->open();
    CountUsers();
    quUsers->locate("user_id", id);
    UpdateButtons();
}

void TfmUsers::bbEditClick()
{
    const int id = CurrentUserId();
    if (!id)
        return;
    if (ShowEdUserForm(id) && quUsers->locate("user_id", id))
        quUsers->refreshRow(quUsers->currentRow());
    UpdateButtons();
}

void TfmUsers::bbDelClick()
{
    const int id = CurrentUserId();
    if (!id)
        return;
    const int row = quUsers->currentRow();
    const int previous = row > 0 ? quUsers->value(row - 1, "user_id").toInt() : 0;
    const QString fam = quUsers->field("user_fam").toString();
    const QString logName = fam + " " + quUsers->field("user_name").toString() + " " +
                            quUsers->field("user_sname").toString();
    if (!AskYesNo("Удалить пользователя " + fam + " ?"))
        return;
    const bool done = RunSave(
        this,
        [&] {
            dbkit::TransactionGuard guard(DM->trWrite);
            DeleteUser(id);
            guard.commit();
        },
        "Не удается удалить сотрудника.");
    if (!done)
        return;
    AddOperLog(olDeleted, logName + " удален.", WorkstationName);
    quUsers->close();
    quUsers->open();
    CountUsers();
    if (!quUsers->locate("user_id", previous))
        quUsers->first();
    SetVisButtons();
    UpdateButtons();
}

void TfmUsers::RzToolButton9Click()
{
    if (const int id = CurrentUserId())
        ShowProgulForm(id);
}

void TfmUsers::bbFilterClick()
{
    const bool show = !paFilter->isVisible();
    paFilter->setVisible(show);
    paFilter->setFixedHeight(show ? filterHeight_ : 0);
    bbFilter->setChecked(show);
}

void TfmUsers::RzToolButton3Click()
{
    RzToolButton3->setChecked(TogglePane(RzSizePanel1, 1, detailHeight_));
}

void TfmUsers::RzToolButton4Click()
{
    RzToolButton4->setChecked(TogglePane(detailSplitter, 0, photoWidth_));
}

void TfmUsers::BtnSetTabsClick()
{
    for (DataGrid* g : {RzDBGrid1, gridTokens, RzDBGrid2})
        g->fitColumns();
}

void TfmUsers::tbMegClick()
{
    ruler->setVisible(!ruler->isVisible());
    tbMeg->setChecked(ruler->isVisible());
}

void TfmUsers::bbAccessClick()
{
    PopupMenu1->popup(toolBar->mapToGlobal(bbAccess->geometry().bottomLeft()));
}

void TfmUsers::bbPrintClick()
{
    const int id = CurrentUserId();
    if (!id)
        return;
    if (const int kind = ShowCardPrintKindForm())
        PrintPassCard(id, kind);
}

void TfmUsers::RzToolButton1Click()
{
    if (!quUsers->isOpen() || quUsers->rowCount() == 0)
        return;
    PrintGridReport(*frUsers, RzDBGrid1, "Сотрудники");
}

void TfmUsers::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfmUsers::tbAddTokenClick()
{
    const int user = CurrentUserId();
    if (!user)
        return;
    if (!ShowNewTokenFuncForm(0, user, FullName()))
        return;
    reopenTokens();
    TokenWritePending = true;
    UpdateButtons();
}

void TfmUsers::tbEditTokenClick()
{
    const int token = CurrentTokenId();
    if (!token)
        return;
    ShowEdTokenFuncForm(token, CurrentUserId(), FullName());
    reopenTokens();
    // Set whatever the editor's outcome: the writing of an earlier change
    // may still be on its way.
    TokenWritePending = true;
}

void TfmUsers::tbBlockTokenClick()
{
    const int token = CurrentTokenId();
    if (!token)
        return;
    TokenWritePending = true;
    bool changed = false;
    if (quTokens->field("blocked").toString() != "N")
        RunSave(this, [&] { changed = UnblockToken(token); }, "Не удается разблокировать пропуск.");
    else
        changed = ShowBlockTokenForm(token, quTokens->field("token_code_card").toString(), FullName());
    if (changed)
        reopenTokens();
}

void TfmUsers::tbDelTokenClick()
{
    const int token = CurrentTokenId();
    if (!token)
        return;
    if (!AskYesNo("Удалить жетон?"))
        return;
    const QString code = quTokens->field("token_code_number").toString();
    const int user = CurrentUserId();
    const QString userName = quUsers->field("user_name").toString();
    const bool done = RunSave(
        this,
        [&] {
            dbkit::TransactionGuard guard(DM->trWrite);
            WithdrawTokens({token});
            NotifyCommandServer();
            guard.commit();
        },
        "Не удается изъять жетон.");
    if (!done)
        return;
    AddOperLog(olDeleted,
               "Удаление жетона " + code + ", пользователь id=" + QString::number(user) + " " + userName,
               WorkstationName);
    reopenTokens();
}

void TfmUsers::closeEvent(QCloseEvent* e)
{
    SaveViewState();
    quTokens->close();
    quEvents->close();
    quPhoto->close();
    quUsers->close();
    KeepGridLayout(RzDBGrid1, UsersGrid);
    KeepGridLayout(RzDBGrid2, EventsGrid);
    KeepGridLayout(gridTokens, TokensGrid);
    QWidget::closeEvent(e);
}

void ShowUsersForm()
{
    if (!fmUsers)
        fmUsers = new TfmUsers;
    ShowAsMdiChild(fmUsers);
    NotifyWindowShown(fmUsers->objectName());
}
