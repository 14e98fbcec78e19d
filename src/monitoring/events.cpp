#include "events.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateField.h"
#include "Error.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "TimeEdit.h"
#include "Transaction.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "registry.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "users.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmEvents* fmEvents = nullptr;

namespace {

const QString kGridSection = QStringLiteral("gr_events");
constexpr int kFilterHeight = 165;
// Rows read at a time: a period of millions of events is read as the
// operator scrolls, never all at once.
constexpr int kFetchBlock = 256;
// The most events one list holds, whatever the period: memory stays bounded,
// and the operator is told to narrow the filter.
constexpr int kMaxRows = 1000000;
// Firebird takes at most 1,500 values in one "in" list.
constexpr int kInListChunk = 1000;

// The event table alone: the names come from TEventTexts, so that the
// journal reads a row per event and no joined row of six tables.
const char* const kSelect = " e.log_id, e.user_id, e.token_id, e.reader_id, e.ctrl_id, e.dev_id, e.event_date, "
                            "e.event_code, e.date_record from event_log e where e.log_id is not null";

// " and column in (:p0,:p1,…)" with every id bound; a long list is split
// into several lists joined by "or".
void addInList(QString& q, dbkit::Params& p, const QString& column, const QString& prefix, const QList<int>& ids,
               const QString& tail = {})
{
    QStringList groups;
    for (qsizetype from = 0; from < ids.size(); from += kInListChunk) {
        QStringList places;
        for (qsizetype i = from; i < std::min(ids.size(), from + kInListChunk); ++i) {
            const QString name = prefix + QString::number(i);
            places << ":" + name;
            p.set(name, ids[i]);
        }
        groups << column + " in (" + places.join(",") + ")";
    }
    q += groups.size() == 1 ? " and " + groups.front() + tail : " and (" + groups.join(" or ") + ")" + tail;
}

// The conditions of the filters that name an index of their own, and that
// index in the plan's list.
void addIndexedFilters(QString& q, QString& p, dbkit::Params& params, const TEventsFilter& f, bool withIndexes)
{
    bool list = false;
    const auto index = [&](const char* name) {
        if (!withIndexes)
            return;
        p += QString(list ? "" : " index (") + name + ",";
        list = true;
    };
    if (!f.eventCodes.isEmpty()) {
        addInList(q, params, "e.event_code", "code", f.eventCodes);
        index("FK_EVENT_CODE");
    }
    if (!f.userIds.isEmpty()) {
        addInList(q, params, "e.user_id", "user", f.userIds, " ");
        index("FK_EVENT_USER");
    }
    if (f.tokenFilter) {
        if (f.tokenIds.isEmpty())
            q += " and e.token_id in (-1)";
        else
            addInList(q, params, "e.token_id", "token", f.tokenIds);
        index("FK_EVENT_TOKEN");
    }
    if (!f.ctrlIds.isEmpty()) {
        addInList(q, params, "e.ctrl_id", "ctrl", f.ctrlIds);
        index("FK_EVENT_CTRL");
    }
    if (!f.readerIds.isEmpty())
        addInList(q, params, "e.reader_id", "reader", f.readerIds);
    if (!f.devIds.isEmpty())
        addInList(q, params, "e.dev_id", "dev", f.devIds);
    if (!f.peopleScope.isEmpty())
        q += " and exists (select 1 from users u where u.user_id=e.user_id and " + f.peopleScope + ")";
    if (list) {
        p.chop(1);
        p += ")";
    }
}

QList<int> idsOf(const QString& list)
{
    QList<int> ids;
    for (QString s : list.split(',', Qt::SkipEmptyParts)) {
        s.remove('\'');
        bool ok = false;
        const int id = s.trimmed().toInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

} // namespace

TEventsQuery EventsQuery(const TEventsFilter& f)
{
    TEventsQuery r;
    QString q = "select ";
    if (f.last) {
        q += " first (:last_count) ";
        r.params.set("last_count", std::max(f.lastCount, 0));
    }
    q += kSelect;
    QString p;
    if (f.last) {
        p = " PLAN (E ORDER I_EVENT_LOGIDDESC ";
    } else {
        const QString column = f.dbTime ? "e.date_record" : "e.event_date";
        q += " and " + column + " >=:date_from and " + column + " <=:date_to";
        r.params.set("date_from", f.begin);
        r.params.set("date_to", f.end);
        // The period walks the index of the controller's time also for the
        // database's time, as the list is ordered by the former.
        p = " PLAN (E ORDER I_EVENT_CDATEDESC ";
    }
    addIndexedFilters(q, p, r.params, f, true);
    p += ") ";
    r.sql = q + p + (f.last ? " order by e.log_id desc " : " order by e.event_date desc");
    return r;
}

TEventsQuery NewEventsQuery(const TEventsFilter& f, qint64 lastLogId)
{
    TEventsQuery r;
    QString q = "select first (:last_count) ";
    r.params.set("last_count", std::max(f.lastCount, 0));
    q += kSelect;
    q += " and e.log_id >:last_log_id";
    r.params.set("last_log_id", lastLogId);
    // Only the few newest entries of the key's index are walked; the other
    // filters are checked on those rows instead of reading their indexes
    // through the whole journal at every pass.
    QString p = " PLAN (E ORDER I_EVENT_LOGIDDESC";
    addIndexedFilters(q, p, r.params, f, false);
    p += ") ";
    r.sql = q + p + " order by e.log_id desc ";
    return r;
}

QList<int> TokenIdsOfCode(const QString& code)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select distinct token_id from tokens_h where token_code_number=:code");
    q.setParam("code", code);
    QList<int> ids;
    for (q.open(); !q.eof(); q.next())
        ids << q.value(0).toInt();
    q.close();
    return ids;
}

qint64 LastEventLogId()
{
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select first 1 log_id from event_log order by log_id desc")
        .toLongLong();
}

// ---------------------------------------------------------------- names

TEventTexts::TEventTexts() = default;
TEventTexts::~TEventTexts() = default;

void TEventTexts::clear()
{
    references_ = false;
    users_.clear();
    tokens_.clear();
    readers_.clear();
    devices_.clear();
    ctrls_.clear();
    kinds_.clear();
}

void TEventTexts::loadReferences()
{
    if (references_)
        return;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select reader_id, description, reader_type from readers");
    for (q.open(); !q.eof(); q.next())
        readers_.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toInt()});
    q.setSql("select dev_id, dev_name from devices");
    for (q.open(); !q.eof(); q.next())
        devices_.insert(q.value(0).toInt(), q.value(1).toString());
    q.setSql("select ctrl_id, ctrl_name from controllers");
    for (q.open(); !q.eof(); q.next())
        ctrls_.insert(q.value(0).toInt(), q.value(1).toString());
    q.setSql("select event_code, name, name_t, name_sh from event_codes");
    for (q.open(); !q.eof(); q.next())
        kinds_.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    q.close();
    references_ = true;
}

const TEventTexts::Person& TEventTexts::person(int id)
{
    auto it = users_.find(id);
    if (it != users_.end())
        return *it;
    if (!quUser) {
        quUser = std::make_unique<dbkit::Query>(DM->IBDB, DM->trRead);
        quUser->setSql("select u.user_fam||' '||u.user_name||' '||u.user_sname, f.firm_name from users u "
                       "left join firms f on u.firm_id=f.firm_id where u.user_id=:id");
    }
    Person p;
    quUser->setParam("id", id);
    quUser->open();
    // A person whose row is gone is kept as known and nameless.
    if (!quUser->eof())
        p = {quUser->value(0).toString(), quUser->value(1).toString()};
    quUser->close();
    return *users_.insert(id, p);
}

const TEventTexts::Token& TEventTexts::token(int id)
{
    auto it = tokens_.find(id);
    if (it != tokens_.end())
        return *it;
    if (!quToken) {
        quToken = std::make_unique<dbkit::Query>(DM->IBDB, DM->trRead);
        quToken->setSql("select token_code_card, token_code_number from tokens where token_id=:id");
    }
    Token t;
    quToken->setParam("id", id);
    quToken->open();
    if (!quToken->eof())
        t = {quToken->value(0).toString(), quToken->value(1).toString()};
    quToken->close();
    return *tokens_.insert(id, t);
}

QString TEventTexts::description(int readerId, int devId)
{
    loadReferences();
    return devId == 0 ? readers_.value(readerId).description : devices_.value(devId);
}

QString TEventTexts::eventName(int code, int readerId)
{
    loadReferences();
    const Kind k = kinds_.value(code);
    switch (readers_.value(readerId).type) {
    case 3:
        return k.nameT;
    case 4:
        return k.nameSh;
    default:
        return k.name;
    }
}

QString TEventTexts::ctrlName(int ctrlId)
{
    loadReferences();
    return ctrls_.value(ctrlId);
}

QString TEventTexts::rtypeName(int readerId)
{
    loadReferences();
    switch (readers_.value(readerId).type) {
    case 3:
        return QStringLiteral("турникет");
    case 4:
        return QStringLiteral("шлагбаум");
    case 5:
        return {};
    default:
        return QStringLiteral("дверь");
    }
}

// ---------------------------------------------------------------- window

TfmEvents::TfmEvents(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmEvents");
    setWindowTitle("События");
    setWindowIcon(ThemeIcon("view-list-details"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(640, 420);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmEvents");
    AddToolButtons(
        RzToolbar1, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh, Qt::Key_F5},
         {"bbFilter", "Показать/убрать фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"bbAccess", "Видимость полей", "view-visible", {}, [this] { bbAccessClick(); }, &bbAccess},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"tbMeg", "Показать/скрыть линейку", "measure", {}, [this] { tbMegClick(); }, &tbMeg},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    for (QToolButton* b : {bbFilter, tbMeg})
        b->setCheckable(true);
    bbFilter->setChecked(true);
    lay->addWidget(RzToolbar1);

    buildFilterPanel();
    lay->addWidget(paFilter);

    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quEvents->setFetchBlock(kFetchBlock);
    quEvents->setFetchLimit(kMaxRows);
    connect(quEvents, &dbkit::DataSet::fetchFailed, this, [this](const QString& message) {
        AddOperLog(olError, objectName() + " " + message, WorkstationName);
        ShowMessage("Не удается дочитать список событий.\n\n" + message, MessageKind::Error);
    });
    connect(quEvents, &dbkit::DataSet::reset, this, [this] {
        const dbkit::DataSet* ds = quEvents;
        col_ = {ds->indexOf("user_id"), ds->indexOf("token_id"), ds->indexOf("reader_id"),
                ds->indexOf("ctrl_id"),  ds->indexOf("dev_id"),   ds->indexOf("event_code")};
    });
    connect(quEvents, &dbkit::DataSet::rowsFetched, this, &TfmEvents::showCount);
    connect(quEvents, &dbkit::DataSet::rowsDropped, this, &TfmEvents::showCount);

    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns({{"EVENT_DATE", "Время (ctrl)", 120},
                           {"DATE_RECORD", "Время (БД)", 120},
                           {"DESCRIPTION", "Устройство", 120},
                           {"TOKEN_CODE_CARD", "Код жетона", 80},
                           {"USER_NAME", "Пользователь", 180},
                           {"EVENT_NAME", "Событие", 180},
                           {"CTRL_NAME", "Контроллер", 120},
                           {"FIRM_NAME", "Фирма", 100},
                           {"RTYPE_NAME", "Тип", 70},
                           {"TOKEN_CODE_NUMBER", "Код DS1990", 130}});
    RzDBGrid1->setDataSet(quEvents);
    RzDBGrid1->dataModel()->setDateTimeFormat("dd.MM.yyyy hh:mm:ss");
    for (const char* field : {"USER_NAME", "FIRM_NAME", "TOKEN_CODE_CARD", "TOKEN_CODE_NUMBER", "DESCRIPTION",
                              "EVENT_NAME", "CTRL_NAME", "RTYPE_NAME"}) {
        const QString f = field;
        RzDBGrid1->dataModel()->setRowText(f, [this, f](int row) { return FieldText(row, f); });
    }
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    ApplySelectedCellColors(RzDBGrid1);
    lay->addWidget(RzDBGrid1, 1);

    frxRuler1 = new TRuler(this);
    frxRuler1->setObjectName("frxRuler1");
    frxRuler1->setVisible(false);
    lay->addWidget(frxRuler1);
    laCount = new QLabel("Число событий: 0", this);
    laCount->setObjectName("laCount");
    lay->addWidget(laCount);

    // The column menu: one item per column, in the grid's order.
    PopupMenu1 = RzDBGrid1->createColumnMenu(this, 0);
    PopupMenu1->setObjectName("PopupMenu1");
    if (QAction* point = PopupMenu1->findChild<QAction*>("midescription"))
        point->setText("Точка доступа");

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    MenuItem7 = PopupMenu3->addAction(ThemeIcon("edit-copy"), "Сохранить код ключа DS в буфер обмена", this,
                                      &TfmEvents::MenuItem7Click);
    MenuItem7->setObjectName("MenuItem7");
    N1 = PopupMenu3->addAction(ThemeIcon("edit-copy"), "Сохранить код карты в буфер обмена", this,
                               &TfmEvents::N1Click);
    N1->setObjectName("N1");
    connect(PopupMenu3, &QMenu::aboutToShow, this, &TfmEvents::updateGridMenu);
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu3->popup(RzDBGrid1->viewport()->mapToGlobal(at)); });
    connect(quEvents, &dbkit::DataSet::currentRowChanged, this, &TfmEvents::updateGridMenu);
    connect(quEvents, &dbkit::DataSet::reset, this, &TfmEvents::updateGridMenu);

    buildReport();
    resize(1100, 640);

    // FormCreate: the period from yesterday's start to today's end.
    ApplyTheme(this);
    const QDate today = QDate::currentDate();
    bDate->setDate(today.addDays(-1));
    eDate->setDate(today);
    bTime->setTime(QTime(0, 0, 0));
    eTime->setTime(QTime(23, 59, 59));
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, kGridSection);
    else
        RzDBGrid1->fitColumns();
    // Every item, the first too, follows its column as restored.
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 0);
    FillUserTree(tvUsers, 0, 0, false, false);
    FillEventCodeTree(tvEvent, ' ');
    FillReaderDeviceTree(tvReaders);
    SetVisButtons();
    updateGridMenu();
}

TfmEvents::~TfmEvents()
{
    if (fmEvents == this)
        fmEvents = nullptr;
}

void TfmEvents::buildFilterPanel()
{
    paFilter = new QGroupBox("Фильтр", this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(kFilterHeight);
    auto* row = new QHBoxLayout(paFilter);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(10);

    auto* period = new QGroupBox("Период", paFilter);
    period->setObjectName("gbPeriod");
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(4, 2, 4, 2);
    pg->setVerticalSpacing(2);
    bDate = new TDateField(period);
    bDate->setObjectName("bDate");
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, period);
    bTime->setObjectName("bTime");
    eDate = new TDateField(period);
    eDate->setObjectName("eDate");
    eTime = new TTimeEdit(TTimeEdit::Precision::Seconds, period);
    eTime->setObjectName("eTime");
    for (QLineEdit* e : {static_cast<QLineEdit*>(bTime), static_cast<QLineEdit*>(eTime)})
        e->setMaximumWidth(70);
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(eDate)})
        e->setMaximumWidth(110);
    pg->addWidget(new QLabel("с", period), 0, 0);
    pg->addWidget(bDate, 0, 1);
    pg->addWidget(bTime, 0, 2);
    pg->addWidget(new QLabel("по", period), 1, 0);
    pg->addWidget(eDate, 1, 1);
    pg->addWidget(eTime, 1, 2);
    chbBD = new QCheckBox("время БД", period);
    chbBD->setObjectName("chbBD");
    pg->addWidget(chbBD, 2, 1, 1, 2);
    auto* lastRow = new QHBoxLayout;
    chbLimit = new QCheckBox("Последние", period);
    chbLimit->setObjectName("chbLimit");
    chbLimit->setChecked(true);
    edWork = new QLineEdit(storedWork_, period);
    edWork->setObjectName("edWork");
    edWork->setValidator(new QIntValidator(1, 99999999, edWork));
    edWork->setMaximumWidth(70);
    lastRow->addWidget(chbLimit);
    lastRow->addWidget(edWork);
    lastRow->addWidget(new QLabel("событий", period));
    lastRow->addStretch();
    pg->addLayout(lastRow, 3, 0, 1, 3);
    auto* tokenRow = new QHBoxLayout;
    edToken = new QLineEdit(period);
    edToken->setObjectName("edToken");
    edToken->setMaxLength(16);
    tokenRow->addWidget(new QLabel("Жетон:", period));
    tokenRow->addWidget(edToken);
    pg->addLayout(tokenRow, 4, 0, 1, 3);
    row->addWidget(period);
    connect(edToken, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = edToken->cursorPosition();
        edToken->setText(text.toUpper());
        edToken->setCursorPosition(at);
    });
    connect(chbLimit, &QCheckBox::clicked, this, &TfmEvents::chbLimitClick);
    // Enter in the period, the number or the token refreshes.
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(bTime),
                         static_cast<QLineEdit*>(eDate), static_cast<QLineEdit*>(eTime), edWork, edToken})
        connect(e, &QLineEdit::returnPressed, this, &TfmEvents::bbRefreshClick);

    const auto treeBox = [&](const QString& title, const char* name, TCheckTree*& tree, QCheckBox*& all,
                             const char* allName) {
        auto* box = new QGroupBox(title, paFilter);
        box->setObjectName(name);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(2);
        tree = new TCheckTree(box);
        tree->setHeaderHidden(true);
        all = new QCheckBox("отметить/снять все", box);
        all->setObjectName(allName);
        row->addWidget(box, 1);
        return std::pair{box, v};
    };

    auto [users, uv] = treeBox("Пользователи", "gbUsers", tvUsers, CheckBox1, "CheckBox1");
    gbUsers = users;
    tvUsers->setObjectName("tvUsers");
    CheckBox4 = new QCheckBox("по алф", users);
    CheckBox4->setObjectName("CheckBox4");
    uv->addWidget(tvUsers, 1);
    auto* ur = new QHBoxLayout;
    ur->addWidget(CheckBox4);
    ur->addWidget(CheckBox1);
    uv->addLayout(ur);
    connect(CheckBox4, &QCheckBox::clicked, this, &TfmEvents::CheckBox4Click);
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { tvUsers->setAllTicked(on); });

    auto [kinds, kv] = treeBox("События", "gbEvents", tvEvent, CheckBox2, "CheckBox2");
    gbEvents = kinds;
    tvEvent->setObjectName("tvEvent");
    cbUsersEvent = new TComboValues(kinds);
    cbUsersEvent->setObjectName("cbUsersEvent");
    cbUsersEvent->addValues({"Пользовательские", "Системные", "(все события)"}, {"Y", "N", " "});
    cbUsersEvent->setCurrentIndex(2);
    kv->addWidget(cbUsersEvent);
    kv->addWidget(tvEvent, 1);
    kv->addWidget(CheckBox2);
    connect(cbUsersEvent, &QComboBox::activated, this, &TfmEvents::cbUsersEventChange);
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) { tvEvent->setAllTicked(on); });

    auto [devices, dv] = treeBox("Устройства", "gbReaders", tvReaders, CheckBox3, "CheckBox3");
    gbReaders = devices;
    tvReaders->setObjectName("tvReaders");
    chbAllCtrl = new QCheckBox("общие", devices);
    chbAllCtrl->setObjectName("chbAllCtrl");
    chbAllCtrl->setChecked(true);
    dv->addWidget(tvReaders, 1);
    auto* dr = new QHBoxLayout;
    dr->addWidget(chbAllCtrl);
    dr->addWidget(CheckBox3);
    dv->addLayout(dr);
    connect(CheckBox3, &QCheckBox::clicked, this, [this](bool on) { tvReaders->setAllTicked(on); });
}

void TfmEvents::buildReport()
{
    frxReport1 = std::make_unique<report::Report>();
    report::Page& page = frxReport1->addPage("Page1");
    page.leftMargin = 10;
    page.topMargin = 5;
    page.rightMargin = 5;
    page.bottomMargin = 10;
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meTitle").at(0, 0, 700, 24).withFont("Arial", 12, true).withText("[Date] [Time] -  СОБЫТИЯ");
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    report::addListColumns(head, data,
                           {{"event_date", "Время"},
                            {"date_record", "Время (БД)"},
                            {"description", "Устройство"},
                            {"token_code_card", "Жетон"},
                            {"user_name", "Пользователь"},
                            {"event_name", "Событие"},
                            {"ctrl_name", "Контроллер"},
                            {"firm_name", "Фирма"},
                            {"rtype_name", "Тип"},
                            {"token_code_number", "Код DS1990"}});
    report::addListSummaryAndFooter(page, "Всего событий: [COUNT(MasterData1,0)]");
}

void TfmEvents::SetVisButtons()
{
    formActions->apply();
}

bool TfmEvents::ReadFilter(TEventsFilter& f)
{
    f = {};
    f.last = chbLimit->isChecked();
    if (f.last) {
        bool ok = false;
        f.lastCount = edWork->text().trimmed().toInt(&ok);
        if (!ok || f.lastCount <= 0) {
            ShowMessage("Неверно указано число событий.", MessageKind::Warning);
            edWork->setFocus();
            return false;
        }
    }
    const QDate bd = bDate->date(), ed = eDate->date();
    const QTime bt = bTime->time(), et = eTime->time();
    if (!f.last) {
        if (!bd.isValid() || !ed.isValid() || !bt.isValid() || !et.isValid()) {
            ShowMessage("Неверно указан период.", MessageKind::Warning);
            return false;
        }
        f.begin = QDateTime(bd, bt);
        f.end = QDateTime(ed, et);
        if (f.begin >= f.end) {
            ShowMessage("Дата конца периода меньше даты начала. Уточните.", MessageKind::Warning);
            return false;
        }
    }
    f.dbTime = chbBD->isChecked();

    f.eventCodes = idsOf(CheckedEventCodeList(tvEvent));

    // A restricted operator who ticks nobody sees the people of his scope:
    // the scope goes into the statement as a condition instead of the ids of
    // everybody in it.
    bool anyPerson = false;
    for (QTreeWidgetItem* n : tvUsers->nodes())
        if (TCheckTree::isTicked(n)) {
            anyPerson = true;
            break;
        }
    if (anyPerson)
        f.userIds = idsOf(CheckedIdList(tvUsers, CheckBox4->isChecked()));
    else
        f.peopleScope = ScopeCondition(TScopeList::People, "u");

    const QString typed = edToken->text().trimmed();
    if (!typed.isEmpty()) {
        const QString code = TokenCodeFromInput(typed);
        if (code.isEmpty()) {
            ShowMessage("Неверный код жетона!", MessageKind::Warning);
            edToken->setFocus();
            return false;
        }
        f.tokenFilter = true;
        f.tokenIds = TokenIdsOfCode(code);
    }

    f.ctrlIds = idsOf(CheckedCtrlIdList(tvReaders));
    f.readerIds = idsOf(CheckedReaderList(tvReaders));
    f.devIds = idsOf(CheckedDeviceList(tvReaders));
    if (chbAllCtrl->isChecked()) {
        if (!f.readerIds.isEmpty())
            f.readerIds.prepend(0);
        if (!f.devIds.isEmpty())
            f.devIds.prepend(0);
    }
    return true;
}

void TfmEvents::bbRefreshClick()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    QAction* refresh = formActions->action("bbRefresh");
    refresh->setEnabled(false);
    struct Enable {
        QAction* a;
        bool& busy;
        ~Enable()
        {
            a->setEnabled(true);
            busy = false;
        }
    } enable{refresh, refreshing_};

    TEventsFilter f;
    try {
        if (!ReadFilter(f))
            return;
        openQuery(f);
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать список событий.\n\n" + e.message(), MessageKind::Error);
    }
}

void TfmEvents::openQuery(const TEventsFilter& f)
{
    quEvents->close();
    // What is newer than this when the list opens is taken in by the live
    // refresh, also when none of it passes the filter now.
    const qint64 newest = f.last ? LastEventLogId() : 0;
    const TEventsQuery q = EventsQuery(f);
    quEvents->setSelectSql(q.sql);
    quEvents->params() = q.params;
    RzDBGrid1->measureTitles();
    // Names are read again with every list: a person renamed meanwhile
    // shows his new name.
    texts_.clear();
    quEvents->open();
    shown_ = f;
    newestLogId_ = newest;
    if (quEvents->rowCount() > 0)
        newestLogId_ = std::max(newestLogId_, quEvents->value(0, "log_id").toLongLong());
    liveReads = liveRows = 0;
    showCount();
}

void TfmEvents::RefreshNewEvents()
{
    if (!quEvents->isOpen())
        return;
    if (!shown_.last) {
        // A period list is read again as it was built.
        quEvents->reopen("log_id");
        showCount();
        return;
    }
    const TEventsQuery q = NewEventsQuery(shown_, newestLogId_);
    ++liveReads;
    const int n = quEvents->insertRowsFrom(0, q.sql, q.params);
    liveRows += n;
    if (n > 0) {
        newestLogId_ = std::max(newestLogId_, quEvents->value(0, "log_id").toLongLong());
        // The list keeps the newest N: those pushed past its end leave it.
        quEvents->dropRowsFrom(shown_.lastCount);
    }
    showCount();
}

QString TfmEvents::FieldText(int row, const QString& field) const
{
    // A name that cannot be read leaves its cell empty rather than stopping
    // the grid's painting or a print.
    try {
        return fieldText(row, field);
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        return {};
    }
}

QString TfmEvents::fieldText(int row, const QString& field) const
{
    const auto id = [&](int col) { return quEvents->value(row, col).toInt(); };
    const QString f = field.toUpper();
    if (f == "USER_NAME")
        return texts_.userName(id(col_.userId));
    if (f == "FIRM_NAME")
        return texts_.firmName(id(col_.userId));
    if (f == "TOKEN_CODE_CARD")
        return texts_.tokenCard(id(col_.tokenId));
    if (f == "TOKEN_CODE_NUMBER")
        return texts_.tokenNumber(id(col_.tokenId));
    if (f == "DESCRIPTION")
        return texts_.description(id(col_.readerId), id(col_.devId));
    if (f == "EVENT_NAME")
        return texts_.eventName(id(col_.code), id(col_.readerId));
    if (f == "CTRL_NAME")
        return texts_.ctrlName(id(col_.ctrlId));
    if (f == "RTYPE_NAME")
        return texts_.rtypeName(id(col_.readerId));
    return quEvents->value(row, field).toString();
}

void TfmEvents::showCount()
{
    const int n = quEvents->isOpen() ? quEvents->rowCount() : 0;
    // A long list is read as it is scrolled: until its end has come, the
    // count is what has been read so far.
    if (quEvents->fetchLimitReached())
        laCount->setText(QString("Число событий: более %1 (показаны первые %1, уточните фильтр)").arg(n));
    else if (quEvents->canFetchMore())
        laCount->setText(QString("Число событий: более %1").arg(n));
    else
        laCount->setText(QString("Число событий: %1").arg(n));
}

void TfmEvents::updateGridMenu()
{
    const bool row = quEvents->isOpen() && quEvents->rowCount() > 0 && !quEvents->eof();
    MenuItem7->setEnabled(row && quEvents->field("token_id").toInt() > 0);
    N1->setEnabled(row);
}

void TfmEvents::MenuItem7Click()
{
    updateGridMenu();
    if (MenuItem7->isEnabled())
        QGuiApplication::clipboard()->setText(FieldText(quEvents->currentRow(), "token_code_number"));
}

void TfmEvents::N1Click()
{
    updateGridMenu();
    if (N1->isEnabled())
        QGuiApplication::clipboard()->setText(FieldText(quEvents->currentRow(), "token_code_card"));
}

void TfmEvents::bbFilterClick()
{
    const bool show = !paFilter->isVisible();
    paFilter->setVisible(show);
    paFilter->setFixedHeight(show ? kFilterHeight : 0);
    bbFilter->setChecked(show);
}

void TfmEvents::bbAccessClick()
{
    PopupMenu1->popup(RzToolbar1->mapToGlobal(bbAccess->geometry().bottomLeft()));
}

void TfmEvents::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
}

void TfmEvents::tbMegClick()
{
    frxRuler1->setVisible(!frxRuler1->isVisible());
    tbMeg->setChecked(frxRuler1->isVisible());
}

void TfmEvents::bbPrintClick()
{
    if (!quEvents->isOpen())
        return;
    PrintGridReport(*frxReport1, RzDBGrid1, "События");
}

void TfmEvents::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfmEvents::cbUsersEventChange()
{
    const QString flag = cbUsersEvent->currentValue();
    FillEventCodeTree(tvEvent, flag.isEmpty() ? QChar(' ') : flag.at(0));
}

void TfmEvents::CheckBox4Click()
{
    FillUserTree(tvUsers, 0, 0, false, CheckBox4->isChecked());
    if (CheckBox4->isChecked())
        tvUsers->setAllTicked(true);
}

void TfmEvents::chbLimitClick()
{
    if (chbLimit->isChecked()) {
        edWork->setText(storedWork_);
    } else {
        storedWork_ = edWork->text();
        edWork->clear();
    }
}

void TfmEvents::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, kGridSection);
    quEvents->close();
    QWidget::closeEvent(e);
}

void ShowEventsForm()
{
    if (!fmEvents)
        fmEvents = new TfmEvents;
    AddOperLog(olAction, "Просмотр формы СОБЫТИЯ", WorkstationName);
    fmEvents->bbRefreshClick();
    ShowAsMdiChild(fmEvents);
    NotifyWindowShown(fmEvents->objectName());
}

void RegisterEventsWindow()
{
    RegisterWindow({WellKnownForms::Events, "События", "miEvent", [] { ShowEventsForm(); },
                    [] { return static_cast<QWidget*>(fmEvents); }});
    // Passes, refusals and alarms: the open journal follows them while it
    // lists the newest events.
    RegisterEventHook(EvPassOrNoPass, WellKnownForms::Events, [](const TDbEvent&) {
        if (fmEvents && fmEvents->chbLimit->isChecked())
            fmEvents->RefreshNewEvents();
    });
}
