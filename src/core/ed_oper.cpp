/*
 * Edits one operator account in a modal dialog and writes it, together with his quick-command
 * button, in a single transaction. The Show functions create the form, prepare it for a new or an
 * existing operator, run it and return its Saved flag. Preparing an existing operator keeps a
 * snapshot of his row, which the save verifies before writing. The save first checks the input
 * without touching the database, then looks for a duplicate login, and inside the transaction
 * compares the rights of the two operators. OperId and EditMode, set by the preparation, decide
 * which of these steps apply.
 */
#include "ed_oper.h"

#include "ModalRunner.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "lookups.h"
#include "operlog.h"
#include "opersave.h"
#include "session.h"
#include "theme.h"

#include "ComboValues.h"
#include "MessageBox.h"
#include "scrambler.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Points at the running editor. runOperEditor sets it and the destructor clears it, so
// SetChoosePositionProc can reach an open form.
TfmEdOper* fmEdOper = nullptr;

// The code is what SaveRedButton stores as command_code; the text is only shown, so a text may be
// reworded but a changed code would alter the meaning of stored rows.
const TQuickCommand QuickCommands[7] = {
    {1, "Открыть замок"},
    {2, "Заблокировать замок"},
    {3, "Свободный проход"},
    {4, "Отмена свободного прохода"},
    {5, "Поставить на охрану"},
    {6, "Снять с охраны"},
    {7, "Сброс тревоги"},
};

namespace {

TChoosePositionProc choosePosition;

// A combo's id, or 0 ("none") while its empty first row is selected.
int chosenIdOrZero(const TComboValues* combo)
{
    // Index 0 is the empty row and -1 means no selection; both give 0.
    return combo->currentIndex() > 0 ? combo->currentId() : 0;
}

// The longest password whose scrambled text opers.pswd holds.
int PasswordLimit()
{
    // Scrambling changes the length of the text, so the limit for typing is derived from the width
    // of the column and not equal to it.
    return MaxPasswordLength(ColumnLength("opers", "pswd"));
}

// Returns the widget it was given, so that a tab page can be built inside the addTab call; addTab
// then takes ownership of it.
QWidget* pageWith(QWidget* parent, QLayout* layout)
{
    parent->setLayout(layout);
    return parent;
}

} // namespace

void SetChoosePositionProc(TChoosePositionProc proc)
{
    // An editor that is already open gets its button switched at once; later ones read the state
    // in their constructor. An empty function disables the picker.
    choosePosition = std::move(proc);
    if (fmEdOper)
        fmEdOper->sbPos->setEnabled(bool(choosePosition));
}

TfmEdOper::TfmEdOper(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdOper");
    setWindowTitle("Операторы - редактирование");
    setModal(true);

    edName = new QLineEdit(this);
    cbPos = new TComboValues(this);
    sbPos = new QToolButton(this);
    sbPos->setText("...");
    sbPos->setEnabled(bool(choosePosition));
    cbUser = new TComboValues(this);
    cbProf = new TComboValues(this);
    edLogin = new QLineEdit(this);
    edPass = new QLineEdit(this);
    edPass->setEchoMode(QLineEdit::Password);
    edPass1 = new QLineEdit(this);
    edPass1->setEchoMode(QLineEdit::Password);
    cbReaders = new TComboValues(this);
    cbCommands = new TComboValues(this);
    for (const TQuickCommand& c : QuickCommands)
        cbCommands->addValue(QString::fromUtf8(c.text), QString::number(c.code));
    // Qt selects the first row added to an empty combo. Without this reset the first command would
    // count as chosen, and RedButtonValid would demand a reader for it.
    cbCommands->setCurrentIndex(-1);

    auto* operPanel = new QGroupBox("Оператор", this);
    auto* operForm = new QFormLayout(operPanel);
    operForm->addRow("Имя оператора:", edName);
    auto* posRow = new QHBoxLayout;
    posRow->addWidget(cbPos, 1);
    posRow->addWidget(sbPos);
    operForm->addRow("Должность:", posRow);
    operForm->addRow("Пользователь СКУД:", cbUser);
    operForm->addRow("Привилегии доступа:", cbProf);

    auto* accountPanel = new QGroupBox("Учетная запись", this);
    auto* accountForm = new QFormLayout(accountPanel);
    accountForm->addRow("Логин:", edLogin);
    accountForm->addRow("Пароль:", edPass);
    accountForm->addRow("Подтверждение пароля:", edPass1);

    auto* paramsLayout = new QVBoxLayout;
    paramsLayout->addWidget(operPanel);
    paramsLayout->addWidget(accountPanel);
    paramsLayout->addStretch();
    auto* buttonForm = new QFormLayout;
    buttonForm->addRow("Канал (считыватель):", cbReaders);
    buttonForm->addRow("Команда:", cbCommands);

    pcOper = new QTabWidget(this);
    pcOper->addTab(pageWith(new QWidget, paramsLayout), "Параметры");
    pcOper->addTab(pageWith(new QWidget, buttonForm), "Настройки \"красной кнопки\"");

    bbSave = new QPushButton("Сохранить", this);
    bbClose = new QPushButton("Отмена", this);
    // An auto-default button in a dialog reacts to Enter as well. The line edits already save on
    // returnPressed, so one key press could otherwise act twice.
    for (QPushButton* b : {bbSave, bbClose})
        b->setAutoDefault(false);
    LimitToColumn(edName, "opers", "oper_name");
    LimitToColumn(edLogin, "opers", "login");
    // Both fields share one limit, so a text accepted in the first can be repeated in full in the
    // second.
    WatchPasswordLength({edPass, edPass1}, PasswordLimit());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbSave);
    buttons->addWidget(bbClose);

    auto* main = new QVBoxLayout(this);
    main->addWidget(pcOper);
    main->addLayout(buttons);

    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfmEdOper::bbSaveClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(sbPos, &QToolButton::clicked, this, &TfmEdOper::sbPosClick);
    for (QLineEdit* e : {edName, edLogin, edPass, edPass1})
        ConnectGuarded(e, &QLineEdit::returnPressed, this, &TfmEdOper::bbSaveClick);

    // Comes last because it fills cbReaders, which must exist by then.
    FormCreate();
}

TfmEdOper::~TfmEdOper()
{
    // Clears the pointer only if it still names this form, so destroying an older editor cannot
    // wipe out a newer one.
    if (fmEdOper == this)
        fmEdOper = nullptr;
}

void TfmEdOper::FormCreate()
{
    ApplyTheme(this);
    FillReaderCombo(cbReaders, -1);
}

void TfmEdOper::PrepareNew()
{
    // Fills the combos with -1, where an edit passes the stored ids, and enables the name and
    // profile again, since PrepareEdit may have locked them. OperId stays 0 until a save has
    // succeeded.
    edName->clear();
    edLogin->clear();
    edPass->clear();
    edPass1->clear();
    FillPositionCombo(cbPos, -1);
    FillUserCombo(cbUser, -1, true);
    FillOperProfileCombo(cbProf, -1);
    edName->setEnabled(true);
    cbProf->setEnabled(true);
    EditMode = false;
    OperId = 0;
}

void TfmEdOper::PrepareEdit(int operId)
{
    // Also handed to RunRowSave as the way to load the operator again, so it must set every field
    // from the stored row and not rely on a fresh form.
    EditMode = true;
    OperId = operId;
    // The administrator keeps his name and profile whoever edits him.
    edName->setEnabled(operId > 1);
    cbProf->setEnabled(operId > 1);

    // The ids are carried out of the row callback in locals. A null column, or no row at all,
    // leaves 0 for the combos.
    int posId = 0, userId = 0, profId = 0;
    WalkQuery(DM->quTRead, "select * from opers where oper_id=:oper_id", dbkit::Params({{"oper_id", operId}}),
              [&](const dbkit::Query& q) {
                  // The save writes these back (the password only when a new
                  // one is typed); a change made elsewhere refuses it.
                  LoadedRow = dbkit::RowSnapshot::taken(
                      "opers", "oper_id", operId, q,
                      {"oper_name", "login", "pswd", "pos_id", "user_id", "prof_id", "deleted"});
                  edName->setText(q.value("oper_name").toString());
                  edLogin->setText(q.value("login").toString());
                  posId = q.value("pos_id").toInt();
                  userId = q.value("user_id").toInt();
                  profId = q.value("prof_id").toInt();
              });
    // The stored password is never shown: empty fields keep it.
    edPass->clear();
    edPass1->clear();
    FillPositionCombo(cbPos, posId);
    FillUserCombo(cbUser, userId, true);
    FillOperProfileCombo(cbProf, profId);
}

void TfmEdOper::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TfmEdOper::FormActivate()
{
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdOper::sbPosClick()
{
    if (!choosePosition)
        return;
    // posId goes in as the current choice and comes back as the new one. The combo is refilled,
    // not just moved, so it can show a position that was added in the picker; a cancelled picker
    // leaves it alone.
    int posId = chosenIdOrZero(cbPos);
    if (choosePosition(posId))
        FillPositionCombo(cbPos, posId);
}

bool TfmEdOper::InputValid()
{
    // The length is tested on the first password alone, which is enough because the check that
    // both are equal stands earlier in the table.
    const QString tooLong = PasswordLengthRefusal(edPass->text(), PasswordLimit());
    struct Check {
        bool failed;
        QString message;
        QWidget* field;
    };
    // The order of the table is the order in which the operator hears of mistakes: with an empty
    // name and the passwords "abc" and "abd" he is told of the name first. Two empty passwords are
    // equal and pass in an edit, where they mean that the stored one is kept; for a new operator
    // the last check refuses them.
    const Check checks[] = {
        {edName->text().isEmpty(), "Не указано имя!", edName},
        {edLogin->text().isEmpty(), "Не указан логин!", edLogin},
        {cbProf->currentText().isEmpty(), "Необходимо выбрать профиль!", cbProf},
        {edPass->text() != edPass1->text(), "Пароли не совпадают. Уточните.", edPass},
        {!tooLong.isEmpty(), tooLong, edPass},
        {!EditMode && edPass->text().isEmpty(), "Не указан пароль!", edPass},
    };
    for (const Check& c : checks) {
        if (c.failed) {
            ShowMessage(c.message, MessageKind::Warning);
            c.field->setFocus();
            return false;
        }
    }
    return true;
}

bool TfmEdOper::LoginTaken(const QString& login, int exceptOperId)
{
    // Only live accounts count: a deleted operator's login may be reused.
    return !dbkit::selectValue(DM->IBDB, DM->trRead,
                               "select oper_id from opers where login=:login and  deleted='N' and oper_id<>:oper_id",
                               dbkit::Params({{"login", login}, {"oper_id", exceptOperId}}))
                .isNull();
}

bool TfmEdOper::RedButtonValid()
{
    // Without a command there is nothing to check, even if a reader is chosen. With a command the
    // reader index must be above 0, because row 0 is the empty one.
    if (cbCommands->currentIndex() < 0 || cbReaders->currentIndex() > 0)
        return true;
    ShowMessage("Не выбран канал (считыватель) для команды \"красной кнопки\".", MessageKind::Warning);
    // The reader combo sits on the second tab, which has to be in front before the combo can take
    // the focus.
    pcOper->setCurrentIndex(1);
    cbReaders->setFocus();
    return false;
}

void TfmEdOper::SaveRedButton(int operId)
{
    // With either half missing nothing is written, and a button row the operator already has stays
    // as it is.
    if (cbCommands->currentIndex() < 0 || cbReaders->currentIndex() <= 0)
        return;
    // The combo knows a reader by reader_id, while the button row stores the controller and the
    // reader's code, so both are looked up first. They are copied out before the query is closed.
    dbkit::Query& q = DM->quTempF;
    q.close();
    q.setSql("select ctrl_id, reader_code_number from readers where reader_id=:reader_id");
    q.params().clear();
    q.setParam("reader_id", cbReaders->currentId());
    q.open();
    if (q.eof()) {
        q.close();
        // Thrown inside the caller's transaction before its commit, so the operator's own changes
        // are not committed without the button.
        throw dbkit::DbError("Считыватель не найден");
    }
    const QVariant ctrlId = q.value("ctrl_id");
    const QVariant readerCode = q.value("reader_code_number");
    q.close();
    // One button per operator: the row is made when he has none yet.
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "update or insert into oper_redbutton (oper_id, num_button, command_code, ctrl_id, "
                   "reader_code_number)  values (:oper_id, 1, :command_code, :ctrl_id, :reader_code_number) "
                   "matching (oper_id, num_button)",
                   dbkit::Params({{"oper_id", operId},
                                {"command_code", cbCommands->currentId()},
                                {"ctrl_id", ctrlId},
                                {"reader_code_number", readerCode}}));
}

void TfmEdOper::bbSaveClick()
{
    // Operator 1 may be changed by himself alone. The test comes before any other check, so nobody
    // else gets as far as the input messages.
    if (EditMode && OperId == 1 && CurOperId != 1) {
        ShowMessage("Только администратор СКУД может изменять свою учетную запись!", MessageKind::Warning);
        return;
    }
    if (!InputValid() || !RedButtonValid())
        return;
    const QString name = edName->text();
    const QString login = edLogin->text();
    // A new operator has no row to leave out, so 0 is passed.
    if (LoginTaken(login, EditMode ? OperId : 0)) {
        ShowMessage("Оператор с таким логином уже существует.", MessageKind::Warning);
        edLogin->setFocus();
        return;
    }
    // Computed even for an empty password; the update below uses it only when something was typed.
    const QString scrambled = EncryptPassword(edPass->text(), ScrambleKey, 0, 5);
    const int pos = chosenIdOrZero(cbPos);
    const int user = chosenIdOrZero(cbUser);
    const int prof = cbProf->currentId();

    // The save works on a local id. OperId takes it over only after success, so a failed insert
    // does not leave the form holding an id that was never committed.
    int id = OperId;
    const int loadedProf = LoadedRow.value("prof_id").toInt();
    // Giving an operator a profile gives him its rights: nobody gives more
    // than he holds himself. A profile kept (as read) is given by nobody.
    const bool givesProfile = !EditMode || (id != 1 && prof != loadedProf);
    const bool saved = RunRowSave(this, [&] {
        dbkit::TransactionGuard guard(DM->trWrite);
        if (EditMode) {
            // Verified inside the write transaction and before the rights check, because
            // loadedProf comes from this snapshot and would be worthless if the row had changed.
            LoadedRow.verify(DM->IBDB, DM->trWrite);
            // Whoever sets an operator's login or password can log in as
            // him: nobody changes one who holds more than he does, judged
            // by the rights both hold now, locked until the commit, the row
            // as it was read.
            if (!ProfileWithinOperatorLocked(DM->trWrite, loadedProf, CurOperId))
                throw TSaveRefusal(NoRightText);
        }
        // Separate from the check above: that one concerns the profile the operator had, this one
        // the profile he is to receive.
        if (givesProfile && !ProfileWithinOperatorLocked(DM->trWrite, prof, CurOperId))
            throw TSaveRefusal(NoRightText);
        if (EditMode) {
            dbkit::Params p =
                dbkit::Params({{"oper_name", name}, {"pos_id", pos}, {"user_id", user}, {"login", login}, {"oper_id", id}});
            // The statement is put together so that a column takes part only when it is to change,
            // and its parameter is set in the same branch. For operator 1 with empty password
            // fields just the name, position, user and login are written.
            QString sql = "update opers set oper_name=:oper_name,  pos_id=:pos_id,  user_id=:user_id";
            if (id != 1) {
                sql += ", prof_id=:prof_id";
                p.set("prof_id", prof);
            }
            sql += ", login=:login";
            if (!edPass->text().isEmpty()) {
                sql += ", pswd=(:pswd) ";
                p.set("pswd", scrambled);
            }
            sql += " where oper_id=:oper_id";
            ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, sql, p));
        } else {
            // The id is drawn before the insert because the button row and the caller need it too.
            // The insert records the current operator in oper_id_inc.
            id = int(dbkit::nextId(DM->IBDB, DM->trWrite, "OPER_ID_GEN"));
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "insert into opers (oper_id, oper_name, pos_id, prof_id, login, pswd, user_id, date_record, "
                           "oper_id_inc, deleted)  values (:oper_id, :oper_name, :pos_id, :prof_id, :login, :pswd, "
                           ":user_id, current_timestamp, :oper_id_inc, 'N')",
                           dbkit::Params({{"oper_id", id},
                                        {"oper_name", name},
                                        {"pos_id", pos},
                                        {"prof_id", prof},
                                        {"login", login},
                                        {"pswd", scrambled},
                                        {"user_id", user},
                                        {"oper_id_inc", CurOperId}}));
        }
        // Runs before the commit and after the insert, so that a new operator's button carries his
        // real id and both rows are kept together.
        SaveRedButton(id);
        guard.commit();
    }, QStringLiteral("Изменения не сохранены."), [this] { PrepareEdit(OperId); });
    if (!saved)
        return;
    // Reached only after a successful save, so the journal below never names a change that was
    // refused.
    OperId = id;
    if (EditMode)
        AddOperLog(olChanged, "Изменение оператора " + Quoted(name), WorkstationName);
    else
        AddOperLog(olAdded, "Добавление оператора " + Quoted(name), WorkstationName);
    Saved = true;
    accept();
}

namespace {

bool runOperEditor(const std::function<void(TfmEdOper*)>& prepare)
{
    // The form is owned here and destroyed on return, even if preparing it throws. Saved is read
    // while it still exists; it stays false when the dialog is cancelled.
    auto form = std::make_unique<TfmEdOper>(QApplication::activeWindow());
    fmEdOper = form.get();
    prepare(form.get());
    RunModal(form.get());
    return form->Saved;
}

} // namespace

bool ShowNewOperForm()
{
    return runOperEditor([](TfmEdOper* f) { f->PrepareNew(); });
}

bool ShowEdOperForm(int operId)
{
    return runOperEditor([operId](TfmEdOper* f) { f->PrepareEdit(operId); });
}
