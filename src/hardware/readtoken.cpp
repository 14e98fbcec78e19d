/*
 * Reads the access rights held in a controller's memory, shows them beside those of the database
 * and, on request, stores the controller's side in the database. The read is asynchronous:
 * bbProtClick() queues a command through StartReadTokens(), and CheckCommandState() looks at the
 * command's flag until it reports success or failure. On success showComparison() opens the query
 * over real_access_rights. bbBDClick() then copies the rows with ReadRights(), writes them with
 * SaveReadRights() and shows the comparison again. CommandId, ReadCtrlId and the file-wide
 * waitingForRead hold the state of the pending read.
 */
#include "readtoken.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "mdi.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <memory>

TfmReadToken* fmReadToken = nullptr;

namespace {

// Whether the window waits for its read right now: a "command_executed"
// after the answer was shown must not show it again.
bool waitingForRead = false;

// A column of 0 and 1: whether the bit of `mask` is set in the value.
QString bitColumn(const QString& value, int mask, const QString& name)
{
    // For p.access_flag, mask 2 and name r2 this gives "iif(bin_and(coalesce(p.access_flag, 0),
    // 2)<>0, 1, 0) r2". The coalesce matters for the database's side: a right found only in the
    // controller has NULL there and must show as no bits set.
    return QString("iif(bin_and(coalesce(%1, 0), %2)<>0, 1, 0) %3").arg(value).arg(mask).arg(name);
}

// The bit columns of one side: r1-r3 from the access value, m0 (always) and
// m1-m7 from the time-zone value; prefix "r" for the controller's side.
QString bitColumns(const QString& access, const QString& schedule, const QString& prefix)
{
    QStringList out;
    for (int b = 0; b < 3; ++b)
        out << bitColumn(access, 1 << b, prefix + "r" + QString::number(b + 1));
    // m0 tests the whole value, not a bit. 255 sets m0 and m1-m7 as well, while 127 sets m1-m7 and
    // leaves m0 at 0.
    out << QString("iif(coalesce(%1, 0)=255, 1, 0) %2m0").arg(schedule, prefix);
    for (int b = 0; b < 7; ++b)
        out << bitColumn(schedule, 1 << b, prefix + "m" + QString::number(b + 1));
    return out.join(", ");
}

// The icon of a bit column where its value is 1: the rights grid's access
// and zone badges.
QString iconField(const QString& field)
{
    // Brings both sides to one form: "rr2" becomes "r2" and "rm0" becomes "m0", while "r2" and
    // "m0" stay as they are. The two-letter test keeps the database's own "r1" to "r3" from losing
    // their letter.
    QString f = field.toLower();
    if (f.startsWith("rr") || f.startsWith("rm"))
        f = f.mid(1);
    // The exact length keeps out ordinary fields that begin with the same letter, such as
    // reader_id.
    if (f.size() == 2 && f[0] == 'r' && f[1] >= '1' && f[1] <= '3')
        return f;
    // The badges of the zones are named by "z", so "m3" asks for "z3".
    if (f.size() == 2 && f[0] == 'm' && f[1] >= '0' && f[1] <= '7')
        return "z" + f.mid(1);
    // An empty name also means "not a bit column"; BitDelegate and placeSides() both rely on that.
    return {};
}

// Paints the bit columns as badges instead of digits and leaves the other columns to the base
// delegate.
class BitDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base goes first because it fills in the option, including the text that is removed
        // below.
        DataGridDelegate::initStyleOption(option, index);
        const QString icon = iconField(fieldOf(index));
        if (icon.isEmpty())
            return;
        // The text goes for 0 as well as for 1, so an unset bit is an empty cell and not a "0".
        option->text.clear();
        if (index.data(Qt::DisplayRole).toInt() == 1) {
            option->icon = QIcon(RightsIcon(icon));
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationAlignment = Qt::AlignCenter;
            option->decorationSize = QSize(16, 16);
        }
    }
};

QList<GridColumn> bitGridColumns(const QString& prefix)
{
    // The names must match the aliases made by bitColumns() for the same prefix, or the cells find
    // no field. One side has eleven columns: three of access and eight of zones.
    QList<GridColumn> out{{prefix + "r1", "Дст", 32}, {prefix + "r2", " Охр", 32}, {prefix + "r3", " Снт", 32}};
    for (int i = 0; i <= 7; ++i)
        out << GridColumn{prefix + "m" + QString::number(i), " " + QString::number(i), 24};
    return out;
}

} // namespace

// ---------------------------------------------------------------- logic

int StartReadTokens(int ctrlId)
{
    // Removing the old answer and queueing the new command belong together. If queueing fails, the
    // rows of the previous read stay; if it succeeds, no stale row can be taken for part of the
    // new answer.
    dbkit::TransactionGuard guard(DM->trWrite);
    // Rows of this controller's channels, whoever read them.
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "delete from real_access_rights where ctrl_id=:ctrl_id or reader_id in (select reader_id from "
                   "readers where ctrl_id=:ctrl_id)",
                   dbkit::Params({{"ctrl_id", ctrlId}}));
    // The returned id is what CheckCommandState() later uses to look up the outcome.
    const int id = AddControlCommand(cmdReadTokens, ctrlId, 0, QString::number(ctrlId));
    NotifyCommandServer();
    guard.commit();
    return id;
}

// The rows come from real_access_rights (p1), what the controller reported, and the database's
// rights (p) are only joined to them. A right the database alone has therefore does not appear,
// and one the controller alone has appears with NULL on the database's side. The users are joined
// loosely too, so a token without an owner keeps its row.
QString ReadTokenAccessSql()
{
    // "order by 2" is token_code_number, which keeps the readers of one token next to each other.
    // The controller's flags get an r_ prefix because both tables use the same column names, and
    // ReadRights() depends on those aliases.
    return "select t.token_id, t.token_code_number, r.reader_id, r.description, p.access_flag, p.schedule_flag,  "
           "p1.access_flag r_access_flag, p1.schedule_flag r_schedule_flag, c.ctrl_name,  'y' reader_old, r.ctrl_id, "
           "p1.time_update, p.flag,  u.user_fam||' '||u.user_name user_name, " +
           bitColumns("p.access_flag", "p.schedule_flag", "") + ", " +
           bitColumns("p1.access_flag", "p1.schedule_flag", "r") +
           "  from real_access_rights p1 join readers r on p1.reader_id=r.reader_id  join controllers c on "
           "r.ctrl_id=c.ctrl_id  join tokens t on p1.token_id=t.token_id  left join access_rights p on "
           "p1.reader_id=p.reader_id  and p1.token_id=p.token_id left join users u on t.user_id=u.user_id"
           " where r.ctrl_id=:ctrl_id order by 2, r.reader_code_number";
}

int DistinctTokenCount(const dbkit::DataSet& ds)
{
    // The comparison has a row per token and reader, so counting rows would be too much: a token
    // reported for three readers counts once.
    QSet<int> tokens;
    for (int r = 0; r < ds.rowCount(); ++r)
        tokens.insert(ds.value(r, "token_id").toInt());
    return int(tokens.size());
}

QList<TReadRight> ReadRights(const dbkit::DataSet& ds)
{
    // Takes the r_ flags, the controller's side; access_flag and schedule_flag without the prefix
    // are the database's own values. The result is a plain copy, so the save does not depend on
    // the data set staying open.
    QList<TReadRight> out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << TReadRight{ds.value(r, "token_id").toInt(), ds.value(r, "token_code_number").toString(),
                          ds.value(r, "reader_id").toInt(),
                          ds.value(r, "r_access_flag").toInt(), ds.value(r, "r_schedule_flag").toInt()};
    return out;
}

void SaveReadRights(const QList<TReadRight>& rights)
{
    // One transaction covers the whole list: an error at any right also undoes the tokens and
    // rights written before it.
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Query byCode(DM->IBDB, DM->trWrite);
    // By its id where the comparison has it: a token without a code (the
    // shipped ones before the setup gives them theirs) is still that token.
    dbkit::Query byId(DM->IBDB, DM->trWrite);
    byId.setSql("select token_id, legal from tokens where token_id=:token_id");
    byCode.setSql("select token_id, legal from tokens where token_code_number=:code");
    dbkit::Query put(DM->IBDB, DM->trWrite);
    // Matching on reader and token overwrites an existing right and adds a missing one. Rights in
    // the database that are not in the list are left alone.
    put.setSql("update or insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag, "
               "date_record, oper_id) values (:reader_id, :token_id, :access_flag, :schedule_flag, 'N', "
               "current_timestamp, :oper_id) matching (reader_id, token_id)");
    for (const TReadRight& right : rights) {
        // New tokens are stored in this trimmed, upper-case form, and the search by code uses the
        // same form.
        const QString code = right.tokenCode.trimmed().toUpper();
        // Both queries return the same two columns, so the code below need not know which of them
        // was used.
        dbkit::Query& find = right.tokenId > 0 ? byId : byCode;
        if (right.tokenId > 0)
            find.setParam("token_id", right.tokenId);
        else
            find.setParam("code", code);
        // The search runs in the write transaction and so sees tokens added earlier in this loop.
        // A new code reported for two readers thus creates one token and two rights.
        find.open();
        int tokenId = 0;
        if (!find.eof()) {
            // Both values are read before close(), since the cursor gives nothing afterwards.
            tokenId = find.value("token_id").toInt();
            const QString legal = find.value("legal").toString().trimmed();
            find.close();
            // A foreign token the controller lets in is one of its own now.
            if (legal == "N")
                dbkit::execSql(DM->IBDB, DM->trWrite, "update tokens set legal='A' where token_id=:token_id",
                               dbkit::Params({{"token_id", tokenId}}));
        } else {
            // Closed on this path too, because the next right may use the same query again.
            find.close();
            // Without a code there is nothing to know the token by again.
            if (code.isEmpty())
                throw std::runtime_error("Жетон без кода не найден в базе данных (удален?)");
            // The id is drawn before the insert because the right written below needs it as well.
            tokenId = int(dbkit::nextId(DM->IBDB, DM->trWrite, "token_id_gen"));
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "insert into tokens (token_id, token_code_number, token_code_card, legal, date_record, "
                           "oper_id) values (:token_id, :code, '-', 'A', current_timestamp, :oper_id)",
                           dbkit::Params({{"token_id", tokenId}, {"code", code}, {"oper_id", CurOperId}}));
        }
        // From here on a found token and a new one are treated alike.
        put.setParam("reader_id", right.readerId);
        put.setParam("token_id", tokenId);
        put.setParam("access_flag", right.accessFlag);
        put.setParam("schedule_flag", right.scheduleFlag);
        put.setParam("oper_id", CurOperId);
        put.exec();
        put.close();
    }
    guard.commit();
}

// ---------------------------------------------------------------- window

TfmReadToken::TfmReadToken(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmReadToken");
    setWindowTitle("Синхронизация прав доступа");
    setModal(true);
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Контроллер:", this));
    cbCtrl = new TComboValues(this);
    cbCtrl->setObjectName("cbCtrl");
    cbCtrl->setMinimumWidth(260);
    top->addWidget(cbCtrl, 1);
    bbProt = new QPushButton(ThemeIcon("download"), "Считать права доступа", this);
    bbProt->setObjectName("bbProt");
    bbBD = new QPushButton(ThemeIcon("document-save"), "Сохранить права доступа в БД", this);
    bbBD->setObjectName("bbBD");
    for (QPushButton* b : {bbProt, bbBD}) {
        // In a QDialog push buttons are auto-default, so Enter could otherwise start a read or a
        // save.
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    Animate1 = new QProgressBar(this);
    Animate1->setObjectName("Animate1");
    // Equal limits turn the bar into a running indicator without a percentage, as the length of
    // the read is not known.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setFixedWidth(60);
    Animate1->hide();
    top->addWidget(Animate1);
    lay->addLayout(top);

    // The save writes rights and the read sends a command: the controller
    // list's rights govern both.
    formActions = new TFormActions(this, "fmCtrl");
    // setBusy() finds the two actions again by the names given here, so the names must stay the
    // same in both places.
    formActions->bindButton(bbProt, formActions->add("bbProt", bbProt->text(), TFuncFlag::Exec,
                                                      [this] { bbProtClick(); }));
    formActions->bindButton(bbBD, formActions->add("bbBD", bbBD->text(), TFuncFlag::Update,
                                                    [this] { bbBDClick(); }));

    auto* title = new QLabel("Права доступа", this);
    title->setObjectName("laTitle");
    lay->addWidget(title);
    // Which side each group of bit columns shows, over its columns.
    paSides = new QWidget(this);
    paSides->setObjectName("paSides");
    laBase = new QLabel("База данных", paSides);
    laCtrl = new QLabel("Контроллер", paSides);
    laBase->setObjectName("laBase");
    laCtrl->setObjectName("laCtrl");
    for (QLabel* l : {laBase, laCtrl}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
    }
    // The strip has no layout, as placeSides() positions its labels by hand. Nothing else would
    // give it a height.
    paSides->setFixedHeight(laBase->sizeHint().height());
    lay->addWidget(paSides);

    // Stays closed until showComparison() supplies ctrl_id; setBusy() and bbBDClick() take a
    // closed set to mean there is nothing to save.
    quAccess = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quAccess->setObjectName("quAccess");
    quAccess->setSelectSql(ReadTokenAccessSql());
    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    QList<GridColumn> columns{
        {"token_code_number", "Жетон", 130}, {"user_name", "Сотрудник", 160}, {"description", "Считыватель", 130}};
    // The database's group comes first and the controller's second, told apart only by the "r"
    // prefix.
    columns << bitGridColumns("") << bitGridColumns("r");
    RzDBGrid1->setColumns(columns);
    RzDBGrid1->setDataSet(quAccess);
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its delegate, so the grid is made its parent and deletes
    // it.
    RzDBGrid1->setItemDelegate(new BitDelegate(RzDBGrid1));
    lay->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Всего жетонов: 0", this);
    laCount->setObjectName("laCount");
    lay->addWidget(laCount);

    // The side labels follow their columns as the operator scrolls or
    // widens them.
    connect(RzDBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSides(); });
    connect(RzDBGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { placeSides(); });
    connect(RzDBGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeSides(); });
    connect(RzDBGrid1, &DataGrid::columnsChanged, this, [this] { placeSides(); });

    resize(1120, 520);
    ApplyTheme(this);
}

TfmReadToken::~TfmReadToken()
{
    // The window is destroyed after each showing, so the global pointer is cleared here. The
    // waiting flag lives outside the object and has to be reset with it.
    if (fmReadToken == this) {
        fmReadToken = nullptr;
        waitingForRead = false;
    }
}

bool TfmReadToken::event(QEvent* e)
{
    // The combo cannot be filled in the constructor, because ShowReadTokenForm() sets CtrlId only
    // afterwards. filled_ keeps a later Show event from replacing the operator's choice.
    if (e->type() == QEvent::Show && !filled_) {
        filled_ = true;
        FillCtrlCombo(cbCtrl, CtrlId);
        formActions->apply();
        // Comes after apply(), so that the save button ends up off while there is no comparison.
        setBusy(false);
    }
    if (e->type() == QEvent::Show || e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)
        placeSides();
    return QDialog::event(e);
}

void TfmReadToken::placeSides()
{
    // From the first to the last column of the side's group as they stand.
    QHeaderView* h = RzDBGrid1->horizontalHeader();
    // Section positions count from the header's viewport, but the labels sit in a strip that
    // starts at the grid's outer edge. The frame and a visible row header make up the difference.
    const int left = RzDBGrid1->frameWidth() + (RzDBGrid1->verticalHeader()->isVisible()
                                                    ? RzDBGrid1->verticalHeader()->width()
                                                    : 0);
    const auto place = [&](QLabel* label, const QString& prefix) {
        // The reversed limits mean "no column found". If they are still reversed after the loop,
        // the label is hidden.
        int from = INT_MAX, to = INT_MIN;
        for (int c = 0; c < RzDBGrid1->columnCount(); ++c) {
            const QString f = RzDBGrid1->fieldOf(c);
            // The equality picks the side. For "r1" the prefix test of the base label gives true
            // and the "rr"/"rm" test false, so the column is kept; for the controller's label both
            // are false and it is skipped. For "rr1" it is the other way round.
            if (h->isSectionHidden(c) || iconField(f).isEmpty() || (prefix.isEmpty() == (f.startsWith("rr") ||
                                                                                          f.startsWith("rm"))))
                continue;
            // With the widths set in the constructor and no scrolling, the database's group runs
            // from 420 (130+160+130) to 708 (three columns of 32 and eight of 24), and the
            // controller's from 708 to 996. Minimum and maximum are used because columns can be
            // moved. Scrolled positions may be negative; the strip clips the label.
            from = std::min(from, h->sectionViewportPosition(c));
            to = std::max(to, h->sectionViewportPosition(c) + h->sectionSize(c));
        }
        label->setVisible(from < to);
        if (from < to)
            label->setGeometry(left + from, 0, to - from, paSides->height());
    };
    place(laBase, {});
    place(laCtrl, "r");
}

void TfmReadToken::showStatus(const QString& text) { ShowStatusText(text); }

void TfmReadToken::setBusy(bool busy)
{
    Animate1->setVisible(busy);
    formActions->action("bbProt")->setEnabled(!busy);
    // Saving also needs rows, so after a read setBusy(false) has to follow showComparison(), not
    // precede it.
    formActions->action("bbBD")->setEnabled(!busy && quAccess->isOpen() && quAccess->rowCount() > 0);
    cbCtrl->setEnabled(!busy);
}

void TfmReadToken::bbProtClick()
{
    // An id of 0 or less means no controller is chosen, and nothing is sent or cleared.
    const int ctrlId = cbCtrl->currentId();
    if (ctrlId <= 0) {
        ShowMessage("Не указан контроллер!", MessageKind::Warning);
        cbCtrl->setFocus();
        return;
    }
    // The comparison on show is built from rows that StartReadTokens() is about to delete.
    quAccess->close();
    laCount->setText("Всего жетонов: 0");
    showStatus("Запрос параметров доступа...");
    int id = 0;
    if (!RunSave(this, [&] { id = StartReadTokens(ctrlId); }, "Запрос прав доступа не отправлен.")) {
        showStatus({});
        setBusy(false);
        return;
    }
    CommandId = id;
    // Kept apart from the combo, which is free again once the read ends. Choosing another
    // controller then does not change whose rights the comparison after a save shows.
    ReadCtrlId = ctrlId;
    // Set before the message, whose event loop may already deliver the answer, and after the two
    // ids that CheckCommandState() and showComparison() use.
    waitingForRead = true;
    setBusy(true);
    ShowMessage("Считывание жетонов с памяти контроллера занимает продолжительное время. Пожалуйста, не закрывайте "
                "окно до завершения операции.");
    // The answer may have come while the message was shown.
    CheckCommandState();
}

void TfmReadToken::CheckCommandState()
{
    // Makes repeated calls harmless to the window: once the outcome has been handled, a further
    // one does nothing.
    if (!waitingForRead || !CommandId)
        return;
    // A missing row or an empty flag gives an empty string, which matches neither branch below, so
    // the window goes on waiting.
    const QString flag =
        dbkit::selectValue(DM->IBDB, DM->trRead, "select flag from control_commands where command_id=:command_id",
                           dbkit::Params({{"command_id", CommandId}}))
            .toString()
            .trimmed()
            .toUpper();
    if (flag == "X") {
        // Cleared before anything is shown, because a message box runs its own event loop and this
        // method could be entered again from there.
        waitingForRead = false;
        showStatus({});
        showComparison();
        setBusy(false);
    } else if (flag == "F") {
        waitingForRead = false;
        showStatus({});
        setBusy(false);
        ShowMessage("Контроллер не отвечает.", MessageKind::Warning);
    }
}

void TfmReadToken::showComparison()
{
    // Closed first so that the query runs anew with the parameter; after a save this brings in the
    // database's changed side.
    quAccess->close();
    quAccess->setParam("ctrl_id", ReadCtrlId);
    quAccess->open();
    laCount->setText("Всего жетонов: " + QString::number(DistinctTokenCount(*quAccess)));
    if (quAccess->rowCount() == 0)
        ShowMessage("Жетоны в памяти контроллера не обнаружены.");
}

void TfmReadToken::bbBDClick()
{
    // The same condition as in setBusy(), checked again when the handler runs.
    if (!quAccess->isOpen() || quAccess->rowCount() == 0) {
        ShowMessage("Нет прав доступа, считанных с контроллера: сохранять нечего.");
        return;
    }
    // Copied out before the save begins. On failure the comparison stays open as it was and the
    // save can be tried again.
    const QList<TReadRight> rights = ReadRights(*quAccess);
    if (!RunSave(this, [&] { SaveReadRights(rights); }, "Не удается сохранить данные в БД"))
        return;
    // The database's side of the comparison as it is now.
    showComparison();
    ShowMessage("Синхронизация выполнена");
}

void TfmReadToken::closeEvent(QCloseEvent* e)
{
    // Ends the waiting only in this window. The queued command is not withdrawn, but its outcome
    // will no longer be shown here.
    waitingForRead = false;
    quAccess->close();
    QDialog::closeEvent(e);
}

void ShowReadTokenForm(int CtrlId)
{
    // The pointer takes over the window, whether just created or already there, and destroys it on
    // leaving, also when an exception passes through. The last operand of the conditional is the
    // assignment, so a new window is entered in fmReadToken in the same step.
    std::unique_ptr<TfmReadToken> form(fmReadToken ? fmReadToken : fmReadToken = new TfmReadToken(fmMDI));
    // Must come before the run, since the first Show event reads CtrlId and does so once.
    form->CtrlId = CtrlId;
    RunModal(form.get());
    // A modal run can also end through accept() or reject(), so the cleanup of closeEvent() is
    // repeated here.
    waitingForRead = false;
    form->quAccess->close();
}
