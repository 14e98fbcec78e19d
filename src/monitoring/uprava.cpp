/*
 * Lets an operator queue remote commands for the readers picked in a grid and watch what becomes
 * of them. UpravaActionEnabled decides which controller kinds take an action, and UpravaCommands
 * turns action, kind and reader number into the rows to queue. A button press goes through its
 * form action to send(), which asks for the board text if needed, has the operator confirmed,
 * writes the rows in DM->trWrite, logs them and re-reads the command list. Both grids read through
 * the window's own trRead, and LoadReaders must have set the reader query before bbRefreshClick
 * can reopen it.
 */
#include "uprava.h"

#include "ComboValues.h"
#include "Icons.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Sql.h"
#include "commandqueue.h"
#include "commands.h"
#include "deskreader.h"
#include "doormodes.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TfmUprava* fmUprava = nullptr;

// Two is the least number of digits, not the most: 1 gives "01", 10 gives "0A", 255 gives "FF",
// but 300 gives "12C".
QString Hex2(int n) { return QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper(); }

namespace {

const QString UpravaGridSection = QStringLiteral("gr_uprava");

// The same command on the controller's second channel is the code + 128.
int OnChannel(int code, int readerCodeNumber) { return readerCodeNumber == 0 ? code : code + cmdChannel2; }

// The display board's glyph codes. Latin capitals that look like Cyrillic
// ones show the same glyph, so "OK" typed on either keyboard reads alike.
const QHash<QChar, QString>& TabloGlyphs()
{
    static const QHash<QChar, QString> glyphs = [] {
        QHash<QChar, QString> g;
        // The string and codes[] run in parallel, 22 entries each, and the loop follows the
        // string's length: a letter added without its code would read past the array. Every glyph
        // is written as four hex digits, so 0xC0 becomes "00C0".
        const QString cyrillic = QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЧ");
        const int codes[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xCA, 0xCB,
                             0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD7};
        for (int i = 0; i < cyrillic.size(); ++i)
            g.insert(cyrillic.at(i), QStringLiteral("%1").arg(codes[i], 4, 16, QLatin1Char('0')).toUpper());
        // Paired by position with the Cyrillic string below. This loop has to come after the one
        // above, because it copies glyphs already stored: Latin B takes the glyph of В, "00C2".
        const QString latin = QStringLiteral("ABEKHOPCTX");
        const QString alike = QStringLiteral("АВЕКНОРСТХ");
        for (int i = 0; i < latin.size(); ++i)
            g.insert(latin.at(i), g.value(alike.at(i)));
        return g;
    }();
    return glyphs;
}

} // namespace

// Kinds 0, 3 and 4 take every action. Kind 1 takes neither blocking nor the two guard actions, and
// kind 2 takes only the guard actions and the board. It serves EnableButtons for the focused
// reader, send() for each selected one and UpravaCommands as its own gate.
bool UpravaActionEnabled(TUpravaAction action, int kind)
{
    if (kind < 0 || kind > 4)
        return false;
    switch (action) {
    case TUpravaAction::Block:
        return kind == 0 || kind == 3 || kind == 4;
    case TUpravaAction::Ohr:
    case TUpravaAction::UnOhr:
        return kind != 1;
    case TUpravaAction::Tablo:
        return true;
    default: // open, free passage on and off, fire alarm and its reset
        return kind != 2;
    }
}

// Returns rows of command code, reader number and data, or an empty list when the kind does not
// take the action. That first check also narrows the cases below: where kinds 1, 3 and 4 have been
// dealt with in the opening and free passage cases, only kind 0 is left, since kind 2 never gets
// that far.
QList<TQueuedCommand> UpravaCommands(TUpravaAction action, int kind, int rcn, const QString& glyphs)
{
    if (!UpravaActionEnabled(action, kind))
        return {};
    const bool doorKind = kind == 3 || kind == 4;
    switch (action) {
    case TUpravaAction::Open:
        // The one- and two-door controllers open the lock of an access point.
        if (doorKind)
            return {{cmdOpenLockEx, rcn, DoorChannelSelector(kind, rcn) + " 02"}};
        // Here the point travels in the data and the code stays the same: reader 1 sends "01" with
        // the plain cmdOpenLock.
        if (kind == 1)
            return {{cmdOpenLock, rcn, Hex2(rcn)}};
        // Here the point is chosen by the code and the data stays empty: reader 0 sends
        // cmdOpenLock, reader 1 sends cmdOpenLock + cmdChannel2.
        return {{OnChannel(cmdOpenLock, rcn), rcn, ""}};
    case TUpravaAction::Block:
        return {{OnChannel(cmdBlockLock, rcn), rcn, ""}};
    case TUpravaAction::Free:
    case TUpravaAction::UnFree: {
        const bool on = action == TUpravaAction::Free;
        // The door mode's byte from the one table every sender shares: free
        // passage, or back to control by rights.
        if (doorKind)
            return {{cmdSetMode, rcn, DoorModeData(kind, rcn, on ? TDoorMode::FreePassage : TDoorMode::Control)}};
        // The access controller takes its point's number as the data, on the
        // first code for either point, and the same row for "on" and "off":
        // "01" and "00" would name point 1 and point 0 to it.
        if (kind == 1)
            return {{cmdFreePass, rcn, Hex2(rcn)}};
        // The state is in the data and the point in the code, the reverse of the access controller
        // above.
        return {{OnChannel(cmdFreePass, rcn), rcn, on ? "01" : "00"}};
    }
    case TUpravaAction::Ohr:
        return {{OnChannel(cmdArm, rcn), rcn, "01"}};
    case TUpravaAction::UnOhr:
        if (kind == 0)
            return {{OnChannel(cmdArm, rcn), rcn, "00"}};
        // The security kinds also disarm every loop of the controller.
        return {{OnChannel(cmdArm, rcn), rcn, "00"}, {cmdDisarmSecurity, 255, "00"}};
    case TUpravaAction::Fire:
        return {{cmdFire, rcn, cmdFireGuardData}};
    case TUpravaAction::UnFire:
        // For kind 0 this is the same row that UnFree queues, so the command list shows the two
        // alike; the operator log tells them apart.
        return {{OnChannel(cmdFreePass, rcn), rcn, "00"}};
    case TUpravaAction::Tablo:
        // The glyphs follow the prefix without separators: "ОК" has the glyphs "00CE" and "00CA",
        // so the data is "0600CE00CA".
        return {{cmdTablo, rcn, "06" + glyphs}};
    }
    return {};
}

// Gives the letters the board will show; the preview, the check in accept() and the glyph string
// all rest on it, so they cannot disagree. The text is cut to TabloLength before unknown
// characters are dropped, so a digit or a space uses up a place: if the first TabloLength
// characters are all digits, nothing is shown whatever follows them.
QString TabloShownText(const QString& text)
{
    // The board's letters are the Cyrillic ones: a Latin look-alike is shown
    // as the letter the board lights up for it.
    const QString latin = QStringLiteral("ABEKHOPCTX");
    const QString alike = QStringLiteral("АВЕКНОРСТХ");
    QString out;
    for (const QChar c : text.toUpper().left(TabloLength)) {
        if (!TabloGlyphs().contains(c))
            continue;
        // A Cyrillic letter is not found in the Latin string, gives -1 and is kept as it is; Latin
        // H is found at 4 and becomes Н.
        const int l = latin.indexOf(c);
        out += l >= 0 ? alike.at(l) : c;
    }
    return out;
}

// Four hex digits for each shown letter, in order. The result is empty exactly when TabloShownText
// is empty, which is what send() tests.
QString TabloGlyphString(const QString& text)
{
    QString out;
    for (const QChar c : TabloShownText(text))
        out += TabloGlyphs().value(c);
    return out;
}

// Feeds the hint in TfmTablo. The letters are written out a second time here, so a change to the
// table in TabloGlyphs has to be repeated or the hint will promise the wrong set.
QString TabloLettersText()
{
    QStringList letters;
    for (const QChar c : QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЧ"))
        letters << QString(c);
    return letters.join(' ');
}

TfmTablo::TfmTablo(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmTablo");
    setWindowTitle("Вывод на табло");
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel("Наберите строку для вывода на табло:", this));
    edText = new QLineEdit(this);
    edText->setObjectName("edText");
    lay->addWidget(edText);
    // What the board can take is said before the operator types, so that
    // "Добро пожаловать" is not a surprise when only "ДОБ" lights up.
    laHint = new QLabel(QString("Табло показывает не более %1 знаков: из первых %1 знаков строки выводятся только "
                                "буквы %2 (латинские A B E K H O P C T X — как такие же русские), остальные "
                                "знаки пропускаются.")
                            .arg(TabloLength)
                            .arg(TabloLettersText()),
                        this);
    laHint->setObjectName("laHint");
    laHint->setWordWrap(true);
    lay->addWidget(laHint);
    laShown = new QLabel(this);
    laShown->setObjectName("laShown");
    lay->addWidget(laShown);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("ОК");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    // The slot is virtual, so the OK button reaches TfmTablo::accept and its check even though the
    // base class is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    connect(edText, &QLineEdit::textChanged, this, &TfmTablo::showShown);
    // Called once by hand, because textChanged does not fire for a field that starts empty and the
    // preview label would stay blank.
    showShown();
    resize(420, sizeHint().height());
}

void TfmTablo::showShown()
{
    const QString shown = TabloShownText(edText->text());
    laShown->setText(shown.isEmpty() ? QStringLiteral("На табло: ничего") : "На табло: " + shown);
}

// Refuses to close the dialog while nothing in the text can be shown. The text stays in the field
// and gets the focus back, so the operator can correct it.
void TfmTablo::accept()
{
    // A command without a letter would light nothing and still be answered
    // as carried out: it is not sent at all.
    if (TabloShownText(edText->text()).isEmpty()) {
        ShowMessage(QString("В первых %1 знаках строки нет ни одной буквы, которую показывает табло. "
                            "Команда не отправлена.")
                        .arg(TabloLength));
        edText->setFocus();
        return;
    }
    QDialog::accept();
}

// Most actions give prefix, controller and reader, for example "Удаленное открытие двери - К1 -
// Вход". The fire alarm returns early and names neither, and the board entry does not include the
// text that was sent.
QString UpravaLogText(TUpravaAction action, const QString& ctrlName, const QString& readerName)
{
    QString prefix;
    switch (action) {
    case TUpravaAction::Open: prefix = "Удаленное открытие двери - "; break;
    case TUpravaAction::Block: prefix = "Удаленное блокирование двери - "; break;
    case TUpravaAction::Free: prefix = "Удаленное блокирование двери в откр. - "; break;
    case TUpravaAction::UnFree: prefix = "Удаленное разблокирование двери в откр. - "; break;
    case TUpravaAction::Ohr: prefix = "Удаленная постановка на охрану - "; break;
    case TUpravaAction::UnOhr: prefix = "Удаленное снятие с охраны - "; break;
    case TUpravaAction::Fire: return "Пожарная тревога!";
    case TUpravaAction::UnFire: prefix = "Отмена пожарной тревоги - "; break;
    case TUpravaAction::Tablo: prefix = "Вывод матрицы - "; break;
    }
    return prefix + ctrlName + " - " + readerName;
}

// Queues every row the action needs for one reader and returns the new ids, two of them when a
// security kind is disarmed. It neither opens nor commits a transaction: send() holds the guard on
// DM->trWrite around it, so the rows of one reader stand or fall together.
QList<int> QueueUpravaCommands(TUpravaAction action, const TUpravaReader& r, const QString& glyphs)
{
    QList<int> ids;
    for (const TQueuedCommand& c : UpravaCommands(action, r.kind, r.readerCodeNumber, glyphs))
        ids << AddControlCommand(c.code, r.ctrlId, c.readerNum, c.data);
    return ids;
}

// Lists the visible readers of controllers with status 1, within the operator's scope. Each flag
// adds a placeholder, :build_id or :firm_id, and the caller must bind exactly those it asked for,
// as LoadReaders does.
QString UpravaReadersSql(const QString& level, int profId, bool byBuild, bool byFirm)
{
    const QString cols = "select ct.ctrl_id, ct.ctrl_name, ct.state_id, r.reader_id, r.description, "
                         "r.reader_code_number ";
    const QString live = " join state_c cts on ct.ctrl_id=cts.ctrl_id where ct.ctrl_id>0 and cts.status_id=1 and "
                         "r.invisible='N'";
    const QString build = byBuild ? QStringLiteral(" and c.build_id=:build_id") : QString();
    // One join for every scope: the operator's condition on the controller
    // limits it, and a damaged scope shows nothing rather than everything.
    QString sql = cols + " from (controllers ct join clients c on c.client_id=ct.client_id)   join readers r on "
                         "ct.ctrl_id=r.ctrl_id join buildings b on c.build_id=b.build_id" + live + build +
                  ScopeFilter(TScopeList::Controllers, level, profId, "ct");
    if (byFirm)
        sql += " and r.firm_id=:firm_id";
    // By position in cols: column 2 is the controller's name, column 4 the reader's id.
    return sql + " order by 2,4";
}

// The newest 100 commands of one operator with an id above :start_id, which keeps out whatever was
// queued before the window opened. The left joins keep a command whose controller or code is not
// found. Flag 'Y' reads as waiting, 'F' as failed and anything else as done; the raw letter comes
// along as t_flag.
QString UpravaCommandsSql()
{
    return "select first 100 c.command_id, c.ctrl_id, ct.ctrl_name, c.command_code, cm.command_name, c.command_data, "
           "c.m_command, "
           "c.command_time,c.response_time, c.response_data, c.flag t_flag,  case when(c.flag='Y') then 'ожидание' "
           "when(c.flag='F') then 'ошибка при выполнении' else 'выполнено' end flag, c.response_time_ms, c.client_ip "
           " from (control_commands c left join controllers ct on c.ctrl_id=ct.ctrl_id) left join commands cm on "
           "c.command_code=cm.command_num  and c.m_command=cm.m_command where c.oper_id=:oper_id and "
           "c.command_id>:start_id order by 1 desc";
}

// True when the code belongs to a token of the person linked to the current operator. An empty
// code is refused without a query, and o.user_id>0 shuts out operators linked to nobody, whose
// zero could otherwise match tokens with the same user_id.
bool OperatorOwnsToken(const QString& code)
{
    if (code.isEmpty())
        return false;
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select count(*) from tokens t join opers o on o.user_id=t.user_id where "
                              "o.oper_id=:oper_id and o.user_id>0 and t.token_code_number=:code",
                              dbkit::Params({{"oper_id", CurOperId}, {"code", code}}))
               .toInt() > 0;
}

namespace {

// Waits for the operator's token at the desktop reader.
class TfmReaderConfirm : public QDialog {
public:
    // The first code read closes the dialog as accepted, and whose token it is gets decided
    // afterwards by the caller. The caller also opens and closes the reader; the dialog only
    // listens to it.
    explicit TfmReaderConfirm(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName("fmReaderConfirm");
        setWindowTitle("Подтверждение полномочий");
        auto* lay = new QVBoxLayout(this);
        laInfo = new QLabel("Приложите свой жетон к настольному считывателю.", this);
        laInfo->setObjectName("laInfo");
        lay->addWidget(laInfo);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        lay->addWidget(buttons);
        reader = new TDeskReader(this);
        connect(reader, &TDeskReader::codeRead, this, [this](const QString& code) {
            // Stored before accept() ends the modal run, because ConfirmRemoteControl reads Code
            // as soon as that returns.
            Code = code;
            accept();
        });
        resize(360, 110);
    }

    TDeskReader* reader;
    QLabel* laInfo;
    QString Code;
};

} // namespace

// Returns true when a command may be sent. With confirmation switched off that is at once;
// otherwise the desk reader must be enabled, the operator linked to a person, the reader opened,
// and a token of that same person presented. Every refusal except the operator's own cancel is
// explained in a message, so the caller just returns.
bool ConfirmRemoteControl()
{
    if (!ReaderConfirmOn)
        return true;
    if (!ReaderComOn) {
        ShowMessage("Удаленное управление подтверждается настольным считывателем, но он не включен в настройках "
                    "рабочего места. Команда не отправлена.");
        return false;
    }
    // An operator who is nobody's account has no token to present.
    const int person = dbkit::selectValue(DM->IBDB, DM->trRead, "select user_id from opers where oper_id=:oper_id",
                                          dbkit::Params({{"oper_id", CurOperId}}))
                           .toInt();
    // An operator without a linked person, whose user_id is null or 0, ends up here, before the
    // reader is opened for nothing.
    if (person <= 0) {
        ShowMessage("Оператору не назначен сотрудник с жетоном: подтвердить полномочия нельзя. Команда не "
                    "отправлена.");
        return false;
    }
    TfmReaderConfirm dialog;
    if (!dialog.reader->open()) {
        ShowMessage(ReaderOpenFailureText(*dialog.reader) + " Команда не отправлена.");
        return false;
    }
    const int result = RunModal(&dialog);
    // Closed as soon as the dialog ends, whether accepted or cancelled, so no later return can
    // leave the reader open.
    dialog.reader->close();
    if (result != QDialog::Accepted)
        return false;
    if (!OperatorOwnsToken(dialog.Code)) {
        // Somebody else's token is the one refusal that is also written to the operator log.
        AddOperLog(olOperError, "Удаленное управление: предъявлен чужой жетон", WorkstationName);
        ShowMessage("Жетон не принадлежит оператору! Команда не отправлена.");
        return false;
    }
    return true;
}

// The order of steps matters. formActions must exist before any button is made, trRead before the
// data sets that refer to it, and the combos must be filled before LoadReaders looks at them. The
// activation hook comes last, when everything its refresh touches is in place.
TfmUprava::TfmUprava(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmUprava");
    setWindowTitle("Управление");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmUprava");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"BtnFinish", "Вывести строку на табло", "insert-text", TFuncFlag::Exec, [this] { BtnFinishClick(); }, &BtnFinish},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { CloseMdiChild(this); }, &bbClose}});
    lay->addWidget(bar);

    // A transaction of the window's own, so that bbRefreshClick and closeEvent can commit it
    // without ending DM->trRead, which other code here reads through.
    trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quReaders = new dbkit::DataSet(DM->IBDB, *trRead, this);
    quCom = new dbkit::DataSet(DM->IBDB, *trRead, this);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    auto* points = new QGroupBox("Точки доступа", split);
    points->setMinimumWidth(240);
    auto* pl = new QVBoxLayout(points);
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel("Объект:", points), 0, 0);
    cbRBuild = new TComboValues(points);
    cbRBuild->setObjectName("cbRBuild");
    filters->addWidget(cbRBuild, 0, 1);
    filters->addWidget(new QLabel("Фирма:", points), 1, 0);
    cbRFirm = new TComboValues(points);
    cbRFirm->setObjectName("cbRFirm");
    filters->addWidget(cbRFirm, 1, 1);
    filters->setColumnStretch(1, 1);
    pl->addLayout(filters);
    grReaders = new DataGrid(points);
    grReaders->setObjectName("grReaders");
    grReaders->setSelectionBehavior(QAbstractItemView::SelectRows);
    grReaders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grReaders->setColumns({{"ctrl_name", "Контроллер", 120}, {"description", "Считыватель", 120}});
    grReaders->setDataSet(quReaders);
    ApplySelectedCellColors(grReaders);
    pl->addWidget(grReaders, 1);
    auto* cmds = new QGridLayout;
    bbOpen = commandButton("bbOpen", "Открыть замок", "object-unlocked", TUpravaAction::Open);
    bbBlock = commandButton("bbBlock", "Заблокировать замок", "object-locked", TUpravaAction::Block);
    bbFree = commandButton("bbFree", "Режим свободного прохода", "media-playback-start", TUpravaAction::Free);
    bbUnFree = commandButton("bbUnFree", "Вывести из своб. прохода", "media-playback-stop", TUpravaAction::UnFree);
    bbOhr = commandButton("bbOhr", "Постановка на охрану ", "security-high", TUpravaAction::Ohr);
    bbUnOhr = commandButton("bbUnOhr", "Снятие с охраны ", "security-low", TUpravaAction::UnOhr);
    bbFire = commandButton("bbFire", "Пожарная тревога", "dialog-warning", TUpravaAction::Fire);
    bbUnFire = commandButton("bbUnFire", "Сброс пожарной тревоги", "edit-clear", TUpravaAction::UnFire);
    // Two buttons to a row, in the order of the commandButton calls above: bbOpen (0) and bbBlock
    // (1) share row 0, while bbUnOhr (5) lands in row 2, column 1. Reordering those calls moves
    // the buttons.
    for (int i = 0; i < buttons_.size(); ++i)
        cmds->addWidget(buttons_.at(i).first, i / 2, i % 2);
    pl->addLayout(cmds);

    auto* live = new QGroupBox("Команды реального времени", split);
    auto* ll = new QVBoxLayout(live);
    RzDBGrid1 = new DataGrid(live);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setItemDelegate(new TCommandAnswerDelegate(RzDBGrid1));
    RzDBGrid1->setColumns({{"ctrl_name", "Контроллер", 110},
                           {"command_name", "Команда", 170},
                           // One name covers both ways of some commands (free
                           // passage on and off): the data tells them apart.
                           {"command_data", "Данные", 70},
                           {"command_time", "Время", 125},
                           {"flag", "Статус", 150},
                           {"response_time", "Время выполнения", 125},
                           {"response_time_ms", "Ответ, мс", 70},
                           {"response_data", "Ответ", 110}});
    RzDBGrid1->setStampFields({"command_time", "response_time"});
    RzDBGrid1->setDataSet(quCom);
    ll->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Всего:", live);
    laCount->setObjectName("laCount");
    ll->addWidget(laCount);
    split->addWidget(points);
    split->addWidget(live);
    split->setStretchFactor(1, 1);
    split->setSizes({430, 670});
    lay->addWidget(split, 1);

    pmColumns = RzDBGrid1->createColumnMenu(this, 0);
    pmColumns->setObjectName("pmColumns");
    RenameAnswerColumnItems(pmColumns);
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmColumns->popup(RzDBGrid1->viewport()->mapToGlobal(pos)); });

    // The buttons follow the focused reader, so they are worked out again when the row changes and
    // when the data set is reset.
    connect(quReaders, &dbkit::DataSet::currentRowChanged, this, &TfmUprava::EnableButtons);
    connect(quReaders, &dbkit::DataSet::reset, this, &TfmUprava::EnableButtons);
    ConnectGuarded(cbRBuild, &QComboBox::activated, this, &TfmUprava::LoadReaders);
    ConnectGuarded(cbRFirm, &QComboBox::activated, this, &TfmUprava::LoadReaders);
    resize(1120, 560);

    // Creation.
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, UpravaGridSection);
    SyncColumnMenu(pmColumns, RzDBGrid1, 0);
    FillBuildCombo(cbRBuild, -1);
    FillFirmCombo(cbRFirm, -1);
    LoadReaders();
    // The highest id at the time the window opens; an empty table gives null and so 0. It has to
    // be read before bbRefreshClick binds it as :start_id, and it stays fixed for the life of the
    // window.
    StartCommandId = dbkit::selectValue(DM->IBDB, DM->trRead, "select max(command_id) from control_commands").toInt();
    bbRefreshClick();
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmUprava::~TfmUprava()
{
    if (fmUprava == this)
        fmUprava = nullptr;
}

// Makes a button together with its action, both under the same name: EnableButtons and the click
// methods look the action up by it. The pair also goes into buttons_, which drives the layout and
// the enabling.
QPushButton* TfmUprava::commandButton(const char* name, const QString& caption, const char* icon,
                                      TUpravaAction action)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setIcon(ThemeIcon(icon));
    // Every command to the hardware is the window's exec right, checked
    // again when the button is pressed.
    QAction* a = formActions->add(name, caption.trimmed(), TFuncFlag::Exec, [this, action] {
        // The fire alarm and its reset go to the focused reader alone, however many rows are
        // selected; all other actions go to the whole selection. With no focused reader the list
        // is empty and send() says so.
        if (action == TUpravaAction::Fire || action == TUpravaAction::UnFire) {
            TUpravaReader r;
            send(action, FocusedReader(&r) ? QList<TUpravaReader>{r} : QList<TUpravaReader>{});
        } else {
            send(action, SelectedReaders());
        }
    });
    formActions->bindButton(b, a);
    buttons_ << std::make_pair(b, action);
    return b;
}

// Rebuilds the reader query from the two combos. Index 0 and "nothing chosen" (-1) both mean no
// condition, so only an index above 0 with a text filters the list.
void TfmUprava::LoadReaders()
{
    const bool byBuild = cbRBuild->currentIndex() > 0 && !cbRBuild->currentText().isEmpty();
    const bool byFirm = cbRFirm->currentIndex() > 0 && !cbRFirm->currentText().isEmpty();
    quReaders->close();
    grReaders->measureTitles();
    quReaders->setSelectSql(UpravaReadersSql(CurLevelReader, CurProfId, byBuild, byFirm));
    // Values of the previous query are dropped first: after a change from a chosen building to
    // none, build_id would otherwise remain without a placeholder in the new text.
    quReaders->params().clear();
    if (byBuild)
        quReaders->setParam("build_id", cbRBuild->currentId());
    if (byFirm)
        quReaders->setParam("firm_id", cbRFirm->currentId());
    quReaders->open();
    EnableButtons();
}

// Judges by the focused reader only, while the selection may mix kinds. With the focus on kind 0
// and a kind 1 reader also selected, blocking is enabled, and send() then skips the kind 1 reader
// and names it. Without a focused reader every command button is off.
void TfmUprava::EnableButtons()
{
    TUpravaReader r;
    const bool any = FocusedReader(&r);
    for (const auto& [button, action] : buttons_)
        formActions->action(button->objectName())->setEnabled(any && UpravaActionEnabled(action, r.kind));
}

// Reads both lists afresh. The two data sets run in trRead, so they are closed before it is
// committed. quReaders is reopened with the query and values LoadReaders gave it last, which keeps
// the combos' filter in force.
void TfmUprava::bbRefreshClick()
{
    quCom->close();
    quReaders->close();
    if (trRead->isActive())
        trRead->commit();
    quReaders->open();
    quCom->setSelectSql(UpravaCommandsSql());
    quCom->setParam("oper_id", CurOperId);
    quCom->setParam("start_id", StartCommandId);
    RzDBGrid1->measureTitles();
    quCom->open();
    commandsOpened();
}

// The lighter refresh used after sending: only the command list is read again, and the readers
// stay open. It does nothing while the list is closed.
void TfmUprava::ReReadCommands()
{
    if (!quCom->isOpen())
        return;
    quCom->reopen("command_id");
    commandsOpened();
}

void TfmUprava::commandsOpened()
{
    EnableButtons();
    laCount->setText("Всего команд: " + QString::number(quCom->rowCount()));
}

// Returns false and leaves *r untouched when the list is closed or has no current row; callers
// must check the result before using r.
bool TfmUprava::FocusedReader(TUpravaReader* r) const
{
    if (!quReaders->isOpen() || quReaders->eof())
        return false;
    *r = UpravaReaderOfRow(*quReaders, quReaders->currentRow());
    return true;
}

// Reads the row by column name, so it depends on the names selected in UpravaReadersSql, not on
// their order. The reader's kind is the controller's state_id.
TUpravaReader UpravaReaderOfRow(const dbkit::DataSet& ds, int row)
{
    TUpravaReader r;
    r.ctrlId = ds.value(row, "ctrl_id").toInt();
    r.ctrlName = ds.value(row, "ctrl_name").toString();
    r.kind = ds.value(row, "state_id").toInt();
    r.readerId = ds.value(row, "reader_id").toInt();
    r.description = ds.value(row, "description").toString();
    r.readerCodeNumber = ds.value(row, "reader_code_number").toInt();
    return r;
}

QList<TUpravaReader> TfmUprava::SelectedReaders() const
{
    QList<int> rows;
    if (quReaders->isOpen())
        for (const QModelIndex& i : grReaders->selectionModel()->selectedRows())
            rows << i.row();
    // The selection model promises no order, so the rows are sorted to have the commands queued
    // from the top of the grid downwards.
    std::sort(rows.begin(), rows.end());
    QList<TUpravaReader> out;
    for (int gridRow : rows) {
        // A row of the grid is not taken for a row of the data set: it is translated first, and
        // one without a counterpart gives a negative number and is left out.
        const int row = grReaders->dataSetRow(gridRow);
        if (row < 0)
            continue;
        out << UpravaReaderOfRow(*quReaders, row);
    }
    return out;
}

// The common path of all commands: check the selection, ask for the board text, confirm the
// operator, queue, log, refresh. Any refusal before the queuing returns with nothing written.
void TfmUprava::send(TUpravaAction action, const QList<TUpravaReader>& readers)
{
    if (readers.isEmpty()) {
        ShowMessage("Не выбрана ни одна точка доступа. Команда не отправлена.");
        return;
    }
    QString glyphs;
    if (action == TUpravaAction::Tablo) {
        TfmTablo input(this);
        if (RunModal(&input) != QDialog::Accepted)
            return;
        glyphs = TabloGlyphString(input.edText->text());
        if (glyphs.isEmpty())
            return; // refused by the dialog, which has said why
    }
    // Asked once for the whole selection, not per reader, and only after the board text has been
    // accepted.
    if (!ConfirmRemoteControl())
        return;
    QStringList skipped;
    if (action == TUpravaAction::Tablo) {
        // One transaction: the board shows the text on every reader or none.
        const bool sent = RunSave(this, [&] {
            dbkit::TransactionGuard guard(DM->trWrite);
            for (const TUpravaReader& r : readers)
                QueueUpravaCommands(action, r, glyphs);
            NotifyCommandServer();
            guard.commit();
        }, "Команда не отправлена.");
        // Logged only after the save has succeeded, so the operator log does not name a command
        // that was never queued.
        if (sent)
            for (const TUpravaReader& r : readers)
                AddOperLog(olAction, UpravaLogText(action, r.ctrlName, r.description), WorkstationName);
    } else {
        // Reader by reader, each committed before the next is taken: a
        // failure keeps what was already sent.
        for (const TUpravaReader& r : readers) {
            // The button was enabled for the focused reader's kind, so the others are checked one
            // by one. Unsuitable ones are collected and reported in a single message at the end.
            if (!UpravaActionEnabled(action, r.kind)) {
                skipped << r.ctrlName + " - " + r.description;
                continue;
            }
            const bool sent = RunSave(this, [&] {
                dbkit::TransactionGuard guard(DM->trWrite);
                QueueUpravaCommands(action, r, glyphs);
                NotifyCommandServer();
                guard.commit();
            }, "Команда не отправлена.");
            // Stops at the first failure instead of repeating the same error for every reader
            // left. With readers 1, 2 and 3 and a failure on 2, the command for 1 stays queued and
            // 3 is not tried.
            if (!sent)
                break;
            AddOperLog(olAction, UpravaLogText(action, r.ctrlName, r.description), WorkstationName);
        }
    }
    // Runs after a failure as well, so that commands committed before it appear in the list.
    ReReadCommands();
    if (!skipped.isEmpty())
        ShowMessage("Контроллер не выполняет эту команду, она не отправлена:\n" + skipped.join("\n"));
}

// These methods trigger the action instead of calling send() themselves, so a call from code picks
// its readers exactly as a press of the button does.
void TfmUprava::bbOpenClick() { formActions->action("bbOpen")->trigger(); }
void TfmUprava::bbBlockClick() { formActions->action("bbBlock")->trigger(); }
void TfmUprava::bbFreeClick() { formActions->action("bbFree")->trigger(); }
void TfmUprava::bbUnFreeClick() { formActions->action("bbUnFree")->trigger(); }
void TfmUprava::bbOhrClick() { formActions->action("bbOhr")->trigger(); }
void TfmUprava::bbUnOhrClick() { formActions->action("bbUnOhr")->trigger(); }
void TfmUprava::bbFireClick() { formActions->action("bbFire")->trigger(); }
void TfmUprava::bbUnFireClick() { formActions->action("bbUnFire")->trigger(); }

// The board's button is not in buttons_, so EnableButtons leaves it alone; an empty selection is
// caught by send().
void TfmUprava::BtnFinishClick() { send(TUpravaAction::Tablo, SelectedReaders()); }

void TfmUprava::BtnSetTabsClick()
{
    grReaders->fitColumns();
    RzDBGrid1->fitColumns();
}

// The rights are applied first; the refresh then ends in EnableButtons, which sets the command
// actions by the focused reader's kind. A database error is written to the log and not shown: a
// box would take the activation away, and its return would start this all over again.
void TfmUprava::FormActivate()
{
    try {
        formActions->apply();
        bbRefreshClick();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmUprava::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, UpravaGridSection);
    // Both data sets are closed before the commit, since they read through trRead. This happens
    // here, before WA_DeleteOnClose frees the window.
    quCom->close();
    quReaders->close();
    if (trRead->isActive())
        trRead->commit();
    QWidget::closeEvent(e);
}

void ShowUpravaForm()
{
    // One window at a time: an open one is brought up again, and after a close the destructor has
    // cleared the pointer, so a new one is built with a new StartCommandId and an empty command
    // list.
    if (!fmUprava)
        fmUprava = new TfmUprava;
    ShowAsMdiChild(fmUprava);
}
