/*
 * Lists the controllers through a filter, shows the events, schedules, loops and channels of the
 * current one, and queues commands to it. RefreshCtrls opens quCtrl with the statement
 * CtrlListQuery builds from the filter; currentChanged then fits the tabs to the controller's
 * kind, and linkDetails opens the shown tab's dataset with quCtrl as its master. shownCtrl_
 * remembers whose details are linked, and handlers that may have changed a controller set it to -1
 * to force that step again. The constructor builds the parts in a fixed order and sets Created
 * last; until then the refresh methods return at once. CtrlChanged takes in a state change by
 * reading one row again, so the operator's place in the list is kept.
 */
#include "ctrl.h"

#include "PopupUnder.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Query.h"
#include "globalex.h"
#include "savekit.h"
#include "Engine.h"
#include "DataLink.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "ReportTemplate.h"
#include "Ruler.h"
#include "SplitPane.h"
#include "ctrlevents_io.h"
#include "ctrlkind.h"
#include "ed_ctrl.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "fmWait.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "listfilters.h"
#include "lookups.h"
#include "machinestore.h"
#include "mdi.h"
#include "operlog.h"
#include "picturedata.h"
#include "readtoken.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"
#include "datetexts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

// Null while no window is open; the destructor resets it and ShowCtrlForm builds a window when it
// finds null.
TfmCtrl* fmCtrl = nullptr;

namespace {

// Names under which the view state and the grid layouts are stored. restoreView and closeEvent
// have to pair the same grid with the same name, or a layout would be looked for where it was not
// written.
const QString ViewSection = QStringLiteral("ctrl");
const QString GridCtrl = QStringLiteral("gr_ctrl");
const QString GridEvents = QStringLiteral("gr_ctrl2");
const QString GridSched = QStringLiteral("gr_ctrl3");
const QString GridShl = QStringLiteral("gr_ctrl4");
const QString GridRead = QStringLiteral("gr_ctrl5");
// How long after an event a row that showed no change is read again.
constexpr int kLateCommitMs = 40;
const QString NotInUse = QStringLiteral("Контроллер не используется! Команда не может быть выполнена.");

// The columns and joins of the list, shared by the list and its one-row
// re-read. The voltages are shown in volts with two decimals.
const char* const kCtrlSelect =
    "select c.ctrl_id, ctrl_name, c.client_id, fn_hex(c.addr, 2) code_number, c.addr, c.raddr rcode_number, "
    "c.mode_id, c.rmode_id,  "
    "case when (cl.com_on='N') then 'линия не обслуживается' else  st.status_name end status_name, sta.state_name, "
    "m.mode_name, sct.status_id, case when(sct.voltage=0) then '(n/d)' else cast(sct.voltage*0.001 as "
    "numeric(12,2)) end voltage,  case when(sct.bvoltage=0) then '(n/d)' else cast(sct.bvoltage*0.001 as "
    "numeric(12,2)) end bvoltage, fn_hex(c.ser_num, 4) ser_num, c.soft_version, c.hard_version,  sct.answ_date, c.invisible, "
    "c.priority, c.flag, c.date_record, c.photo_id, c.notes, c.state_id,  case when(c.state_id=0) then 'VX-10' "
    "when(c.state_id=1) then 'VX-20' when(c.state_id=2) then 'GR-30' else 'GR-40' end state,  case "
    "when(c.apb='T') then 'Неприменим' when(c.apb='Y') then 'Вкл' else 'Выкл' end napb,  cl.client_name, "
    "cl.com_number, c.apb, c.rapb  from controllers c join state_c sct on c.ctrl_id=sct.ctrl_id join ctrl_status "
    "st on sct.status_id=st.status_id join ctrl_modes m on c.mode_id=m.mode_id  join ctrl_state sta on "
    "c.state_id=sta.state_id  join clients cl on c.client_id=cl.client_id  join photoes ph on "
    "c.photo_id=ph.photo_id ";

// The list and the four detail grids are all made here, which gives them the same selected-cell
// colours.
DataGrid* makeGrid(QWidget* parent, const char* name, dbkit::DataSet* ds, const QList<GridColumn>& columns)
{
    DataGrid* g = MakeListGrid(parent, name, columns, ds);
    ApplySelectedCellColors(g);
    return g;
}

// The returned page, not its index, identifies a tab: currentChanged and linkDetails compare
// widgets, so the order of the tabs can change without touching them.
QWidget* tabPage(QTabWidget* tabs, const char* name, const QString& caption, QWidget* content)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    tabs->addTab(page, caption);
    return page;
}

// Draws the cells of a grid as a look function says, by the field.
class LookDelegate : public DataGridDelegate {
public:
    using Look = TCellLook (*)(const QString&, const TRowValue&);
    // Look is a plain function pointer, so a look cannot carry state: its result depends on the
    // field and the row it is given.
    LookDelegate(DataGrid* grid, Look look) : DataGridDelegate(grid), look_(look) {}

protected:
    // The base class fills the option first and the look then replaces only what it sets, so a
    // cell without a special look keeps the grid's usual drawing.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        DataGridDelegate::initStyleOption(option, index);
        const dbkit::DataSet* ds = grid()->dataSet();
        // Grid rows and dataset rows are numbered separately, so the index is translated. A result
        // outside the dataset ends the special drawing below, as there is no row to read.
        const int row = grid()->dataSetRow(index.row());
        if (!ds || row < 0 || row >= ds->rowCount())
            return;
        // The look receives a reader bound to this row instead of a copy of the row, so only the
        // fields it asks for are fetched for each painted cell.
        const TCellLook look =
            look_(fieldOf(index), [ds, row](const QString& f) { return ds->value(row, f); });
        if (look.text)
            option->text = *look.text;
        // Both palette roles are set, so a red warning stays red when its row is selected.
        if (look.foreground.isValid()) {
            option->palette.setColor(QPalette::Text, look.foreground);
            option->palette.setColor(QPalette::HighlightedText, look.foreground);
        }
        // A selected cell keeps the selection's background; the state colours give way to it.
        if (look.background.isValid() && !(option->state & QStyle::State_Selected))
            option->backgroundBrush = look.background;
    }

private:
    Look look_;
};

// Where the loops and channels of a printed controller begin, under its
// caption.
constexpr double kPrintedIndent = 20;

// A controller as the printed list shows it: its caption, its parameters
// line, and the rows of its loops and of its channels, as texts.
struct TPrintedCtrl {
    QString name;
    QString params;
    // One inner list is one row, with its cells in the order of kPrintedLoops. The cell's position
    // is also the number in the report memo's name, so cell 2 goes to tLoops2.
    QVector<QStringList> loops;
    // Ordered as kPrintedChannels, with the channel number in cell 0 already raised by one.
    QVector<QStringList> channels;
};

// The grid's text of a field of a dataset row, as the operator sees it.
QString shownText(const DataGrid* grid, int row, const QString& field)
{
    const QVariant v = grid->dataSet()->value(row, field);
    QString text;
    // A field goes to report::displayText either because it is no column of the grid or because
    // fieldText returns false for it; otherwise the grid's own text is printed.
    const int column = grid->findField(field);
    if (column >= 0 && grid->fieldText(column, v, &text))
        return text;
    return report::displayText(v);
}

// The printed columns of a controller's loops and channels: what is read
// for each row is what is printed, in this order.
const QList<report::PrintedColumn> kPrintedLoops{{"dev_code_number", "Номер", 60},
                                                 {"dev_name", "Устройство", 240},
                                                 {"shltype_name", "Тип зоны (для шлейфа)", 220},
                                                 {"section_name", "Раздел", 178}};
// The field names have to exist in CtrlChannelsSql. Both printed tables are 698 wide, 60+238+4*100
// here and 60+240+220+178 for the loops, so with the indent of 20 they end at the same 718.
// Widening one column means narrowing another.
const QList<report::PrintedColumn> kPrintedChannels{{"reader_code_number", "Номер", 60},
                                                    {"description", "Наименование", 238},
                                                    {"opening_time", "Время откр.", 100},
                                                    {"timeout", "На откр. двери", 100},
                                                    {"open_delay", "На закр. двери", 100},
                                                    {"blocking_time", "Время блок.", 100}};

// Gives one cell for each column even when a value is null, since its text is then empty. The
// report places cells by position, so a skipped one would shift the rest.
QStringList printedRow(const dbkit::Query& q, const QList<report::PrintedColumn>& columns)
{
    QStringList row;
    for (const report::PrintedColumn& c : columns)
        row << q.value(c.field).toString();
    return row;
}

// The controllers of the grid in the order it shows them, each with its
// loops and channels read from the database.
std::vector<TPrintedCtrl> PrintedCtrls(const DataGrid* grid)
{
    std::vector<TPrintedCtrl> out;
    // A grid without a model counts as empty, and the result is then an empty list.
    const int rows = grid->model() ? grid->model()->rowCount() : 0;
    for (int r = 0; r < rows; ++r) {
        // Walks the grid's rows and translates each, so the print follows the order on the screen.
        // A grid row without a dataset row is left out.
        const int row = grid->dataSetRow(r);
        if (row < 0)
            continue;
        TPrintedCtrl c;
        c.name = shownText(grid, row, "ctrl_name");
        QStringList params;
        for (const char* field :
             {"code_number", "ser_num", "priority", "hard_version", "soft_version", "com_number", "mode_name"}) {
            // A parameter carries the caption of its grid column, as in "Адрес: 1A". A field that
            // is no column of the grid falls back to its raw name.
            const int column = grid->findField(field);
            const QString caption = column >= 0 ? grid->column(column).caption : QString::fromLatin1(field);
            params << caption + ": " + shownText(grid, row, field);
        }
        c.params = params.join("   ");
        // The statements are shared with the detail tabs, hence the parameter name mas_ctrl_id.
        // Each controller costs two queries, so a list of 50 means 100 reads before the preview
        // opens.
        const dbkit::Params id({{"mas_ctrl_id", grid->dataSet()->value(row, "ctrl_id").toInt()}});
        WalkQuery(DM->quTRead, CtrlLoopsSql(), id,
                  [&c](const dbkit::Query& q) { c.loops << printedRow(q, kPrintedLoops); });
        WalkQuery(DM->quTRead, CtrlChannelsSql(), id, [&c](const dbkit::Query& q) {
            QStringList row = printedRow(q, kPrintedChannels);
            // The channels are numbered from 1, as the editor's pages are.
            row[0] = QString::number(q.value("reader_code_number").toInt() + 1);
            c.channels << row;
        });
        out.push_back(c);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- statements

TCtrlListQuery CtrlListQuery(const TCtrlFilter& f, const QString& levelReader, int profId)
{
    // Each id filter adds its condition and its parameter together, so the text and q.params stay
    // in step; one that is not set adds neither.
    TCtrlListQuery q;
    // This first condition always stands, so each later part can simply begin with "and". It also
    // keeps rows with id 0 or below out of the list, which lets CtrlId() use 0 for no controller.
    QString where = " where c.ctrl_id>0";
    // For the building, the line and the group a negative id means not set, and 0 is a value like
    // any other. The status below differs: its 0 stands for all statuses.
    if (f.buildId >= 0) {
        where += " and cl.build_id=:build_id";
        q.params.set("build_id", f.buildId);
    }
    if (f.clientId >= 0) {
        where += " and cl.client_id=:client_id";
        q.params.set("client_id", f.clientId);
    }
    AddContainsFilter(where, q.params, "c.ctrl_name", "ctrl_name", f.name);
    if (f.statusId > 0) {
        where += " and sct.status_id=:status_id";
        q.params.set("status_id", f.statusId);
    }
    // Leaves out controllers marked 'T' in either case. Those marked 'Y' stay in the list, where
    // CtrlCellLook adds a remark to their status. A null mark is left out too, because the
    // comparison is not true for null.
    if (f.onlyServiced)
        where += " and upper(c.invisible)<>'T' ";
    if (f.groupId >= 0) {
        where += " and c.ctrl_id in (select ctrl_id from ctrl_gr_list where ctrlgr_id=:ctrlgr_id)";
        q.params.set("ctrlgr_id", f.groupId);
    }
    // The buildings' scope goes by the line's building, as the lines list
    // shows it; lines and controllers by their own ids.
    const QString scope = levelReader == "B" ? ScopeCondition(TScopeList::Clients, levelReader, profId, "cl")
                                             : ScopeCondition(TScopeList::Controllers, levelReader, profId, "c");
    if (!scope.isEmpty())
        where += " and " + scope + " ";
    // Column 2 is ctrl_name, so the list is sorted by name.
    q.sql = QString::fromUtf8(kCtrlSelect) + where + " order by 2";
    return q;
}

// Shares kCtrlSelect with the list, so a row read again has the same columns in the same form. It
// goes by the id alone: a controller that no longer matches the filter is still found by it.
QString CtrlRowRefreshSql() { return QString::fromUtf8(kCtrlSelect) + " where c.ctrl_id=:ctrl_id"; }

// Gives the 30 newest events of one controller, newest first. The event's name depends on the
// reader: type 3 takes name_t, type 4 name_sh, the others name. The operator's scope is checked
// against the event's user. The PLAN names its indexes, so dropping or renaming one of them in the
// database makes this statement fail.
QString CtrlEventsSql(const QString& levelDep, int profId)
{
    QString scope = ScopeCondition(TScopeList::People, levelDep, profId, "u");
    return " select first 30 e.log_id, e.event_date, e.event_code,  case when(r.reader_type=3) then ev.name_t "
           "when(r.reader_type=4) then ev.name_sh else ev.name end event_name,  u.user_fam||' '||u.user_name||' "
           "'||u.user_sname user_name,  e.date_record, t.token_code_card, t.token_code_number, r.description, "
           "d.dev_name  from event_log e  join readers r on e.reader_id=r.reader_id  join devices d on "
           "e.dev_id=d.dev_id  join users u on e.user_id=u.user_id  join event_codes ev on "
           "e.event_code=ev.event_code  join tokens t on e.token_id=t.token_id  where e.ctrl_id =:mas_ctrl_id " +
           (scope.isEmpty() ? QString() : " and " + scope) +
           " PLAN JOIN (E ORDER I_EVENT_LOGIDDESC INDEX (FK_EVENT_CTRL), R INDEX (pk_readers),  D INDEX "
           "(pk_devices),  ev index (pk_event_codes), u index (pk_users), t index (pk_tokens))  order by e.log_id "
           "desc ";
}

// Turns codes into words in the statement, so the grid and the printed list show the same texts.
// The raw dev_mode, dev_state, shl_type and flag are selected as well, because LoopCellLook
// chooses colours by them. A resistance of 4700 shows as 4.70КОм, 0 as (n/d), and 11000 or more as
// >10КОм.
QString CtrlLoopsSql()
{
    // arg() replaces both %1 marks, so onOff("par") gives "case when(d.par=1) then 'вкл' else
    // 'выкл' end par". The alias keeps the column's own name, which the grid looks it up by.
    const auto onOff = [](const char* col) {
        return QString("case when(d.%1=1) then 'вкл' else 'выкл' end %1").arg(col);
    };
    return "select d.dev_id, d.ctrl_id, d.dev_code_number, d.dev_name, d.shl_type, d.flag, sd.dev_mode, "
           "sd.dev_state, sd.dev_fstate, d.shl_tp, d.shl_tz, d.shl_timeout, " +
           onOff("shl_bypass") + ", " + onOff("shl_vosst") + ", " + onOff("shl_ready") + ", " + onOff("shl_nz") +
           ", " + onOff("shl_silence") + ", " + onOff("par") + ", " + onOff("posl") +
           ", case when(sd.dev_mode=0) then 'снят' when(sd.dev_mode=1) then 'охрана' when(sd.dev_mode=2) then "
           "'невзятие' when(sd.dev_mode=3) then 'тревога' when(sd.dev_mode=9) then '?\?\?' when(sd.dev_mode=200) "
           "then 'не исп.' else 'таймаут' end mode_name, case when(sd.dev_state=1) then 'готов' "
           "when(sd.dev_state=2) then 'не готов' when(sd.dev_state=3) then 'неисправен' else '?\?\?' end "
           "state_name, case when(sd.dev_fstate=0) then 'не исп.' when(sd.dev_fstate=1) then 'замкнут' "
           "when(sd.dev_fstate=2) then 'разомкнут' when(sd.dev_fstate=3) then 'кз' when(sd.dev_fstate=4) then "
           "'обрыв' else '?\?\?' end fstate_name, case when(d.shl_type=0) then 'не используется' "
           "when(d.shl_type=1) then 'Охранная мгновенная' when(d.shl_type=2) then 'Выходная' when(d.shl_type=3) "
           "then 'Проходная' when(d.shl_type=4) then 'Круглосуточная' when(d.shl_type=5) then 'Тревожная кнопка' "
           "when(d.shl_type=6) then 'Технологическая' else '' end shltype_name, case when(d.section_id=0) then '' "
           "else s.num||' '||s.section_name end section_name, case when(sd.resistance>=11000) then '>10КОм' "
           "when(sd.resistance=0) then '(n/d)' else cast(sd.resistance*0.001 as numeric(12,2))||'КОм' end "
           "resistance from devices d join state_d sd on d.dev_id=sd.dev_id join sections s on "
           "d.section_id=s.section_id where d.ctrl_id=:mas_ctrl_id order by d.dev_code_number";
}

// Rows are sorted by description and not by number, so the first row need not be the lowest
// channel; channelNumbers takes its default from that first row. An unknown reader type is shown
// as 'дверь', while type 5 is shown as an empty text. The row with reader_id 0 is left out.
QString CtrlChannelsSql()
{
    return "select r.reader_id, r.ctrl_id, r.reader_code_number, r.description, r.opening_time, r.blocking_time, "
           "r.timeout, r.open_delay, sr.state_id, case when(sr.state_id=0) then 'Контроль' when(sr.state_id=1) "
           "then 'Заблокировано' when(sr.state_id=2) then 'Свободный проход' when(sr.state_id=3) then 'Охрана' "
           "when(sr.state_id=4) then 'Тревога' when(sr.state_id=5) then 'Невзятие' when(sr.state_id=16) then "
           "'Замок открыт, жду...' when(sr.state_id=32) then 'Дверь открыта' when(sr.state_id=64) then 'Дверь "
           "взломана' else 'n/d' end mode_n, case when(sr.gerkon_state=0) then 'Закрыт' when(sr.gerkon_state=1) "
           "then 'Открыто' else 'n/d' end gerk_staten, case when(sr.lock_state=0) then 'Закрыт' "
           "when(sr.lock_state=1) then 'Открыто' else 'n/d' end lock_staten, case when(r.token_type_id=0) then "
           "'DS1990A' else 'Wiegand-26' end token_type_n, case when(r.reader_type=2) then 'картопремник' "
           "when(r.reader_type=3) then 'турникет' when(r.reader_type=4) then 'шлагбаум' when(r.reader_type=5) then "
           "'' else 'дверь' end reader_type_n from readers r join state_r sr on r.reader_id=sr.reader_id where "
           "r.ctrl_id=:mas_ctrl_id and r.reader_id>0 order by r.description";
}

// ---------------------------------------------------------------- looks

TCellLook CtrlCellLook(const QString& field, const TRowValue& row)
{
    // A field not named below gets an empty look and is drawn as usual. Several marks compare a
    // setting with its twin, such as mode_id with rmode_id, and turn red while the two differ.
    TCellLook look;
    const QColor red(Qt::red);
    const int kind = row("state_id").toInt();
    if (field == "code_number") {
        // The controller has not confirmed its new address yet.
        if (row("addr").toInt() != row("rcode_number").toInt())
            look.foreground = red;
    } else if (field == "mode_name") {
        // Compared for these two kinds only; for the others the cell keeps its colour even if the
        // two fields differ.
        if ((kind == ckUniversal || kind == ckAccess) && row("mode_id").toInt() != row("rmode_id").toInt())
            look.foreground = red;
    } else if (field == "napb") {
        // Compares the stored letters and not the napb text in the cell, so two different letters
        // that are both shown as 'Выкл' still turn the cell red.
        if (kind == ckAccess && row("apb").toString() != row("rapb").toString())
            look.foreground = red;
    } else if (field == "status_name") {
        // 'T' replaces the status altogether, while 'Y' keeps it and adds a remark, so "ОК"
        // becomes "ОК (не опр)". Both turn red.
        const QString invisible = row("invisible").toString().toUpper();
        if (invisible == "T") {
            look.text = QStringLiteral("не используется");
            look.foreground = red;
        } else if (invisible == "Y") {
            look.text = row("status_name").toString() + " (не опр)";
            look.foreground = red;
        }
    } else if (field == "answ_date") {
        // An empty text differs from a text left unset: for a null time it makes the delegate draw
        // a blank cell instead of the grid's own text.
        const QVariant v = row("answ_date");
        look.text = v.isNull() ? QString() : v.toDateTime().toString("dd.MM.yyyy hh:mm:ss");
    }
    return look;
}

TCellLook LoopCellLook(const QString& field, const TRowValue& row)
{
    // The order of the tests is their precedence: an unused loop is grey whatever its state, then
    // states 3 and 4 win over the mode. A loop with shl_type 1, state 3 and mode 1 gets the colour
    // of state 3, not the green of mode 1. A mode without a branch of its own ends in red.
    TCellLook look;
    const int mode = row("dev_mode").toInt();
    const int state = row("dev_state").toInt();
    if (row("shl_type").toInt() == 0)
        look.background = QColor(0xC0, 0xC0, 0xC0);
    else if (state == 3 || state == 4)
        look.background = QColor(0x9D, 0x8C, 0xA1);
    else if (mode == 0)
        look.background = QColor(Qt::white);
    else if (mode == 1)
        look.background = QColor(0xAD, 0xE6, 0xB0);
    else if (mode == 2)
        look.background = QColor(0xF6, 0xED, 0xA5);
    else if (mode == 3)
        look.background = QColor(0xF4, 0x95, 0x9E);
    else if (mode == 4)
        look.background = QColor(0x98, 0xFB, 0x98);
    else if (mode == 9)
        look.background = QColor(0xC0, 0xC0, 0xC0);
    else
        look.background = QColor(0xFF, 0x00, 0x00);
    // The name tells whether the loop's settings reached the controller.
    if (field == "dev_name") {
        // Comes last so that it overrides the state colour, but in the name cell alone; the rest
        // of the row still shows the state. Flags other than 'Y' and 'F' leave the name in the
        // state's colour.
        const QString flag = row("flag").toString();
        if (flag == "Y")
            look.background = QColor(0xCC, 0xCC, 0xFF);
        else if (flag == "F")
            look.background = QColor(0xFF, 0x85, 0x85);
    }
    return look;
}

// ---------------------------------------------------------------- window

TfmCtrl::TfmCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmCtrl");
    setWindowTitle("Контроллеры");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    // Each step uses what the earlier ones made: buildList binds quCtrl and takes in paFilter,
    // buildDetails hangs its part into the splitter made by buildList, and buildMenus needs the
    // actions and the grids.
    buildToolbar(lay);
    buildDataSets();
    buildFilter();
    buildList();
    buildDetails();
    lay->addWidget(RzSizePanel1, 1);

    ruler = new TRuler(this);
    ruler->setVisible(false);
    lay->addWidget(ruler);
    resize(1150, 720);

    buildMenus();
    buildReport();

    ConnectGuarded(quCtrl, &dbkit::DataSet::currentRowChanged, this, &TfmCtrl::currentChanged);
    ConnectGuarded(quCtrl, &dbkit::DataSet::reset, this, &TfmCtrl::currentChanged);
    // Removing a row may leave the list empty, so the buttons and the counter are brought up to
    // date here without waiting for another row to become current.
    connect(quCtrl, &dbkit::DataSet::rowRemoved, this, &TfmCtrl::UpdateButtons);
    // Connected after buildDetails has added and selected the tabs, so those first changes of the
    // current tab do not reach tabChanged.
    ConnectGuarded(RzPageControl1, &QTabWidget::currentChanged, this, &TfmCtrl::tabChanged);

    restoreView();
    // Until this is set RefreshCtrls, ReReadCtrls, CtrlChanged and tabChanged return without a
    // query. The first rows are read when ShowCtrlForm calls RefreshCtrls.
    Created = true;
}

// Creates formActions, which buildMenus adds to and UpdateButtons searches by name. The names
// given here therefore have to stay the same as those listed there.
void TfmCtrl::buildToolbar(QVBoxLayout* lay)
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmCtrl");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh}});
    // Controllers are added only by an operator who sees more than single
    // controllers: a new one would fall outside his scope at once.
    QAction* add = formActions->add("bbAdd", "Новый контроллер...", TFuncFlag::Insert,
                                    [] { return CurLevelReader != "R"; },
                                    [this] { bbAddClick(); });
    bbAdd = AddActionButton(bar, add, "list-add");
    formActions->setKey(add, Qt::Key_Insert);
    AddToolButtons(
        bar, formActions,
        {{"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"bbDel", "Удалить контроллер", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"bbRequest", "Запросить параметры с контроллера", "download", TFuncFlag::Exec,
          [this] { bbRequestClick(); }, &bbRequest},
         {"bbReadToken", "Уточнить права доступа с контроллера", "view-certificate", TFuncFlag::Exec,
          [this] { bbReadTokenClick(); }, &bbReadToken},
         {"bbFilter", "Показать/убрать фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"bbDetail", "Показать/убрать подробности", "view-split-top-bottom", {}, [this] { bbDetailClick(); },
          &bbDetail},
         {"bbColumns", "Видимость полей", "view-visible", {}, [this] { bbColumnsClick(); }, &bbColumns},
         {"bbPhoto", "Показать/скрыть фотографию", "camera-photo", {}, [this] { bbPhotoClick(); }, &bbPhoto},
         {"bbRuler", "Показать/скрыть линейку", "measure", {}, [this] { bbRulerClick(); }, &bbRuler},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbExport", "Экспорт локальных событий", "document-export", TFuncFlag::Export,
          [this] { bbExportClick(); }, &bbExport},
         {"bbImport", "Импорт локальных событий", "document-import", TFuncFlag::Load,
          [this] { bbImportClick(); }, &bbImport},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    // These four show whether a pane is visible. Their handlers set the checked state from the
    // pane after each click, so the button follows the pane and not the other way round.
    for (QToolButton* b : {bbFilter, bbDetail, bbPhoto, bbRuler})
        b->setCheckable(true);
    lay->addWidget(bar);
}

// Opens nothing. The detail statements take :mas_ctrl_id from quCtrl once linkDetails has made it
// their master. The list's own statement is set at each refresh, and that of quEvents in
// restoreView.
void TfmCtrl::buildDataSets()
{
    // The datasets: the list, and the details of its current controller.
    quCtrl = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // refreshRow reads a single controller with this statement; CtrlChanged and miFactoryClick
    // depend on it.
    quCtrl->setRefreshSql(CtrlRowRefreshSql());
    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quSched = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quSched->setSelectSql("SELECT * from pr_get_schedules(:mas_ctrl_id)");
    quShl = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quShl->setSelectSql(CtrlLoopsSql());
    quRead = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quRead->setSelectSql(CtrlChannelsSql());
    // The picture is read for the current controller only, not with every
    // row of the list.
    quPhoto = NewRowPicture(quCtrl, this);
    quPhoto->setObjectName("quPhoto");
}

// Connects no signals: restoreView does that once the combos are filled and the saved check mark
// is set.
void TfmCtrl::buildFilter()
{
    // The filter.
    paFilter = new QGroupBox("Фильтр", this);
    paFilter->setObjectName("paFilter");
    auto* fl = new QGridLayout(paFilter);
    cbBuild = new TComboValues(paFilter);
    cbBuild->setObjectName("cbBuild");
    cbClient = new TComboValues(paFilter);
    cbClient->setObjectName("cbClient");
    edName = new QLineEdit(paFilter);
    edName->setObjectName("edName");
    cbGr = new TComboValues(paFilter);
    cbGr->setObjectName("cbGr");
    cbStatus = new TComboValues(paFilter);
    cbStatus->setObjectName("cbStatus");
    // Texts and values go in pairs, so the third text belongs to 8. The last pair has the value 0,
    // which CtrlListQuery takes as no status condition; it is the one selected at the start.
    cbStatus->addValues({"ОК", "Контроллер не отвечает", "COM-порт не открыт", "Менеджер опроса остановлен",
                         "Инициализация...", "(все)"},
                        {"1", "3", "8", "9", "10", "0"});
    cbStatus->selectValue("0");
    chbInvis = new QCheckBox("только обслуживаемые", paFilter);
    chbInvis->setObjectName("chbInvis");
    fl->addWidget(new QLabel("Объект:", paFilter), 0, 0);
    fl->addWidget(cbBuild, 0, 1);
    fl->addWidget(new QLabel("Линия связи:", paFilter), 0, 2);
    fl->addWidget(cbClient, 0, 3);
    fl->addWidget(new QLabel("Наименование:", paFilter), 0, 4);
    fl->addWidget(edName, 0, 5);
    fl->addWidget(new QLabel("Группа", paFilter), 1, 0);
    fl->addWidget(cbGr, 1, 1);
    fl->addWidget(new QLabel("Статус:", paFilter), 1, 2);
    fl->addWidget(cbStatus, 1, 3);
    fl->addWidget(chbInvis, 1, 5);
    for (int c : {1, 3, 5})
        fl->setColumnStretch(c, 1);
}

// The filter box shares the upper half of the splitter with the list, so hiding it gives its
// height to the grid and leaves the details as they are.
void TfmCtrl::buildList()
{
    // The list.
    RzSizePanel1 = new QSplitter(Qt::Vertical, this);
    RzSizePanel1->setObjectName("RzSizePanel1");
    auto* upper = new QWidget(RzSizePanel1);
    auto* upLay = new QVBoxLayout(upper);
    upLay->setContentsMargins(0, 0, 0, 0);
    upLay->addWidget(paFilter);
    // The fields are names and aliases of kCtrlSelect. code_number is the address as hexadecimal
    // text; the number itself comes as addr, which is no column here but is compared by
    // CtrlCellLook.
    RzDBGrid1 = makeGrid(upper, "RzDBGrid1", quCtrl,
                         {{"ctrl_name", "Наименование", 160},
                          {"code_number", "Адрес", 50},
                          {"ser_num", "Номер", 55},
                          {"answ_date", "Изм. статуса", 125},
                          {"priority", "Приоритет", 65},
                          {"status_name", "Статус", 170},
                          {"mode_name", "Режим", 150},
                          {"soft_version", "ПО", 50},
                          {"state", "Тип", 55},
                          {"hard_version", "HARD", 50},
                          {"client_name", "Линия связи", 110},
                          {"com_number", "COM порт", 65},
                          {"notes", "Примечания", 150},
                          {"napb", "Антипассбек", 85},
                          {"voltage", "U, B", 50},
                          {"bvoltage", "U батарейки, B", 95}});
    // The time with its seconds.
    RzDBGrid1->setStampFields({"answ_date"});
    RzDBGrid1->setItemDelegate(new LookDelegate(RzDBGrid1, &CtrlCellLook));
    upLay->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Показано контроллеров: 0", upper);
    laCount->setObjectName("laCount");
    upLay->addWidget(laCount);
    RzSizePanel1->addWidget(upper);
}

// Each grid stays bound to its dataset for the life of the window; which of the four datasets is
// open at a given moment is up to linkDetails.
void TfmCtrl::buildDetails()
{
    // The details.
    detailSplitter = new QSplitter(Qt::Horizontal, RzSizePanel1);
    detailSplitter->setObjectName("detailSplitter");
    RzPageControl1 = new QTabWidget(detailSplitter);
    RzPageControl1->setObjectName("RzPageControl1");
    grEvents = makeGrid(RzPageControl1, "grEvents", quEvents,
                        {{"event_date", "Время (ctrl)", 125},
                         {"token_code_card", "Код жетона", 80},
                         {"user_name", "Пользователь", 180},
                         {"event_name", "Событие", 180},
                         {"date_record", "Время (БД)", 125},
                         {"description", "Считыватель", 110},
                         {"dev_name", "Шлейф", 90},
                         {"token_code_number", "Код dallas", 130}});
    grEvents->setStampFields({"event_date", "date_record"});
    grSched = makeGrid(RzPageControl1, "grSched", quSched,
                       {{"schedule_num", "Номер зоны", 80},
                        {"sched_name", "Временная зона", 180},
                        {"from_time", "С", 60},
                        {"to_time", "По", 60},
                        {"weekday", "Маска дней недели", 200}});
    grSched->setFieldText("weekday", [](const QVariant& v) { return WeekDaysText(v.toInt()); });
    // A null time gives a blank cell; 08:30:00 is shown as 08:30.
    for (const char* f : {"from_time", "to_time"})
        grSched->setFieldText(f, [](const QVariant& v) { return v.isNull() ? QString() : v.toTime().toString("hh:mm"); });
    grShl = makeGrid(RzPageControl1, "grShl", quShl,
                     {{"dev_code_number", "Номер", 50},      {"dev_name", "Устройство", 130},
                      {"mode_name", "Режим", 70},            {"state_name", "Состояние", 80},
                      {"shltype_name", "Тип зоны (для шлейфа)", 150}, {"shl_bypass", "BYPASS", 55},
                      {"section_name", "Раздел", 120},       {"shl_tp", "ТП", 35},
                      {"shl_tz", "ТЗ", 35},                  {"shl_timeout", "ЗП", 35},
                      {"shl_vosst", "ВШ", 40},               {"shl_ready", "ГТ", 40},
                      {"shl_nz", "НЗ", 40},                  {"shl_silence", "ТТ", 40},
                      {"par", "ПР", 40},                     {"posl", "ПС", 40},
                      {"resistance", "R, КОм", 70},          {"fstate_name", "Физ. сост.", 80}});
    // Hiding the column does not touch the printed list, which takes the zone type from the
    // statement and not from this grid.
    grShl->setFieldVisible("shltype_name", false);
    grShl->setItemDelegate(new LookDelegate(grShl, &LoopCellLook));
    grRead = makeGrid(RzPageControl1, "grRead", quRead,
                      {{"description", "Наименование", 150},
                       {"mode_n", "Режим", 140},
                       {"gerk_staten", "Д. положения", 90},
                       {"lock_staten", "Замок", 70},
                       {"opening_time", "Время откр.", 80},
                       {"blocking_time", "Время блок.", 80},
                       {"timeout", "На откр. двери", 95},
                       {"open_delay", "На закр. двери", 95},
                       {"token_type_n", "Протокол", 90},
                       {"reader_type_n", "Выходное устройство", 130}});
    grRead->setFieldVisible("blocking_time", false);
    grRead->setFieldVisible("timeout", false);
    tshEvents = tabPage(RzPageControl1, "tshEvents", "Последние события", grEvents);
    tshSched = tabPage(RzPageControl1, "tshSched", "Временные зоны", grSched);
    tshShl1 = tabPage(RzPageControl1, "tshShl1", "Устройства", grShl);
    tshReaders = tabPage(RzPageControl1, "tshReaders", "Каналы", grRead);
    // currentChanged hides only the schedule and device tabs, so the channels tab is a start that
    // holds for each kind of controller. It is also the tab fallen back on there.
    RzPageControl1->setCurrentWidget(tshReaders);
    imPhoto = new TMyDBImage(detailSplitter);
    imPhoto->setObjectName("imPhoto");
    imPhoto->setDataSource(quPhoto);
    imPhoto->setDataField("photo");
    imPhoto->setTextIfEmpty("(нет фото)");
    imPhoto->setReadOnly(true);
    imPhoto->setStretch(true);
    imPhoto->setProportional(true);
    imPhoto->setCenter(true);
    detailSplitter->addWidget(RzPageControl1);
    detailSplitter->addWidget(imPhoto);
    // Only pane 0 has a stretch factor, so a wider window gives its extra width to the tabs and
    // the picture keeps its own. The outer splitter does the same with the height in favour of the
    // list.
    detailSplitter->setStretchFactor(0, 1);
    RzSizePanel1->addWidget(detailSplitter);
    RzSizePanel1->setStretchFactor(0, 1);
}

void TfmCtrl::buildMenus()
{
    // The column menu names the columns as the operator knows them.
    pmColumns = RzDBGrid1->createColumnMenu(this, 1);
    pmColumns->setObjectName("pmColumns");
    // The key is "mi" and the field name. Only the menu's text changes and the grid's header keeps
    // its own: the state column is headed "Тип" but listed in the menu as "Назначение".
    static const std::pair<const char*, const char*> captions[] = {
        {"micode_number", "Адрес"},          {"miser_num", "Серийный номер"},
        {"miansw_date", "Последняя активность"}, {"mipriority", "Приоритет"},
        {"mistatus_name", "Статус"},         {"mimode_name", "Режим работы"},
        {"misoft_version", "Версия ПО"},     {"mihard_version", "Версия Hard"},
        {"miclient_name", "Линия связи"},    {"micom_number", "COM порт"},
        {"minotes", "Примечание"},           {"mistate", "Назначение"},
        {"minapb", "Антипассбек"},           {"mivoltage", "Напряжение"},
        {"mibvoltage", "Напр. бат."}};
    for (const auto& [name, caption] : captions)
        for (QAction* a : pmColumns->actions())
            if (a->objectName() == name)
                a->setText(caption);

    // The list's menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    miRewrite = formActions->add("miRewrite", "Перезаписать весь доступ для контроллера", TFuncFlag::Exec,
                                 [this] { miRewriteClick(); });
    miRewrite->setIcon(ThemeIcon("view-refresh"));
    miDelUnused = formActions->add("miDelUnused", "Удалить жетоны без прав доступа", TFuncFlag::Exec,
                                   [this] { miDelUnusedClick(); });
    miDelUnused->setIcon(ThemeIcon("edit-clear"));
    // The reset rewrites the stored configuration, as the editor does.
    miFactory = formActions->add("miFactory", "Сбросить настройки в \"заводские\"", TFuncFlag::Update,
                                 [this] { miFactoryClick(); });
    miFactory->setIcon(ThemeIcon("edit-reset"));
    PopupMenu1->addActions({miRewrite, miDelUnused, miFactory});
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the viewport's coordinates, as with any scroll area; mapped from the
    // grid itself the menu would open shifted by the header.
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(RzDBGrid1->viewport()->mapToGlobal(p)); });

    // The loops' and the channels' menus send commands to the controller:
    // the right to execute governs them like the parameter request.
    pmShl = new QMenu(this);
    pmShl->setObjectName("pmShl");
    miShlParams = formActions->add("miShlParams", "Запрос параметров шлейфа...", TFuncFlag::Exec,
                                   [this] { miShlParamsClick(); });
    miShlParams->setIcon(ThemeIcon("download"));
    pmShl->addAction(miShlParams);
    grShl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grShl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmShl->popup(grShl->viewport()->mapToGlobal(p)); });

    pmRead = new QMenu(this);
    pmRead->setObjectName("pmRead");
    // Takes the member by reference, so one call creates the action, stores it and puts it into
    // the menu; the order of the calls below is the order of the items. op is captured by value
    // because the click comes long after this call has returned.
    const auto channelAction = [this](QAction*& a, const char* name, const QString& text, const char* icon,
                                      TChannelOp op) {
        a = formActions->add(name, text, TFuncFlag::Exec, [this, op] { ChannelCommandClick(op); });
        a->setIcon(ThemeIcon(icon));
        pmRead->addAction(a);
    };
    channelAction(miModeControl, "miModeControl", "Установить режим контроля", "security-medium",
                  TChannelOp::ModeControl);
    channelAction(miModeBlock, "miModeBlock", "Установить режим блокировки", "security-high", TChannelOp::ModeBlocking);
    channelAction(miModeFree, "miModeFree", "Установить режим свободного прохода", "security-low",
                  TChannelOp::ModeFreePassage);
    pmRead->addSeparator();
    channelAction(miArm, "miArm", "Поставить на охрану", "object-locked", TChannelOp::Arm);
    channelAction(miDisarm, "miDisarm", "Снять с охраны", "object-unlocked", TChannelOp::Disarm);
    pmRead->addSeparator();
    channelAction(miOpen, "miOpen", "Открыть замок", "go-next", TChannelOp::OpenLock);
    grRead->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grRead, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmRead->popup(grRead->viewport()->mapToGlobal(p)); });

    pmEvents = new QMenu(this);
    pmEvents->setObjectName("pmEvents");
    // Copying to the clipboard sends nothing to the controller, so the two copy actions are added
    // to the menu directly and are not tied to a right through formActions.
    miCopyDS = pmEvents->addAction(ThemeIcon("edit-copy"), "Сохранить код ключа DS в буфер обмена", this,
                                   [this] { miCopyDSClick(); });
    miCopyDS->setObjectName("miCopyDS");
    miCopyCard = pmEvents->addAction(ThemeIcon("edit-copy"), "Сохранить код карты в буфер обмена", this,
                                     [this] { miCopyCardClick(); });
    miCopyCard->setObjectName("miCopyCard");
    grEvents->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grEvents, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        miCopyDS->setEnabled(quEvents->isOpen() && quEvents->rowCount() > 0);
        pmEvents->popup(grEvents->viewport()->mapToGlobal(p));
    });

    // Double click: edit, or add into an empty list.
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    formActions->bindEmptyList(RzDBGrid1, formActions->action("bbAdd"));
}

// Lays out the template without data. The callback set in bbPrintClick finds the memos and bands
// by name and fills them, so names such as meCtrl, LoopsRow and tLoops2 have to stay the same in
// both methods.
void TfmCtrl::buildReport()
{
    // Each controller under a caption with its parameters, then its loops and
    // its channels, each under a header; the caption and the header in force
    // head every page they go on over.
    using namespace report;
    frxReport1 = std::make_unique<Report>();
    Page& page = frxReport1->addPage();
    const double width = page.printableWidthPx();
    Band& title = page.addBand(BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meTitle").at(0, 0, width - 200, 24).withText("Контроллеры").withFont("Arial", 12, true);
    title.addMemo("meDate").at(width - 200, 0, 200, 24).withText("[Date] [Time]").withAlign(Qt::AlignRight |
                                                                                             Qt::AlignVCenter);
    Band& caption = page.addBand(BandKind::GroupHeader, "GroupHeader1", 42);
    caption.addMemo("meCtrl").at(0, 4, width, 18).withFont("Arial", 10, true).stretch = true;
    caption.addMemo("meParams").at(0, 22, width, 18).stretch = true;
    // Adds a header band and a row band for one table, with a memo in each for every column. x
    // starts at the indent and grows by each width, so the cells stand edge to edge: for the loops
    // at 20, 80, 320 and 540.
    const auto table = [&](const QString& name, const QString& label, const QList<PrintedColumn>& columns) {
        Band& head = page.addBand(BandKind::ColumnHeader, name + "Header", 38);
        head.addMemo("me" + name).at(kPrintedIndent, 2, 200, 18).withText(label).withFont("Arial", 9, true);
        Band& row = page.addBand(BandKind::DetailData, name + "Row", 18);
        double x = kPrintedIndent;
        for (int i = 0; i < columns.size(); ++i) {
            Memo& h = head.addMemo(QString("h%1%2").arg(name).arg(i))
                          .at(x, 20, columns[i].width, 18)
                          .withText(columns[i].caption)
                          .withFont("Arial", 9, true)
                          .withFrame(Frame::All);
            h.stretch = true;
            row.addMemo(QString("t%1%2").arg(name).arg(i)).at(x, 0, columns[i].width, 18).withFrame(Frame::All)
                .withFont("Arial", 9);
            x += columns[i].width;
        }
    };
    table("Loops", "Шлейфы", kPrintedLoops);
    table("Channels", "Каналы", kPrintedChannels);
    // The memo is left without text here; the total is written when the report is built.
    page.addBand(BandKind::ReportSummary, "ReportSummary1", 30)
        .addMemo("meSum")
        .at(0, 8, width, 20)
        .withFont("Arial", 10, true);
    addPageNumbers(page);
}

// Puts the saved values and the combo rows in place first and connects the controls' signals after
// that, so restoring the view does not refresh the list for each control.
void TfmCtrl::restoreView()
{
    // Creation: theme, view state, layouts, filters.
    ApplyTheme(this);
    // The third argument is used while nothing is stored yet. A stored 0 for the filter or the
    // picture means that it was hidden when the window was closed.
    filterHeight_ = DM->rzView.readInteger(ViewSection, "filter", 103);
    detailHeight_ = DM->rzView.readInteger(ViewSection, "detail", 196);
    photoWidth_ = DM->rzView.readInteger(ViewSection, "foto", 201);
    chbInvis->setChecked(DM->rzView.readBool(ViewSection, "vis", true));
    paFilter->setVisible(filterHeight_ > 0);
    bbFilter->setChecked(filterHeight_ > 0);
    // The 0 has done its work above. A real height has to be put back, because closeEvent stores
    // filterHeight_ for a visible filter, and a 0 there would hide the filter at the next start.
    if (filterHeight_ <= 0)
        filterHeight_ = 103;
    // The details start open whatever is stored. With the height of 720 set in the constructor and
    // a detail of 196 the list gets 524; a large stored detail cannot push the list's share below
    // 200.
    const int detail = detailHeight_ > 0 ? detailHeight_ : 196;
    RzSizePanel1->setSizes({std::max(200, height() - detail), detail});
    bbDetail->setChecked(true);
    // A width of 0 gives the picture no room, which is how it starts hidden. With the default 201
    // and a window 1150 wide the tabs get 949.
    detailSplitter->setSizes({std::max(300, width() - std::max(0, photoWidth_)), std::max(0, photoWidth_)});
    bbPhoto->setChecked(photoWidth_ > 0);
    // bbPhotoClick hands this width to TogglePane, so a hidden picture gets 190 to work with in
    // place of 0.
    if (photoWidth_ <= 0)
        photoWidth_ = 190;
    const std::pair<DataGrid*, QString> layouts[] = {
        {RzDBGrid1, GridCtrl}, {grEvents, GridEvents}, {grSched, GridSched}, {grShl, GridShl}, {grRead, GridRead}};
    for (const auto& [grid, section] : layouts) {
        grid->measureTitles();
        if (RestoreGrids)
            RestoreGridLayout(grid, section);
        else
            grid->fitColumns();
    }
    SyncColumnMenu(pmColumns, RzDBGrid1, 0);
    fillCombos();
    // The combos send activated only when the operator picks a row, so filling them starts
    // nothing. The check box is different: toggled also comes from setChecked, which is why it was
    // set before this point.
    ConnectGuarded(cbBuild, &QComboBox::activated, this, [this] { RefreshCtrls(); });
    ConnectGuarded(cbClient, &QComboBox::activated, this, [this] { RefreshCtrls(); });
    ConnectGuarded(cbGr, &QComboBox::activated, this, [this] { RefreshCtrls(); });
    ConnectGuarded(cbStatus, &QComboBox::activated, this, [this] { RefreshCtrls(); });
    ConnectGuarded(chbInvis, &QCheckBox::toggled, this, [this] { RefreshCtrls(); });
    // The name waits for Enter instead of querying the database with each key typed.
    ConnectGuarded(edName, &QLineEdit::returnPressed, this, [this] { RefreshCtrls(); });
    LimitToColumn(edName, "controllers", "ctrl_name");
    // The operator's scope for people is written into the statement here and stays as it is for as
    // long as the window is open.
    quEvents->setSelectSql(CtrlEventsSql(CurLevelDep, CurProfId));
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

// Only the window the pointer stands for clears it; another instance leaves it alone.
TfmCtrl::~TfmCtrl()
{
    if (fmCtrl == this)
        fmCtrl = nullptr;
}

// Index -1 leaves the combos without a current text, which Filter() reads as not set.
void TfmCtrl::fillCombos()
{
    FillBuildCombo(cbBuild, -1);
    FillClientCombo(cbClient, -1);
    FillCtrlGroupCombo(cbGr, -1);
    for (TComboValues* c : {cbBuild, cbClient, cbGr})
        c->setCurrentIndex(-1);
}

// The three id combos give -1 when empty, while the status gives 0, as CtrlListQuery expects. The
// max() turns a negative status id into 0, so it means all statuses too.
TCtrlFilter TfmCtrl::Filter() const
{
    // A combo counts as set while it shows a name: the fillers' first row
    // has none.
    const auto id = [](const TComboValues* c) { return c->currentText().isEmpty() ? -1 : c->currentId(); };
    TCtrlFilter f;
    f.buildId = id(cbBuild);
    f.clientId = id(cbClient);
    f.name = edName->text();
    f.statusId = cbStatus->currentText().isEmpty() ? 0 : std::max(0, cbStatus->currentId());
    f.onlyServiced = chbInvis->isChecked();
    f.groupId = id(cbGr);
    return f;
}

// Ids in the list start above 0, so 0 can stand for a closed list or one without a current row,
// and the handlers test it like a flag.
int TfmCtrl::CtrlId() const
{
    return quCtrl->isOpen() && quCtrl->currentRow() >= 0 ? quCtrl->field("ctrl_id").toInt() : 0;
}

// Gives -1 without a controller, because 0 is a kind of its own, the one the list shows as VX-10.
int TfmCtrl::CtrlKind() const { return CtrlId() ? quCtrl->field("state_id").toInt() : -1; }

// Takes the filter and the operator's scope as they are now, reads the list anew and goes back to
// the controller it stood on. If the new filter leaves that one out, locate has nothing to find
// and the list stays where opening put it.
void TfmCtrl::RefreshCtrls()
{
    if (!Created)
        return;
    // Read before close(), since CtrlId() gives 0 for a closed dataset.
    const int keep = CtrlId();
    quCtrl->close();
    const TCtrlListQuery q = CtrlListQuery(Filter(), CurLevelReader, CurProfId);
    quCtrl->setSelectSql(q.sql);
    // The parameters follow the statement that names them and have to be there before open().
    quCtrl->params() = q.params;
    quCtrl->open();
    if (keep)
        quCtrl->locate("ctrl_id", keep);
    // The picture follows the list from its first opening on.
    if (!quPhoto->isOpen())
        quPhoto->open();
    // Called directly, so the counter, the tabs and the buttons are right even if opening raised
    // no signal.
    currentChanged();
}

// Repeats the last refresh's statement with its parameters: filter controls changed since then are
// not taken in. The scroll position is put back at the end, because reopening and locating can
// both move it. An empty or closed list is left alone.
void TfmCtrl::ReReadCtrls()
{
    if (!Created || !quCtrl->isOpen() || quCtrl->rowCount() == 0)
        return;
    const int keep = CtrlId();
    const int scroll = RzDBGrid1->verticalScrollBar()->value();
    quCtrl->reopen("ctrl_id");
    if (keep && CtrlId() != keep)
        quCtrl->locate("ctrl_id", keep);
    RzDBGrid1->verticalScrollBar()->setValue(scroll);
    currentChanged();
}

// An id of 0 asks for the whole list to be read again. Otherwise one row is refreshed, and the
// details follow only if that controller is the current one. A controller the list does not hold
// gives row -1 and is passed over.
void TfmCtrl::CtrlChanged(int ctrlId)
{
    if (!Created || !quCtrl->isOpen() || quCtrl->rowCount() == 0)
        return;
    if (ctrlId == 0) {
        ReReadCtrls();
        return;
    }
    // Only the row of the controller whose state changed: the current row
    // and the scroll position stay where the operator left them.
    const int row = quCtrl->findRow("ctrl_id", ctrlId);
    if (row >= 0) {
        // Copies all columns of a row into one list, so the row before and after the refresh can
        // be compared with a single ==.
        const auto values = [this](int r) {
            QVariantList v;
            for (int c = 0; c < quCtrl->columnCount(); ++c)
                v << quCtrl->value(r, c);
            return v;
        };
        // Has to be taken before refreshRow, which overwrites the row's values in place.
        const QVariantList before = values(row);
        quCtrl->refreshRow(row);
        // The event can arrive a moment before this connection sees the
        // other process's commit: a row that came back unchanged is read
        // once more shortly after, so the change still shows at once.
        if (quCtrl->findRow("ctrl_id", ctrlId) == row && values(row) == before)
            QTimer::singleShot(kLateCommitMs, this, [this, ctrlId] {
                // Outside the event dispatch: an error is logged here.
                try {
                    // By now the list may have been closed, filtered or sorted otherwise, so the
                    // row is looked up again by id and the old number is not reused. If the window
                    // was freed meanwhile this code does not run, since the window is the timer's
                    // context object.
                    const int r = quCtrl->isOpen() ? quCtrl->findRow("ctrl_id", ctrlId) : -1;
                    if (r >= 0)
                        quCtrl->refreshRow(r);
                    if (ctrlId == CtrlId())
                        reReadDetails();
                } catch (const std::exception& e) {
                    AddOperLog(olError, objectName() + " " + QString::fromUtf8(e.what()), WorkstationName);
                }
            });
    }
    // The details are read now even when a second read of the row is pending; that one reads them
    // again.
    if (ctrlId == CtrlId())
        reReadDetails();
}

// linkDetails keeps only the shown tab's dataset open, so this costs one query at most. The
// schedules are not among the three, so that tab keeps its rows until it is linked again.
void TfmCtrl::reReadDetails()
{
    for (dbkit::DataSet* ds : {quEvents, quShl, quRead}) {
        if (ds->isOpen()) {
            const QString key = ds == quEvents ? "log_id" : ds == quShl ? "dev_id" : "reader_id";
            // The key is remembered, not the row number: new events push the older ones down, so
            // the same number would be another event. Without a current row the key stays invalid
            // and no search is made.
            const int keepRow = ds->currentRow();
            const QVariant keepKey = keepRow >= 0 ? ds->field(key) : QVariant();
            ds->reopen(key);
            if (keepKey.isValid())
                ds->locate(key, keepKey);
        }
    }
}

// Does nothing while another tab is shown, because quEvents is closed then; going to the events
// tab reads it afresh.
void TfmCtrl::ReReadEvents()
{
    if (quEvents->isOpen())
        quEvents->reopen("log_id");
}

// Runs for each signal from the list, but touches the tabs and details only when the controller
// differs from shownCtrl_. For the same controller it updates just the counter and the buttons.
// The value -1 set by some handlers equals no result of CtrlId(), so it forces the full path.
void TfmCtrl::currentChanged()
{
    const int id = CtrlId();
    laCount->setText("Показано контроллеров: " + QString::number(quCtrl->isOpen() ? quCtrl->rowCount() : 0));
    if (id != shownCtrl_) {
        shownCtrl_ = id;
        // The tabs a controller of this kind has.
        const int kind = CtrlKind();
        // Schedules exist for the universal kind only, devices for each kind but ckAccess. Without
        // a controller the kind is -1, so the schedule tab goes and the device tab stays.
        RzPageControl1->setTabVisible(RzPageControl1->indexOf(tshSched), kind == ckUniversal);
        RzPageControl1->setTabVisible(RzPageControl1->indexOf(tshShl1), kind != ckAccess);
        if (!RzPageControl1->isTabVisible(RzPageControl1->currentIndex()))
            RzPageControl1->setCurrentWidget(tshReaders);
        // Changing the tabs above may already have reached linkDetails through tabChanged; this
        // call covers the case in which the current tab stayed the same.
        linkDetails();
    }
    UpdateButtons();
}

// Opens the dataset of the tab just chosen and closes that of the tab just left.
void TfmCtrl::tabChanged()
{
    if (Created)
        linkDetails();
}

void TfmCtrl::linkDetails()
{
    // Only the shown tab follows the list: scrolling queries one detail.
    const std::pair<QWidget*, dbkit::DataSet*> tabs[] = {
        {tshEvents, quEvents}, {tshSched, quSched}, {tshShl1, quShl}, {tshReaders, quRead}};
    const int id = CtrlId();
    for (const auto& [tab, ds] : tabs) {
        // With no controller no tab counts as shown, so all four datasets end up closed and their
        // grids empty.
        const bool shown = id && RzPageControl1->currentWidget() == tab;
        if (!shown) {
            // Unlinked before it is closed, so the next move in the list does not concern a
            // dataset that nobody sees.
            ds->setMaster(nullptr);
            ds->close();
            continue;
        }
        // The master comes before open(), because the statement needs the current controller's id
        // for :mas_ctrl_id.
        ds->setMaster(quCtrl);
        ds->open();
    }
}

// The rights are applied first and the state of the list after them, so with an empty list the row
// commands end up disabled.
void TfmCtrl::SetVisButtons()
{
    formActions->apply();
    UpdateButtons();
}

// Disables the commands that need a controller while the list is empty. miDelUnused also depends
// on the kind of the current controller, so its state can change from row to row; that is why
// currentChanged calls this on each move and not only after a refresh.
void TfmCtrl::UpdateButtons()
{
    const bool rows = quCtrl->isOpen() && quCtrl->rowCount() > 0;
    for (const char* name :
         {"bbEdit", "bbDel", "bbPrint", "bbRequest", "bbReadToken", "bbExport", "bbImport", "miRewrite", "miFactory"})
        formActions->action(name)->setEnabled(rows);
    miDelUnused->setEnabled(rows && DeleteUnusedTokensSupported(CtrlKind()));
    laCount->setText("Показано контроллеров: " + QString::number(quCtrl->isOpen() ? quCtrl->rowCount() : 0));
}

void TfmCtrl::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmCtrl::showStatus(const QString& text) { ShowStatusText(text); }

// Sends to the current controller, whose id is read here, so callers have to check CtrlId() first.
// An empty set of commands is answered with a message and false before anything is written;
// otherwise the result is that of RunSave.
bool TfmCtrl::queue(const TCtrlCommands& commands)
{
    if (commands.isEmpty()) {
        ShowMessage("Для этого контроллера нет команд: ничего не отправлено.");
        return false;
    }
    const int id = CtrlId();
    return RunSave(this, [&] { QueueCtrlCommands(id, commands); }, "Команда не отправлена.");
}

// ---------------------------------------------------------------- handlers

void TfmCtrl::bbRefreshClick() { RefreshCtrls(); }

// The kind form answers from 1 and gives 0 or less for no choice, while the editor counts kinds
// from 0: an answer of 3 opens the editor for kind 2.
void TfmCtrl::bbAddClick()
{
    const int kind = ShowCtrlKindForm();
    if (kind <= 0)
        return;
    // The new controller is offered the line of the current one. With an empty list SelClientId
    // keeps the value it had.
    if (CtrlId())
        SelClientId = quCtrl->field("client_id").toInt();
    const int id = ShowNewCtrlForm(kind - 1, SelClientId);
    // The list has to be read first, as the new row is not in it yet. The filter may leave that
    // row out, and the list then does not move to it.
    RefreshCtrls();
    if (id)
        quCtrl->locate("ctrl_id", id);
}

void TfmCtrl::bbEditClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    ShowEdCtrlForm(CtrlKind(), id);
    // Whether or not it saved: the row as the database has it now.
    ReReadRowAndPicture(quCtrl, quCtrl->findRow("ctrl_id", id), quPhoto);
    // The id is the same as before, so without this currentChanged would skip the tabs and
    // details, which the editor may have changed.
    shownCtrl_ = -1;
    currentChanged();
}

// Up to two questions come before the delete: the first tells its effects, the second is asked
// only when access rights are stored for this controller. A refusal of either leaves everything as
// it is. The name is copied first, because after the refresh the list stands on another row.
void TfmCtrl::bbDelClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    const QString name = quCtrl->field("ctrl_name").toString();
    if (!AskDelete(this, "Удалить контроллер " + Quoted(name) + " из базы данных?", id, ControllerDeleteEffects(),
                   "Контроллер не удален."))
        return;
    if (CtrlGrantedRightsCount(id) > 0 && !AskYesNo("В контроллер занесены права доступа, все равно удалить? "))
        return;
    if (!RunSave(this, [&] { DeleteController(id); }, "Контроллер не удален."))
        return;
    AddOperLog(olDeleted, "Контроллер " + Quoted(name) + " удален из БД", WorkstationName);
    RefreshCtrls();
    ShowMessage("Контроллер " + Quoted(name) + " удален из базы данных.");
}

// Returns the controller's channel numbers as stored, counted from 0, and writes the one a command
// is to refer to into *current, which must not be null. Both ways read the same statement, so the
// order is the same; a controller without channels gives an empty list and 0.
QList<int> TfmCtrl::channelNumbers(int* current)
{
    // The channel list as the "Каналы" tab shows it; its current channel
    // when the tab is shown, else its first.
    if (RzPageControl1->currentWidget() == tshReaders && quRead->isOpen()) {
        QList<int> out;
        for (int r = 0; r < quRead->rowCount(); ++r)
            out << quRead->value(r, "reader_code_number").toInt();
        *current = quRead->currentRow() >= 0 ? quRead->field("reader_code_number").toInt() : 0;
        return out;
    }
    // While another tab is shown quRead is closed, so a dataset of its own reads the channels here
    // and the tab's dataset stays unlinked. It has no master, hence the parameter is set by hand.
    dbkit::DataSet ds(DM->IBDB, DM->trRead);
    ds.setSelectSql(CtrlChannelsSql());
    ds.setParam("mas_ctrl_id", CtrlId());
    ds.open();
    QList<int> out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.value(r, "reader_code_number").toInt();
    *current = out.value(0, 0);
    return out;
}

void TfmCtrl::bbRequestClick()
{
    if (!CtrlId())
        return;
    // Compared in upper case, as CtrlListQuery does with upper(), so 't' counts as not in use too.
    if (quCtrl->field("invisible").toString().toUpper() == "T") {
        ShowMessage(NotInUse);
        return;
    }
    int current = 0;
    const QList<int> channels = channelNumbers(&current);
    showStatus("Обращение к контролеру - запрос параметров...");
    queue(ParamRequestCommands(CtrlKind(), current, channels));
}

// quShl is open only while the device tab is shown, so the check also covers a call from
// elsewhere. One loop is asked for, by its number within the controller.
void TfmCtrl::miShlParamsClick()
{
    if (!CtrlId() || !quShl->isOpen() || quShl->currentRow() < 0) {
        ShowMessage("Не выбран шлейф: команда не отправлена.");
        return;
    }
    queue({LoopRequestCommand(quShl->field("dev_code_number").toInt())});
}

// Serves all six items of the channel menu, told apart by op. The check for a current channel
// comes before the one for the controller's kind, so the message names the first obstacle. The
// channel number goes out as stored, counted from 0, without the 1 that the printed list adds.
void TfmCtrl::ChannelCommandClick(TChannelOp op)
{
    if (!CtrlId() || !quRead->isOpen() || quRead->currentRow() < 0) {
        ShowMessage("Не выбран канал: команда не отправлена.");
        return;
    }
    if (!ChannelOpsSupported(CtrlKind())) {
        ShowMessage("Версия контроллера не поддерживает данную команду");
        return;
    }
    queue({ChannelCommand(op, CtrlKind(), quRead->field("reader_code_number").toInt())});
}

void TfmCtrl::miRewriteClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    const QString name = quCtrl->field("ctrl_name").toString();
    // Asked for by id and not taken from the list's row, which is only as new as its last read.
    // While the configuration is being written the rewrite is turned down before the operator is
    // asked anything.
    if (CtrlStatus(id) == kStatusWritingConfig) {
        ShowMessage("Идет запись конфигурации контроллера: доступ не перезаписан. Повторите позже.");
        return;
    }
    if (!AskYesNo("Перепрограммировать весь доступ для контроллера?"))
        return;
    showStatus("Обращение к контролеру - перепрограммирование доступа...");
    // Success means that the rewrite is queued and not that the controller has it, which is why
    // the message below speaks of the queue.
    if (!RunSave(this, [&] { RewriteCtrlAccess(id); }, "Доступ не перезаписан."))
        return;
    AddOperLog(olAction, "Перепрограммирование всех прав доступа оператором - " + name, WorkstationName);
    ShowMessage("Перезапись всего доступа контроллера " + Quoted(name) + " поставлена в очередь.");
}

// Checks the mark and the kind again although UpdateButtons sets the item's state by the kind. It
// calls QueueCtrlCommands itself instead of queue(), so a failure gets a text of its own.
void TfmCtrl::miDelUnusedClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    const QString name = quCtrl->field("ctrl_name").toString();
    if (quCtrl->field("invisible").toString().toUpper() == "T") {
        ShowMessage(NotInUse);
        return;
    }
    if (!DeleteUnusedTokensSupported(CtrlKind())) {
        ShowMessage("Выбранный контроллер не поддерживает операцию.");
        return;
    }
    if (!AskYesNo("Удалить из контроллера " + Quoted(name) + " жетоны без прав доступа?"))
        return;
    showStatus("Обращение к контролеру - удаление жетонов без прав доступа...");
    if (!RunSave(this, [&] { QueueCtrlCommands(id, {DeleteUnusedTokensCommand()}); },
                 "Жетоны без прав доступа не удалены."))
        return;
    AddOperLog(olAction, "Удаление жетонов без прав доступа из контроллера " + Quoted(name), WorkstationName);
    ShowMessage("Удаление жетонов без прав доступа из контроллера " + Quoted(name) + " поставлено в очередь.");
}

// The id and the kind are both read before the question, so the reset works on the controller the
// operator was asked about.
void TfmCtrl::miFactoryClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    const QString name = quCtrl->field("ctrl_name").toString();
    const int kind = CtrlKind();
    if (!AskYesNo("Сбросить настройки контроллера " + Quoted(name) + " в \"заводские\"?"))
        return;
    if (!RunSave(this, [&] { FactoryResetCtrl(id, kind); }, "Настройки контроллера не сброшены."))
        return;
    AddOperLog(olAction, "Сброс настроек контроллера " + Quoted(name) + " в \"заводские\"", WorkstationName);
    // Only this row is read again, so the list keeps its filter and order. A row that is no longer
    // in the list gives -1 and is skipped.
    const int row = quCtrl->findRow("ctrl_id", id);
    if (row >= 0)
        quCtrl->refreshRow(row);
    // The reset may have changed loops and channels under the same id, so the details are linked
    // anew.
    shownCtrl_ = -1;
    currentChanged();
    ShowMessage("Настройки контроллера " + Quoted(name) + " сброшены в \"заводские\" и поставлены в очередь на запись.");
}

// Reads the current event from the dataset and not from the grid, so the code is copied even when
// its column is hidden. miCopyCardClick does the same for the card code.
void TfmCtrl::miCopyDSClick()
{
    if (quEvents->isOpen() && quEvents->currentRow() >= 0)
        QGuiApplication::clipboard()->setText(quEvents->field("token_code_number").toString());
}

void TfmCtrl::miCopyCardClick()
{
    if (quEvents->isOpen() && quEvents->currentRow() >= 0)
        QGuiApplication::clipboard()->setText(quEvents->field("token_code_card").toString());
}

// filterHeight_ is left alone here; closeEvent turns the visibility into the stored number.
void TfmCtrl::bbFilterClick()
{
    const bool show = !paFilter->isVisible();
    paFilter->setVisible(show);
    bbFilter->setChecked(show);
}

// TogglePane works on pane 1 of the splitter and its answer becomes the button's state, so the
// button tells what happened to the pane. bbPhotoClick does the same across the width.
void TfmCtrl::bbDetailClick()
{
    bbDetail->setChecked(TogglePane(RzSizePanel1, 1, detailHeight_));
}

void TfmCtrl::bbColumnsClick() { PopupUnder(pmColumns, bbColumns); }

void TfmCtrl::bbPhotoClick()
{
    bbPhoto->setChecked(TogglePane(detailSplitter, 1, photoWidth_));
}

void TfmCtrl::bbRulerClick()
{
    ruler->setVisible(!ruler->isVisible());
    bbRuler->setChecked(ruler->isVisible());
}

void TfmCtrl::BtnSetTabsClick()
{
    for (DataGrid* g : {RzDBGrid1, grEvents, grSched, grShl})
        g->fitColumns();
}

// Collects the texts of all listed controllers first and then gives the report a callback that
// lays them out band by band.
void TfmCtrl::bbPrintClick()
{
    if (!quCtrl->isOpen() || quCtrl->rowCount() == 0)
        return;
    // Read before the preview opens, so that a failed read is told here and
    // the preview never shows half a list.
    std::vector<TPrintedCtrl> printed;
    if (!RunGuarded(this, [&] { printed = PrintedCtrls(RzDBGrid1); }, "Не удается подготовить отчет."))
        return;
    // The texts are captured by value, because the callback is stored in frxReport1, which
    // outlives this method and its local vector.
    frxReport1->onManualBuild = [printed](report::Builder& b) {
        // Writes the texts by position: for "Loops" the first goes to tLoops0 and the second to
        // tLoops1. A row may not have more texts than buildReport made memos.
        const auto fill = [&b](const QString& table, const QStringList& texts) {
            for (int i = 0; i < texts.size(); ++i)
                b.memo(QString("t%1%2").arg(table).arg(i))->text = texts[i];
        };
        // A header goes over to the next page with its first row, the
        // caption with its first header and row.
        const auto rows = [&](const QString& table, const QVector<QStringList>& list) {
            // The first row is filled in before its header is shown, so the room kept for that row
            // is taken with its own texts; the loop below fills it once more and prints it. The
            // list must not be empty, since first() needs an element, and the callers test for
            // that.
            fill(table, list.first());
            b.showHeader(table + "Header", {table + "Row"});
            for (const QStringList& r : list) {
                fill(table, r);
                b.showBand(table + "Row");
            }
        };
        for (const TPrintedCtrl& c : printed) {
            b.memo("meCtrl")->text = c.name;
            b.memo("meParams")->text = c.params;
            // Names the bands that have to stay on the caption's page: the loops' if there are
            // loops, else the channels'. A controller with neither leaves it empty and prints its
            // caption alone.
            QStringList keep;
            if (!c.loops.isEmpty()) {
                fill("Loops", c.loops.first());
                keep = QStringList{"LoopsHeader", "LoopsRow"};
            } else if (!c.channels.isEmpty()) {
                fill("Channels", c.channels.first());
                keep = QStringList{"ChannelsHeader", "ChannelsRow"};
            }
            b.showGroup("GroupHeader1", keep);
            if (!c.loops.isEmpty())
                rows("Loops", c.loops);
            if (!c.channels.isEmpty())
                rows("Channels", c.channels);
        }
        b.memo("meSum")->text = "Всего контроллеров: " + QString::number(printed.size());
    };
    TfmPreview* preview = EnsurePreviewForm();
    preview->ReportName = "Контроллеры";
    preview->ShowReport(*frxReport1);
    preview->Prepared = true;
    preview->ShowModal();
}

void TfmCtrl::bbReadTokenClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    ShowReadTokenForm(id);
}

void TfmCtrl::bbExportClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    const QString name = quCtrl->field("ctrl_name").toString();
    // A slash in the name would make the proposal a path.
    QString fileName = previewHooks().saveFileName(CtrlEventsFileFilter, QString(name).replace('/', '_') + ".orx");
    if (fileName.isEmpty())
        return;
    // "events" becomes "events.orx", while "events.txt" stays as typed. The suffix is whatever
    // follows the last dot, so "a.b" counts as having one.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += ".orx";
    TMachineStore store;
    if (!RunSave(this, [&] { ExportCtrlEvents(id, fileName, store); }, "Экспорт событий в файл не выполнен."))
        return;
    ShowMessage("Экспорт событий в файл выполнен.");
}

namespace {

// What the wait window says of each step of an import.
QString importStepText(const TCtrlEventsImportStep& step)
{
    // step.stage is the index into this table, so the texts have to stay in the order of the
    // stages, 0 to 5.
    static const char* const stages[] = {"Чтение файла (байт)", "Разбор строк файла", "Проверка строк файла",
                                         "Подготовка событий файла", "Поиск событий, которые уже есть в журнале",
                                         "Запись событий в журнал"};
    // Stage 1 with 50 of 200 done gives "Разбор строк файла: 50 из 200".
    return QStringLiteral("%1: %2 из %3").arg(QString::fromUtf8(stages[step.stage])).arg(step.done).arg(step.total);
}

} // namespace

// Works in two parts with the operator's question between them: read() checks the file and leaves
// the journal alone, run() then adds the events. Either part can be stopped, and both stops end in
// the same lambda below.
void TfmCtrl::bbImportClick()
{
    const int id = CtrlId();
    if (!id)
        return;
    const QString name = quCtrl->field("ctrl_name").toString();
    const QString fileName = previewHooks().openFileName(CtrlEventsFileFilter);
    if (fileName.isEmpty())
        return;
    // The event loop turns between the parts of the reading and of the
    // import: the window is painted, the stop button and the stop signals
    // are answered meanwhile, from the file's first bytes on.
    TCtrlEventsImporter importer;
    // Set only by the wait window's button, which tells the operator's stop from one that came
    // from elsewhere.
    bool stopAsked = false;
    // The importer is a local object, so this connection ends with the method.
    connect(&importer, &TCtrlEventsImporter::progress, this, [](const TCtrlEventsImportStep& step) {
        SetWaitProgress(importStepText(step), step.done, step.total);
    });
    // The stop callback refers to stopAsked and importer on this method's stack, so the wait
    // window must not outlive them. Both uses therefore pair showWait with a scope guard that
    // hides the window.
    const auto showWait = [&](const QString& text) {
        ShowWaitProgress(text, [&] {
            stopAsked = true;
            importer.stop();
        });
    };
    // Stopped by the operator it is said; otherwise the program is ending
    // and nothing more is said.
    const auto stopped = [&] {
        if (!stopAsked)
            return;
        AddOperLog(olAction, "Импорт событий из файла " + fileName + " прерван", WorkstationName);
        ShowMessage("Импорт событий из файла прерван: в журнал ничего не добавлено.");
    };

    // Every line is checked before anything is asked or written: a file that
    // is no file, too large, damaged or cut off is refused, and the journal
    // stays as it was.
    TCtrlEventFile file;
    {
        showWait(QStringLiteral("Чтение файла событий..."));
        // The guard runs at the end of this block, so the wait window is gone before a message or
        // the question appears.
        const auto hide = qScopeGuard([] { HideWaitWindow(); });
        file = importer.read(fileName);
    }
    // Tested before ok(), so an interrupted read is not reported as a bad file.
    if (file.stopped) {
        stopped();
        return;
    }
    if (!file.ok()) {
        AddOperLog(olError, objectName() + " " + file.error, WorkstationName);
        ShowMessage("Файл не может быть импортирован.\n\n" + file.error, MessageKind::Error);
        return;
    }
    if (!AskYesNo("Вы выбрали импорт событий для контроллера " + name + "\n из файла " + fileName +
                  "\n. После нажатия кнопки \"Да\" отменить операцию импорта будет невозможно. \nПродолжить?"))
        return;
    // A sound file may still hold no events; there is nothing to write then and run() is not
    // started.
    if (file.lines.isEmpty()) {
        ShowMessage("В файле нет событий: в журнал ничего не добавлено.");
        return;
    }
    TCtrlEventsImport done;
    const bool ok = RunSave(
        this,
        [&] {
            showWait(QStringLiteral("Импорт событий из файла..."));
            // The guard also runs when the import throws, so the wait window is hidden before the
            // exception leaves this lambda.
            const auto hide = qScopeGuard([] { HideWaitWindow(); });
            done = importer.run(DM->IBDB, id, file.lines);
        },
        QStringLiteral("Ошибка при вставке данных в журнал событий. Операция отменена."));
    if (!ok)
        return;
    // A stop is not an error: RunSave returns true for it as well, so it has to be looked for
    // separately before success is announced.
    if (done.stopped) {
        stopped();
        return;
    }
    ReReadEvents();
    ShowMessage(QStringLiteral("Импорт событий из файла выполнен.\nДобавлено в журнал: %1, уже были в журнале: %2.")
                    .arg(done.added)
                    .arg(done.present));
}

void TfmCtrl::bbCloseClick() { CloseMdiChild(this); }

// Writes the log entry here and not in bbCloseClick, so closing by the window frame is logged too.
// The view is stored before the datasets are closed.
void TfmCtrl::closeEvent(QCloseEvent* e)
{
    AddOperLog(olAction, "Закрытие формы просмотра контроллеров", WorkstationName);
    const QList<int> sizes = RzSizePanel1->sizes();
    const QList<int> photo = detailSplitter->sizes();
    // A hidden filter is stored as 0, which restoreView reads back as hidden.
    DM->rzView.writeInteger(ViewSection, "filter", paFilter->isVisible() ? filterHeight_ : 0);
    // A closed details pane stores its last height and not 0, since restoreView opens the details
    // at each start. The picture below is stored with its real width, where 0 does mean hidden.
    DM->rzView.writeInteger(ViewSection, "detail", sizes.value(1) > 0 ? sizes[1] : detailHeight_);
    DM->rzView.writeBool(ViewSection, "vis", chbInvis->isChecked());
    DM->rzView.writeInteger(ViewSection, "foto", photo.value(1));
    KeepGridLayout(RzDBGrid1, GridCtrl);
    KeepGridLayout(grEvents, GridEvents);
    KeepGridLayout(grSched, GridSched);
    KeepGridLayout(grShl, GridShl);
    KeepGridLayout(grRead, GridRead);
    // The details and the picture are closed before the list they depend on.
    for (dbkit::DataSet* ds : {quEvents, quSched, quShl, quRead, quPhoto})
        ds->close();
    quCtrl->close();
    QWidget::closeEvent(e);
}

// The constructor reads no controllers, so the refresh is needed for a new window. One that is
// already open is read again as well and returns to its current controller if the filter still
// lists it.
void ShowCtrlForm()
{
    if (!fmCtrl)
        fmCtrl = new TfmCtrl;
    AddOperLog(olAction, "Просмотр списка контроллеров", WorkstationName);
    fmCtrl->RefreshCtrls();
    ShowAsMdiChild(fmCtrl);
}
