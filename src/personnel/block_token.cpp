/*
 * Asks for a period and a cause, then blocks one token in a single transaction. ShowBlockTokenForm
 * hands the token to the dialog and runs it modally; bbSaveClick checks the fields, gathers them
 * in a TTokenBlock and passes it to BlockToken, which does the database work. Result carries the
 * outcome back and turns true only after a successful save. The day count and the dates follow
 * each other: typing days sets the end date, and leaving a date field recounts the days.
 */
#include "block_token.h"

#include "PeriodFields.h"
#include "DateField.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "TimeEdit.h"
#include "commandqueue.h"
#include "ed_token.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfrmBlockToken* frmBlockToken = nullptr;

void BlockToken(const TTokenBlock& block)
{
    dbkit::Database& db = DM->IBDB;
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Params p;
    p.set("cause", block.cause);
    p.set("beg", block.begin);
    p.set("end", block.end);
    p.set("token_id", block.tokenId);
    // The row count is checked here but not for the rights below: the token has to exist, while a
    // token without granting rights is a normal case.
    ExpectRowsAffected(dbkit::execSql(db, DM->trWrite,
                                      "update tokens set cause_block=:cause, blocked='Y' , block_beg_date=:beg , "
                                      "block_end_date=:end \n where token_id=:token_id",
                                      p));
    // A second set, because the two statements that follow know only :token_id.
    dbkit::Params id;
    id.set("token_id", block.tokenId);
    // Only rights that grant something are written again, now as blocked.
    dbkit::execSql(db, DM->trWrite,
                   "update access_rights set flag='Y' where token_id=:token_id and (access_flag>=1 or ohr_flag>=1)", id);
    dbkit::execSql(db, DM->trWrite, "execute procedure put_token_commands (:token_id) ", id);
    NotifyCommandServer();
    guard.commit();
}

TfrmBlockToken::TfrmBlockToken(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmBlockToken");
    // No close box: the dialog ends through its two buttons (or Esc, as Cancel).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Заблокировать пропуск");
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    laToken = new QLabel(this);
    laToken->setObjectName("laToken");
    laName = new QLabel(this);
    laName->setObjectName("laName");
    form->addRow("Пропуск:", laToken);
    form->addRow("Владелец:", laName);

    auto* period = new QHBoxLayout;
    // This call fills the four field pointers, so it has to come before anything that uses them,
    // the day count included.
    AddPeriodRow(this, period, "c", bDate, bTime, eDate, eTime);
    edDays = AddPeriodDays(this, period);
    edDays->setMaxLength(5);
    edDays->setMaximumWidth(edDays->fontMetrics().horizontalAdvance("000000") + 12);
    form->addRow("Период:", period);
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "tokens", "cause_block");
    form->addRow("Причина:", edNotes);
    lay->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbSave = new QPushButton(ThemeIcon("document-save"), "Сохранить", this);
    bbSave->setObjectName("bbSave");
    bbCancel = new QPushButton(ThemeIcon("dialog-cancel"), "Отмена", this);
    bbCancel->setObjectName("bbCancel");
    buttons->addWidget(bbSave);
    buttons->addWidget(bbCancel);
    lay->addLayout(buttons);
    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfrmBlockToken::bbSaveClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfrmBlockToken::bbCancelClick);

    ApplyTheme(this);
    // Copied after the theme is applied, so the bold font is built on the themed one.
    QFont bold = laToken->font();
    bold.setBold(true);
    laToken->setFont(bold);
    laName->setFont(bold);
    resize(600, 180);

    // One reading of the clock serves both ends, so they differ by exactly five days: 10 May 14:30
    // gives 15 May 14:30, in step with the "5" in the day field.
    const QDateTime now = QDateTime::currentDateTime();
    bDate->setDate(now.date());
    bTime->setTime(now.time());
    eDate->setDate(now.date().addDays(5));
    edDays->setText("5");
    eTime->setTime(now.time());

    // Connected only after the defaults are in, so setting "5" above does not run edDaysChange.
    connect(edDays, &QLineEdit::textChanged, this, [this] { edDaysChange(); });
    // The date and time fields take digits and their separators only; the
    // keys that move on or edit still work.
    for (QWidget* w : {static_cast<QWidget*>(bDate), static_cast<QWidget*>(eDate), static_cast<QWidget*>(bTime),
                       static_cast<QWidget*>(eTime)})
        w->installEventFilter(this);
}

TfrmBlockToken::~TfrmBlockToken()
{
    if (frmBlockToken == this)
        frmBlockToken = nullptr;
}

// Only the dates are passed, so the end time stays as entered.
void TfrmBlockToken::edDaysChange() { SetEndAfterDays(bDate, eDate, edDays->text()); }

void TfrmBlockToken::datesLeft()
{
    // Writing the count would otherwise fire textChanged, and edDaysChange would set the end date
    // again from a number just derived from it.
    const QSignalBlocker block(edDays);
    ShowDaysBetween(bDate, eDate, edDays);
}

bool TfrmBlockToken::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving the start date also recounts the days; it does not move the end date.
    if (e->type() == QEvent::FocusOut && (watched == bDate || watched == eDate))
        datesLeft();
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        const bool isTime = watched == bTime || watched == eTime;
        // Keys such as Backspace, Tab, Enter and Esc carry a control character as their text, so
        // without this list the test below would swallow them.
        const bool editKey = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab ||
                             k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Delete ||
                             k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Home ||
                             k->key() == Qt::Key_End || k->key() == Qt::Key_Escape;
        // A digit or a dot passes in all four fields, a colon only in the time fields. A letter is
        // dropped by returning true, while keys without text, such as Shift or F1, go on to the
        // field.
        const bool allowed = t.size() == 1 && (t[0].isDigit() || t[0] == '.' || (isTime && t[0] == ':'));
        // Shortcuts (copy, paste) go through; the fields' own checks hold.
        if (!editKey && !allowed && !(k->modifiers() & Qt::ControlModifier) && !t.isEmpty())
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmBlockToken::bbSaveClick()
{
    // Indexed by the gap's index, so the rows must keep the order of the fields in TPeriodFields:
    // start date, start time, end date, end time.
    static const struct {
        const char *blankText, *badText;
    } texts[] = {
        {"Не указана дата начала периода действия блокировки!",
         "Неверно указана дата начала периода действия блокировки. Укажите дату в виде дд.мм.гггг."},
        {"Не указано время начала периода действия блокировки!",
         "Неверно указано время начала периода действия блокировки. Укажите время в виде ч:мм:сс."},
        {"Не указана дата окончания периода действия блокировки!",
         "Неверно указана дата окончания периода действия блокировки. Укажите дату в виде дд.мм.гггг."},
        {"Не указано время окончания периода действия блокировки!",
         "Неверно указано время окончания периода действия блокировки. Укажите время в виде ч:мм:сс."},
    };
    const TPeriodFields period{bDate, bTime, eDate, eTime};
    // Empty and unreadable fields are named before the period is compared,
    // which needs all four.
    if (const TPeriodGap gap = FirstPeriodGap(period, false); gap.field) {
        ShowMessage(gap.blank ? texts[gap.index].blankText : texts[gap.index].badText, MessageKind::Warning);
        gap.field->setFocus();
        return;
    }
    TTokenBlock block;
    block.tokenId = TokenId;
    // Every field reads by now: what is left to refuse is an end not after the start.
    if (!ReadPeriod(period, block.begin, block.end, {}, MessageKind::Warning, true))
        return;
    // A cause of spaces alone counts as empty, but an accepted one is stored as typed, outer
    // spaces included.
    if (edNotes->text().trimmed().isEmpty()) {
        ShowMessage("Не указана причина блокировки!", MessageKind::Warning);
        edNotes->setFocus();
        return;
    }
    block.cause = edNotes->text();
    // Off during the save, so a second click cannot start another one; on again whatever the
    // outcome, so a failed save can be repeated.
    bbSave->setEnabled(false);
    const bool ok = RunSave(this, [&] { BlockToken(block); }, "Не удается заблокировать пропуск.");
    bbSave->setEnabled(true);
    // After a failure the dialog stays open with its entries, and nothing is logged.
    if (!ok)
        return;
    // The log entry gives the dates of the period without its times.
    AddOperLog(olAction, "Пропуск " + CodeText + " заблокирован с " + bDate->text() + " по " + eDate->text(),
               WorkstationName);
    // ShowBlockTokenForm returns this field and not the dialog's own result code, so it has to be
    // set before the dialog ends.
    Result = true;
    accept();
}

void TfrmBlockToken::bbCancelClick()
{
    // Esc reaches reject() without passing here; the initial false of Result covers that way out.
    Result = false;
    reject();
}

bool ShowBlockTokenForm(int TokenId, const QString& CodeText, const QString& UserName)
{
    // A row without a pass (token 0, "no token") has nothing to block.
    if (TokenId <= 0)
        return false;
    // The pointer owns the dialog, so it is deleted on return and its destructor clears
    // frmBlockToken. The next call then starts with fresh dates and Result false.
    std::unique_ptr<TfrmBlockToken> f(frmBlockToken ? frmBlockToken
                                                    : frmBlockToken = new TfrmBlockToken(QApplication::activeWindow()));
    f->TokenId = TokenId;
    f->CodeText = CodeText;
    f->laToken->setText(CodeText);
    f->laName->setText(UserName);
    RunModal(f.get());
    // Read while the dialog still exists: f deletes it when the function ends.
    return f->Result;
}
