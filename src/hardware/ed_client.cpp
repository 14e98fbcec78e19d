/*
 * Edits one communication line in a modal dialog and writes it to the clients table.
 * runClientEditor builds the dialog, fills the building list, then loads the stored row or sets
 * the defaults of a new line, and runs the dialog. On save the dialog gathers its fields with
 * current(), compares them with the values kept at loading to decide whether to offer a
 * reinitialisation, and hands them to SaveClient, which does the writing in one transaction. The
 * row snapshot taken at loading travels with the data, so that a change made elsewhere is noticed.
 * The operator log is written after the save has succeeded.
 */
#include "ed_client.h"

#include "ComboValues.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "modalminimise.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

// Set by runClientEditor and cleared by the destructor, so it does not dangle once the dialog is
// gone.
TfmEdClient* fmEdClient = nullptr;

namespace {

// The flag columns of clients are written as Y or N; LoadClient counts anything but Y as off.
QString yn(bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); }

// A whole number of seconds for the hardware server: shown with a thousands
// separator for reading, held and written as a plain number.
QSpinBox* secondsEdit(QWidget* parent, const char* name)
{
    auto* e = new QSpinBox(parent);
    e->setObjectName(name);
    // setValue clamps to this range: a stored value above 999999 is shown, and saved again, as
    // 999999.
    e->setRange(0, 999999);
    e->setGroupSeparatorShown(true);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The locale decides which separator groups the thousands; current() reads value(), so the
    // separator stays on the screen.
    e->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    return e;
}

// What the editor writes back of a line.
const dbkit::RowColumns ClientRow("clients", "client_id",
                                  {"client_name", "description", "client_ip", "com_number", "sernum", "speed_off_com",
                                   "speed_time", "log_on", "com_on", "fast_update_bd", "need_init", "build_id"});

} // namespace

// A change of name, note, serial number or building alone gives false, so it raises no question
// about reinitialising.
bool ClientNeedsReinit(const TClientData& a, const TClientData& b)
{
    return a.comNumber != b.comNumber || a.comOn != b.comOn || a.logOn != b.logOn || a.timeout != b.timeout ||
           a.period != b.period || a.host != b.host || a.d2xx != b.d2xx || a.fastUpdate != b.fastUpdate;
}

// Compares the name as given, without trimming it here. It leaves no line out by id, so an
// existing line would find itself; bbSaveClick therefore asks only for a new one.
bool ClientNameExists(const QString& name)
{
    bool found = false;
    WalkQuery(DM->quTRead, "select client_id from clients where client_name=:client_name",
              dbkit::Params({{"client_name", name}}), [&](const dbkit::Query&) { found = true; });
    return found;
}

// Takes the data by reference to hand the id of a new line back in clientId. An exception at any
// step skips the commit at the end.
void SaveClient(TClientData& data, bool reinit)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Runs inside the write transaction and before the first write, so a stale edit changes
    // nothing. For a new line the snapshot is empty.
    data.loaded.verify(DM->IBDB, DM->trWrite);
    // One parameter set serves both the insert and the update; the insert only adds client_id to
    // it.
    dbkit::Params p = dbkit::Params({{"client_name", data.name},
                                   {"description", data.note},
                                   {"client_ip", data.host},
                                   {"com_number", data.comNumber},
                                   {"sernum", data.serNum},
                                   {"speed_off_com", data.timeout},
                                   {"speed_time", data.period},
                                   {"log_on", yn(data.logOn)},
                                   {"com_on", yn(data.comOn)},
                                   {"fast_update_bd", yn(data.fastUpdate)},
                                   {"need_init", yn(data.d2xx)},
                                   {"build_id", data.buildId},
                                   {"oper_id", CurOperId}});
    if (!data.clientId) {
        // The id is drawn before the insert because the state row below and the caller need the
        // same number.
        const int id = int(DM->IBDB.genId("client_id_gen", 1));
        p.set("client_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into clients (client_id, client_name, description, client_ip,  com_number, sernum, "
                       "speed_com, speed_off_com,  speed_comex, speed_time, speed_act, log_on, com_on, "
                       "fast_update_bd, need_init,  build_id, date_record, oper_id, dop) values  (:client_id, "
                       ":client_name, :description, :client_ip, :com_number, :sernum, 2, :speed_off_com, 2, "
                       ":speed_time, 2, :log_on, :com_on, :fast_update_bd, :need_init, :build_id, "
                       "current_timestamp, :oper_id, 1)",
                       p);
        // The list joins the live state, so a line is listed only with it.
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into state_cl (client_id, status, refresh) values  (:client_id, 0, current_timestamp)",
                       dbkit::Params({{"client_id", id}}));
        // bbSaveClick copies this id to the dialog only after the whole save has succeeded.
        data.clientId = id;
        QueueReloadCommand(data.host);
    } else {
        // date_record and oper_id are not among ClientRow's columns, so they are passed as
        // assignments of their own. The time is the database server's, not the workstation's.
        ExpectRowsAffected(ClientRow.update(DM->IBDB, DM->trWrite, data.clientId, p,
                                            "date_record=current_timestamp, oper_id=:oper_id"));
        // Controllers keep a copy of their line's building. All controllers of the line are
        // rewritten, including one that had a different building.
        dbkit::execSql(DM->IBDB, DM->trWrite, "update controllers set  build_id=:build_id where client_id=:client_id",
                       dbkit::Params({{"build_id", data.buildId}, {"client_id", data.clientId}}));
        if (reinit)
            AddControlCommand(cmdConfigChanged, data.clientId, 0, QString::number(data.clientId));
    }
    SelClientId = data.clientId;
    NotifyCommandServer();
    guard.commit();
}

// Builds the fields and offers the hosts that stored lines already use. The building list stays
// empty here: runClientEditor fills it.
TfmEdClient::TfmEdClient(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdClient");
    setWindowTitle("Редактирование линии связи");
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    auto* form = new QGridLayout(box);

    edName = new QLineEdit(box);
    edName->setObjectName("edName");
    LimitToColumn(edName, "clients", "client_name");
    cbIP = new QComboBox(box);
    cbIP->setObjectName("cbIP");
    // Editable, so a host that no line uses yet can be typed.
    cbIP->setEditable(true);
    LimitToColumn(cbIP, "clients", "client_ip");
    edCom = new QLineEdit(box);
    edCom->setObjectName("edCom");
    // At most five digits can be typed, which fits an int when current() converts the text. An
    // empty field is left for bbSaveClick to refuse.
    edCom->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{1,5}"), edCom));
    chbFTDI = new QCheckBox("d2xx", box);
    chbFTDI->setObjectName("chbFTDI");
    edSerNum = new QLineEdit(box);
    edSerNum->setObjectName("edSerNum");
    LimitToColumn(edSerNum, "clients", "sernum");
    edNote = new QLineEdit(box);
    edNote->setObjectName("edNote");
    LimitToColumn(edNote, "clients", "description");
    cbBuild = new TComboValues(box);
    cbBuild->setObjectName("cbBuild");
    chbComon = new QCheckBox("Опрос включен", box);
    chbComon->setObjectName("chbComon");
    chbComon->setChecked(true);
    chbLog = new QCheckBox("Протокол ошибок ЛС", box);
    chbLog->setObjectName("chbLog");
    edSpeed_off = secondsEdit(box, "edSpeed_off");
    edSpeed_time = secondsEdit(box, "edSpeed_time");

    int row = 0;
    form->addWidget(new QLabel("Наименование:", box), row, 0);
    form->addWidget(edName, row++, 1, 1, 3);
    form->addWidget(new QLabel("Имя компьютера:", box), row, 0);
    form->addWidget(cbIP, row++, 1, 1, 3);
    form->addWidget(new QLabel("Порт:", box), row, 0);
    // Port, converter box and serial number share one grid row, so row advances only with the last
    // of them.
    form->addWidget(edCom, row, 1);
    form->addWidget(chbFTDI, row, 2);
    auto* serRow = new QHBoxLayout;
    serRow->addWidget(new QLabel("Сер. номер", box));
    serRow->addWidget(edSerNum, 1);
    form->addLayout(serRow, row++, 3);
    form->addWidget(new QLabel("Описание:", box), row, 0);
    form->addWidget(edNote, row++, 1, 1, 3);
    form->addWidget(new QLabel("Объект:", box), row, 0);
    form->addWidget(cbBuild, row++, 1, 1, 3);
    form->addWidget(chbComon, row, 1, 1, 2);
    form->addWidget(chbLog, row++, 3);
    form->addWidget(new QLabel("Таймаут опроса:", box), row, 0);
    form->addWidget(edSpeed_off, row++, 1);
    form->addWidget(new QLabel("Период синхронизации времени, с", box), row, 0);
    form->addWidget(edSpeed_time, row++, 1);
    lay->addWidget(box);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    resize(520, 330);

    MinimiseWithProgram(this);
    ApplyTheme(this);
    // distinct applies to the pair of client_ip and dop, so one host can come back twice; the
    // findText test drops the repeat.
    WalkQuery(DM->quTRead, "select distinct client_ip, dop from clients where client_id>0", {},
              [this](const dbkit::Query& q) {
                  const QString ip = q.value("client_ip").toString();
                  if (cbIP->findText(ip) < 0)
                      cbIP->addItem(ip);
              });
}

TfmEdClient::~TfmEdClient()
{
    // Cleared only while it still points here, so a dialog created later keeps its entry.
    if (fmEdClient == this)
        fmEdClient = nullptr;
}

// Expects a freshly built dialog: the port, the serial number and the boxes keep what the
// constructor gave them.
void TfmEdClient::NewClient()
{
    EditMode = false;
    ClientId = 0;
    Saved = false;
    edName->clear();
    cbIP->setCurrentIndex(-1);
    cbIP->setEditText({});
    edNote->clear();
    // The same 60 and 10 that TClientData starts with.
    edSpeed_off->setValue(60);
    edSpeed_time->setValue(10);
    Loaded = TClientData{};
    LoadedRow = {};
}

// Keeps two views of the line: LoadedRow, the raw row for SaveClient's check, and Loaded, the
// fields for the reinitialisation test. bbSaveClick also hands this method to RunRowSave as the
// way to read the row again.
void TfmEdClient::LoadClient(int clientId)
{
    EditMode = true;
    ClientId = clientId;
    Saved = false;
    LoadedRow = {};
    WalkQuery(DM->quTRead,
              "select client_name, description, client_ip, sernum,  com_number, speed_com, speed_off_com,  "
              "speed_comex, speed_time, speed_act, log_on, com_on, dop, fast_update_bd, need_init,  build_id, "
              "date_record from clients where client_id=:client_id",
              dbkit::Params({{"client_id", clientId}}), [this, clientId](const dbkit::Query& q) {
                  LoadedRow = ClientRow.taken(clientId, q);
                  edName->setText(q.value("client_name").toString());
                  edNote->setText(q.value("description").toString());
                  cbIP->setEditText(q.value("client_ip").toString());
                  edSerNum->setText(q.value("sernum").toString());
                  // A null port shows as an empty field, not as 0, and the save then asks for one.
                  edCom->setText(q.value("com_number").isNull() ? QString() : q.value("com_number").toString());
                  edSpeed_off->setValue(q.value("speed_off_com").toInt());
                  edSpeed_time->setValue(q.value("speed_time").toInt());
                  chbComon->setChecked(q.value("com_on").toString() == "Y");
                  chbLog->setChecked(q.value("log_on").toString() == "Y");
                  chbFTDI->setChecked(q.value("need_init").toString() == "Y");
                  SelectComboValue(cbBuild, q.value("build_id").toString());
              });
    // Read back through the widgets instead of the row, so a value that a field clamps is the same
    // on both sides of the later comparison and does not count as a change.
    Loaded = current();
    // No field shows this flag, so current() leaves it false and the row has to supply it. A
    // stored Y then differs from the false of the save, and the question about reinitialising
    // appears even with no field touched.
    Loaded.fastUpdate = LoadedRow.value("fast_update_bd").toString().toUpper() == "Y";
}

// Leaves fastUpdate and loaded at their defaults; LoadClient sets the first and bbSaveClick the
// second.
TClientData TfmEdClient::current() const
{
    TClientData d;
    d.clientId = EditMode ? ClientId : 0;
    d.name = edName->text();
    d.note = edNote->text();
    d.host = cbIP->currentText();
    d.comNumber = edCom->text().toInt();
    d.serNum = edSerNum->text();
    d.timeout = edSpeed_off->value();
    d.period = edSpeed_time->value();
    d.comOn = chbComon->isChecked();
    d.logOn = chbLog->isChecked();
    d.d2xx = chbFTDI->isChecked();
    // Row 0 and no selection (-1) both give building 0; from row 1 on the item's value counts.
    d.buildId = cbBuild->currentIndex() >= 1 ? cbBuild->currentValue().toInt() : 0;
    return d;
}

void TfmEdClient::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

// The first failed check ends the save with the focus on its field, and the dialog closes only
// after a successful write.
void TfmEdClient::bbSaveClick()
{
    const auto refuse = [](QWidget* field, const QString& text) {
        ShowMessage(text);
        field->setFocus();
    };
    if (edCom->text().trimmed().isEmpty())
        return refuse(edCom, chbFTDI->isChecked() ? "Не указан номер FTDI-конвертера." : "Не указан ком-порт.");
    if (!EditMode && ClientNameExists(edName->text()))
        return refuse(edName, "Линия связи с таким наименованием уже существует!");
    // An emptied spin box still answers value() with a number, so emptiness has to be tested on
    // the text.
    if (edSpeed_off->cleanText().trimmed().isEmpty())
        return refuse(edSpeed_off, "Не указано время таймаута!");
    if (edSpeed_time->cleanText().trimmed().isEmpty())
        return refuse(edSpeed_time, "Не указан период синхронизации!");

    TClientData data = current();
    data.loaded = LoadedRow;
    // Asked before the transaction starts, so no row stays locked while the
    // operator reads the question; the answer only adds command 100.
    const bool reinit =
        EditMode && ClientNeedsReinit(Loaded, data) &&
        AskYesNo("Измененные характеристики вступят в силу после переинициализации Сервера оборудования. \n"
                 "Выполнить переинициализацию сейчас?");
    // False means the line was not saved: the dialog stays open with the operator's input and
    // nothing is logged.
    if (!RunRowSave(this, [&] { SaveClient(data, reinit); },
                    "Не удается сохранить линию связи. Обратитесь к администратору СКД.",
                    [this] { LoadClient(ClientId); }))
        return;
    ClientId = data.clientId;
    AddOperLog(EditMode ? olChanged : olAdded,
               EditMode ? "Параметры Линии связи " + Quoted(data.name) + " изменены."
                        : "Линия связи " + Quoted(data.name) + " добавлена в систему",
               WorkstationName);
    Saved = true;
    accept();
}

// clientId is input when editing and output after a save; a cancelled dialog leaves it as it was.
static bool runClientEditor(int& clientId, bool edit)
{
    std::unique_ptr<TfmEdClient> form(fmEdClient = new TfmEdClient);
    if (edit) {
        // The list has to be filled before LoadClient, which selects the stored building in it.
        FillBuildCombo(form->cbBuild, 0);
        form->LoadClient(clientId);
    } else {
        FillBuildCombo(form->cbBuild, SelBuildId);
        form->NewClient();
    }
    RunModal(form.get());
    if (form->Saved)
        clientId = form->ClientId;
    return form->Saved;
}

bool ShowNewClientForm(int& clientId)
{
    // Zeroed first, so the caller does not keep an old id when the dialog is cancelled.
    clientId = 0;
    return runClientEditor(clientId, false);
}

bool ShowEdClientForm(int clientId) { return runClientEditor(clientId, true); }
