/*
 * Runs the employee window: a filtered list on top, and below it the photo of the current employee
 * beside a tab page with either their tokens or their passages. LoadUsers turns the filter fields
 * into a query, opens the list and then the detail sets, and moving in the list or switching tabs
 * brings the details along. The toolbar handlers take the current id, hand it to an editor form or
 * a save routine, and afterwards re-read the list or the token grid, returning to the same row
 * where it is still found. Token changes also raise TokenWritePending, which makes TokenWrited
 * re-read the grid until the write mark is gone. The constructor builds sets, grids and menus
 * before it connects signals, and loads data last.
 */
#include "users.h"

#include "EnterKey.h"
#include "PopupUnder.h"
#include "cardprint.h"
#include "ed_token_func.h"
#include "ed_user.h"
#include "globalex.h"
#include "listfilters.h"
#include "peoplelist.h"
#include "peoplesave.h"
#include "progul.h"
#include "tokens.h"

#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "mdi.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "picturedata.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "Ruler.h"
#include "SplitPane.h"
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

// The one open employee window, or null. ShowUsersForm fills it and the destructor clears it, so a
// closed window is never reached through it.
TfmUsers* fmUsers = nullptr;

namespace {

// Keys under which the pane sizes and the three grid layouts are stored between sessions. Reading
// and writing share these constants; a changed value would leave the user's saved layout unread.
const QString ViewSection = QStringLiteral("user");
const QString UsersGrid = QStringLiteral("gr_users");
const QString UsersEventsGrid = QStringLiteral("gr_usersevent");
const QString TokensGrid = QStringLiteral("gr_userstokens");

// Selected rows of the employee list on 8388582 with black text; the token
// grid colours its rows by their write and block state.
class UserTokensDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;

protected:
    // The base class fills the option first, then the row state overrides its colours. Rows are
    // looked up through dataSetRow, because a grid row need not have a data row behind it: a
    // negative result keeps the base look.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        DataGridDelegate::initStyleOption(option, index);
        const dbkit::DataSet* ds = grid()->dataSet();
        const int row = grid()->dataSetRow(index.row());
        if (!ds || row < 0)
            return;
        // A selected row leaves here, so neither the expiry colour nor the state background is
        // applied to it.
        if (option->state & QStyle::State_Selected) {
            option->palette.setColor(QPalette::HighlightedText, Qt::black);
            return;
        }
        // Reddens the text of the period cell once end_date has passed. A token without an end
        // date gives an invalid QDateTime and keeps the normal text, as does one that ends later
        // today.
        if (fieldOf(index).compare("period", Qt::CaseInsensitive) == 0) {
            const QDateTime end = ds->value(row, "end_date").toDateTime();
            if (end.isValid() && end < QDateTime::currentDateTime())
                option->palette.setColor(QPalette::Text, QColor(0xFF, 0x85, 0x85));
        }
        QColor back;
        // The block colour is set first and the flag may replace it: a blocked token with flag "Y"
        // ends up lilac (CC,CC,FF), while one whose flag matches none of the four letters keeps
        // the orange (F9,92,6D).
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
        // A default QColor is invalid, which here means that no state matched; the brush from the
        // base class then stays.
        if (back.isValid())
            option->backgroundBrush = back;
    }
};

} // namespace

// ---------------------------------------------------------------- window

TfmUsers::TfmUsers(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmUsers");
    setWindowTitle("Сотрудники");
    // Closing destroys the window, so its state has to be saved in closeEvent, and the next
    // ShowUsersForm builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmUsers");
    // Each entry ties an action name to the right it needs, its handler and the member that
    // receives the button. UpdateButtons and the bindings below look actions up by these names, so
    // a renamed entry must be renamed there too.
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
    // The button members are filled by AddToolButtons, so this can't move above it.
    for (QToolButton* b : {bbFilter, RzToolButton3, RzToolButton4, tbMeg})
        b->setCheckable(true);
    lay->addWidget(toolBar);

    quUsers = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // Re-reads a single row, as after an edit. The select statement is not set here, because
    // LoadUsers builds it anew from the filter each time.
    quUsers->setRefreshSql(UserRowRefreshSql());
    // Tens of thousands of employees: the list reads its rows as they are
    // scrolled to.
    quUsers->setFetchBlock(256);
    ReportFetchFailures(quUsers, this, "Не удается дочитать список сотрудников.");
    quPhoto = NewRowPicture(quUsers, this);
    quTokens = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // The rows belong to one employee through :mas_user_id. The master link to the list is made in
    // RzPageControl1Change, for the tab in view.
    quTokens->setSelectSql(UserTokensSql("where t.user_id = :mas_user_id order by t.token_id"));
    quTokens->setRefreshSql(UserTokensSql("where t.token_id = :token_id"));
    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quEvents->setSelectSql(UserEventsSql());

    RzSizePanel1 = new QSplitter(Qt::Vertical, this);
    RzSizePanel1->setObjectName("RzSizePanel1");
    RzSizePanel1->setChildrenCollapsible(true);
    auto* upper = new QWidget(RzSizePanel1);
    upper->setMinimumHeight(201);
    auto* upLay = new QVBoxLayout(upper);
    upLay->setContentsMargins(0, 0, 0, 0);
    // Creates paFilter and the fields in it, so it has to run before the panel is put into the
    // layout.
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
    // Typed characters neither edit the list nor move in it.
    RzDBGrid1->setTypedSearch(false);
    ApplySelectedCellColors(RzDBGrid1);
    upLay->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Число пользователей: 0", upper);
    laCount->setObjectName("laCount");
    upLay->addWidget(laCount);
    RzSizePanel1->addWidget(upper);

    // Creates paDetail, the tab pages and tokenActions. It needs the photo, token and event sets
    // from above, and the token binding further down needs what it creates.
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
    formActions->bindEmptyList(RzDBGrid1, formActions->action("bbAdd"));
    tokenActions->bindActivation(gridTokens, tokenActions->action("tbEditToken"));

    Timer1 = RefreshRestTimer(this, formActions);

    buildMenus();
    buildReport();
    // Button states and the counter depend on which rows exist and which is current, so both sets
    // report a re-read and a row change to UpdateButtons.
    connect(quUsers, &dbkit::DataSet::reset, this, &TfmUsers::UpdateButtons);
    connect(quUsers, &dbkit::DataSet::currentRowChanged, this, &TfmUsers::UpdateButtons);
    connect(quTokens, &dbkit::DataSet::reset, this, &TfmUsers::UpdateButtons);
    connect(quTokens, &dbkit::DataSet::currentRowChanged, this, &TfmUsers::UpdateButtons);
    // Connected after the pages were added: adding the first page to an empty QTabWidget already
    // emits currentChanged, and the handler would run on a half-built window.
    ConnectGuarded(RzPageControl1, &QTabWidget::currentChanged, this, &TfmUsers::RzPageControl1Change);
    RzDBGrid1->installEventFilter(this);

    // Restores the layout and loads the list, so it comes after every widget, set and connection
    // it touches.
    FormCreate();
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

// The comparison keeps the pointer intact if it refers to another window than the one being
// destroyed.
TfmUsers::~TfmUsers()
{
    if (fmUsers == this)
        fmUsers = nullptr;
}

void TfmUsers::buildFilterPanel()
{
    const TPersonFilterPanel p =
        AddPersonFilterPanel(this, &TfmUsers::edTabnum, "edTabnum", "Таб. N", filterHeight_);
    // Restricts typing to whole numbers from 0 to 2147483647. Filter() takes the field's text as
    // it stands, so an empty field reaches it as an empty string.
    edTabnum->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), edTabnum));
    // Status and profile are only chosen.
    for (TComboValues** c : {&cbSign, &cbProf}) {
        *c = new TComboValues(paFilter);
        (*c)->setEditable(false);
    }
    cbSign->setObjectName("cbSign");
    cbProf->setObjectName("cbProf");
    p.put("Статус:", cbSign, 1, 4);
    p.put("Профиль:", cbProf, 2, 4);
    p.grid->setColumnStretch(5, 1);
    p.watchBy(this);
    // Lets the window's eventFilter see the keys of these two combos, so that Enter in either
    // starts the search.
    cbSign->installEventFilter(this);
    cbProf->installEventFilter(this);
}

void TfmUsers::buildDetail()
{
    paDetail = new QWidget(RzSizePanel1);
    paDetail->setObjectName("paDetail");
    auto* dl = new QHBoxLayout(paDetail);
    dl->setContentsMargins(0, 0, 0, 0);
    detailSplitter = new QSplitter(Qt::Horizontal, paDetail);
    MyDBImage1 = NewPhotoView(detailSplitter, "MyDBImage1", quPhoto);

    RzPageControl1 = new QTabWidget(detailSplitter);
    RzPageControl1->setObjectName("RzPageControl1");
    tshTokens = new QWidget;
    tshTokens->setObjectName("tshTokens");
    auto* tl = new QVBoxLayout(tshTokens);
    tl->setContentsMargins(0, 0, 0, 0);
    tokenBar = new QToolBar(tshTokens);
    tokenBar->setObjectName("tokenBar");
    // The token buttons form a set of their own under "fmTokens", apart from the "fmUsers" set of
    // the main toolbar. SetVisButtons therefore has to apply both.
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
    gridTokens->setItemDelegate(new UserTokensDelegate(gridTokens));
    gridTokens->setDataSet(quTokens);
    gridTokens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTokens->setSelectionMode(QAbstractItemView::SingleSelection);
    gridTokens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without this policy the grid would not emit customContextMenuRequested, which buildMenus
    // uses to open the copy menu.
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

    // The order fixes the pane indexes: 0 is the photo, 1 the tab pages. LoadViewState,
    // SaveViewState and RzToolButton4Click address the panes by these numbers.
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
    // The menu also opens over an empty grid. With no current token the id is 0 and the clipboard
    // keeps what it held.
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
    // For a scroll area the position arrives in viewport coordinates, hence the mapping through
    // the viewport; mapping through the grid would shift the menu by the header.
    connect(gridTokens, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->popup(gridTokens->viewport()->mapToGlobal(p)); });
}

void TfmUsers::buildReport()
{
    frUsers = DatedPeopleListReport("СОТРУДНИКИ", {{"user_fam", "Фамилия"},
                                             {"user_name", "Имя"},
                                             {"user_sname", "Отчество"},
                                             {"user_birthdate", "Дата рождения"},
                                             {"notes", "Примечания"},
                                             {"pos_name", "Должность"},
                                             {"firm_name", "Фирма"},
                                             {"dep_name", "Отдел"},
                                             {"phone", "Телефон"},
                                             {"address", "Адрес"},
                                             {"passport", "Паспорт"},
                                             {"sign_name", "Статус"},
                                             {"tabnum", "Таб. N"},
                                             {"sex", "Пол"},
                                             {"first_date", "Дата приема"},
                                             {"email", "E-mail"},
                                             {"exec_name", "Сменный график"}});
    // Seventeen columns want the narrow margins.
    report::Page& page = *frUsers->pages().front();
    page.leftMargin = 20;
    page.topMargin = 5;
    page.rightMargin = 5;
    page.bottomMargin = 15;
}

// Restores pane sizes and the active tab. For the filter and the photo a stored 0 means hidden, so
// the raw values are applied first and replaced by usable defaults at the end.
void TfmUsers::LoadViewState()
{
    filterHeight_ = DM->rzView.readInteger(ViewSection, "filter", 121);
    detailHeight_ = DM->rzView.readInteger(ViewSection, "detail", 196);
    photoWidth_ = DM->rzView.readInteger(ViewSection, "foto", 143);
    const bool tokensTab = DM->rzView.readString(ViewSection, "acttab", "tshTokens") == "tshTokens";
    // Any stored name other than "tshTokens" selects the passages page.
    RzPageControl1->setCurrentWidget(tokensTab ? tshTokens : tshEvents);
    paFilter->setVisible(filterHeight_ > 0);
    if (filterHeight_ > 0)
        paFilter->setFixedHeight(filterHeight_);
    bbFilter->setChecked(filterHeight_ > 0);
    RzToolButton4->setChecked(photoWidth_ > 0);
    RzToolButton3->setChecked(true);
    // The detail pane is shown at every start, in step with the checked button above: a stored
    // height of 0 or less falls back to 196.
    const int detail = detailHeight_ > 0 ? detailHeight_ : 196;
    // The list keeps at least 201 pixels. In a window 760 high, a detail height of 196 gives 564
    // and 196, while one of 600 would leave 160 and is raised to 201.
    RzSizePanel1->setSizes({std::max(201, height() - detail), detail});
    // With a width of 1100 and a stored 143 the panes get 143 and 957; a stored 0 gives 0 and
    // 1100, which leaves the photo collapsed.
    detailSplitter->setSizes({std::max(0, photoWidth_), std::max(300, width() - photoWidth_)});
    // Only now may the hidden sizes be replaced: doing it earlier would show the panes again.
    // After a stored 0 the filter stays hidden, and bbFilterClick later opens it 121 high instead
    // of 0.
    if (filterHeight_ <= 0)
        filterHeight_ = 121;
    if (photoWidth_ <= 0)
        photoWidth_ = 143;
}

// Has to run while the window is still shown, because isVisible() is false for a child of a hidden
// window and the filter would be stored as hidden.
void TfmUsers::SaveViewState()
{
    const QList<int> sizes = RzSizePanel1->sizes();
    const QList<int> photo = detailSplitter->sizes();
    DM->rzView.writeInteger(ViewSection, "filter", paFilter->isVisible() ? paFilter->height() : 0);
    // Unlike the filter and the photo, a collapsed detail pane is not stored as 0; its last
    // remembered height is written instead.
    DM->rzView.writeInteger(ViewSection, "detail", sizes.size() > 1 && sizes[1] > 0 ? sizes[1] : detailHeight_);
    DM->rzView.writeInteger(ViewSection, "foto", photo.isEmpty() ? photoWidth_ : photo[0]);
    // Stores the page's object name, which LoadViewState compares with "tshTokens". Renaming the
    // page object would break the match.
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
        RestoreGridLayout(RzDBGrid2, UsersEventsGrid);
        RestoreGridLayout(gridTokens, TokensGrid);
    } else {
        // Every column as wide as its title.
        for (DataGrid* g : {RzDBGrid1, RzDBGrid2, gridTokens})
            g->fitColumns();
    }
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 1);
    // Called by hand because selecting the page that is already current emits no signal. The list
    // is still closed, so this just sets the master links; LoadUsers then opens the detail sets.
    RzPageControl1Change();
    LoadUsers();
}

// Gathers the filter fields into one value for UsersListQuery. Index 0 of status and profile means
// no restriction, and so does -1, the index of a combo not filled yet, as on the first load.
TUserFilter TfmUsers::Filter() const
{
    TUserFilter f;
    ReadPersonFilter(this, f);
    if (cbSign->currentIndex() > 0)
        f.signId = cbSign->currentId();
    if (cbProf->currentIndex() > 0)
        f.profileId = cbProf->currentId();
    f.tabnum = edTabnum->text();
    return f;
}

void TfmUsers::LoadUsers()
{
    ReopenPeopleList(
        this, *quUsers,
        [&] {
            // The statement and its parameters come from the same query object and are replaced
            // together before the set opens; the details follow once there is a list to follow.
            const TUserListQuery q = UsersListQuery(Filter());
            quUsers->setSelectSql(q.sql);
            quUsers->params() = q.params;
            quUsers->open();
            openDetails();
            // Kept in the window because reopenUsers counts again without building a new query.
            countSql_ = q.countSql;
            CountUsers();
        },
        "Не удается построить список сотрудников.");
    UpdateButtons();
}

// Sets the number shown under the list. A filter that finds 100 employees is read completely in
// the first block of 256, so the rows are counted here; with 30,000 more can be fetched, and the
// count statement is run with the list's own parameters.
void TfmUsers::CountUsers()
{
    // Before the rows are read to the end the server is asked how many.
    userCount_ = quUsers->canFetchMore() && !countSql_.isEmpty()
                     ? dbkit::selectValue(DM->IBDB, DM->trRead, countSql_, quUsers->params()).toInt()
                     : quUsers->rowCount();
}

// Runs the last statement again with the last parameters, so text typed into the filter since then
// has no effect. Returns false if the employee is not in the result, for example a new one the
// filter excludes.
bool TfmUsers::reopenUsers(int userId)
{
    quUsers->close();
    quUsers->open();
    CountUsers();
    return quUsers->locate("user_id", userId);
}

// Returns 0 when there is no usable id, as a null value converts to 0. The handlers take 0 as
// "nobody selected" and return at once.
int TfmUsers::CurrentUserId() const
{
    return quUsers->currentValue("user_id").toInt();
}

int TfmUsers::CurrentTokenId() const
{
    return quTokens->currentValue("token_id").toInt();
}

// Each part is trimmed before joining, and the outer trim removes the blank left at the end when
// the patronymic is empty. Without a current employee the result is an empty string.
QString TfmUsers::FullName() const
{
    if (!CurrentUserId())
        return {};
    return (quUsers->field("user_fam").toString().trimmed() + ' ' + quUsers->field("user_name").toString().trimmed() +
            ' ' + quUsers->field("user_sname").toString().trimmed())
        .trimmed();
}

// Enables actions by the rows present; rights are applied separately in SetVisButtons. Where both
// run, this one comes second so that an action without a row to work on ends up disabled.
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
    // Anything but "N" counts as blocked, and so does having no token at all. tbBlockTokenClick
    // makes the same comparison, so the hint and the action agree.
    const bool unblocked = tokens && !quTokens->eof() && quTokens->field("blocked").toString() == "N";
    block->setToolTip(TokenBlockHint(!unblocked));
    if (tbBlockToken)
        tbBlockToken->setToolTip(block->toolTip());
    // Shows the counted total, not the rows read so far, which can be far fewer in a long list.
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
    // The hidden set loses its master before it is closed, so moving through the list runs no
    // query for a page nobody sees.
    quTokens->setMaster(tokens ? quUsers : nullptr);
    quEvents->setMaster(tokens ? nullptr : quUsers);
    if (!tokens)
        quTokens->close();
    else
        quEvents->close();
    // While the window is being built the list is still closed and there is nothing to show;
    // openDetails opens the page's set after the first load.
    if (quUsers->isOpen()) {
        if (tokens)
            quTokens->open();
        else
            quEvents->open();
    }
    UpdateButtons();
}

// Opens the photo and the set of the page in view if they are still closed, and leaves open ones
// alone. The other page's set stays closed until its tab is chosen.
void TfmUsers::openDetails()
{
    if (!quPhoto->isOpen())
        quPhoto->open();
    dbkit::DataSet* tab = RzPageControl1->currentWidget() == tshTokens ? quTokens : quEvents;
    if (!tab->isOpen())
        tab->open();
}

// Re-reads the tokens and returns to the token that was current. Its id must be taken before
// close(), which drops the rows. On the passages page nothing is done, since switching back opens
// the set afresh.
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

// Re-reads the grid while a change is awaiting its write. If the current token still has flag "Y",
// the pending mark stays and the next call reads again; once it shows another value, such as "N",
// later calls return at once.
void TfmUsers::TokenWrited()
{
    if (!TokenWritePending || !quTokens->isOpen() || quTokens->rowCount() == 0)
        return;
    reopenTokens();
    if (!quTokens->eof() && quTokens->field("flag").toString() != "Y")
        TokenWritePending = false;
}

// Re-reads the passages if their page is in view. Otherwise the set is closed, and opening the
// page reads current rows anyway.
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
        FillUserSignFilterCombo(cbSign);
        SetVisButtons();
        FillProfileCombo(cbProf, -1);
        // Index 0 is what Filter() reads as "any profile", so filling the combo does not narrow
        // the list.
        cbProf->setCurrentIndex(0);
        FillFirmCombo(cbFirm, -1);
    });
    UpdateButtons();
}

// Enter in a watched filter field reloads the list and is consumed. The employee grid is excluded,
// so its own Enter handling stays. Leaving the firm combo refills the departments, but that event
// is passed on, as the combo needs it too.
bool TfmUsers::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != RzDBGrid1 && IsEnterPress(e)) {
        LoadUsers();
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

// The refresh action is put to rest before the list is read, and Timer1Timer ends that rest.
void TfmUsers::bbRefreshClick()
{
    RestRefresh(formActions, Timer1);
    LoadUsers();
}

void TfmUsers::Timer1Timer()
{
    EndRefreshRest(formActions, Timer1);
}

void TfmUsers::bbAddClick()
{
    int id = 0;
    // The form hands back the new employee's id through the argument. If it returns false, the
    // list is left as it was.
    if (!ShowNewUserForm(id))
        return;
    reopenUsers(id);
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
    reopenUsers(id);
    UpdateButtons();
}

void TfmUsers::bbEditClick()
{
    const int id = CurrentUserId();
    if (!id)
        return;
    // Re-reads one row and its photo instead of the whole list, so the rows already fetched stay.
    // The employee is located again first, because currentRow() must be theirs when the row is
    // re-read.
    if (ShowEdUserForm(id) && quUsers->locate("user_id", id))
        ReReadRowAndPicture(quUsers, quUsers->currentRow(), quPhoto);
    UpdateButtons();
}

void TfmUsers::bbDelClick()
{
    const int id = CurrentUserId();
    if (!id)
        return;
    int previous = 0;
    if (!DeletePersonAsked(this, *quUsers, TPeopleOf::User, "Не удается удалить сотрудника.", previous))
        return;
    // The deletion supplies the id to return to. If that employee is not found either, the list
    // goes to its first row.
    if (!reopenUsers(previous))
        quUsers->first();
    SetVisButtons();
    UpdateButtons();
}

void TfmUsers::RzToolButton9Click()
{
    if (const int id = CurrentUserId())
        ShowProgulForm(id);
}

// Switches visibility and fixed height together. filterHeight_ is above 0 after LoadViewState, so
// showing the panel never opens it with no height.
void TfmUsers::bbFilterClick()
{
    const bool show = !paFilter->isVisible();
    paFilter->setVisible(show);
    paFilter->setFixedHeight(show ? filterHeight_ : 0);
    bbFilter->setChecked(show);
}

void TfmUsers::RzToolButton3Click()
{
    // Pane 1 of the vertical splitter is the detail area. The button takes its checked state from
    // the result of the toggle, which keeps the two in step.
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
    PopupUnder(PopupMenu1, bbAccess);
}

void TfmUsers::bbPrintClick()
{
    const int id = CurrentUserId();
    if (!id)
        return;
    // A kind of 0 means that nothing was chosen, and no pass is printed.
    if (const int kind = ShowCardPrintKindForm())
        PrintPassCard(id, kind);
}

void TfmUsers::RzToolButton1Click()
{
    PrintListGrid(*frUsers, RzDBGrid1, "Сотрудники");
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
    // A cancelled form leaves both the grid and the pending mark untouched, unlike editing, which
    // sets the mark whatever the outcome.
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
    // Set before the toggle and kept even if it is not carried out; in that case the next
    // TokenWrited drops it as soon as the current token's flag is not "Y".
    TokenWritePending = true;
    if (ToggleTokenBlock(this, token, quTokens->field("blocked").toString() != "N",
                         quTokens->field("token_code_card").toString(), FullName()))
        reopenTokens();
}

// Withdraws the current token in two steps: a plan made beforehand lets the question say what will
// happen to it, and the withdrawal itself runs after the user agrees.
void TfmUsers::tbDelTokenClick()
{
    const int token = CurrentTokenId();
    if (!token)
        return;
    TTokenWithdrawal plan;
    if (!RunGuarded(this, [&] { plan = PlanTokenWithdrawal({token}); }, "Не удается изъять жетон."))
        return;
    if (!AskYesNo(WithTokenFate("Удалить жетон?", plan)))
        return;
    // Taken before the withdrawal, so the log entry describes the token and its holder as they
    // were when the user confirmed.
    const QString code = quTokens->field("token_code_number").toString();
    const int user = CurrentUserId();
    const QString userName = quUsers->field("user_name").toString();
    TTokenWithdrawal withdrawn;
    const bool done = RunSave(
        this,
        [&] {
            // The commit is reached only if WithdrawTokens returns without throwing. Its result,
            // not the earlier plan, is shown to the user, since the data may have changed while
            // the question was open.
            dbkit::TransactionGuard guard(DM->trWrite);
            withdrawn = WithdrawTokens({token});
            guard.commit();
        },
        "Не удается изъять жетон.");
    if (!done)
        return;
    // Written after the save has succeeded, so a failed withdrawal leaves no log entry saying the
    // token was deleted.
    AddOperLog(olDeleted,
               "Удаление жетона " + code + ", пользователь id=" + QString::number(user) + " " + userName,
               WorkstationName);
    ShowWithdrawnTokens(withdrawn);
    reopenTokens();
}

// Saves the view while the panes are still visible, then closes the detail sets before the list
// they follow, so that closing the list does not make them react.
void TfmUsers::closeEvent(QCloseEvent* e)
{
    SaveViewState();
    quTokens->close();
    quEvents->close();
    quPhoto->close();
    quUsers->close();
    KeepGridLayout(RzDBGrid1, UsersGrid);
    KeepGridLayout(RzDBGrid2, UsersEventsGrid);
    KeepGridLayout(gridTokens, TokensGrid);
    QWidget::closeEvent(e);
}

// Brings up the existing window or builds one if there is none, so repeated calls never open a
// second. The window is shown before its name is announced.
void ShowUsersForm()
{
    if (!fmUsers)
        fmUsers = new TfmUsers;
    ShowAsMdiChild(fmUsers);
    NotifyWindowShown(fmUsers->objectName());
}
