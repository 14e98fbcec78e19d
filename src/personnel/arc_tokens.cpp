/*
 * Shows the tokens as they stood at a chosen moment, each in the version then in force, and below
 * them the access rights of the current one. LoadHistory turns the filter fields into a query on
 * tokens_h; the list's signals then run LoadRights, which uses loadedMoment_, the moment of that
 * query, and not the fields, which may have changed since. Without a valid moment nothing is
 * loaded. A code comes from the keyboard or from the desktop reader, which is open only while the
 * window is active. Printing and export both work from the grid on screen.
 */
#include "arc_tokens.h"

#include "ComboValues.h"
#include "DateField.h"
#include "DataGrid.h"
#include "DataLink.h"
#include "DataSet.h"
#include "Engine.h"
#include "Export.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "PeriodFields.h"
#include "ReportTemplate.h"
#include "TimeEdit.h"
#include "deskreader.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "globalex.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "rightsgrid.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmArcTokens* fmArcTokens = nullptr;

namespace {

// The text of a timestamp as the grids show dates: "dd.mm.yyyy", with the
// time when it is not midnight; empty for null.
QString dateText(const QString& c)
{
    // EXTRACT gives a bare number, so month 3 is padded to '03'. The column name is pasted into
    // the SQL as it is, so c must be a name fixed in the code and never typed text.
    const auto two = [&](const QString& part) {
        return "lpad(cast(extract(" + part + " from " + c + ") as varchar(2)), 2, '0')";
    };
    // 5 March 2024 at 08:07 comes out as 05.03.2024 08:07:00, while midnight of that day gives
    // just 05.03.2024. The time casts to text such as 08:07:00.0000, of which the first 8
    // characters leave out the fractions. The null test is needed because joining a null would
    // make the whole text null.
    return "iif(" + c + " is null, '', " + two("day") + "||'.'||" + two("month") + "||'.'||cast(extract(year from " +
           c + ") as varchar(4))||iif(cast(" + c + " as time)='00:00:00', '', ' '||substring(cast(cast(" + c +
           " as time) as varchar(13)) from 1 for 8)))";
}

// The field's date shown as a blank: the filter starts without a date.

} // namespace

// Picks for each token its newest version not later than :moment: with versions of 1 and 10 March,
// a moment of 5 March shows the first, and a token first recorded after the moment isn't listed.
// Profile, owner and zone names come from their own histories as of the token version's
// date_record, not as of :moment, so a later renaming doesn't show. Type, status and operator
// names come from tables joined without a date.
QString ArcTokensSql(bool byCode, bool byUser)
{
    // Texts are joined with coalesce: a missing part (no zone, no owner, no
    // cause) must not blank the whole column.
    QString sql =
        "select t.*, case when(t.beg_date is null) then 'постоянный' else " + dateText("t.beg_date") + "||' '||" +
        dateText("t.end_date") +
        " end period,  case when(t.one_time='Y') then 'разовый'||' ('||coalesce(z.zone_name, '')||')' else "
        "'многократный' end zone_name, case when (t.blocked='Y') then 'заблокирован - '||" +
        dateText("t.block_beg_date") +
        "||' '||coalesce(t.cause_block, '') else ' ' end block,  p.profile_name, tt.token_type_name, "
        "ttt.token_stat_name,  trim(coalesce(u.user_fam, '')||' '||coalesce(u.user_name, '')||' '||"
        "coalesce(u.user_sname, '')) user_name, o.oper_name from tokens_h t left join profiles_h p on "
        "t.profile_id=p.profile_id  and p.date_record=(select max(t1.date_record) from profiles_h t1 where  "
        "t1.date_record<=t.date_record and t.profile_id=t1.profile_id)  left join users_h u on t.user_id=u.user_id  "
        "and u.date_record=(select max(t1.date_record) from users_h t1 where  t1.date_record<=t.date_record and "
        "t.user_id=t1.user_id)  left join token_types tt on t.token_type_id=tt.token_type_id  left join "
        "token_status ttt on t.token_stat_id=ttt.token_stat_id  left join opers o on t.oper_id=o.oper_id  left join "
        "zones_h z on t.one_time_zone=z.zone_id   and z.date_record=(select max(t1.date_record) from zones_h t1 "
        "where  t1.date_record<=t.date_record and z.zone_id=t1.zone_id)  where t.token_id>0 and "
        "t.date_record=(select max(t1.date_record) from tokens_h t1  where t1.date_record<=:moment and "
        "t1.token_id=t.token_id)";
    // Both filters test the version in force at the moment, so a token that had passed to someone
    // else by then isn't found under its former owner. Each flag adds a parameter that the caller
    // has to bind.
    if (byCode)
        sql += " and t.token_code_number=:code";
    if (byUser)
        sql += " and t.user_id=:user_id";
    return sql + " order by t.date_record";
}

// The procedure returns the rights of one token at one moment. The sort keeps the zones of a
// channel together, in number order.
QString ArcRightsSql()
{
    return "select ctrl_id, ctrl_name, state_id, reader_id, description, access_flag, schedule_flag,  apb_flag, "
           "access_flag_old, schedule_flag_old, apb_flag_old, mask_flag, sched_id, mask_name, exec_id, begin_exec,  "
           "oper_id, ctrl_gr, ohr_flag, modes, zone_num from pr_get_access_rights_func_h(:token_id, :moment) "
           "order by ctrl_name, description, zone_num";
}

TfmArcTokens::TfmArcTokens(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmArcTokens");
    setWindowTitle("Архив жетонов");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmArcTokens");
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh, Qt::Key_F5},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbExport", "Сохранить в Excel", "x-office-spreadsheet", TFuncFlag::Export, [this] { bbExportClick(); },
          &bbExport},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    auto* filter = new QGridLayout;
    filter->addWidget(new QLabel("Код жетона:", this), 0, 0);
    edToken = new QLineEdit(this);
    edToken->setObjectName("edToken");
    LimitToColumn(edToken, "tokens", "token_code_number");
    TokenCodeInput(edToken);
    ConnectGuarded(edToken, &QLineEdit::returnPressed, this, [this] { bbRefreshClick(); });
    filter->addWidget(edToken, 0, 1);
    filter->addWidget(new QLabel("Пользователь", this), 0, 2);
    cbUsers = new TComboValues(this);
    cbUsers->setObjectName("cbUsers");
    cbUsers->setMinimumWidth(240);
    filter->addWidget(cbUsers, 0, 3);
    filter->addWidget(new QLabel("Состояние на:", this), 1, 0);
    // Empty until the operator chooses the moment: typed or picked.
    bDate = new TDateField(this);
    bDate->setObjectName("bDate");
    filter->addWidget(bDate, 1, 1);
    filter->addWidget(new QLabel("с", this), 1, 2, Qt::AlignRight);
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, this);
    bTime->setObjectName("bTime");
    // A date alone therefore means the start of that day: with 5 March and the time untouched, a
    // version recorded on 5 March at 09:00 isn't listed yet.
    bTime->setTime(QTime(0, 0, 0));
    filter->addWidget(bTime, 1, 3, Qt::AlignLeft);
    filter->setColumnStretch(4, 1);
    lay->addLayout(filter);

    laCount = new QLabel("Всего записей:", this);
    laCount->setObjectName("laCount");
    lay->addWidget(laCount);

    splitter = new QSplitter(Qt::Vertical, this);
    gridTokens = new DataGrid(splitter);
    gridTokens->setObjectName("gridTokens");
    gridTokens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTokens->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridTokens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridTokens->setColumns({{"token_code_number", "Жетон", 120},
                            {"user_name", "Пользователь", 180},
                            {"period", "Время действия", 150},
                            {"profile_name", "Профиль", 120},
                            {"block", "Статус блокировки", 120},
                            {"zone_name", "Разовый", 100},
                            {"token_type_name", "Тип", 80},
                            {"token_stat_name", "Статус пропуска", 100},
                            {"notes", "Примечание", 120},
                            {"date_record", "Дата записи", 120},
                            {"date_until", "Действительно до", 120},
                            {"oper_name", "Оператор", 100}});
    splitter->addWidget(gridTokens);
    rights = new TRightsGrid(TRightsLayout::ZoneRow, TRightsGrid::Mode::ReadOnly, splitter);
    rights->setObjectName("rights");
    splitter->addWidget(rights);
    splitter->setSizes({320, 220});
    lay->addWidget(splitter, 1);

    quTokens = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quEdProf = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    gridTokens->setDataSet(quTokens);
    // Both signals are needed: one comes when the operator moves to another token, the other when
    // the list is loaded anew.
    ConnectGuarded(quTokens, &dbkit::DataSet::currentRowChanged, this, &TfmArcTokens::LoadRights);
    ConnectGuarded(quTokens, &dbkit::DataSet::reset, this, &TfmArcTokens::LoadRights);
    // The list's template: the grid's visible columns, laid out when printed.
    frTokens = report::gridListReport(*gridTokens, "Всего: [COUNT(MasterData1,0)]");

    reader = new TDeskReader(this);
    // The code read replaces what the field holds. With other kinds of reader the search waits for
    // Enter or the refresh button, so the operator can see or correct the code first.
    ConnectGuarded(reader, &TDeskReader::codeRead, this, [this](const QString& code) {
        edToken->setText(code);
        // The system's own reader gives a whole code: show its history at once.
        if (ReaderType == drOwn)
            bbRefreshClick();
    });

    ApplyTheme(this);
    gridTokens->measureTitles();
    rights->gridAccess->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(gridTokens, "gr_tokensarc");
    resize(1000, 640);
    UpdateButtons();
    activationHook = CallOnActivation(this, [this] { FormActivate(); }, [this] { FormDeactivate(); });
}

TfmArcTokens::~TfmArcTokens()
{
    if (fmArcTokens == this)
        fmArcTokens = nullptr;
}

bool TfmArcTokens::hasDate() const { return bDate->isComplete(); }

void TfmArcTokens::setDate(const QDate& date) { bDate->setDate(date); }

QDateTime TfmArcTokens::moment() const { return FieldsDateTime(bDate, bTime); }

// An empty field is a valid filter: the result is true with an empty code, meaning all tokens.
// False comes only for text that TokenCodeFromInput can't turn into a code. Callers must stop on
// false, since code is empty then too.
bool TfmArcTokens::codeFilter(QString* code)
{
    code->clear();
    if (edToken->text().trimmed().isEmpty())
        return true;
    *code = TokenCodeFromInput(edToken->text());
    if (!code->isEmpty())
        return true;
    ShowMessage("Неверный код жетона!", MessageKind::Warning);
    edToken->setFocus();
    return false;
}

void TfmArcTokens::LoadHistory()
{
    const QDateTime m = moment();
    if (!m.isValid())
        return;
    QString code;
    if (!codeFilter(&code))
        return;
    // Entry 0 and no entry at all both mean any owner; -1 fails the user > 0 tests below, so
    // neither the condition nor its parameter is added.
    const int user = cbUsers->currentIndex() > 0 ? cbUsers->currentId() : -1;
    const QVariant keep = quTokens->currentValue("token_id");
    quTokens->close();
    gridTokens->measureTitles();
    quTokens->setSelectSql(ArcTokensSql(!code.isEmpty(), user > 0));
    // Values from the previous load go first: an earlier :code or :user_id may have no place in
    // the new statement.
    quTokens->params().clear();
    quTokens->setParam("moment", m);
    if (!code.isEmpty())
        quTokens->setParam("code", code);
    if (user > 0)
        quTokens->setParam("user_id", user);
    // Set before open(), whose signals run LoadRights; set later, the rights would be read for the
    // moment of the previous load.
    loadedMoment_ = m;
    quTokens->open();
    if (keep.isValid() && !keep.isNull())
        quTokens->locate("token_id", keep);
    UpdateButtons();
}

void TfmArcTokens::LoadRights()
{
    // Bulk mode spans the whole change, so beginBulk and endBulk have to stay paired. With the
    // list closed or empty, or before the first load, the grid is given no dataset rather than the
    // rights of an earlier token.
    rights->beginBulk();
    quEdProf->close();
    if (quTokens->isOpen() && !quTokens->eof() && loadedMoment_.isValid()) {
        quEdProf->setSelectSql(ArcRightsSql());
        // The rights at the moment the list shows, whatever the filter says now.
        quEdProf->setParam("token_id", quTokens->field("token_id").toInt());
        quEdProf->setParam("moment", loadedMoment_);
        quEdProf->open();
        rights->setDataSet(quEdProf);
    } else {
        rights->setDataSet(nullptr);
    }
    rights->endBulk();
}

void TfmArcTokens::SetVisButtons() { formActions->apply(); }

void TfmArcTokens::UpdateButtons()
{
    const int rows = quTokens->isOpen() ? quTokens->rowCount() : 0;
    for (const char* name : {"bbPrint", "bbExport"})
        formActions->action(name)->setEnabled(rows > 0);
    // Left alone while the list is closed, so the text bbRefreshClick has cleared stays blank
    // until the new count is known.
    if (quTokens->isOpen())
        laCount->setText("Показано жетонов: " + QString::number(rows));
}

void TfmArcTokens::ApplyRightsFilter() { rights->ApplyRightsFilter(); }

void TfmArcTokens::bbRefreshClick()
{
    // A code no key can have leaves the list as it is.
    QString code;
    if (!codeFilter(&code))
        return;
    laCount->clear();
    quTokens->close();
    UpdateButtons();
    // Lets the emptied list and the disabled buttons be painted before the query holds up the
    // event loop. Clicks and keys already waiting are handled here too.
    QApplication::processEvents();
    LoadHistory();
}

void TfmArcTokens::BtnSetTabsClick()
{
    gridTokens->fitColumns();
    rights->gridAccess->fitColumns();
}

void TfmArcTokens::bbExportClick()
{
    if (!quTokens->isOpen() || quTokens->rowCount() == 0)
        return;
    const QString caption = windowTitle();
    const QString chosen = previewHooks().saveFileName(QStringLiteral("Файлы MS Excel *.xlsx|*.XLSX"),
                                                       DefaultReportFileName(caption, QDate::currentDate()));
    if (chosen.isEmpty())
        return;
    // The extension is added before the target is checked, so the check sees the very name that
    // will be written.
    const QString path = WithExtension(QFileInfo(chosen).absoluteFilePath(), ".xlsx");
    if (RefusedExportTarget(path, objectName()))
        return;
    try {
        report::DataLink link("frxDBDataset1");
        // The rows come from the grid's model, not from a new query, so the file holds what the
        // list shows even if the database has changed since.
        link.bindModel(gridTokens->model());
        report::fitGridReport(*frTokens, report::gridColumns(gridTokens, gridTokens->horizontalHeader()), caption);
        report::exportXlsx(report::prepareReport(*frTokens, {&link}, caption), path);
    } catch (const std::exception& e) {
        AddOperLog(olError, objectName() + " " + QString::fromUtf8(e.what()), WorkstationName);
        ShowMessage(ExportFailedText(path), MessageKind::Error);
        return;
    }
    ShowMessage(ExportDoneText(path));
    if (previewHooks().openFile)
        previewHooks().openFile(path);
}

void TfmArcTokens::bbPrintClick()
{
    if (!quTokens->isOpen() || quTokens->rowCount() == 0)
        return;
    PrintGridReport(*frTokens, gridTokens, windowTitle());
}

void TfmArcTokens::bbCloseClick() { CloseMdiChild(this); }

void TfmArcTokens::FormActivate()
{
    RunActivation(this, [this] {
        SetVisButtons();
        UpdateButtons();
        // Every activation starts the owner filter afresh.
        FillUserCombo(cbUsers, -1, false);
    });
    // Opened on each activation and closed in FormDeactivate, so that a token presented at the
    // reader goes to the window in front.
    OpenWindowReader(reader, objectName());
}

void TfmArcTokens::FormDeactivate() { reader->close(); }

void TfmArcTokens::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(gridTokens, "gr_tokensarc");
    reader->close();
    // The rights grid lets go of quEdProf before that closes. quTokens closes last; if its signals
    // run LoadRights once more, it finds the list closed and leaves the grid empty.
    rights->setDataSet(nullptr);
    quEdProf->close();
    quTokens->close();
    QWidget::closeEvent(e);
}

void ShowArcTokensForm(const QString& Code)
{
    Q_UNUSED(Code);
    // A new window has no date yet, so LoadHistory returns without a query; one already open is
    // read again with the filters it holds.
    if (!fmArcTokens)
        fmArcTokens = new TfmArcTokens;
    // Opened again, the window lists the versions written since as well.
    fmArcTokens->LoadHistory();
    ShowAsMdiChild(fmArcTokens);
}
