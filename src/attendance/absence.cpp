/*
 * Shows the excused absences of a period in a grid and lets the operator filter, print, add and
 * delete them. The window's controls are read into a plain filter structure, a separate function
 * turns that into SQL with bound parameters, and the dataset behind the grid runs it. Refresh,
 * activation, adding and deleting all end in the same RunQuery, which takes the record number the
 * list should stand on afterwards. Reading goes through the read transaction and deleting through
 * the write one, so a change shows only once the list is read again.
 */
#include "absence.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateField.h"
#include "Error.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "PeriodFields.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "TimeEdit.h"
#include "Transaction.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "peopletree.h"
#include "personnel.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The one open window, or null. ShowAbsenceForm fills it and the destructor clears it.
TfmAbsence* fmAbsence = nullptr;

namespace {

// Restoring and keeping the grid layout must use this same key; with another spelling, layouts
// already kept would not be found.
const QString AbsenceGridSection = QStringLiteral("gr_abcense");
constexpr int AbsenceFilterHeight = 165;
} // namespace

TPeopleFilter TickedPeople(TCheckTree* tree, bool flat)
{
    TPeopleFilter f;
    f.ids = CheckedIdList(tree, flat);
    // The fallback of a restricted operator is already in the list; an empty
    // list limits him to nobody rather than lifting his limit.
    f.limited = !f.ids.isEmpty() || CurLevelDep != "A";
    return f;
}

// Works from the filter alone and touches no window or database. Values travel as parameters, so
// the parameter names in the text and in q.params must match.
TAbsenceQuery AbsenceQuery(const TAbsenceFilter& f)
{
    TAbsenceQuery q;
    // Only positive record numbers are listed, which leaves 0 free to mean "no row" in RunQuery.
    q.sql = "select a.date_beg, a.date_end , a.user_id, a.rec_num, case a.cause  when 'K' then 'Командировка' when "
            "'B' then 'Больничный' when 'H' then 'Отпуск' when 'W' then 'Прочее'  end cause, a.note, "
            "u.user_fam||' '||u.user_name||' '||u.user_sname user_name  from wt_absence a join users u on "
            "a.user_id=u.user_id  where a.rec_num>0 ";
    // Any absence that shares a day with the period: a month's vacation is
    // listed for a week inside it, not only when it starts or ends there.
    // An absence without an end counts as one day. Its days are whole: it
    // lasts until the start of the day after its last one.
    q.sql += " and a.date_beg<=cast(:date_to as timestamp) and dateadd(1 day to coalesce(a.date_end, a.date_beg))>"
             "cast(:date_from as timestamp)";
    // For an absence of 10 to 12 March the computed end is 13 March 00:00. A period starting 12
    // March 18:00 still lists it; one starting 13 March 00:00 does not, because the comparison is
    // strict.
    q.params.set("date_from", QDateTime(f.from, f.fromTime));
    q.params.set("date_to", QDateTime(f.to, f.toTime));
    QStringList causes;
    // One parameter per letter: "KB" becomes "in (:cause0,:cause1)". No letters gives a condition
    // that is never true, since an empty "in ()" is not valid SQL.
    for (int i = 0; i < f.causes.size(); ++i) {
        const QString name = "cause" + QString::number(i);
        causes << ":" + name;
        q.params.set(name, QString(f.causes.at(i)));
    }
    q.sql += causes.isEmpty() ? QStringLiteral(" and 1=0") : " and a.cause in (" + causes.join(",") + ")";
    if (f.people.limited)
        q.sql += Sql::idIn("u.user_id", f.people.ids, q.params, "user", Sql::IfNoIds::MatchNone);
    // The 7 is the position of user_name in the select list, so a column inserted before it would
    // change the sorting.
    q.sql += " order by a.date_beg, 7";
    return q;
}

TfmAbsence::TfmAbsence(QWidget* parent)
    : TPeopleReportForm("fmAbsence", "Невыходы по уважительным причинам", "x-office-calendar", parent)
{
    setMinimumSize(500, 500);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    QToolBar* bar = beginButtons("Показать/убрать фильтр");
    AddToolButtons(bar, formActions,
                   {{"bbAdd", "Добавить данные о невыходах", "list-add", TFuncFlag::Insert, [this] { bbAddClick(); },
                     &bbAdd, Qt::Key_Insert},
                    {"BtnCancel", "Удалить", "edit-delete", TFuncFlag::Delete, [this] { BtnCancelClick(); },
                     &BtnCancel, Qt::Key_Delete}});
    endButtons(bar);
    lay->addWidget(bar);

    buildFilterPanel();
    lay->addWidget(paFilter);

    // The grid, the report and the button states all depend on this dataset, which the window owns
    // as its parent.
    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setColumns({{"date_beg", "С", 80},
                           {"date_end", "По", 80},
                           {"user_name", "Пользователь", 220},
                           {"cause", "Причина", 110},
                           {"note", "Примечание", 220}});
    RzDBGrid1->setDataSet(quEvents);
    RzDBGrid1->dataModel()->setDateFormat("dd.MM.yyyy");
    lay->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Всего событий:", this);
    laCount->setObjectName("laCount");
    lay->addWidget(laCount);
    connect(quEvents, &dbkit::DataSet::reset, this, &TfmAbsence::SetVisButtons);

    // Field names here are the same as those of the grid columns above; a column added to one list
    // needs adding to the other to be printed.
    frxReport1 = CaptionedPeopleReport("Невыходы по уважительным причинам", {{"date_beg", "С"},
                                                                    {"date_end", "По"},
                                                                    {"user_name", "Пользователь"},
                                                                    {"cause", "Причина"},
                                                                    {"note", "Примечание"}});
    resize(820, 560);

    ApplyTheme(this);
    // The starting period runs from midnight two days ago to the present moment: opened on the
    // 10th at 14:30, it covers the 8th 00:00 to the 10th 14:30.
    const QDateTime now = QDateTime::currentDateTime();
    bDate->setDate(now.date().addDays(-2));
    bTime->setTime(QTime(0, 0, 0));
    eDate->setDate(now.date());
    eTime->setTime(now.time());
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, AbsenceGridSection);
    // Set once everything is built, because FormActivate reads the filter fields and the dataset.
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmAbsence::~TfmAbsence()
{
    // The test keeps the destruction of some other instance from clearing the pointer to the
    // shared one.
    if (fmAbsence == this)
        fmAbsence = nullptr;
}

// Creates the filter fields, so it has to run before the constructor fills in the dates. The
// dataset does not exist yet at this point; the handlers connected here use it only when the
// operator acts.
void TfmAbsence::buildFilterPanel()
{
    QHBoxLayout* row = beginFilterPanel(AbsenceFilterHeight);
    row->setSpacing(10);

    auto* period = new QGroupBox("Период", paFilter);
    period->setObjectName("gbPeriod");
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(4, 2, 4, 2);
    AddPeriodFields(period, pg, 0, true, bDate, bTime, eDate, eTime);
    pg->setRowStretch(2, 1);
    row->addWidget(period);

    auto* causes = new QGroupBox("Причины", paFilter);
    causes->setObjectName("gbCauses");
    auto* cv = new QVBoxLayout(causes);
    cv->setContentsMargins(4, 2, 4, 2);
    // The outer lambda may capture locals by reference because it is called only inside this
    // method. The click handler outlives the method and therefore captures nothing but this.
    const auto cause = [&](const char* text, const char* name) {
        auto* b = new QCheckBox(text, causes);
        b->setObjectName(name);
        b->setChecked(true);
        cv->addWidget(b);
        // A cause ticked or cleared shows its effect at once.
        ConnectGuarded(b, &QCheckBox::clicked, this, [this] {
            // Before the first successful read there is no list to update, so a click then only
            // changes the filter.
            if (quEvents->isOpen())
                bbRefreshClick();
        });
        return b;
    };
    chbBol = cause("больничные", "chbBol");
    chbKom = cause("командировки", "chbKom");
    chbOtp = cause("отпуска", "chbOtp");
    chbDr = cause("другое", "chbDr");
    cv->addStretch();
    row->addWidget(causes);

    QGroupBox* users = AddPeopleTreeBox(paFilter, row, 1, "Пользователи",
                                        {.byNameText = "по алф",
                                         .byNameName = "CheckBox4",
                                         .tickAllText = "отметить/снять все",
                                         .tickAllName = "CheckBox1",
                                         .noVisitors = false},
                                        {tvUsers, CheckBox4, CheckBox1});
    users->setObjectName("gbUsers");
    users->layout()->setSpacing(2);

    for (QLineEdit* d : std::initializer_list<QLineEdit*>{bDate, bTime, eDate, eTime})
        ConnectGuarded(d, &QLineEdit::returnPressed, this, &TfmAbsence::bbRefreshClick);
    ConnectGuarded(tvUsers, &QTreeWidget::itemActivated, this, [this] { bbRefreshClick(); });
}

// The filter is reset first and filled step by step, so after a false result it may be half filled
// and must not be used.
bool TfmAbsence::ReadFilter(TAbsenceFilter& f)
{
    f = {};
    const TPeriodFields period{bDate, bTime, eDate, eTime};
    QDateTime from, to;
    if (!ReadPeriod(period, from, to, "Неверно указан период.", MessageKind::Warning, true))
        return false;
    f.from = from.date();
    f.fromTime = from.time();
    f.to = to.date();
    f.toTime = to.time();
    f.causes.clear();
    // These letters are the codes stored in wt_absence.cause and must agree with the case
    // expression in AbsenceQuery.
    if (chbKom->isChecked())
        f.causes += 'K';
    if (chbBol->isChecked())
        f.causes += 'B';
    if (chbOtp->isChecked())
        f.causes += 'H';
    if (chbDr->isChecked())
        f.causes += 'W';
    // Without this stop the query would run with its never-true condition and show an empty list
    // with no explanation.
    if (f.causes.isEmpty()) {
        ShowMessage("Не отмечена ни одна причина невыхода.", MessageKind::Warning);
        return false;
    }
    f.people = TickedPeople(tvUsers, CheckBox4->isChecked());
    return true;
}

// The filter is read before the dataset is touched, which is why a refusal can leave the old list
// in place.
void TfmAbsence::RunQuery(int keepRecNum)
{
    TAbsenceFilter f;
    if (!ReadFilter(f))
        return;
    const TAbsenceQuery q = AbsenceQuery(f);
    try {
        quEvents->close();
        quEvents->setSelectSql(q.sql);
        quEvents->params() = q.params;
        quEvents->open();
        // The result of the search is not checked: the wanted absence may have dropped out of the
        // new selection.
        if (keepRecNum > 0)
            quEvents->locate("rec_num", keepRecNum);
        laCount->setText("Число событий: " + QString::number(quEvents->rowCount()));
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать невыходы.\n\n" + DbErrorText(e), MessageKind::Error);
    }
    // Reached after a failed read too, so the buttons follow whatever state the dataset was left
    // in.
    SetVisButtons();
}

void TfmAbsence::SetVisButtons()
{
    // The base class goes first, so the row test below has the last word on the delete action.
    TPeopleReportForm::SetVisButtons();
    const bool rows = quEvents->isOpen() && quEvents->rowCount() > 0;
    formActions->action("BtnCancel")->setEnabled(rows);
}

void TfmAbsence::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
    // Quiet, as every activation hook is: a refusal told here would come
    // back with every activation.
    RunQuery(quEvents->currentValue("rec_num").toInt());
}

void TfmAbsence::bbRefreshClick()
{
    // With no current record the empty value converts to 0, and RunQuery then looks for no row.
    RunQuery(quEvents->currentValue("rec_num").toInt());
}

void TfmAbsence::bbPrintClick()
{
    // Printing does not read the list again, so filter changes that have not been applied do not
    // reach the paper.
    if (!quEvents->isOpen() || quEvents->rowCount() == 0) {
        ShowMessage("Нет данных для печати.");
        return;
    }
    PrintGridReport(*frxReport1, RzDBGrid1, "Невыходы по уважительным причинам");
}

void TfmAbsence::bbAddClick()
{
    // The list is read again only when the form reports true, and it returns to the row that was
    // current before, not to the added one.
    if (ShowProgulForm(0))
        RunQuery(quEvents->currentValue("rec_num").toInt());
}

void TfmAbsence::BtnCancelClick()
{
    if (!quEvents->isOpen() || quEvents->eof()) {
        ShowMessage("Не выбран невыход для удаления.");
        return;
    }
    // Everything needed later is copied out before the delete, because RunQuery reopens the
    // dataset. Deleting row 3 leads back to the record of row 2; deleting row 0 gives 0, so no row
    // is looked for.
    const int row = quEvents->currentRow();
    const int recNum = quEvents->field("rec_num").toInt();
    // After the delete the list stands on the row that was above it.
    const int above = row > 0 ? quEvents->value(row - 1, "rec_num").toInt() : 0;
    const QString who = quEvents->field("user_name").toString().simplified();
    // An absence without an end has an invalid date here, which formats as empty text, so nothing
    // follows the dash.
    const QString period = quEvents->field("date_beg").toDate().toString("dd.MM.yyyy") + " - " +
                           quEvents->field("date_end").toDate().toString("dd.MM.yyyy");
    if (!AskYesNo("Удалить невыход " + who + " (" + period + ")?"))
        return;
    const bool ok = RunSave(this, [recNum] {
        // The commit is reached only if neither the delete nor the check of the affected rows
        // throws.
        dbkit::TransactionGuard guard(DM->trWrite);
        ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from wt_absence where rec_num=:rec_num",
                                          dbkit::Params({{"rec_num", recNum}})));
        guard.commit();
    }, "Невыход не удален.");
    if (!ok)
        return;
    // Logged only after RunSave reports success, so a declined or failed delete leaves no deletion
    // entry.
    AddOperLog(olDeleted, "Удал. невыход: " + who + " " + period, WorkstationName);
    RunQuery(above);
}

void TfmAbsence::BtnSetTabsClick() { RzDBGrid1->fitColumns(); }

void TfmAbsence::closeEvent(QCloseEvent* e)
{
    // The layout is kept while the list is still open; closing the dataset comes after it. A later
    // activation opens it again through RunQuery.
    KeepGridLayout(RzDBGrid1, AbsenceGridSection);
    quEvents->close();
    QWidget::closeEvent(e);
}

void ShowAbsenceForm()
{
    // An existing window is reused with its filter as the operator left it; the log entry is
    // written on each call, not only when a window is created.
    if (!fmAbsence)
        fmAbsence = new TfmAbsence;
    AddOperLog(olAction, "Просмотр формы НЕВЫХОДЫ", WorkstationName);
    ShowAsMdiChild(fmAbsence);
    NotifyWindowShown(WellKnownForms::Absence);
}
