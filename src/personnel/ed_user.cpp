#include "ed_user.h"

#include "ModalRunner.h"
#include "photoes.h"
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
#include "formguards.h"
#include "lookups.h"
#include "operlog.h"
#include "positions.h"
#include "rightslogic.h"
#include "session.h"
#include "theme.h"
#include "tokenhelpers.h"

#include <QAbstractProxyModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmEdUser* fmEdUser = nullptr;

namespace {

const char* kExecSelect =
    "select e.user_exec_num, e.user_id, e.exec_id, e.begin_exec, e.begin_action, e.date_record, e.oper_id, w.name "
    "from user_exec e left join workmask w on e.exec_id=w.exec_id "
    "where e.user_id=:user_id and e.user_id<>0 order by e.begin_action";

// A combo's chosen entry as the users row keeps it: 0 for none.
int ComboId(const TComboValues* combo)
{
    return combo->currentIndex() > 0 ? qMax(0, combo->currentId()) : 0;
}

QVariant DateOrNull(const TDateField* field)
{
    return field->isComplete() ? QVariant(field->date()) : QVariant(QMetaType(QMetaType::QDate));
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const char* column)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    LimitToColumn(e, "users", column);
    return e;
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

    auto* names = new QGroupBox(this);
    auto* nameForm = new QFormLayout(names);
    edFam = NewEdit(names, "edFam", "user_fam");
    edName = NewEdit(names, "edName", "user_name");
    edSName = NewEdit(names, "edSName", "user_sname");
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
    cbSex->addItems({"М", "Ж"});
    signLay->addWidget(new QLabel("Статус:", signs));
    signLay->addWidget(cbSign, 1);
    signLay->addWidget(new QLabel("Пол:", signs));
    signLay->addWidget(cbSex);
    lay->addWidget(signs);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");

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
    edTabnum->setValidator(new QIntValidator(0, 2147483647, edTabnum));
    jobForm->addRow("Фирма:", withButton(cbFirm, sbFirm));
    jobForm->addRow("Подразделение:", withButton(cbDep, RzToolbarButton2));
    jobForm->addRow("Должность:", withButton(cbPos, sbPos));
    jobForm->addRow("Дата приема:", dtFirstDay);
    jobForm->addRow("Таб. N", edTabnum);
    PageControl1->addTab(job, "Служебные данные");

    // "Личные данные"
    auto* personal = new QWidget(PageControl1);
    auto* personalLay = new QHBoxLayout(personal);
    auto* personalForm = new QFormLayout;
    edBirth = new TDateField(personal);
    edBirth->setObjectName("edBirth");
    edAddr = NewEdit(personal, "edAddr", "address");
    edPassport = NewEdit(personal, "edPassport", "passport");
    edPhone = NewEdit(personal, "edPhone", "phone");
    edNote = NewEdit(personal, "edNote", "notes");
    edEmail = NewEdit(personal, "edEmail", "email");
    personalForm->addRow("Дата рождения:", edBirth);
    personalForm->addRow("Адрес:", edAddr);
    personalForm->addRow("Паспорт:", edPassport);
    personalForm->addRow("Телефон:", edPhone);
    personalForm->addRow("Описание:", edNote);
    personalForm->addRow("e-mail", edEmail);
    personalLay->addLayout(personalForm, 1);
    auto* photoLay = new QVBoxLayout;
    MyDBImage1 = new TMyDBImage(personal);
    MyDBImage1->setObjectName("MyDBImage1");
    MyDBImage1->setTextIfEmpty("(нет фото)");
    MyDBImage1->setFixedSize(150, 180);
    MyDBImage1->installEventFilter(this);
    bbPhoto = new QToolButton(personal);
    bbPhoto->setObjectName("bbPhoto");
    bbPhoto->setText("Добавить фото...");
    bbPhoto->setIcon(ThemeIcon("camera-photo"));
    bbPhoto->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bbPhoto->setPopupMode(QToolButton::InstantPopup);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addAction(ThemeIcon("document-open"), "загрузить из файла", this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, "Загрузить фото", {},
                                                          "Файлы рисунков *.bmp, *.jpg, *.jpeg (*.BMP *.JPG *.JPEG *.bmp *.jpg *.jpeg)");
        if (!name.isEmpty())
            LoadPhotoFile(name);
    });
    PopupMenu1->addAction(ThemeIcon("edit-paste"), "вставить из буфера", this, &TfmEdUser::PastePhoto);
    PopupMenu1->addAction(ThemeIcon("camera-web"), "с веб-камеры", this, [this] { CapturePhoto(false); });
    auto* del = PopupMenu1->addAction(ThemeIcon("edit-delete"), "удалить фото", this, &TfmEdUser::DeletePhoto);
    PopupMenu1->addAction(ThemeIcon("folder-pictures"), "выбрать...", this, &TfmEdUser::ChooseStoredPhoto);
    auto* save = PopupMenu1->addAction(ThemeIcon("document-save-as"), "сохранить в файл", this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, "Сохранить фото", edFam->text());
        if (!name.isEmpty())
            SavePhotoFile(name + ".jpg");
    });
    PopupMenu1->addAction(ThemeIcon("scanner"), "сканировать...", this, [this] { CapturePhoto(true); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this, del, save] {
        const bool has = quPH && quPH->rowCount() > 0;
        del->setEnabled(has);
        save->setEnabled(has);
    });
    bbPhoto->setMenu(PopupMenu1);
    MyDBImage1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MyDBImage1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(MyDBImage1->mapToGlobal(p)); });
    photoLay->addWidget(MyDBImage1);
    photoLay->addWidget(bbPhoto);
    photoLay->addStretch();
    personalLay->addLayout(photoLay);
    PageControl1->addTab(personal, "Личные данные");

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
    connect(bbAdd, &QToolButton::clicked, this, &TfmEdUser::bbAddClick);
    connect(bbEdit, &QToolButton::clicked, this, &TfmEdUser::bbEditClick);
    connect(bbDel, &QToolButton::clicked, this, &TfmEdUser::bbDelClick);
    execLay->addWidget(bar);
    dgExec = new DataGrid(tshExec);
    dgExec->setObjectName("dgExec");
    dgExec->setColumns({{"begin_action", "Начало действия", 140},
                        {"name", "График", 220},
                        {"begin_exec", "Начало отсчета", 110}});
    // The grid hands over the shown text; the reference date alone matters.
    dgExec->setFieldText("begin_exec", [](const QVariant& v) {
        const QString date = v.metaType().id() == QMetaType::QString ? v.toString().left(10)
                                                                     : v.toDate().toString("dd.MM.yyyy");
        return date == WeeklyReferenceDate().toString("dd.MM.yyyy") ? QStringLiteral("недельный") : date;
    });
    execLay->addWidget(dgExec, 1);
    cbShed = new TComboValues(dgExec->viewport());
    cbShed->setObjectName("cbShed");
    cbShed->hide();
    connect(cbShed, qOverload<int>(&QComboBox::activated), this, &TfmEdUser::cbShedChange);
    auto* note1 = new QLabel("Эти графики используются только для построения отчетов о \"трудовой дисциплине\"!", tshExec);
    auto* note2 = new QLabel("Для контроля проходов настройте графики в правах/профилях доступа.", tshExec);
    execLay->addWidget(note1);
    execLay->addWidget(note2);
    PageControl1->addTab(tshExec, "Сменный график");
    lay->addWidget(PageControl1, 1);

    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    bbCancel->disconnect();
    connect(bbCancel, &QPushButton::clicked, this, &TfmEdUser::bbCancelClick);

    connect(sbFirm, &QToolButton::clicked, this, &TfmEdUser::sbFirmClick);
    connect(RzToolbarButton2, &QToolButton::clicked, this, &TfmEdUser::RzToolbarButton2Click);
    connect(sbPos, &QToolButton::clicked, this, &TfmEdUser::sbPosClick);
    connect(cbFirm, qOverload<int>(&QComboBox::activated), this, &TfmEdUser::cbFirmExit);
    cbDep->installEventFilter(this);
    cbFirm->installEventFilter(this);
    // Enter in these fields saves.
    for (QWidget* w : std::initializer_list<QWidget*>{edFam, cbSign, cbSex, cbFirm, cbDep, cbPos, dtFirstDay,
                                                       edTabnum, edBirth})
        w->installEventFilter(this);

    if (DM) {
        quPH = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
        quPH->setSelectSql("select photo_id, photo, oper_id from photoes where photo_id=:photo_id");
        quPH->setInsertSql("insert into photoes (photo_id, photo, oper_id, date_record) "
                           "values (:photo_id, :photo, :oper_id, current_timestamp)");
        quPH->setCachedUpdates(true);
        quPH->setUpdateTransaction(&DM->trWrite);
        MyDBImage1->setDataSource(quPH.get());
        MyDBImage1->setDataField("photo");

        quExec = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
        quExec->setSelectSql(kExecSelect);
        quExec->setInsertSql("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action, "
                             "date_record, oper_id) values (:user_exec_num, :user_id, :exec_id, :begin_exec, "
                             ":begin_action, :date_record, :oper_id)");
        quExec->setUpdateSql("update user_exec set user_id=:user_id, exec_id=:exec_id, begin_exec=:begin_exec, "
                             "begin_action=:begin_action, oper_id=:oper_id where user_exec_num=:old_user_exec_num");
        quExec->setDeleteSql("delete from user_exec where user_exec_num=:old_user_exec_num");
        quExec->setCachedUpdates(true);
        quExec->setUpdateTransaction(&DM->trWrite);
        dgExec->setDataSet(quExec.get());
        new TFormState(this, &DM->rzIni, "formstate_edtoken1");
    }
    ApplyTheme(this);
    resize(640, 560);
    setFixedSize(size());
}

TfmEdUser::~TfmEdUser()
{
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
    const QVariant v = dbkit::selectValue(DM->IBDB, DM->trRead, "select max(tabnum)+1 from users");
    return v.isNull() ? 1 : v.toInt();
}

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

void TfmEdUser::OpenPhoto(int photoId)
{
    quPH->cancelUpdates();
    quPH->close();
    quPH->setParam("photo_id", photoId);
    quPH->open();
    quPH->first();
    MyDBImage1->Reset();
}

void TfmEdUser::NewUser()
{
    EditMode = false;
    UserId = 0;
    PhotoState = 0;
    FillFirmCombo(cbFirm, -1);
    FillPositionCombo(cbPos, -1);
    OpenExec(0);
    const QDateTime now = QDateTime::currentDateTime();
    const int row = quExec->appendRow();
    quExec->setValue(row, "user_exec_num", 0);
    quExec->setValue(row, "user_id", 0);
    quExec->setValue(row, "exec_id", 1);
    quExec->setValue(row, "begin_exec", WeeklyReferenceDate().startOfDay());
    quExec->setValue(row, "begin_action", now);
    quExec->setValue(row, "date_record", now);
    quExec->setValue(row, "oper_id", CurOperId);
    quExec->setValue(row, "name", "40-часовая неделя");
    quExec->setCurrentRow(row);
    FillUserSignCombo(cbSign, 0);
    OpenPhoto(0);
    edTabnum->setText(QString::number(NextTabNum()));
}

void TfmEdUser::LoadUser(int userId)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select u.user_fam, u.user_name, u.user_sname, u.address, u.phone,  u.notes, u.user_birthdate,"
             "u.firm_id, u.dep_id, u.pos_id, u.tabnum, u.passport,  u.sex, u.first_date, u.email, u.visitor, "
             "u.sign, u.photo_id   from users u where u.user_id=:user_id");
    q.setParam("user_id", userId);
    q.open();
    if (q.eof())
        throw dbkit::DbError("Сотрудник не найден (id=" + QString::number(userId) + ")");
    LoadedRow = dbkit::RowSnapshot::taken("users", "user_id", userId, q, UserEditorColumns);
    QString fam = q.value("user_fam").toString();
    // Surnames once stored with a small "я" show, and save again, with "Я".
    if (fam.startsWith(QChar(0x044F)))
        fam[0] = QChar(0x042F);
    edFam->setText(fam);
    edName->setText(q.value("user_name").toString());
    edSName->setText(q.value("user_sname").toString());
    edAddr->setText(q.value("address").toString());
    edEmail->setText(q.value("email").toString());
    edNote->setText(q.value("notes").toString());
    edPhone->setText(q.value("phone").toString());
    edPassport->setText(q.value("passport").toString());
    cbSex->setCurrentIndex(q.value("sex").toString() == "М" ? 0 : 1);
    dtFirstDay->setDate(q.value("first_date").toDate());
    edBirth->setDate(q.value("user_birthdate").toDate());
    const QVariant tab = q.value("tabnum");
    edTabnum->setText(tab.isNull() ? "0" : QString::number(tab.toInt()));
    const int firmId = q.value("firm_id").toInt();
    const int depId = q.value("dep_id").toInt();
    const int posId = q.value("pos_id").toInt();
    const int sign = q.value("sign").toInt();
    PhotoId = q.value("photo_id").toInt();
    q.close();
    FillFirmCombo(cbFirm, firmId);
    FillDepCombo(cbDep, firmId, depId);
    FillPositionCombo(cbPos, posId);
    OpenExec(UserId);
    FillUserSignCombo(cbSign, sign);
    OpenPhoto(PhotoId);
}

void TfmEdUser::ReloadUser()
{
    quExec->cancelUpdates();
    quPH->cancelUpdates();
    PhotoState = 0;
    LoadUser(UserId);
}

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
    const int firmId = ComboId(cbFirm);
    const int depId = ComboId(cbDep);
    const int posId = ComboId(cbPos);
    const int sign = ComboId(cbSign);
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
    if (edTabnum->text().trimmed().isEmpty())
        edTabnum->setText("0");
    const int tabnum = edTabnum->text().toInt();
    if (!EditMode) {
        bool go = true;
        RunSave(this, [&] {
            if (tabnum != 0 &&
                !dbkit::selectValue(DM->IBDB, DM->trRead, "select user_id from users where tabnum=:tabnum",
                                    dbkit::Params({{"tabnum", tabnum}}))
                     .isNull() &&
                !AskYesNo("Пользователь с таким табельным номером уже существует. Все равно сохранить?")) {
                go = false;
                return;
            }
            if (!dbkit::selectValue(DM->IBDB, DM->trRead,
                                    "select first 1 user_id from users where user_fam=:fam and user_name=:name and "
                                    "user_sname=:sname",
                                    dbkit::Params({{"fam", edFam->text()},
                                                 {"name", edName->text()},
                                                 {"sname", edSName->text()}}))
                     .isNull() &&
                !AskYesNo("Пользователь с таким ФИО уже существует. Все равно сохранить?"))
                go = false;
        }, "Не удается сохранить пользователя!");
        if (!go)
            return;
    }

    MyDBImage1->UpdateData();
    int photoId = PhotoId;
    int userId = UserId;
    const QString logText = QString("id=%1 \"%2 %3 %4\", ф.=\"%5\" отд.=\"%6\"");
    const bool ok = RunRowSave(this, [&] {
        dbkit::Transaction& tr = DM->trWrite;
        if (!tr.isActive())
            tr.start();
        // Every column is written back: a change made on another workstation
        // since the editor read the row would be lost without a word.
        if (EditMode)
            LoadedRow.verify(DM->IBDB, tr);
        // The picture goes with the employee: a failed save leaves no stray
        // image in the store.
        if (PhotoState == 3) {
            photoId = 0;
        } else if (PhotoState == 1 && quPH->rowCount() > 0) {
            photoId = int(DM->IBDB.genId("photo_id_gen", 1));
            for (int r = 0; r < quPH->rowCount(); ++r)
                if (quPH->rowState(r) == dbkit::DataSet::Inserted)
                    quPH->setValue(r, "photo_id", photoId);
            quPH->applyUpdates();
        }
        dbkit::Params p = dbkit::Params({{"user_name", edName->text()},
                                        {"user_sname", edSName->text()},
                                        {"user_fam", edFam->text()},
                                        {"user_birthdate", DateOrNull(edBirth)},
                                        {"first_date", DateOrNull(dtFirstDay)},
                                        {"sex", cbSex->currentText()},
                                        {"passport", edPassport->text()},
                                        {"phone", edPhone->text()},
                                        {"address", edAddr->text()},
                                        {"firm_id", firmId},
                                        {"dep_id", depId},
                                        {"pos_id", posId},
                                        {"notes", edNote->text()},
                                        {"visitor", "N"},
                                        {"sign", sign},
                                        {"email", edEmail->text()},
                                        {"tabnum", tabnum},
                                        {"oper_id", CurOperId},
                                        {"photo_id", photoId}});
        if (EditMode) {
            p.set("user_id", userId);
            ExpectRowsAffected(dbkit::execSql(
                DM->IBDB, tr,
                "update users set user_name=:user_name, user_sname=:user_sname, user_fam=:user_fam, "
                "user_birthdate=:user_birthdate, first_date=:first_date, sex=:sex, passport=:passport, "
                "phone=:phone, address=:address, firm_id=:firm_id, dep_id=:dep_id, pos_id=:pos_id, notes=:notes, "
                "visitor=:visitor, sign=:sign, email=:email, tabnum=:tabnum, oper_id=:oper_id, photo_id=:photo_id, "
                "date_record=current_timestamp  where user_id=:user_id",
                p));
        } else {
            userId = int(DM->IBDB.genId("user_id_gen", 1));
            p.set("user_id", userId);
            dbkit::execSql(DM->IBDB, tr,
                           "insert into users (user_id, user_name, user_sname, user_fam, user_birthdate, passport,  "
                           "phone, address, firm_id, dep_id, pos_id, notes, visitor, sign, tabnum, oper_id, photo_id,  "
                           "first_date, sex, email, date_record) values (:user_id, :user_name, :user_sname, "
                           ":user_fam, :user_birthdate, :passport, :phone, :address, :firm_id, :dep_id, :pos_id, "
                           ":notes, :visitor, :sign, :tabnum, :oper_id, :photo_id, :first_date, :sex, :email, "
                           "current_timestamp)",
                           p);
        }
        // The rows added in this editor get their keys and their employee
        // now, so the save touches exactly these rows and no other
        // employee's.
        for (int r = 0; r < quExec->rowCount(); ++r) {
            if (quExec->rowState(r) == dbkit::DataSet::Inserted)
                quExec->setValue(r, "user_exec_num", DM->IBDB.genId("userexec_id_gen", 1));
            if (quExec->rowState(r) != dbkit::DataSet::Unchanged)
                quExec->setValue(r, "user_id", userId);
        }
        quExec->applyUpdates();
        tr.commit();
    }, "Не удается сохранить пользователя!", [this] { ReloadUser(); });
    if (!ok)
        return;
    quExec->commitUpdates();
    quPH->commitUpdates();
    UserId = userId;
    PhotoId = photoId;
    const QString text = logText.arg(UserId)
                             .arg(edFam->text(), edName->text(), edSName->text(), cbFirm->currentText(),
                                  cbDep->currentText());
    AddOperLog(EditMode ? olChanged : olAdded, (EditMode ? "Ред. польз.: " : "Нов. польз.: ") + text,
               WorkstationName);
    Saved = true;
    accept();
}

void TfmEdUser::bbCancelClick()
{
    Saved = false;
    reject();
}

void TfmEdUser::bbAddClick()
{
    ExecRec.user_id = 0;
    ExecRec.exec_id = 1;
    if (!ShowNewUserExecForm(ExecRec, FullName()))
        return;
    for (int r = 0; r < quExec->rowCount(); ++r) {
        if (quExec->value(r, "begin_action").toDateTime() == ExecRec.begin_action) {
            ShowMessage("На дату " + ExecRec.begin_action.toString("dd.MM.yyyy hh:mm:ss") +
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
    quExec->setValue(row, "oper_id", CurOperId);
}

void TfmEdUser::bbDelClick()
{
    const int row = quExec->currentRow();
    if (row >= 0)
        quExec->deleteRow(row);
}

void TfmEdUser::fillSchedules()
{
    cbShed->clearValues();
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select exec_id, name from workmask where exec_id>0 order by 2");
    for (q.open(); !q.eof(); q.next())
        cbShed->addValue(q.value(1).toString(), q.value(0).toString());
}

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
        cbShed->setCurrentIndex(-1);
        return;
    }
    if (cbShed->count() == 0)
        fillSchedules();
    cbShed->selectValue(QString::number(quExec->value(idx.row(), "exec_id").toInt()));
    cbShed->setGeometry(dgExec->visualRect(shown));
    cbShed->show();
}

void TfmEdUser::cbShedChange()
{
    const int row = quExec->currentRow();
    if (row < 0 || cbShed->currentIndex() < 0)
        return;
    quExec->setValue(row, "name", cbShed->currentText());
    quExec->setValue(row, "exec_id", cbShed->currentId());
    dgExec->viewport()->update();
}

void TfmEdUser::cbFirmExit()
{
    const int firmId = ComboId(cbFirm);
    if (firmId == 0) {
        cbDep->clearValues();
        cbDep->setCurrentText({});
        return;
    }
    // A department already chosen stays when it belongs to the firm.
    FillDepCombo(cbDep, firmId, ComboId(cbDep) > 0 ? ComboId(cbDep) : -1);
}

void TfmEdUser::sbFirmClick()
{
    int firmId = qMax(0, ComboId(cbFirm));
    QString name;
    if (!ChooseFirm(firmId, name))
        return;
    FillFirmCombo(cbFirm, firmId);
    FillDepCombo(cbDep, firmId, -1);
}

void TfmEdUser::RzToolbarButton2Click()
{
    int depId = ComboId(cbDep);
    QString name;
    if (!ChooseDepartment(depId, name))
        return;
    FillDepCombo(cbDep, ComboId(cbFirm), depId);
}

void TfmEdUser::sbPosClick()
{
    int posId = ComboId(cbPos);
    QString name;
    if (!ChoosePosition(posId, name))
        return;
    FillPositionCombo(cbPos, posId);
}

void TfmEdUser::LoadPhotoFile(const QString& fileName)
{
    const QByteArray bytes = PictureFileBytes(fileName);
    if (bytes.isEmpty())
        return;
    quPH->cancelUpdates();
    const int row = quPH->appendRow();
    quPH->setValue(row, "photo_id", 0);
    quPH->setValue(row, "oper_id", CurOperId);
    quPH->setValue(row, "photo", bytes);
    quPH->setCurrentRow(row);
    MyDBImage1->Reset();
    PhotoState = 1;
}

void TfmEdUser::PastePhoto()
{
    quPH->cancelUpdates();
    const int row = quPH->appendRow();
    quPH->setValue(row, "photo_id", 0);
    quPH->setValue(row, "oper_id", CurOperId);
    quPH->setCurrentRow(row);
    MyDBImage1->PastePicture();
    if (!MyDBImage1->modified() || MyDBImage1->picture().isNull()) {
        ShowMessage("Формат не поддерживается", MessageKind::Warning);
        quPH->cancelUpdates();
        MyDBImage1->Reset();
        return;
    }
    MyDBImage1->UpdateData();
    if (quPH->value(row, "photo").toByteArray().size() > 500000) {
        ShowMessage("Размер изображения слишком велик.", MessageKind::Warning);
        quPH->cancelUpdates();
        MyDBImage1->Reset();
        return;
    }
    PhotoState = 1;
}

void TfmEdUser::CapturePhoto(bool scan)
{
    quPH->cancelUpdates();
    if (!quPH->isOpen())
        OpenPhoto(0);
    const int row = quPH->appendRow();
    quPH->setValue(row, "photo_id", 0);
    quPH->setValue(row, "oper_id", CurOperId);
    quPH->setCurrentRow(row);
    int state = PhotoState;
    bool captured = false;
    if (scan) {
        captured = ScanIntoPicture(this, MyDBImage1, state);
    } else {
        state = 0;
        ShowWebCamForm(state, MyDBImage1);
        captured = state == 1;
    }
    // A capture closed without a picture leaves the employee's picture as
    // it was: no empty picture is written.
    if (!captured || MyDBImage1->picture().isNull()) {
        quPH->cancelUpdates();
        MyDBImage1->Reset();
        return;
    }
    MyDBImage1->UpdateData();
    PhotoState = state;
}

void TfmEdUser::ChooseStoredPhoto()
{
    const int id = ChoosePhoto();
    if (id <= 0)
        return;
    PhotoState = 10;
    PhotoId = id;
    OpenPhoto(id);
}

void TfmEdUser::DeletePhoto()
{
    quPH->cancelUpdates();
    quPH->close();
    MyDBImage1->Reset();
    PhotoState = 3;
}

void TfmEdUser::SavePhotoFile(const QString& fileName)
{
    if (!quPH->isOpen() || quPH->eof())
        return;
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(quPH->field("photo").toByteArray()) < 0)
        ShowMessage("Не удается записать файл " + fileName, MessageKind::Error);
}

bool TfmEdUser::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (watched == MyDBImage1 && (k->modifiers() & Qt::ControlModifier) && k->key() == Qt::Key_X) {
            DeletePhoto();
            return true;
        }
        if (watched == cbFirm && k->key() == Qt::Key_Backspace) {
            cbFirm->setCurrentIndex(0);
            cbFirmExit();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && watched != MyDBImage1) {
            bbSaveClick();
            return true;
        }
    } else if (e->type() == QEvent::FocusIn && watched == cbDep && cbFirm->currentIndex() < 0) {
        ShowMessage("Необходимо сначала выбрать фирму.", MessageKind::Warning);
        cbFirm->setFocus();
        return true;
    } else if (e->type() == QEvent::FocusOut && watched == cbFirm) {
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

static bool runEditor(const std::function<void(TfmEdUser&)>& load, int* newUserId)
{
    fmEdUser = new TfmEdUser;
    TfmEdUser* f = fmEdUser;
    bool saved = false;
    try {
        try {
            load(*f);
        } catch (const dbkit::DbError& e) {
            // The employee went away on another workstation, or the
            // database refused the read: say so instead of an empty editor.
            ShowMessage("Не удается открыть данные пользователя.\n\n" + e.message(), MessageKind::Error);
            delete f;
            return false;
        }
        RunModal(f);
        saved = f->Saved;
        if (newUserId)
            *newUserId = f->UserId;
    } catch (...) {
        delete f;
        throw;
    }
    delete f;
    return saved;
}

bool ShowNewUserForm(int& NewUserId)
{
    return runEditor([](TfmEdUser& f) { f.NewUser(); }, &NewUserId);
}

bool ShowCloneUserForm(int& NewUserId, int SourceUserId)
{
    return runEditor(
        [SourceUserId](TfmEdUser& f) {
            f.EditMode = false;
            f.UserId = 0;
            f.LoadUser(SourceUserId);
            // The copy takes the source's picture by reference, never its
            // schedule rows: the operator chooses them for the new person.
            f.OpenExec(0);
            f.edTabnum->setText(QString::number(f.NextTabNum()));
            f.edFam->clear();
            f.edName->clear();
            f.edSName->clear();
        },
        &NewUserId);
}

bool ShowEdUserForm(int UserId)
{
    return runEditor(
        [UserId](TfmEdUser& f) {
            f.UserId = UserId;
            f.EditMode = true;
            f.LoadUser(UserId);
        },
        nullptr);
}
