/*
 * Builds the monthly timesheet window and its extended variant: a grid with a column per day, a
 * choice of what the cells show, and a landscape printout. A refresh draws a run id, lets the
 * derived window fill work tables under it, opens the derived statement, reads every row and
 * deletes the work rows again. The day values stay coded in the data set and are decoded on
 * painting and on printing, so a change of view needs no new query. A derived constructor has to
 * call finishCreate, which makes the quTime that the handlers rely on.
 */
#include "tabel.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Engine.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "Transaction.h"
#include "fmDM.h"
#include "fmWait.h"
#include "actionbuttons.h"
#include "activation.h"
#include "savekit.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "lookups.h"
#include "operlog.h"
#include "peopletree.h"
#include "place.h"
#include "session.h"
#include "urvsets.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmTabel* fmTabel = nullptr;

namespace {

const int TabelFilterHeight = 218;
// One memo for each possible column: the name, the department, 31 days and the total, 2 + 31 + 1 =
// 34.
const int kMemos = 34;

// The name and department columns show their text; every other column
// (the days and the total) is decoded in the window's view.
bool isPlainField(const QString& field)
{
    // Case is ignored because the windows spell the names differently: user_name in the basic
    // timesheet, USER_NAME in the extended one.
    return field.compare("user_name", Qt::CaseInsensitive) == 0 ||
           field.compare("dep_name", Qt::CaseInsensitive) == 0;
}

// Draws the day cells from their coded values. It asks the form for the view at every paint, so a
// repaint is enough to show another view. The form is not owned and has to outlive the delegate.
class TabelDelegate : public DataGridDelegate {
public:
    TabelDelegate(DataGrid* grid, const TTabelForm* form) : DataGridDelegate(grid), form_(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        const QString field = fieldOf(index);
        // Empty cells and the plain columns go to the base class, as do values that turn out not
        // to decode, so an unknown value is still seen as it is.
        if (field.isEmpty() || v.isNull() || v.toString().isEmpty() || isPlainField(field)) {
            DataGridDelegate::paint(painter, option, index);
            return;
        }
        const TTabelCell c = DecodeTabelCell(v.toString(), form_->view(), false);
        if (!c.decoded) {
            DataGridDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text emptied the style draws only the background and the selection; otherwise
        // the coded text would show beneath the decoded one.
        opt.text.clear();
        // The selection marks the row as usual; the cell's colour still says
        // what the day was.
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // The fill stops one pixel short at the right and the bottom. A cell without a colour
        // keeps the background the style has drawn.
        if (c.color.isValid())
            painter->fillRect(option.rect.adjusted(0, 0, -1, -1), c.color);
        // The painter goes on to other cells after this one, so the changed pen has to be undone.
        painter->save();
        // The text on a coloured cell is black in every theme, because a light palette colour
        // could be unreadable there; other cells follow the palette.
        painter->setPen(c.color.isValid() ? QColor(Qt::black) : opt.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop, c.text);
        painter->restore();
    }

private:
    const TTabelForm* form_;
};

const char* const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

} // namespace

// Builds what the timesheets share, except the data set and the grid columns. The derived
// constructor puts its own controls into filterExtra and body and then calls finishCreate with its
// transaction and field names.
TTabelForm::TTabelForm(const QString& formName, const QString& caption, const QString& usersTitle,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);

    bar = new QToolBar(this);
    formActions = new TFormActions(this, formName);
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); },
                     &bbPrint},
                    {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    paFilter = new QWidget(this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(TabelFilterHeight);
    auto* fl = new QHBoxLayout(paFilter);
    fl->setContentsMargins(4, 4, 4, 4);

    auto* left = new QVBoxLayout;
    auto* period = new QGroupBox("Период", paFilter);
    auto* pl = new QHBoxLayout(period);
    cbMonth = new QComboBox(period);
    cbMonth->setObjectName("cbMonth");
    // The item data is the month number counted from 1, so index 0 carries "1"; month() reads it
    // back from there.
    for (int m = 0; m < 12; ++m)
        cbMonth->addItem(kMonths[m], QString::number(m + 1));
    edYear = new QLineEdit(period);
    edYear->setObjectName("edYear");
    // The validator still lets an unfinished year such as 20 through while it is typed, so
    // cbMonthChange can be called with one.
    edYear->setValidator(new QIntValidator(1900, 2100, edYear));
    edYear->setMaximumWidth(70);
    pl->addWidget(cbMonth);
    pl->addWidget(edYear);
    left->addWidget(period);
    auto* views = new QGroupBox("Показывать", paFilter);
    auto* vl = new QVBoxLayout(views);
    rbUrv = new QRadioButton("Отработанное время", views);
    rbUrv->setObjectName("rbUrv");
    rbOpozd = new QRadioButton("Опоздания", views);
    rbOpozd->setObjectName("rbOpozd");
    rbUhod = new QRadioButton("Ранние уходы", views);
    rbUhod->setObjectName("rbUhod");
    rbPere = new QRadioButton("Переработки", views);
    rbPere->setObjectName("rbPere");
    // Checked before the handlers below are connected: they use RzDBGrid1, which is made only
    // further down.
    rbUrv->setChecked(true);
    for (QRadioButton* rb : {rbUrv, rbOpozd, rbUhod, rbPere}) {
        vl->addWidget(rb);
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // A switch sends toggled twice, off for the old button and on for the new one; one
            // repaint is enough.
            if (on)
                RzDBGrid1->viewport()->update();
        });
    }
    left->addWidget(views);
    left->addStretch();
    fl->addLayout(left);

    filterExtra = new QVBoxLayout;
    fl->addLayout(filterExtra);

    auto* users = new QVBoxLayout;
    users->addWidget(new QLabel(usersTitle, paFilter));
    QHBoxLayout* ul = AddPeopleTree(paFilter,
                                    {.byNameText = "по алф",
                                     .byNameName = "chbUserAlf",
                                     .tickAllText = "Отметить/снять все",
                                     .tickAllName = "chbUsers",
                                     .byNameFirst = false},
                                    {tvUsers, chbUserAlf, chbUsers});
    users->addWidget(tvUsers, 1);
    ul->addStretch();
    users->addLayout(ul);
    fl->addLayout(users, 1);
    lay->addWidget(paFilter);

    auto* title = new QLabel("Табель", this);
    lay->addWidget(title);
    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setItemDelegate(new TabelDelegate(RzDBGrid1, this));
    lay->addWidget(RzDBGrid1, 1);
    body = new QVBoxLayout;
    lay->addLayout(body);

    connect(cbMonth, &QComboBox::currentIndexChanged, this, [this] { cbMonthChange(); });
    connect(edYear, &QLineEdit::textChanged, this, [this] { cbMonthChange(); });

    buildReport();
    resize(1100, 650);
}

// Must run once in each derived constructor, after the transaction exists, since quTime is made
// here. Columns are made for all 31 days under the field names day1 to day31, and cbMonthChange
// then hides those the month does not have.
void TTabelForm::finishCreate(dbkit::Transaction& tr, const QString& totalField, const QString& userField,
                              const QString& depField)
{
    quTime = new dbkit::DataSet(DM->IBDB, tr, this);
    QList<GridColumn> cols{{userField, "Пользователь", 200}, {depField, "Подразделение", 150}};
    for (int d = 1; d <= 31; ++d)
        cols.append({"day" + QString::number(d), QString::number(d), 80});
    cols.append({totalField, "Всего", 90});
    RzDBGrid1->setColumns(cols);
    RzDBGrid1->setDataSet(quTime);

    ApplyTheme(this);
    const QDate today = QDate::currentDate();
    // The month is set silently because the year field is still empty; setting the year then calls
    // cbMonthChange with both values in place.
    cbMonth->blockSignals(true);
    cbMonth->setCurrentIndex(today.month() - 1);
    cbMonth->blockSignals(false);
    edYear->setText(QString::number(today.year()));
    cbMonthChange();
    RzDBGrid1->measureTitles();
}

TTabelForm::~TTabelForm() = default;

// The radio buttons exclude one another, and worked time is the answer when none of the other
// three is checked.
TTabelView TTabelForm::view() const
{
    if (rbOpozd->isChecked())
        return TTabelView::Opozd;
    if (rbUhod->isChecked())
        return TTabelView::Uhod;
    if (rbPere->isChecked())
        return TTabelView::Pere;
    return TTabelView::Urv;
}

int TTabelForm::month() const { return cbMonth->currentData().toString().toInt(); }

int TTabelForm::year() const { return edYear->text().toInt(); }

// Fits the day columns to the chosen month. A year that is empty or below 1, as can happen during
// typing, changes nothing, and DaysInMonth keeps its last value.
void TTabelForm::cbMonthChange()
{
    if (edYear->text().trimmed().isEmpty() || year() < 1)
        return;
    DaysInMonth = TabelDaysInMonth(month(), year());
    for (int i = 0; i < RzDBGrid1->columnCount(); ++i) {
        const QString f = RzDBGrid1->column(i).fieldName.toUpper();
        // Day columns are told by their field name: DAY7 passes, DAYS_ALL (the total of the basic
        // timesheet) is kept out by ALL, and ITOG has no DAY in it.
        if (!f.contains("DAY") || f.contains("ALL"))
            continue;
        // The number follows the three letters, so DAY30 gives 30. With 28 days in the month that
        // column is hidden and not removed, so a longer month can show it again.
        const int day = f.mid(3).toInt();
        RzDBGrid1->setColumnVisible(i, day <= DaysInMonth);
        RzDBGrid1->setColumnCaption(i, TabelDayTitle(day, month(), year()));
    }
}

// Runs the whole cycle of one report. The year is checked before anything is closed, so a missing
// one leaves the old result in the grid.
void TTabelForm::bbRefreshClick()
{
    if (edYear->text().trimmed().isEmpty()) {
        ShowMessage("Не указан год.");
        edYear->setFocus();
        return;
    }
    // Events are handled while the run is being prepared; with the toolbar hidden, a second click
    // on its buttons cannot start another run inside this one.
    bar->hide();
    quTime->close();
    QApplication::processEvents();
    ShowWaitWindow();
    QApplication::processEvents();
    // Whatever happens, the window comes back usable.
    const auto restore = qScopeGuard([this] {
        HideWaitWindow();
        bar->show();
    });
    // Stays 0 until an id has been drawn, which tells the error branch whether there may be work
    // rows to delete.
    int runId = 0;
    try {
        // A new id for each run keeps its work rows apart from those of other runs in the same
        // tables.
        runId = int(dbkit::nextId(DM->IBDB, DM->trRead, "others_id_gen"));
        fillWorkSets(runId);
        quTime->setSelectSql(statement(runId));
        quTime->open();
        // The procedure reads the work tables while its rows are fetched:
        // every row is read before they are deleted.
        quTime->fetchAll();
        deleteWorkRows(runId);
    } catch (const dbkit::DbError& e) {
        // A failed write can leave the shared write transaction active. It is rolled back first,
        // so that the deletion below does not continue in it.
        if (DM->trWrite.isActive())
            DM->trWrite.rollback();
        // The result may be only half read from the work rows, so it is closed before they are
        // deleted.
        quTime->close();
        if (runId) {
            try {
                deleteWorkRows(runId);
            } catch (const dbkit::DbError&) {
                // Rolled back; the report's own error is the one to tell.
            }
        }
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается получить отчет.\n" + DbErrorText(e), MessageKind::Error);
        return;
    }
    // The printed sheet names the month it was made for, whatever the
    // fields say by the time it is printed.
    printedPeriod_ = QString("за %1 %2 г.").arg(cbMonth->currentText()).arg(year());
    if (quTime->rowCount() == 0)
        ShowMessage("Нет данных за указанный период.");
}

// Walks the header in its order on screen and returns column indexes, so columns the user has
// moved are printed where he sees them. If the total was dragged to the front, its index comes
// first.
QList<int> TTabelForm::shownColumns() const
{
    QList<int> shown;
    const QHeaderView* h = RzDBGrid1->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (c < RzDBGrid1->columnCount() && !RzDBGrid1->isColumnHidden(c))
            shown.append(c);
    }
    return shown;
}

// Lays out the empty sheet once, from the constructor. The contents come from onManualBuild each
// time the report is built, so they follow the grid and the view of that moment.
void TTabelForm::buildReport()
{
    using namespace report;
    frxReport1 = std::make_unique<Report>();
    // An A4 sheet across; the days that do not fit it print in turns, each
    // beginning with the names.
    Page& page = frxReport1->addPage();
    page.setOrientation(Orientation::Landscape);
    page.leftMargin = page.topMargin = page.rightMargin = page.bottomMargin = 10;
    const double width = page.printableWidthPx();
    Band& title = page.addBand(BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meCapt").at(0, 0, width, 24).withFont("Arial", 12, true).withAlign(Qt::AlignCenter).stretch =
        true;
    // The dates over the days head every page and every turn of the days.
    Band& head = page.addBand(BandKind::ColumnHeader, "Header1", 18);
    Band& data = page.addBand(BandKind::MasterData, "MasterData1", 18);
    double x = 0;
    for (int i = 0; i < kMemos; ++i) {
        // Widths in millimetres go by position: 43 for the first memo, 30 for the second, 23 for
        // each of the others. All 34 together take 43 + 30 + 32 * 23 = 809, far more than the 297
        // of an A4 sheet on its side.
        const double w = mmToPx(i == 0 ? 43 : i == 1 ? 30 : 23);
        Memo& h = head.addMemo("Head" + QString::number(i)).at(x, 0, w, 18).withFrame(Frame::All);
        h.font.setBold(true);
        h.stretch = true;
        data.addMemo("Memo" + QString::number(i)).at(x, 0, w, 18).withFrame(Frame::All);
        x += w;
    }
    addPageNumbers(page);
    frxReport1->onManualBuild = [this](Builder& b) {
        // The visible columns in grid order: the header first, then one band
        // per result row.
        const QList<int> shown = shownColumns();
        const auto memo = [&](int i) { return b.memo("Memo" + QString::number(i)); };
        for (int i = 0; i < kMemos; ++i) {
            Memo* h = b.memo("Head" + QString::number(i));
            // Header memos past the last shown column are hidden and emptied. In a month of 30
            // days with nothing else hidden 33 columns are shown, so the last memo, i = 33, is
            // switched off.
            h->visible = i < shown.size();
            h->text = i < shown.size() ? RzDBGrid1->column(shown[i]).caption : QString();
        }
        b.showHeader("Header1");
        // Read once, so that every row of the sheet is decoded in the same view.
        const TTabelView v = view();
        for (int r = 0; r < quTime->rowCount(); ++r) {
            for (int i = 0; i < kMemos && i < shown.size(); ++i) {
                Memo* m = memo(i);
                const QString field = RzDBGrid1->column(shown[i]).fieldName;
                const QString text = quTime->value(r, field).toString();
                // The same memos serve every row, so the colour left by the row before has to be
                // cleared.
                m->fill = QColor();
                // The text as stored stands unless the decoding below succeeds and replaces it.
                m->text = text;
                if (isPlainField(field) || text.isEmpty())
                    continue;
                const TTabelCell c = DecodeTabelCell(text, v, true);
                if (c.decoded) {
                    m->text = c.text;
                    m->fill = c.color;
                }
            }
            b.showBand("MasterData1");
        }
    };
}

// An open result is enough to print: one without rows gives a sheet with the title and the header
// only.
void TTabelForm::bbPrintClick()
{
    if (!quTime->isOpen()) {
        ShowMessage("Сначала сформируйте отчет!");
        return;
    }
    // Each timesheet prints under its own name, then the view and the month.
    frxReport1->findMemo("meCapt")->text = windowTitle() + ". " + TabelViewName(view()) + " " + printedPeriod_;
    // Only the columns shown take room on the sheet.
    const int shown = int(shownColumns().size());
    // The data memos are shown or hidden here, before the build; onManualBuild does this for the
    // header memos only. Both count the same shownColumns, so header and rows stay in line.
    for (int i = 0; i < kMemos; ++i)
        frxReport1->findMemo("Memo" + QString::number(i))->visible = i < shown;
    TfmPreview* preview = EnsurePreviewForm();
    // The grid is not repainted while the report is prepared and previewed. The guard turns the
    // updates on again on every way out, an exception included.
    RzDBGrid1->setUpdatesEnabled(false);
    const auto restore = qScopeGuard([this] { RzDBGrid1->setUpdatesEnabled(true); });
    preview->ReportName = "Табель отработанного времени";
    preview->ShowReport(*frxReport1);
    preview->Prepared = true;
    preview->ShowModal();
}

void TTabelForm::bbFilterClick()
{
    paFilter->setVisible(!paFilter->isVisible());
    paFilter->setFixedHeight(paFilter->isVisible() ? TabelFilterHeight : 0);
}

void TTabelForm::BtnSetTabsClick() { RzDBGrid1->fitColumns(); }

void TTabelForm::bbCloseClick() { CloseMdiChild(this); }

// Brings the buttons up to date both when the window is shown and when it is activated. The event
// is then passed on, because QWidget has its own work to do with it.
bool TTabelForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        RunActivation(this, [this] { formActions->apply(); });
    return QWidget::event(e);
}

void TTabelForm::closeEvent(QCloseEvent* e)
{
    // Closing frees the window, and in the basic timesheet its own transaction too, so the data
    // set is closed while that transaction still exists.
    quTime->close();
    QWidget::closeEvent(e);
}

// The extended timesheet.

TfmTabel::TfmTabel(QWidget* parent)
    : TTabelForm("fmTabel", "Табель отработанного времени (расширенный)", "Сотрудники", parent)
{
    // The zones go into the column that the base class leaves for a window's own filters, and the
    // legend into body, the space below the grid.
    filterExtra->addWidget(new QLabel("Помещения:", paFilter));
    clbZone = new QListWidget(paFilter);
    clbZone->setObjectName("clbZone");
    clbZone->setMinimumWidth(180);
    filterExtra->addWidget(clbZone, 1);
    chbZone = new QCheckBox("Отметить/снять все", paFilter);
    chbZone->setObjectName("chbZone");
    filterExtra->addWidget(chbZone);
    connect(chbZone, &QCheckBox::clicked, this, [this] { chbZoneClick(); });

    // The legend of the colours under the grid.
    auto* legend = new QHBoxLayout;
    // Adds one coloured box and its text to the legend. Capturing by reference works because it is
    // called only within this constructor.
    const auto field = [&](const QColor& color, const QString& text) {
        auto* box = new QLabel(this);
        box->setFixedSize(24, 14);
        box->setAutoFillBackground(true);
        box->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(color.name()));
        legend->addWidget(box);
        legend->addWidget(new QLabel(text, this));
        legend->addSpacing(16);
    };
    field(TabelColorAbsent, "- недоработки (отсутствия)");
    field(TabelColorOutside, "- переработки");
    field(TabelColorDayOff, "- выходные");
    legend->addStretch();
    body->addLayout(legend);

    // Unlike the basic timesheet, this one reads through the shared trRead. The field names given
    // here have to be those the statement returns.
    finishCreate(DM->trRead, "ITOG", "USER_NAME", "DEP_NAME");
    GetZoneList();
}

TfmTabel::~TfmTabel()
{
    if (fmTabel == this)
        fmTabel = nullptr;
}

void TfmTabel::GetZoneList()
{
    FillZoneList(clbZone, lbZone);
}

void TfmTabel::chbZoneClick()
{
    TickAllZones(clbZone, chbZone->isChecked());
}

void TfmTabel::BtnSetTabsClick()
{
    // Every day column as wide as a date, the others to their contents.
    const int dayWidth = RzDBGrid1->fontMetrics().horizontalAdvance("00.00.0000");
    for (int i = 0; i < RzDBGrid1->columnCount(); ++i) {
        const QString f = RzDBGrid1->column(i).fieldName.toUpper();
        // ITOG and the two name columns do not begin with DAY, so they take their fitted width
        // plus 5 pixels.
        RzDBGrid1->setColumnWidth(i, f.startsWith("DAY") ? dayWidth : RzDBGrid1->fitWidth(i) + 5);
    }
}

QString TfmTabel::statement(int runId) const { return TabelSql(runId, month(), year()); }

// Both sets are stored under the run id and have to be in place before the statement is opened.
// The zone ids and the check list are passed together because they match by position.
void TfmTabel::fillWorkSets(int runId)
{
    FillUrvUsers(runId, tvUsers, chbUserAlf->isChecked());
    FillUrvZones(runId, lbZone, clbZone);
}

void TfmTabel::deleteWorkRows(int runId)
{
    // Passes true because this window has filled zones besides the users.
    DeleteUrvWorkSets(runId, true);
}

// A window that is still open is shown again with its filter and result. Closing frees it and
// clears fmTabel, so only then is a new one made.
void ShowTabelForm()
{
    if (!fmTabel)
        fmTabel = new TfmTabel;
    AddOperLog(olAction, "Просмотр табеля отработанного времени", WorkstationName);
    ShowAsMdiChild(fmTabel);
}
