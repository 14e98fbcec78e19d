/*
 * Edits a time zone: a name, notes, a from-to period and a mask of weekdays. The show functions
 * prepare the dialog through runSchedEditor; clicks on the day grid change the Weekday mask, and
 * drawDays paints the cells from it. On save the two times are checked as text first, then
 * SaveSchedule writes the row and, in the same transaction, calls a stored procedure for every
 * controller whose sched_flags row names the zone. Checking must come before saving, since
 * SaveSchedule parses the texts without testing the result.
 */
#include "ed_sched.h"

#include "MessageBox.h"
#include "ModalRunner.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfmEdShed* fmEdShed = nullptr;

namespace {
// What the editor writes back of a time zone. The flag is left out: every
// save raises it for the controllers' sake, and nobody's input is in it.
const dbkit::RowColumns ScheduleRow("schedules", "schedule_id", {"name", "notes", "from_time", "to_time", "weekday"});
} // namespace

// Column 0 stands for all days and switches between 255 and 0; columns 1 to 7 are Monday to
// Sunday, held in bits 0 to 6. A day click rebuilds the mask from those seven bits alone, so bit 7
// of 255 drops out: column 3 turns 255 into 127 - 4 = 123, and turns 0 into 4.
int WeekdayAfterClick(int mask, int column)
{
    if (column == 0)
        return mask == 255 ? 0 : 255;
    int next = 0;
    for (int j = 1; j <= 7; ++j) {
        const bool on = (mask >> (j - 1)) & 1;
        if (j == column ? !on : on)
            next += 1 << (j - 1);
    }
    return next;
}

// Reads the mask by the same column rule as WeekdayAfterClick, so the two must change together.
// Column 0 is on for 255 only; a mask of 127 shows seven days on and column 0 off.
QChar WeekdayCell(int mask, int column)
{
    if (column == 0)
        return mask == 255 ? '1' : '0';
    return ((mask >> (column - 1)) & 1) ? '1' : '0';
}

// The check and the save both parse through here, so a text that passed the check is read the same
// way when stored.
static QTime parseTime(const QString& text)
{
    return TTimeEdit::parse(text, TTimeEdit::Precision::Seconds);
}

// Stops at the first failure, and an empty message means the times are good. Both fields are
// tested for being empty before either is parsed, so a missing end is reported ahead of an
// unreadable start. The last value sends the focus to the end field when true.
TSchedCheck CheckScheduleTimes(const QString& fromText, const QString& toText)
{
    if (fromText.trimmed().isEmpty())
        return {"Не указано время начала временной зоны",
                "Ввод параметров: не указано время начала временной зоны", false};
    if (toText.trimmed().isEmpty())
        return {"Не указано время конца временной зоны", "Ввод параметров: не указано время конца временной зоны",
                true};
    // A time that is not a time is named as such, in its own field.
    const QTime from = parseTime(fromText), to = parseTime(toText);
    if (!from.isValid())
        return {"Неверно указано время начала временной зоны (ч:мм:сс).",
                "Ввод параметров: неверно указано время начала временной зоны", false};
    if (!to.isValid())
        return {"Неверно указано время конца временной зоны (ч:мм:сс).",
                "Ввод параметров: неверно указано время конца временной зоны", true};
    // Strict, so equal times are refused too. A zone cannot run over midnight: 22:00:00 to 6:00:00
    // fails here.
    if (!(from < to))
        return {"Конец временной зоны не может быть раньше начала.",
                "Ввод параметров: время конца вр зоны > времени начала", true};
    return {};
}

// Returns the controllers whose schedules were rewritten, each once. The times must have passed
// CheckScheduleTimes, because an invalid QTime turns into an empty string below.
QList<int> SaveSchedule(TScheduleData& d)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    d.loaded.verify(DM->IBDB, DM->trWrite);
    dbkit::Params p;
    p.set("name", d.name);
    p.set("notes", d.notes);
    // Stored in one form whatever the operator typed: five past eight becomes 8:05:00.
    p.set("from_time", parseTime(d.fromText).toString("h:mm:ss"));
    p.set("to_time", parseTime(d.toText).toString("h:mm:ss"));
    p.set("weekday", d.weekday);
    p.set("oper_id", CurOperId);
    // A local copy, so that d gets its new id only after the commit and a failed save leaves it
    // marked as new.
    int id = d.scheduleId;
    if (id > 0) {
        ExpectRowsAffected(ScheduleRow.update(DM->IBDB, DM->trWrite, id, p,
                                              "flag='Y', date_record=current_timestamp, oper_id=:oper_id"));
    } else {
        id = int(DM->IBDB.genId("schedule_id_gen", 1));
        p.set("schedule_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into schedules (schedule_id, name, notes, from_time, to_time, weekday, flag, "
                       "date_record, oper_id) values (:schedule_id, :name, :notes, :from_time, :to_time, :weekday, "
                       "'Y', current_timestamp, :oper_id)",
                       p);
    }
    // The controllers are found inside the save's own transaction, so the new
    // zone and its rewrites commit together.
    QList<int> ctrls;
    {
        // The inner block ends this query before the procedure calls start in the same
        // transaction.
        dbkit::Query q(DM->IBDB, DM->trWrite);
        q.setSql("select ctrl_id from sched_flags where schedule_id1=:id or schedule_id2=:id or schedule_id3=:id "
                 "or schedule_id4=:id or schedule_id5=:id or schedule_id6=:id or schedule_id7=:id");
        q.setParam("id", id);
        // A controller can have several matching rows, and its rewrite should run once: rows 5, 5,
        // 9 give the list 5, 9.
        for (q.open(); !q.eof(); q.next())
            if (!ctrls.contains(q.value(0).toInt()))
                ctrls << q.value(0).toInt();
    }
    for (int ctrl : ctrls) {
        dbkit::Params c;
        c.set("ctrl_id", ctrl);
        dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure pr_write_sched (:ctrl_id)", c);
    }
    guard.commit();
    d.scheduleId = id;
    return ctrls;
}

TfmEdShed::TfmEdShed(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdShed");
    setWindowTitle("Редактирование временной зоны");
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel("Наименование:"));
    edName = new QLineEdit;
    edName->setObjectName("edName");
    lay->addWidget(edName);
    lay->addWidget(new QLabel("Период:"));
    auto* times = new QGridLayout;
    times->addWidget(new QLabel("с:"), 0, 0);
    bTime = new TTimeEdit;
    bTime->setObjectName("bTime");
    times->addWidget(bTime, 0, 1);
    times->addWidget(new QLabel("по:"), 0, 2);
    eTime = new TTimeEdit;
    eTime->setObjectName("eTime");
    times->addWidget(eTime, 0, 3);
    lay->addLayout(times);
    lay->addWidget(new QLabel("Дни недели:"));
    // One row of eight cells; the column numbers are the ones WeekdayAfterClick and WeekdayCell
    // expect, so the headers must keep this order.
    gridAccess = new QTableWidget(1, 8);
    gridAccess->setObjectName("gridAccess");
    const QStringList days{"ВСЕ", "ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС"};
    gridAccess->setHorizontalHeaderLabels(days);
    for (int c = 6; c <= 7; ++c)
        gridAccess->horizontalHeaderItem(c)->setForeground(Qt::red);
    gridAccess->verticalHeader()->hide();
    gridAccess->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridAccess->setFixedHeight(52);
    gridAccess->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridAccess->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < 8; ++c)
        gridAccess->setColumnWidth(c, 36);
    // Eight columns of 36 make 288 pixels, plus the frame on both sides. With the scroll bars off,
    // a narrower grid would hide the last day.
    gridAccess->setFixedWidth(8 * 36 + 2 * gridAccess->frameWidth());
    connect(gridAccess, &QTableWidget::cellClicked, this, [this](int, int c) { gridAccessCellClick(c); });
    lay->addWidget(gridAccess);
    lay->addWidget(new QLabel("Описание:"));
    edNote = new QLineEdit;
    edNote->setObjectName("edNote");
    LimitToColumn(edName, "schedules", "name");
    LimitToColumn(edNote, "schedules", "notes");
    lay->addWidget(edNote);
    lay->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbSave = new QPushButton("Сохранить");
    bbSave->setObjectName("bbSave");
    bbClose = new QPushButton("Отмена");
    bbClose->setObjectName("bbClose");
    buttons->addWidget(bbSave);
    buttons->addWidget(bbClose);
    lay->addLayout(buttons);
    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfmEdShed::bbSaveClick);
    connect(bbClose, &QPushButton::clicked, this, &TfmEdShed::bbCloseClick);
    ApplyTheme(this);
    // Until this call the grid has no items, only headers.
    drawDays();
}

TfmEdShed::~TfmEdShed()
{
    if (fmEdShed == this)
        fmEdShed = nullptr;
}

void TfmEdShed::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// Replaces all eight items on each call; setItem takes ownership of the new item and deletes the
// one it replaces.
void TfmEdShed::drawDays()
{
    for (int c = 0; c < 8; ++c) {
        auto* item = new QTableWidgetItem;
        const bool on = WeekdayCell(Weekday, c) == '1';
        item->setText(on ? "1" : "0");
        item->setData(Qt::DecorationRole, style()->standardIcon(on ? QStyle::SP_DialogApplyButton
                                                                   : QStyle::SP_DialogCancelButton));
        // The text carries the state but is made invisible, so the operator sees just the icon.
        item->setForeground(Qt::transparent);
        gridAccess->setItem(0, c, item);
    }
}

// Weekday is the state and the grid only its picture: the mask changes first, then the cells are
// redrawn from it.
void TfmEdShed::gridAccessCellClick(int column)
{
    Weekday = WeekdayAfterClick(Weekday, column);
    drawDays();
}

void TfmEdShed::NewSchedule()
{
    IsNew = true;
    SchedId = 0;
    Weekday = 0;
    LoadedRow = {};
    edName->clear();
    edNote->clear();
    bTime->clear();
    eTime->clear();
    drawDays();
}

// Serves both the opening of the editor and the reload offered to a save. If the zone is gone, the
// fields and Weekday keep their values while LoadedRow stays empty.
void TfmEdShed::LoadSchedule(int scheduleId)
{
    IsNew = false;
    SchedId = scheduleId;
    LoadedRow = {};
    dbkit::Query& q = DM->quTRead;
    // The query object belongs to DM and is shared, so it is closed before its SQL is replaced and
    // again after reading.
    q.close();
    q.setSql("select schedule_id sched_id, from_time, to_time, name, notes, flag,  weekday from schedules where "
             "schedule_id=:id");
    q.setParam("id", scheduleId);
    q.open();
    if (!q.eof()) {
        LoadedRow = ScheduleRow.taken(scheduleId, q);
        edName->setText(q.value("name").toString());
        edNote->setText(q.value("notes").toString());
        bTime->setTime(q.value("from_time").toTime());
        eTime->setTime(q.value("to_time").toTime());
        Weekday = q.value("weekday").toInt();
    }
    q.close();
    drawDays();
}

void TfmEdShed::bbSaveClick()
{
    const TSchedCheck check = CheckScheduleTimes(bTime->text(), eTime->text());
    if (!check.message.isEmpty()) {
        // A refused input is logged as an operator's error before the message appears. The log has
        // its own wording, separate from what is shown.
        AddOperLog(olOperError, check.logText, WorkstationName);
        ShowMessage(check.message, MessageKind::Warning);
        (check.focusEnd ? eTime : bTime)->setFocus();
        return;
    }
    // An id of 0 makes SaveSchedule insert. The values follow the member order of TScheduleData,
    // where several neighbours are strings and a swap would go unnoticed.
    TScheduleData d{IsNew ? 0 : SchedId, edName->text(), edNote->text(), bTime->text(), eTime->text(), Weekday,
                    LoadedRow};
    if (!RunRowSave(this, [&d] { SaveSchedule(d); }, "Временная зона не сохранена.",
                    [this] { LoadSchedule(SchedId); }))
        return;
    // runSchedEditor reads this id after the dialog closes. IsNew stays as it was, so the log
    // below still tells an added zone from a changed one.
    SchedId = d.scheduleId;
    if (IsNew)
        AddOperLog(olAdded, "Временная зона \"" + d.name + "\" добавлена в систему", WorkstationName);
    else
        AddOperLog(olChanged, "Параметры временной зоны \"" + d.name + "\" изменены.", WorkstationName);
    Saved = true;
    accept();
}

void TfmEdShed::bbCloseClick()
{
    Saved = false;
    reject();
}

// Runs prepare before the dialog is shown, and copies Saved and SchedId out before deleting the
// form. A cancelled editor puts 0 into idOut, whatever the caller had there.
static bool runSchedEditor(const std::function<void(TfmEdShed*)>& prepare, int* idOut)
{
    fmEdShed = new TfmEdShed(QApplication::activeWindow());
    prepare(fmEdShed);
    RunModal(fmEdShed);
    const bool saved = fmEdShed->Saved;
    if (idOut)
        *idOut = saved ? fmEdShed->SchedId : 0;
    delete fmEdShed;
    fmEdShed = nullptr;
    return saved;
}

bool ShowNewSchedForm(int& scheduleId)
{
    return runSchedEditor([](TfmEdShed* f) { f->NewSchedule(); }, &scheduleId);
}

// Passes no place for the id, since the caller already has it and a save does not change it.
bool ShowEdSchedForm(int scheduleId)
{
    return runSchedEditor([scheduleId](TfmEdShed* f) { f->LoadSchedule(scheduleId); }, nullptr);
}
