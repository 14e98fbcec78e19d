/*
 * Shows the control_commands queue as a journal and cancels, repeats and prints its rows.
 * bbRefreshClick() takes the panel's state through Filter() and CommandJournalSql() to the base
 * class's openList(), and TCommandAnswerDelegate turns stored codes into words when cells are
 * drawn. The base class's row menu comes back to CancelWaitingCommand() and RepeatFailedCommand(),
 * which check the row's flag again inside a write transaction of their own. The constructor fills
 * the toolbar, calls buildJournal() and then makes the first refresh, which needs the widgets of
 * both.
 */
#include "commands.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "globalex.h"
#include "journalkit.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>

// The one open journal, or null. ShowCommandsForm() sets it and the destructor clears it, since
// the window frees itself on closing.
TfmCommands* fmCommands = nullptr;

namespace {

} // namespace

// The checks go from the most specific to the general: the code cmdArm2 decides alone, whatever
// the data; an answer that is already a sentence passes unchanged; the rest is looked up by exact
// match, so "55" gives "ОК".
QString CommandAnswerText(int commandCode, const QString& responseData)
{
    if (commandCode == cmdArm2)
        return QStringLiteral("Не истек таймаут при постановке/снятии с охраны");
    if (responseData.contains(QStringLiteral("не обслу")))
        return responseData;
    static const QHash<QString, QString> words{
        {"0", "ОК"},
        {"55", "ОК"},
        {"timeout", "Таймаут"},
        {"02", "Неверная команда"},
        {"03", "Неверные данные "},
        {"04", "Исчерпаны ресурсы устройства"},
        {"05", "Аппаратная авария"},
    };
    // An answer outside the table gives an empty text, which leaves the cell blank, as for a
    // command not yet answered.
    return words.value(responseData);
}

QString CommandNameText(int commandCode, const QString& commandName, const QString& commandData)
{
    // The first two characters of the data tell which parameter the command concerns. For
    // cmdWriteParam with data "0301" they are "03", and " (режим дверей)" is added to the name.
    const QString param = commandData.left(2);
    switch (commandCode) {
    case cmdWriteParam:
    case cmdReadParam:
    case cmdWriteParam2:
    case cmdReadParam2: {
        static const QHash<QString, QString> names{
            {"01", " (протокол считывателя)"}, {"03", " (режим дверей)"},
            {"04", " (число счит.)"},          {"05", " (антипассбек)"},
            {"07", " (генерация взломов)"},    {"10", " (время откр.)"},
            {"11", " (время блок.)"},          {"12", " (время на откр.двери)"},
            {"13", " (время на закр. двери)"}, {"14", " (контроль геркона)"},
        };
        // An unknown parameter adds nothing, and the plain command name remains.
        return commandName + names.value(param);
    }
    // For these commands the two characters are shown as they are: data "07" adds " (07)".
    case 210:
    case cmdReadLoop:
    case 217:
        return commandName + " (" + param + ")";
    default:
        return commandName;
    }
}

// Adds the controller and the state to the shared conditions. They go into the same where text and
// parameters, so the list and its count are both narrowed.
TJournalSql CommandJournalSql(const TCommandFilter& f)
{
    dbkit::Params p;
    QString where = CommandFilterWhere(f, p);
    // A negative ctrlId stands for any controller.
    if (f.ctrlId >= 0) {
        where += " and c.ctrl_id=:ctrl_id";
        p.set("ctrl_id", f.ctrlId);
    }
    // The comparison is with the stored letter, although the select returns a word under the same
    // name. Any other state adds no condition. Flags other than 'Y' and 'F', such as 'X', are
    // listed as "выполнено", so the row menu offers nothing for them.
    if (f.state == "Y" || f.state == "F") {
        where += " and c.flag=:flag";
        p.set("flag", f.state);
    }
    // The queue is read from its newest row backwards by its descending key;
    // the joins are left joins so that the queue stays the driving table
    // (any other order sorts the whole queue before "Последние" can stop),
    // and the rows whose controller, command or operator is unknown are
    // left out as before by the conditions on the joined keys.
    return CommandQueueSql(
        {" from control_commands c left join controllers ct on c.ctrl_id=ct.ctrl_id left join commands cm on "
         "c.command_code=cm.command_num  left join opers o on c.oper_id=o.oper_id  where c.command_id>0  and "
         "ct.ctrl_id is not null and cm.command_num is not null and o.oper_id is not null",
         " c.command_id, c.ctrl_id, c.command_data, ct.ctrl_name, c.command_code, cm.command_name, "
         "c.command_time, c.response_time, c.response_data, c.reader_code_number, c.client_id, "
         " case when(c.flag='Y') then 'ожидание' when(c.flag='F') then 'ошибка' else 'выполнено' end flag, "
         " c.response_time_ms, c.client_ip, o.oper_name ",
         " order by c.command_id desc"},
        f, where, p);
}

bool CancelWaitingCommand(int commandId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Only while it still waits: an answered row is history, and deleting a
    // rights command the controller has already executed would mark its
    // rights as not written.
    const qint64 n = dbkit::execSql(DM->IBDB, DM->trWrite,
                                    "delete from control_commands where command_id=:command_id and flag='Y'",
                                    dbkit::Params({{"command_id", commandId}}));
    // No row was deleted, so there is nothing to commit; the caller tells the operator that the
    // command has already been carried out.
    if (n == 0)
        return false;
    guard.commit();
    return true;
}

// Puts a failed command back into the queue by changing its own row, not by adding a copy. If the
// generator stands at 500, failed row 120 becomes waiting row 501 and moves to the top of the
// journal. A second attempt on 120 finds no row and returns 0; success returns the new id.
int RepeatFailedCommand(int commandId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Query q(DM->IBDB, DM->trWrite);
    q.setSql("select command_code, reader_code_number, client_ip, client_id from control_commands where "
             "command_id=:command_id and flag='F'");
    q.setParam("command_id", commandId);
    q.exec();
    if (q.eof())
        return 0;
    // These values are kept before the update because the companion command further down needs
    // them, and by then the row no longer has the old id.
    const int code = q.value("command_code").toInt();
    const int token = q.value("reader_code_number").toInt();
    const QString clientIp = q.value("client_ip").toString();
    const int clientId = q.value("client_id").toInt();
    q.close();

    // The flag is tested again in the update itself, so a row changed since the select is left
    // alone. In that case nothing is returned, toInt() gives 0 and the function ends without a
    // commit.
    const int newId =
        dbkit::selectValue(DM->IBDB, DM->trWrite,
                           "update control_commands set command_id=gen_id(command_id_gen, 1), flag='Y', "
                           "response_data=null, response_time=null, response_time_ms=null where "
                           "command_id=:command_id and flag='F' returning command_id",
                           dbkit::Params({{"command_id", commandId}}))
            .toInt();
    if (newId == 0)
        return 0;
    // Repeating a rights command also queues command 604 for the same token under ctrl_id 0. The
    // matching clause reuses an existing row for that token, so repeating several commands does
    // not pile up duplicates. Its id is drawn after the repeated command's and is therefore the
    // higher one.
    if (code == cmdWriteRights || code == cmdDeleteTokenRights)
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update or insert into control_commands (command_id, ctrl_id, reader_code_number, m_command, "
                       "command_code,  command_data, command_time, response_time, response_time_ms, "
                       "response_data,  flag, session_id, oper_id, client_ip,client_id)  values (gen_id(command_id_gen, "
                       "1), 0, :token_id, 'N', 604,  '', current_timestamp, null, 0, null, 'Y', 0, 0, :client_ip, "
                       ":client_id) matching (ctrl_id, reader_code_number, command_code)",
                       dbkit::Params({{"token_id", token}, {"client_ip", clientIp}, {"client_id", clientId}}));
    // The server is notified inside the transaction, as in bbRefreshClick(), so the call must stay
    // ahead of the commit.
    NotifyCommandServer();
    guard.commit();
    return newId;
}

// Returns true and fills text only for a cell this delegate words itself; on false the caller
// keeps the text the base delegate produced.
bool TCommandAnswerDelegate::worded(const QModelIndex& index, QString* text) const
{
    const QString field = fieldOf(index);
    const bool name = decodeNames_ && field == "command_name";
    if (!name && field != "response_data")
        return false;
    // Grid rows and data set rows are numbered separately, so the index is translated first. A
    // negative result means there is no data row behind the cell.
    dbkit::DataSet* ds = grid()->dataSet();
    const int row = grid()->dataSetRow(index.row());
    if (!ds || row < 0)
        return false;
    // The wording depends on command_code and command_data, which are not grid columns, so the
    // values are read from the data set row.
    const QVariant value = ds->value(row, field);
    const int code = ds->value(row, "command_code").toInt();
    if (name) {
        if (value.isNull())
            return false;
        *text = CommandNameText(code, value.toString(), ds->value(row, "command_data").toString());
        return true;
    }
    *text = CommandAnswerText(code, value.toString());
    return true;
}

void TCommandAnswerDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class goes first because it sets the ordinary text, which the wording then
    // replaces.
    DataGridDelegate::initStyleOption(option, index);
    QString text;
    if (worded(index, &text))
        option->text = text;
}

// Goes through initStyleOption(), so that whoever asks for a cell's text gets the same words as
// are painted.
QString TCommandAnswerDelegate::displayText(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.text;
}

// Items are found by object name, "mi" followed by the field, so the match does not depend on
// their captions. The grid's own headings stay as they were.
void RenameAnswerColumnItems(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        if (a->objectName() == "miresponse_time_ms")
            a->setText("Время выполнения");
        else if (a->objectName() == "miresponse_time")
            a->setText("Ответ");
        else if (a->objectName() == "miresponse_data")
            a->setText("Данные ответа");
    }
}

TfmCommands::TfmCommands(QWidget* parent)
    : TCommandJournal({"fmCommands", "Команды", "control_commands", "gr_commands", "Не удается дочитать журнал команд.",
                       "select distinct client_ip from control_commands", QSize(1100, 620),
                       {cmdWriteRightsBatch}, false, "Отменить можно только команду, ожидающую выполнения.",
                       "Команда уже повторена.", CancelWaitingCommand,
                       [](int id) { return RepeatFailedCommand(id) != 0; }},
                      parent)
{
    setMinimumSize(501, 501);
    AddToolButtons(
        toolBar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbAccess", "Видимость полей", "view-list-details", {}, [this] { bbAccessClick(); }, &bbAccess},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    buildJournal({{"ctrl_name", "Контроллер", 120},
                  {"command_name", "Команда", 200},
                  {"command_time", "Время", 125},
                  {"flag", "Статус", 80},
                  {"response_time", "Время выполнения", 125},
                  {"response_time_ms", "Ответ, мс", 70},
                  {"response_data", "Ответ", 110},
                  {"client_ip", "Хост", 90},
                  {"oper_name", "Оператор", 110}},
                 {"command_time", "response_time"});
    // Set after buildJournal(), which creates the grid.
    RzDBGrid1->setItemDelegate(new TCommandAnswerDelegate(RzDBGrid1, true));
    // The column menu names the columns as the system names them.
    RenameAnswerColumnItems(pmColumns);
    ConnectGuarded(cbCtrl, &QComboBox::activated, this, [this] { bbRefreshClick(); });
    // The printed list: the grid's visible columns, laid out when printed.
    frxReport1 = report::gridListReport(*RzDBGrid1, "Всего: [COUNT(MasterData1,0)]");

    // The controller combo is still empty here, so Filter() sees index -1 and the first list
    // covers all controllers. Filling the combo afterwards starts no second read, because only the
    // operator's choice emits activated.
    bbRefreshClick();
    FillCtrlCombo(cbCtrl, -1);
    cbCtrl->setCurrentIndex(0);
}

TfmCommands::~TfmCommands()
{
    // The test keeps another instance from clearing the pointer to the registered window.
    if (fmCommands == this)
        fmCommands = nullptr;
}

void TfmCommands::addLeftFields(QGridLayout* left)
{
    // The number of rows is read again as soon as it is entered.
    edWork->installEventFilter(this);
    left->addWidget(chbLimit, 3, 0, 1, 2);
    left->addWidget(edWork, 3, 2);
    rbY = new QRadioButton("ожидание", paFilter);
    rbY->setObjectName("rbY");
    rbAll = new QRadioButton("все", paFilter);
    rbAll->setObjectName("rbAll");
    // "все" is the starting choice and gives an empty state in Filter(). The three buttons start
    // no refresh of their own; a change takes effect at the next one.
    rbAll->setChecked(true);
    rbF = new QRadioButton("ошибочные", paFilter);
    rbF->setObjectName("rbF");
    auto* states = new QHBoxLayout;
    states->addWidget(rbY);
    states->addWidget(rbAll);
    states->addWidget(rbF);
    left->addLayout(states, 4, 0, 1, 3);
}

void TfmCommands::addRightFields(QGridLayout* right)
{
    right->addWidget(new QLabel("Контроллер:", paFilter), 2, 0);
    cbCtrl = new TComboValues(paFilter);
    cbCtrl->setObjectName("cbCtrl");
    right->addWidget(cbCtrl, 2, 1);
    right->setRowStretch(3, 1);
}

TCommandFilter TfmCommands::Filter() const
{
    TCommandFilter f;
    readFilter(f);
    // Index 0 is the entry for any controller and -1 an unfilled combo; neither sets ctrlId.
    if (cbCtrl->currentIndex() > 0)
        f.ctrlId = cbCtrl->currentId();
    f.state = rbY->isChecked() ? "Y" : rbF->isChecked() ? "F" : "";
    return f;
}

void TfmCommands::bbRefreshClick()
{
    const TCommandFilter f = Filter();
    // With an unusable period the method stops before touching the queue, and the previous list
    // stays on screen.
    if (!LastOrPeriodUsable(f.lastOnly, f.from, f.to, false))
        return;
    // The hardware server is woken first, so that what it has not yet taken
    // from the queue is taken while the list is read.
    {
        // The block ends the write transaction before the list is read through the read
        // transaction.
        dbkit::TransactionGuard guard(DM->trWrite);
        NotifyCommandServer();
        guard.commit();
    }
    laCount->setText("Всего команд: " + QString::number(openList(CommandJournalSql(f))));
    // The rows fetched so far are enough here, since one row already makes the list printable.
    bbPrint->setEnabled(quCom->rowCount() > 0);
}

void TfmCommands::bbPrintClick()
{
    if (!quCom->isOpen() || quCom->rowCount() == 0)
        return;
    // The whole list goes to paper, not only the rows read so far.
    quCom->fetchAll();
    PrintGridReport(*frxReport1, RzDBGrid1, "Команды");
}

void TfmCommands::SetVisButtons()
{
    // The rights are applied first, so that the check for an empty list has the last word on the
    // print button.
    formActions->apply();
    bbPrint->setEnabled(quCom->isOpen() && quCom->rowCount() > 0);
}

// Runs at each activation of the window, so the operator tree is filled anew when the operator
// comes back to it. A database error is written to the log and goes no further, leaving the window
// usable with what it already shows.
void TfmCommands::FormActivate()
{
    try {
        SetVisButtons();
        FillOperTree(tvOper);
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

// The refresh happens when the number field receives the focus, not when its value changes. The
// event is passed on afterwards, so the field still gets the focus as usual.
bool TfmCommands::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edWork && e->type() == QEvent::FocusIn)
        bbRefreshClick();
    return QWidget::eventFilter(watched, e);
}

void TfmCommands::closeEvent(QCloseEvent* e)
{
    AddOperLog(olAction, "Закрытие формы просмотра очереди команд", WorkstationName);
    // The base class saves the grid's layout and closes the data set, so this call must not be
    // dropped.
    TCommandJournal::closeEvent(e);
}

void ShowCommandsForm()
{
    // The constructor already reads the list, so a new window opens filled, while an existing one
    // is shown again with the list it has. If the constructor throws, the assignment does not take
    // place and the pointer stays null.
    if (!fmCommands)
        fmCommands = new TfmCommands;
    AddOperLog(olAction, "Просмотр очереди команд", WorkstationName);
    ShowAsMdiChild(fmCommands);
}
