/*
 * Compares a token's rights in the database with those read back from the controllers, and repairs
 * either side. bbProtClick queues read commands and starts the wait; CheckCommandState, once they
 * are answered, makes the token current and has LoadAccess fill the grid. The current row then
 * decides whether the repair buttons show, and runRepair carries out both repairs and reloads the
 * list. The compared token's id lives in the hidden Label1, read back through comparedTokenId, so
 * it has to be set before LoadAccess or a repair. One window is kept in fmTestToken and reused.
 */
#include "testtoken.h"
#include "globalex.h"
#include "testtokenops.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "commandqueue.h"
#include "deskreader.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "mdi.h"
#include "operlog.h"
#include "rightsgrid.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"
#include "tokenrowsdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using dbkit::DbError;
using dbkit::Params;

// ShowTestTokenForm creates the window when this is null, and the destructor clears it so that a
// destroyed window is made anew.
TfmTestToken* fmTestToken = nullptr;

namespace {

// The calculated columns: the database side, then the controller side.
const QStringList& baseFields()
{
    // The order is shared with ctrlFields and with rightCaptions in the constructor, matched by
    // position; the first three are rights and get wider columns.
    static const QStringList f{"r1", "r2", "r3", "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    return f;
}
const QStringList& ctrlFields()
{
    static const QStringList f{"rr1", "rr2", "rr3", "rm0", "rm1", "rm2", "rm3", "rm4", "rm5", "rm6", "rm7"};
    return f;
}

// The icon of a set cell: the rights grid's badges, a slot by its number.
QPixmap cellIcon(const QString& field)
{
    // Both sides share the icons: rm5 becomes m5 and then z5, rr2 becomes r2.
    const QString f = field.startsWith("rr") || field.startsWith("rm") ? field.mid(1) : field;
    if (f.startsWith('r'))
        return RightsIcon(f);
    return RightsIcon("z" + f.mid(1));
}

// Rows in the colour of their write state, a disagreeing row dark red; the
// calculated cells as icons.
class TestTokenDelegate : public DataGridDelegate {
public:
    TestTokenDelegate(TfmTestToken* form, DataGrid* grid) : DataGridDelegate(grid), form_(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        dbkit::DataSet* ds = form_->quAccess;
        const int row = grid()->dataSetRow(index.row());
        const QString field = fieldOf(index);
        if (!ds || !ds->isOpen() || row < 0 || row >= ds->rowCount()) {
            DataGridDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        TTestTokenCells cells;
        bool valid = true;
        // Qt calls paint, so the DbError of a value that cannot be shown is caught here and turned
        // into a red row with question marks.
        try {
            cells = form_->cellsOf(row);
        } catch (const DbError&) {
            valid = false;
        }
        const QString flag = ds->value(row, "flag").toString().trimmed();
        const bool selected = opt.state & QStyle::State_Selected;
        if (!valid || cells.sign == 0) {
            // A disagreeing row stays red under the cursor too, a little
            // brighter, so the operator sees what the repairs are about.
            opt.state &= ~QStyle::State_Selected;
            // With State_Selected cleared the style fills with this brush instead of its
            // highlight, and the lighter of the two reds marks the cursor.
            opt.backgroundBrush = selected ? QColor(192, 0, 0) : QColor(128, 0, 0);
            opt.palette.setColor(QPalette::Text, Qt::white);
        } else if (!selected) {
            if (flag == "Y")
                opt.backgroundBrush = QColor(0, 255, 255);
            else if (flag == "F")
                opt.backgroundBrush = QColor(255, 0, 0);
        }
        const bool calc = baseFields().contains(field) || ctrlFields().contains(field);
        if (calc)
            opt.text = valid ? QString() : QStringLiteral("?");
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (!calc)
            grid()->noteDrawnWidth(index.column(), opt.fontMetrics.horizontalAdvance(opt.text));
        if (calc && valid && TestTokenCellValue(cells, field).toString() == "1") {
            const QPixmap pm = cellIcon(field);
            const QRect r = opt.rect;
            painter->drawPixmap(r.x() + (r.width() - pm.width()) / 2, r.y() + (r.height() - pm.height()) / 2, pm);
        }
    }

private:
    TfmTestToken* form_;
};

} // namespace

TfmTestToken::TfmTestToken(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmTestToken");
    setWindowTitle("Диагностика прав доступа");
    // Only the system menu and the close box: no minimising a modal window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    formActions = new TFormActions(this, "fmTokens");

    auto* lay = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Код жетона:", this), 0, 0);
    edToken = new QLineEdit(this);
    edToken->setObjectName("edToken");
    edToken->setMinimumWidth(180);
    LimitToColumn(edToken, "tokens", "token_code_number");
    // Codes are typed in upper case, as the system stores them.
    TokenCodeInput(edToken);
    top->addWidget(edToken, 0, 1);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->hide();
    top->addWidget(Label1, 0, 2);
    top->addWidget(new QLabel("Контроллер:", this), 1, 0);
    cbCtrl = new TComboValues(this);
    cbCtrl->setObjectName("cbCtrl");
    cbCtrl->setMinimumWidth(220);
    top->addWidget(cbCtrl, 1, 1);
    chbLimit = new QCheckBox("все контроллеры", this);
    chbLimit->setObjectName("chbLimit");
    top->addWidget(chbLimit, 1, 2);
    top->setColumnStretch(3, 1);
    lay->addLayout(top);

    auto* buttons = new QHBoxLayout;
    bbProt = new QPushButton(ThemeIcon("view-refresh"), "Уточнить права доступа", this);
    bbProt->setObjectName("bbProt");
    bbCtrl = new QPushButton(ThemeIcon("document-send"), "Запрограммировать контроллер", this);
    bbCtrl->setObjectName("bbCtrl");
    bbBD = new QPushButton(ThemeIcon("document-save"), "Обновить доступ в базе данных", this);
    bbBD->setObjectName("bbBD");
    Animate1 = new QProgressBar(this);
    Animate1->setObjectName("Animate1");
    Animate1->setRange(0, 0); // runs on its own while shown
    Animate1->setTextVisible(false);
    Animate1->setMaximumWidth(120);
    Animate1->hide();
    buttons->addWidget(bbProt);
    buttons->addWidget(Animate1);
    buttons->addStretch();
    buttons->addWidget(bbCtrl);
    buttons->addWidget(bbBD);
    lay->addLayout(buttons);

    panGroups = new QWidget(this);
    panGroups->setObjectName("panGroups");
    laBase = new QLabel("База данных", panGroups);
    laCtrl = new QLabel("Контроллер", panGroups);
    for (QLabel* l : {laBase, laCtrl}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Raised);
    }
    // The two labels are in no layout, so the panel would have no height of its own.
    panGroups->setFixedHeight(laBase->sizeHint().height() + 4);
    lay->addWidget(panGroups);

    gridAccess = new DataGrid(this);
    gridAccess->setObjectName("gridAccess");
    gridAccess->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridAccess->setSelectionMode(QAbstractItemView::SingleSelection);
    gridAccess->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QList<GridColumn> cols{{"ctrl_name", "Контроллер", 140}, {"description", "Считыватель", 140}};
    const QStringList rightCaptions{"Дст", " Охр", " Снт", " 0", " 1", " 2", " 3", " 4", " 5", " 6", " 7"};
    // Two text columns, then eleven for the database and eleven for the controller, 24 in all.
    // Keeping each side together lets placeGroupHeaders span it with one label.
    for (const QStringList* side : {&baseFields(), &ctrlFields()})
        for (int i = 0; i < side->size(); ++i)
            cols.append({side->at(i), rightCaptions.at(i), i < 3 ? 34 : 26});
    gridAccess->setColumns(cols);
    gridAccess->setItemDelegate(new TestTokenDelegate(this, gridAccess));
    lay->addWidget(gridAccess, 1);

    quAccess = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    gridAccess->setDataSet(quAccess);

    // The repairs change the token: the token windows' update right, checked
    // again whenever one runs.
    formActions->bindButton(bbCtrl, formActions->add("bbCtrl", bbCtrl->text(), TFuncFlag::Update,
                                                     [this] { bbCtrlClick(); }));
    formActions->bindButton(bbBD, formActions->add("bbBD", bbBD->text(), TFuncFlag::Update,
                                                   [this] { bbBDClick(); }));
    // The request queues read commands to the controllers: the exec right.
    formActions->bindButton(bbProt, formActions->add("bbProt", bbProt->text(), TFuncFlag::Exec,
                                                     [this] { bbProtClick(); }));
    // The clicked signal comes from the operator; the setChecked in FormActivate does not raise
    // it, so showing the window cannot move the controller choice.
    connect(chbLimit, &QCheckBox::clicked, this, &TfmTestToken::chbLimitClick);
    connect(quAccess, &dbkit::DataSet::currentRowChanged, this, &TfmTestToken::DataSource1DataChange);
    connect(quAccess, &dbkit::DataSet::reset, this, &TfmTestToken::DataSource1DataChange);

    QHeaderView* header = gridAccess->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &TfmTestToken::placeGroupHeaders);
    connect(header, &QHeaderView::sectionMoved, this, &TfmTestToken::placeGroupHeaders);
    connect(header, &QHeaderView::geometriesChanged, this, &TfmTestToken::placeGroupHeaders);
    connect(gridAccess->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TfmTestToken::placeGroupHeaders);

    tmAnswer = new QTimer(this);
    tmAnswer->setSingleShot(true);
    ConnectGuarded(tmAnswer, &QTimer::timeout, this, &TfmTestToken::AnswerOverdue);

    reader = new TDeskReader(this);
    connect(reader, &TDeskReader::codeRead, this, [this](const QString& code) {
        if (!waiting())
            edToken->setText(code);
    });

    ApplyTheme(this);
    resize(1040, 480);
    DataSource1DataChange();
}

TfmTestToken::~TfmTestToken()
{
    // The dialog's own destructor still hides and deletes the grid, whose
    // header and scroll bar signal as they go: nothing of this window may run
    // then.
    gridAccess->horizontalHeader()->disconnect(this);
    gridAccess->horizontalScrollBar()->disconnect(this);
    if (fmTestToken == this)
        fmTestToken = nullptr;
}

int TfmTestToken::comparedTokenId() const { return Label1->text().toInt(); }

// A null on the database side counts as 0, while the read-back values are passed on as variants,
// so a null there stays distinct from 0. A value that cannot be shown throws DbError, which
// rowSign and paint turn into a disagreement.
TTestTokenCells TfmTestToken::cellsOf(int row) const
{
    return CalcTestTokenCells(quAccess->value(row, "access_flag").toInt(), quAccess->value(row, "schedule_flag").toInt(),
                              quAccess->value(row, "r_access_flag"), quAccess->value(row, "r_schedule_flag"));
}

int TfmTestToken::rowSign(int row) const
{
    try {
        return cellsOf(row).sign;
    } catch (const DbError&) {
        // A value the grid cannot show is no agreement either.
        return 0;
    }
}

// Lays each group label over its columns. With the grid unscrolled and the starting widths, the
// database columns begin at 140 + 140 = 280 and span 3 * 34 + 8 * 26 = 310 pixels; an offset of 2
// puts the label at 282. It has to run again after a resize, move or scroll, since no layout does
// it.
void TfmTestToken::placeGroupHeaders()
{
    const QHeaderView* header = gridAccess->horizontalHeader();
    // Section positions are relative to the viewport; this shifts them into the panel, whose x is
    // measured in the same window.
    const int offset = gridAccess->viewport()->mapTo(this, QPoint(0, 0)).x() - panGroups->x();
    const auto place = [&](QLabel* label, const QStringList& fields) {
        // These start values leave left above right when no column of the group is visible, which
        // hides the label below.
        int left = INT_MAX, right = INT_MIN;
        for (const QString& f : fields) {
            const int c = gridAccess->findField(f);
            if (c < 0 || header->isSectionHidden(c))
                continue;
            const int x = header->sectionViewportPosition(c);
            left = std::min(left, x);
            right = std::max(right, x + header->sectionSize(c));
        }
        label->setVisible(left < right);
        if (left < right)
            label->setGeometry(offset + left, 0, right - left, panGroups->height() - 2);
    };
    place(laBase, baseFields());
    place(laCtrl, ctrlFields());
}

// Switches what the operator sees of a wait and starts or stops the timeout. PendingCommands is
// not touched: callers fill or clear it themselves first. Enabling here is independent of the
// visibility that DataSource1DataChange sets.
void TfmTestToken::setWaiting(bool on)
{
    Animate1->setVisible(on);
    if (on)
        tmAnswer->start(AnswerWaitMs);
    else
        tmAnswer->stop();
    for (const char* name : {"bbProt", "bbCtrl", "bbBD"})
        formActions->action(name)->setEnabled(!on);
    ShowStatusText(on ? QStringLiteral("Запрос параметров доступа...") : QString());
}

// Runs on each showing, because the window is reused. A CtrlId of -1 ticks the box for all
// controllers. canUpdate_ must be fresh before DataSource1DataChange, which shows the repair
// buttons by it.
void TfmTestToken::FormActivate()
{
    FillCtrlCombo(cbCtrl, CtrlId);
    chbLimit->setChecked(CtrlId == -1);
    canUpdate_ = formActions->apply().Update();
    DataSource1DataChange();
    placeGroupHeaders();
}

// With nothing chosen, ticking the box selects the entry at index 1. The request does not depend
// on it: while the box is ticked, bbProtClick takes all the combo's controllers.
void TfmTestToken::chbLimitClick()
{
    if (chbLimit->isChecked() && cbCtrl->currentId() <= 0 && cbCtrl->count() > 1)
        cbCtrl->setCurrentIndex(1);
}

void TfmTestToken::bbProtClick()
{
    if (waiting())
        return;
    const QString code = TokenCodeFromInput(edToken->text());
    if (code.isEmpty()) {
        ShowMessage("Неверный код жетона!", MessageKind::Warning);
        edToken->setFocus();
        return;
    }
    QList<int> ctrls;
    // Only positive values count as controllers: from -1, 4 and 9 the request goes to 4 and 9.
    if (chbLimit->isChecked()) {
        for (const QString& v : cbCtrl->values())
            if (v.toInt() > 0)
                ctrls << v.toInt();
    } else if (cbCtrl->currentId() > 0)
        ctrls << cbCtrl->currentId();
    if (ctrls.isEmpty()) {
        ShowMessage("Выберите контроллер.", MessageKind::Warning);
        cbCtrl->setFocus();
        return;
    }
    int tokenId = 0;
    QList<int> ids;
    const bool queued = RunSave(
        this,
        [&] {
            // An unknown code becomes a free token, so that the controllers'
            // answer has a token to belong to.
            tokenId = FindOrAddToken(code);
            dbkit::TransactionGuard guard(DM->trWrite);
            ids = QueueTokenRead(tokenId, ctrls);
            guard.commit();
        },
        "Не удается запросить права доступа с контроллера.");
    if (!queued)
        return;
    // From now on the comparison and both repairs are about this token.
    edToken->setText(code);
    // Kept apart from TokenId until something has been read: if the request fails or times out,
    // the list and the repairs stay with the previous token.
    requestTokenId_ = tokenId;
    PendingCommands = ids;
    setWaiting(true);
    // Catches an answer that came between the commit and the filling of PendingCommands, when a
    // check would have found nothing to wait for.
    CheckCommandState();
}

// Does nothing without pending commands, so a call at any other time has no effect. While the
// batch is not reported as answered, the window keeps waiting unchanged.
void TfmTestToken::CheckCommandState()
{
    if (PendingCommands.isEmpty())
        return;
    const TReadState s = ReadCommandsState(PendingCommands);
    if (!s.answered)
        return;
    // The count is taken before the list is emptied, and the list is emptied before the messages,
    // so a call made while a box is open returns at once.
    const int asked = int(PendingCommands.size());
    PendingCommands.clear();
    setWaiting(false);
    // Nothing read leaves the grid as it was, and with it the token the
    // repairs act on.
    if (s.anyDone) {
        TokenId = RepairTokenId = requestTokenId_;
        // Label1 has to change before LoadAccess, which takes the token from it.
        Label1->setText(QString::number(requestTokenId_));
        LoadAccess();
    }
    // A partial answer does both: with three controllers asked and one failed, the grid is loaded
    // and the message names the failed one. For a single request the name is left out.
    if (s.failedCtrls.isEmpty())
        return;
    QString text = "Контроллер не отвечает.";
    if (asked > 1) {
        text += "\n" + CtrlNames(s.failedCtrls).join(", ");
    }
    ShowMessage(text, MessageKind::Warning);
}

// The last check may itself finish the wait, hence the second test. If it fails with DbError, that
// is logged and the wait is given up all the same. Answers arriving later are ignored, because
// PendingCommands is then empty.
void TfmTestToken::AnswerOverdue()
{
    if (!waiting())
        return;
    // An answer whose event never reached this window is taken as it is.
    try {
        CheckCommandState();
    } catch (const DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
    }
    if (!waiting())
        return;
    // The comparison shown and the token of the repairs stay as they were.
    PendingCommands.clear();
    setWaiting(false);
    ShowMessage("Ответ на запрос не получен: сервер оборудования его не выполнил. Повторите запрос.",
                MessageKind::Warning);
}

void TfmTestToken::LoadAccess()
{
    const int token = comparedTokenId();
    quAccess->close();
    quAccess->setSelectSql(TestTokenAccessSql());
    quAccess->setParam("token_id", token);
    quAccess->open();
    gridAccess->fitColumns();
    // cellsOf is called only for its exception, and the loop ends at the first bad row, so several
    // bad rows still give one message.
    for (int r = 0; r < quAccess->rowCount(); ++r) {
        try {
            cellsOf(r);
        } catch (const DbError& e) {
            // Said once per reading; the cells show "?".
            ShowMessage(QString("Недопустимое значение прав доступа (%1, %2): %3")
                            .arg(quAccess->value(r, "ctrl_name").toString(),
                                 quAccess->value(r, "description").toString(), e.message()),
                        MessageKind::Error);
            break;
        }
    }
    DataSource1DataChange();
}

// A closed dataset counts as having no row, which hides the buttons. The row only governs
// visibility: the repairs get the token, not the reader under the cursor.
void TfmTestToken::DataSource1DataChange()
{
    const int row = quAccess->isOpen() ? quAccess->currentRow() : -1;
    const bool disagree = row >= 0 && row < quAccess->rowCount() && rowSign(row) == 0;
    for (const char* name : {"bbCtrl", "bbBD"})
        formActions->action(name)->setVisible(disagree && canUpdate_);
}

// Shared frame of both repairs: work runs on DM->trWrite and must leave the commit to this method.
// False means that the repair was refused or the save failed, and the list is then not reloaded.
bool TfmTestToken::runRepair(const std::function<void(int token)>& work, const QString& headline)
{
    const int token = comparedTokenId();
    // A repair stands on a compared row: nothing to repair before the list.
    if (token <= 0 || waiting() || !quAccess->isOpen())
        return false;
    if (!RunSave(
            this,
            [&] {
                dbkit::TransactionGuard guard(DM->trWrite);
                work(token);
                guard.commit();
            },
            headline))
        return false;
    ShowMessage("OK");
    // Read again only after the commit, since quAccess reads on trRead, another transaction.
    quAccess->reopen("reader_id");
    return true;
}

void TfmTestToken::bbCtrlClick()
{
    runRepair([](int token) { RewriteTokenRights(token); }, "Не удается запрограммировать доступ.");
}

void TfmTestToken::bbBDClick()
{
    runRepair([](int token) { TakeOverReadRights(token, CurOperId); }, "Не удается обновить базу данных.");
}

void TfmTestToken::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A database failure is logged rather than let out into Qt's event handling, and the reader is
    // opened even so.
    try {
        FormActivate();
    } catch (const DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
    OpenWindowReader(reader, objectName());
}

void TfmTestToken::hideEvent(QHideEvent* e)
{
    // Pairs with OpenWindowReader in showEvent, so the hidden window does not hold the reader.
    reader->close();
    QDialog::hideEvent(e);
}

void TfmTestToken::closeEvent(QCloseEvent* e)
{
    // With the dataset closed, runRepair refuses to work until the next LoadAccess.
    quAccess->close();
    QDialog::closeEvent(e);
}

// RunModal comes last because FormActivate, run by the show event, reads CtrlId. Calling again for
// token 57 keeps a list of 57 that is still open, while a call for 58 closes it unless a request
// is being waited for.
void ShowTestTokenForm(int TokenId, int CtrlId, const QString& Code)
{
    if (!fmTestToken)
        fmTestToken = new TfmTestToken;
    TfmTestToken* f = fmTestToken;
    // A comparison of another token must not stay under repairs aimed at
    // this one.
    if (!f->waiting() && f->comparedTokenId() != TokenId)
        f->quAccess->close();
    f->Label1->setText(QString::number(TokenId));
    f->edToken->setText(Code);
    f->TokenId = f->RepairTokenId = TokenId;
    f->CtrlId = CtrlId;
    RunModal(f);
}
