/*
 * Edits one row of the workdays table in a modal dialog. The two Show functions create the dialog,
 * run it, read its Saved flag and delete it. bbSaveClick checks the typed texts, copies them into
 * a TWorkDayData and gives it to SaveWorkDay through RunRowSave. The row snapshot taken by
 * LoadWorkDay travels with that data and is verified inside the write transaction, so a shift
 * changed elsewhere in the meantime is not overwritten.
 */
#include "ed_workday.h"

#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Set by the two Show functions and cleared by the destructor of the dialog it points to.
TfrmEdWorkDay* frmEdWorkDay = nullptr;

namespace {

// The breaks are kept as a time of day, so they stay under a full day.
constexpr int MaxDinnerMinutes = 23 * 60 + 59;

// Uses the precision of the dialog's two time edits, so that the check and the edits read a text
// the same way.
QTime parseTime(const QString& text) { return TTimeEdit::parse(text, TTimeEdit::Precision::Seconds); }

// What the editor writes back of a shift.
const dbkit::RowColumns WorkDayRow("workdays", "day_id", {"begin_work", "end_work", "dinner", "name", "notes"});

} // namespace

// Both times must be valid, since hour() and minute() give -1 for an invalid QTime. Seconds are
// dropped. The result is 1 to 1440: for 22:30-06:15, b is 1350 and e is 375, which becomes 1815,
// so the shift lasts 465 minutes.
int ShiftMinutes(const QTime& begin, const QTime& end)
{
    const int b = begin.hour() * 60 + begin.minute();
    int e = end.hour() * 60 + end.minute();
    if (e <= b)
        e += 24 * 60;
    return e - b;
}

// Takes 0 to 1439: 75 gives 01:15. From 1440 on the hour would be 24 and the QTime invalid.
QTime DinnerTime(int minutes) { return QTime(minutes / 60, minutes % 60); }

// Stops at the first failure, in the order start, end, breaks, so the message and the field to
// focus always belong together.
TWorkDayCheck CheckWorkDay(const QString& beginText, const QString& endText, const QString& dinnerText)
{
    // Parsed before the tests for blank text; those come first only so that a missing time gets
    // its own message.
    const QTime begin = parseTime(beginText), end = parseTime(endText);
    if (beginText.trimmed().isEmpty())
        return {"Не указано время начала смены.", TWorkDayCheck::Begin};
    if (!begin.isValid())
        return {"Неверно указано время начала смены (ч:мм:сс).", TWorkDayCheck::Begin};
    if (endText.trimmed().isEmpty())
        return {"Не указано время окончания смены.", TWorkDayCheck::End};
    if (!end.isValid())
        return {"Неверно указано время окончания смены (ч:мм:сс).", TWorkDayCheck::End};
    // Blank breaks are accepted here and skip the length check; the save turns them into 0
    // minutes.
    if (dinnerText.trimmed().isEmpty())
        return {};
    bool ok = false;
    // toInt gives 0 for unreadable text, so ok must be tested as well, or such text would pass as
    // no breaks.
    const int minutes = dinnerText.trimmed().toInt(&ok);
    if (!ok || minutes < 0 || minutes > MaxDinnerMinutes)
        return {"Перерывы указываются целым числом минут от 0 до " + QString::number(MaxDinnerMinutes) + ".",
                TWorkDayCheck::Dinner};
    // Both times are known to be valid here, as ShiftMinutes requires. For 09:00-09:30 the length
    // is 30: breaks of 29 minutes pass, 30 are refused.
    const int length = ShiftMinutes(begin, end);
    if (minutes >= length)
        return {"Перерывы должны быть короче смены: смена длится " + QString::number(length) + " мин.",
                TWorkDayCheck::Dinner};
    return {};
}

void SaveWorkDay(TWorkDayData& d)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Verified in the transaction that does the write, and before the first change, so the
    // comparison and the write belong to one unit.
    d.loaded.verify(DM->IBDB, DM->trWrite);
    // The id is put into d before the commit. After a failed save it may name no stored row, so
    // bbSaveClick copies it only on success.
    if (d.isNew)
        d.dayId = int(dbkit::nextId(DM->IBDB, DM->trWrite, "wday_id_gen"));
    // One parameter set serves both the insert and the update. The insert lists its columns by
    // hand, so a new column has to go there as well as into WorkDayRow and this set.
    const dbkit::Params p = dbkit::Params({{"day_id", d.dayId},
                                         {"begin_work", d.begin},
                                         {"end_work", d.end},
                                         {"dinner", DinnerTime(d.dinnerMinutes)},
                                         {"name", d.name},
                                         {"notes", d.notes},
                                         {"oper_id", CurOperId}});
    if (d.isNew)
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into workdays (day_id, begin_work, end_work, dinner, name, notes, date_record, "
                       "oper_id) values(:day_id, :begin_work, :end_work, :dinner, :name, :notes, current_timestamp, "
                       ":oper_id)",
                       p);
    else
        ExpectRowsAffected(WorkDayRow.update(DM->IBDB, DM->trWrite, d.dayId, p,
                                             "date_record=current_timestamp, oper_id=:oper_id"));
    guard.commit();
}

TfrmEdWorkDay::TfrmEdWorkDay(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmEdWorkDay");
    setWindowTitle("Редактирование интервала");
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "workdays", "name");
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, this);
    bTime->setObjectName("bTime");
    eTime = new TTimeEdit(TTimeEdit::Precision::Seconds, this);
    eTime->setObjectName("eTime");
    // A new shift starts as 00:00-23:59, which counts as 1439 minutes; LoadWorkDay replaces both
    // values.
    bTime->setTime(QTime(0, 0));
    eTime->setTime(QTime(23, 59));
    edDinner = new QLineEdit(this);
    edDinner->setObjectName("edDinner");
    // Digits only: a locale's group separator must not slip into a number of
    // minutes.
    edDinner->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), edDinner));
    edNote = new QLineEdit(this);
    edNote->setObjectName("edNote");
    LimitToColumn(edNote, "workdays", "notes");

    // The casts give the braced list a single element type; without them the loop would not
    // compile.
    for (QLineEdit* e : {static_cast<QLineEdit*>(bTime), static_cast<QLineEdit*>(eTime), edDinner})
        e->setMaximumWidth(90);
    auto* times = new QHBoxLayout;
    times->addWidget(new QLabel("с", this));
    times->addWidget(bTime);
    times->addSpacing(8);
    times->addWidget(new QLabel("по", this));
    times->addWidget(eTime);
    times->addStretch();
    grid->addWidget(new QLabel("Наименование:", this), 0, 0);
    grid->addWidget(edName, 0, 1);
    grid->addLayout(times, 1, 1);
    grid->addWidget(new QLabel("Перерыв(ы), минут:", this), 2, 0);
    grid->addWidget(edDinner, 2, 1);
    grid->addWidget(new QLabel("Примечание:", this), 3, 0);
    grid->addWidget(edNote, 3, 1);
    lay->addLayout(grid);
    lay->addStretch();
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    resize(440, 190);
    ApplyTheme(this);
}

TfrmEdWorkDay::~TfrmEdWorkDay()
{
    // Clears the global only when it points to this dialog, so destroying one editor cannot drop
    // the pointer to another.
    if (frmEdWorkDay == this)
        frmEdWorkDay = nullptr;
}

void TfrmEdWorkDay::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// Fills the dialog from the table and switches it to edit mode. bbSaveClick also hands it to
// RunRowSave as the way to reload the row.
void TfrmEdWorkDay::LoadWorkDay(int dayId)
{
    EditMode = true;
    DayId = dayId;
    dbkit::Query q(DM->IBDB, DM->trRead);
    // m_dinner is the reverse of DinnerTime: 01:15 gives 60*1+15 = 75. The plain dinner column is
    // selected too, because WorkDayRow names it for the snapshot.
    q.setSql("select name, dinner, day_id, begin_work, end_work, notes, "
             "60*extract(hour from dinner)+extract(minute from dinner) m_dinner from workdays where day_id=:day_id");
    q.setParam("day_id", dayId);
    q.open();
    // Emptied before the test for a row, so a reload that finds nothing does not keep the snapshot
    // of an earlier load.
    LoadedRow = {};
    if (q.eof())
        return;
    LoadedRow = WorkDayRow.taken(dayId, q);
    edName->setText(q.value("name").toString());
    edNote->setText(q.value("notes").toString());
    edDinner->setText(q.value("m_dinner").isNull() ? QString() : QString::number(q.value("m_dinner").toInt()));
    bTime->setTime(q.value("begin_work").toTime());
    eTime->setTime(q.value("end_work").toTime());
}

void TfrmEdWorkDay::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование!"))
        return;
    const TWorkDayCheck check = CheckWorkDay(bTime->text(), eTime->text(), edDinner->text());
    if (!check.message.isEmpty()) {
        QString logged = check.message;
        // The text follows a colon in the log, hence the small first letter. The message is known
        // not to be empty here, so index 0 exists.
        logged[0] = logged[0].toLower();
        AddOperLog(olOperError, "Ввод параметров: " + logged, WorkstationName);
        ShowMessage(check.message, MessageKind::Warning);
        (check.field == TWorkDayCheck::Begin ? static_cast<QLineEdit*>(bTime)
         : check.field == TWorkDayCheck::End ? static_cast<QLineEdit*>(eTime)
                                             : edDinner)
            ->setFocus();
        return;
    }
    TWorkDayData d;
    d.isNew = !EditMode;
    d.dayId = EditMode ? DayId : 0;
    d.name = edName->text();
    d.notes = edNote->text();
    d.begin = bTime->time();
    d.end = eTime->time();
    // Blank text gives 0, so a shift whose breaks were null in the table is saved with 00:00.
    d.dinnerMinutes = edDinner->text().trimmed().toInt();
    d.loaded = LoadedRow;
    // On failure the dialog stays open, with Saved still false and DayId unchanged.
    if (!RunRowSave(this, [&d] { SaveWorkDay(d); }, "Рабочая смена не сохранена.",
                    [this] { LoadWorkDay(DayId); }))
        return;
    DayId = d.dayId;
    // Logged after the commit: the log never speaks of a shift that is not there.
    if (EditMode)
        AddOperLog(olChanged, "Ред. раб смены.: id=" + QString::number(DayId) + " \"" + d.name + "\"",
                   WorkstationName);
    else
        AddOperLog(olAdded, "Нов. раб смена.: id=" + QString::number(DayId) + " \"" + d.name + "\"",
                   WorkstationName);
    // Must be set before the dialog closes, because the Show functions take their result from it
    // after RunModal returns.
    Saved = true;
    accept();
}

void ShowNewWorkDayForm(int& dayId)
{
    frmEdWorkDay = new TfrmEdWorkDay(QApplication::activeWindow());
    RunModal(frmEdWorkDay);
    // Read before the delete, since the id lives in the dialog. EditMode is left false, which
    // makes the save an insert.
    dayId = frmEdWorkDay->Saved ? frmEdWorkDay->DayId : 0;
    delete frmEdWorkDay;
}

bool ShowEdWorkDayForm(int dayId)
{
    frmEdWorkDay = new TfrmEdWorkDay(QApplication::activeWindow());
    bool saved = false;
    try {
        frmEdWorkDay->LoadWorkDay(dayId);
        RunModal(frmEdWorkDay);
        saved = frmEdWorkDay->Saved;
    } catch (...) {
        // Loading can throw before the dialog is ever shown; it is deleted here and the error goes
        // on to the caller.
        delete frmEdWorkDay;
        throw;
    }
    delete frmEdWorkDay;
    return saved;
}
