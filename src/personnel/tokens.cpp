/*
 * Lists the tokens in an MDI window, with the rights of the current token below, and starts the
 * actions on them. The filter panel is read into a TTokenFilter, TokenListQuery turns that into
 * SQL, and LoadTokens opens the list and then the rights dataset that follows its current row.
 * Actions that write to the database run through RunSave with a transaction guard, then refresh a
 * row or reload the list where needed. The desk reader is held while the window is active, and a
 * code it reads becomes a filter.
 */
#include "tokens.h"

#include "globalex.h"
#include "peoplelist.h"
#include "peoplesave.h"
#include "ed_token.h"
#include "peoplesql.h"
#include "testtoken.h"

#include "commandqueue.h"
#include "deskreader.h"
#include "fmDM.h"
#include "fmWait.h"
#include "actionbuttons.h"
#include "activation.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "mdi.h"
#include "operlog.h"
#include "registry.h"
#include "rightsgrid.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "EnterKey.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "SplitPane.h"
#include "Sql.h"
#include "Transaction.h"
#include "fr_preview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// ShowTokensForm fills this and the destructor clears it. The window deletes itself on close, so
// other code has to test the pointer before using it.
TfmTokens* fmTokens = nullptr;

namespace {

// The layouts are saved under these names in closeEvent and restored under them in FormCreate; a
// changed name loses the operators' stored columns.
const QString TokensGridSection = QStringLiteral("gr_tokens");
const QString RightsSection = QStringLiteral("gr_tokensacc");

// The select of every column the list shows; the write state reads as the
// list words it, or as a row re-read while the controllers answer.
QString tokenColumnsSql(bool refresh)
{
    // Cuts the day, month, year and time out of the timestamp's text form: "2024-03-05
    // 14:07:09.0000" becomes "05.03.2024 14:07:09".
    const QString stamp = "cast(t.block_beg_date as varchar(24))";
    const QString blockText = "substring(" + stamp + " from 9 for 2) || '.' || substring(" + stamp +
                              " from 6 for 2) || '.' || substring(" + stamp + " from 1 for 4) || ' ' || substring(" +
                              stamp + " from 12 for 8)";
    // Only the wording depends on refresh. The column names must stay the same in both forms,
    // because a row re-read with one replaces a row read with the other.
    const QString flagText = refresh ? "case t.flag when 'Y' then 'синхронизация' when 'F' then "
                                       "'ошибка синхронизации' else ' ' end"
                                     : "case t.flag when 'Y' then 'ожидание' when 'P' then 'с ошибками' "
                                       "when 'F' then 'не записано' else ' ' end";
    const auto text = Sql::varcharAs;
    return "select t.*, " +
           TokenPeriodColumn() + ", " +
           text("trim(case when t.one_time='Y' then 'разовый (' || coalesce(z.zone_name, '') || ')' "
                "when t.one_time='T' then 'временный' when t.one_time='N' and t.user_id=0 then '' "
                "else 'постоянный' end)",
                120, "zone_name") +
           ", " + text(flagText, 30, "the_flag") + ", " +
           text("iif(t.blocked='Y', 'заблокирован ' || coalesce(" + blockText +
                    ", '') || ' ' || coalesce(t.cause_block, ''), ' ')",
                300, "block") +
           ", " +
           text("case t.legal when 'N' then 'сторонний!' when 'A' then 'автономный' else ' ' end", 20, "the_legal") +
           ", p.profile_name, tt.token_type_name, ts.token_stat_name, " +
           text("coalesce(u.user_fam, '') || ' ' || coalesce(u.user_name, '') || ' ' || coalesce(u.user_sname, '')",
                200, "user_name") +
           " ";
}

// Left joins: a token whose profile or kind row went missing is still a
// token the operator must be able to see and withdraw.
const QString TokenJoins = QStringLiteral(
    " left join profiles p on p.profile_id=t.profile_id "
    "left join token_types tt on tt.token_type_id=t.token_type_id "
    "left join token_status ts on ts.token_stat_id=t.token_stat_id "
    "left join zones z on z.zone_id=t.one_time_zone ");


// Draws a selected row on light green with black text and a blocked row on
// salmon; everything else as the grid does.
class TokenListDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option first; the colours set below would otherwise be
        // overwritten.
        DataGridDelegate::initStyleOption(option, index);
        // Selection wins over the blocked colour, hence the return. The highlight is pale, so the
        // text is set to black to stay readable.
        if (option->state & QStyle::State_Selected) {
            const QColor selected(230, 255, 127);
            option->backgroundBrush = selected;
            option->palette.setColor(QPalette::Highlight, selected);
            option->palette.setColor(QPalette::HighlightedText, Qt::black);
            return;
        }
        const dbkit::DataSet* ds = grid()->dataSet();
        // The grid's row is translated into the dataset's row, as the two need not be equal. A
        // negative result has no record behind it and keeps the default look.
        const int row = grid()->dataSetRow(index.row());
        if (ds && row >= 0 && ds->value(row, "blocked").toString() == "Y")
            option->backgroundBrush = QColor(249, 146, 109);
    }
};

// The rights rows take the colour of their write state.
QColor rightsFlagColor(const QString& flag)
{
    if (flag == "Y")
        return QColor(204, 204, 255);
    if (flag == "F")
        return QColor(255, 133, 133);
    if (flag == "B")
        return QColor(249, 146, 109);
    // An invalid colour stands for "no colour of its own".
    return {};
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    return b;
}

// Starts at today, so ticking "выданные" without touching its dates lists the tokens given today.
QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd.MM.yyyy");
    return d;
}

} // namespace

// TokenListQuery names this index in an explicit plan, and Firebird rejects a statement whose plan
// names an index that does not exist. LoadTokens therefore asks before it builds the query.
bool HasPeopleNameIndex()
{
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select count(*) from rdb$indices where rdb$index_name='I_USERS_NAMES'")
               .toInt() > 0;
}

// Builds the list's select and its count from the same source and conditions, with one parameter
// set for both. Conditions of different kinds are joined by "and", while the ticks within one
// group are joined by "or". Typed values travel as parameters rather than in the text.
TTokenListQuery TokenListQuery(const TTokenFilter& f, bool nameIndex)
{
    TTokenListQuery q;
    QString from;
    if (f.old) {
        from = " from old_tokens(:old_date) t5 join tokens t on t5.token_id=t.token_id ";
        q.params.set("old_date", f.oldDate);
    } else {
        from = " from tokens t ";
    }
    // The scope condition refers to the person's row as u, which is why the count joins users when
    // the scope is not empty.
    const QString scope = ScopeFilter(TScopeList::People, "u");
    // Apart from the scope, the conditions added below must use columns of t alone, because the
    // count query leaves out the users join when there is no scope and the lookup joins in every
    // case.
    QString where = " where t.token_id>0 " + scope;
    // With no tick there is no condition at all. Each kind asks for user_id>0, so even all three
    // ticks together still leave out the free tokens.
    if (f.oneTime || f.temporary || f.permanent) {
        QStringList kinds;
        if (f.oneTime)
            kinds << "(t.one_time='Y' and t.user_id>0)";
        if (f.temporary)
            kinds << "(t.end_date is not null and t.user_id>0)";
        if (f.permanent)
            kinds << "(t.end_date is null and t.user_id>0)";
        where += " and (" + kinds.join(" or ") + " )";
    }
    if (f.issued)
        where += " and t.user_id>0";
    if (f.blocked)
        where += " and t.blocked='Y' ";
    // Both ticks widen the list to tokens that are either autonomous or foreign; a single legal
    // value could not match both at once.
    if (f.autonomous || f.foreign) {
        QStringList legal;
        if (f.autonomous)
            legal << "t.legal='A'";
        if (f.foreign)
            legal << "t.legal='N'";
        where += " and (" + legal.join(" or ") + " )";
    }
    if (!f.code.isEmpty()) {
        // No token's code holds a character the database cannot store.
        if (!Sql::unstorable(f.code).isEmpty()) {
            where += " and 1=0 ";
        } else {
            where += " and t.token_code_number=:code";
            q.params.set("code", f.code);
        }
    }
    // -1 stands for "any profile"; any other value, 0 included, becomes a condition.
    if (f.profileId != -1) {
        where += " and t.profile_id=:profile_id";
        q.params.set("profile_id", f.profileId);
    }
    if (f.given) {
        // Both days whole: a token given on the last day at noon is listed.
        where += " and t.give_date>=:give_from and t.give_date<:give_to";
        q.params.set("give_from", QDateTime(f.givenFrom, QTime(0, 0)));
        // The upper bound is the start of the following day and is excluded: given from 01.03 to
        // 03.03 means from 01.03 00:00 up to, but not including, 04.03 00:00.
        q.params.set("give_to", QDateTime(f.givenTo.addDays(1), QTime(0, 0)));
    }
    // With both ticks one right in either state is enough; the token need not have rights in both.
    // The subquery looks at the rights rows, not at the token's own flag.
    if (f.notWritten && f.waiting)
        where += " and t.token_id in (select token_id from access_rights where flag='F' or flag='Y')";
    else if (f.notWritten)
        where += " and t.token_id in (select token_id from access_rights where flag='F')";
    else if (f.waiting)
        where += " and t.token_id in (select token_id from access_rights where flag='Y')";

    // Free tokens belong to the placeholder person 0, so every token has its
    // person's row.
    const QString people = " join users u on u.user_id=t.user_id ";
    // The plan added below has to name every table of this statement, from u and t to the four
    // lookup tables. A join added to TokenJoins must be added to the plan too, or the server
    // refuses the query.
    q.sql = tokenColumnsSql(false) + from + people + TokenJoins + where;
    // The whole list is walked in its people's name order, from the index,
    // so that its first rows come at once; a code finds its token by the
    // code's index instead.
    if (nameIndex && !f.old && f.code.isEmpty())
        q.sql += " plan join (join (join (join (join (u order i_users_names, t index (i_tokens_user)), "
                 "p index (pk_profiles)), tt index (pk_token_types)), ts index (pk_token_status)), "
                 "z index (pk_zones))";
    // Firebird wants the plan between "where" and "order by", so the sorting is appended last,
    // with or without a plan.
    q.sql += " order by u.user_fam, u.user_name, u.user_sname";
    // The rows the list holds: the person's row is needed only for the
    // operator's people scope.
    q.countSql = "select count(*) " + from + (scope.isEmpty() ? QString() : people) + where;
    return q;
}

// Reads one token by its id, without the filter's conditions. A token that has stopped matching
// the filter after an edit can therefore still be re-read in its place.
QString TokenRowRefreshSql()
{
    return tokenColumnsSql(true) + " from tokens t left join users u on u.user_id=t.user_id " + TokenJoins +
           " where t.token_id=:token_id";
}

// The order of construction matters. The actions exist before the toolbar and menus that use them,
// the list dataset before the rights dataset that takes it as master, and the grid before the
// report built from its columns. FormCreate runs once all of these are there, and the activation
// hook comes last, since it can open the reader.
TfmTokens::TfmTokens(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmTokens");
    setWindowTitle("Жетоны");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmTokens");
    AddToolButtons(
        toolBar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbEdit", "Изменить права доступа", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"tbBlock", "Временно заблокировать пропуск", "object-locked", TFuncFlag::Exec, [this] { tbBlockClick(); },
          &tbBlock},
         {"bbDel", "Удалить пропуск", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"RzToolButton3", "Показать/скрыть подробности", "view-split-top-bottom", {},
          [this] { RzToolButton3Click(); }, &RzToolButton3},
         {"bbAccess", "Видимость полей", "view-visible", {}, [this] { bbAccessClick(); }, &bbAccess},
         {"BtnSetTabs", "Выровнять колонки по ширине", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbTest", "Запросить права доступа с контроллера", "document-import", TFuncFlag::Exec,
          [this] { bbTestClick(); }, &bbTest},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose},
         // Rewrites the stored code forms of every token.
         {"RzToolButton1", "Обновить формат для версии 5.0.", "system-software-update", TFuncFlag::Update,
          [this] { RzToolButton1Click(); }, &RzToolButton1}});
    lay->addWidget(toolBar);

    buildFilterPanel();
    lay->addWidget(paFilter);

    quTokens = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quTokens->setRefreshSql(TokenRowRefreshSql());
    // An installation holds tens of thousands of tokens: the list reads them
    // as the operator scrolls, and asks the server how many there are.
    quTokens->setFetchBlock(256);
    // Keeps the total in step when a row leaves the dataset, without asking the server again, and
    // stops at 0.
    connect(quTokens, &dbkit::DataSet::rowRemoved, this, [this] { tokenCount_ = std::max(0, tokenCount_ - 1); });
    ReportFetchFailures(quTokens, this, "Не удается дочитать список жетонов.");
    quEdProf = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quEdProf->setSelectSql("select * from pr_get_access_rights(:mas_token_code_number, :level_reader, "
                           ":oper_prof_id) order by ctrl_name, description");
    // The rights follow the current token of the list. FormCreate sets the reader level and the
    // operator's profile once, before the first open.
    quEdProf->setMaster(quTokens);

    splitter = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(splitter);
    auto* upLay = new QVBoxLayout(upper);
    upLay->setContentsMargins(0, 0, 0, 0);
    gridTokens = new DataGrid(upper);
    gridTokens->setObjectName("gridTokens");
    gridTokens->setColumns({{"token_code_card", "Жетон", 90},
                            {"user_name", "Пользователь", 220},
                            {"period", "Время действия", 200},
                            {"profile_name", "Профиль", 120},
                            {"the_legal", "Сторонний", 80},
                            {"block", "Статус блокировки", 150},
                            {"zone_name", "Действие", 100},
                            {"token_type_name", "Тип", 80},
                            {"token_stat_name", "Статус пропуска", 110},
                            {"the_flag", "Статус синхр.", 100},
                            {"notes", "Примечание", 150},
                            {"give_date", "Выдан", 110}});
    gridTokens->setItemDelegate(new TokenListDelegate(gridTokens));
    gridTokens->setDataSet(quTokens);
    gridTokens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTokens->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Without this policy Qt does not emit customContextMenuRequested, and the popup connected
    // further down would not open.
    gridTokens->setContextMenuPolicy(Qt::CustomContextMenu);
    upLay->addWidget(gridTokens, 1);
    laCount = new QLabel("Показано жетонов: 0", upper);
    laCount->setObjectName("laCount");
    upLay->addWidget(laCount);

    RzSizePanel2 = new QWidget(splitter);
    RzSizePanel2->setObjectName("RzSizePanel2");
    auto* lowLay = new QVBoxLayout(RzSizePanel2);
    lowLay->setContentsMargins(0, 0, 0, 0);
    lowLay->addWidget(new QLabel("Права доступа", RzSizePanel2));
    gridAccess = new TRightsGrid(TRightsLayout::ZoneColumn, TRightsGrid::Mode::Browse, RzSizePanel2);
    gridAccess->setObjectName("gridAccessPanel");
    // The colour is looked up in quEdProf by row at drawing time, so a re-read right changes
    // colour without further work here.
    gridAccess->rowColor = [this](int row) { return rightsFlagColor(quEdProf->value(row, "flag").toString()); };
    gridAccess->setDataSet(quEdProf);
    lowLay->addWidget(gridAccess, 1);
    // The list becomes pane 0 and the rights pane 1; RzToolButton3Click folds the pane by that
    // number.
    splitter->addWidget(upper);
    splitter->addWidget(RzSizePanel2);
    splitter->setSizes({420, 220});
    lay->addWidget(splitter, 1);
    resize(1100, 820);

    // A double click or Enter on a token edits its rights, under the edit right.
    formActions->bindActivation(gridTokens, formActions->action("bbEdit"));

    Timer1 = RefreshRestTimer(this, formActions);

    ApdComPort1 = new TDeskReader(this);
    ConnectGuarded(ApdComPort1, &TDeskReader::codeRead, this, &TfmTokens::ApdComPort1CodeRead);

    buildMenus();
    buildReport();
    connect(gridTokens, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu3->popup(gridTokens->viewport()->mapToGlobal(p)); });
    // A reset of the dataset brings the buttons and the count label up to date.
    connect(quTokens, &dbkit::DataSet::reset, this, &TfmTokens::UpdateButtons);

    // Runs after the menus are built, because it sets the ticks of PopupMenu1 to the restored
    // columns.
    FormCreate();
    // Only the window in front holds the reader.
    activationHook = CallOnActivation(this, [this] { FormActivate(); }, [this] { FormDeactivate(); });
}

TfmTokens::~TfmTokens()
{
    // Compares with this, so that destroying another instance would leave the global pointer
    // alone.
    if (fmTokens == this)
        fmTokens = nullptr;
}

void TfmTokens::buildFilterPanel()
{
    paFilter = new QFrame(this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(146);
    auto* g = new QGridLayout(paFilter);
    g->setContentsMargins(6, 4, 6, 4);

    chbOld = checkBox(paFilter, "chbOld", "Не появлявшиеся в системе после");
    dOld = dateEdit(paFilter, "dOld");
    edToken = new QLineEdit(paFilter);
    edToken->setObjectName("edToken");
    edToken->setPlaceholderText("16 шестнадцатеричных цифр или ССС.ННННН");
    LimitToColumn(edToken, "tokens", "token_code_number");
    TokenCodeInput(edToken);
    cbProf = new TComboValues(paFilter);
    cbProf->setObjectName("cbProf");

    chbF = checkBox(paFilter, "chbF", "Незапрограммированные");
    chbY = checkBox(paFilter, "chbY", "Ожидание записи");
    chbBlocked = checkBox(paFilter, "chbBlocked", "заблокированные");
    chbStor = checkBox(paFilter, "chbStor", "Сторонние");
    chbOneTime = checkBox(paFilter, "chbOneTime", "разовые");
    chbTIme = checkBox(paFilter, "chbTIme", "временные");
    chbPost = checkBox(paFilter, "chbPost", "постоянные");
    chbReserv = checkBox(paFilter, "chbReserv", "пользовательские");
    // Ticked from the start, so the first list leaves out the free tokens, which belong to person
    // 0.
    chbReserv->setChecked(true);
    chbAuto = checkBox(paFilter, "chbAuto", "Автономные");
    chbGive = checkBox(paFilter, "chbGive", "выданные:");
    gDate = dateEdit(paFilter, "gDate");
    eDate = dateEdit(paFilter, "eDate");

    g->addWidget(chbOld, 0, 0, 1, 2);
    g->addWidget(dOld, 0, 2);
    g->addWidget(new QLabel("Код жетона:", paFilter), 1, 0);
    g->addWidget(edToken, 1, 1, 1, 2);
    g->addWidget(new QLabel("Профиль:", paFilter), 2, 0);
    g->addWidget(cbProf, 2, 1, 1, 2);
    auto* given = new QHBoxLayout;
    given->addWidget(chbGive);
    given->addWidget(new QLabel("с", paFilter));
    given->addWidget(gDate);
    given->addWidget(new QLabel("по", paFilter));
    given->addWidget(eDate);
    given->addStretch();
    g->addLayout(given, 3, 0, 1, 3);
    g->addWidget(chbF, 0, 3);
    g->addWidget(chbY, 1, 3);
    g->addWidget(chbBlocked, 2, 3);
    g->addWidget(chbStor, 3, 3);
    g->addWidget(chbOneTime, 0, 4);
    g->addWidget(chbTIme, 1, 4);
    g->addWidget(chbPost, 2, 4);
    g->addWidget(chbReserv, 3, 4);
    g->addWidget(chbAuto, 0, 5);
    g->setColumnStretch(6, 1);

    // Enter in the date, the code or the profile rebuilds the list.
    for (QWidget* w : {static_cast<QWidget*>(dOld), static_cast<QWidget*>(edToken), static_cast<QWidget*>(cbProf)})
        w->installEventFilter(this);
}

void TfmTokens::buildMenus()
{
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    MenuItem7 = PopupMenu3->addAction(ThemeIcon("edit-copy"), "Сохранить код ключа в буфер обмена",
                                      this, [this] { MenuItem7Click(); });
    MenuItem7->setObjectName("MenuItem7");
    // Both queue commands to the controllers.
    N1 = formActions->add("N1", "Записать права доступа в контроллеры", TFuncFlag::Exec, [this] { N1Click(); });
    N1->setIcon(ThemeIcon("media-playlist-repeat"));
    PopupMenu3->addAction(N1);
    N4 = formActions->add("N4", "Сброс антипассбека", TFuncFlag::Exec, [this] { N4Click(); });
    N4->setIcon(ThemeIcon("edit-undo"));
    PopupMenu3->addAction(N4);
    // What the entries allow depends on the current token and right, so their state is worked out
    // just before the menu appears.
    connect(PopupMenu3, &QMenu::aboutToShow, this, &TfmTokens::PopupMenu3Popup);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    const struct {
        const char* field;
        const char* caption;
    } items[] = {{"token_code_number", "Код жетона"}, {"period", "Время действия"},
                 {"the_legal", "Сторонний"},          {"profile_name", "Профиль"},
                 {"token_type_name", "Тип"},          {"block", "Статус блокировки"},
                 {"notes", "Примечание"},             {"user_name", "Пользователь"},
                 {"give_date", "Выдан"},              {"zone_name", "Разовый"},
                 {"the_flag", "статус записи"},       {"token_stat_name", "Статус пропуска"}};
    for (const auto& it : items) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(it.caption));
        a->setObjectName("mi" + QString(it.field));
        a->setCheckable(true);
        // Set before the signal is connected, so building the menu does not touch the grid's
        // columns.
        a->setChecked(true);
        // Copied into a QString that the lambda keeps; the loop variable is gone by the time the
        // item is toggled.
        const QString field = it.field;
        // An item without a column of its own only changes its mark.
        connect(a, &QAction::toggled, this, [this, field](bool on) { gridTokens->setFieldVisible(field, on); });
    }
}

void TfmTokens::buildReport()
{
    QList<report::PrintedColumn> list;
    // Takes the designed columns rather than the ones on screen. At this point the operator's
    // layout has not been restored yet.
    for (const GridColumn& c : gridTokens->designColumns())
        list.append({c.fieldName.toLower(), c.caption, c.width});
    report::ListReportLook look;
    look.titleMemo = "meCapt";
    look.title = "Жетоны";
    look.dateText = "[Date]";
    look.dateWidth = 140;
    look.summary = "Всего пользователей: [COUNT(MasterData1,0)]";
    frxReport1 = report::listReport(look, list);
}

void TfmTokens::FormCreate()
{
    ApplyTheme(this);
    gridTokens->measureTitles();
    gridAccess->gridAccess->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(gridTokens, TokensGridSection);
        RestoreGridLayout(gridAccess->gridAccess, RightsSection);
    }
    // Has to follow the restore: the ticks are to show the columns as the operator left them.
    SyncColumnMenu(PopupMenu1, gridTokens, 0);
    FillProfileCombo(cbProf, -1);
    quEdProf->setParam("level_reader", CurLevelReader);
    quEdProf->setParam("oper_prof_id", CurProfId);
    UpdateButtons();
}

TTokenFilter TfmTokens::Filter() const
{
    TTokenFilter f;
    f.old = chbOld->isChecked();
    f.oldDate = dOld->date();
    const QString typed = edToken->text().trimmed();
    if (!typed.isEmpty()) {
        // A text that is no code is still looked for as typed: it finds
        // nothing, whatever characters it holds.
        const QString code = TokenCodeFromInput(typed);
        // A text that yields a code is searched in its converted form, any other text in capitals:
        // "xyz", which is no code, is looked for as "XYZ". An empty field sets no code condition.
        f.code = code.isEmpty() ? typed.toUpper() : code;
    }
    // The first entry and an empty selection (-1) both leave the profile out of the filter.
    if (cbProf->currentIndex() > 0)
        f.profileId = cbProf->currentId();
    f.notWritten = chbF->isChecked();
    f.waiting = chbY->isChecked();
    f.blocked = chbBlocked->isChecked();
    f.foreign = chbStor->isChecked();
    f.autonomous = chbAuto->isChecked();
    f.oneTime = chbOneTime->isChecked();
    f.temporary = chbTIme->isChecked();
    f.permanent = chbPost->isChecked();
    f.issued = chbReserv->isChecked();
    f.given = chbGive->isChecked();
    f.givenFrom = gDate->date();
    f.givenTo = eDate->date();
    return f;
}

// Rebuilds the whole list from the filter panel and returns to the token that was current. A text
// that is no code brings a warning, but the list is still built. RunSave reports a failure through
// its result, so the wait window is closed and the buttons are updated on either outcome.
void TfmTokens::LoadTokens()
{
    // Read before the dataset closes, since its current row is gone afterwards.
    const int keep = CurrentTokenId();
    quEdProf->close();
    quTokens->close();
    const QString typed = edToken->text().trimmed();
    if (!typed.isEmpty() && TokenCodeFromInput(typed).isEmpty())
        ShowMessage("Неверный код жетона!", MessageKind::Warning);
    ShowWaitWindow();
    const bool opened = RunSave(
        this,
        [&] {
            const TTokenListQuery q = TokenListQuery(Filter(), HasPeopleNameIndex());
            quTokens->setSelectSql(q.sql);
            quTokens->params() = q.params;
            quTokens->open();
            // The server is asked for the total only if rows are left to fetch. A list of 40
            // tokens fits in the first block of 256 and is counted from memory.
            tokenCount_ = quTokens->canFetchMore()
                              ? dbkit::selectValue(DM->IBDB, DM->trRead, q.countSql, q.params).toInt()
                              : quTokens->rowCount();
            // The old token is found again before the rights open, so they are read once, for the
            // right token.
            if (keep > 0)
                quTokens->locate("token_id", keep);
            quEdProf->open();
        },
        "Не удается построить список жетонов.");
    HideWaitWindow();
    // The failure may have come after the list opened, from the count or from the rights. Closing
    // it avoids a half-loaded window, and the label falls back to 0.
    if (!opened)
        quTokens->close();
    UpdateButtons();
}

// Without a usable value this gives 0, which the callers take as "no token".
int TfmTokens::CurrentTokenId() const
{
    return quTokens->currentValue("token_id").toInt();
}

int TfmTokens::CurrentRightsCtrl() const
{
    return quEdProf->currentValue("ctrl_id").toInt();
}

// The selection counts from two rows up; otherwise the current row is taken, whether it is
// highlighted or not. The result is empty when there is neither.
QList<int> TfmTokens::SelectedTokenIds() const
{
    QList<int> ids;
    const QModelIndexList rows = gridTokens->selectionModel() ? gridTokens->selectionModel()->selectedRows()
                                                              : QModelIndexList();
    if (rows.size() > 1) {
        for (const QModelIndex& r : rows) {
            const int row = gridTokens->dataSetRow(r.row());
            if (row >= 0)
                ids << quTokens->value(row, "token_id").toInt();
        }
    } else if (const int id = CurrentTokenId()) {
        ids << id;
    }
    return ids;
}

void TfmTokens::UpdateButtons()
{
    EnableForRows(formActions, quTokens, {"bbDel", "bbEdit", "bbPrint", "tbBlock"});
    QAction* block = formActions->action("tbBlock");
    // The caption follows the same test as tbBlockClick: any value but "N" counts as blocked.
    // Without a row the token also counts as not unblocked.
    const bool unblocked = quTokens->isOpen() && quTokens->rowCount() > 0 && !quTokens->eof() &&
                           quTokens->field("blocked").toString() == "N";
    block->setText(TokenBlockHint(!unblocked));
    block->setToolTip(block->text());
    laCount->setText("Показано жетонов: " + QString::number(quTokens->isOpen() ? tokenCount_ : 0));
}

void TfmTokens::SetVisButtons()
{
    formActions->apply();
}

void TfmTokens::RefreshCurrentRow()
{
    if (!quTokens->isOpen() || quTokens->eof())
        return;
    quTokens->refreshRow(quTokens->currentRow());
    // Opening the rights again re-reads them for the same token. They are left alone if they were
    // closed.
    if (quEdProf->isOpen())
        quEdProf->open();
    UpdateButtons();
}

// Leaves the window alone while chbOld is ticked or the list is empty. The tick is read as it
// stands now, even if the list was loaded before it was changed.
void TfmTokens::TokenWrited()
{
    if (quTokens->isOpen() && quTokens->rowCount() > 0 && !chbOld->isChecked())
        RefreshCurrentRow();
}

void TfmTokens::openReader()
{
    OpenWindowReader(ApdComPort1, objectName());
}

void TfmTokens::closeReader()
{
    if (ReaderComOn)
        ApdComPort1->close();
}

// The operator's rights are applied again each time the window comes to the front, and then the
// reader is taken; FormDeactivate gives it back for the next window.
void TfmTokens::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
    openReader();
}

void TfmTokens::FormDeactivate()
{
    closeReader();
}

bool TfmTokens::eventFilter(QObject* watched, QEvent* e)
{
    // The filter is installed on the date, the code and the profile fields. Returning true
    // swallows the key, so Enter does not also act in the field itself.
    if (IsEnterPress(e)) {
        bbRefreshClick();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfmTokens::bbRefreshClick()
{
    // A reversed "выданные с … по …" would list no token without a word.
    if (chbGive->isChecked() && !PeriodInOrder(gDate->date().startOfDay(), eDate->date().startOfDay())) {
        eDate->setFocus();
        return;
    }
    RestRefresh(formActions, Timer1);
    // Lets the window repaint before the long load blocks it. User input is held back, so a second
    // click cannot start another load from inside this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (chbOld->isChecked() &&
        !AskYesNo("Вы выбрали поиск устаревших жетонов - этот процесс займет длительное время. Продолжить?"))
        return;
    LoadTokens();
}

void TfmTokens::Timer1Timer()
{
    EndRefreshRest(formActions, Timer1);
}

void TfmTokens::bbEditClick()
{
    const int id = CurrentTokenId();
    if (!id)
        return;
    // The holder is read before the editor opens, while the row is still the one the operator
    // chose.
    const int userId = quTokens->field("user_id").toInt();
    const QString userName = quTokens->field("user_name").toString();
    // The editor reads the reader itself while it is open.
    closeReader();
    ShowEdTokenForm(id, userId, userName);
    // Done however the editor was closed, since it gives no result here. The reader is taken back
    // after that.
    RefreshCurrentRow();
    openReader();
}

void TfmTokens::tbBlockClick()
{
    const int id = CurrentTokenId();
    if (!id)
        return;
    // The third argument says whether the token is blocked now, by the same "N" test as the
    // caption. The row is re-read only when the call reports a change.
    if (ToggleTokenBlock(this, id, quTokens->field("blocked").toString() != "N",
                         quTokens->field("token_code_card").toString(), quTokens->field("user_name").toString()))
        RefreshCurrentRow();
}

// Works in a fixed order: plan the withdrawal, ask, note the names, write in one transaction, log,
// then reload. The plan comes first because the question must tell which tokens will stay as free
// ones. An empty selection, a failed plan or a "no" ends it before anything is written.
void TfmTokens::bbDelClick()
{
    const QList<int> ids = SelectedTokenIds();
    if (ids.isEmpty())
        return;
    // How the list names a token: its card code and its holder.
    const auto label = [this](int id) {
        // Looks the row up by token id, not by grid position, and falls back to the bare number
        // when the list does not hold the token.
        const int row = quTokens->findRow("token_id", id);
        return row >= 0 ? quTokens->value(row, "token_code_card").toString() + " (" +
                              quTokens->value(row, "user_name").toString().trimmed() + ")"
                        : QString::number(id);
    };
    // A token its history names stays as a free one: the question says so
    // before the operator answers, rather than promising a removal.
    TTokenWithdrawal plan;
    if (!RunGuarded(this, [&] { plan = PlanTokenWithdrawal(ids); }, "Не удается удалить пропуск."))
        return;
    // The general wording serves several tokens that can all be removed. If some are kept, the
    // plan's own text replaces it, and a single removable token is named.
    QString question = "Выбранные жетоны будут удалены из системы. Продолжить? ";
    if (!plan.kept.isEmpty())
        question = TokenWithdrawalText(plan, label) + " Продолжить?";
    else if (ids.size() == 1)
        question = "Жетон " + label(ids.first()) + " будет удален из системы. Продолжить?";
    if (!AskYesNo(question))
        return;
    // What the log names, read before the rows change.
    QStringList names;
    for (const int id : ids)
        names << label(id);
    // Keeps the operator from moving in the list while its rows are being deleted. RunSave returns
    // on failure too, so the grid is enabled again either way.
    gridTokens->setEnabled(false);
    // Holds what the withdrawal really did. It is kept apart from the plan because the data may
    // have changed while the question was open.
    TTokenWithdrawal done;
    const bool saved = RunSave(
        this,
        [&] {
            // All chosen tokens share one transaction: if one of them fails, the commit is not
            // reached and none is withdrawn.
            dbkit::TransactionGuard guard(DM->trWrite);
            done = WithdrawTokens(ids);
            guard.commit();
        },
        "Не удается удалить пропуск.");
    gridTokens->setEnabled(true);
    gridTokens->clearSelection();
    if (!saved)
        return;
    // Logged after the commit, one entry per token, so a failed deletion leaves no entry that it
    // was done.
    for (const QString& name : names)
        AddOperLog(olDeleted, "Удаление жетона " + name, WorkstationName);
    ShowWithdrawnTokens(done);
    LoadTokens();
}

void TfmTokens::bbFilterClick()
{
    paFilter->setVisible(!paFilter->isVisible());
}

void TfmTokens::RzToolButton3Click()
{
    TogglePane(splitter, 1, detailHeight_);
}

void TfmTokens::bbAccessClick()
{
    // The button's position is relative to the toolbar, so the toolbar does the mapping to the
    // screen. The offset puts the menu below and to the right of the button.
    const QPoint at = bbAccess ? bbAccess->pos() : QPoint();
    PopupMenu1->popup(toolBar->mapToGlobal(at + QPoint(80, 80)));
}

void TfmTokens::BtnSetTabsClick()
{
    gridTokens->fitColumns();
    gridAccess->gridAccess->fitColumns();
}

void TfmTokens::bbTestClick()
{
    const int id = CurrentTokenId();
    if (!id)
        return;
    ShowTestTokenForm(id, -1, quTokens->field("token_code_number").toString());
}

void TfmTokens::bbPrintClick()
{
    PrintListGrid(*frxReport1, gridTokens, "Жетоны");
}

void TfmTokens::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfmTokens::RzToolButton1Click()
{
    QProgressBar* bar = fmMDI ? fmMDI->statusProgress : nullptr;
    // The bar is missing when there is no main window, and the work then runs without it. One of
    // three rows done gives 33 percent.
    const auto progress = [bar](int done, int total) {
        if (bar && total > 0)
            bar->setValue(qRound(done * 100.0 / total));
    };
    bool ok = true;
    // Each table has its own transaction. If the second fails, the first stays converted, and a
    // repeated run picks up just the rows whose card form is still '0'.
    for (const QString table : {"tokens", "tokens_h"}) {
        ok = RunSave(
            this,
            [&] {
                dbkit::TransactionGuard guard(DM->trWrite);
                UpdateTokenCodeForms(table, progress);
                guard.commit();
            },
            "Упс... :(");
        if (!ok)
            break;
    }
    // Cleared after success and failure alike, so no half-filled bar stays in the main window.
    if (bar)
        bar->setValue(0);
    if (ok)
        ShowMessage("Готово");
}

void TfmTokens::PopupMenu3Popup()
{
    const int id = CurrentTokenId();
    MenuItem7->setEnabled(id > 0);
    N1->setEnabled(id > 0 && quTokens->field("blocked").toString() == "N");
    // Without a current right the kind is -1, which fits no controller kind and keeps the reset
    // disabled.
    const int kind = quEdProf->isOpen() && !quEdProf->eof() ? quEdProf->field("state_id").toInt() : -1;
    N4->setEnabled(id > 0 && (kind == 3 || kind == 4) && CurrentRightsCtrl() > 0);
}

void TfmTokens::MenuItem7Click()
{
    if (!CurrentTokenId())
        return;
    QGuiApplication::clipboard()->setText(quTokens->field("token_code_number").toString());
}

void TfmTokens::N1Click()
{
    const int id = CurrentTokenId();
    // Tested again here, because the menu's enabled state is worked out when it opens and the
    // action could be triggered at another time.
    if (!id || quTokens->field("blocked").toString() != "N")
        return;
    const QString code = quTokens->field("token_code_number").toString();
    const bool done = RunSave(
        this,
        [&] {
            dbkit::TransactionGuard guard(DM->trWrite);
            RequeueToken(id);
            guard.commit();
        },
        "Не удается записать права доступа в контроллеры.");
    // Written only after the commands are committed; a failed attempt has already been reported by
    // RunSave.
    if (done)
        AddOperLog(olAction, code + " - Перепрограммирование жетона", WorkstationName);
}

void TfmTokens::N4Click()
{
    if (!CurrentTokenId())
        return;
    const int kind = quEdProf->isOpen() && !quEdProf->eof() ? quEdProf->field("state_id").toInt() : -1;
    // The controller comes from the current row of the rights grid, so the reset goes to that one
    // controller and not to all where the token is known.
    const int ctrl = CurrentRightsCtrl();
    // Only controllers of kinds 3 and 4 keep an anti-passback state per token.
    if ((kind != 3 && kind != 4) || ctrl <= 0)
        return;
    const QString mix = quTokens->field("token_code_mix").toString();
    RunSave(
        this,
        [&] {
            dbkit::TransactionGuard guard(DM->trWrite);
            ResetTokenApb(ctrl, mix);
            guard.commit();
        },
        "Не удается сбросить антипассбек.");
}

// A token held to the reader acts like a typed code followed by a refresh. The other filter
// settings still apply, so a token outside them is not listed.
void TfmTokens::ApdComPort1CodeRead(const QString& code)
{
    edToken->setText(code);
    bbRefreshClick();
}

// The layouts are stored while the grids are still filled. The rights grid lets go of its dataset
// before that closes, and the rights close before the list they depend on. After this the window
// is deleted, because it was created with WA_DeleteOnClose.
void TfmTokens::closeEvent(QCloseEvent* e)
{
    ApdComPort1->close();
    KeepGridLayout(gridTokens, TokensGridSection);
    KeepGridLayout(gridAccess->gridAccess, RightsSection);
    gridAccess->setDataSet(nullptr);
    quEdProf->close();
    quTokens->close();
    QWidget::closeEvent(e);
}

void ShowTokensForm()
{
    // An open window is used again with the filter the operator left in it; only the list is
    // reloaded. A new one is loaded before it is shown.
    if (!fmTokens)
        fmTokens = new TfmTokens;
    fmTokens->LoadTokens();
    ShowAsMdiChild(fmTokens);
    NotifyWindowShown(fmTokens->objectName());
}
