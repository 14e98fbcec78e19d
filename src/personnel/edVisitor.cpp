/*
 * Runs the modal editor that adds or changes a visitor together with one pass. The two show
 * functions own the dialog, load a blank or stored visitor and return Saved. A code typed or read
 * from a card reaches LookupToken through the change handlers of edToken, and a stored token then
 * fills profile, room and period. Saving checks the input, asks its questions, and hands the
 * values with the expected row states to SaveVisitor; the members and the log follow after that
 * succeeds. syncing_ and DateFieldMode decide which of the end date and the day count follows the
 * other.
 */
#include "edVisitor.h"
#include "PeriodFields.h"
#include "editrows.h"
#include "globalex.h"
#include "tokeninput.h"
#include "usersave.h"
#include "visitorsave.h"

#include "ModalRunner.h"
#include "ed_token.h"
#include "tokens.h"

#include "ComboValues.h"
#include "DateField.h"
#include "FormState.h"
#include "Icons.h"
#include "MessageBox.h"
#include "TimeEdit.h"
#include "commandqueue.h"
#include "deskreader.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "rights.h"
#include "saveruns.h"
#include "lookups.h"
#include "mdi.h"
#include "peoplelist.h"
#include "peoplesave.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"
#include "tokenrowsdata.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Points at the dialog while it exists. A show function holds it in a unique_ptr, and the
// destructor sets the pointer back to null.
TfmEdVisitor* fmEdVisitor = nullptr;

// Builds the widgets first and connects the signals last. NewVisitor and EditVisitor run after
// this, so values they put into the fields already pass through the handlers connected here.
TfmEdVisitor::TfmEdVisitor(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdVisitor");
    setWindowTitle("Быстрое добавление посетителя");
    setWindowIcon(ThemeIcon("contact-new"));
    auto* lay = new QVBoxLayout(this);

    auto* person = new QGroupBox("Посетитель", this);
    auto* personForm = new QFormLayout(person);
    edFam = NewColumnEdit(person, "edFam", "users", "user_fam", 50);
    edName = NewColumnEdit(person, "edName", "users", "user_name", 30);
    edSName = NewColumnEdit(person, "edSName", "users", "user_sname", 30);
    cbFirm = new TComboValues(person);
    cbFirm->setObjectName("cbFirm");
    cbDep = new TComboValues(person);
    cbDep->setObjectName("cbDep");
    edNote = NewColumnEdit(person, "edNote", "users", "notes", 100);
    edPassport = NewColumnEdit(person, "edPassport", "users", "passport", 50);
    personForm->addRow("Фамилия:", edFam);
    personForm->addRow("Имя:", edName);
    personForm->addRow("Отчество:", edSName);
    personForm->addRow("Фирма:", cbFirm);
    personForm->addRow("Подразделение:", cbDep);
    personForm->addRow("Цель визита", edNote);
    personForm->addRow("Паспорт", edPassport);
    lay->addWidget(person);

    auto* pass = new QGroupBox("Пропуск", this);
    auto* passForm = new QFormLayout(pass);
    cbProf = new TComboValues(pass);
    cbProf->setObjectName("cbProf");
    edToken = new QLineEdit(pass);
    edToken->setObjectName("edToken");
    LimitToColumn(edToken, "tokens", "token_code_number");
    TokenCodeInput(edToken);
    passForm->addRow("Профиль доступа:", cbProf);
    passForm->addRow("Код жетона:", edToken);

    auto* period = new QHBoxLayout;
    AddPeriodRow(pass, period, "с", bDate, bTime, eDate, eTime);
    edDays = AddPeriodDays(pass, period);
    // At most five digits can be typed, which is also what the width below is measured for. Zero
    // is allowed: LookupToken shows it for a pass that starts and ends on the same date.
    edDays->setValidator(new QIntValidator(0, 99999, edDays));
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(eDate)})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance("00.00.00000") + 30);
    for (QLineEdit* e : {static_cast<QLineEdit*>(bTime), static_cast<QLineEdit*>(eTime)})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance("00:00:00") + 20);
    edDays->setFixedWidth(edDays->fontMetrics().horizontalAdvance("00000") + 16);
    period->addStretch();
    passForm->addRow("Период действия жетона:", period);

    auto* oneTime = new QHBoxLayout;
    chbOneTime = new QCheckBox("разовый", pass);
    chbOneTime->setObjectName("chbOneTime");
    cbZones = new TComboValues(pass);
    cbZones->setObjectName("cbZones");
    oneTime->addWidget(chbOneTime);
    oneTime->addSpacing(12);
    oneTime->addWidget(new QLabel("Помещение:", pass));
    oneTime->addWidget(cbZones, 1);
    passForm->addRow(oneTime);
    chbZayav = new QCheckBox("заявка на выдачу пропуска", pass);
    chbZayav->setObjectName("chbZayav");
    passForm->addRow(chbZayav);
    lay->addWidget(pass);
    lay->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbSave = new QPushButton(ThemeIcon("document-save"), "Сохранить", this);
    bbSave->setObjectName("bbSave");
    bbCancel = new QPushButton(ThemeIcon("dialog-cancel"), "Отмена", this);
    bbCancel->setObjectName("bbCancel");
    for (QPushButton* b : {bbSave, bbCancel}) {
        // Without this a QDialog would press one of these buttons when Enter is hit in a field,
        // and could save or close a half-filled form.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);

    ApdComPort1 = new TDeskReader(this);
    ApdComPort1->setObjectName("ApdComPort1");

    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfmEdVisitor::bbSaveClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmEdVisitor::bbCancelClick);
    WhenTokenCodeEntered(edToken, Guarded(edToken, [this](const QString& code) { edTokenChange(code); }));
    // A pass stored before codes were checked is still looked up by its 16
    // characters as they stand.
    ConnectGuarded(edToken, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().size() == 16 && TokenCodeFromInput(text).isEmpty())
            LookupToken();
    });
    connect(edDays, &QLineEdit::textChanged, this, &TfmEdVisitor::edDaysChange);
    connect(bDate, &QLineEdit::textChanged, this, &TfmEdVisitor::bDateChange);
    connect(eDate, &QLineEdit::textChanged, this, &TfmEdVisitor::bDateChange);
    ConnectGuarded(cbFirm, qOverload<int>(&QComboBox::activated), this, &TfmEdVisitor::cbFirmChange);
    // The code goes into the field (its change handler looks it up); after
    // every chunk the pass fields follow whatever the field holds then.
    connect(ApdComPort1, &TDeskReader::codeRead, this, [this](const QString& code) {
        // Set before setText, because the change handlers run inside that call and edTokenChange
        // reads the flag there.
        codeFromReader_ = true;
        edToken->setText(code);
    });
    // textEdited comes from typing and not from setText, so the flag stays set after a card is
    // read until the operator changes the code by hand.
    connect(edToken, &QLineEdit::textEdited, this, [this] { codeFromReader_ = false; });
    ConnectGuarded(ApdComPort1, &TDeskReader::chunkProcessed, this, [this] {
        // Only a whole code: the first digits of a card form typed meanwhile
        // are no card.
        const QString text = edToken->text();
        if (text.trimmed().size() == 16 || !TokenCodeWhenComplete(text).isEmpty())
            LookupToken();
    });
    // These two fields report their focus to eventFilter, which keeps DateFieldMode.
    edDays->installEventFilter(this);
    eDate->installEventFilter(this);

    ApplyTheme(this);
    if (DM)
        new TFormState(this, &DM->rzIni, "formstate_edvisitor");
    resize(660, 480);
}

TfmEdVisitor::~TfmEdVisitor()
{
    // Compared first, so that freeing one dialog can't clear a pointer that already names another.
    if (fmEdVisitor == this)
        fmEdVisitor = nullptr;
}

void TfmEdVisitor::loadVisitTimes()
{
    // A settings file that cannot be read leaves the day's start.
    QString b = "00:00:00", e = "00:00:00";
    // Both times are reset when either read throws. If bTime was read as 08:00:00 and eTime then
    // fails, the pair still becomes midnight to midnight and not a mix of stored and default
    // values.
    try {
        b = DM->rzView.readString("edvisitor", "bTime", "00:00:00");
        e = DM->rzView.readString("edvisitor", "eTime", "00:00:00");
    } catch (...) {
        b = e = "00:00:00";
    }
    bTime->setTime(TTimeEdit::parse(b, TTimeEdit::Precision::Seconds));
    eTime->setTime(TTimeEdit::parse(e, TTimeEdit::Precision::Seconds));
    // A stored text that parses to no time would leave the field blank and the period unfinished,
    // so midnight is written as plain text instead.
    if (bTime->isBlank())
        bTime->setText("0:00:00");
    if (eTime->isBlank())
        eTime->setText("0:00:00");
}

void TfmEdVisitor::defaultPeriod()
{
    bDate->setDate(QDate::currentDate());
    edDays->setText("2");
    // The days field may already hold "2": the end follows the start anyway.
    const bool was = syncing_;
    // Keeps bDateChange from recounting the days while the end date is set. The former value is
    // put back, not false, so a caller that already holds the flag keeps it.
    syncing_ = true;
    eDate->setDate(QDate::currentDate().addDays(2));
    syncing_ = was;
    loadVisitTimes();
}

// Prepares the form for a visitor without an id. No firm is chosen yet, so the department list
// stays empty until cbFirmChange fills it.
void TfmEdVisitor::NewVisitor()
{
    setWindowTitle("Добавление посетителя");
    edToken->clear();
    IsEdit = false;
    Saved = false;
    UserId = 0;
    TokenId = 0;
    OldTokenCode.clear();
    FillProfileCombo(cbProf, 0);
    FillZoneCombo(cbZones, 0);
    FillFirmCombo(cbFirm, -1);
    cbDep->clearValues();
    defaultPeriod();
}

// Serves both the first load and the reload after a refused save. TokenId and OldTokenCode are
// cleared up front because LoadVisitor sets them only for a visitor who holds a pass; a stale id
// would make the next save treat a token as still his.
void TfmEdVisitor::EditVisitor(int userId)
{
    setWindowTitle("Редактирование посетителя");
    IsEdit = true;
    Saved = false;
    UserId = userId;
    TokenId = 0;
    OldTokenCode.clear();
    // A pass request is a mark of a new visitor only.
    chbZayav->setEnabled(false);
    FillProfileCombo(cbProf, 0);
    FillZoneCombo(cbZones, 0);
    LoadVisitor();
}

void TfmEdVisitor::LoadVisitor()
{
    const TStoredVisitor v = ReadVisitor(UserId);
    // The two snapshots go back into the save unchanged and tell it what the rows looked like when
    // the operator began. They have to be replaced on every load, or a save after a reload would
    // be compared with outdated rows.
    LoadedRow = v.row;
    LoadedPass = v.pass;
    edFam->setText(v.fam);
    edName->setText(v.name);
    edSName->setText(v.sname);
    edNote->setText(v.notes);
    edPassport->setText(v.passport);
    FillFirmCombo(cbFirm, v.firmId);
    FillDepCombo(cbDep, v.firmId, v.depId);
    // A visitor without a pass gets the default period, and TokenId stays 0, which bbSaveClick
    // takes as no old token to withdraw.
    if (v.tokenId == 0) {
        defaultPeriod();
        return;
    }
    TokenId = v.tokenId;
    OldTokenCode = v.code;
    bDate->setDate(v.begin.date());
    eDate->setDate(v.end.date());
    // Comes last because the change handlers look the token up at once. That lookup supplies the
    // profile, the room, the one-time mark and the times of day; the lines above set just the
    // dates.
    edToken->setText(v.code);
}

// A new visitor has no stored row to read, so his typed name, firm and notes stay, and only the
// pass fields are taken again from the token in the code field.
void TfmEdVisitor::ReloadVisitor()
{
    if (IsEdit)
        EditVisitor(UserId);
    else
        LookupToken();
}

// Fills the pass fields from the stored token that matches the code. Until such a token is found
// nothing on the form is changed, so an unknown or half-typed code leaves the operator's profile
// and period alone.
bool TfmEdVisitor::LookupToken()
{
    // A code of 16 characters is looked up as it stands (a pass issued before
    // codes were checked still shows its period); the card form as its code.
    const QString text = edToken->text().trimmed();
    const QString code = text.size() == 16 ? text : TokenCodeFromInput(text);
    if (code.isEmpty())
        return false;
    const std::optional<TTokenPassView> token = ReadTokenPass(code);
    if (!token)
        return false;
    const int profileId = token->profileId;
    const bool oneTime = token->oneTime;
    const int zoneId = token->zoneId;
    const QVariant beg = token->begin;
    const QVariant end = token->end;
    // A token without a profile keeps the profile already chosen; the one-time mark and the room
    // are taken over in either case.
    if (profileId > 0)
        SelectComboValue(cbProf, QString::number(profileId));
    chbOneTime->setChecked(oneTime);
    SelectComboValue(cbZones, QString::number(zoneId));
    // A token with no start date has no period to show, so the form offers the default one. The
    // code still counts as found, which keeps edTokenChange from warning about it.
    if (beg.isNull()) {
        defaultPeriod();
        return true;
    }
    const QDateTime b = beg.toDateTime(), e = end.toDateTime();
    // The dates and the day count are written together from one stored period. Without the flag
    // each setter would trigger edDaysChange or bDateChange, which would recalculate from a
    // half-updated pair.
    const bool was = syncing_;
    syncing_ = true;
    bDate->setDate(b.date());
    bTime->setTime(b.time());
    eDate->setDate(e.date());
    eTime->setTime(e.time());
    // A pass from the 10th to the 15th shows 5. The times of day don't count, since only the dates
    // are compared; without a valid end the field is emptied.
    edDays->setText(e.isValid() ? QString::number(b.date().daysTo(e.date())) : QString());
    syncing_ = was;
    return true;
}

// The check byte is questioned only for a code that is not stored and was typed by hand. A stored
// token is accepted as it is, and a code from the reader can't hold a typing mistake.
void TfmEdVisitor::edTokenChange(const QString& code)
{
    if (!LookupToken() && !codeFromReader_)
        WarnIfCheckByteWrong(code);
}

// Moves the end date after the day count changes. It stands back while the end date has the focus
// (mode 1), since the count is then the derived value; in modes 0 and -1 it goes on.
void TfmEdVisitor::edDaysChange()
{
    if (syncing_ || DateFieldMode == 1)
        return;
    syncing_ = true;
    SetEndAfterDays(bDate, eDate, edDays->text());
    syncing_ = false;
}

// The counterpart of edDaysChange, called for both dates: it recounts the days unless mode is 0,
// where the day count leads. So with the focus in neither field, a changed start date alters the
// count and leaves the end date.
void TfmEdVisitor::bDateChange()
{
    if (syncing_ || DateFieldMode == 0)
        return;
    syncing_ = true;
    ShowDaysBetween(bDate, eDate, edDays);
    syncing_ = false;
}

// Connected to activated, which Qt emits for the operator's choice and not for changes made in
// code. LoadVisitor can therefore fill the firm and then the stored department without this
// handler discarding it.
void TfmEdVisitor::cbFirmChange()
{
    const int firmId = ChosenComboId(cbFirm);
    if (firmId == 0) {
        cbDep->clearValues();
        return;
    }
    FillDepCombo(cbDep, firmId, -1);
}

// On a move from the days to the end date, Qt sends FocusOut before FocusIn, so the mode goes 0,
// -1, 1 and ends on the field that has the focus. The event is passed on, as the fields need it
// themselves.
bool TfmEdVisitor::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn && (watched == eDate || watched == edDays))
        DateFieldMode = watched == eDate ? 1 : 0;
    else if (e->type() == QEvent::FocusOut && (watched == eDate || watched == edDays))
        DateFieldMode = -1;
    return QDialog::eventFilter(watched, e);
}

void TfmEdVisitor::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Showing the dialog again must not open the reader a second time. The timer is tied to this
    // object, so a dialog freed before the event loop runs drops the call.
    if (!activated_) {
        activated_ = true;
        // After the window is on screen, so that a message about the reader
        // stands in front of it.
        QTimer::singleShot(0, this, &TfmEdVisitor::FormActivate);
    }
}

void TfmEdVisitor::FormActivate()
{
    activated_ = true;
    // The keyboard layout is the desktop's business here; the surname field
    // simply takes the focus.
    edFam->setFocus();
    edDaysChange();
    OpenEditorReader(ApdComPort1);
}

QString TfmEdVisitor::FullName() const
{
    return edFam->text() + " " + edName->text() + " " + edSName->text();
}

// Takes the firm and department from the form at the moment of the call. SaveVisitor gets it
// through save.personText because the id of a new visitor isn't known before the save.
QString TfmEdVisitor::PersonLogText(int userId) const
{
    return "id=" + QString::number(userId) + " \"" + FullName() + "\", ф.=\"" + cbFirm->currentText() +
           "\" отд.=\"" + cbDep->currentText() + "\"";
}

// Runs the cheap field checks first and asks about a missing code before judging the pass. False
// means the save must stop; the operator has then been told why or has answered No himself.
bool TfmEdVisitor::checkInput(QString& code)
{
    if (edFam->text().isEmpty()) {
        RefuseInput("Быстрое занесение жетона. Ввод параметров: не указана фамилия", "Не указана фамилия!", edFam);
        return false;
    }
    // An operator limited to firms must name a firm, and one limited to departments a department.
    // Other levels may save a visitor without either.
    if (CurLevelDep == "F" && ChosenComboId(cbFirm) == 0) {
        RefuseInput({}, "Необходимо указать фирму", cbFirm);
        return false;
    }
    if (CurLevelDep == "D" && ChosenComboId(cbDep) == 0) {
        RefuseInput({}, "Необходимо указать подразделение", cbDep);
        return false;
    }
    const QString typed = edToken->text().trimmed();
    if (typed.isEmpty()) {
        AddOperLog(olOperError, "Ввод параметров: не указан код жетона", WorkstationName);
        // The pass the visitor holds goes with the save, or stays free when
        // its history names it: the question says which.
        TTokenWithdrawal plan;
        // With no pass held the plan stays empty and the question is the short one. If the plan
        // can't be read the save stops here, because the operator couldn't be told what happens to
        // the token.
        if (TokenId != 0 &&
            !RunGuarded(this, [&] { plan = PlanTokenWithdrawal({TokenId}); }, "Не удается сохранить посетителя!"))
            return false;
        if (!AskYesNo(WithTokenFate("Не указан код жетона.", plan, " ") + " Продолжить?"))
            return false;
    }
    // An unfinished period is the save's to refuse; a reversed one is refused here.
    QDateTime start, end;
    // Placed before the return for an empty code, so a reversed period is refused even for a
    // visitor saved without a pass.
    if (PeriodOf({bDate, bTime, eDate, eTime}, start, end, true) == TPeriodFault::Reversed) {
        RefuseInput({}, ReversedPeriodText, nullptr);
        return false;
    }
    code.clear();
    // Room, profile and validity describe the pass alone, so without a code they are not checked.
    if (typed.isEmpty())
        return true;
    // Sixteen hex digits or the card form: anything else would create a token
    // nobody can present. The pass's own stored code is never judged again.
    code = typed == OldTokenCode.trimmed() ? OldTokenCode : TokenCodeFromInput(typed);
    if (code.isEmpty()) {
        RefuseInput("Неверный код жетона", "Неверный код жетона!", edToken);
        return false;
    }
    if (chbOneTime->isChecked() && (cbZones->currentIndex() < 0 || cbZones->currentId() <= 0)) {
        RefuseInput({}, "Не указано помещение для  контроля однократного доступа!", cbZones);
        return false;
    }
    if (cbProf->currentIndex() <= 0 || cbProf->currentId() <= 0) {
        RefuseInput({}, "Не указан профиль доступа!", edFam);
        return false;
    }
    return CheckValidityPeriod(bDate, bTime, eDate, eTime, false);
}

// Works in a fixed order: rights, input, questions to the operator, one write, then members and
// log. Each early return before the write leaves the database and the members unchanged.
void TfmEdVisitor::bbSaveClick()
{
    // The save adds or changes a visitor of the visitor list: its right is
    // read again now, whatever opened the editor.
    const TFuncRights rights = ReadFormRights("fmVisitors");
    if (!ActionGranted(IsEdit ? rights.Update() : rights.Insert()))
        return;
    QString code;
    if (!checkInput(code))
        return;

    const QString failHeadline = "Не удается сохранить посетителя!";
    if (!IsEdit) {
        // A return inside the lambda can't leave bbSaveClick, so the answer travels in this flag.
        // RunSave returning false means the query failed; go being false means the operator said
        // No.
        bool go = true;
        if (!RunSave(this, [&] {
                if (PersonNameTaken(edFam->text(), edName->text(), edSName->text()) &&
                    !AskYesNo("Пользователь с таким ФИО уже существует. Все равно сохранить?"))
                    go = false;
            }, failHeadline))
            return;
        if (!go)
            return;
    }

    // The pass's token, and who holds it now. Asked before anything is
    // written, so that "No" leaves the database exactly as it was. A card
    // the system has not met yet is added by the save itself (id 0 here).
    int newTokenId = 0;
    TTokenOwner holder;
    if (!code.isEmpty()) {
        if (!RunSave(this, [&] {
                newTokenId = TokenIdByCode(code);
                if (newTokenId)
                    holder = TokenOwner(newTokenId);
            }, failHeadline))
            return;
        // No question is asked when the token is free or already belongs to this visitor.
        if (holder.userId > 0 && holder.userId != UserId &&
            !AskYesNo("Жетон назначен пользователю " + holder.surname + ". Переназначить жетон?"))
            return;
    }
    const bool takenFromHolder = !code.isEmpty() && holder.userId > 0 && holder.userId != UserId;
    const int oldTokenId = TokenId;
    // True when the visitor gets a token he didn't hold. With old token 7, finding 7 still his
    // gives false, and finding 9 gives true. Finding 7 now held by somebody else also gives true,
    // through takenFromHolder. A new visitor has old id 0, so a code makes it true.
    const bool newlyGiven = !code.isEmpty() && (oldTokenId == 0 || oldTokenId != newTokenId || takenFromHolder);
    const int profileId = code.isEmpty() ? 0 : qMax(0, cbProf->currentId());
    // A room chosen earlier may still show in the combo after the one-time mark is removed; it is
    // not stored then.
    const int zoneId = chbOneTime->isChecked() ? qMax(0, cbZones->currentId()) : 0;
    // The log shows the card form, but an old code that fails the validity check has no such form
    // and is logged as stored.
    const QString oldCard = oldTokenId > 0 && !OldTokenCode.isEmpty() && IsValidTokenCode(OldTokenCode)
                                ? TokenCardCode(OldTokenCode)
                                : OldTokenCode;

    // The tokens as this save expects to find them: the pass kept as the
    // editor showed it; a token taken from its holder (the operator agreed
    // above) or newly given still with that holder; a token given back still
    // the visitor's. Anything else was changed on another workstation.
    const auto heldBy = [](int tokenId, int holderId) {
        dbkit::RowSnapshot row("tokens", "token_id", tokenId);
        row.set("user_id", holderId);
        return row;
    };
    dbkit::RowSnapshot oldPass, newPass;
    // Only a token being given up is expected here. When old token 7 is replaced by 9 held by user
    // 30, oldPass expects 7 to be with this visitor and newPass expects 9 to be with user 30.
    if (oldTokenId != 0 && (code.isEmpty() || oldTokenId != newTokenId))
        oldPass = heldBy(oldTokenId, UserId);
    // A kept pass is compared with the whole row read at load time. A card not yet stored (id 0)
    // has no row to compare, so newPass stays empty.
    if (!code.isEmpty() && newTokenId != 0)
        newPass = newTokenId == oldTokenId && !takenFromHolder ? LoadedPass : heldBy(newTokenId, holder.userId);

    TVisitorSave save;
    save.isEdit = IsEdit;
    save.values.fam = edFam->text();
    save.values.name = edName->text();
    save.values.sname = edSName->text();
    save.values.passport = edPassport->text();
    save.values.notes = edNote->text();
    save.values.firmId = ChosenComboId(cbFirm);
    save.values.depId = ChosenComboId(cbDep);
    save.values.passRequest = chbZayav->isChecked();
    save.code = code;
    save.oldTokenId = oldTokenId;
    save.newTokenId = newTokenId;
    save.newlyGiven = newlyGiven;
    save.pass.profileId = profileId;
    save.pass.zoneId = zoneId;
    save.pass.oneTime = chbOneTime->isChecked();
    save.pass.begin = FieldsDateTime(bDate, bTime);
    save.pass.end = FieldsDateTime(eDate, eTime);
    save.loaded = LoadedRow;
    save.oldPass = oldPass;
    save.newPass = newPass;
    save.personText = [this](int userId) { return PersonLogText(userId); };
    int userId = UserId;
    TTokenWithdrawal released;
    const bool ok = RunRowSave(this, [&] {
        // Works on a copy, so a failed run leaves save as it was prepared. The ids and the
        // withdrawn tokens are copied out only after SaveVisitor returns without throwing.
        TVisitorSave attempt = save;
        attempt.userId = UserId;
        SaveVisitor(attempt);
        userId = attempt.userId;
        newTokenId = attempt.newTokenId;
        released = attempt.released;
    }, failHeadline, [this] { ReloadVisitor(); });
    if (!ok)
        return;
    ShowWithdrawnTokens(released);

    // From here the visitor is stored. The members take the new ids before the log lines below,
    // which name the visitor by UserId.
    UserId = userId;
    if (code.isEmpty()) {
        if (oldTokenId != 0)
            AddOperLog(olDeleted, "Удаление жетона " + OldTokenCode + ", пользователь " + " " + FullName(),
                       WorkstationName);
        TokenId = 0;
        OldTokenCode.clear();
    } else {
        // A replacement can produce two withdrawal lines: one for the visitor's former token and
        // one for the person who held the new one. Keeping the same token writes neither.
        if (oldTokenId != 0 && oldTokenId != newTokenId)
            AddOperLog(olDeleted, "Изъятие жетона " + oldCard + " у " + edFam->text() + " " + " id=" +
                                      QString::number(UserId),
                       WorkstationName);
        if (takenFromHolder)
            AddOperLog(olDeleted, "Изъятие жетона " + TokenCardCode(code) + " у " + holder.surname + " " + " id=" +
                                      QString::number(holder.userId),
                       WorkstationName);
        TokenId = newTokenId;
        OldTokenCode = code;
    }
    QString text = (IsEdit ? "Редактирование посетителя: " : "Добавление посетителя: ") + PersonLogText(UserId);
    if (!code.isEmpty())
        text += " Жетон " + TokenCardCode(code) + " назначен " + ". Профиль: " + cbProf->currentText() + ". С " +
                bDate->text() + " по " + eDate->text();
    AddOperLog(olAdded, text, WorkstationName);
    Saved = true;
    // accept ends in done, which runs FormClose, so the reader is closed and the times are
    // remembered on this path too.
    accept();
}

void TfmEdVisitor::bbCancelClick()
{
    Saved = false;
    reject();
}

// Reached from done and from closeEvent, and closing the window passes through both. The flag
// makes the second call do nothing.
void TfmEdVisitor::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    ApdComPort1->close();
    if (DM) {
        // The next visitor starts with the times last shown.
        DM->rzView.writeString("edvisitor", "bTime", bTime->text());
        DM->rzView.writeString("edvisitor", "eTime", eTime->text());
    }
}

void TfmEdVisitor::closeEvent(QCloseEvent* e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void TfmEdVisitor::done(int r)
{
    FormClose();
    QDialog::done(r);
}

// UserId is 0 after NewVisitor and changes only in a successful save, so a cancelled dialog hands
// back 0. Exceptions are left to the caller here.
bool ShowNewVisitorForm(int& NewUserId)
{
    std::unique_ptr<TfmEdVisitor> f(fmEdVisitor ? fmEdVisitor : fmEdVisitor = new TfmEdVisitor);
    f->NewVisitor();
    RunModal(f.get());
    NewUserId = f->UserId;
    return f->Saved;
}

// The load can throw before the dialog is shown, for instance when the visitor can't be read. The
// unique_ptr stands outside the try block, so the form is freed after the message either way.
bool ShowEdVisitorForm(int UserId)
{
    std::unique_ptr<TfmEdVisitor> f(fmEdVisitor ? fmEdVisitor : fmEdVisitor = new TfmEdVisitor);
    bool saved = false;
    try {
        f->EditVisitor(UserId);
        RunModal(f.get());
        saved = f->Saved;
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, e.message(), WorkstationName);
        ShowMessage("Не удается открыть данные посетителя.\n\n" + DbErrorText(e), MessageKind::Error);
        saved = false;
    } catch (const std::exception& e) {
        AddOperLog(olError, QString::fromUtf8(e.what()), WorkstationName);
        ShowMessage("Не удается открыть данные посетителя.\n\n" + QString::fromUtf8(e.what()), MessageKind::Error);
        saved = false;
    }
    return saved;
}
