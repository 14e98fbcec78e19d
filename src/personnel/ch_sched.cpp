/*
 * Shows the time zones kept in schedules and lets an operator add, edit, delete and print them.
 * One data set, quSched, feeds the grid and is lent to the preview when the report frUsers, built
 * once in the constructor, is printed. Adding and deleting reopen the data set, while an edit
 * rereads only its own row. The days of a zone are a bit mask with Monday in bit 0.
 * ShowChoiceSchedForm keeps one window in fmChoiceSched, which the destructor clears because
 * closing frees the window.
 */
#include "ch_sched.h"

#include "DataGrid.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Engine.h"
#include "ed_sched.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "mdi.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"
#include "datetexts.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmChoiceSched* fmChoiceSched = nullptr;

void DeleteSchedule(int scheduleId)
{
    // The commit follows the check of the row count, so an exception from the delete or from the
    // check leaves it undone.
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Params p;
    p.set("id", scheduleId);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from schedules where schedule_id=:id", p));
    guard.commit();
}

namespace {
// The day mask as seven digits, Monday first ('1' for a day of the zone).
QString sWeekday(int mask)
{
    QString s;
    // Mask 5 has bits 0 and 2 set and gives "1010000", Monday and Wednesday. The result has seven
    // characters whatever the mask, so the report can index it by day without a length check;
    // higher bits are ignored.
    for (int d = 0; d < 7; ++d)
        s += ((mask >> d) & 1) ? '1' : '0';
    return s;
}

const TDeleteEffects& ScheduleDeleteEffects()
{
    // The seven columns are joined by "or" within one row, so a sched_flags row that uses the zone
    // on several of them is counted once. The three texts are the Russian number forms for the
    // count in %1.
    static const TDeleteEffects effects{
        {"select count(*) from sched_flags where schedule_id1=:id or schedule_id2=:id or schedule_id3=:id or "
         "schedule_id4=:id or schedule_id5=:id or schedule_id6=:id or schedule_id7=:id",
         "Временная зона используется в %1 контроллере.", "Временная зона используется в %1 контроллерах.",
         "Временная зона используется в %1 контроллерах."}};
    return effects;
}
} // namespace

TfmChoiceSched::TfmChoiceSched(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmChoiceSched");
    setWindowTitle("Выбор временной зоны");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // Each action is bound to its right once: button, key and double click
    // alike refuse what the operator's profile does not grant.
    formActions = new TFormActions(this, objectName());
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbAdd", "Новая временная зона...", "document-new", TFuncFlag::Insert, [this] { bbAddClick(); },
                     &bbAdd, Qt::Key_Insert},
                    {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", "Удалить временную зону", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); },
                     &bbDel, Qt::Key_Delete},
                    {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); },
                     &bbPrint},
                    {"RzToolButton1", "Закрыть", "window-close", {}, [this] { RzToolButton1Click(); },
                     &RzToolButton1}});
    lay->addWidget(bar);
    quSched = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // Zone 0, which the delete question calls "never", is left out, so it cannot be edited or
    // deleted from this list.
    quSched->setSelectSql("select * from schedules where schedule_id>0 order by name");
    // Rereads one row by key after an edit; it selects the same columns as the list.
    quSched->setRefreshSql("select * from schedules where schedule_id=:schedule_id");
    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setDataSet(quSched);
    RzDBGrid1->setColumns({{"name", "Наименование", 200},
                           {"from_time", "Начало", 70},
                           {"to_time", "Конец", 70},
                           {"weekday", "Дни недели", 160}});
    // Times are shown with seconds. A value of another type falls back to its own text.
    const auto timeText = [](const QVariant& v) {
        return v.metaType().id() == QMetaType::QTime ? v.toTime().toString("hh:mm:ss") : v.toString();
    };
    RzDBGrid1->setFieldText("from_time", timeText);
    RzDBGrid1->setFieldText("to_time", timeText);
    // The column holds the mask as a number, so the grid turns it into day names for display.
    RzDBGrid1->setFieldText("weekday", [](const QVariant& v) { return WeekDaysText(v.toInt()); });
    lay->addWidget(RzDBGrid1);
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));

    // The template: title with the date, "Время" over "с"/"по", the seven
    // days, one line per zone with a "*" under each of its days.
    frUsers = std::make_unique<report::Report>();
    report::Page& page = frUsers->addPage();
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 60);
    title.addMemo("meTitle").at(0, 0, 500, 24).withText("Временные зоны").withFont("Arial", 14, true);
    title.addMemo("meDate").at(500, 0, 200, 24).withText("[Date]").withAlign(Qt::AlignRight | Qt::AlignVCenter);
    // The header is two rows of 18: the name cell spans both, while the time and day titles sit
    // above their parts. The data band repeats the same offsets, and the widths 300, 60, 60 and
    // seven times 40 add up to 700, as in the title band.
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 36);
    head.addMemo("cName").at(0, 0, 300, 36).withText("Наименование").withFrame(report::Frame::All);
    head.addMemo("cTime").at(300, 0, 120, 18).withText("Время").withFrame(report::Frame::All);
    head.addMemo("cFrom").at(300, 18, 60, 18).withText("с").withFrame(report::Frame::All);
    head.addMemo("cTo").at(360, 18, 60, 18).withText("по").withFrame(report::Frame::All);
    head.addMemo("cDays").at(420, 0, 280, 18).withText("Дни недели").withFrame(report::Frame::All);
    const QStringList dayNames{"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    data.addMemo("tName").at(0, 0, 300, 18).withText("[name]").withFrame(report::Frame::All);
    data.addMemo("tFrom").at(300, 0, 60, 18).withText("[from_time]").withFrame(report::Frame::All);
    data.addMemo("tTo").at(360, 0, 60, 18).withText("[to_time]").withFrame(report::Frame::All);
    // Day d starts at 420 + 40 * d in both bands, so Sunday, d = 6, takes 660 to 700 under its
    // heading.
    for (int d = 0; d < 7; ++d) {
        head.addMemo("cDay" + QString::number(d + 1)).at(420 + d * 40, 18, 40, 18).withText(dayNames[d]).withFrame(
            report::Frame::All);
        report::Memo& m = data.addMemo("tDay" + QString::number(d + 1));
        m.at(420 + d * 40, 0, 40, 18).withFrame(report::Frame::All).withAlign(Qt::AlignCenter);
        // The callback runs when the report is produced, long after the loop, so d is captured by
        // value. For mask 96, bits 5 and 6, only Saturday and Sunday get a star.
        m.onText = [d](const report::RowContext& row) {
            return sWeekday(row.value("weekday").toInt()).at(d) == '1' ? QString("*") : QString();
        };
    }

    ApplyTheme(this);
    // Done after setColumns, since a stored layout can only be applied to columns that exist.
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, "gr_sched");
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmChoiceSched::~TfmChoiceSched()
{
    // An instance other than the shared one must not clear the shared pointer.
    if (fmChoiceSched == this)
        fmChoiceSched = nullptr;
}

void TfmChoiceSched::FormActivate()
{
    // The rights are applied again on each activation, so the buttons follow the operator's
    // current profile.
    RunActivation(this, [this] { formActions->apply(); });
}

void TfmChoiceSched::bbRefreshClick()
{
    // Runs the query again to pick up changes made elsewhere. The selected row is not looked up
    // afterwards.
    quSched->close();
    quSched->open();
}

void TfmChoiceSched::bbAddClick()
{
    // Filled by the form with the key of the new zone, by which the row is found after the list is
    // reopened.
    int id = 0;
    if (ShowNewSchedForm(id)) {
        quSched->close();
        quSched->open();
        quSched->locate("schedule_id", id);
    }
}

void TfmChoiceSched::bbEditClick()
{
    // With an empty list there is no row to take an id from.
    if (quSched->eof())
        return;
    const int id = quSched->field("schedule_id").toInt();
    if (ShowEdSchedForm(id)) {
        // The row alone is reread, then located by key so that the edited zone stays selected.
        quSched->refreshRow(quSched->currentRow());
        quSched->locate("schedule_id", id);
    }
}

void TfmChoiceSched::bbDelClick()
{
    if (quSched->eof())
        return;
    // The id and name are copied out first: the question needs the name, and the deletion works on
    // the id whatever happens to the current row meanwhile.
    const int id = quSched->field("schedule_id").toInt();
    const QString name = quSched->field("name").toString();
    // AskDelete only obtains consent, showing the counts from ScheduleDeleteEffects; RunSave below
    // does the deletion. If either returns false, the list is left as it is.
    if (!AskDelete(this,
                   "Удалить временную зону " + name +
                       " ?\r\n (В контроллеры, использующие эту зону, будет записана нулевая зона (\"никогда\").) ",
                   id, ScheduleDeleteEffects(), "Не удается удалить временную зону"))
        return;
    if (!RunSave(this, [id] { DeleteSchedule(id); }, "Не удается удалить временную зону"))
        return;
    quSched->close();
    quSched->open();
}

void TfmChoiceSched::bbPrintClick()
{
    TfmPreview* preview = EnsurePreviewForm();
    // The data set is lent only for this call. It belongs to this window and is freed with it, so
    // the preview's link must not go on pointing at it.
    preview->frxDBDataset1.bindDataSet(quSched);
    ShowReportStandalone(*frUsers, "Временные зоны");
    preview->frxDBDataset1.unbind();
}

void TfmChoiceSched::RzToolButton1Click()
{
    AddOperLog(olAction, "Закрытие справочника временных зон", WorkstationName);
    CloseMdiChild(this);
}

void TfmChoiceSched::closeEvent(QCloseEvent* e)
{
    try {
        // Must use the section name that the constructor restores from.
        SaveGridLayout(RzDBGrid1, "gr_sched");
    } catch (const dbkit::DbError&) {
        // A layout that cannot be saved must not keep the window open.
    }
    quSched->close();
    QWidget::closeEvent(e);
}

void ShowChoiceSchedForm()
{
    if (!fmChoiceSched)
        fmChoiceSched = new TfmChoiceSched;
    AddOperLog(olAction, "Открытие справочника временных зон", WorkstationName);
    // Only a new window needs loading. One that is already open keeps its rows and its place, and
    // the operator refreshes it with the button.
    if (!fmChoiceSched->quSched->isOpen())
        fmChoiceSched->quSched->open();
    ShowAsMdiChild(fmChoiceSched);
}
