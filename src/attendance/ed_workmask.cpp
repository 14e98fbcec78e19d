/*
 * Edits a shift schedule: one workmask row and a wm_days row for each day of its period. runEditor
 * builds the dialog, fills the day selectors, lets the caller prepare a new or an existing
 * schedule, and runs it modally. BitBtn1Click checks the input, has the database check the rest
 * between shifts, and passes a TWorkMaskData to SaveWorkMask through RunRowSave. SaveWorkMask
 * verifies the loaded snapshots, then writes the row, the changed days and the controller commands
 * in one transaction.
 */
#include "ed_workmask.h"

#include "ComboValues.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>

// Set by runEditor and cleared by the destructor; runEditor itself owns the dialog through a
// unique_ptr.
TfrmEdWorkMask* frmEdWorkMask = nullptr;

namespace {

// The tolerance is kept as a time of day, so it stays under a full day.
constexpr int MaxDopuskMinutes = 23 * 60 + 59;

// Used twice: for the early refusal in BitBtn1Click and for the exception SaveWorkMask throws when
// the last number has gone in the meantime.
const QString LimitMessage = QStringLiteral("Лимит сменных графиков исчерпан!");

// What the editor writes back of a schedule's row. Every save stamps it, so
// the stamp shows a save made elsewhere that changed only the days.
const dbkit::RowColumns WorkMaskRow("workmask", "exec_id", {"name", "notes", "dopusk"}, {"date_record"});
// The days as read are checked too, and only the days changed are written:
// not every writer of a day stamps the schedule.
const dbkit::DetailColumns WorkMaskDayRows("wm_days", "exec_id", "day_num", {"day_id"});

} // namespace

// Walks the used numbers in ascending order next to a counter and stops where they part: with 1,
// 2, 4 in use the counter is 3 at the row 4, so 3 is returned. An empty table gives 1. The number
// is not reserved; it is taken only when a row is inserted with it.
int FreeExecId(dbkit::Transaction& tr)
{
    dbkit::Query q(DM->IBDB, tr);
    q.setSql("select exec_id from workmask where exec_id>0 order by exec_id");
    int i = 1;
    // The order by is what makes the first mismatch the smallest gap. With 1 to 253 all in use, i
    // ends at 254 and the result is 0.
    for (q.open(); !q.eof() && i <= MaxExecId; q.next()) {
        if (q.value(0).toInt() != i)
            break;
        ++i;
    }
    return i <= MaxExecId ? i : 0;
}

// Takes 0 to 1439 minutes: 30 gives 00:30 and 1439 gives 23:59.
QTime DopuskTime(int minutes) { return QTime(minutes / 60, minutes % 60); }

int CheckWorkDays(const QList<int>& days)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    // The call always passes all fifteen day parameters, :d1 to :d15; cnt tells the procedure how
    // many of them belong to the period.
    QStringList names;
    for (int i = 1; i <= MaxMaskDays; ++i)
        names << ":d" + QString::number(i);
    q.setSql("select * from check_wday(:cnt, " + names.join(", ") + ")");
    q.setParam("cnt", int(days.size()));
    // For a period of 7 days, d1 to d7 come from the list and d8 to d15 are 0.
    for (int i = 1; i <= MaxMaskDays; ++i)
        q.setParam("d" + QString::number(i), i <= days.size() ? days[i - 1] : 0);
    q.open();
    // No row counts as 0, the same as an allowed sequence.
    return q.eof() ? 0 : q.value(0).toInt();
}

QString GapMessage(int k)
{
    return "Вводимая последовательность смен недопустима: между сменами " + QString::number(k) + " и " +
           QString::number(k + 1) + " обнаружен промежуток менее 6 часов.";
}

int WorkMaskUserCount(int execId)
{
    // Counts distinct users, so an employee with several user_exec rows for this schedule counts
    // once.
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select count(distinct user_id) from user_exec where exec_id=:exec_id",
                              dbkit::Params({{"exec_id", execId}}))
        .toInt();
}

QList<int> SaveWorkMask(TWorkMaskData& d)
{
    // Tested before the transaction starts. The limits in the message are plain text and must be
    // changed together with MaxMaskDays.
    if (d.days.isEmpty() || d.days.size() > MaxMaskDays)
        throw std::invalid_argument("В сменном графике от 1 до 15 дней.");
    dbkit::TransactionGuard guard(DM->trWrite);
    // Both snapshots are verified before the first write: the first covers the schedule's row, the
    // second its days.
    d.loaded.verify(DM->IBDB, DM->trWrite);
    d.loadedDays.verify(DM->IBDB, DM->trWrite);
    // The number stays in a local until the commit, so a failed save leaves d.execId as it was.
    int id = d.execId;
    if (d.isNew) {
        // Taken inside the save: the number is checked against what is
        // committed now, and a schedule another workstation has just saved
        // under the same number makes this insert fail instead of being
        // overwritten.
        id = FreeExecId(DM->trWrite);
        // Possible even though BitBtn1Click has looked for a free number, because another
        // workstation may have taken the last one since.
        if (id == 0)
            throw std::runtime_error(LimitMessage.toStdString());
    }
    // mask_count is here for the insert only; WorkMaskRow does not name it, so the update leaves
    // it alone.
    dbkit::Params p = dbkit::Params({{"exec_id", id},
                                   {"mask_count", int(d.days.size())},
                                   {"name", d.name},
                                   {"notes", d.notes},
                                   {"dopusk", DopuskTime(d.dopuskMinutes)},
                                   {"oper_id", CurOperId}});
    if (d.isNew)
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into workmask (exec_id, mask_count, name, notes, dopusk, date_record, oper_id)  "
                       "values (:exec_id, :mask_count, :name, :notes, :dopusk, current_timestamp, :oper_id)",
                       p);
    else
        // The period's length stays as it was created.
        ExpectRowsAffected(WorkMaskRow.update(DM->IBDB, DM->trWrite, id, p,
                                              "date_record=current_timestamp, oper_id=:oper_id"));
    // Day numbers in the table start at 1, list positions at 0. A day that still holds the shift
    // it was loaded with is skipped, so its own date_record and oper_id stay unchanged.
    for (int i = 0; i < d.days.size(); ++i)
        if (!d.loadedDays.holds(i + 1, {d.days[i]}))
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "update or insert into wm_days (exec_id, day_num, day_id, date_record, oper_id)  "
                           "values (:exec_id, :day_num, :day_id, current_timestamp, :oper_id) matching (exec_id, day_num)",
                           dbkit::Params({{"exec_id", id}, {"day_num", i + 1}, {"day_id", d.days[i]}, {"oper_id", CurOperId}}));

    QList<int> ctrls;
    {
        // The ids are collected first and the query ends with this block, so it is no longer open
        // when the procedure calls below run in the same transaction.
        dbkit::Query q(DM->IBDB, DM->trWrite);
        q.setSql("select ctrl_id from controllers where ctrl_id>0 and state_id>=1 order by ctrl_id");
        for (q.open(); !q.eof(); q.next())
            ctrls << q.value(0).toInt();
    }
    // The schedule's commands wait for the hardware server's own round: an
    // edit is not worth waking it, unlike "write all schedules".
    for (int ctrl : ctrls)
        dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure pr_write_exec (:ctrl_id, :exec_id)",
                       dbkit::Params({{"ctrl_id", ctrl}, {"exec_id", id}}));
    // The schedule and its controller commands are committed together, so no command is stored for
    // a schedule that failed to save.
    guard.commit();
    d.execId = id;
    return ctrls;
}

TfrmEdWorkMask::TfrmEdWorkMask(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmEdWorkMask");
    auto* lay = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "workmask", "name");
    edNote = new QLineEdit(this);
    edNote->setObjectName("edNote");
    LimitToColumn(edNote, "workmask", "notes");
    edCount = new QSpinBox(this);
    edCount->setObjectName("edCount");
    edCount->setRange(1, MaxMaskDays);
    // Set before valueChanged is connected, so the handler does not run yet; the call at the end
    // of the constructor sets the first visible days.
    edCount->setValue(7);
    edDopusk = new QLineEdit(this);
    edDopusk->setObjectName("edDopusk");
    edDopusk->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), edDopusk));
    // The same default as dopuskMinutes in TWorkMaskData.
    edDopusk->setText("30");
    edDopusk->setMaximumWidth(80);
    fields->addWidget(new QLabel("Наименование:", this), 0, 0);
    fields->addWidget(edName, 0, 1, 1, 3);
    fields->addWidget(new QLabel("Примечание:", this), 1, 0);
    fields->addWidget(edNote, 1, 1, 1, 3);
    fields->addWidget(new QLabel("Количество дней в периоде:", this), 2, 0);
    fields->addWidget(edCount, 2, 1);
    fields->addWidget(new QLabel("Допуск, минут:", this), 2, 2, Qt::AlignRight);
    fields->addWidget(edDopusk, 2, 3);
    lay->addLayout(fields);

    auto* box = new QGroupBox("Рабочие смены", this);
    auto* days = new QGridLayout(box);
    // Days 1-8 in the left column, 9-15 in the right one.
    for (int i = 0; i < MaxMaskDays; ++i) {
        DayLabels[i] = new QLabel("День " + QString::number(i + 1) + ":", box);
        DayCombos[i] = new TComboValues(box);
        DayCombos[i]->setObjectName("RzComboBox" + QString::number(i + 1));
        DayCombos[i]->setMinimumWidth(200);
        // Eight rows for each label-and-selector pair of columns: i = 7 goes to row 7, column 0, i
        // = 8 to row 0, column 2, and i = 14 to row 6, column 2.
        const int row = i % 8, col = i / 8 * 2;
        days->addWidget(DayLabels[i], row, col);
        days->addWidget(DayCombos[i], row, col + 1);
    }
    // Columns 1 and 3 hold the selectors, so they share the spare width and the labels keep
    // theirs.
    days->setColumnStretch(1, 1);
    days->setColumnStretch(3, 1);
    lay->addWidget(box, 1);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { BitBtn1Click(); }));

    ConnectGuarded(edName, &QLineEdit::returnPressed, this, [this] { BitBtn1Click(); });
    ConnectGuarded(edNote, &QLineEdit::returnPressed, this, [this] { BitBtn1Click(); });
    connect(edCount, &QSpinBox::valueChanged, this, [this] { edCountChange(); });
    connect(edDopusk, &QLineEdit::textChanged, this, [this] { edCountChange(); });
    resize(640, 480);
    ApplyTheme(this);
    // Hides the selectors beyond the default 7 days before the dialog is first shown.
    edCountChange();
}

TfrmEdWorkMask::~TfrmEdWorkMask()
{
    if (frmEdWorkMask == this)
        frmEdWorkMask = nullptr;
}

void TfrmEdWorkMask::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// Must run before LoadWorkMask, because it clears every selection.
void TfrmEdWorkMask::GetDaysLists()
{
    QStringList names, values;
    dbkit::Query q(DM->IBDB, DM->trRead);
    // Sorted by the second column, the name. Ids and names are gathered in the same pass, so equal
    // positions in the two lists belong together.
    q.setSql("select day_id, name from workdays order by 2");
    for (q.open(); !q.eof(); q.next()) {
        values << q.value(0).toString();
        names << q.value(1).toString();
    }
    // All fifteen selectors are filled, the hidden ones too, so they are ready when the operator
    // makes the period longer.
    for (TComboValues* c : DayCombos) {
        c->clearValues();
        c->addValues(names, values);
        // Nothing is chosen until the operator chooses.
        c->setCurrentIndex(-1);
    }
}

void TfrmEdWorkMask::LoadWorkMask(int execId)
{
    EditMode = true;
    ExecId = execId;
    dbkit::Query q(DM->IBDB, DM->trRead);
    // The join returns one row per day, each repeating the schedule's own columns. These are
    // therefore read once, from the first row.
    q.setSql("select e.exec_id, e.mask_count, e.name, e.notes, e.dopusk, e.date_record, d.day_num, d.day_id,  "
             "extract(hour from e.dopusk)*60+extract(minute from e.dopusk) mins from workmask e  join wm_days d on "
             "e.exec_id=d.exec_id where e.exec_id=:exec_id order by d.day_num");
    q.setParam("exec_id", execId);
    q.open();
    // Both snapshots start afresh on each load, so a reload does not mix old days with new ones.
    LoadedRow = {};
    LoadedDays = dbkit::DetailSnapshot(WorkMaskDayRows, execId, QString());
    // The query is not advanced here: the first row also carries the first day, which the loop
    // below still has to read.
    if (!q.eof()) {
        LoadedRow = WorkMaskRow.taken(execId, q);
        edName->setText(q.value("name").toString());
        edNote->setText(q.value("notes").toString());
        edDopusk->setText(q.value("mins").isNull() ? QString() : QString::number(q.value("mins").toInt()));
        edCount->setValue(q.value("mask_count").toInt());
    }
    for (; !q.eof(); q.next()) {
        const int day = q.value("day_num").toInt();
        LoadedDays.add(day, {q.value("day_id")});
        // Each day read goes into the snapshot, but only days 1 to 15 have a selector; the test
        // keeps the array index in range.
        if (day >= 1 && day <= MaxMaskDays)
            SelectComboValue(DayCombos[day - 1], q.value("day_id").toString());
    }
    // setValue signals only a changed number, so the visible days are set here in either case.
    edCountChange();
}

// Only hides the selectors, which keep their choice: going from 7 days to 5 and back brings days 6
// and 7 back as they were. The save reads just the first edCount selectors.
void TfrmEdWorkMask::edCountChange()
{
    const int count = edCount->value();
    for (int i = 0; i < MaxMaskDays; ++i) {
        DayLabels[i]->setVisible(i < count);
        DayCombos[i]->setVisible(i < count);
    }
}

// Logs and shows one refusal, then moves the focus to the field; a null field skips the focus. The
// message must not be empty, as its first letter is changed for the log.
void TfrmEdWorkMask::refuse(QWidget* field, const QString& message)
{
    QString logged = message;
    logged[0] = logged[0].toLower();
    AddOperLog(olOperError, "Ввод параметров: " + logged, WorkstationName);
    ShowMessage(message, MessageKind::Warning);
    if (field)
        field->setFocus();
}

void TfrmEdWorkMask::BitBtn1Click()
{
    try {
        // Spares the operator filling in a form that cannot be saved. SaveWorkMask looks for the
        // number again in its own transaction.
        if (!EditMode && FreeExecId(DM->trRead) == 0) {
            ShowMessage(LimitMessage, MessageKind::Warning);
            return;
        }
        if (!RequireText(edName, "Не указано наименование сменного графика."))
            return;
        if (edDopusk->text().trimmed().isEmpty()) {
            refuse(edDopusk, "Не указано время допуск.");
            return;
        }
        bool ok = false;
        const int dopusk = edDopusk->text().trimmed().toInt(&ok);
        // The validator lets up to four digits through, so 1440 to 9999 can be typed and are
        // refused here.
        if (!ok || dopusk < 0 || dopusk > MaxDopuskMinutes) {
            refuse(edDopusk, "Допуск указывается целым числом минут от 0 до " + QString::number(MaxDopuskMinutes) +
                                 ".");
            return;
        }
        TWorkMaskData d;
        d.isNew = !EditMode;
        d.execId = EditMode ? ExecId : 0;
        d.name = edName->text();
        d.notes = edNote->text();
        d.dopuskMinutes = dopusk;
        for (int i = 0; i < edCount->value(); ++i) {
            // A negative id means nothing is chosen, the state GetDaysLists leaves. The day off
            // has id 0 and passes.
            if (DayCombos[i]->currentId() < 0) {
                refuse(DayCombos[i], "Не указана рабочая смена N" + QString::number(i + 1));
                return;
            }
            d.days << DayCombos[i]->currentId();
        }
        d.loaded = LoadedRow;
        d.loadedDays = LoadedDays;
        const int gap = CheckWorkDays(d.days);
        if (gap > 0) {
            // Gap k lies between days k and k+1, and the focus goes to day k: gap 3 selects index
            // 2. qMin keeps a larger number within the fifteen selectors.
            refuse(DayCombos[qMin(gap, MaxMaskDays) - 1], GapMessage(gap));
            return;
        }
        // Asked only for an existing schedule, since only that one can already be assigned to
        // employees.
        if (EditMode) {
            const int n = WorkMaskUserCount(ExecId);
            if (n > 0 &&
                !AskYesNo(QString::number(n) + " пользователей имеют редактируемый сменный график. " +
                          "Продолжить сохранение?"))
                return;
        }
        if (!RunRowSave(this, [&d] { SaveWorkMask(d); }, "Сменный график не сохранен.",
                        [this] { LoadWorkMask(ExecId); }))
            return;
        // For a new schedule this is the number taken during the save; runEditor passes it on to
        // the caller.
        ExecId = d.execId;
        AddOperLog(olAction, "Сохранение сменного графика \"" + d.name + "\"", WorkstationName);
        Saved = true;
        accept();
    } catch (const dbkit::DbError& e) {
        // Catches database errors from the steps outside RunRowSave, such as FreeExecId,
        // CheckWorkDays and WorkMaskUserCount. The dialog stays open with the input kept.
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Сменный график не сохранен.\n\n" + DbErrorText(e), MessageKind::Error);
    }
}

static bool runEditor(const QString& caption, const std::function<void(TfrmEdWorkMask*)>& prepare, int* idOut)
{
    frmEdWorkMask = new TfrmEdWorkMask(QApplication::activeWindow());
    // Owns the dialog from here on, so it is also destroyed when filling, preparing or running it
    // throws.
    std::unique_ptr<TfrmEdWorkMask> owner(frmEdWorkMask);
    owner->setWindowTitle(caption);
    // Comes before prepare, since LoadWorkMask can only select shifts that are already in the
    // lists.
    owner->GetDaysLists();
    prepare(owner.get());
    RunModal(owner.get());
    const bool saved = owner->Saved;
    // Read while the dialog still exists. Editing passes a null idOut, because the caller already
    // knows the number.
    if (idOut)
        *idOut = saved ? owner->ExecId : 0;
    return saved;
}

bool ShowNewWorkMaskForm(int& execId)
{
    return runEditor("Новый сменный график", [](TfrmEdWorkMask* f) {
        f->EditMode = false;
        f->edCount->setEnabled(true);
        f->edCount->setValue(7);
        f->edCountChange();
    }, &execId);
}

bool ShowEdWorkMaskForm(int execId)
{
    return runEditor("Редактирование сменного графика", [execId](TfrmEdWorkMask* f) {
        // The length is fixed for an existing schedule because the update does not write
        // mask_count. LoadWorkMask can still set the disabled box from code.
        f->edCount->setEnabled(false);
        f->LoadWorkMask(execId);
    }, nullptr);
}
