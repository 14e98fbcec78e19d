/*
 * Lets the operator create or change one controller: reads its rows into plain values, shows them
 * on tabbed pages, checks them and passes them to the saves. LoadCtrlValues touches no widget and
 * returns both the values to show and the state the save compares with; showValues puts the values
 * on the pages and CollectValues reads them back. The kind decides which pages and boxes are
 * visible, so SetupByKind has to run before values are shown or collected. bbOKClick runs the
 * checks, the save and, when an address is to be set, the address dialog. A form that stays open
 * after that edits the row just stored.
 */
#include "ed_ctrl.h"

#include "ModalRunner.h"
#include "ed_leds.h"
#include "globalex.h"
#include "personnel.h"
#include "pictures.h"
#include "setaddr.h"


#include "ComboValues.h"
#include "DataSet.h"
#include "Error.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "mdi.h"
#include "modalminimise.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Set by the two Show functions at the end and cleared by the destructor, so it does not outlive
// the form.
TfmEditCtrl* fmEditCtrl = nullptr;

namespace {

// Seconds and loop numbers are numbers: a spin box cannot be left empty, so
// no empty value can reach a statement.
QSpinBox* numberEdit(QWidget* parent, const QString& name, int max, int value)
{
    auto* e = new QSpinBox(parent);
    e->setObjectName(name);
    // The range has to come before the value: setValue clamps, and with the spin box's own limit
    // of 99 a start value of 600 would become 99. A stored value above max is likewise shown, and
    // saved again, as max.
    e->setRange(0, max);
    e->setValue(value);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(60);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text, bool checked = false)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

TComboValues* valueCombo(QWidget* parent, const QString& name)
{
    auto* c = new TComboValues(parent);
    c->setObjectName(name);
    return c;
}

QLabel* boldLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The lock options a stored readers.flags value holds; bits that are no
// lock option are ignored rather than refusing to open the controller.
TLockOptions lockOptions(int flags)
{
    // Zero and negative values are passed on as 0. A value holding rfJumper and an unknown bit
    // keeps just rfJumper.
    constexpr int known = rfOpenButton | rfBreakInEvents | rfJumper | rfOpensOnPowerOff | rfControlledOutput;
    return LockOptionsFromFlags(flags > 0 ? flags & known : 0);
}

// Upper limit of the time fields on the loop and door pages, the largest unsigned 16-bit number.
const int kMaxTime = 65535;

} // namespace

// ---------------------------------------------------------------------------

int LoopZone(bool inZone1, bool inZone2)
{
    // A loop holds one zone number, so zone 1 wins when both boxes are ticked: both give 1, the
    // second alone gives 2, neither gives 0.
    return inZone1 ? 1 : inZone2 ? 2 : 0;
}

// Reads the controllers row first, because the kind found there decides whether the time-zone
// slots or the loops are read later. A missing controller throws HwConfigError. A missing channel,
// slot or loop row is no error: its found flag stays off and its values keep their defaults, and
// showValues then leaves the matching widgets alone.
TCtrlLoad LoadCtrlValues(int ctrlId)
{
    TCtrlLoad r;
    TCtrlEditValues& v = r.values;
    TCtrlSettings& c = v.ctrl;
    bool found = false;
    WalkQuery(DM->quTOuterRead,
              "select ctrl_name, client_id, addr code_number, mode_id, priority, invisible, state_id, ser_num,  "
              "soft_version, hard_version, photo_id, apb, ohr, led_id, priz, notes, date_record from controllers "
              "where ctrl_id=:ctrl_id",
              dbkit::Params({{"ctrl_id", ctrlId}}), [&](const dbkit::Query& q) {
                  found = true;
                  v.kind = CtrlKindFromStateId(q.value("state_id").toInt());
                  const bool bySerial = CtrlKindInfo(v.kind).bySerialNumber;
                  c.name = q.value("ctrl_name").toString();
                  c.notes = q.value("notes").toString();
                  c.clientId = q.value("client_id").toInt();
                  // number holds the serial number or the address, whichever identifies this kind;
                  // CheckBeforeSave and CollectValues treat the number field in the same way.
                  c.number = bySerial ? q.value("ser_num").toInt() : q.value("code_number").toInt();
                  // The security controller has one door mode whatever is stored.
                  c.modeId = v.kind == ckSecurity ? 3 : q.value("mode_id").toInt();
                  const QString invisible = q.value("invisible").toString();
                  // A letter that cannot be interpreted opens the controller with default polling
                  // instead of failing. The letter itself is still kept in loaded.invisible.
                  try {
                      c.polling = PollingFromInvisible(invisible);
                  } catch (const HwConfigError&) {
                      c.polling = {};
                  }
                  // A plain toInt would turn a null priority into 0; -1 keeps "none" apart from a
                  // real number.
                  c.priority = q.value("priority").isNull() ? -1 : q.value("priority").toInt();
                  c.photoId = q.value("photo_id").toInt();
                  c.apb = CtrlFlagOn(q.value("apb").toString());
                  c.ohr = CtrlFlagOn(q.value("ohr").toString());
                  c.ledId = q.value("led_id").toInt();
                  // A first value only: a channel 1 row with positive flags replaces it further
                  // down.
                  c.noBreakIns = q.value("priz").toInt() == 1;

                  TCtrlLoaded& l = r.loaded;
                  l.ctrlId = ctrlId;
                  l.clientId = c.clientId;
                  // The adjusted mode, not the stored one. A security controller has 3 both here
                  // and in the edited values, so a different stored mode does not look like a
                  // change by the operator.
                  l.modeId = c.modeId;
                  l.invisible = invisible;
                  l.number = c.number;
                  // Kept for kinds 0-1 too, where number holds the address instead.
                  l.serNum = q.value("ser_num").toInt();
                  l.ledId = c.ledId;
                  l.photoId = c.photoId;
                  l.row = dbkit::RowSnapshot::taken("controllers", "ctrl_id", ctrlId, q, CtrlEditorColumns);
                  // The query returns addr under the name code_number, so the snapshot has to be
                  // given the column under its real name.
                  l.row.set("addr", q.value("code_number"));
              });
    // The callback runs once for each row, so found stays false when the query returns nothing.
    if (!found)
        throw HwConfigError(QStringLiteral("Контроллер не найден (возможно, он удален с другого рабочего места)."));

    // reader_code_number counts from 0, so rc serves both as the stored number and as the array
    // index; channel 1 on the screen is rc 0.
    for (int rc = 0; rc < 2; ++rc) {
        WalkQuery(DM->quTOuterRead,
                  "select r.reader_id, r.description, r.invisible, r.firm_id,  r.opening_time, r.blocking_time, "
                  "r.timeout, r.open_delay, r.token_type_id,  r.reader_type, r.lock_type, r.gerkon_id, r.proh_id, "
                  "flags from readers r where r.ctrl_id=:ctrl_id and r.reader_code_number=:reader_code_number",
                  dbkit::Params({{"ctrl_id", ctrlId}, {"reader_code_number", rc}}), [&](const dbkit::Query& q) {
                      TChannelSettings& ch = v.channels[rc];
                      r.channelFound[rc] = true;
                      ch.description = q.value("description").toString();
                      // The sense is inverted: Y marks a channel that is not used. Any other
                      // content, null included, counts as used.
                      ch.used = q.value("invisible").toString().trimmed().toUpper() != QLatin1String("Y");
                      ch.firmId = q.value("firm_id").toInt();
                      ch.openingTime = q.value("opening_time").toInt();
                      // The closing time is kept in the open_delay column. For channel 1 a value
                      // above 0 also tells that door sensors are in use.
                      ch.closeTime = q.value("open_delay").toInt();
                      // showValues takes the result as a row of the protocol list, which holds
                      // just 0 and 1, so other types have to become -1.
                      const int tokenType = q.value("token_type_id").toInt();
                      // 3 marks an unused channel of kind 1 and has no item.
                      ch.tokenTypeId = tokenType == 0 || tokenType == 1 ? tokenType : -1;
                      ch.readerType = q.value("reader_type").toInt();
                      ch.gerkonId = q.value("gerkon_id").toInt();
                      ch.prohId = q.value("proh_id").toInt();
                      const int flags = q.value("flags").toInt();
                      ch.lock = lockOptions(flags);
                      // The sensor box and the break-in box are single settings of the whole
                      // controller and are taken from channel 1. With flags of 0 or less the value
                      // read from priz stays; with positive flags the lock options decide,
                      // whatever priz said.
                      if (rc == 0) {
                          v.doorSensors = ch.closeTime > 0;
                          if (flags > 0)
                              c.noBreakIns = ch.lock.noBreakIns;
                      }
                      if (!q.value("reader_id").isNull()) {
                          r.loaded.channelIds[rc] = q.value("reader_id").toInt();
                          r.loaded.channelRows[rc] = dbkit::RowSnapshot::taken(
                              "readers", "reader_id", q.value("reader_id"), q, ChannelEditorColumns);
                      }
                  });
    }

    if (v.kind == ckUniversal) {
        WalkQuery(DM->quTOuterRead,
                  "select schedule_id1, schedule_id2, schedule_id3, schedule_id4, schedule_id5, schedule_id6, "
                  "schedule_id7 from sched_flags where ctrl_id=:ctrl_id",
                  dbkit::Params({{"ctrl_id", ctrlId}}), [&](const dbkit::Query& q) {
                      // Columns count from 1 and the array from 0, so schedule_id1 goes to
                      // schedSlots[0]. A null column becomes 0, which is "never".
                      r.slotsFound = true;
                      for (int k = 0; k < kSchedSlotCount; ++k)
                          v.schedSlots[k] = q.value(QStringLiteral("schedule_id%1").arg(k + 1)).toInt();
                  });
        WalkQuery(DM->quTOuterRead,
                  "select m.schedmask_id, m.ctrl_id, m.mask_name, schedule_flag, 'Y' newrec, date_record, oper_id "
                  "from sched_mask m where m.ctrl_id=:ctrl_id order by m.schedmask_id",
                  dbkit::Params({{"ctrl_id", ctrlId}}), [&](const dbkit::Query& q) {
                      // changed and deleted start false; only editing in the grid sets them.
                      TSchedMaskEdit m;
                      m.schedmaskId = q.value("schedmask_id").toInt();
                      m.maskName = q.value("mask_name").toString();
                      m.scheduleFlag = q.value("schedule_flag").toInt();
                      v.masks << m;
                  });
    }

    // Numbers and default names are given to all loops first, so a loop without a devices row
    // still has them.
    for (int k = 1; k <= kLoopCount; ++k) {
        v.loops[k - 1].number = k;
        v.loopNames[k - 1] = DefaultLoopName(k);
    }
    if (CtrlKindInfo(v.kind).bySerialNumber) {
        WalkQuery(DM->quTOuterRead, "SELECT d.* from devices d where d.ctrl_id=:ctrl_id",
                  dbkit::Params({{"ctrl_id", ctrlId}}), [&](const dbkit::Query& q) {
                      const int k = q.value("dev_code_number").toInt();
                      // The number comes from the table and becomes an array index, so a row
                      // outside the range is skipped. The return leaves this one callback, and the
                      // next row is still read.
                      if (k < 1 || k > kLoopCount)
                          return;
                      TLoopSettings& loop = v.loops[k - 1];
                      r.loopFound[k - 1] = true;
                      v.loopNames[k - 1] = q.value("dev_name").toString();
                      // An unknown type opens as "not used", and the remaining columns of the row
                      // are still taken.
                      try {
                          loop.type = LoopTypeFromValue(q.value("shl_type").toInt());
                      } catch (const HwConfigError&) {
                          loop.type = ltNotUsed;
                      }
                      loop.exitTime = q.value("shl_tp").toInt();
                      loop.entryTime = q.value("shl_tz").toInt();
                      loop.rearmDelay = q.value("shl_timeout").toInt();
                      loop.rearm = q.value("shl_vosst").toInt() == 1;
                      loop.bypass = q.value("shl_bypass").toInt() == 1;
                      loop.ready = q.value("shl_ready").toInt() == 1;
                      loop.parallelR = q.value("par").toInt() == 1;
                      loop.seriesR = q.value("posl").toInt() == 1;
                      loop.normallyClosed = q.value("shl_nz").toInt() == 1;
                      loop.autoBypass = q.value("shl_silence").toInt() == 1;
                      const int zone = q.value("zone_num").toInt();
                      // Any stored zone other than 1 and 2 becomes 0, so the loop shows in neither
                      // zone.
                      loop.zone = zone == 1 || zone == 2 ? zone : 0;
                  });
    }
    return r;
}

// Returns the lowest free number from 1 up, or 0 when the whole range is taken: with 1, 2 and 4 in
// use the answer is 3. ctrlId leaves the edited controller out, so its own number counts as free;
// a new controller passes 0.
int SuggestCtrlNumber(TCtrlKind kind, int clientId, int ctrlId)
{
    QSet<int> taken;
    // A null number is collected as 0, which has no effect because the search starts at 1.
    const auto collect = [&taken](const dbkit::Query& q) { taken.insert(q.value(0).toInt()); };
    // Only serial numbers within the searched range are fetched, since a larger one cannot clash
    // with a suggestion. Addresses are compared within one line only, so the other query is
    // limited to that client.
    if (CtrlKindInfo(kind).bySerialNumber)
        // A serial number is unique in the whole installation.
        WalkQuery(DM->quTRead,
                  "select ser_num from controllers where ser_num between 1 and :max_num and ctrl_id<>:ctrl_id",
                  dbkit::Params({{"max_num", kMaxNetworkAddress}, {"ctrl_id", ctrlId}}), collect);
    else
        WalkQuery(DM->quTRead, "select addr from controllers where client_id=:client_id and ctrl_id<>:ctrl_id",
                  dbkit::Params({{"client_id", clientId}, {"ctrl_id", ctrlId}}), collect);
    // Only numbers the save accepts: an address above 3F would be refused.
    for (int n = 1; n <= kMaxNetworkAddress; ++n)
        if (!taken.contains(n))
            return n;
    return 0;
}

// ---------------------------------------------------------------------------

TfmEditCtrl::TfmEditCtrl(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEditCtrl");
    setWindowTitle("Редактирование контроллера");
    auto* lay = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // The order of these calls is the order of the tabs. The widgets are created once for all
    // kinds; SetupByKind later hides the pages a kind does not have.
    buildControllerPage();
    buildReadersPage();
    buildSchedPage();
    buildLoopsPage();
    buildDoorsPage();
    buildZonesPage();
    lay->addWidget(PageControl1, 1);

    auto* bottom = new QHBoxLayout;
    chbCtrlRemont = checkBox(this, "chbCtrlRemont", "нет опроса событий");
    chbInvis = checkBox(this, "chbInvis", "контроллер не используется (ремонт)");
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(chbCtrlRemont);
    boxes->addWidget(chbInvis);
    bottom->addLayout(boxes);
    auto* note = new QLabel("Временные параметры указываются в секундах!", this);
    note->setObjectName("laNote");
    bottom->addWidget(note, 1, Qt::AlignCenter);
    QHBoxLayout* buttons = SaveCancelButtons(this, &bbOK, &bbCancel, [this] { bbOKClick(); });
    bbOK->setObjectName("bbOK");
    // Drops whatever the helper connected, so that a click on Cancel runs bbCancelClick alone.
    bbCancel->disconnect();
    connect(bbCancel, &QPushButton::clicked, this, &TfmEditCtrl::bbCancelClick);
    bottom->addLayout(buttons);
    lay->addLayout(bottom);

    connect(chbCtrlRemont, &QCheckBox::clicked, this, &TfmEditCtrl::chbCtrlRemontClick);
    connect(chbInvis, &QCheckBox::clicked, this, &TfmEditCtrl::chbCtrlRemontClick);
    MinimiseWithProgram(this);

    // Without the data module quPH stays null and the slot lists stay empty; CollectValues tests
    // quPH before it reads the picture.
    if (DM) {
        quPH = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
        quPH->setSelectSql("select * from photoes where photo_id=:photo_id");
        // The new picture waits in the cache; the save stores it.
        quPH->setCachedUpdates(true);
        MyDBImage1->setDataSource(quPH.get());
        MyDBImage1->setDataField("photo");
        picture_.attach(MyDBImage1, quPH.get());
        // Filled here because NewCtrl and showValues select schedules in these lists.
        for (TComboValues* c : cbSdhed)
            FillSchedCombo(c);
    }
    ApplyTheme(this);
    resize(820, 540);
}

TfmEditCtrl::~TfmEditCtrl()
{
    // The dataset is a member and dies before the base class deletes the child widgets. Without
    // this step the image would still refer to a dataset that is gone.
    MyDBImage1->setDataSource(nullptr);
    if (fmEditCtrl == this)
        fmEditCtrl = nullptr;
}

// Settings go on the left and the picture on the right. Boxes for all kinds are created here,
// while NewCtrl and showValues decide which of them are visible. The number field gets no
// validator yet because its length depends on the kind; SetupByKind sets it.
void TfmEditCtrl::buildControllerPage()
{
    tshTokens = new QWidget(PageControl1);
    tshTokens->setObjectName("tshTokens");
    auto* pageLay = new QHBoxLayout(tshTokens);
    auto* left = new QVBoxLayout;
    auto* form = new QGridLayout;

    edCtrl = new QLineEdit(tshTokens);
    edCtrl->setObjectName("edCtrl");
    LimitToColumn(edCtrl, "controllers", "ctrl_name");
    edCtrlCodeNum = new QLineEdit(tshTokens);
    edCtrlCodeNum->setObjectName("edCtrlCodeNum");
    edCtrlCodeNum->setMaximumWidth(90);
    chbSetAddr = checkBox(tshTokens, "chbSetAddr", "установить");
    RzLabel16 = new QLabel("Сетевой адрес:", tshTokens);
    RzLabel16->setObjectName("RzLabel16");
    edNotes = new QLineEdit(tshTokens);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "controllers", "notes");
    cbClient = valueCombo(tshTokens, "cbClient");
    edCtrlMode = valueCombo(tshTokens, "edCtrlMode");
    cbPriority = valueCombo(tshTokens, "cbPriority");
    for (int p : CtrlPriorities())
        cbPriority->addValue(CtrlPriorityText(p), QString::number(p));
    // The choice a new controller starts with; showValues replaces it by the stored priority.
    cbPriority->setCurrentIndex(0); // "Наивысший"

    int row = 0;
    form->addWidget(new QLabel("Наименование:", tshTokens), row, 0);
    form->addWidget(edCtrl, row++, 1, 1, 2);
    form->addWidget(RzLabel16, row, 0);
    form->addWidget(edCtrlCodeNum, row, 1);
    form->addWidget(chbSetAddr, row++, 2);
    form->addWidget(new QLabel("Примечания:", tshTokens), row, 0);
    form->addWidget(edNotes, row++, 1, 1, 2);
    form->addWidget(new QLabel("Линия связи:", tshTokens), row, 0);
    form->addWidget(cbClient, row++, 1, 1, 2);
    form->addWidget(new QLabel("Режим:", tshTokens), row, 0);
    form->addWidget(edCtrlMode, row++, 1, 1, 2);
    form->addWidget(new QLabel("Приоритет опроса:", tshTokens), row, 0);
    form->addWidget(cbPriority, row++, 1, 1, 2);
    form->setColumnStretch(2, 1);
    left->addLayout(form);

    chbApb = checkBox(tshTokens, "chbApb", "локальный антипассбек включен");
    chbOhr = checkBox(tshTokens, "chbOhr", "охранные функции включены");
    chbVzl = checkBox(tshTokens, "chbVzl", "не генерировать взломы");
    // Starts ticked to match the sensor fields of the doors page, which start enabled;
    // chbDoor1Click keeps the two in step.
    chbDoor1 = checkBox(tshTokens, "chbDoor1", "используются датчики положения двери", true);
    for (QCheckBox* b : {chbApb, chbOhr, chbVzl, chbDoor1})
        left->addWidget(b);

    paLeds = new QGroupBox("Управление выходами:", tshTokens);
    paLeds->setObjectName("paLeds");
    auto* ledsLay = new QHBoxLayout(paLeds);
    cbLeds = valueCombo(paLeds, "cbLeds");
    RzBitBtn10 = new QPushButton(ThemeIcon("go-next"), ">>", paLeds);
    RzBitBtn10->setObjectName("RzBitBtn10");
    RzBitBtn10->setToolTip("Просмотр выбранного вида индикации");
    ConnectGuarded(RzBitBtn10, &QPushButton::clicked, this, &TfmEditCtrl::RzBitBtn10Click);
    ledsLay->addWidget(cbLeds, 1);
    ledsLay->addWidget(RzBitBtn10);
    left->addWidget(paLeds);
    left->addStretch();
    pageLay->addLayout(left, 1);

    TPictureMenuHandlers pictureMenu;
    pictureMenu.loadFile = [this](const QString& name) { LoadPictureFile(name); };
    pictureMenu.paste = [this] { N2Click(); };
    pictureMenu.webcam = [this] { N3Click(); };
    pictureMenu.remove = [this] { N4Click(); };
    pictureMenu.saveFile = [this](const QString& name) { SavePictureFile(name); };
    // Asked when the menu needs it, so the proposed file name follows what the name field holds at
    // that moment.
    pictureMenu.saveName = [this] { return edCtrl->text(); };
    pictureMenu.saveFilter = true;
    // The order of the tests matters: the field is read only from an open set that has a row.
    pictureMenu.hasPicture = [this] {
        return quPH && quPH->isOpen() && !quPH->eof() && !quPH->field("photo").toByteArray().isEmpty();
    };
    const TPictureColumn photo = NewPictureColumn(
        this, tshTokens, {"MyDBImage1", QSize(180, 180), "(нет фото)", "Загрузить фото...", "camera-photo"},
        pictureMenu);
    MyDBImage1 = photo.image;
    bbPhoto = photo.button;
    PopupMenu1 = photo.menu;
    pageLay->addLayout(photo.layout);

    // The number is hex whatever the keyboard layout: the validator reads
    // the text, not the keys.
    connect(edCtrlMode, qOverload<int>(&QComboBox::activated), this, &TfmEditCtrl::edCtrlModeChange);
    // clicked and activated report what the operator does and not what setChecked or
    // setCurrentIndex do, so filling the form does not set off these handlers. Code that needs
    // their effect calls them directly, as NewCtrl and showValues do with edCtrlModeChange.
    connect(chbApb, &QCheckBox::clicked, this, &TfmEditCtrl::chbApbClick);
    connect(chbDoor1, &QCheckBox::clicked, this, &TfmEditCtrl::chbDoor1Click);
    ConnectGuarded(cbClient, qOverload<int>(&QComboBox::activated), this, &TfmEditCtrl::cbClientExit);
    PageControl1->addTab(tshTokens, "Контроллер");
}

// Both channels are built in one loop; the arrays count from 0 while object names and captions
// count from 1.
void TfmEditCtrl::buildReadersPage()
{
    tshEvents = new QWidget(PageControl1);
    tshEvents->setObjectName("tshEvents");
    auto* pageLay = new QHBoxLayout(tshEvents);
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i + 1);
        auto* col = new QVBoxLayout;
        auto* box = new QGroupBox(i == 0 ? "Канал 1 " : "Канал 2", tshEvents);
        box->setObjectName("paChannel" + n);
        auto* form = new QFormLayout(box);
        edReader[i] = new QLineEdit(DefaultChannelName(i), box);
        edReader[i]->setObjectName("edReader" + n);
        LimitToColumn(edReader[i], "readers", "description");
        edRFirm[i] = valueCombo(box, "edRFirm" + n);
        cbProt[i] = valueCombo(box, "cbProt" + n);
        // Each item's value equals its row, which is why CollectValues can store the row as the
        // token type and showValues can select by it. An item put in front would shift both.
        cbProt[i]->addValue(TokenTypeText(0), "0");
        cbProt[i]->addValue(TokenTypeText(1), "1");
        cbProt[i]->setCurrentIndex(0);
        form->addRow("Наименование:", edReader[i]);
        form->addRow("Организация:", edRFirm[i]);
        form->addRow("Протокол:", cbProt[i]);
        col->addWidget(box);
        col->addStretch();
        pageLay->addLayout(col, 1);
    }
    chb1exists = checkBox(tshEvents, "chb1exists", "1 канал не используется");
    chb2exists = checkBox(tshEvents, "chb2exists", "2 канал не используется");
    // Position 1 lies between the group box and the stretch added in the loop, so the box sits
    // right under its channel. The cast relies on the first two items of the page being those two
    // columns, in channel order.
    static_cast<QVBoxLayout*>(pageLay->itemAt(0)->layout())->insertWidget(1, chb1exists);
    static_cast<QVBoxLayout*>(pageLay->itemAt(1)->layout())->insertWidget(1, chb2exists);
    connect(chb1exists, &QCheckBox::clicked, this, &TfmEditCtrl::chb1existsClick);
    connect(chb2exists, &QCheckBox::clicked, this, &TfmEditCtrl::chb2existsClick);
    PageControl1->addTab(tshEvents, "Считыватели");
}

// The slot lists stand on the left, the named combinations on the right. The grid has the name in
// column 0 and slot k in column k, which gridAccessCellClick relies on.
void TfmEditCtrl::buildSchedPage()
{
    tshSched = new QWidget(PageControl1);
    tshSched->setObjectName("tshSched");
    auto* pageLay = new QHBoxLayout(tshSched);
    auto* slotBox = new QGroupBox("Временные зоны", tshSched);
    auto* form = new QFormLayout(slotBox);
    for (int k = 0; k < kSchedSlotCount; ++k) {
        cbSdhed[k] = valueCombo(slotBox, QStringLiteral("cbSdhed%1").arg(k + 1));
        cbSdhed[k]->setMinimumWidth(180);
        form->addRow(QStringLiteral("Зона %1").arg(k + 1), cbSdhed[k]);
    }
    pageLay->addWidget(slotBox);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Маски временных зон:", tshSched));
    auto* bar = new QToolBar(tshSched);
    RzToolButton2 = new QToolButton(bar);
    RzToolButton2->setObjectName("RzToolButton2");
    RzToolButton2->setIcon(ThemeIcon("list-add"));
    RzToolButton2->setToolTip("Добавить маску временных зон");
    bbDel = new QToolButton(bar);
    bbDel->setObjectName("bbDel");
    bbDel->setIcon(ThemeIcon("list-remove"));
    bbDel->setToolTip("Удалить маску временных зон");
    bar->addWidget(RzToolButton2);
    bar->addWidget(bbDel);
    right->addWidget(bar);
    gridAccess = new QTableWidget(0, 1 + kSchedSlotCount, tshSched);
    gridAccess->setObjectName("gridAccess");
    QStringList titles{"Наименование"};
    for (int k = 1; k <= kSchedSlotCount; ++k)
        titles << QStringLiteral(" %1").arg(k);
    gridAccess->setHorizontalHeaderLabels(titles);
    // Nothing is typed into the cells: a click on one switches its slot through
    // gridAccessCellClick.
    gridAccess->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridAccess->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridAccess->setSelectionMode(QAbstractItemView::SingleSelection);
    gridAccess->verticalHeader()->hide();
    gridAccess->setColumnWidth(0, 180);
    for (int k = 1; k <= kSchedSlotCount; ++k)
        gridAccess->setColumnWidth(k, 28);
    right->addWidget(gridAccess, 1);
    pageLay->addLayout(right, 1);

    ConnectGuarded(RzToolButton2, &QToolButton::clicked, this, &TfmEditCtrl::RzToolButton2Click);
    connect(bbDel, &QToolButton::clicked, this, &TfmEditCtrl::bbDelClick);
    connect(gridAccess, &QTableWidget::cellClicked, this, &TfmEditCtrl::gridAccessCellClick);
    PageControl1->addTab(tshSched, "Временные зоны");
}

// One row for each loop under a row of headings. Headings and widgets both count columns from 0,
// so their order has to agree: number, name, type, three times, then seven boxes, 13 columns in
// all. A column added to one list has to be added to the other at the same place.
void TfmEditCtrl::buildLoopsPage()
{
    tshDev = new QWidget(PageControl1);
    tshDev->setObjectName("tshDev");
    auto* pageLay = new QVBoxLayout(tshDev);
    auto* grid = new QGridLayout;
    const QStringList heads{"N",  "Наименование", "Тип", "ТП/Вых", "ТЗ/Вх", "ЗП", "ВШ",
                            "ОБ", "ГТ",           "НЗ",  "АБП",    "ПР",    "ПС"};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], tshDev), 0, c, Qt::AlignCenter);
    for (int i = 0; i < kLoopCount; ++i) {
        const int k = i + 1;
        const QString n = QString::number(k);
        // The starting values come from a default TLoopSettings, so the page and an unread loop
        // agree without repeating the numbers here.
        const TLoopSettings defaults;
        laDevName[i] = new QLineEdit(DefaultLoopName(k), tshDev);
        laDevName[i]->setObjectName("laDevName" + n);
        LimitToColumn(laDevName[i], "devices", "dev_name");
        cbDevType[i] = valueCombo(tshDev, "cbDevType" + n);
        // Items are added in the order of the type numbers and the row is then used as the type:
        // setCurrentIndex takes a type here and in showValues, and CollectValues turns the row
        // back into one. Sorting the list or leaving out a type would break this.
        for (int t = ltNotUsed; t <= ltDay24; ++t)
            cbDevType[i]->addValue(LoopTypeText(TLoopType(t), k), QString::number(t));
        cbDevType[i]->setCurrentIndex(defaults.type);
        laTp[i] = numberEdit(tshDev, "laTp" + n, kMaxTime, defaults.exitTime);
        laTZ[i] = numberEdit(tshDev, "laTZ" + n, kMaxTime, defaults.entryTime);
        laZP[i] = numberEdit(tshDev, "laZP" + n, kMaxTime, defaults.rearmDelay);
        chbVosst[i] = checkBox(tshDev, "chbVosst" + n, {}, defaults.rearm);
        chbBypass[i] = checkBox(tshDev, "chbBypass" + n, {}, defaults.bypass);
        chbReady[i] = checkBox(tshDev, "chbReady" + n, {}, defaults.ready);
        chbNZ[i] = checkBox(tshDev, "chbNZ" + n, {}, defaults.normallyClosed);
        chbSilence[i] = checkBox(tshDev, "chbSilence" + n, {}, defaults.autoBypass);
        chbPar[i] = checkBox(tshDev, "chbPar" + n, {}, defaults.parallelR);
        chbPosl[i] = checkBox(tshDev, "chbPosl" + n, {}, defaults.seriesR);
        int c = 0;
        grid->addWidget(new QLabel(n, tshDev), k, c++, Qt::AlignCenter);
        grid->addWidget(laDevName[i], k, c++);
        grid->addWidget(cbDevType[i], k, c++);
        for (QWidget* w : std::initializer_list<QWidget*>{laTp[i], laTZ[i], laZP[i]})
            grid->addWidget(w, k, c++);
        for (QCheckBox* b : {chbVosst[i], chbBypass[i], chbReady[i], chbNZ[i], chbSilence[i], chbPar[i], chbPosl[i]}) {
            grid->addWidget(b, k, c++, Qt::AlignCenter);
            connect(b, &QCheckBox::clicked, this, &TfmEditCtrl::chb1existsClick);
        }
        // k is captured by value because the handler runs long after this loop has ended.
        connect(cbDevType[i], qOverload<int>(&QComboBox::activated), this, [this, k] { cbDevTypeExit(k); });
        // Called once by hand, so the time fields start enabled or disabled as the default type
        // requires.
        cbDevTypeExit(k);
    }
    grid->setColumnStretch(1, 1);
    pageLay->addLayout(grid);
    auto* legend = new QLabel(
        "ТП/Вых - время на выход, ТЗ/Вх - время на вход, ЗП - задержка перевзятия, ВШ - перевзятие из тревоги, "
        "ОБ - обход шлейфа (bypass), ГТ - готовность шлейфа, НЗ - нормально замкнутый, АБП - автобайпасс, "
        "ПР - параллельный R, ПС - посл. R",
        tshDev);
    legend->setObjectName("laLegend");
    legend->setWordWrap(true);
    pageLay->addWidget(legend);
    pageLay->addStretch();
    PageControl1->addTab(tshDev, "Шлейфы");
}

// The upper grid row holds a door group for each channel, the lower one a lock group for each.
// edCtrlModeChange renames them and hides the second lock when the controller serves one door.
void TfmEditCtrl::buildDoorsPage()
{
    tshDoors = new QWidget(PageControl1);
    tshDoors->setObjectName("tshDoors");
    auto* grid = new QGridLayout(tshDoors);
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i + 1);
        paDoor[i] = new QGroupBox(tshDoors);
        paDoor[i]->setObjectName("paDoor" + n);
        auto* doorLay = new QVBoxLayout(paDoor[i]);
        laDoor[i] = boldLabel(paDoor[i], "laDoor" + n, "Дверь " + n);
        doorLay->addWidget(laDoor[i]);
        auto* form = new QFormLayout;
        edROpen[i] = numberEdit(paDoor[i], "edROpen" + n, kMaxTime, 5);
        edRClose[i] = numberEdit(paDoor[i], "edRClose" + n, kMaxTime, 5);
        // Door 1 starts with loops 1 and 2, door 2 with loops 5 and 6. This fits the split in
        // edCtrlModeChange, where loops 1 to 4 go to the first zone and 5 to 8 to the second. The
        // range starts at 0, so a door can also be left without a loop number.
        edGerk[i] = numberEdit(paDoor[i], "edGerk" + n, kLoopCount, i == 0 ? 1 : 5);
        edProh[i] = numberEdit(paDoor[i], "edProh" + n, kLoopCount, i == 0 ? 2 : 6);
        laGerk[i] = new QLabel("N шлейфа датчика двери", paDoor[i]);
        laGerk[i]->setObjectName("laGerk" + n);
        laProh[i] = new QLabel("N шлейфа датчика прохода", paDoor[i]);
        laProh[i]->setObjectName("laProh" + n);
        form->addRow("Время на открытие двери", edROpen[i]);
        form->addRow("Время на закрытие", edRClose[i]);
        form->addRow(laGerk[i], edGerk[i]);
        form->addRow(laProh[i], edProh[i]);
        doorLay->addLayout(form);
        grid->addWidget(paDoor[i], 0, i);

        paLock[i] = new QGroupBox(tshDoors);
        paLock[i]->setObjectName("paLock" + n);
        auto* lockLay = new QVBoxLayout(paLock[i]);
        laLock[i] = boldLabel(paLock[i], "laLock" + n, "Замок" + n);
        lockLay->addWidget(laLock[i]);
        auto* lockForm = new QFormLayout;
        edRType[i] = valueCombo(paLock[i], "edRType" + n);
        // The values start at 1, and CheckBeforeSave refuses anything lower as no choice.
        for (int t = 1; t <= 4; ++t)
            edRType[i]->addValue(ReaderTypeText(t), QString::number(t));
        edRType[i]->setCurrentIndex(0); // "Считыватель"
        cbLockType[i] = valueCombo(paLock[i], "cbLockType" + n);
        cbLockType[i]->addValue("Открывается подачей", "0");
        cbLockType[i]->addValue("Открывается снятием", "1");
        cbLockType[i]->setCurrentIndex(-1); // no lock type chosen
        lockForm->addRow("Тип устройства:", edRType[i]);
        lockForm->addRow("Тип замка:", cbLockType[i]);
        lockLay->addLayout(lockForm);
        chbLockLed[i] = checkBox(paLock[i], "chbLockLed" + n, "замок - управляемый выход");
        chbLockDg[i] = checkBox(paLock[i], "chbLockDg" + n, "тип замка опред. джампером", true);
        chbLockButton[i] = checkBox(paLock[i], "chbLockButton" + n, "использовать кнопку открывания", true);
        for (QCheckBox* b : {chbLockLed[i], chbLockDg[i], chbLockButton[i]})
            lockLay->addWidget(b);
        grid->addWidget(paLock[i], 1, i);
    }
    grid->setRowStretch(2, 1);
    PageControl1->addTab(tshDoors, "Двери");
}

void TfmEditCtrl::buildZonesPage()
{
    tshZones = new QWidget(PageControl1);
    tshZones->setObjectName("tshZones");
    auto* pageLay = new QHBoxLayout(tshZones);
    // Builds one zone group. The members are passed by reference, because the lambda creates the
    // widgets and stores their pointers in them.
    const auto zone = [&](QGroupBox*& box, QCheckBox*& all, std::array<QCheckBox*, kLoopCount>& loops, int z,
                          const char* suffix) {
        box = new QGroupBox(QStringLiteral("Зона%1 ").arg(z), tshZones);
        box->setObjectName(QStringLiteral("paZone%1").arg(z));
        auto* l = new QVBoxLayout(box);
        l->addWidget(new QLabel(QStringLiteral("Шлейфы, входящие в ЗОНУ%1:").arg(z), box));
        all = checkBox(box, QStringLiteral("chbAllZone%1").arg(z), "ВСЕ");
        l->addWidget(all);
        for (int k = 1; k <= kLoopCount; ++k) {
            // The suffix keeps the object names of the two groups apart: loop 1 is chb1Dev5 in the
            // first zone and chb1Dev2 in the second.
            loops[k - 1] = checkBox(box, QStringLiteral("chb%1Dev%2").arg(k).arg(suffix),
                                    QStringLiteral("шлейф %1").arg(k));
            l->addWidget(loops[k - 1]);
        }
        l->addStretch();
        pageLay->addWidget(box);
    };
    zone(paZone1, chbAllZone1, chbZone1, 1, "5");
    zone(paZone2, chbAllZone2, chbZone2, 2, "2");
    pageLay->addStretch();
    connect(chbAllZone1, &QCheckBox::clicked, this, &TfmEditCtrl::chbAllZone1Click);
    connect(chbAllZone2, &QCheckBox::clicked, this, &TfmEditCtrl::chbAllZone2Click);
    PageControl1->addTab(tshZones, "Охр. зоны");
}

// ---------------------------------------------------------------------------

void TfmEditCtrl::FillSchedCombo(TComboValues* combo)
{
    // The two fixed choices come before the stored schedules, so row 0 is "never", and a list
    // nobody touches is saved as that. names and values grow in step, since the rows pair them by
    // position.
    combo->clearValues();
    QStringList names{"никогда", "круглосуточно"};
    QStringList values{QString::number(kSlotNever), QString::number(kSlotAlways)};
    WalkQuery(DM->quTRead, "select schedule_id, name from schedules where schedule_id>0 order by 2", {},
              [&](const dbkit::Query& q) {
                  names << q.value(1).toString();
                  values << q.value(0).toString();
              });
    combo->addValues(names, values);
    combo->setCurrentIndex(0);
}

// Fits the form to a kind: number field, visible pages and access to the mode list. It fills in no
// values and can run again, as LoadCtrl does when the stored kind differs from the one the caller
// gave.
void TfmEditCtrl::SetupByKind(TCtrlKind kind)
{
    Kind = kind;
    const bool bySerial = CtrlKindInfo(kind).bySerialNumber;
    // Kinds are compared by their order here and in other places of the form, so their numbering
    // matters.
    chbSetAddr->setVisible(kind <= ckSecurity);
    RzLabel16->setText(CtrlNumberLabel(kind));
    // Two hex digits for an address; a serial number fits the integer
    // column in eight.
    const QValidator* old = edCtrlCodeNum->validator();
    // The pattern limits only the digits. FF can be typed as an address, and CheckBeforeSave then
    // refuses it for lying above 3F. Zero digits are allowed so that the field can be cleared.
    edCtrlCodeNum->setValidator(new QRegularExpressionValidator(
        QRegularExpression(bySerial ? "[0-9A-Fa-f]{0,8}" : "[0-9A-Fa-f]{0,2}"), edCtrlCodeNum));
    // setValidator does not delete the validator it replaces, and as a child of the field it would
    // stay until the form closes. On the first call old is null, which delete accepts.
    delete old;
    // Selected before pages are hidden, so the current page is one that no kind hides.
    PageControl1->setCurrentWidget(tshTokens);
    PageControl1->setTabVisible(PageControl1->indexOf(tshEvents), kind != ckSecurity);
    PageControl1->setTabVisible(PageControl1->indexOf(tshSched), kind == ckUniversal);
    PageControl1->setTabVisible(PageControl1->indexOf(tshDev), bySerial);
    PageControl1->setTabVisible(PageControl1->indexOf(tshZones), kind == ckTwoDoor);
    edCtrlMode->setEnabled(kind != ckSecurity);
}

// Uses Kind, so SetupByKind has to run first. A kind with a fixed mode gets that mode whatever
// modeId says.
void TfmEditCtrl::fillModeList(int modeId)
{
    FillCtrlModeCombo(edCtrlMode, modeId);
    const int fixed = CtrlKindInfo(Kind).fixedModeId;
    if (fixed < 0) {
        // The security controller's mode is not offered to kinds 0-1.
        const int row = edCtrlMode->findValue("3");
        if (row >= 0)
            edCtrlMode->removeItem(row);
        return;
    }
    edCtrlMode->selectValue(QString::number(fixed));
    // SetupByKind enables the list for all kinds but the security controller, so this lock has to
    // come after it.
    edCtrlMode->setEnabled(false);
}

// Compares the item's value and not its row or text, so the order of the mode list does not
// matter.
bool TfmEditCtrl::modeIsOneDoor() const
{
    return edCtrlMode->currentValue() == QLatin1String("1");
}

// Fills a freshly built form for a controller that has no row yet. The steps depend on each other:
// the kind decides what follows, the line is needed to suggest an address, and the mode sets
// captions and zones.
void TfmEditCtrl::NewCtrl(TCtrlKind kind, int clientId)
{
    EditMode = false;
    SetupByKind(kind);
    CtrlId = 0;
    PhotoState = TPictureChange::Unchanged;
    PhotoId = 0;
    Loaded = TCtrlLoaded{};
    FillClientCombo(cbClient, clientId);
    // Only kinds up to ckAccess get a number at once, and only when a line is selected; the others
    // start with an empty field.
    if (kind <= ckAccess && cbClient->currentId() > 0)
        SuggestAddress(cbClient->currentId());
    fillModeList(0);
    // Selecting a mode from code does not send activated, so the handler is called by hand.
    edCtrlModeChange();
    Masks.clear();
    showMasks();
    // A new universal controller starts with the time zones meant for its
    // slots.
    WalkQuery(DM->quTRead,
              "SELECT schedule_id, name, num_default from schedules where  num_default>0 order by  num_default", {},
              [this](const dbkit::Query& q) {
                  const int k = q.value("num_default").toInt();
                  // num_default is a slot number counted from 1: a schedule with 3 is selected in
                  // the third list. Larger numbers are skipped, as they would index past the
                  // array. If two schedules carry the same number, the one read last stays.
                  if (k >= 1 && k <= kSchedSlotCount)
                      SelectComboValue(cbSdhed[k - 1], q.value("schedule_id").toString());
              });
    FillLedCombo(cbLeds, -1);
    // With nothing preselected the first profile is taken; CheckBeforeSave refuses a controller
    // identified by serial number that has none.
    if (cbLeds->currentIndex() < 0 && cbLeds->count() > 0)
        cbLeds->setCurrentIndex(0);
    // The same visibility rules stand at the end of showValues; a change here belongs there too.
    chbVzl->setVisible(kind == ckAccess || kind == ckOneDoor || kind == ckTwoDoor);
    chbApb->setVisible(kind == ckAccess);
    chbOhr->setVisible(kind == ckUniversal);
    paLeds->setVisible(kind >= ckSecurity);
    chbDoor1->setVisible(kind != ckSecurity);
    picture_.open(0);
}

// The rows are read before the form is touched, so a controller that is gone leaves the form as it
// was. bbOKClick uses this when it reads a changed controller again.
void TfmEditCtrl::LoadCtrl(int ctrlId)
{
    const TCtrlLoad load = LoadCtrlValues(ctrlId);
    // The stored kind wins over the one the caller prepared the form for.
    if (load.values.kind != Kind)
        SetupByKind(load.values.kind);
    EditMode = true;
    CtrlId = ctrlId;
    Loaded = load.loaded;
    showValues(load);
}

// Puts loaded values on the pages. Where a row was not found, the widgets keep what they show.
void TfmEditCtrl::showValues(const TCtrlLoad& load)
{
    const TCtrlEditValues& v = load.values;
    const TCtrlSettings& c = v.ctrl;
    edCtrl->setText(c.name);
    edNotes->setText(c.notes);
    FillClientCombo(cbClient, c.clientId);
    edCtrlCodeNum->setText(CtrlNumberText(Kind, c.number));

    fillModeList(c.modeId);
    // Clears anti-passback outside the one-door mode and resets the zone boxes to the mode's
    // defaults. It has to run before the stored values of both are set below, or it would
    // overwrite them.
    edCtrlModeChange();

    chbCtrlRemont->setChecked(c.polling.noEventPolling);
    chbInvis->setChecked(c.polling.notInUse);
    chbApb->setChecked(c.apb);
    chbOhr->setChecked(c.ohr);
    chbVzl->setChecked(c.noBreakIns);
    FillLedCombo(cbLeds, c.ledId);
    if (cbLeds->currentIndex() < 0 && cbLeds->count() > 0)
        cbLeds->setCurrentIndex(0);
    // A stored priority that the list does not offer leaves it empty, instead of keeping the
    // earlier choice as if it were the stored one.
    if (!cbPriority->selectValue(QString::number(c.priority)))
        cbPriority->setCurrentIndex(-1);

    PhotoId = c.photoId;
    PhotoState = TPictureChange::Unchanged;
    picture_.open(PhotoId);

    for (int i = 0; i < 2; ++i) {
        if (!load.channelFound[i])
            continue;
        const TChannelSettings& ch = v.channels[i];
        edReader[i]->setText(ch.description);
        FillFirmCombo(edRFirm[i], ch.firmId);
        edROpen[i]->setValue(ch.openingTime);
        edRClose[i]->setValue(ch.closeTime);
        (i == 0 ? chb1exists : chb2exists)->setChecked(!ch.used);
        cbProt[i]->setCurrentIndex(ch.tokenTypeId);
        if (!edRType[i]->selectValue(QString::number(ch.readerType)))
            edRType[i]->setCurrentIndex(-1);
        edGerk[i]->setValue(ch.gerkonId);
        edProh[i]->setValue(ch.prohId);
        chbLockLed[i]->setChecked(ch.lock.controlledOutput);
        chbLockDg[i]->setChecked(ch.lock.jumper);
        chbLockButton[i]->setChecked(ch.lock.openButton);
        // Three states are shown: row 1 opens on power off, row 0 does not, and -1 means that no
        // lock type is stored.
        cbLockType[i]->setCurrentIndex(ch.lock.opensOnPowerOff ? (*ch.lock.opensOnPowerOff ? 1 : 0) : -1);
    }
    if (load.channelFound[0]) {
        chbDoor1->setChecked(v.doorSensors);
        // Only the enabled state is set here. Calling chbDoor1Click instead would replace the
        // stored closing times with 5 or 0.
        for (QSpinBox* e : {edRClose[0], edRClose[1], edGerk[0], edGerk[1], edProh[0], edProh[1]})
            e->setEnabled(v.doorSensors);
    }

    if (Kind == ckUniversal) {
        // Without a sched_flags row the lists keep their current choice, while the combinations
        // are replaced in either case.
        if (load.slotsFound)
            for (int k = 0; k < kSchedSlotCount; ++k)
                SelectComboValue(cbSdhed[k], QString::number(v.schedSlots[k]));
        Masks = v.masks;
        showMasks();
    }

    if (CtrlKindInfo(Kind).bySerialNumber) {
        for (int i = 0; i < kLoopCount; ++i) {
            // Such a loop keeps its name, type and boxes, and also the zone that edCtrlModeChange
            // has just given it.
            if (!load.loopFound[i])
                continue;
            const TLoopSettings& loop = v.loops[i];
            laDevName[i]->setText(v.loopNames[i]);
            cbDevType[i]->setCurrentIndex(loop.type);
            laTp[i]->setValue(loop.exitTime);
            laTZ[i]->setValue(loop.entryTime);
            laZP[i]->setValue(loop.rearmDelay);
            chbVosst[i]->setChecked(loop.rearm);
            chbBypass[i]->setChecked(loop.bypass);
            chbReady[i]->setChecked(loop.ready);
            chbPar[i]->setChecked(loop.parallelR);
            chbPosl[i]->setChecked(loop.seriesR);
            chbNZ[i]->setChecked(loop.normallyClosed);
            chbSilence[i]->setChecked(loop.autoBypass);
            // Follows the type set above and enables the exit and entry times only for the types
            // that use them.
            cbDevTypeExit(i + 1);
            chbZone1[i]->setChecked(loop.zone == 1);
            chbZone2[i]->setChecked(loop.zone == 2);
        }
        // The "all" boxes are not stored but derived: one is ticked only when each loop of its
        // zone is.
        const auto all = [](const std::array<QCheckBox*, kLoopCount>& boxes) {
            return std::all_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); });
        };
        chbAllZone1->setChecked(all(chbZone1));
        chbAllZone2->setChecked(all(chbZone2));
    }

    // A universal controller keeps the protocols it was created with.
    for (TComboValues* p : cbProt)
        p->setEnabled(Kind != ckUniversal);
    chbVzl->setVisible(Kind == ckAccess || Kind == ckOneDoor || Kind == ckTwoDoor);
    chbApb->setVisible(Kind == ckAccess);
    chbOhr->setVisible(Kind == ckUniversal);
    paLeds->setVisible(Kind >= ckSecurity);
    chbDoor1->setVisible(Kind != ckSecurity);
}

// Puts the lowest free number into the field, or clears it when there is none, so a number from
// another line does not remain.
void TfmEditCtrl::SuggestAddress(int clientId)
{
    const int n = SuggestCtrlNumber(Kind, clientId, CtrlId);
    if (n > 0) {
        edCtrlCodeNum->setText(CtrlNumberText(Kind, n));
        return;
    }
    edCtrlCodeNum->clear();
    // An empty field is explained only for addresses; for a serial number it is left to the
    // operator without a message.
    if (!CtrlKindInfo(Kind).bySerialNumber)
        ShowMessage("На выбранной линии связи заняты все сетевые адреса (01 - 3F)!", MessageKind::Warning);
}

// ---------------------------------------------------------------------------
// Handlers

void TfmEditCtrl::edCtrlModeChange()
{
    // Local anti-passback needs the one-door mode, so leaving that mode drops the tick.
    // chbApbClick guards the opposite case, a tick set in the wrong mode.
    if (!modeIsOneDoor())
        chbApb->setChecked(false);
    const bool one = modeIsOneDoor();
    // One door: one lock serves both channels and all loops form one zone.
    paLock[1]->setVisible(!one);
    paZone2->setVisible(!one);
    laDoor[0]->setText(one ? "Канал1" : "Дверь1");
    laDoor[1]->setText(one ? "Канал2" : "Дверь2");
    laLock[0]->setText(one ? "Замок" : "Замок1");
    laLock[1]->setText("Замок2");
    for (int i = 0; i < kLoopCount; ++i) {
        // With one door all loops go to zone 1. Otherwise i from 0 to 3, loops 1 to 4, go to zone
        // 1 and loops 5 to 8 to zone 2. Ticks the operator set before are overwritten.
        chbZone1[i]->setChecked(one || i < 4);
        chbZone2[i]->setChecked(!one && i >= 4);
    }
    chbAllZone1->setChecked(one);
    chbAllZone2->setChecked(false);
    // The sensor loops of the second channel are only hidden in the one-door mode: they keep their
    // numbers, and CollectValues still reads them.
    for (QWidget* w : std::initializer_list<QWidget*>{edGerk[1], edProh[1], laGerk[1], laProh[1]})
        w->setVisible(!one);
}

// Takes the tick back outside the one-door mode, except for the one-door and two-door kinds.
// setChecked does not send clicked, so the handler is not entered again.
void TfmEditCtrl::chbApbClick()
{
    if (Kind == ckOneDoor || Kind == ckTwoDoor || modeIsOneDoor() || !chbApb->isChecked())
        return;
    chbApb->setChecked(false);
    ShowMessage("Локальный антипассбек возможен только при однодверном режиме.");
}

// Switching the sensors off sets both closing times to 0; for channel 1 that is also the value
// LoadCtrlValues later reads as "no sensors". Switching them on again gives 5, not the time that
// stood there before.
void TfmEditCtrl::chbDoor1Click()
{
    const bool on = chbDoor1->isChecked();
    for (QSpinBox* e : {edRClose[0], edRClose[1], edGerk[0], edGerk[1], edProh[0], edProh[1]})
        e->setEnabled(on);
    for (QSpinBox* e : edRClose)
        e->setValue(on ? 5 : 0);
    if (!on) {
        edGerk[1]->setValue(0);
        edProh[1]->setValue(0);
    }
}

// An unused channel loses its name, and unticking does not bring it back; CheckBeforeSave then
// asks for a new one.
void TfmEditCtrl::chb1existsClick()
{
    if (chb1exists->isChecked())
        edReader[0]->clear();
}

void TfmEditCtrl::chb2existsClick()
{
    if (chb2exists->isChecked())
        edReader[1]->clear();
}

// An address is not set while event polling is off, so ticking that box drops the request.
// Unticking it does not restore the request, because by then the address box is already clear.
void TfmEditCtrl::chbCtrlRemontClick()
{
    if (chbSetAddr->isChecked())
        chbSetAddr->setChecked(!chbCtrlRemont->isChecked());
}

// loop counts from 1, the arrays from 0. Other types only disable the two time fields; their
// values stay and are still collected.
void TfmEditCtrl::cbDevTypeExit(int loop)
{
    const int t = cbDevType[loop - 1]->currentIndex();
    const bool timed = t == ltEntryExit || t == ltWalkThrough;
    laTp[loop - 1]->setEnabled(timed);
    laTZ[loop - 1]->setEnabled(timed);
}

// Copies its own state to each loop. A loop may end up ticked in both zones, and LoopZone then
// gives it zone 1.
void TfmEditCtrl::chbAllZone1Click()
{
    for (QCheckBox* b : chbZone1)
        b->setChecked(chbAllZone1->isChecked());
}

void TfmEditCtrl::chbAllZone2Click()
{
    for (QCheckBox* b : chbZone2)
        b->setChecked(chbAllZone2->isChecked());
}

void TfmEditCtrl::RzBitBtn10Click()
{
    const int ledId = cbLeds->currentId();
    if (ledId > 0)
        ShowViewLedsForm(ledId);
}

// A number is suggested only into an empty field, so one already typed survives a change of line;
// CheckBeforeSave tests it against the newly chosen line.
void TfmEditCtrl::cbClientExit()
{
    const int clientId = cbClient->currentId();
    if (clientId <= 0)
        return;
    SelClientId = clientId;
    if (edCtrlCodeNum->text().trimmed().isEmpty())
        SuggestAddress(clientId);
}

void TfmEditCtrl::bbCancelClick()
{
    reject();
}

// ---------------------------------------------------------------------------
// Slot combinations

void TfmEditCtrl::showMasks()
{
    // The grid is rebuilt whole from Masks. Removed rows stay in Masks but are not shown, so grid
    // rows and list positions differ, and each name cell carries its position in UserRole. With
    // three combinations of which the middle one is removed, grid row 1 carries position 2.
    const QIcon mark = ThemeIcon("checkmark");
    int rows = 0;
    for (const TSchedMaskEdit& m : Masks)
        rows += m.deleted ? 0 : 1;
    gridAccess->setRowCount(rows);
    int row = 0;
    for (int i = 0; i < Masks.size(); ++i) {
        const TSchedMaskEdit& m = Masks[i];
        if (m.deleted)
            continue;
        auto* name = new QTableWidgetItem(m.maskName);
        name->setData(Qt::UserRole, i);
        // The table owns the item from here on and deletes the one it replaces.
        gridAccess->setItem(row, 0, name);
        // Slot k is bit k-1 of the flag, so a flag of 5 (bits 0 and 2) marks slots 1 and 3.
        const QStringList cells = SlotMaskColumns(m.scheduleFlag);
        for (int k = 1; k <= kSchedSlotCount; ++k) {
            auto* cell = new QTableWidgetItem;
            cell->setData(Qt::UserRole, cells[k - 1]);
            if (cells[k - 1] == QLatin1String("1"))
                cell->setIcon(mark);
            gridAccess->setItem(row, k, cell);
        }
        ++row;
    }
}

void TfmEditCtrl::RzToolButton2Click()
{
    QInputDialog dlg(this);
    dlg.setObjectName("dlgMaskName");
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle("Введите наименование маски зон");
    dlg.setLabelText("Новая маска зон");
    dlg.setOkButtonText("ОК");
    dlg.setCancelButtonText("Отмена");
    if (auto* edit = dlg.findChild<QLineEdit*>())
        LimitToColumn(edit, "sched_mask", "mask_name");
    if (RunModal(&dlg) != QDialog::Accepted)
        return;
    // Starts with id 0, which marks it as new, and without any slot; clicks in the grid add the
    // slots.
    TSchedMaskEdit m;
    m.maskName = dlg.textValue();
    Masks << m;
    showMasks();
    // The new combination is the last in Masks and therefore in the last grid row.
    gridAccess->setCurrentCell(gridAccess->rowCount() - 1, 0);
}

// A combination that was never stored is simply dropped. A stored one is only marked, because the
// save still needs its id to remove the row.
void TfmEditCtrl::bbDelClick()
{
    const int row = gridAccess->currentRow();
    if (row < 0 || !gridAccess->item(row, 0))
        return;
    const int i = gridAccess->item(row, 0)->data(Qt::UserRole).toInt();
    if (Masks[i].schedmaskId == 0)
        Masks.removeAt(i);
    else
        Masks[i].deleted = true;
    showMasks();
}

// Column 0 is the name and is not switched; the other columns are the slot numbers themselves.
void TfmEditCtrl::gridAccessCellClick(int row, int column)
{
    if (column < 1 || column > kSchedSlotCount || !gridAccess->item(row, 0))
        return;
    const int i = gridAccess->item(row, 0)->data(Qt::UserRole).toInt();
    Masks[i].scheduleFlag = ToggleSlot(Masks[i].scheduleFlag, column);
    // A new combination needs no mark: its id of 0 already tells the save to add it with the slots
    // it has then.
    if (Masks[i].schedmaskId != 0)
        Masks[i].changed = true;
    showMasks();
    // The redraw replaced the items of the grid, so the clicked cell is made current again.
    gridAccess->setCurrentCell(row, column);
}

// ---------------------------------------------------------------------------
// Picture

void TfmEditCtrl::LoadPictureFile(const QString& fileName)
{
    // Says "Размер файла слишком велик." or "Формат не поддерживается".
    picture_.loadFile(fileName);
}

void TfmEditCtrl::N2Click()
{
    // A picture pasted after a removal is the new picture.
    picture_.pasteClipboard();
}

void TfmEditCtrl::N3Click()
{
    // The lambda answers true only when the camera form reports a new picture; leaving that form
    // without one changes nothing.
    picture_.capture([](TMyDBImage* shot) {
        TPictureChange state = TPictureChange::Unchanged;
        ShowWebCamForm(state, shot);
        return state == TPictureChange::New;
    });
}

void TfmEditCtrl::N4Click()
{
    picture_.remove();
}

void TfmEditCtrl::SavePictureFile(const QString& fileName)
{
    // Without an open set, a row or any picture bytes there is nothing to write, and the method
    // ends without a message.
    if (!quPH->isOpen() || quPH->eof())
        return;
    const QByteArray bytes = quPH->field("photo").toByteArray();
    if (bytes.isEmpty())
        return;
    // The file goes where the operator chose, as a JPEG whatever the stored
    // picture's format.
    QString target = fileName;
    // Only a name without a JPEG extension gets one, in either letter case: door.png becomes
    // door.png.jpg, door.JPG stays as it is.
    if (!target.endsWith(".jpg", Qt::CaseInsensitive) && !target.endsWith(".jpeg", Qt::CaseInsensitive))
        target += ".jpg";
    WritePictureFile(target, bytes, true);
}

// ---------------------------------------------------------------------------
// Save

TCtrlEditValues TfmEditCtrl::CollectValues()
{
    // Reads the pages as they stand and judges nothing: refusing bad input is left to
    // CheckBeforeSave, which bbOKClick runs first. Pages hidden for the kind are read as well.
    TCtrlEditValues v;
    v.kind = Kind;
    TCtrlSettings& c = v.ctrl;
    c.clientId = cbClient->currentId();
    c.name = edCtrl->text();
    bool ok = false;
    // The text is hex: 10 gives 16. Text that cannot be read gives 0.
    c.number = edCtrlCodeNum->text().trimmed().toInt(&ok, 16);
    if (!ok)
        c.number = 0;
    c.modeId = edCtrlMode->currentId();
    c.polling.noEventPolling = chbCtrlRemont->isChecked();
    c.polling.notInUse = chbInvis->isChecked();
    c.priority = cbPriority->currentId();
    c.notes = edNotes->text();
    c.photoId = PhotoId;
    c.apb = chbApb->isChecked();
    c.ohr = chbOhr->isChecked();
    c.ledId = cbLeds->currentId();
    c.noBreakIns = chbVzl->isChecked();
    // The kind is tested too, because the box is only hidden for the other kinds and may still be
    // ticked.
    v.setAddr = Kind <= ckSecurity && chbSetAddr->isChecked();
    v.doorSensors = chbDoor1->isChecked();

    for (int i = 0; i < 2; ++i) {
        TChannelSettings& ch = v.channels[i];
        ch.used = !(i == 0 ? chb1exists : chb2exists)->isChecked();
        ch.description = edReader[i]->text();
        ch.openingTime = edROpen[i]->value();
        ch.closeTime = edRClose[i]->value();
        ch.tokenTypeId = cbProt[i]->currentIndex();
        ch.readerType = edRType[i]->currentId();
        // qMax turns the negative id of an empty choice into 0; the loop types and slot lists
        // below are treated alike.
        ch.firmId = qMax(0, edRFirm[i]->currentId());
        ch.gerkonId = edGerk[i]->value();
        ch.prohId = edProh[i]->value();
        ch.lock.openButton = chbLockButton[i]->isChecked();
        ch.lock.jumper = chbLockDg[i]->isChecked();
        ch.lock.controlledOutput = chbLockLed[i]->isChecked();
        // One box serves both channels; LoadCtrlValues reads it back from channel 1.
        ch.lock.noBreakIns = chbVzl->isChecked();
        // An empty list (-1) becomes an empty optional, so "not chosen" stays apart from both lock
        // types.
        const int lockType = cbLockType[i]->currentIndex();
        ch.lock.opensOnPowerOff = lockType < 0 ? std::nullopt : std::optional<bool>(lockType == 1);
    }

    for (int i = 0; i < kLoopCount; ++i) {
        TLoopSettings& loop = v.loops[i];
        loop.number = i + 1;
        loop.type = TLoopType(qMax(0, cbDevType[i]->currentIndex()));
        loop.exitTime = laTp[i]->value();
        loop.entryTime = laTZ[i]->value();
        loop.rearmDelay = laZP[i]->value();
        loop.rearm = chbVosst[i]->isChecked();
        loop.bypass = chbBypass[i]->isChecked();
        loop.ready = chbReady[i]->isChecked();
        loop.normallyClosed = chbNZ[i]->isChecked();
        loop.autoBypass = chbSilence[i]->isChecked();
        loop.parallelR = chbPar[i]->isChecked();
        loop.seriesR = chbPosl[i]->isChecked();
        loop.zone = LoopZone(chbZone1[i]->isChecked(), chbZone2[i]->isChecked());
        v.loopNames[i] = laDevName[i]->text();
    }

    for (int k = 0; k < kSchedSlotCount; ++k)
        v.schedSlots[k] = qMax(0, cbSdhed[k]->currentId());
    v.masks = Masks;

    v.pictureChange = PhotoState;
    // The bytes are filled in only for a new picture; in the other states pictureChange alone
    // tells what happened.
    if (PhotoState == TPictureChange::New && quPH && quPH->isOpen() && !quPH->eof())
        v.picture = quPH->field("photo").toByteArray();
    return v;
}

// Returns false so that a check can end with "return refuse(...)". The page is brought forward
// before the focus is set, since a control on a hidden page could not take it. A null page or
// control leaves that part alone, and an empty text shows no message, which bbOKClick uses when it
// has shown its own.
bool TfmEditCtrl::refuse(QWidget* page, QWidget* control, const QString& text)
{
    if (!text.isEmpty())
        ShowMessage(text, MessageKind::Warning);
    if (page)
        PageControl1->setCurrentWidget(page);
    if (control)
        control->setFocus();
    return false;
}

// The fields are checked first and the database is asked last. The first failure ends the check
// with its message, so one problem is reported at a time. Database errors are not caught here;
// bbOKClick shows them.
bool TfmEditCtrl::CheckBeforeSave()
{
    const bool bySerial = CtrlKindInfo(Kind).bySerialNumber;
    const QString numberText = edCtrlCodeNum->text().trimmed();

    if (bySerial && cbLeds->currentId() <= 0)
        return refuse(tshTokens, cbLeds, "Не указан вид индикации!");
    if (numberText.isEmpty())
        return refuse(tshTokens, edCtrlCodeNum, bySerial ? "Не указан серийный номер!" : "Не указан сетевой адрес!");
    if (chb1exists->isChecked() && chb2exists->isChecked())
        return refuse(nullptr, nullptr, "Должен быть задействован хотя бы один канал!");
    // The channel settings of the security controller are on no page and
    // never written; an unused channel of kind 1 is written with a protocol
    // of its own.
    if (Kind != ckSecurity) {
        for (int i = 0; i < 2; ++i) {
            const bool used = !(i == 0 ? chb1exists : chb2exists)->isChecked();
            // LoadCtrlValues leaves the protocol empty for an unused channel of ckAccess, so that
            // case must pass; for other kinds an unused channel needs a protocol as well.
            if (cbProt[i]->currentIndex() < 0 && (used || Kind != ckAccess))
                return refuse(tshEvents, cbProt[i], QStringLiteral("Не указан протокол для канала %1!").arg(i + 1));
        }
        // Unlike the reader name below, the type is required of an unused channel too.
        for (int i = 0; i < 2; ++i)
            if (edRType[i]->currentId() < 1)
                return refuse(tshDoors, edRType[i], QStringLiteral("Не указан тип точки доступа %1!").arg(i + 1));
        for (int i = 0; i < 2; ++i) {
            const bool used = !(i == 0 ? chb1exists : chb2exists)->isChecked();
            if (used && edReader[i]->text().trimmed().isEmpty())
                return refuse(tshEvents, edReader[i],
                              QStringLiteral("Не указано наименование считывателя %1!").arg(i + 1));
        }
    }
    if (cbClient->currentId() <= 0)
        return refuse(tshTokens, cbClient, "Не указана линия связи!");

    bool ok = false;
    // The validator lets eight digits through, but from 80000000 on the number does not fit an int
    // and ok turns false. For an address, 40 reads as 64, above the limit of 3F (63), and is
    // refused; the same text is accepted as a serial number.
    const int number = numberText.toInt(&ok, 16);
    if (!ok || (!bySerial && number > kMaxNetworkAddress))
        return refuse(tshTokens, edCtrlCodeNum, bySerial ? "Некорректный серийный номер!" : "Некорректный адрес!");
    // Zero is not tested for duplicates, so several controllers may have it; the operator only has
    // to confirm it.
    if (number != 0) {
        bool taken = false;
        const auto found = [&taken](const dbkit::Query&) { taken = true; };
        // An address has to be unique on its line, a serial number in all controllers. Both
        // queries leave out the edited controller, which would otherwise clash with itself; a new
        // one has CtrlId 0.
        if (!bySerial) {
            WalkQuery(DM->quTRead,
                      "select addr code_number from controllers where client_id=:client_id and addr=:addr and "
                      "ctrl_id<>:ctrl_id",
                      dbkit::Params({{"client_id", cbClient->currentId()}, {"addr", number}, {"ctrl_id", CtrlId}}),
                      found);
            if (taken)
                return refuse(nullptr, nullptr,
                              "Контроллер с таким сетевым адресом уже существует на выбранной линии связи!");
        } else {
            WalkQuery(DM->quTRead, "select ser_num from controllers where ser_num=:ser_num and ctrl_id<>:ctrl_id",
                      dbkit::Params({{"ser_num", number}, {"ctrl_id", CtrlId}}), found);
            if (taken)
                return refuse(nullptr, nullptr, "Контроллер с таким серийным номером уже существует в системе!");
        }
    } else {
        const QString first = bySerial
            ? "Контроллер с нулевым серийным номером не будет обслуживаться сервером оборудования! "
            : "Контроллер с нулевым сетевым адресом не будет обслуживаться сервером оборудования! ";
        if (!AskYesNo(first + "\nПродолжить сохранение?"))
            return false;
    }
    return true;
}

// Turns a form that stays open after a save into an editor of the stored row. The values the next
// save compares with are read again; of the widgets only the combinations and the picture are
// refreshed, and the other fields keep what the operator entered.
void TfmEditCtrl::becomeExisting(int ctrlId)
{
    // Set before the reading, so even when that fails the next save updates the row instead of
    // inserting a second one.
    EditMode = true;
    CtrlId = ctrlId;
    try {
        const TCtrlLoad load = LoadCtrlValues(ctrlId);
        Loaded = load.loaded;
        // The combinations come back with their ids; with the old id of 0 the next save would add
        // them again.
        Masks = load.values.masks;
        PhotoId = load.loaded.photoId;
    } catch (const HwConfigError& e) {
        ShowMessage(e.message(), MessageKind::Warning);
    } catch (const dbkit::DbError& e) {
        ShowMessage(DbErrorText(e), MessageKind::Error);
    }
    showMasks();
    // The picture is already stored, so it no longer counts as a change.
    PhotoState = TPictureChange::Unchanged;
    picture_.open(PhotoId);
}

// Checks, collects and saves, then deals with the address dialog when an address was to be set.
// Until the save succeeds, each failure returns with the form open and the input kept, unless the
// operator agrees to read the row again.
void TfmEditCtrl::bbOKClick()
{
    try {
        if (!CheckBeforeSave())
            return;
    } catch (const dbkit::DbError& e) {
        ShowMessage(DbErrorText(e), MessageKind::Error);
        return;
    }
    // Comes before CollectValues, which takes the picture from quPH and not from the widget.
    MyDBImage1->UpdateData();
    const TCtrlEditValues values = CollectValues();
    const bool wasExisting = EditMode;
    // An existing controller's save waits in the address dialog between its
    // rows and what follows them: a forced exit or an address taken ends it
    // there.
    bool waited = false;
    // UpdateCtrl runs this between its two transactions, and true lets the second one follow.
    // waited records that the dialog was already shown, so it is not opened again after the save.
    const auto waitAddr = [this, &waited](int commandId) {
        waited = true;
        SetAddrResult = ShowSetAddrDialog(commandId);
        return SetAddrResult != sarForcedExit && SetAddrResult != sarTaken;
    };
    const TCtrlSaveResult r = wasExisting ? UpdateCtrl(values, Loaded, waitAddr) : InsertCtrl(values);
    // The picture taken from the camera is stored now: its preview may end.
    if (r.saved && values.pictureChange == TPictureChange::New)
        StopWebCamPreview();
    if (!r.saved) {
        // Reading the row again replaces what the operator entered, so it is done only after a
        // yes; a no returns to the form as it stands.
        if (r.rowChanged) {
            if (!AskYesNo(r.message + "\n\n" + RowReloadQuestion))
                return;
            try {
                RunGuarded(this, [this] { LoadCtrl(CtrlId); }, QStringLiteral("Не удается перечитать запись."));
            } catch (const HwConfigError& e) {
                ShowMessage(e.message(), MessageKind::Warning);
            }
            return;
        }
        if (!r.message.isEmpty())
            ShowMessage(r.message, MessageKind::Warning);
        // The message has been shown already, so refuse gets an empty text and only moves to the
        // page and the field.
        switch (r.focus) {
        case TCtrlSaveFocus::Name: refuse(tshTokens, edCtrl, {}); break;
        case TCtrlSaveFocus::Mode: refuse(tshTokens, edCtrlMode, {}); break;
        case TCtrlSaveFocus::Priority: refuse(tshTokens, cbPriority, {}); break;
        case TCtrlSaveFocus::None: break;
        }
        return;
    }
    // From here on the controller is stored, whatever the address dialog answers: even if the
    // operator cancels the form later, ShowNewCtrlForm returns the new id.
    Saved = true;
    CtrlId = r.ctrlId;
    SelClientId = values.ctrl.clientId;
    AddrCommandId = r.addrCommandId;

    // The address dialog matters only for kinds up to ckAccess, with the address to be set and a
    // command to wait for; in the other cases the form closes here.
    if (Kind > ckAccess || !values.setAddr || r.addrCommandId <= 0) {
        accept();
        return;
    }
    // Everything is written before the wait: whatever the dialog answers,
    // the controller is stored, so a form left open edits the stored row.
    if (!waited)
        SetAddrResult = ShowSetAddrDialog(r.addrCommandId);
    // After an insert only a successful address setting closes the form. Any other answer leaves
    // it open on the stored row, where the operator can change the address and save again.
    if (!wasExisting) {
        switch (SetAddrResult) {
        case sarSet: accept(); return;
        case sarTaken: ShowMessage("На линии связи обнаружен другой контроллер с указанным адресом!"); break;
        case sarBadAnswer: ShowMessage("Некорректный ответ линии связи. Сетевой адрес НЕ установлен."); break;
        default: break;
        }
        becomeExisting(CtrlId);
        return;
    }
    // For an existing controller only a taken address keeps the form open; the other answers, a
    // forced exit included, close it.
    if (SetAddrResult == sarTaken) {
        ShowMessage("Контроллер с указанным адресом уже есть на линии связи!");
        becomeExisting(CtrlId);
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------

int ShowNewCtrlForm(int kind, int clientId)
{
    // The pointer owns the form, so each return deletes it and the destructor clears fmEditCtrl.
    std::unique_ptr<TfmEditCtrl> form(fmEditCtrl = new TfmEditCtrl(fmMDI));
    // The kind is converted inside the try as well, so an error there is shown like a failed load,
    // and the form does not open.
    try {
        form->NewCtrl(CtrlKindFromStateId(kind), clientId);
    } catch (const HwConfigError& e) {
        ShowMessage(e.message(), MessageKind::Warning);
        return 0;
    } catch (const dbkit::DbError& e) {
        ShowMessage(DbErrorText(e), MessageKind::Error);
        return 0;
    }
    RunModal(form.get());
    return form->Saved ? form->CtrlId : 0;
}

// SetupByKind runs first with the caller's kind; LoadCtrl repeats it only when the stored kind
// differs. A controller that cannot be read gives a message and no form.
void ShowEdCtrlForm(int kind, int ctrlId)
{
    std::unique_ptr<TfmEditCtrl> form(fmEditCtrl = new TfmEditCtrl(fmMDI));
    try {
        form->SetupByKind(CtrlKindFromStateId(kind));
        form->LoadCtrl(ctrlId);
    } catch (const HwConfigError& e) {
        ShowMessage(e.message(), MessageKind::Warning);
        return;
    } catch (const dbkit::DbError& e) {
        ShowMessage(DbErrorText(e), MessageKind::Error);
        return;
    }
    RunModal(form.get());
}
