/*
 * Loads, saves, deletes and edits the output indication profiles that controllers share. A profile
 * travels as one TLedProfile value: LoadLedProfile lays database rows over the defaults,
 * SetProfile puts the value into the widgets, Profile reads it back, and SaveLedProfile writes it
 * whole and queues it for the controllers in one transaction. The header snapshot taken on loading
 * stays in the dialog and is checked again on saving. The three Show functions at the end run the
 * dialog through runLedsEditor, which loads before it restricts the form to viewing.
 */
#include "ed_leds.h"

#include "Icons.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

// Points to the open editor: runLedsEditor sets it and the destructor clears it, so it is null
// again once the dialog is freed.
TfmEdLeds* fmEdLeds = nullptr;

namespace {

// The largest number a special pattern can carry to the controller: it takes
// sixteen bits, and a larger number would silently turn into another one.
constexpr int kMaxCustomNumber = 0xFFFF;

// The outputs on each page, top row left to right, then the bottom row
// (led_num).
const int Channel1Outputs[] = {2, 7, 8, 9, 3, 4, 5, 6};
// Each output here is its counterpart in Channel1Outputs plus 8, in the same order: 2 becomes 10,
// 7 becomes 15. Both channel pages therefore show matching outputs in the same places.
const int Channel2Outputs[] = {10, 15, 16, 17, 11, 12, 13, 14};
// Together the three lists name the outputs 0 to 17 once each. An output left out would get no
// panel, and SetProfile and Profile, which walk over all outputs, would meet controls that were
// never created.
const int BoardOutputs[] = {0, 1};

// The two outputs whose first state row the designed form names "нет трев".
bool isAlarmOutput(int ledNum) { return ledNum == 6 || ledNum == 14; }

// Selects by the value stored with the item, not by its position, so the pick lists may be ordered
// freely. A value that is not in the list leaves the current selection as it was.
void selectByValue(QComboBox* combo, int value)
{
    const int i = combo->findData(value);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

// With nothing selected the index is -1 and the caller gets none, which is 0 unless it passes
// another number.
int selectedValue(const QComboBox* combo, int none = 0)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : none;
}

// The index follows the order of the items added in customPanel, and SetProfile maps the kinds
// back by the same order; all three must change together. An empty selection (-1) gives lcNone.
TLedCustomKind kindOfIndex(int index)
{
    return index == 0 ? lcTwoLevel : index == 1 ? lcSync : lcNone;
}

// What the editor writes back of a profile's header. Every save stamps the
// header, so the stamp shows a save made elsewhere that changed only the
// outputs or the patterns, which are written whole with it.
const dbkit::RowColumns LedProfileRow("leds_display", "led_id", {"led_name", "notes"}, {"date_record"});

} // namespace

// The starting point for a new profile and the fallback for whatever a stored one lacks. Pattern 0
// is two-level and the later ones are synchronised; every output gets the default algorithm from
// its LedOutputs entry and reacts to all eight loops (0xFF). The name stays empty, so the profile
// cannot be saved until one is entered.
TLedProfile DefaultLedProfile()
{
    TLedProfile p;
    for (int k = 0; k < kLedCustomCount; ++k) {
        p.customs[k].customNum = k;
        p.customs[k].kind = k == 0 ? lcTwoLevel : lcSync;
    }
    for (const TLedOutput& o : LedOutputs()) {
        TLedParam& q = p.params[o.ledNum];
        q.ledNum = o.ledNum;
        q.alg = o.defaultAlg;
        q.devMask = 0xFF;
    }
    return p;
}

// Starts from the defaults and overwrites only what the rows supply, so a profile with missing
// pattern or output rows still comes back complete. An id with no header row is not reported here:
// the result is the defaults, and the snapshot stays empty. Passing null for header skips the
// snapshot.
TLedProfile LoadLedProfile(int ledId, dbkit::RowSnapshot* header)
{
    TLedProfile p = DefaultLedProfile();
    const dbkit::Params key = dbkit::Params({{"led_id", ledId}});
    dbkit::Query q(DM->IBDB, DM->trRead);
    if (header)
        *header = {};
    // The snapshot is taken from the same row that fills the name and notes, so a later save is
    // compared with exactly what the operator was shown.
    const auto readHeader = [&](const dbkit::Query& r) {
        if (header)
            *header = LedProfileRow.taken(ledId, r);
        p.name = r.value("led_name").toString();
        p.notes = r.value("notes").toString();
    };
    WalkQuery(q, "select led_name, notes, date_record from leds_display where led_id=:led_id", key, readHeader);
    WalkQuery(q, "select * from leds_custom where led_id=:led_id", key, [&p](const dbkit::Query& r) {
        // The number indexes customs directly, so a row outside 0 to kLedCustomCount - 1 has to be
        // dropped before it is used.
        const int num = r.value("custom_num").toInt();
        if (num < 0 || num >= kLedCustomCount)
            return;
        TLedCustom& c = p.customs[num];
        const int flags = r.value("flags").toInt();
        // Any other stored value leaves the default kind in place, so a loaded pattern is always
        // one of the two kinds the combo box offers.
        if (flags == lcTwoLevel || flags == lcSync)
            c.kind = static_cast<TLedCustomKind>(flags);
        // Null keeps the default, and other values are forced into the range of the edit fields:
        // 70000 becomes 65535 and -5 becomes 0.
        const auto number = [&r](const char* column, int& into) {
            const QVariant v = r.value(column);
            if (!v.isNull())
                into = qBound(0, v.toInt(), kMaxCustomNumber);
        };
        number("t_sync", c.tSync);
        number("t_on", c.tOn);
        number("t_off", c.tOff);
        number("kolvo", c.kolvo);
    });
    WalkQuery(q, "select * from leds_param where led_id=:led_id", key, [&p](const dbkit::Query& r) {
        // Rows are matched to outputs by out_name, the same key SaveLedProfile matches on; the
        // stored led_num is not consulted. A name that LedOutputs does not know is skipped.
        const QString outName = r.value("out_name").toString();
        const TLedOutput* output = nullptr;
        for (const TLedOutput& o : LedOutputs())
            if (o.outName == outName)
                output = &o;
        if (!output)
            return;
        TLedParam& t = p.params[output->ledNum];
        const int alg = r.value("alg").toInt();
        // The range check comes before the cast, so an unknown number leaves the output's default
        // algorithm instead of producing an invalid enum value. The modes below are guarded the
        // same way by IsLedMode.
        if (alg >= algNone && alg <= algAccessIndication)
            t.alg = static_cast<TLedAlgorithm>(alg);
        // Unlike the pattern numbers, a null here does not keep the default: toInt turns it into
        // 0, so a null time means 0 and a null dev_mask means no loops.
        t.outTime = qBound(0, r.value("out_time").toInt(), kMaxOutTime);
        // Only the low eight bits stand for loops. A stored 0x1FF is read as 0xFF, which
        // SetProfile shows as all loops ticked.
        t.devMask = r.value("dev_mask").toInt() & 0xFF;
        const char* modes[] = {"param1", "param2", "param3", "param4"};
        for (int i = 0; i < 4; ++i) {
            const int m = r.value(modes[i]).toInt();
            if (IsLedMode(m))
                t.params[i] = static_cast<TLedMode>(m);
        }
    });
    return p;
}

// Lists the controllers that use the profile and have state_id of at least 2. It reads through the
// write transaction, so during a save it sees the same state that the save will commit.
QList<int> LedProfileWriteTargets(int ledId)
{
    QList<int> ids;
    dbkit::Query q(DM->IBDB, DM->trWrite);
    WalkQuery(q, "select ctrl_id from controllers  where state_id>=2 and led_id=:led_id order by ctrl_id",
              dbkit::Params({{"led_id", ledId}}), [&ids](const dbkit::Query& r) { ids << r.value(0).toInt(); });
    return ids;
}

// Returns the id of the saved profile; a ledId of 0 asks for a new one. Any exception leaves
// before the commit, so the header, the patterns, the outputs and the controller queue succeed or
// fail together.
int SaveLedProfile(int ledId, const TLedProfile& profile, const dbkit::RowSnapshot& loaded)
{
    // Checked before the transaction is opened. The trimmed text is only tested: the name is
    // stored as it was typed, with any outer spaces.
    if (profile.name.trimmed().isEmpty())
        throw HwConfigError(QStringLiteral("Не указано название алгоритма индикации!"));
    dbkit::TransactionGuard guard(DM->trWrite);
    // Must run before the first write: the update below puts a new date_record on the header, and
    // a check after it would meet this save's own stamp instead of one made elsewhere.
    loaded.verify(DM->IBDB, DM->trWrite);
    int id = ledId;
    if (id) {
        ExpectRowsAffected(LedProfileRow.update(
            DM->IBDB, DM->trWrite, id,
            dbkit::Params({{"led_name", profile.name}, {"notes", profile.notes}, {"oper_id", CurOperId}}),
            "date_record=current_timestamp, oper_id=:oper_id"));
    } else {
        // Read inside the save's own transaction; a profile that another
        // workstation adds at the same moment with the same id makes this
        // insert fail on the key instead of overwriting it.
        QVector<int> ids;
        dbkit::Query q(DM->IBDB, DM->trWrite);
        WalkQuery(q, "select led_id from leds_display", {}, [&ids](const dbkit::Query& r) { ids << r.value(0).toInt(); });
        // From here on id is the real key in both branches, and the pattern rows, the output rows
        // and the controller lookup all depend on it.
        id = NextLedProfileId(ids);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into leds_display (led_id, led_name, notes, date_record, oper_id) values (:led_id, "
                       ":led_name, :notes, current_timestamp, :oper_id)",
                       dbkit::Params({{"led_id", id},
                                    {"led_name", profile.name},
                                    {"notes", profile.notes},
                                    {"oper_id", CurOperId}}));
    }
    for (int k = 0; k < kLedCustomCount; ++k) {
        TLedCustom c = profile.customs[k];
        // The position in the array decides the number, whatever the caller left in customNum, so
        // the encoder gets the same number that goes into the row key.
        c.customNum = k;
        const QString str = EncodeCustomLedStr(c);
        // Updates the row or inserts it if it is absent, so one statement serves new profiles and
        // stored ones that lack some rows. The encoded string is written beside the numbers it was
        // made from; a change to one without the other would leave the row contradicting itself.
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update or insert into leds_custom (led_id, custom_num, flags, t_sync, t_on, t_off, kolvo, "
                       "custom_led_str)  values (:led_id, :custom_num, :flags, :t_sync, :t_on, :t_off, :kolvo, "
                       ":custom_led_str) matching(led_id, custom_num)",
                       dbkit::Params({{"led_id", id},
                                    {"custom_num", k},
                                    {"flags", int(c.kind)},
                                    {"t_sync", c.tSync},
                                    {"t_on", c.tOn},
                                    {"t_off", c.tOff},
                                    {"kolvo", c.kolvo},
                                    {"custom_led_str", str}}));
    }
    for (const TLedOutput& o : LedOutputs()) {
        TLedParam t = profile.params[o.ledNum];
        // As with the patterns, the output table decides the number, not the caller's field. The
        // row is then matched by out_name, so an existing row under that name also has its led_num
        // rewritten.
        t.ledNum = o.ledNum;
        const QString str = EncodeLedStr(t);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update or insert into leds_param (led_id, led_num, out_name, alg, dev_mask, out_time, param1, "
                       "param2, param3, param4, param5, led_str)  values (:led_id, :led_num, :out_name, :alg, "
                       ":dev_mask, :out_time, :param1, :param2, :param3, :param4, 0, :led_str) "
                       "matching(led_id, out_name)",
                       dbkit::Params({{"led_id", id},
                                    {"led_num", t.ledNum},
                                    {"out_name", o.outName},
                                    {"alg", int(t.alg)},
                                    {"dev_mask", t.devMask},
                                    {"out_time", t.outTime},
                                    {"param1", int(t.params[0])},
                                    {"param2", int(t.params[1])},
                                    {"param3", int(t.params[2])},
                                    {"param4", int(t.params[3])},
                                    {"led_str", str}}));
    }
    // The controllers get the profile in the same transaction: either the
    // profile is saved and queued for all of them, or nothing happened.
    for (int ctrlId : LedProfileWriteTargets(id))
        dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure pr_writeleds (:ctrl_id)",
                       dbkit::Params({{"ctrl_id", ctrlId}}));
    guard.commit();
    return id;
}

// Only ids 4 to 254 can be deleted: 3 and 255 are both refused, before any transaction is opened.
void DeleteLedProfile(int ledId)
{
    if (ledId < 4 || ledId >= 255)
        throw HwConfigError(QStringLiteral("Встроенные параметры индикации не удаляются."));
    dbkit::TransactionGuard guard(DM->trWrite);
    // In the deleting transaction: a controller given this profile since the
    // question was asked is left without one too, never pointing at nothing.
    dbkit::execSql(DM->IBDB, DM->trWrite, "update controllers set led_id=0 where led_id=:led_id",
                   dbkit::Params({{"led_id", ledId}}));
    // The result is checked before the commit, so an exception here also keeps the controllers'
    // led_id reset above from being committed.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from leds_display where led_id=:led_id",
                                      dbkit::Params({{"led_id", ledId}})));
    guard.commit();
}

// The HTML shown by RzBitBtn3Click. It repeats limits as plain text, for example 65535 for
// kMaxCustomNumber, and describes the states of each algorithm, so it has to be edited by hand
// when those change.
QString LedsHelpText()
{
    return QStringLiteral(
        "<h3>Параметры индикации</h3>"
        "<p>Параметры индикации задают, как контроллер управляет своими восемнадцатью "
        "выходами и четырьмя специальными режимами мигания. Одни и те же параметры могут использовать "
        "несколько контроллеров; после сохранения они записываются во все такие контроллеры.</p>"
        "<h4>Страницы</h4>"
        "<ul>"
        "<li><b>Канал1</b> и <b>Канал2</b> &mdash; выходы канала: замок, реле, выходы ARM и ALARM, "
        "красный и зеленый индикаторы считывателя и бузер.</li>"
        "<li><b>Индикация платы</b> &mdash; красный и зеленый светодиоды самого контроллера.</li>"
        "<li><b>Специальные настройки</b> &mdash; четыре специальных режима мигания "
        "(Спецалгоритм1&ndash;Спецалгоритм4).</li>"
        "</ul>"
        "<h4>Выход</h4>"
        "<p><b>алгоритм</b> определяет, от чего зависит выход, и какие состояния у него есть:</p>"
        "<ul>"
        "<li>Без алгоритма &mdash; одно состояние: при включении;</li>"
        "<li>ARM &mdash; снято, охрана;</li>"
        "<li>ALARM &mdash; нет тревоги, тревога;</li>"
        "<li>Индикация охранная &mdash; снято, невзятие, охрана, задержки;</li>"
        "<li>Индикация тревожная &mdash; снято, охрана, невзятие, тревога;</li>"
        "<li>Замок1, Замок2 &mdash; закрыто, открыто;</li>"
        "<li>Индикация доступа &mdash; закрыто, открыто, кнопка.</li>"
        "</ul>"
        "<p>Для каждого состояния выберите, что делает выход: выключен, включен, мигает или работает "
        "по одному из специальных режимов. Строки состояний, которых у выбранного алгоритма нет, скрываются, но их "
        "значения сохраняются.</p>"
        "<p><b>на время</b> &mdash; время работы выхода в секундах (от 0 до 100).</p>"
        "<p><b>Шлейфы</b> &mdash; охранные шлейфы, состояние которых управляет выходом. "
        "Флажок «ВСЕ» отмечает или снимает сразу все восемь шлейфов.</p>"
        "<h4>Специальные режимы</h4>"
        "<p>У каждого специального режима задается вид (2х-уровневое или синхронизация) и четыре "
        "числа: Тсинх, Твкл, Твыкл и Кол-во, от 0 до 65535. Выход, которому выбран режим "
        "«Спецалгоритм1»&hellip;«Спецалгоритм4», работает по соответствующему режиму этих же "
        "параметров индикации.</p>"
        "<p>Параметры индикации 1, 2 и 3 поставляются с системой и не удаляются; параметры, которые "
        "использует хотя бы один контроллер, удалить нельзя.</p>");
}

// The order matters: every panel must exist before SetProfile fills it, and the ALARM captions are
// set after SetProfile because UpdateStateRows writes the short names over them.
TfmEdLeds::TfmEdLeds(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdLeds");
    setWindowTitle("Управление выходами");
    auto* lay = new QVBoxLayout(this);

    auto* header = new QGridLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "leds_display", "led_name");
    edNote = new QLineEdit(this);
    edNote->setObjectName("edNote");
    LimitToColumn(edNote, "leds_display", "notes");
    RzBitBtn3 = new QPushButton(ThemeIcon("help-contents"), "HELP ME!", this);
    RzBitBtn3->setObjectName("RzBitBtn3");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could
    // then press the help button.
    RzBitBtn3->setAutoDefault(false);
    header->addWidget(new QLabel("Наименование:", this), 0, 0);
    header->addWidget(edName, 0, 1);
    header->addWidget(new QLabel("Описание:", this), 1, 0);
    header->addWidget(edNote, 1, 1);
    header->addWidget(RzBitBtn3, 0, 2, 2, 1);
    header->setColumnStretch(1, 1);
    lay->addLayout(header);

    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName("RzPageControl1");
    // A page keeps its panels at their size and scrolls where the dialog is
    // narrower than four panels side by side.
    const auto scrolled = [this](QWidget* page) {
        auto* area = new QScrollArea(RzPageControl1);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(page);
        return area;
    };
    // Fills rows of four: position 5 goes to row 1, column 1, which on the first page is output 4.
    // The stretch goes to the empty row 2 and column 4, so spare space collects below and to the
    // right of the panels.
    const auto page = [this, &scrolled](const QString& title, const int* outputs, int count) {
        auto* w = new QWidget(RzPageControl1);
        auto* grid = new QGridLayout(w);
        for (int i = 0; i < count; ++i)
            grid->addWidget(outputPanel(outputs[i]), i / 4, i % 4, Qt::AlignTop);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(4, 1);
        RzPageControl1->addTab(scrolled(w), title);
    };
    page("Канал1", Channel1Outputs, 8);
    page("Канал2", Channel2Outputs, 8);
    page("Индикация платы", BoardOutputs, 2);
    auto* special = new QWidget(RzPageControl1);
    auto* specialGrid = new QGridLayout(special);
    for (int k = 0; k < kLedCustomCount; ++k)
        specialGrid->addWidget(customPanel(k), 0, k, Qt::AlignTop);
    specialGrid->setRowStretch(1, 1);
    specialGrid->setColumnStretch(kLedCustomCount, 1);
    RzPageControl1->addTab(scrolled(special), "Специальные настройки");
    lay->addWidget(RzPageControl1, 1);

    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    // Drops what SaveCancelButtons connected from Cancel to this dialog, so that a click runs
    // bbCloseClick alone and not a second handler as well.
    disconnect(bbCancel, nullptr, this, nullptr);
    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCloseClick(); });
    ConnectGuarded(edName, &QLineEdit::returnPressed, this, [this] { bbSaveClick(); });

    // The help, laid over the pages while it is shown.
    paHint = new QFrame(this);
    paHint->setObjectName("paHint");
    paHint->setFrameShape(QFrame::StyledPanel);
    paHint->setAutoFillBackground(true);
    auto* hintLay = new QVBoxLayout(paHint);
    RzRichEdit1 = new QTextBrowser(paHint);
    RzRichEdit1->setObjectName("RzRichEdit1");
    RzRichEdit1->setReadOnly(true);
    RzRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    hintLay->addWidget(RzRichEdit1, 1);
    RzBitBtn4 = new QPushButton(ThemeIcon("window-close"), "Закрыть", paHint);
    RzBitBtn4->setObjectName("RzBitBtn4");
    RzBitBtn4->setAutoDefault(false);
    auto* hintButtons = new QHBoxLayout;
    hintButtons->addStretch();
    hintButtons->addWidget(RzBitBtn4);
    hintLay->addLayout(hintButtons);
    paHint->hide();
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
    connect(RzBitBtn4, &QPushButton::clicked, this, [this] { RzBitBtn4Click(); });

    // Gives a new profile its initial values. For an existing profile LoadLeds calls SetProfile
    // again later and replaces them.
    SetProfile(DefaultLedProfile());
    // As designed, a new profile's ALARM outputs name their first state in
    // full; a loaded profile uses the algorithm's short names.
    for (int ledNum = 0; ledNum < kLedOutputCount; ++ledNum)
        if (isAlarmOutput(ledNum))
            Outputs[ledNum].la[0]->setText("нет трев");
    resize(1290, 690);
    ApplyTheme(this);
    ResizeWithinMainWindow(this, size());
}

TfmEdLeds::~TfmEdLeds()
{
    if (fmEdLeds == this)
        fmEdLeds = nullptr;
}

// Builds the controls of one output and stores them in Outputs[ledNum]. Outputs count from 0, but
// object names count from 1, so loop 3 of output 11 is "chb3Dev12". The caption is taken by index,
// which requires LedOutputs to be ordered by ledNum.
QWidget* TfmEdLeds::outputPanel(int ledNum)
{
    const int n = ledNum + 1;
    const QString num = QString::number(n);
    TLedOutputControls& c = Outputs[ledNum];
    auto* box = new QGroupBox(LedOutputs()[ledNum].caption);
    box->setObjectName("gbOut" + num);
    auto* grid = new QGridLayout(box);

    c.cbAlg = new QComboBox(box);
    c.cbAlg->setObjectName("cbAlg" + num);
    // Each item carries its enum value as data. Loading and saving go by that value, so the pick
    // order can change without touching stored profiles.
    for (TLedAlgorithm alg : LedAlgorithmPickOrder())
        c.cbAlg->addItem(LedAlgorithmCaption(alg), int(alg));
    grid->addWidget(new QLabel("алгоритм:", box), 0, 0);
    grid->addWidget(c.cbAlg, 0, 1, 1, 2);

    c.edTime = new QSpinBox(box);
    c.edTime->setObjectName("edTime" + num);
    c.edTime->setRange(0, kMaxOutTime);
    c.edTime->setSingleStep(1);
    // Changed by its buttons and the arrow keys only.
    if (auto* text = c.edTime->findChild<QLineEdit*>())
        text->setReadOnly(true);
    grid->addWidget(new QLabel("на время:", box), 1, 0);
    grid->addWidget(c.edTime, 1, 1);
    grid->addWidget(new QLabel("сек", box), 1, 2);

    auto* loops = new QGridLayout;
    loops->setHorizontalSpacing(2);
    c.chbAll = new QCheckBox(box);
    c.chbAll->setObjectName("chbAll" + num);
    loops->addWidget(new QLabel("ВСЕ", box), 0, 0, Qt::AlignHCenter);
    loops->addWidget(c.chbAll, 1, 0, Qt::AlignHCenter);
    for (int k = 1; k <= kLoopCount; ++k) {
        // A reference to the pointer's slot, so the assignment below stores the box in the
        // output's controls. Loops count from 1, the array from 0.
        QCheckBox*& chb = c.chbDev[k - 1];
        chb = new QCheckBox(box);
        chb->setObjectName(QString("chb%1Dev%2").arg(k).arg(n));
        loops->addWidget(new QLabel(QString::number(k), box), 0, k, Qt::AlignHCenter);
        loops->addWidget(chb, 1, k, Qt::AlignHCenter);
    }
    grid->addWidget(new QLabel("Шлейфы:", box), 2, 0);
    grid->addLayout(loops, 2, 1, 1, 2);

    for (int row = 0; row < 4; ++row) {
        c.la[row] = new QLabel(box);
        c.la[row]->setObjectName(QString("la%1%2").arg(row + 1).arg(n));
        c.cbP[row] = new QComboBox(box);
        c.cbP[row]->setObjectName(QString("cb%1P%2").arg(row + 1).arg(n));
        for (TLedMode mode : LedModePickOrder())
            c.cbP[row]->addItem(LedModeCaption(mode), int(mode));
        grid->addWidget(c.la[row], 3 + row, 0);
        grid->addWidget(c.cbP[row], 3 + row, 1, 1, 2);
    }
    grid->setColumnStretch(1, 1);

    // Connected only after the combo box is filled and the rows exist: adding the first item
    // already changes the index from -1 to 0, and UpdateStateRows would then reach labels not yet
    // created.
    connect(c.cbAlg, &QComboBox::currentIndexChanged, this, [this, n] { UpdateStateRows(n); });
    // Uses clicked, which only the user's action emits. When SetProfile sets this box from code,
    // the eight loop boxes keep their own values. Profile reads those eight and not this one.
    connect(c.chbAll, &QCheckBox::clicked, this, [&c](bool on) {
        for (QCheckBox* chb : c.chbDev)
            chb->setChecked(on);
    });
    return box;
}

// Builds the controls of one special pattern and stores them in Customs[customNum]. Object names
// count from 1, so pattern 0 owns "edTSync1".
QWidget* TfmEdLeds::customPanel(int customNum)
{
    const QString num = QString::number(customNum + 1);
    TLedCustomControls& c = Customs[customNum];
    auto* box = new QGroupBox("Спецалгоритм" + num);
    box->setObjectName("gbCust" + num);
    auto* grid = new QGridLayout(box);
    c.cbCustFlags = new QComboBox(box);
    c.cbCustFlags->setObjectName("cbCustFlags" + num);
    c.cbCustFlags->addItems({"2х-уровневое", "синхронизация"});
    grid->addWidget(new QLabel("вид:", box), 0, 0);
    grid->addWidget(c.cbCustFlags, 0, 1, 1, 2);
    const struct {
        const char* name;
        const char* caption;
        QSpinBox** edit;
    } numbers[] = {{"edTSync", "Тсинх", &c.edTSync},
                   {"edTOn", "Твкл", &c.edTOn},
                   {"edTOff", "Твыкл", &c.edTOff},
                   {"edTKolvo", "Кол-во", &c.edTKolvo}};
    int row = 1;
    for (const auto& f : numbers) {
        // The table holds the addresses of the pointers in Customs, so this assignment fills the
        // matching member while the loop goes on with the new box.
        auto* edit = *f.edit = new QSpinBox(box);
        edit->setObjectName(f.name + num);
        edit->setRange(0, kMaxCustomNumber);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        grid->addWidget(new QLabel(f.caption, box), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel("сек", box), row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// Takes the output number counted from 1, as the object names do, and ignores numbers outside the
// range. For an algorithm with two states, rows 0 and 1 are labelled and shown, and rows 2 and 3
// are hidden.
void TfmEdLeds::UpdateStateRows(int n)
{
    if (n < 1 || n > kLedOutputCount)
        return;
    const TLedOutputControls& c = Outputs[n - 1];
    const int value = selectedValue(c.cbAlg);
    const QStringList states =
        LedAlgorithmStates(value >= algNone && value <= algAccessIndication ? TLedAlgorithm(value) : algNone);
    // A row the algorithm does not have is hidden, not cleared: its mode is
    // still saved.
    for (int row = 0; row < 4; ++row) {
        const bool shown = row < states.size();
        if (shown)
            c.la[row]->setText(states[row]);
        c.la[row]->setVisible(shown);
        c.cbP[row]->setVisible(shown);
    }
}

// Collects the whole form into a value without changing the form, hidden state rows included.
// Nothing is validated here; bbSaveClick checks the name first.
TLedProfile TfmEdLeds::Profile() const
{
    TLedProfile p;
    p.name = edName->text();
    p.notes = edNote->text();
    for (int k = 0; k < kLedCustomCount; ++k) {
        const TLedCustomControls& c = Customs[k];
        TLedCustom& t = p.customs[k];
        t.customNum = k;
        t.kind = kindOfIndex(c.cbCustFlags->currentIndex());
        t.tSync = c.edTSync->value();
        t.tOn = c.edTOn->value();
        t.tOff = c.edTOff->value();
        t.kolvo = c.edTKolvo->value();
    }
    for (int ledNum = 0; ledNum < kLedOutputCount; ++ledNum) {
        const TLedOutputControls& c = Outputs[ledNum];
        TLedParam& t = p.params[ledNum];
        t.ledNum = ledNum;
        t.alg = LedAlgorithmFromValue(selectedValue(c.cbAlg));
        t.outTime = c.edTime->value();
        // The mask is rebuilt from nothing, one bit per ticked box, so no ticked boxes give 0.
        t.devMask = 0;
        for (int k = 1; k <= kLoopCount; ++k)
            if (c.chbDev[k - 1]->isChecked())
                t.devMask |= DevMaskBit(k);
        for (int row = 0; row < 4; ++row)
            t.params[row] = LedModeFromValue(selectedValue(c.cbP[row]));
    }
    return p;
}

// The counterpart of Profile. A pattern kind other than the two listed, or an algorithm or mode
// missing from its list, leaves that combo box on its earlier choice.
void TfmEdLeds::SetProfile(const TLedProfile& p)
{
    edName->setText(p.name);
    edNote->setText(p.notes);
    for (int k = 0; k < kLedCustomCount; ++k) {
        const TLedCustomControls& c = Customs[k];
        const TLedCustom& t = p.customs[k];
        if (t.kind == lcTwoLevel)
            c.cbCustFlags->setCurrentIndex(0);
        else if (t.kind == lcSync)
            c.cbCustFlags->setCurrentIndex(1);
        c.edTSync->setValue(t.tSync);
        c.edTOn->setValue(t.tOn);
        c.edTOff->setValue(t.tOff);
        c.edTKolvo->setValue(t.kolvo);
    }
    for (int ledNum = 0; ledNum < kLedOutputCount; ++ledNum) {
        const TLedOutputControls& c = Outputs[ledNum];
        const TLedParam& t = p.params[ledNum];
        selectByValue(c.cbAlg, t.alg);
        c.edTime->setValue(t.outTime);
        c.chbAll->setChecked(t.devMask == 0xFF);
        for (int k = 1; k <= kLoopCount; ++k)
            c.chbDev[k - 1]->setChecked(LoopInDevMask(t.devMask, k));
        for (int row = 0; row < 4; ++row)
            selectByValue(c.cbP[row], t.params[row]);
        // Called directly because the combo box signals only a changed index. When the algorithm
        // is already the selected one, the row captions would otherwise stay unset or outdated.
        UpdateStateRows(ledNum + 1);
    }
}

// Fills the form and renews LoadedRow from one read. It is also the reload handed to RunRowSave,
// where it replaces what the operator has typed with the stored profile.
void TfmEdLeds::LoadLeds() { SetProfile(LoadLedProfile(LedId, &LoadedRow)); }

void TfmEdLeds::MakeReadOnly()
{
    // Hiding the buttons is not enough, since Enter in the name field is also connected to
    // bbSaveClick; this flag stops that path.
    ReadOnly = true;
    bbSave->hide();
    bbCancel->hide();
    RzPageControl1->setEnabled(false);
    edName->setReadOnly(true);
    edNote->setReadOnly(true);
}

void TfmEdLeds::bbSaveClick()
{
    if (ReadOnly)
        return;
    if (edName->text().trimmed().isEmpty()) {
        // A name of spaces alone is cleared first, so RequireText is given a field that is really
        // empty.
        edName->clear();
        RequireText(edName, "Не указано название алгоритма индикации!");
        return;
    }
    // Taken before the save starts, so a reload that rewrites the fields cannot alter what is
    // being saved or the name that goes into the log.
    const TLedProfile profile = Profile();
    int id = 0;
    // Only EditMode passes the existing id; otherwise 0 is passed and a new profile is inserted.
    // On failure the dialog stays open, with LedId and Saved unchanged and nothing logged.
    if (!RunRowSave(this, [&] { id = SaveLedProfile(EditMode ? LedId : 0, profile, LoadedRow); },
                    "Параметры индикации не сохранены.", [this] { LoadLeds(); }))
        return;
    LedId = id;
    if (EditMode)
        AddOperLog(olChanged, "Параметры индикации " + Quoted(profile.name) + " изменены.", WorkstationName);
    else
        AddOperLog(olAdded, "Параметры индикации " + Quoted(profile.name) + " добавлены в систему", WorkstationName);
    Saved = true;
    accept();
}

void TfmEdLeds::bbCloseClick()
{
    Saved = false;
    reject();
}

void TfmEdLeds::RzBitBtn3Click()
{
    RzRichEdit1->setHtml(LedsHelpText());
    // Placed before it is shown, so the help appears exactly over the pages at their present size.
    placeHint();
    paHint->raise();
    paHint->show();
}

void TfmEdLeds::RzBitBtn4Click() { paHint->hide(); }

// The help panel belongs to no layout, so its position is copied from the tab widget by hand, here
// and after each resize of the dialog.
void TfmEdLeds::placeHint() { paHint->setGeometry(RzPageControl1->geometry()); }

void TfmEdLeds::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

void TfmEdLeds::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    placeHint();
}

namespace {

// Creates the editor in its mode, shows it modally and frees it; false when
// the profile could not be read (the operator was told) or was not saved.
bool runLedsEditor(int ledId, bool edit, bool view, int* savedId)
{
    // The pointer frees the form on every way out, and the destructor then clears fmEdLeds.
    std::unique_ptr<TfmEdLeds> form(fmEdLeds = new TfmEdLeds);
    form->EditMode = edit;
    form->LedId = ledId;
    form->Saved = false;
    // An id of 0 means a new profile: nothing is read and the defaults set by the constructor
    // stay.
    if (ledId && !RunSave(form.get(), [&] { form->LoadLeds(); }, "Не удается прочитать параметры индикации."))
        return false;
    // The viewing mode opens with EditMode false and a real id, so a save would insert a copy;
    // ReadOnly is what prevents it.
    if (view)
        form->MakeReadOnly();
    RunModal(form.get());
    // Read while the form still exists. For a new profile LedId is 0 until a save succeeds.
    if (savedId)
        *savedId = form->LedId;
    return form->Saved;
}

} // namespace

// Always overwrites ledId: with the new id after a save, with 0 after a cancel. A caller that
// needs its old value must test the result first.
bool ShowNewLedsForm(int& ledId)
{
    int id = 0;
    const bool saved = runLedsEditor(0, false, false, &id);
    ledId = id;
    return saved;
}

bool ShowEdLedsForm(int ledId) { return runLedsEditor(ledId, true, false, nullptr); }

void ShowViewLedsForm(int ledId) { runLedsEditor(ledId, false, true, nullptr); }
