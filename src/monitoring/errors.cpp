/*
 * Shows the error journal of the communication lines, with a filter, a grid and a printed report.
 * The SQL builders work from plain arguments and do not touch the window; Filter turns the inputs
 * into a TErrorFilter for them. A refresh runs from Filter through the check of the period and
 * ErrorJournalSql to OpenJournal, which gets the dataset behind the grid. Activation applies the
 * rights, refills the controller choice and then refreshes, in that order. One window exists at a
 * time, held in fmErrors, and closing it frees it.
 */
#include "errors.h"

#include "Sql.h"
#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "savekit.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "journalkit.h"
#include "lookups.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmErrors* fmErrors = nullptr;

namespace {

// The constructor restores the grid layout under this name and closeEvent keeps it under the same
// one.
const QString ErrorsGridSection = QStringLiteral("gr_error");
constexpr int ErrorsFilterHeight = 170;

} // namespace

// Feeds both the tick list of the filter and the type texts of the select, so the two cannot drift
// apart. A row whose type is missing here gets a null text in the journal.
QList<std::pair<int, QString>> ErrorTypes()
{
    return {{1, "ошибка протокола VX"},          {2, "ошибка линии \"неверный кадр\""},
            {3, "нарушение связи"},              {4, "восстановление связи"},
            {5, "ошибка контрольной суммы"},     {6, "ошибка протокола d2xx"},
            {7, "ошибка ком-порта"}};
}

// Builds the text and its parameters side by side: a condition that is left out binds nothing, so
// no parameter is set without its placeholder.
TJournalSql ErrorJournalSql(const TErrorFilter& f)
{
    TJournalSql out;
    dbkit::Params& p = out.params;
    QString where = " where e.error_id>0";
    if (!f.lastOnly) {
        where += " and e.date_record >=:from_time and e.date_record <=:to_time";
        // Both ends of the period are inclusive.
        p.set("from_time", f.from);
        p.set("to_time", f.to);
    }
    // No ticked type means no condition; an empty `in ()` would not be valid SQL.
    if (!f.types.isEmpty()) {
        where += " and e.error_type in (" + Sql::idPlaces(p, "type", f.types) + ") ";
    }
    if (f.ctrlId >= 0) {
        where += " and e.ctrl_id=:ctrl_id";
        p.set("ctrl_id", f.ctrlId);
    }
    // The last argument is the alias of controllers in the join below and must change together
    // with it.
    const QString scope = ScopeCondition(TScopeList::Controllers, f.levelReader, f.profId, "c");
    if (!scope.isEmpty())
        where += " and " + scope;
    // Shared by the select and the count, so both apply the same joins and conditions. The left
    // join keeps errors whose command number has no entry in commands; the inner joins drop rows
    // without a client or controller.
    const QString from = " from error_log e join clients cl on e.client_id=cl.client_id "
                         " join controllers c on e.ctrl_id=c.ctrl_id "
                         " left join commands k on (e.command_num=k.command_num) ";
    QString select = "select ";
    if (f.lastOnly) {
        select += " first (:last_n) ";
        // A negative count is raised to 0, as a row limit cannot be negative.
        p.set("last_n", qMax(0, f.last));
    }
    QString types = " case";
    // Each type becomes one branch, for example type 3 gives when (e.error_type=3) then 'нарушение
    // связи'. Single quotes are doubled because the text stands inside an SQL literal.
    for (const auto& [type, text] : ErrorTypes())
        types += QString(" when (e.error_type=%1) then '%2'").arg(type).arg(QString(text).replace("'", "''"));
    // The alias puts the words under the name error_type, which the grid shows; the conditions use
    // e.error_type and so still compare the number.
    types += " end error_type, ";
    // The descending id is what makes the row limit keep the newest errors: with `last` at 100,
    // the 100 highest ids that pass the filter.
    out.select = select +
                 " e.error_id, left(e.error_data, 127) error_data, e.session_id, e.error, cl.client_name, " + types +
                 "e.date_record, c.ctrl_name, k.command_name" + from + where + " order by e.error_id desc ";
    out.count = "select count(*)" + from + where;
    return out;
}

QString ErrorCtrlListSql(const QString& levelReader, int profId)
{
    // LoadCtrlList reads these columns by position, id first and name second, so their order must
    // stay.
    QString sql = "select c.ctrl_id, c.ctrl_name  from controllers c where c.ctrl_id>0 ";
    const QString scope = ScopeCondition(TScopeList::Controllers, levelReader, profId, "c");
    if (!scope.isEmpty())
        sql += " and " + scope;
    return sql + " order by c.ctrl_name";
}

TfmErrors::TfmErrors(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmErrors");
    setWindowTitle("Протокол ошибок линии связи");
    // Closing deletes the window, and the destructor then resets fmErrors, so the next
    // ShowErrorsForm builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmErrors");
    // Print is the one button here that carries a right; formActions applies it in FormActivate.
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    QGridLayout* left = nullptr;
    QHBoxLayout* fl = addFilterPanel(this, ErrorsFilterHeight, 100, left);
    left->addLayout(LastRowsLine(paFilter, chbLimit, edWork, "сообщений"), 3, 0, 1, 3);
    left->addWidget(new QLabel("Контроллер:", paFilter), 4, 0, 1, 3);
    cbCtrl = new TComboValues(paFilter);
    cbCtrl->setObjectName("cbCtrl");
    cbCtrl->setEditable(false);
    left->addWidget(cbCtrl, 5, 0, 1, 3);
    fl->addLayout(left);

    // The message types are those the hardware server writes.
    auto* types = new QVBoxLayout;
    types->addWidget(new QLabel("Типы сообщений:", paFilter));
    tvType = new TCheckTree(paFilter);
    tvType->setObjectName("tvType");
    tvType->setRootIsDecorated(false);
    // The type number is the node's id, so the ticked ids can go into the filter as they are.
    for (const auto& [type, text] : ErrorTypes())
        tvType->addNode(nullptr, text, type);
    types->addWidget(tvType);
    fl->addLayout(types, 1);
    lay->addWidget(paFilter);

    quErrors = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // Rows arrive in blocks of 500, so an open journal may be read only in part; bbPrintClick
    // fetches the rest.
    quErrors->setFetchBlock(500);
    ReportFetchFailures(quErrors, this, "Не удается дочитать системные сообщения.");
    RzDBGrid2 = new DataGrid(this);
    RzDBGrid2->setObjectName("RzDBGrid2");
    // The field names must match the columns and aliases of ErrorJournalSql.
    RzDBGrid2->setColumns({{"date_record", "Время", 125},
                           {"error", "Ошибка", 200},
                           {"error_data", "Данные", 200},
                           {"client_name", "Линия связи", 120},
                           {"error_type", "Тип", 160},
                           {"ctrl_name", "Контроллер", 120},
                           {"command_name", "Команда", 150}});
    RzDBGrid2->setStampFields({"date_record"});
    RzDBGrid2->setDataSet(quErrors);
    lay->addWidget(RzDBGrid2, 1);

    // The report is made from the grid, so the grid's columns have to be set before this.
    frxReport1 = report::gridListReport(*RzDBGrid2, "Всего событий: [COUNT(MasterData1,0)]");
    resize(1100, 640);

    ApplyTheme(this);
    SetWholeDays({bDate, bTime, eDate, eTime}, 2);
    RzDBGrid2->measureTitles();
    // Restored after measureTitles, so that a kept layout is applied last.
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid2, ErrorsGridSection);
    // The constructor leaves the controller list and the journal unfilled; FormActivate loads
    // both.
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmErrors::~TfmErrors()
{
    // Clears the global only if it refers to this window, so that another instance would keep its
    // own.
    if (fmErrors == this)
        fmErrors = nullptr;
}

TErrorFilter TfmErrors::Filter() const
{
    TErrorFilter f;
    readLastOrPeriod(f.lastOnly, f.last, f.from, f.to);
    f.types = TickedIds(tvType);
    // Row 0 is the blank entry and -1 means nothing is chosen; both leave ctrlId at -1, which
    // stands for every controller.
    if (cbCtrl->currentIndex() > 0)
        f.ctrlId = cbCtrl->currentId();
    // The operator's scope is read at each call, so a refresh uses the values current at that
    // moment.
    f.levelReader = CurLevelReader;
    f.profId = CurProfId;
    return f;
}

void TfmErrors::LoadCtrlList()
{
    // The two lists are paired by position and start with the blank row, which is what lets the
    // operator go back to all controllers.
    QStringList names{QString()}, values{"-1"};
    WalkQuery(DM->quTRead, ErrorCtrlListSql(CurLevelReader, CurProfId), {}, [&](const dbkit::Query& q) {
        values << q.value(0).toString();
        names << q.value(1).toString();
    });
    cbCtrl->clearValues();
    cbCtrl->addValues(names, values);
    // Every refill starts with no controller chosen.
    cbCtrl->setCurrentIndex(-1);
}

void TfmErrors::bbRefreshClick()
{
    const TErrorFilter f = Filter();
    // An unusable period stops here, before the query, and the rows already listed stay.
    if (!LastOrPeriodUsable(f.lastOnly, f.from, f.to, true))
        return;
    const TJournalSql sql = ErrorJournalSql(f);
    OpenJournal(quErrors, RzDBGrid2, sql.select, sql.params);
}

void TfmErrors::bbFilterClick()
{
    ToggleFilterPanel(paFilter, ErrorsFilterHeight);
}

void TfmErrors::BtnSetTabsClick() { RzDBGrid2->fitColumns(); }

void TfmErrors::bbPrintClick()
{
    // Without an open journal there is nothing to print, and the click has no effect.
    if (!quErrors->isOpen())
        return;
    // The whole list goes to paper, not only the rows read so far.
    quErrors->fetchAll();
    PrintGridReport(*frxReport1, RzDBGrid2, "Системные сообщения");
}

void TfmErrors::bbCloseClick() { CloseMdiChild(this); }

void TfmErrors::FormActivate()
{
    RunActivation(this, [this] {
        formActions->apply();
        // Comes before the refresh: it drops the chosen controller, so the journal that follows
        // covers all controllers in the operator's scope.
        LoadCtrlList();
        bbRefreshClick();
    });
}

void TfmErrors::closeEvent(QCloseEvent* e)
{
    // The layout is taken while the grid still exists; the window is deleted after the close is
    // accepted.
    KeepGridLayout(RzDBGrid2, ErrorsGridSection);
    quErrors->close();
    QWidget::closeEvent(e);
}

void ShowErrorsForm()
{
    // A window that is already open is brought up again instead of a second one being made. The
    // log entry below is written on each call, for a new window or not.
    if (!fmErrors)
        fmErrors = new TfmErrors;
    AddOperLog(olAction, "Просмотр формы СИСТЕМНЫЕ СООБЩЕНИЯ", WorkstationName);
    ShowAsMdiChild(fmErrors);
}
