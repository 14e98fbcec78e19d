/*
 * Edits one employee in a modal dialog whose fields, picture and shift-schedule rows are handed to
 * SaveUser together once bbSaveClick has passed its checks. Each Show function gives runUserEditor
 * a loader that prepares a fresh form for a new, copied or existing employee; a database error in
 * the loader ends the call before the dialog appears. EditMode and UserId tell these cases apart
 * and have to be set before LoadUser runs. Schedule edits stay in quExec and a new picture in quPH
 * until the save, while PhotoState and PhotoId tell the save what became of the picture.
 */
#include "ed_user.h"

#include "ModalRunner.h"
#include "globalex.h"
#include "photoes.h"
#include "pictures.h"
#include "usersave.h"
#include "scanner.h"
#include "webcam.h"
#include "editrows.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "FormState.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "firm.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "rights.h"
#include "saveruns.h"
#include "modalminimise.h"
#include "lookups.h"
#include "operlog.h"
#include "positions.h"
#include "rightslogic.h"
#include "session.h"
#include "theme.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmEdUser* fmEdUser = nullptr;

namespace {

// Ctrl with the key of X, on the Latin layout or on the Russian one, where
// the same key gives Ч.
bool IsCtrlX(const QKeyEvent* k)
{
    if (!(k->modifiers() & Qt::ControlModifier))
        return false;
    const QChar che(0x0427);
    if (k->key() == Qt::Key_X || k->key() == che.unicode())
        return true;
    // When the key code matches neither letter, the text the key produced is compared in upper
    // case, so a small "x" or "ч" counts too.
    const QString t = k->text().toUpper();
    return t == QLatin1String("X") || t == che;
}

QVariant DateOrNull(const TDateField* field)
{
    // A partly filled or empty field becomes a null value that still carries the date type, so no
    // invalid date is handed to the save.
    return field->isComplete() ? QVariant(field->date()) : QVariant(QMetaType(QMetaType::QDate));
}

QToolButton* NewToolButton(QWidget* parent, const char* name, const QString& hint, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(ThemeIcon(icon));
    return b;
}

} // namespace

TfmEdUser::TfmEdUser(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdUser");
    setWindowTitle("Редактирование данных пользователя");
    auto* lay = new QVBoxLayout(this);

    buildNames(lay);

    // The tab widget has to exist before the three build calls below, because each page is created
    // as its child.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");

    buildJobPage();
    buildPersonalPage();
    buildExecPage();
    lay->addWidget(PageControl1, 1);

    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    // Drops the connections already made on the Cancel button, so that a click runs bbCancelClick
    // alone and does not also trigger an earlier handler.
    bbCancel->disconnect();
    connect(bbCancel, &QPushButton::clicked, this, &TfmEdUser::bbCancelClick);

    // These connections come after the pages are built, since the build methods create the buttons
    // and combos used here.
    ConnectGuarded(sbFirm, &QToolButton::clicked, this, &TfmEdUser::sbFirmClick);
    ConnectGuarded(RzToolbarButton2, &QToolButton::clicked, this, &TfmEdUser::RzToolbarButton2Click);
    ConnectGuarded(sbPos, &QToolButton::clicked, this, &TfmEdUser::sbPosClick);
    ConnectGuarded(cbFirm, qOverload<int>(&QComboBox::activated), this, &TfmEdUser::cbFirmExit);
    // cbDep and cbFirm appear again in the loop below. Qt keeps a single registration per filter
    // object, so eventFilter still gets each of their events once.
    cbDep->installEventFilter(this);
    cbFirm->installEventFilter(this);
    // Enter in these fields saves.
    for (QWidget* w : std::initializer_list<QWidget*>{edFam, cbSign, cbSex, cbFirm, cbDep, cbPos, dtFirstDay,
                                                       edTabnum, edBirth})
        w->installEventFilter(this);

    // Without DM both datasets stay null, which is why the hasPicture handler and closeEvent test
    // quPH before using it.
    if (DM) {
        quPH = NewUserPhotoSet();
        MyDBImage1->setDataSource(quPH.get());
        MyDBImage1->setDataField("photo");
        picture_.attach(MyDBImage1, quPH.get());

        quExec = NewUserExecSet();
        dgExec->setDataSet(quExec.get());
        new TFormState(this, &DM->rzIni, "formstate_edtoken1");
    }
    MinimiseWithProgram(this);
    ApplyTheme(this);
    resize(640, 560);
    setFixedSize(size());
}

void TfmEdUser::buildNames(QVBoxLayout* lay)
{
    auto* names = new QGroupBox(this);
    auto* nameForm = new QFormLayout(names);
    edFam = NewColumnEdit(names, "edFam", "users", "user_fam");
    edName = NewColumnEdit(names, "edName", "users", "user_name");
    edSName = NewColumnEdit(names, "edSName", "users", "user_sname");
    nameForm->addRow("Фамилия:", edFam);
    nameForm->addRow("Имя:", edName);
    nameForm->addRow("Отчество:", edSName);
    lay->addWidget(names);

    auto* signs = new QGroupBox("Признаки", this);
    auto* signLay = new QHBoxLayout(signs);
    cbSign = new TComboValues(signs);
    cbSign->setObjectName("cbSign");
    cbSex = new QComboBox(signs);
    cbSex->setObjectName("cbSex");
    // LoadUser selects these entries by position and the save writes the shown letter, so both the
    // order and the text matter.
    cbSex->addItems({"М", "Ж"});
    signLay->addWidget(new QLabel("Статус:", signs));
    signLay->addWidget(cbSign, 1);
    signLay->addWidget(new QLabel("Пол:", signs));
    signLay->addWidget(cbSex);
    lay->addWidget(signs);
}

void TfmEdUser::buildJobPage()
{
    // "Служебные данные"
    auto* job = new QWidget(PageControl1);
    auto* jobForm = new QFormLayout(job);
    const auto withButton = [job](QWidget* field, QToolButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    cbFirm = new TComboValues(job);
    cbFirm->setObjectName("cbFirm");
    sbFirm = NewToolButton(job, "sbFirm", "Выбрать фирму", "edit-find");
    cbDep = new TComboValues(job);
    cbDep->setObjectName("cbDep");
    RzToolbarButton2 = NewToolButton(job, "RzToolbarButton2", "Выбрать подразделение", "edit-find");
    cbPos = new TComboValues(job);
    cbPos->setObjectName("cbPos");
    sbPos = NewToolButton(job, "sbPos", "Выбрать должность", "edit-find");
    dtFirstDay = new TDateField(job);
    dtFirstDay->setObjectName("dtFirstDay");
    edTabnum = new QLineEdit(job);
    edTabnum->setObjectName("edTabnum");
    // The upper bound is the largest 32-bit signed integer, so a number typed here fits the toInt
    // call in bbSaveClick.
    edTabnum->setValidator(new QIntValidator(0, 2147483647, edTabnum));
    jobForm->addRow("Фирма:", withButton(cbFirm, sbFirm));
    jobForm->addRow("Подразделение:", withButton(cbDep, RzToolbarButton2));
    jobForm->addRow("Должность:", withButton(cbPos, sbPos));
    jobForm->addRow("Дата приема:", dtFirstDay);
    jobForm->addRow("Таб. N", edTabnum);
    PageControl1->addTab(job, "Служебные данные");
}

void TfmEdUser::buildPersonalPage()
{
    // "Личные данные"
    auto* personal = new QWidget(PageControl1);
    auto* personalLay = new QHBoxLayout(personal);
    auto* personalForm = new QFormLayout;
    edBirth = new TDateField(personal);
    edBirth->setObjectName("edBirth");
    edAddr = NewColumnEdit(personal, "edAddr", "users", "address");
    edPassport = NewColumnEdit(personal, "edPassport", "users", "passport");
    edPhone = NewColumnEdit(personal, "edPhone", "users", "phone");
    edNote = NewColumnEdit(personal, "edNote", "users", "notes");
    edEmail = NewColumnEdit(personal, "edEmail", "users", "email");
    personalForm->addRow("Дата рождения:", edBirth);
    personalForm->addRow("Адрес:", edAddr);
    personalForm->addRow("Паспорт:", edPassport);
    personalForm->addRow("Телефон:", edPhone);
    personalForm->addRow("Описание:", edNote);
    personalForm->addRow("e-mail", edEmail);
    personalLay->addLayout(personalForm, 1);
    TPictureMenuHandlers photoMenu;
    photoMenu.loadFile = [this](const QString& name) { LoadPhotoFile(name); };
    photoMenu.paste = [this] { PastePhoto(); };
    photoMenu.webcam = [this] { CapturePhoto(false); };
    photoMenu.remove = [this] { DeletePhoto(); };
    photoMenu.choose = [this] { ChooseStoredPhoto(); };
    photoMenu.saveFile = [this](const QString& name) { SavePhotoFile(name + ".jpg"); };
    photoMenu.saveName = [this] { return edFam->text(); };
    photoMenu.scan = [this] { CapturePhoto(true); };
    photoMenu.hasPicture = [this] { return quPH && quPH->rowCount() > 0; };
    const TPictureColumn photo = NewPictureColumn(
        this, personal, {"MyDBImage1", QSize(150, 180), "нет фото", "Добавить фото...", "camera-photo"}, photoMenu);
    MyDBImage1 = photo.image;
    // The filter on the picture is what lets Ctrl+X delete it; Enter pressed there does not save,
    // unlike in the input fields.
    MyDBImage1->installEventFilter(this);
    bbPhoto = photo.button;
    PopupMenu1 = photo.menu;
    personalLay->addLayout(photo.layout);
    PageControl1->addTab(personal, "Личные данные");
}

void TfmEdUser::buildExecPage()
{
    // "Сменный график"
    tshExec = new QWidget(PageControl1);
    tshExec->setObjectName("tshExec");
    auto* execLay = new QVBoxLayout(tshExec);
    auto* bar = new QToolBar(tshExec);
    bbAdd = NewToolButton(bar, "bbAdd", "Новый сменный график...", "list-add");
    bbEdit = NewToolButton(bar, "bbEdit", "Изменить", "document-edit");
    bbDel = NewToolButton(bar, "bbDel", "Удалить график", "list-remove");
    for (QToolButton* b : {bbAdd, bbEdit, bbDel})
        bar->addWidget(b);
    ConnectGuarded(bbAdd, &QToolButton::clicked, this, &TfmEdUser::bbAddClick);
    ConnectGuarded(bbEdit, &QToolButton::clicked, this, &TfmEdUser::bbEditClick);
    connect(bbDel, &QToolButton::clicked, this, &TfmEdUser::bbDelClick);
    execLay->addWidget(bar);
    dgExec = new DataGrid(tshExec);
    dgExec->setObjectName("dgExec");
    dgExec->setColumns({{"begin_action", "Начало действия", 140},
                        {"name", "График", 220},
                        {"begin_exec", "Начало отсчета", 110}});
    // The grid hands over the shown text; the reference date alone matters.
    dgExec->setFieldText("begin_exec", [](const QVariant& v) {
        // Ten characters are exactly the length of dd.MM.yyyy, so "05.03.2020 08:00:00" is cut to
        // "05.03.2020". A value that is not text is formatted the same way, and both forms can be
        // compared with the reference date.
        const QString date = v.metaType().id() == QMetaType::QString ? v.toString().left(10)
                                                                     : v.toDate().toString("dd.MM.yyyy");
        return date == WeeklyReferenceDate().toString("dd.MM.yyyy") ? QStringLiteral("недельный") : date;
    });
    execLay->addWidget(dgExec, 1);
    // The combo is a child of the grid's viewport, so the rectangle that visualRect returns in
    // placeShedCombo can be used as its geometry without converting coordinates.
    cbShed = new TComboValues(dgExec->viewport());
    cbShed->setObjectName("cbShed");
    cbShed->hide();
    connect(cbShed, qOverload<int>(&QComboBox::activated), this, &TfmEdUser::cbShedChange);
    auto* note1 = new QLabel("Эти графики используются только для построения отчетов о \"трудовой дисциплине\"!", tshExec);
    auto* note2 = new QLabel("Для контроля проходов настройте графики в правах/профилях доступа.", tshExec);
    execLay->addWidget(note1);
    execLay->addWidget(note2);
    PageControl1->addTab(tshExec, "Сменный график");
}

TfmEdUser::~TfmEdUser()
{
    // The datasets are members and are destroyed before the base class deletes the child widgets.
    // The picture therefore lets go of quPH here, or it would outlive the dataset it points to.
    MyDBImage1->setDataSource(nullptr);
    if (fmEdUser == this)
        fmEdUser = nullptr;
}

QString TfmEdUser::FullName() const
{
    return edFam->text() + " " + edName->text() + " " + edSName->text();
}

int TfmEdUser::NextTabNum()
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::NextTabNum();
}

// Rereads the schedule rows for the given id and reattaches the grid. NewUser and the copy loader
// pass 0, as their employee has no id yet. The unique connection keeps placeShedCombo from running
// twice per move when the grid kept its selection model between two calls.
void TfmEdUser::OpenExec(int userId)
{
    quExec->close();
    quExec->setParam("user_id", userId);
    quExec->open();
    dgExec->setDataSet(quExec.get());
    // The grid may have made a new selection model for the reopened rows.
    connect(dgExec->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfmEdUser::placeShedCombo,
            Qt::UniqueConnection);
}

// Prepares an empty form with one ready-made schedule row, so that the operator can save without
// visiting the schedule page. The department list is not filled here: it depends on the firm and
// is loaded once one is chosen.
void TfmEdUser::NewUser()
{
    EditMode = false;
    UserId = 0;
    PhotoState = TPictureChange::Unchanged;
    FillFirmCombo(cbFirm, -1);
    FillPositionCombo(cbPos, -1);
    OpenExec(0);
    // The snapshot is emptied because the row appended below is new and was not read from storage.
    LoadedExec = {};
    const QDateTime now = QDateTime::currentDateTime();
    const int row = quExec->appendRow();
    quExec->setValue(row, "user_exec_num", 0);
    quExec->setValue(row, "user_id", 0);
    // A positive id is needed here, as bbSaveClick refuses rows whose exec_id is 0 or less. The
    // name set below has to fit this id, since the grid shows the name while the save checks the
    // id.
    quExec->setValue(row, "exec_id", 1);
    // Starting at the weekly reference date makes the grid show "недельный" in this column instead
    // of a date.
    quExec->setValue(row, "begin_exec", WeeklyReferenceDate().startOfDay());
    quExec->setValue(row, "begin_action", now);
    quExec->setValue(row, "date_record", now);
    quExec->setValue(row, "oper_id", CurOperId);
    quExec->setValue(row, "name", "40-часовая неделя");
    quExec->setCurrentRow(row);
    FillUserSignCombo(cbSign, 0);
    picture_.open(0);
    edTabnum->setText(QString::number(NextTabNum()));
}

// Fills the form from the employee userId, but takes the schedule rows and their snapshot for the
// member UserId. The two are equal when editing; when copying, userId is the source and UserId is
// 0. UserId must therefore be set before the call.
void TfmEdUser::LoadUser(int userId)
{
    const TStoredUser stored = ReadUser(userId);
    const TUserValues& v = stored.values;
    LoadedRow = stored.row;
    QString fam = v.fam;
    // Surnames once stored with a small "я" show, and save again, with "Я".
    if (fam.startsWith(QChar(0x044F)))
        fam[0] = QChar(0x042F);
    edFam->setText(fam);
    edName->setText(v.name);
    edSName->setText(v.sname);
    edAddr->setText(v.address);
    edEmail->setText(v.email);
    edNote->setText(v.notes);
    edPhone->setText(v.phone);
    edPassport->setText(v.passport);
    // Index 0 is "М" as added in buildNames; a stored value other than "М", an empty one included,
    // selects "Ж".
    cbSex->setCurrentIndex(v.sex == "М" ? 0 : 1);
    dtFirstDay->setDate(v.firstDate.toDate());
    edBirth->setDate(v.birthdate.toDate());
    edTabnum->setText(QString::number(v.tabnum));
    PhotoId = stored.photoId;
    FillFirmCombo(cbFirm, v.firmId);
    // Departments are listed per firm, so the firm's id goes along with the department to select.
    FillDepCombo(cbDep, v.firmId, v.depId);
    FillPositionCombo(cbPos, v.posId);
    OpenExec(UserId);
    // The snapshot is taken from the rows just opened, so it has to follow OpenExec and precede
    // any change by the operator.
    LoadedExec = UserExecRows.taken(UserId, *quExec);
    FillUserSignCombo(cbSign, v.sign);
    picture_.open(PhotoId);
}

// Pending schedule and picture changes are dropped first and PhotoState goes back to Unchanged, so
// that the next save does not act on a picture choice made before the reload.
void TfmEdUser::ReloadUser()
{
    quExec->cancelUpdates();
    quPH->cancelUpdates();
    PhotoState = TPictureChange::Unchanged;
    LoadUser(UserId);
}

// Works in stages: rights, required input, questions about duplicates, the write itself, then the
// log entry and closing. Each early return leaves the dialog open for correction. Besides the Save
// button, Enter in the filtered fields gets here through eventFilter.
void TfmEdUser::bbSaveClick()
{
    // The save is an insert or an update of the employee list: the right is
    // read again now, whatever opened the editor.
    const TFuncRights rights = ReadFormRights("fmUsers");
    if (!ActionGranted(EditMode ? rights.Update() : rights.Insert()))
        return;
    if (edFam->text().isEmpty()) {
        AddOperLog(olOperError, "Добавление пользователя. Ввод параметров: не указана фамилия", WorkstationName);
        ShowMessage("Не указана фамилия!", MessageKind::Warning);
        edFam->setFocus();
        return;
    }
    // At least one schedule row is required, so an employee whose last row was deleted cannot be
    // saved until another is added.
    if (quExec->rowCount() == 0) {
        ShowMessage("Не указан сменный график!", MessageKind::Warning);
        PageControl1->setCurrentWidget(tshExec);
        return;
    }
    // Rows whose schedule was never chosen would reach the reports as -1.
    for (int r = 0; r < quExec->rowCount(); ++r) {
        if (quExec->value(r, "exec_id").toInt() <= 0) {
            ShowMessage("Не выбран сменный график!", MessageKind::Warning);
            PageControl1->setCurrentWidget(tshExec);
            quExec->setCurrentRow(r);
            return;
        }
    }
    const int firmId = ChosenComboId(cbFirm);
    const int depId = ChosenComboId(cbDep);
    const int posId = ChosenComboId(cbPos);
    const int sign = ChosenComboId(cbSign);
    // What is compulsory depends on CurLevelDep: "F" demands a firm, "D" a department, and with
    // other values both may stay unset.
    if (CurLevelDep == "F" && firmId == 0) {
        ShowMessage("Необходимо указать фирму", MessageKind::Warning);
        cbFirm->setFocus();
        return;
    }
    if (CurLevelDep == "D" && depId == 0) {
        ShowMessage("Необходимо указать подразделение", MessageKind::Warning);
        cbDep->setFocus();
        return;
    }
    // An empty number is stored as 0, and 0 is exempt from the duplicate check below, so several
    // employees may go without a number.
    if (edTabnum->text().trimmed().isEmpty())
        edTabnum->setText("0");
    const int tabnum = edTabnum->text().toInt();
    // Duplicates are looked for when adding, not when editing. A return inside the lambda leaves
    // just the lambda, so go carries the operator's "no" out to this method. Refusing the first
    // question also skips the one about the name.
    if (!EditMode) {
        bool go = true;
        RunSave(this, [&] {
            if (tabnum != 0 && TabNumTaken(tabnum) &&
                !AskYesNo("Пользователь с таким табельным номером уже существует. Все равно сохранить?")) {
                go = false;
                return;
            }
            if (PersonNameTaken(edFam->text(), edName->text(), edSName->text()) &&
                !AskYesNo("Пользователь с таким ФИО уже существует. Все равно сохранить?"))
                go = false;
        }, "Не удается сохранить пользователя!");
        if (!go)
            return;
    }

    MyDBImage1->UpdateData();
    TUserSave save;
    save.editMode = EditMode;
    save.photoState = PhotoState;
    // The datasets and snapshots are passed as pointers. Copying save into done for each attempt
    // thus copies the field values, while all attempts share the same cached rows.
    save.photos = quPH.get();
    save.execRows = quExec.get();
    save.loaded = &LoadedRow;
    save.loadedExec = &LoadedExec;
    TUserValues& v = save.values;
    v.fam = edFam->text();
    v.name = edName->text();
    v.sname = edSName->text();
    v.sex = cbSex->currentText();
    v.passport = edPassport->text();
    v.phone = edPhone->text();
    v.address = edAddr->text();
    v.notes = edNote->text();
    v.email = edEmail->text();
    v.birthdate = DateOrNull(edBirth);
    v.firstDate = DateOrNull(dtFirstDay);
    v.firmId = firmId;
    v.depId = depId;
    v.posId = posId;
    v.sign = sign;
    v.tabnum = tabnum;
    const QString logText = QString("id=%1 \"%2 %3 %4\", ф.=\"%5\" отд.=\"%6\"");
    // Each attempt starts from the editor's own ids: a refused insert got
    // none.
    TUserSave done;
    const bool ok = RunRowSave(this, [&] {
        done = save;
        done.userId = UserId;
        done.photoId = PhotoId;
        SaveUser(done);
    }, "Не удается сохранить пользователя!", [this] { ReloadUser(); });
    if (!ok)
        return;
    // A failed save has returned above, so the cached changes are marked as stored only after
    // SaveUser has gone through.
    quExec->commitUpdates();
    quPH->commitUpdates();
    // The editor takes over the ids from the successful attempt. After an insert, this UserId is
    // what runUserEditor passes back to the caller.
    UserId = done.userId;
    PhotoId = done.photoId;
    // The id fills %1 first, then one call fills %2 to %4 with the name parts, %5 with the firm
    // and %6 with the department. Because that call replaces them in one pass, a "%3" typed into a
    // name is not mistaken for a placeholder.
    const QString text = logText.arg(UserId)
                             .arg(edFam->text(), edName->text(), edSName->text(), cbFirm->currentText(),
                                  cbDep->currentText());
    AddOperLog(EditMode ? olChanged : olAdded, (EditMode ? "Ред. польз.: " : "Нов. польз.: ") + text,
               WorkstationName);
    // Set before closing, because runUserEditor returns this flag as the result of the whole
    // dialog.
    Saved = true;
    accept();
}

void TfmEdUser::bbCancelClick()
{
    Saved = false;
    reject();
}

// ExecRec carries the proposal into the schedule dialog and the operator's choice back out. The
// new row goes into the cached quExec and is written with the rest of the employee.
void TfmEdUser::bbAddClick()
{
    ExecRec.user_id = 0;
    ExecRec.exec_id = 1;
    if (!ShowNewUserExecForm(ExecRec, FullName()))
        return;
    for (int r = 0; r < quExec->rowCount(); ++r) {
        // Two schedules may not take effect at the same moment; the first match refuses the
        // addition before anything is appended.
        if (quExec->value(r, "begin_action").toDateTime() == ExecRec.begin_action) {
            ShowMessage("На дату " + ExecRec.begin_action.toString("dd.MM.yyyy") +
                            " уже имеется действующий сменный график.",
                        MessageKind::Warning);
            dgExec->setFocus();
            return;
        }
    }
    const int row = quExec->appendRow();
    quExec->setValue(row, "user_exec_num", 0);
    quExec->setValue(row, "user_id", UserId);
    quExec->setValue(row, "exec_id", ExecRec.exec_id);
    quExec->setValue(row, "begin_exec", ExecRec.begin_exec);
    quExec->setValue(row, "begin_action", ExecRec.begin_action);
    quExec->setValue(row, "date_record", QDateTime::currentDateTime());
    quExec->setValue(row, "oper_id", CurOperId);
    quExec->setValue(row, "name", ExecRec.name);
    quExec->setCurrentRow(row);
}

void TfmEdUser::bbEditClick()
{
    const int row = quExec->currentRow();
    if (row < 0)
        return;
    // The dialog works on a copy of the row in ExecRec, and the row is changed after confirmation,
    // so cancelling leaves it as it was.
    ExecRec.user_id = UserId;
    ExecRec.exec_id = quExec->value(row, "exec_id").toInt();
    ExecRec.begin_action = quExec->value(row, "begin_action").toDateTime();
    ExecRec.begin_exec = quExec->value(row, "begin_exec").toDateTime();
    ExecRec.name = quExec->value(row, "name").toString();
    if (!ShowEdUserExecForm(ExecRec, FullName()))
        return;
    quExec->setValue(row, "begin_action", ExecRec.begin_action);
    quExec->setValue(row, "name", ExecRec.name);
    quExec->setValue(row, "begin_exec", ExecRec.begin_exec);
    quExec->setValue(row, "exec_id", ExecRec.exec_id);
    // The row now names the operator who changed it, not the one who first added it.
    quExec->setValue(row, "oper_id", CurOperId);
}

void TfmEdUser::bbDelClick()
{
    const int row = quExec->currentRow();
    // Deletes from the cached rows without asking. Deleting the last one is possible, but
    // bbSaveClick then refuses to save.
    if (row >= 0)
        quExec->deleteRow(row);
}

void TfmEdUser::fillSchedules()
{
    // Clearing first keeps a repeated call from listing each schedule twice. The id is stored as
    // text, the form in which placeShedCombo looks it up.
    cbShed->clearValues();
    for (const auto& [id, name] : ShiftSchedules())
        cbShed->addValue(name, QString::number(id));
}

// Lays the schedule combo over the current cell when that cell is in the "name" column and hides
// it otherwise. Two indexes are needed: the mapped one gives the dataset row, the unmapped one the
// column and position on screen. If sorting shows dataset row 2 at the top, exec_id is read from
// row 2 while the combo is drawn over view row 0.
void TfmEdUser::placeShedCombo()
{
    // Runs before the dataset follows the grid, so the row comes from the
    // index itself.
    QModelIndex idx = dgExec->currentIndex();
    if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(idx.model()))
        idx = proxy->mapToSource(idx);
    const QModelIndex shown = dgExec->currentIndex();
    if (!shown.isValid() || dgExec->fieldOf(shown.column()) != "name" || idx.row() < 0 ||
        idx.row() >= quExec->rowCount()) {
        cbShed->hide();
        // With no entry selected, cbShedChange has nothing to write and returns at once.
        cbShed->setCurrentIndex(-1);
        return;
    }
    // Read on the first visit to the column: a failure ends here, not in the
    // selection model that called.
    if (cbShed->count() == 0)
        RunGuarded(cbShed, [this] { fillSchedules(); });
    cbShed->selectValue(QString::number(quExec->value(idx.row(), "exec_id").toInt()));
    cbShed->setGeometry(dgExec->visualRect(shown));
    cbShed->show();
}

// Connected to the activated signal, which Qt sends for a choice by the user but not for one made
// in code. The selection set by placeShedCombo is therefore not written back to the row.
void TfmEdUser::cbShedChange()
{
    const int row = quExec->currentRow();
    if (row < 0 || cbShed->currentIndex() < 0)
        return;
    // Name and id change together: the grid shows the one and the save checks the other.
    quExec->setValue(row, "name", cbShed->currentText());
    quExec->setValue(row, "exec_id", cbShed->currentId());
    dgExec->viewport()->update();
}

// Brings the department list in line with the firm. It runs when a firm is picked, when the firm
// field loses focus and after Backspace, so it has to tolerate repeated calls with the same firm.
void TfmEdUser::cbFirmExit()
{
    const int firmId = ChosenComboId(cbFirm);
    if (firmId == 0) {
        cbDep->clearValues();
        cbDep->setCurrentText({});
        return;
    }
    // A department already chosen stays when it belongs to the firm.
    FillDepCombo(cbDep, firmId, ChosenComboId(cbDep) > 0 ? ChosenComboId(cbDep) : -1);
}

void TfmEdUser::sbFirmClick()
{
    // A negative id, meaning no usable choice, is raised to 0 before the firm dialog starts from
    // it.
    int firmId = qMax(0, ChosenComboId(cbFirm));
    QString name;
    if (!ChooseFirm(firmId, name))
        return;
    FillFirmCombo(cbFirm, firmId);
    // Passing -1 drops the chosen department, unlike cbFirmExit, which hands the current one over
    // to be kept.
    FillDepCombo(cbDep, firmId, -1);
}

void TfmEdUser::RzToolbarButton2Click()
{
    int depId = ChosenComboId(cbDep);
    QString name;
    if (!ChooseDepartment(depId, name))
        return;
    FillDepCombo(cbDep, ChosenComboId(cbFirm), depId);
}

void TfmEdUser::sbPosClick()
{
    int posId = ChosenComboId(cbPos);
    QString name;
    if (!ChoosePosition(posId, name))
        return;
    FillPositionCombo(cbPos, posId);
}

void TfmEdUser::LoadPhotoFile(const QString& fileName)
{
    picture_.loadFile(fileName);
}

void TfmEdUser::PastePhoto()
{
    // A refused paste leaves a new picture not saved yet as it was.
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull()) {
        ShowMessage("Формат не поддерживается", MessageKind::Warning);
        return;
    }
    const QByteArray bytes = BitmapBytes(image);
    // The limit applies to the converted bytes, not to the width and height: 500000 bytes are
    // accepted, 500001 are refused.
    if (bytes.size() > 500000) {
        ShowMessage("Размер изображения слишком велик.", MessageKind::Warning);
        return;
    }
    picture_.putNew(bytes);
}

void TfmEdUser::CapturePhoto(bool scan)
{
    // A capture closed without a picture leaves the employee's picture as
    // it was: no empty picture is written.
    picture_.capture([this, scan](TMyDBImage* shot) {
        // This local state receives the webcam's outcome, so PhotoState is not touched by the form
        // itself. The lambda's result tells picture_ whether a picture arrived: the scanner
        // returns it directly, the webcam reports it as New.
        TPictureChange state = TPictureChange::Unchanged;
        if (scan)
            return ScanIntoPicture(this, shot, state);
        ShowWebCamForm(state, shot);
        return state == TPictureChange::New;
    });
}

void TfmEdUser::ChooseStoredPhoto()
{
    const int id = ChoosePhoto();
    // An id of 0 or less counts as no choice and leaves PhotoState, PhotoId and the shown picture
    // untouched.
    if (id <= 0)
        return;
    // The save is told to refer to a picture already in the store by its id, so no new picture row
    // is needed.
    PhotoState = TPictureChange::FromStore;
    PhotoId = id;
    picture_.open(id);
}

void TfmEdUser::DeletePhoto()
{
    picture_.remove();
}

void TfmEdUser::SavePhotoFile(const QString& fileName)
{
    // With no picture row there is nothing to write, and no file is created.
    if (!quPH->isOpen() || quPH->eof())
        return;
    // The picture as stored, whatever its format.
    WritePictureFile(fileName, quPH->field("photo").toByteArray(), false);
}

// Handles the keys and focus changes that need more than the widgets' own behaviour. Returning
// true consumes the event; whatever is not consumed goes on to QDialog.
bool TfmEdUser::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (watched == MyDBImage1 && IsCtrlX(k)) {
            DeletePhoto();
            return true;
        }
        if (watched == cbFirm && k->key() == Qt::Key_Backspace) {
            // A selection made in code does not send activated, so cbFirmExit is called by hand to
            // update the departments.
            cbFirm->setCurrentIndex(0);
            cbFirmExit();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && watched != MyDBImage1) {
            bbSaveClick();
            // Consuming the key keeps the dialog from handling the same Enter again through its
            // default button.
            return true;
        }
    } else if (e->type() == QEvent::FocusIn && watched == cbDep && cbFirm->currentIndex() < 0) {
        ShowMessage("Необходимо сначала выбрать фирму.", MessageKind::Warning);
        // A department can't be chosen before a firm, as its list depends on one, so focus is sent
        // back to the firm field.
        cbFirm->setFocus();
        return true;
    } else if (e->type() == QEvent::FocusOut && watched == cbFirm) {
        // This event is not consumed: the combo still needs its own focus-out handling, so control
        // falls through to the base class.
        cbFirmExit();
    }
    return QDialog::eventFilter(watched, e);
}

void TfmEdUser::closeEvent(QCloseEvent* e)
{
    if (quPH)
        quPH->cancelUpdates();
    QDialog::closeEvent(e);
}

// Creates the form, lets load fill it and shows it modally. The unique_ptr deletes it on each way
// out, and its destructor resets fmEdUser. After a failed load newUserId is left untouched; after
// a cancelled new or copied employee it receives 0, since UserId changes just on a successful
// save.
static bool runUserEditor(const std::function<void(TfmEdUser&)>& load, int* newUserId)
{
    std::unique_ptr<TfmEdUser> f(fmEdUser = new TfmEdUser);
    try {
        load(*f);
    } catch (const dbkit::DbError& e) {
        // The employee went away on another workstation, or the
        // database refused the read: say so instead of an empty editor.
        ShowMessage("Не удается открыть данные пользователя.\n\n" + e.reason(), MessageKind::Error);
        return false;
    }
    RunModal(f.get());
    if (newUserId)
        *newUserId = f->UserId;
    return f->Saved;
}

bool ShowNewUserForm(int& NewUserId)
{
    return runUserEditor([](TfmEdUser& f) { f.NewUser(); }, &NewUserId);
}

bool ShowCloneUserForm(int& NewUserId, int SourceUserId)
{
    return runUserEditor(
        [SourceUserId](TfmEdUser& f) {
            // Both values are set before LoadUser, which opens the schedule rows by UserId: with 0
            // it does not ask for those of the source employee.
            f.EditMode = false;
            f.UserId = 0;
            f.LoadUser(SourceUserId);
            // The copy takes the source's picture by reference, never its
            // schedule rows: the operator chooses them for the new person.
            f.OpenExec(0);
            // LoadUser has put the source's number into the field, so it is replaced with the next
            // one for the copy.
            f.edTabnum->setText(QString::number(f.NextTabNum()));
            // The name belongs to the source person. With the surname empty, bbSaveClick refuses
            // to save until a new one is typed.
            f.edFam->clear();
            f.edName->clear();
            f.edSName->clear();
        },
        &NewUserId);
}

bool ShowEdUserForm(int UserId)
{
    return runUserEditor(
        [UserId](TfmEdUser& f) {
            // LoadUser reads the schedule rows through this member, so it has to be set first. No
            // id is handed back at the end, because the caller already knows it.
            f.UserId = UserId;
            f.EditMode = true;
            f.LoadUser(UserId);
        },
        nullptr);
}
