#include "edVisitor.h"
#include "editrows.h"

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
#include "formguards.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "tokenhelpers.h"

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

TfmEdVisitor* fmEdVisitor = nullptr;

namespace {

// A combo's chosen entry as the users row keeps it: 0 when only the blank
// first row (or nothing) is selected.
int ComboId(const TComboValues* combo)
{
    return combo->currentIndex() > 0 ? qMax(0, combo->currentId()) : 0;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const char* column, int maxChars)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    LimitToColumn(e, "users", column);
    if (e->maxLength() > maxChars)
        e->setMaxLength(maxChars);
    return e;
}

// A rejected input: logged when the rejection has a log text, shown, and the
// field to correct focused.
void Refuse(const QString& logText, const QString& message, QWidget* focus)
{
    if (!logText.isEmpty())
        AddOperLog(olOperError, logText, WorkstationName);
    ShowMessage(message, MessageKind::Warning);
    if (focus)
        focus->setFocus();
}

// The day and time fields as one moment; invalid when either does not read.
QDateTime Moment(const TDateField* date, const TTimeEdit* time)
{
    return FieldsDateTime(date, time);
}

} // namespace

TfmEdVisitor::TfmEdVisitor(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdVisitor");
    setWindowTitle("Быстрое добавление посетителя");
    setWindowIcon(ThemeIcon("contact-new"));
    auto* lay = new QVBoxLayout(this);

    auto* person = new QGroupBox("Посетитель", this);
    auto* personForm = new QFormLayout(person);
    edFam = NewEdit(person, "edFam", "user_fam", 50);
    edName = NewEdit(person, "edName", "user_name", 30);
    edSName = NewEdit(person, "edSName", "user_sname", 30);
    cbFirm = new TComboValues(person);
    cbFirm->setObjectName("cbFirm");
    cbDep = new TComboValues(person);
    cbDep->setObjectName("cbDep");
    edNote = NewEdit(person, "edNote", "notes", 100);
    edPassport = NewEdit(person, "edPassport", "passport", 50);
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
    passForm->addRow("Профиль доступа:", cbProf);
    passForm->addRow("Код жетона:", edToken);

    auto* period = new QHBoxLayout;
    bDate = new TDateField(pass);
    bDate->setObjectName("bDate");
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, pass);
    bTime->setObjectName("bTime");
    eDate = new TDateField(pass);
    eDate->setObjectName("eDate");
    eTime = new TTimeEdit(TTimeEdit::Precision::Seconds, pass);
    eTime->setObjectName("eTime");
    edDays = new QLineEdit(pass);
    edDays->setObjectName("edDays");
    edDays->setValidator(new QIntValidator(0, 99999, edDays));
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(eDate)})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance("00.00.00000") + 30);
    for (QLineEdit* e : {static_cast<QLineEdit*>(bTime), static_cast<QLineEdit*>(eTime)})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance("00:00:00") + 20);
    edDays->setFixedWidth(edDays->fontMetrics().horizontalAdvance("00000") + 16);
    period->addWidget(new QLabel("с", pass));
    period->addWidget(bDate);
    period->addWidget(bTime);
    period->addWidget(new QLabel("по", pass));
    period->addWidget(eDate);
    period->addWidget(eTime);
    period->addWidget(edDays);
    period->addWidget(new QLabel("дней", pass));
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
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);

    ApdComPort1 = new TDeskReader(this);
    ApdComPort1->setObjectName("ApdComPort1");

    connect(bbSave, &QPushButton::clicked, this, &TfmEdVisitor::bbSaveClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmEdVisitor::bbCancelClick);
    connect(edToken, &QLineEdit::textChanged, this, &TfmEdVisitor::edTokenChange);
    connect(edDays, &QLineEdit::textChanged, this, &TfmEdVisitor::edDaysChange);
    connect(bDate, &QLineEdit::textChanged, this, &TfmEdVisitor::bDateChange);
    connect(eDate, &QLineEdit::textChanged, this, &TfmEdVisitor::bDateChange);
    connect(cbFirm, qOverload<int>(&QComboBox::activated), this, &TfmEdVisitor::cbFirmChange);
    // The code goes into the field (its change handler looks it up); after
    // every chunk the pass fields follow whatever the field holds then.
    connect(ApdComPort1, &TDeskReader::codeRead, this, [this](const QString& code) { edToken->setText(code); });
    connect(ApdComPort1, &TDeskReader::chunkProcessed, this, &TfmEdVisitor::LookupToken);
    edDays->installEventFilter(this);
    eDate->installEventFilter(this);

    ApplyTheme(this);
    if (DM)
        new TFormState(this, &DM->rzIni, "formstate_edvisitor");
    resize(660, 480);
}

TfmEdVisitor::~TfmEdVisitor()
{
    if (fmEdVisitor == this)
        fmEdVisitor = nullptr;
}

void TfmEdVisitor::loadVisitTimes()
{
    // A settings file that cannot be read leaves the day's start.
    QString b = "00:00:00", e = "00:00:00";
    try {
        b = DM->rzView.readString("edvisitor", "bTime", "00:00:00");
        e = DM->rzView.readString("edvisitor", "eTime", "00:00:00");
    } catch (...) {
        b = e = "00:00:00";
    }
    bTime->setTime(TTimeEdit::parse(b, TTimeEdit::Precision::Seconds));
    eTime->setTime(TTimeEdit::parse(e, TTimeEdit::Precision::Seconds));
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
    syncing_ = true;
    eDate->setDate(QDate::currentDate().addDays(2));
    syncing_ = was;
    loadVisitTimes();
}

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
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.params().clear();
    q.setSql("select u.user_fam, u.user_name, u.user_sname,  u.notes, u.firm_id, u.dep_id, u.passport, u.visitor, "
             "u.tabnum, t.token_id, "
             "t.profile_id, t.token_code_number, t.blocked,  t.beg_date, t.end_date, t.give_date, t.flag, "
             "t.token_stat_id, t.one_time, t.one_time_zone   from users u left join tokens t on u.user_id=t.user_id "
             "where u.user_id=:user_id");
    q.setParam("user_id", UserId);
    q.open();
    if (q.eof()) {
        q.close();
        throw dbkit::DbError("Посетитель не найден (id=" + QString::number(UserId) + ")");
    }
    LoadedRow = dbkit::RowSnapshot::taken("users", "user_id", UserId, q, VisitorEditorColumns);
    LoadedPass = {};
    if (!q.value("token_id").isNull()) {
        LoadedPass = dbkit::RowSnapshot::taken("tokens", "token_id", q.value("token_id"), q, VisitorPassColumns);
        LoadedPass.set("user_id", UserId);
    }
    edFam->setText(q.value("user_fam").toString());
    edName->setText(q.value("user_name").toString());
    edSName->setText(q.value("user_sname").toString());
    edNote->setText(q.value("notes").toString());
    edPassport->setText(q.value("passport").toString());
    const int firmId = q.value("firm_id").toInt();
    const int depId = q.value("dep_id").toInt();
    const QVariant tokenId = q.value("token_id");
    const QString code = q.value("token_code_number").toString();
    const QDateTime beg = q.value("beg_date").toDateTime();
    const QDateTime end = q.value("end_date").toDateTime();
    q.close();
    FillFirmCombo(cbFirm, firmId);
    FillDepCombo(cbDep, firmId, depId);
    if (tokenId.isNull()) {
        defaultPeriod();
        return;
    }
    TokenId = tokenId.toInt();
    OldTokenCode = code;
    bDate->setDate(beg.date());
    eDate->setDate(end.date());
    edToken->setText(code);
}

void TfmEdVisitor::ReloadVisitor()
{
    if (IsEdit)
        EditVisitor(UserId);
    else
        LookupToken();
}

void TfmEdVisitor::LookupToken()
{
    // A code of 16 characters is looked up as it stands (a pass issued before
    // codes were checked still shows its period); the card form as its code.
    const QString text = edToken->text().trimmed();
    const QString code = text.size() == 16 ? text : TokenCodeFromInput(text);
    if (code.isEmpty())
        return;
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.params().clear();
    q.setSql("select * from tokens where token_code_number=:code");
    q.setParam("code", code);
    q.open();
    if (q.eof()) {
        q.close();
        return;
    }
    const int profileId = q.value("profile_id").toInt();
    const bool oneTime = q.value("one_time").toString() == "Y";
    const int zoneId = q.value("one_time_zone").toInt();
    const QVariant beg = q.value("beg_date");
    const QVariant end = q.value("end_date");
    q.close();
    if (profileId > 0)
        SelectComboValue(cbProf, QString::number(profileId));
    chbOneTime->setChecked(oneTime);
    SelectComboValue(cbZones, QString::number(zoneId));
    if (beg.isNull()) {
        defaultPeriod();
        return;
    }
    const QDateTime b = beg.toDateTime(), e = end.toDateTime();
    const bool was = syncing_;
    syncing_ = true;
    bDate->setDate(b.date());
    bTime->setTime(b.time());
    eDate->setDate(e.date());
    eTime->setTime(e.time());
    edDays->setText(e.isValid() ? QString::number(b.date().daysTo(e.date())) : QString());
    syncing_ = was;
}

void TfmEdVisitor::edTokenChange()
{
    const QString upper = edToken->text().toUpper();
    if (upper != edToken->text()) {
        const int pos = edToken->cursorPosition();
        edToken->setText(upper); // runs this handler again
        edToken->setCursorPosition(pos);
        return;
    }
    if (upper.trimmed().size() == 16 || !TokenCodeFromInput(upper).isEmpty())
        LookupToken();
}

void TfmEdVisitor::edDaysChange()
{
    if (syncing_ || DateFieldMode == 1)
        return;
    bool ok = false;
    const int days = edDays->text().trimmed().toInt(&ok);
    const QDate begin = bDate->date();
    if (!ok || !begin.isValid())
        return;
    syncing_ = true;
    eDate->setDate(begin.addDays(days));
    syncing_ = false;
}

void TfmEdVisitor::bDateChange()
{
    if (syncing_ || DateFieldMode == 0)
        return;
    const QDate begin = bDate->date(), end = eDate->date();
    if (!begin.isValid() || !end.isValid())
        return;
    syncing_ = true;
    edDays->setText(QString::number(begin.daysTo(end)));
    syncing_ = false;
}

void TfmEdVisitor::cbFirmChange()
{
    const int firmId = ComboId(cbFirm);
    if (firmId == 0) {
        cbDep->clearValues();
        return;
    }
    FillDepCombo(cbDep, firmId, -1);
}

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

QString TfmEdVisitor::PersonLogText(int userId) const
{
    return "id=" + QString::number(userId) + " \"" + FullName() + "\", ф.=\"" + cbFirm->currentText() +
           "\" отд.=\"" + cbDep->currentText() + "\"";
}

bool TfmEdVisitor::checkInput(QString& code)
{
    if (edFam->text().isEmpty()) {
        Refuse("Быстрое занесение жетона. Ввод параметров: не указана фамилия", "Не указана фамилия!", edFam);
        return false;
    }
    if (CurLevelDep == "F" && ComboId(cbFirm) == 0) {
        Refuse({}, "Необходимо указать фирму", cbFirm);
        return false;
    }
    if (CurLevelDep == "D" && ComboId(cbDep) == 0) {
        Refuse({}, "Необходимо указать подразделение", cbDep);
        return false;
    }
    const QString typed = edToken->text().trimmed();
    if (typed.isEmpty()) {
        AddOperLog(olOperError, "Ввод параметров: не указан код жетона", WorkstationName);
        if (!AskYesNo("Не указан код жетона. Продолжить?"))
            return false;
    }
    const QDateTime start = Moment(bDate, bTime), end = Moment(eDate, eTime);
    if (start.isValid() && end.isValid() && start >= end) {
        Refuse({}, "Дата конца периода меньше даты начала. Уточните.", nullptr);
        return false;
    }
    code.clear();
    if (typed.isEmpty())
        return true;
    // The code must be a real one (its check byte right) or the card form:
    // anything else would create a token nobody can present.
    code = TokenCodeFromInput(typed);
    if (code.isEmpty()) {
        Refuse("Неверный код жетона", "Неверный код жетона!", edToken);
        return false;
    }
    if (chbOneTime->isChecked() && (cbZones->currentIndex() < 0 || cbZones->currentId() <= 0)) {
        Refuse({}, "Не указано помещение для  контроля однократного доступа!", cbZones);
        return false;
    }
    if (cbProf->currentIndex() <= 0 || cbProf->currentId() <= 0) {
        Refuse({}, "Не указан профиль доступа!", cbProf);
        return false;
    }
    struct Field {
        QLineEdit* edit;
        bool blank, complete;
        const char *logBlank, *blankText, *badText;
    } const fields[] = {
        {bDate, bDate->isBlank(), bDate->isComplete(), "Ввод параметров: не указана дата начала периода",
         "Не указана дата начала периода действия жетона!",
         "Неверно указана дата начала периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {bTime, bTime->isBlank(), bTime->isComplete(), "Ввод параметров: не указано время начала периода",
         "Не указано время начала периода действия жетона!",
         "Неверно указано время начала периода действия жетона. Укажите время в виде ч:мм:сс."},
        {eDate, eDate->isBlank(), eDate->isComplete(), "Ввод параметров: не указана дата конца периода",
         "Не указана дата конца периода действия жетона!",
         "Неверно указана дата конца периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {eTime, eTime->isBlank(), eTime->isComplete(), "Ввод параметров: не указано время конца периода",
         "Не указано время конца периода действия жетона!",
         "Неверно указано время конца периода действия жетона. Укажите время в виде ч:мм:сс."},
    };
    for (const Field& f : fields)
        if (f.blank) {
            Refuse(f.logBlank, f.blankText, f.edit);
            return false;
        }
    // A half-typed date or time is said so here rather than failing the save.
    for (const Field& f : fields)
        if (!f.complete) {
            Refuse({}, f.badText, f.edit);
            return false;
        }
    if (Moment(bDate, bTime) >= Moment(eDate, eTime)) {
        Refuse({}, "Дата конца периода меньше даты начала. Уточните.", nullptr);
        return false;
    }
    return true;
}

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
        bool go = true;
        RunSave(this, [&] {
            if (!dbkit::selectValue(DM->IBDB, DM->trRead,
                                    "select first 1 user_id from users where user_fam=:fam and user_name=:name and "
                                    "user_sname=:sname",
                                    dbkit::Params({{"fam", edFam->text()},
                                                 {"name", edName->text()},
                                                 {"sname", edSName->text()}}))
                     .isNull() &&
                !AskYesNo("Пользователь с таким ФИО уже существует. Все равно сохранить?"))
                go = false;
        }, failHeadline);
        if (!go)
            return;
    }

    // The pass's token, and who holds it now. Asked before anything is
    // written, so that "No" leaves the database exactly as it was.
    int newTokenId = 0;
    TTokenOwner holder;
    if (!code.isEmpty()) {
        if (!RunSave(this, [&] {
                newTokenId = FindOrAddToken(code);
                holder = TokenOwner(newTokenId);
            }, failHeadline))
            return;
        if (holder.userId > 0 && holder.userId != UserId &&
            !AskYesNo("Жетон назначен пользователю " + holder.surname + ". Переназначить жетон?"))
            return;
    }
    const bool takenFromHolder = !code.isEmpty() && holder.userId > 0 && holder.userId != UserId;
    const int oldTokenId = TokenId;
    const bool newlyGiven = !code.isEmpty() && (oldTokenId == 0 || oldTokenId != newTokenId || takenFromHolder);
    const int profileId = code.isEmpty() ? 0 : qMax(0, cbProf->currentId());
    const int zoneId = chbOneTime->isChecked() ? qMax(0, cbZones->currentId()) : 0;
    const bool tokenWork = !code.isEmpty() || oldTokenId != 0;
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
    if (oldTokenId != 0 && (code.isEmpty() || oldTokenId != newTokenId))
        oldPass = heldBy(oldTokenId, UserId);
    if (!code.isEmpty())
        newPass = newTokenId == oldTokenId && !takenFromHolder ? LoadedPass : heldBy(newTokenId, holder.userId);

    int userId = UserId;
    const bool ok = RunRowSave(this, [&] {
        try {
            dbkit::Transaction& tr = DM->trWrite;
            if (!tr.isActive())
                tr.start();
            if (IsEdit)
                LoadedRow.verify(DM->IBDB, tr);
            oldPass.verify(DM->IBDB, tr);
            newPass.verify(DM->IBDB, tr);
            writeVisitorRow(userId);
            if (code.isEmpty()) {
                if (oldTokenId != 0)
                    releaseToken(oldTokenId);
            } else {
                if (oldTokenId != 0 && oldTokenId != newTokenId)
                    releaseToken(oldTokenId);
                writePass(newTokenId, userId, profileId, zoneId, newlyGiven);
            }
            if (tokenWork)
                NotifyCommandServer();
            tr.commit();
        } catch (const dbkit::RowChangedError&) {
            throw;
        } catch (const dbkit::DbError& e) {
            throw dbkit::DbError("Неуд сохр посетителя:  " + PersonLogText(userId) + e.message(), e.codes(),
                                 e.isLostConnection());
        } catch (const std::exception& e) {
            throw std::runtime_error(
                ("Неуд сохр посетителя:  " + PersonLogText(userId) + QString::fromUtf8(e.what())).toStdString());
        }
    }, failHeadline, [this] { ReloadVisitor(); });
    if (!ok)
        return;

    UserId = userId;
    if (code.isEmpty()) {
        if (oldTokenId != 0)
            AddOperLog(olDeleted, "Удаление жетона " + OldTokenCode + ", пользователь " + " " + FullName(),
                       WorkstationName);
        TokenId = 0;
        OldTokenCode.clear();
    } else {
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
    accept();
}

void TfmEdVisitor::writeVisitorRow(int& userId)
{
    dbkit::Params p = dbkit::Params({{"user_name", edName->text()},
                                    {"user_sname", edSName->text()},
                                    {"user_fam", edFam->text()},
                                    {"passport", edPassport->text()},
                                    {"firm_id", ComboId(cbFirm)},
                                    {"dep_id", ComboId(cbDep)},
                                    {"notes", edNote->text()},
                                    {"oper_id", CurOperId}});
    if (IsEdit) {
        p.set("user_id", userId);
        ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                          "update users set user_name=:user_name, user_sname=:user_sname, "
                                          "user_fam=:user_fam, passport=:passport, firm_id=:firm_id, dep_id=:dep_id, "
                                          "notes=:notes, visitor='Y', tabnum=0,  oper_id=:oper_id where "
                                          "user_id=:user_id",
                                          p));
        return;
    }
    userId = int(DM->IBDB.genId("user_id_gen", 1));
    p.set("user_id", userId);
    // A pass request (user status 4) is marked when the visitor is created.
    p.set("sign", chbZayav->isChecked() ? 4 : 0);
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into users (user_id, user_name, user_sname, user_fam, user_birthdate, passport,  phone, "
                   "address, firm_id, dep_id, pos_id, notes, visitor, sign, exec_id, tabnum, oper_id, photo_id,  "
                   "first_date, sex, email ) values (:user_id, :user_name, :user_sname, :user_fam, null, :passport, "
                   "'', '', :firm_id, :dep_id, 0, :notes, 'Y', :sign, 0, 0, :oper_id, 0, null, '', '')",
                   p);
}

void TfmEdVisitor::releaseToken(int tokenId)
{
    // The token leaves the controllers and the visitor but keeps its row, so
    // that journals and history still name it.
    WithdrawTokens({tokenId});
    dbkit::execSql(DM->IBDB, DM->trWrite, "update tokens set one_time='N', one_time_zone=0 where token_id=:id",
                   dbkit::Params({{"id", tokenId}}));
}

void TfmEdVisitor::writePass(int tokenId, int userId, int profileId, int zoneId, bool newlyGiven)
{
    dbkit::Database& db = DM->IBDB;
    dbkit::Transaction& tr = DM->trWrite;
    const dbkit::Params tok = dbkit::Params({{"token_id", tokenId}});
    // The pass carries exactly its profile's rights: whatever a previous
    // holder or profile left on other readers is zeroed and written to the
    // controllers with the rest.
    dbkit::execSql(db, tr,
                   "update access_rights set access_flag=0, schedule_flag=0, exec_id=0, apb_flag='N', ohr_flag=0, "
                   "modes=0, begin_exec=null, flag='Y', oper_id=:oper_id where token_id=:token_id",
                   dbkit::Params({{"token_id", tokenId}, {"oper_id", CurOperId}}));
    struct Row {
        QVariant reader_id, access_flag, schedule_flag, apb_flag, exec_id, begin_exec, ohr_flag, modes;
    };
    std::vector<Row> rows;
    WalkQuery(DM->quTRead,
              "select reader_id, access_flag, schedule_flag, apb_flag, exec_id, begin_exec, ohr_flag, modes from "
              "access_profiles where profile_id=:profile_id",
              dbkit::Params({{"profile_id", profileId}}), [&](const dbkit::Query& q) {
                  rows.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6),
                                  q.value(7)});
              });
    for (const Row& r : rows)
        dbkit::execSql(db, tr,
                       "update or insert into access_rights (reader_id, token_id, access_flag, schedule_flag, "
                       "apb_flag , exec_id, begin_exec, ohr_flag, modes, flag, oper_id) values (:reader_id, "
                       ":token_id, :access_flag, :schedule_flag, :apb_flag, :exec_id, :begin_exec, :ohr_flag, :modes, "
                       "'Y', :oper_id) matching (reader_id, token_id)",
                       dbkit::Params({{"reader_id", r.reader_id},
                                    {"token_id", tokenId},
                                    {"access_flag", r.access_flag},
                                    {"schedule_flag", r.schedule_flag},
                                    {"apb_flag", r.apb_flag},
                                    {"exec_id", r.exec_id},
                                    {"begin_exec", r.begin_exec},
                                    {"ohr_flag", r.ohr_flag},
                                    {"modes", r.modes},
                                    {"oper_id", CurOperId}}));
    // Rights on channels out of use never let the pass through.
    dbkit::execSql(db, tr, "execute procedure put_invis_rights(:token_id)", tok);
    dbkit::execSql(db, tr, "delete from real_access_rights where token_id=:token_id", tok);
    // The visitor counts as outside every room.
    dbkit::execSql(db, tr, "delete from token_last where token_id=:token_id", tok);
    // Stale deferred writes of the token; the new ones follow its period.
    dbkit::execSql(db, tr,
                   " delete from control_plan where reader_code_number=:token_id and command_code in (:c1, :c2, :c3) "
                   "and flag || ''='Y'",
                   dbkit::Params({{"token_id", tokenId},
                                {"c1", cmdWriteRights},
                                {"c2", cmdWriteRightsBatch},
                                {"c3", cmdDeleteTokenRights}}));
    // The token's row last: its pending mark queues the rights just written
    // with the new period.
    ExpectRowsAffected(dbkit::execSql(
        db, tr,
        QString("update tokens set notes='', token_type_id=0, token_stat_id=1, flag='Y', user_id=:user_id, "
                "profile_id=:profile_id, ") +
            (newlyGiven ? "give_date=current_timestamp " : "give_date=give_date ") +
            ", beg_date=:beg_date , end_date=:end_date , one_time=:one_time, one_time_zone=:zone where "
            "token_id=:token_id",
        dbkit::Params({{"user_id", userId},
                     {"profile_id", profileId},
                     {"beg_date", Moment(bDate, bTime)},
                     {"end_date", Moment(eDate, eTime)},
                     {"one_time", chbOneTime->isChecked() ? "Y" : "T"},
                     {"zone", zoneId},
                     {"token_id", tokenId}})));
    dbkit::execSql(db, tr, "execute procedure put_token_commands (:token_id)", tok);
}

void TfmEdVisitor::bbCancelClick()
{
    Saved = false;
    reject();
}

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

bool ShowNewVisitorForm(int& NewUserId)
{
    if (!fmEdVisitor)
        fmEdVisitor = new TfmEdVisitor;
    TfmEdVisitor* f = fmEdVisitor;
    bool saved = false;
    try {
        f->NewVisitor();
        RunModal(f);
        saved = f->Saved;
        NewUserId = f->UserId;
    } catch (...) {
        delete f;
        throw;
    }
    delete f;
    return saved;
}

bool ShowEdVisitorForm(int UserId)
{
    if (!fmEdVisitor)
        fmEdVisitor = new TfmEdVisitor;
    TfmEdVisitor* f = fmEdVisitor;
    bool saved = false;
    try {
        f->EditVisitor(UserId);
        RunModal(f);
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
    delete f;
    return saved;
}
