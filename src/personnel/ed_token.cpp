/*
 * Runs the dialog that edits one token: its code, status, note, validity period and access rights.
 * A token arrives by id through OpenForEdit(), which locks the code, or by a typed or presented
 * code through LoadToken(); both paths end in showRow(), which fills the fields, and loadRights(),
 * which fills the grid. What was read is kept as snapshots, and bbSaveClick() hands them to
 * SaveToken() with the new values. The syncing_ flag keeps the change handlers quiet while code
 * fills the fields. The data module DM must exist before an editor is built.
 */
#include "ed_token.h"

#include "EnterKey.h"
#include "PeriodFields.h"
#include "globalex.h"
#include "tokeninput.h"

#include "ComboValues.h"
#include "DataSet.h"
#include "DateField.h"
#include "FormState.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "TimeEdit.h"
#include "deskreader.h"
#include "editrows.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"
#include "tokenrowsdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

TfrmEdTokenNEw* frmEdTokenNEw = nullptr;

// The limit itself is still accepted: 3650 days ahead stays as it is, while 3651 days ahead and
// 4000 days back both become today + 3650. An invalid date is returned unchanged.
QDate ClampValidityDate(const QDate& date, const QDate& today)
{
    if (!date.isValid())
        return date;
    return std::abs(today.daysTo(date)) > MaxValidityDays ? today.addDays(MaxValidityDays) : date;
}

// The lists keep their own blank "none" row first; the database's blank row
// of id 0 beside it would only show a second empty line.
void DropBlankZeroRow(TComboValues* combo)
{
    const int row = combo->findValue("0");
    // Row 0 is the list's own blank row and must stay, and a row of id 0 that has a visible name
    // is a real choice, so neither is removed.
    if (row <= 0 || !combo->itemText(row).trimmed().isEmpty())
        return;
    // Asked before the removal, because removing the current row makes the combo box pick another
    // one by itself, which would look like a choice of the operator.
    const bool wasCurrent = combo->currentIndex() == row;
    combo->removeItem(row);
    if (wasCurrent)
        combo->setCurrentIndex(0);
}

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

} // namespace

TfrmEdTokenBase::TfrmEdTokenBase(TRightsLayout layout, QWidget* parent) : QDialog(parent), layout_(layout)
{
    // No close box: the editor ends through its two buttons (or Esc, as Cancel).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Назначение прав доступа");
    auto* lay = new QVBoxLayout(this);

    auto* panToken = new QGroupBox(this);
    auto* tokLay = new QVBoxLayout(panToken);
    RzLabel9 = new QLabel("Пропуск", panToken);
    RzLabel9->setObjectName("RzLabel9");
    RzLabel7 = new QLabel(
        "Поднесите жетон к настольному считывателю (или введите 16-значный код жетона вручную)", panToken);
    RzLabel7->setObjectName("RzLabel7");
    RzLabel7->setWordWrap(true);
    tokLay->addWidget(RzLabel9);
    tokLay->addWidget(RzLabel7);

    auto* fields = new QGridLayout;
    edToken = new QLineEdit(panToken);
    edToken->setObjectName("edToken");
    edToken->setPlaceholderText("Код жетона");
    edToken->setMaxLength(16);
    // Hex digits, or the card form with its dot.
    TokenCodeInput(edToken, true);
    QFont mono = edToken->font();
    mono.setFamily("monospace");
    mono.setStyleHint(QFont::Monospace);
    edToken->setFont(mono);
    cbStatus = new TComboValues(panToken);
    cbStatus->setObjectName("cbStatus");
    edNotes = new QLineEdit(panToken);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "tokens", "notes");
    fields->addWidget(caption("Код жетона:", panToken), 0, 0);
    fields->addWidget(edToken, 0, 1);
    fields->addWidget(caption("Статус:", panToken), 0, 2);
    fields->addWidget(cbStatus, 0, 3);
    fields->addWidget(caption("Примечание:", panToken), 1, 0);
    fields->addWidget(edNotes, 1, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    tokLay->addLayout(fields);

    auto* period = new QHBoxLayout;
    rbAllTime = new QRadioButton("Постоянный", panToken);
    rbAllTime->setObjectName("rbAllTime");
    rbTime = new QRadioButton("Временный", panToken);
    rbTime->setObjectName("rbTime");
    // Permanent is the starting state; the period fields are disabled to match at the end of the
    // constructor.
    rbAllTime->setChecked(true);
    period->addWidget(rbAllTime);
    period->addWidget(rbTime);
    period->addSpacing(12);
    AddPeriodRow(panToken, period, "c", bDate, bTime, eDate, eTime);
    edDays = AddPeriodDays(panToken, period);
    edDays->setMaxLength(5);
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(eDate)})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance("00.00.00000") + 30);
    for (QLineEdit* e : {static_cast<QLineEdit*>(bTime), static_cast<QLineEdit*>(eTime), edDays})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance("00:00:000") + 12);
    period->addStretch();
    tokLay->addLayout(period);
    lay->addWidget(panToken);

    auto* panRights = new QGroupBox("Права доступа", this);
    auto* rightsLay = new QVBoxLayout(panRights);
    rights = new TRightsGrid(layout, TRightsGrid::Mode::Token, panRights);
    rightsLay->addWidget(rights);
    lay->addWidget(panRights, 1);

    auto* bottom = new QHBoxLayout;
    chbAllCtrl = new QCheckBox("принудительно записать доступ во все контроллеры", this);
    chbAllCtrl->setObjectName("chbAllCtrl");
    bottom->addWidget(chbAllCtrl);
    bottom->addStretch();
    bbSave = new QPushButton(ThemeIcon("document-save"), "Сохранить", this);
    bbSave->setObjectName("bbSave");
    bbCancel = new QPushButton(ThemeIcon("dialog-cancel"), "Отмена", this);
    bbCancel->setObjectName("bbCancel");
    bottom->addWidget(bbSave);
    bottom->addWidget(bbCancel);
    lay->addLayout(bottom);

    // Rows are read through trRead, while edits made in the grid stay cached in the data set until
    // the save, so cancelling the dialog only has to drop them.
    quAccess = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
    quAccess->setCachedUpdates(true);
    quAccess->setUpdateTransaction(&DM->trWrite);

    ApdComPort1 = new TDeskReader(this);
    ApdComPort1->setObjectName("ApdComPort1");

    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfrmEdTokenBase::bbSaveClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfrmEdTokenBase::bbCancelClick);
    // clicked() is emitted for the operator's click but not by setChecked(), so showRow() can set
    // these buttons without clearing the period or proposing a new one.
    connect(rbAllTime, &QRadioButton::clicked, this, &TfrmEdTokenBase::rbAllTimeClick);
    connect(rbTime, &QRadioButton::clicked, this, &TfrmEdTokenBase::rbTimeClick);
    connect(edDays, &QLineEdit::textChanged, this, [this] { edDaysChange(); });
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(eDate),
                         static_cast<QLineEdit*>(bTime), static_cast<QLineEdit*>(eTime)})
        connect(e, &QLineEdit::textChanged, this, [this] { periodChange(); });
    // These two filters keep FocusState up to date, which decides whether the day count drives the
    // end date or the other way round.
    edDays->installEventFilter(this);
    eDate->installEventFilter(this);
    // Enter on a closed list opens it: passed on to the dialog it would press
    // "Сохранить" before the profile or the status was chosen.
    rights->cbProf->installEventFilter(this);
    cbStatus->installEventFilter(this);
    WhenTokenCodeEntered(edToken, Guarded(edToken, [this](const QString& code) { edTokenChange(code); }));
    // textEdited() comes from typing only, not from setText(), so the flag readerCode() sets
    // survives its own change of the field.
    connect(edToken, &QLineEdit::textEdited, this, [this] { codeFromReader_ = false; });
    connect(ApdComPort1, &TDeskReader::codeRead, this, &TfrmEdTokenBase::readerCode);
    // The shift is fetched when the grid asks for it, so LoadUserShift() may fill DefaultShift
    // after the constructor has run.
    rights->loadUserShift = [this] { return DefaultShift; };
    // Arm and disarm rights go with the pass status that carries them.
    rights->armRightGiven = [this] { SelectComboValue(cbStatus, "2"); };

    ApplyTheme(this);
    QFont bold = RzLabel9->font();
    bold.setBold(true);
    RzLabel9->setFont(bold);
    FillTokenStatusCombo(cbStatus, 1);
    DropBlankZeroRow(cbStatus);
    // Starting on the first row makes chosenStatus() return 0 until a status is picked.
    if (cbStatus->count() > 0)
        cbStatus->setCurrentIndex(0);
    LoadValidityTimes();
    setPeriodEnabled(false);
    if (DM)
        new TFormState(this, &DM->rzIni, "formstate_edtoken1");
}

// The grid is a child widget and is destroyed by the base class, after the member quAccess is
// already gone. It must let go of the data set here or it would hold a dangling pointer.
TfrmEdTokenBase::~TfrmEdTokenBase()
{
    rights->setDataSet(nullptr);
}

// Signals are blocked because each setText() would otherwise run periodChange() while the form is
// still being set up.
void TfrmEdTokenBase::LoadValidityTimes()
{
    const QSignalBlocker b1(bTime), b2(eTime);
    bTime->setText(DM->rzView.readString("edtoken", "bTime", "00:00:00"));
    eTime->setText(DM->rzView.readString("edtoken", "eTime", "00:00:00"));
}

void TfrmEdTokenBase::SaveValidityTimes()
{
    DM->rzView.writeString("edtoken", "bTime", bTime->text());
    DM->rzView.writeString("edtoken", "eTime", eTime->text());
}

// Looks the shift up by UserId, so the owner must be set first, as OpenForEdit() does.
void TfrmEdTokenBase::LoadUserShift()
{
    const TCurrentShift shift = CurrentShift(UserId);
    DefaultShift.exec_id = shift.execId;
    DefaultShift.begin_exec = shift.beginExec;
    DefaultShift.name = shift.name;
}

// Preselects the profile of the owner's department and copies its rights into the grid. Without
// such a profile the grid keeps the default rows. The selection is read back before
// cbProfChange(), because the list may not contain the id.
void TfrmEdTokenBase::ApplyDepartmentProfile()
{
    const QVariant v = DepartmentProfile(UserId);
    if (v.isNull())
        return;
    const QString id = QString::number(v.toInt());
    SelectComboValue(rights->cbProf, id);
    // A profile the operator may not hand out is not in the list: nothing to copy then.
    if (rights->cbProf->currentValue() == id)
        rights->cbProfChange();
}

void TfrmEdTokenBase::setPeriodEnabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(bDate), static_cast<QWidget*>(bTime), static_cast<QWidget*>(eDate),
                       static_cast<QWidget*>(eTime), static_cast<QWidget*>(edDays)})
        w->setEnabled(on);
}

// Puts back the previous value of syncing_ instead of false, so that a call from inside a wider
// silent section does not switch the handlers on too early.
void TfrmEdTokenBase::clearPeriod()
{
    const bool was = syncing_;
    syncing_ = true;
    bDate->clear();
    bTime->clear();
    eDate->clear();
    eTime->clear();
    edDays->clear();
    syncing_ = was;
}

// Sets the button itself, so a call from code has the same effect as a click. The dates are wiped
// as well as disabled, leaving no old period on screen.
void TfrmEdTokenBase::rbAllTimeClick()
{
    {
        const QSignalBlocker b(rbAllTime);
        rbAllTime->setChecked(true);
    }
    clearPeriod();
    setPeriodEnabled(false);
}

// Proposes a period from now to the same time two days later, replacing whatever the fields held.
// All five fields are filled under syncing_, otherwise the first setDate() would start
// recalculating from a half-filled period.
void TfrmEdTokenBase::rbTimeClick()
{
    {
        const QSignalBlocker b(rbTime);
        rbTime->setChecked(true);
    }
    setPeriodEnabled(true);
    const QDateTime now = QDateTime::currentDateTime();
    syncing_ = true;
    bDate->setDate(now.date());
    bTime->setTime(now.time());
    eTime->setTime(now.time());
    eDate->setDate(now.date().addDays(2));
    edDays->setText("2");
    syncing_ = false;
}

// One half of a two-way link: the day count moves the end date. It stands aside while the end date
// has the focus, because then periodChange() is the one writing the day count, and the two would
// overwrite each other.
void TfrmEdTokenBase::edDaysChange()
{
    if (syncing_ || FocusState == TFocusState::EndDate)
        return;
    syncing_ = true;
    SetEndAfterDays(bDate, eDate, edDays->text());
    syncing_ = false;
}

// The other half of the link: the dates give the day count. It stands aside while the day count is
// being edited, and does nothing until both dates are filled in and valid.
void TfrmEdTokenBase::periodChange()
{
    if (syncing_ || FocusState == TFocusState::Days)
        return;
    if (bDate->isBlank() || eDate->isBlank())
        return;
    const QDate begin = bDate->date();
    const QDate end = eDate->date();
    // A date still being typed is left alone.
    if (!begin.isValid() || !end.isValid())
        return;
    const QDate today = QDate::currentDate();
    syncing_ = true;
    // The field is rewritten only when the limit really changed the date, so a date within the
    // range keeps its text and cursor while it is typed.
    if (const QDate b = ClampValidityDate(begin, today); b != begin)
        bDate->setDate(b);
    if (const QDate e = ClampValidityDate(end, today); e != end)
        eDate->setDate(e);
    ShowDaysBetween(bDate, eDate, edDays);
    syncing_ = false;
}

// Serves two purposes: Enter on the profile or status list opens the list and is consumed by
// returning true, and focus changes of the other two watched fields, eDate and edDays, set
// FocusState. Those focus events are passed on, since the fields need them too.
bool TfrmEdTokenBase::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == rights->cbProf || watched == cbStatus) {
        if (IsEnterPress(e)) {
            static_cast<QComboBox*>(watched)->showPopup();
            return true;
        }
        return QDialog::eventFilter(watched, e);
    }
    // Past the check above only eDate and edDays are left, so a field that is not eDate is the day
    // count. Watching a further widget here would make it count as edDays.
    if (e->type() == QEvent::FocusIn)
        FocusState = watched == eDate ? TFocusState::EndDate : TFocusState::Days;
    else if (e->type() == QEvent::FocusOut)
        FocusState = TFocusState::Neither;
    return QDialog::eventFilter(watched, e);
}

// Starts a load only for a code that is not shown yet. After a failed load TokenId is 0, so
// entering the same code again retries it.
void TfrmEdTokenBase::edTokenChange(const QString& code)
{
    // The code shown for the token loaded is that token already.
    if (syncing_ || EditMode || (TokenId != 0 && code == loadedCode_))
        return;
    LoadToken(code);
}

void TfrmEdTokenBase::readerCode(const QString& code)
{
    // The code of the token being edited is fixed: a card presented by
    // mistake must not load another token.
    if (!edToken->isEnabled() || EditMode)
        return;
    // Set before setText(), because the load that follows reads the flag: LoadToken() warns about
    // the check byte only for a code that was typed.
    codeFromReader_ = true;
    edToken->setText(code);
}

// Reads the stored row and its holder and shows them. When the token no longer exists it returns
// false before touching any field or member.
bool TfrmEdTokenBase::loadRow(int tokenId)
{
    const std::optional<TStoredToken> stored = ReadStoredToken(tokenId);
    if (!stored)
        return false;
    NewToken = false;
    // Kept for bbSaveClick(), which compares the holder with UserId to decide whether to ask about
    // a reassignment. A token without an owner gets an empty holder.
    LoadedHolder = stored->userId > 0 ? TokenOwner(tokenId) : TTokenOwner{};
    if (ownerFollowsToken() && LoadedHolder.userId != UserId) {
        // Whoever holds the token now is whom the save leaves it with.
        UserId = LoadedHolder.userId;
        UserName = LoadedHolder.fullName;
    }
    showRow(tokenId, *stored);
    return true;
}

// Fills the form from a stored token or from the provisional row of a new card. TokenId and
// loadedCode_ are set before the code field, and syncing_ is on, so showing the code does not
// start another load of it.
void TfrmEdTokenBase::showRow(int tokenId, const TStoredToken& token)
{
    LoadedRow = token.row;
    const QString code = token.code;
    const QString notes = token.notes;
    const int profileId = token.profileId;
    const bool temporary = token.temporary;
    const int statusId = token.statusId;

    syncing_ = true;
    TokenId = tokenId;
    loadedCode_ = code;
    edToken->setText(code);
    edNotes->setText(notes);
    FillProfileCombo(rights->cbProf, profileId);
    DropBlankZeroRow(rights->cbProf);
    // Profile -1 stands for individual rights and is shown by the check box; chosenProfile() turns
    // the check box back into -1.
    rights->chbInd->setChecked(profileId == -1);
    {
        const QSignalBlocker b1(rbTime), b2(rbAllTime);
        (temporary ? rbTime : rbAllTime)->setChecked(true);
    }
    FillTokenStatusCombo(cbStatus, statusId);
    DropBlankZeroRow(cbStatus);
    // The period is kept exactly as stored, apart from the fields, so that the save can tell
    // whether it was changed.
    LoadedBegin = token.begin;
    LoadedEnd = token.end;
    syncing_ = false;
    setPeriodEnabled(temporary);
    clearPeriod();
    // A temporary token without an end leaves the fields blank, and one without a beginning shows
    // only its end. The day count is the plain difference of the dates: from the 1st to the 11th
    // gives 10.
    if (temporary && LoadedEnd.isValid()) {
        syncing_ = true;
        if (LoadedBegin.isValid()) {
            bDate->setDate(LoadedBegin.date());
            bTime->setTime(LoadedBegin.time());
            edDays->setText(QString::number(LoadedBegin.date().daysTo(LoadedEnd.date())));
        }
        eDate->setDate(LoadedEnd.date());
        eTime->setTime(LoadedEnd.time());
        syncing_ = false;
    }
}

// Fills the grid with the token's stored rights, or with default rows when it has none. TokenId
// and NewToken must be set before the call, as both decide what is read. The grid is detached
// first, so it never looks at a data set that is being closed and given another query.
void TfrmEdTokenBase::loadRights(const QString& code, bool chosenProfile)
{
    rights->setDataSet(nullptr);
    quAccess->close();
    // Read before the grid: a right changed elsewhere in between can only
    // refuse the save, never slip past it.
    LoadedRights = NewToken ? dbkit::DetailSnapshot() : ReadTokenRights(TokenId);
    if (TokenHasRights(TokenId)) {
        quAccess->setSelectSql(TokenRightsSql(layout_, TokenId, code));
        quAccess->open();
        rights->setDataSet(quAccess.get());
    } else {
        quAccess->setSelectSql(EmptyRightsRowsSql(layout_, false));
        quAccess->open();
        AddDefaultRightsRows(*quAccess, layout_, "token_id", TokenId);
        rights->setDataSet(quAccess.get());
        // A profile picked before the card was read is already selected by showRow() and only
        // needs copying into the grid. In the other case, which includes a stored token without
        // rights, the department's profile is applied.
        if (chosenProfile)
            rights->cbProfChange();
        else
            ApplyDepartmentProfile();
    }
    quAccess->first();
}

void TfrmEdTokenBase::LoadToken(const QString& code)
{
    const bool ok = RunSave(
        this,
        [&] {
            // An id of 0 means the code is unknown and falls through to the new card below. If the
            // token vanishes between the two reads, loadRow() fails and the form stays as it was.
            if (const int id = TokenIdByCode(code)) {
                if (loadRow(id))
                    loadRights(code);
                return;
            }
            // A card the system has not met yet is added by the save, in its
            // transaction: a cancelled or failed issue leaves no token behind.
            // Its rights are edited under the id it will have.
            const int id = int(DM->IBDB.genId("token_id_gen"));
            // The id above is taken on each load of an unknown code, so a card that is never saved
            // leaves a gap in the numbering.
            TStoredToken fresh;
            fresh.code = code;
            // The status and profile chosen before the card was read are
            // the new card's: the card has none of its own to show instead.
            fresh.statusId = chosenStatus();
            fresh.profileId = chosenProfile();
            showRow(id, fresh);
            // Must come before loadRights(), which gives a new card an empty snapshot instead of
            // reading stored rights for an id that is not in the table.
            NewToken = true;
            LoadedHolder = {};
            loadRights(code, fresh.profileId > 0);
        },
        "Не удается прочитать жетон.");
    // Half a load is no token to save.
    if (!ok) {
        // With TokenId 0 and no loaded code, bbSaveClick() tries the load again instead of saving
        // a partly filled form.
        TokenId = 0;
        NewToken = false;
        loadedCode_.clear();
        return;
    }
    if (NewToken && !codeFromReader_)
        WarnIfCheckByteWrong(code);
}

// Returns false both when the token is missing and when reading it failed; in the second case
// RunSave() itself reports false.
bool TfrmEdTokenBase::LoadTokenById(int tokenId)
{
    bool found = false;
    const bool ok = RunSave(
        this,
        [&] {
            found = loadRow(tokenId);
            if (found)
                loadRights(loadedCode_);
        },
        "Не удается прочитать жетон.");
    return ok && found;
}

void TfrmEdTokenBase::ReloadToken()
{
    // The grid's pending edits belong to the values that were refused, so they are dropped before
    // the rows are read again.
    quAccess->cancelUpdates();
    if (loadRow(TokenId))
        loadRights(loadedCode_);
}

// The order matters: UserId is needed by LoadUserShift(), and EditMode must be on before the load
// so that filling the code field is not taken for a new code. In an editor that follows the
// token's owner, loadRow() then replaces userId and userName with the actual holder.
bool TfrmEdTokenBase::OpenForEdit(int tokenId, int userId, const QString& userName)
{
    // Token 0 stands for "no token" and is nobody's to edit.
    if (tokenId <= 0)
        return false;
    TokenId = tokenId;
    UserId = userId;
    LoadUserShift();
    UserName = userName;
    EditMode = true;
    edToken->setEnabled(false);
    ApdComPort1->setAccepting(false);
    return LoadTokenById(tokenId);
}

void TfrmEdTokenBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can be shown more than once, for example after being hidden; the focus and the
    // reader are set up the first time only.
    if (!activated_) {
        activated_ = true;
        // After the window is on screen, so that a message about the reader
        // stands in front of it.
        QTimer::singleShot(0, this, &TfrmEdTokenBase::FormActivate);
    }
}

void TfrmEdTokenBase::FormActivate()
{
    activated_ = true;
    // The code field is disabled when an existing token is edited, so the focus goes to the
    // profile instead.
    if (edToken->isEnabled())
        edToken->setFocus();
    else
        rights->cbProf->setFocus();
    if (!EditMode && !rbTime->isChecked()) {
        const bool was = syncing_;
        syncing_ = true;
        bDate->setDate(QDate::currentDate());
        syncing_ = was;
    }
    OpenEditorReader(ApdComPort1);
}

// Row 0 is the blank "none" row, so its value is not read and the result is 0.
int TfrmEdTokenBase::chosenStatus() const
{
    return cbStatus->currentIndex() > 0 ? cbStatus->currentId() : 0;
}

// Individual rights win over the list: with the box checked the result is -1 whatever profile is
// selected.
int TfrmEdTokenBase::chosenProfile() const
{
    if (rights->chbInd->isChecked())
        return -1;
    return rights->cbProf->currentIndex() > 0 ? rights->cbProf->currentId() : 0;
}

// Ignores its argument: the flag is "Y" exactly when the open rights grid holds edits not yet
// saved. It has to be asked before commitUpdates().
QString TfrmEdTokenBase::tokenFlag(bool) const
{
    return quAccess->isOpen() && quAccess->hasPendingUpdates() ? "Y" : "N";
}

// Stops at the first failed check. On success `code` is the code to save, which can differ from
// the typed text because TokenCodeFromInput() converts it.
bool TfrmEdTokenBase::checkInput(QString& code)
{
    const QString text = edToken->text().trimmed();
    if (text.isEmpty()) {
        RefuseInput("Ввод параметров: не указан код жетона", "Не указан код жетона!", edToken);
        return false;
    }
    if (cbStatus->currentIndex() < 0) {
        RefuseInput("Ввод параметров: не указан статус жетона", "Не указан статус жетона!", cbStatus);
        return false;
    }
    // The code of a token already stored is the token's, whatever it holds.
    const bool stored = TokenId != 0 && !NewToken && text == loadedCode_.trimmed();
    code = stored ? loadedCode_ : TokenCodeFromInput(text);
    if (code.isEmpty()) {
        RefuseInput("Неверный код жетона" + text, "Неверный код жетона!", edToken);
        return false;
    }
    if (!rbTime->isChecked())
        return true;
    return CheckValidityPeriod(bDate, bTime, eDate, eTime, true);
}

// Works in stages: check the input, make sure the loaded token is the one in the code field, ask
// before taking a card from another holder, save, then log and close. Each early return leaves the
// dialog open.
void TfrmEdTokenBase::bbSaveClick()
{
    QString code;
    if (!checkInput(code))
        return;
    // A new card that another workstation added meanwhile is that token.
    if (!EditMode && NewToken && code == loadedCode_) {
        bool added = false;
        if (!RunSave(this, [&] { added = TokenIdByCode(code) != 0; }, "Не удается прочитать жетон."))
            return;
        // Forgetting the loaded code makes the condition below true, so LoadToken() runs again and
        // finds the stored token in place of the new card.
        if (added)
            loadedCode_.clear();
    }
    // The code typed last is the token saved, even when loading it failed
    // before.
    if (!EditMode && (TokenId == 0 || code != loadedCode_)) {
        LoadToken(code);
        // LoadToken() returns nothing, so success is recognised by its traces: a nonzero TokenId
        // and a loaded code equal to the requested one.
        if (TokenId == 0 || code != loadedCode_)
            return;
    }
    // A token without a profile holds rights of its own.
    ProfileId = chosenProfile();
    if (ProfileId == 0)
        ProfileId = -1;

    // A card somebody else holds is never taken from him unasked, whether it
    // was his when the editor opened or it was read again after he got it
    // (a holder changed since the last read refuses the save below).
    if (!NewToken && TokenId != 0 && LoadedHolder.userId > 0 && LoadedHolder.userId != UserId &&
        !AskYesNo("Жетон назначен пользователю " + LoadedHolder.surname + ". Переназначить жетон?"))
        return;

    TTokenRow row;
    row.tokenId = TokenId;
    row.code = code;
    row.notes = edNotes->text();
    row.statusId = chosenStatus();
    row.userId = UserId;
    row.profileId = ProfileId;
    row.temporary = rbTime->isChecked();
    // For a permanent token both moments stay null. Turning a token with a stored period into a
    // permanent one therefore counts as a changed period below and marks all controllers.
    if (row.temporary) {
        row.begin = FieldsDateTime(bDate, bTime);
        row.end = FieldsDateTime(eDate, eTime);
    }
    row.flag = tokenFlag(row.temporary);
    // A changed period, either way, is written into every controller again,
    // as is everything when the operator asks for it.
    const bool periodChanged = row.begin != LoadedBegin || row.end != LoadedEnd;
    const bool markAll = chbAllCtrl->isChecked() || periodChanged;

    // Keeps a second click from starting another save while this one runs. The button is enabled
    // again before the result is tested, so a failed save can be repeated.
    bbSave->setEnabled(false);
    const bool ok = RunRowSave(
        this,
        [&] {
            // The snapshots go along with the new values so that the save can be refused when the
            // stored data changed since loading; ReloadToken() is passed as the step that brings
            // in the current values.
            SaveToken({.row = row,
                       .isNew = NewToken,
                       .loaded = &LoadedRow,
                       .loadedRights = &LoadedRights,
                       .rights = *quAccess,
                       .layout = layout_,
                       .markAll = markAll});
        },
        "Не удается запрограммировать доступ. ", [this] { ReloadToken(); });
    bbSave->setEnabled(true);
    if (!ok)
        return;
    // Reached only after a successful save. Clearing the pending edits earlier would make
    // tokenFlag() give "N" on a repeated attempt.
    quAccess->commitUpdates();
    NewToken = false;
    LoadedBegin = row.begin;
    LoadedEnd = row.end;
    AddOperLog(olAction,
               "Жетон " + code + " назначен " + UserName + ". Профиль: " + rights->cbProf->currentText() + ". С " +
                   bDate->text() + " по " + eDate->text(),
               WorkstationName);
    // Must be set before accept(): it is the result ShowEdTokenForm() returns after the dialog has
    // closed.
    Saved = true;
    accept();
}

void TfrmEdTokenBase::bbCancelClick()
{
    reject();
}

// Drops the pending grid edits and rolls back a write transaction left active. Exceptions are
// swallowed so that a failed undo, for instance on a lost connection, cannot keep the dialog from
// closing.
void TfrmEdTokenBase::reject()
{
    if (!Saved) {
        try {
            quAccess->cancelUpdates();
            if (DM->trWrite.isActive())
                DM->trWrite.rollback();
        } catch (...) {
        }
    }
    QDialog::reject();
}

// QDialog sends both accept() and reject() through here, so the clean-up runs however the dialog
// ends.
void TfrmEdTokenBase::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Runs once, guarded by closed_. The grid is detached before its data set closes, and the reader
// is closed so that it stops delivering codes. The times in the fields are stored for the next
// editor after a cancel as well as after a save.
void TfrmEdTokenBase::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    rights->setDataSet(nullptr);
    quAccess->close();
    ApdComPort1->close();
    SaveValidityTimes();
}

TfrmEdTokenNEw::TfrmEdTokenNEw(QWidget* parent) : TfrmEdTokenBase(TRightsLayout::ZoneColumn, parent)
{
    setObjectName("frmEdTokenNEw");
    resize(1000, 680);
}

// Makes loadRow() take over the current holder as UserId, so the save keeps the token with him and
// the reassignment question does not come up.
bool TfrmEdTokenNEw::ownerFollowsToken() const
{
    return true;
}

// Resets the global pointer so that the next ShowEdTokenForm() builds a new editor instead of
// using a deleted one. The comparison protects the pointer when another instance is destroyed.
TfrmEdTokenNEw::~TfrmEdTokenNEw()
{
    if (frmEdTokenNEw == this)
        frmEdTokenNEw = nullptr;
}

// Takes ownership of the global editor, creating it if needed, and destroys it on return. A
// missing token gives false without showing the dialog; otherwise the result tells whether the
// token was saved.
bool ShowEdTokenForm(int TokenId, int UserId, const QString& UserName)
{
    std::unique_ptr<TfrmEdTokenNEw> f(frmEdTokenNEw ? frmEdTokenNEw
                                                    : frmEdTokenNEw = new TfrmEdTokenNEw(QApplication::activeWindow()));
    if (!f->OpenForEdit(TokenId, UserId, UserName))
        return false;
    RunModal(f.get());
    return f->Saved;
}
