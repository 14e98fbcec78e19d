/*
 * Shows the access rights rows of a data set in a grid and lets the operator edit them in place.
 * The data set holds plain flags; the delegate derives icons and captions from them while
 * painting, and a click goes the other way, from a cell through ToggleRightsCell back into the
 * flags. Schedule and start date are edited by two controls floated over the current cell, and
 * their choice is written to the shown rows of the same controller. Edits that touch many rows run
 * between beginBulk and endBulk, which detach and reattach the grid. Listeners learn of changes
 * through rowsEdited.
 */
#include "rightsgrid.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "fmDM.h"
#include "globalex.h"
#include "lookups.h"
#include "session.h"

#include <QApplication>

#include <algorithm>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using dbkit::DataSet;

// The tests run in order of precedence. In the zone-row layout, exec_id 0 and 255 (never and round
// the clock in fillShed) give an empty text even if a date is stored. Then a weekly reference
// gives a word instead of its date, and a null gives an empty text. So exec_id 255 with a date is
// blank in the zone-row layout but shows the date in the other one.
QString BeginExecText(const QVariant& beginExec, int execId, TRightsLayout layout)
{
    if (layout == TRightsLayout::ZoneRow && (execId == 0 || execId == 255))
        return {};
    if (IsWeeklyReference(beginExec))
        return "недельный";
    if (beginExec.isNull() || !beginExec.isValid())
        return {};
    return beginExec.toDateTime().date().toString("dd.MM.yyyy");
}

namespace {

// Paints every cell in its row's kind colour, the derived cells as icons,
// the zone caption and the "Начало" text.
class RightsDelegate : public DataGridDelegate {
public:
    RightsDelegate(TRightsGrid* owner, DataGrid* grid) : DataGridDelegate(grid), owner_(owner), grid_(grid) {}

    // Works on a copy of the option: colour and text are replaced first, the cell is drawn once by
    // the style, and the icon goes on top. The view's row is translated to a data set row first,
    // since the two need not be equal; a cell with no data set, row or field goes to the base
    // class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        DataSet* ds = owner_->dataSet();
        const int row = grid_->dataSetRow(index.row());
        const QString field = fieldOf(index);
        if (!ds || row < 0 || field.isEmpty()) {
            DataGridDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The owner's rowColor callback takes the place of the state_id colour when it is set. An
        // invalid colour leaves the background alone, and a selected cell keeps its selection
        // colour.
        const QColor kind =
            owner_->rowColor ? owner_->rowColor(row) : RightsRowColor(ds->value(row, "state_id").toInt());
        if (kind.isValid() && !(opt.state & QStyle::State_Selected))
            opt.backgroundBrush = kind;
        // The zone caption is a derived cell too, but it is drawn as text, so it is kept out of
        // the icon branch.
        const bool icon = IsRightsCellField(field) && field != "zone_name";
        TRightsCells cells;
        if (icon || field == "zone_name") {
            // The exception has to be caught here, because Qt does not support exceptions passing
            // through its event handling. The zone caption comes from the same calculation, so it
            // turns into "?" together with the icons of its row.
            try {
                cells = CalcRightsCells(owner_->valuesOf(row), owner_->layout());
            } catch (const dbkit::DbError&) {
                // A value beyond 0..255 shows as an error mark in place of the icon.
                opt.text = "?";
                drawCell(painter, opt);
                return;
            }
        }
        if (field == "zone_name")
            opt.text = cells.zone_name;
        else if (field == "begin_exec")
            opt.text = BeginExecText(ds->value(row, "begin_exec"), ds->value(row, "exec_id").toInt(), owner_->layout());
        // The raw flag would otherwise be printed beneath the icon.
        if (icon || field == "apb_flag")
            opt.text.clear();
        drawCell(painter, opt);
        // Measured after the text was replaced, so the width is that of what was drawn; an icon
        // cell reports 0.
        grid_->noteDrawnWidth(index.column(), opt.fontMetrics.horizontalAdvance(opt.text));
        QPixmap pm;
        // A derived value of 0 leaves the cell empty. For apb_flag only "E" and "B" have an icon,
        // and other values draw nothing.
        if (icon && RightsCellValue(cells, field).toString() != "0")
            pm = RightsIcon(field);
        else if (field == "apb_flag") {
            const QString apb = ds->value(row, "apb_flag").toString();
            if (apb == "E" || apb == "B")
                pm = RightsIcon(field, apb);
        }
        if (!pm.isNull()) {
            // Centres the icon: a 16 pixel icon in a cell 50 wide starting at x = 100 is drawn at
            // 100 + (50 - 16) / 2 = 117.
            const QRect r = opt.rect;
            painter->drawPixmap(r.x() + (r.width() - pm.width()) / 2, r.y() + (r.height() - pm.height()) / 2, pm);
        }
    }

private:
    // Draws the prepared option directly. QStyledItemDelegate::paint would run initStyleOption
    // again and lose the replaced text and background.
    void drawCell(QPainter* painter, const QStyleOptionViewItem& opt) const
    {
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

    TRightsGrid* owner_;
    DataGrid* grid_;
};

// The buttons made here must share one parent: that is what makes them exclusive, and view()
// relies on it.
QRadioButton* viewButton(QWidget* parent, QHBoxLayout* lay, const QString& name, const QString& text)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(name);
    lay->addWidget(b);
    return b;
}

} // namespace

// Builds the controls for one mode, fixed for the widget's life. cbProf and chbInd are created in
// Token mode alone, so the methods that use them test the mode or the pointer first. The order
// matters in places: a control is given its first state before its signal is connected, so the
// filter does not run on a half-built widget.
TRightsGrid::TRightsGrid(TRightsLayout layout, Mode mode, QWidget* parent)
    : QWidget(parent), layout_(layout), mode_(mode)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    panTop = new QWidget(this);
    auto* top = new QVBoxLayout(panTop);
    top->setContentsMargins(2, 2, 2, 2);
    if (mode == Mode::Token) {
        auto* profRow = new QHBoxLayout;
        profRow->addWidget(new QLabel("Выберите профиль доступа:", panTop));
        cbProf = new TComboValues(panTop);
        cbProf->setObjectName("cbProf");
        profRow->addWidget(cbProf, 1);
        chbInd = new QCheckBox("индивидуальные права доступа", panTop);
        chbInd->setObjectName("chbInd");
        profRow->addWidget(chbInd);
        top->addLayout(profRow);
        // activated is sent for the operator's own choice only, so clearProfileChoice can reset
        // the combo without loading a profile.
        ConnectGuarded(cbProf, qOverload<int>(&QComboBox::activated), this, [this] { cbProfChange(); });
    }
    auto* views = new QHBoxLayout;
    rbAccess = viewButton(panTop, views, "rbAccess", "права СКД");
    rbOhr = viewButton(panTop, views, "rbOhr", "права ОС");
    rbDop = viewButton(panTop, views, "rbDop", "доп. права");
    views->addStretch();
    // Checked before toggled is connected below; the filter it would start needs gridAccess, which
    // does not exist yet.
    rbAccess->setChecked(true);
    top->addLayout(views);
    lay->addWidget(panTop);

    gridAccess = new DataGrid(this);
    gridAccess->setObjectName("gridAccess");
    const bool zr = layout == TRightsLayout::ZoneRow;
    QList<GridColumn> cols{{"ctrl_name", "Контроллер", 120, true}, {"description", "Считыватель", 120, true}};
    if (mode == Mode::Browse) {
        panTop->hide();
        cols.append({"r1", "Доступ", 50, true});
        cols.append({"r2", "Охрана", 50, true});
        cols.append({"r3", "Снятие с охр", 50, true});
        cols.append({"mask_name", "Временные зоны", 120, true});
        cols.append({"apb_flag", "Двойной проход", 60, true});
    } else {
    // With a row for each zone, the zone is one caption column; in the other layout a row carries
    // all its zones, in the columns z1 to z8.
    if (zr)
        cols.append({"zone_name", "Зона", 60, false});
    cols.append({"r1", "Доступ", 50, true});
    cols.append({"r2", "Охрана", 50, false});
    cols.append({"r3", "Снятие с охр", 50, false});
    cols.append({"apb_flag", "Двойной проход", 60, true});
    if (!zr)
        for (int z = 1; z <= 8; ++z)
            cols.append({"z" + QString::number(z), "Зона" + QString::number(z), 44, false});
    cols.append({"r4", "Блок.", 44, !zr});
    cols.append({"r5", "Св. проход", 50, !zr});
    cols.append({"mask_name", "График", 120, true});
    cols.append({"begin_exec", "Начало", 80, true});
    }
    // The narrow flag columns carry long titles: each starts wide enough to
    // show its title whole.
    const QFontMetrics titles = gridAccess->horizontalHeader()->fontMetrics();
    // The wider of the two wins: a caption of 90 pixels turns a width of 50 into 102, while one of
    // 60 leaves a width of 120 as it is.
    for (GridColumn& c : cols)
        c.width = std::max(c.width, titles.horizontalAdvance(c.caption) + 12);
    gridAccess->setColumns(cols);
    // The view does not take ownership of a delegate; it is freed because the grid is its parent.
    gridAccess->setItemDelegate(new RightsDelegate(this, gridAccess));
    lay->addWidget(gridAccess, 1);

    panGr = new QWidget(this);
    auto* gr = new QHBoxLayout(panGr);
    gr->setContentsMargins(2, 2, 2, 2);
    gr->addWidget(new QLabel("Контроллеры:", panGr));
    cbGr = new TComboValues(panGr);
    cbGr->setObjectName("cbGr");
    gr->addWidget(cbGr, 1);
    lay->addWidget(panGr);
    panGr->setVisible(mode == Mode::Profile || mode == Mode::Token);
    // Filled before the combo's signal is connected further down, so filling it does not start the
    // filter.
    if (mode == Mode::Token)
        FillCtrlGroupCombo(cbGr, 0);

    // Both editors are children of the viewport, so the cell rectangle from visualRect serves as
    // their geometry without conversion, and they are clipped with the cells.
    cbShed = new TComboValues(gridAccess->viewport());
    cbShed->setObjectName("cbShed");
    cbShed->hide();
    cbBeginExec = new QDateEdit(gridAccess->viewport());
    cbBeginExec->setObjectName("cbBeginExec");
    cbBeginExec->setCalendarPopup(true);
    cbBeginExec->setDisplayFormat("dd.MM.yyyy");
    cbBeginExec->hide();
    // activated again: fillShed and hideEditors change the index from code, and that must not
    // write a schedule into the rows.
    connect(cbShed, qOverload<int>(&QComboBox::activated), this, [this](int item) { chooseShed(item); });
    // A date is chosen by a pick in the calendar, or by a typed date that
    // differs from the one laid over the cell once the editor is left.
    // Opening the calendar takes the focus from the editor, which is no
    // choice at all.
    connect(cbBeginExec->calendarWidget(), &QCalendarWidget::clicked, this, [this](const QDate& date) {
        if (cbBeginExec->isVisible())
            chooseBeginExec(date);
    });
    connect(cbBeginExec, &QDateEdit::editingFinished, this, [this] {
        if (cbBeginExec->isVisible() && !cbBeginExec->calendarWidget()->isVisible()
            && cbBeginExec->date() != beginExecShown_)
            chooseBeginExec(cbBeginExec->date());
    });

    // Switching the view toggles two buttons, one off and one on; reacting to the one switched on
    // runs the filter once.
    for (QRadioButton* b : {rbAccess, rbOhr, rbDop})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ApplyRightsFilter();
        });
    // Here a change of index made from code counts as well, so the rows follow the group however
    // it was set.
    connect(cbGr, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyRightsFilter(); });
    ConnectGuarded(gridAccess, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() < gridAccess->columnCount())
            clickCell(gridAccess->dataSetRow(index.row()), gridAccess->column(index.column()).fieldName);
    });
    // The floating editors stay over their cell only while it stands still.
    connect(gridAccess->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditors(); });
    connect(gridAccess->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditors(); });
}

TRightsGrid::~TRightsGrid() = default;

// The data set stays the caller's: it is not deleted here and must live as long as the grid shows
// it. ds_ is set first because the delegate and the filter read it, and bindGrid comes after the
// grid has its data set because it connects to the model present at that moment.
void TRightsGrid::setDataSet(DataSet* ds)
{
    ds_ = ds;
    gridAccess->setDataSet(ds);
    bindGrid();
    ApplyRightsFilter();
    reportOutOfRange();
}

// Looks for the first flag outside 0..255 and names its controller, reader, field and value: 255
// passes, 256 or -1 is reported. A null reads as 0 and passes.
void TRightsGrid::reportOutOfRange()
{
    if (!ds_)
        return;
    for (int r = 0; r < ds_->rowCount(); ++r) {
        for (const char* f : {"access_flag", "ohr_flag"}) {
            const int v = ds_->value(r, f).toInt();
            if (v >= 0 && v <= 255)
                continue;
            ShowMessage(QString("Недопустимое значение прав доступа (%1, %2): %3 = %4; допустимы значения от 0 до 255")
                            .arg(ds_->value(r, "ctrl_name").toString(), ds_->value(r, "description").toString(),
                                 QString(f), QString::number(v)),
                        MessageKind::Error);
            return; // once per reading: the cells show "?"
        }
    }
}

void TRightsGrid::bindGrid()
{
    if (!gridAccess->model())
        return;
    // Hidden rows are forgotten whenever the rows are read again.
    connect(gridAccess->model(), &QAbstractItemModel::modelReset, this, [this] {
        // The filter has to run after each reset, but the range message is held back while a bulk
        // edit is open.
        ApplyRightsFilter();
        if (!bulk_)
            reportOutOfRange();
    });
    ConnectGuarded(gridAccess->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex& current) {
                       const QString field = current.isValid() && current.column() < gridAccess->columnCount()
                                                 ? gridAccess->column(current.column()).fieldName
                                                 : QString();
                       // Moving to another column removes the editor of the old one; a move within
                       // the same column is left to focusCell, which lays the editor over the new
                       // cell.
                       if (field != focusField_)
                           hideEditors();
                       focusCell(field);
                   });
}

// Calls nest through a counter, and the outermost one takes the data set off the grid, so that
// writing many rows does not make it react to each value. ds_ itself stays set, so the loops and
// rowShown keep working. Each call needs its endBulk, or the grid stays empty.
void TRightsGrid::beginBulk()
{
    if (bulk_++ == 0)
        gridAccess->setDataSet(nullptr);
}

// Only the call that brings the counter to 0 reattaches: after begin, begin, end, end it is the
// second end. One without a matching beginBulk is ignored. Signals and hidden rows belong to the
// view's current state, so they are set up again after the data set is back.
void TRightsGrid::endBulk()
{
    if (bulk_ == 0 || --bulk_ > 0)
        return;
    gridAccess->setDataSet(ds_);
    bindGrid();
    ApplyRightsFilter();
}

TRightsView TRightsGrid::view() const
{
    if (rbOhr->isChecked())
        return TRightsView::Ohr;
    if (rbDop->isChecked())
        return TRightsView::Dop;
    return TRightsView::Access;
}

// Goes through the radio button so that its toggled signal runs the filter; asking for the view
// already shown emits nothing and changes nothing.
void TRightsGrid::setView(TRightsView v)
{
    (v == TRightsView::Ohr ? rbOhr : v == TRightsView::Dop ? rbDop : rbAccess)->setChecked(true);
}

// 0 stands for no restriction by group; it is also the result for an empty combo, whose index is
// -1.
int TRightsGrid::groupId() const
{
    // The first row of the combo is "no group".
    return cbGr->currentIndex() > 0 ? cbGr->currentId() : 0;
}

// Decides from the data set and the controls, not from the grid's hidden rows, so it gives the
// right answer while a bulk edit has the grid detached. The filter and the edits of many rows
// share it: a row the operator can't see is not changed by a schedule or date choice. In the
// layout without zone rows a row has no zone number, and 1 is passed for it.
bool TRightsGrid::rowShown(int row) const
{
    if (!ds_ || row < 0 || row >= ds_->rowCount())
        return false;
    if (mode_ == Mode::Browse)
        return true;
    const int zone = layout_ == TRightsLayout::ZoneRow ? ds_->value(row, "zone_num").toInt() : 1;
    return RightsRowShown(view(), layout_, ds_->value(row, "state_id").toInt(), zone,
                          ds_->value(row, "ctrl_gr").toString(), groupId());
}

// Copies the row's flags into a plain value that can be changed and compared without touching the
// data set. It checks nothing: the caller must have a data set and a valid row. zone_num is filled
// in for the zone-row layout only.
TRightsValues TRightsGrid::valuesOf(int row) const
{
    TRightsValues v;
    v.state_id = ds_->value(row, "state_id").toInt();
    v.access_flag = ds_->value(row, "access_flag").toInt();
    v.ohr_flag = ds_->value(row, "ohr_flag").toInt();
    v.apb_flag = ds_->value(row, "apb_flag").toString();
    if (layout_ == TRightsLayout::ZoneRow)
        v.zone_num = ds_->value(row, "zone_num").toInt();
    return v;
}

// Applies the view to the columns first, then to the rows. The columns are set even with no data
// set, so an empty grid already has the right headings.
void TRightsGrid::ApplyRightsFilter()
{
    hideEditors();
    // The browser's grid shows every row in its own fixed columns.
    if (mode_ == Mode::Browse)
        return;
    const TViewColumns cols = RightsViewColumns(view(), layout_);
    for (const QString& f : cols.shown)
        gridAccess->setFieldVisible(f, true);
    for (const QString& f : cols.hidden)
        gridAccess->setFieldVisible(f, false);
    if (!ds_ || !gridAccess->model())
        return;
    const int rows = gridAccess->model()->rowCount();
    // Updates are held back so that hiding the rows one by one ends in a single repaint.
    gridAccess->setUpdatesEnabled(false);
    for (int r = 0; r < rows; ++r)
        gridAccess->setRowHidden(r, !rowShown(gridAccess->dataSetRow(r)));
    gridAccess->setUpdatesEnabled(true);
    // The cursor moves off a row the view no longer shows.
    if (!rowShown(ds_->currentRow()))
        for (int r = 0; r < rows; ++r)
            if (!gridAccess->isRowHidden(r)) {
                ds_->setCurrentRow(gridAccess->dataSetRow(r));
                break;
            }
}

// A token's rights follow its profile until individual rights are ticked; a profile's own grid is
// open to editing throughout.
bool TRightsGrid::editable() const
{
    if (mode_ == Mode::Profile)
        return true;
    return mode_ == Mode::Token && chbInd->isChecked();
}

int TRightsGrid::currentRow() const { return ds_ ? ds_->currentRow() : -1; }

// Called when an edit makes the rights differ from the profile picked in the combo. Index 0 and
// the empty choice are left alone.
void TRightsGrid::clearProfileChoice()
{
    if (cbProf && cbProf->currentIndex() > 0)
        cbProf->setCurrentIndex(-1);
}

// Writes only the flags that differ, so an untouched field is not set again, but stamps the
// operator in any case. Call it only for a real change, with before read from the same row.
void TRightsGrid::postRow(int row, const TRightsValues& before, const TRightsValues& after)
{
    if (after.access_flag != before.access_flag)
        ds_->setValue(row, "access_flag", after.access_flag);
    if (after.ohr_flag != before.ohr_flag)
        ds_->setValue(row, "ohr_flag", after.ohr_flag);
    if (after.apb_flag != before.apb_flag)
        ds_->setValue(row, "apb_flag", after.apb_flag);
    ds_->setValue(row, "oper_id", CurOperId);
}

// Turns a click into a change of rights: the flags are copied, ToggleRightsCell works on the copy,
// and the difference is posted. In Token mode the row may then get the employee's shift.
// rowsEdited is sent once at the end, and only if something was written.
void TRightsGrid::clickCell(int row, const QString& fieldName)
{
    const QString field = fieldName.toLower();
    if (mode_ == Mode::ReadOnly || mode_ == Mode::Browse || !ds_ || row < 0 || row >= ds_->rowCount())
        return;
    // These two cells have floating editors, opened by focusCell when the cell becomes current.
    if (field == "mask_name" || field == "begin_exec")
        return;
    // A token that follows its profile is not changed silently: the zone-row layout asks and, on
    // yes, ticks individual rights and goes on with the same click; the other layout ignores the
    // click.
    if (mode_ == Mode::Token && !chbInd->isChecked()) {
        if (layout_ == TRightsLayout::ZoneColumn)
            return;
        if (!AskYesNo("Жетон имеет профиль доступа. Установить индивидуальные права?"))
            return;
        chbInd->setChecked(true);
    }
    // The name and zone columns hold no right to toggle.
    if (!(IsRightsCellField(field) || field == "apb_flag") || field == "zone_name")
        return;
    const TRightsValues before = valuesOf(row);
    TRightsValues after = before;
    if (!ToggleRightsCell(after, field, layout_))
        return;
    if (field == "apb_flag")
        clearProfileChoice();
    // A toggle that adds nothing still gives the row its default shift
    // schedule and the editor its status below; only a changed row is posted.
    bool changed = after != before;
    if (changed)
        postRow(row, before, after);
    const int kind = after.state_id;
    // The shift is a default, not an override: it is taken only for state_id 2 and up, while
    // exec_id is 0 and the row has some right after the click. A row with exec_id 255 keeps it.
    // The callback is asked last, once these conditions hold.
    if (mode_ == Mode::Token && loadUserShift && kind >= 2 && ds_->value(row, "exec_id").toInt() == 0 &&
        AnyRightSet(after, layout_)) {
        const TShift s = loadUserShift();
        ds_->setValue(row, "exec_id", s.exec_id);
        ds_->setValue(row, "begin_exec", s.begin_exec);
        ds_->setValue(row, "mask_name", s.name);
        // postRow has already stamped the operator if a flag changed.
        if (!changed)
            ds_->setValue(row, "oper_id", CurOperId);
        changed = true;
    }
    const TRightsCells c = CalcRightsCells(after, layout_);
    // Tests what the row holds after the click, not what the click added, so it also fires when
    // the right was there before.
    if (mode_ == Mode::Token && armRightGiven && (c.r[1] == 1 || c.r[2] == 1))
        armRightGiven();
    // The icons are derived from the flags and have no stored value of their own; one changed flag
    // can alter several cells, so the visible area is painted again.
    gridAccess->viewport()->update();
    if (changed)
        emit rowsEdited();
}

// Puts both editors away without writing anything. The emptied focusField_ records that no cell
// has an editor.
void TRightsGrid::hideEditors()
{
    cbShed->hide();
    cbShed->setCurrentIndex(-1);
    cbBeginExec->hide();
    focusField_.clear();
}

// Offers the two fixed choices followed by those from the database: for state_id 0 the schedules
// of the row's controller, otherwise the work schedules by name. names and values run in parallel,
// so the item at a position has the value at the same position. The stored value is then selected,
// from schedule_flag or exec_id to match the list.
void TRightsGrid::fillShed(int row)
{
    const int kind = ds_->value(row, "state_id").toInt();
    QStringList names{"никогда", "круглосуточно"};
    QStringList values{"0", "255"};
    // This query object is shared with other code, so it is closed before its SQL is replaced and
    // again after reading. Do not call this from a loop that is still reading from it.
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.setSql(kind == 0 ? ScheduleChoicesSql(ds_->value(row, "ctrl_id").toInt())
                       : QString("select exec_id, name from workmask order by 2"));
    for (q.open(); !q.eof(); q.next()) {
        names << q.value(kind == 0 ? "mask_name" : "name").toString();
        values << q.value(kind == 0 ? "schedule_flag" : "exec_id").toString();
    }
    q.close();
    cbShed->clearValues();
    cbShed->addValues(names, values);
    const int current = ds_->value(row, kind == 0 ? "schedule_flag" : "exec_id").toInt();
    cbShed->selectValue(QString::number(current));
}

// Lays the right editor over the current cell if that cell has one and may be edited. It only
// places and fills the editor; the rows are written by chooseShed and chooseBeginExec.
void TRightsGrid::focusCell(const QString& fieldName)
{
    const QString field = fieldName.toLower();
    const int row = currentRow();
    if (mode_ == Mode::ReadOnly || mode_ == Mode::Browse || !editable() || row < 0)
        return;
    if (field != "mask_name" && field != "begin_exec")
        return;
    const int col = gridAccess->findField(field);
    const int gridRow = gridAccess->currentGridRow();
    if (col < 0 || gridRow < 0)
        return;
    const QRect cell = gridAccess->visualRect(gridAccess->model()->index(gridRow, col));
    const int kind = ds_->value(row, "state_id").toInt();
    focusField_ = field;
    if (field == "mask_name") {
        fillShed(row);
        // A low grid row would cut the control, so it gets at least its own preferred height: with
        // a cell 20 pixels high and a hint of 24 it is 24 high and overlaps the row below.
        cbShed->setGeometry(cell.x(), cell.y(), cell.width() + 2, std::max(cell.height(), cbShed->sizeHint().height()));
        cbShed->show();
        cbShed->raise();
        return;
    }
    if (kind < 1 || kind > 4)
        return;
    const int exec = ds_->value(row, "exec_id").toInt();
    const bool zr = layout_ == TRightsLayout::ZoneRow;
    // BeginExecText leaves the cell empty for these two values, so there is no start date to edit.
    if (zr && (exec == 0 || exec == 255))
        return;
    const QVariant begin = ds_->value(row, "begin_exec");
    // Filling the editor is not a choice, so its signals are blocked until the method ends.
    const QSignalBlocker block(cbBeginExec);
    // A weekly reference is shown as a word, not as a date, so the editor starts from today
    // instead, as it does for a null.
    if (zr && IsWeeklyReference(begin))
        cbBeginExec->setDate(QDate::currentDate());
    else
        cbBeginExec->setDate(begin.isNull() ? QDate::currentDate() : begin.toDateTime().date());
    // Read back from the editor, so it is the date really shown; leaving the editor with this same
    // date writes nothing.
    beginExecShown_ = cbBeginExec->date();
    cbBeginExec->setGeometry(cell.x(), cell.y(), cell.width() + 2,
                             std::max(cell.height(), cbBeginExec->sizeHint().height()));
    cbBeginExec->show();
    cbBeginExec->raise();
}

// Writes the chosen schedule to the shown rows of the current row's controller: if it has four
// rows and the view hides one, three change. The value goes into both exec_id and schedule_flag,
// so either kind of row finds it in the field it reads.
void TRightsGrid::chooseShed(int item)
{
    const int row = currentRow();
    if (!ds_ || row < 0 || item < 0 || item >= cbShed->count())
        return;
    const QVariant ctrl = ds_->value(row, "ctrl_id");
    const QString name = cbShed->itemText(item);
    const int value = cbShed->value(item).toInt();
    beginBulk();
    for (int r = 0; r < ds_->rowCount(); ++r) {
        if (ds_->value(r, "ctrl_id") != ctrl || !rowShown(r))
            continue;
        ds_->setValue(r, "mask_name", name);
        ds_->setValue(r, "exec_id", value);
        ds_->setValue(r, "schedule_flag", value);
        ds_->setValue(r, "oper_id", CurOperId);
    }
    clearProfileChoice();
    // Put back before the grid is attached again, so the operator stays on the row where the
    // choice was made.
    ds_->setCurrentRow(row);
    endBulk();
    emit rowsEdited();
}

// Like chooseShed, one choice covers the controller's shown rows; the date is stored with the time
// 00:00. The state_id test is made again on the current row, since the date can arrive from the
// calendar after the editor was laid out.
void TRightsGrid::chooseBeginExec(const QDate& date)
{
    const int row = currentRow();
    if (!ds_ || row < 0)
        return;
    const int kind = ds_->value(row, "state_id").toInt();
    if (kind < 1 || kind > 4)
        return;
    const QVariant ctrl = ds_->value(row, "ctrl_id");
    beginBulk();
    for (int r = 0; r < ds_->rowCount(); ++r) {
        if (ds_->value(r, "ctrl_id") != ctrl || !rowShown(r))
            continue;
        ds_->setValue(r, "begin_exec", QDateTime(date, QTime(0, 0)));
        ds_->setValue(r, "oper_id", CurOperId);
    }
    clearProfileChoice();
    ds_->setCurrentRow(row);
    endBulk();
    cbBeginExec->hide();
    emit rowsEdited();
}

// Fills the grid from the profile the operator picked; an empty or "0" choice means no profile and
// leaves the rights as they are. rowShown is handed over as the test for rows, so the result
// depends on the view and group set at that moment.
void TRightsGrid::cbProfChange()
{
    if (!cbProf || !ds_)
        return;
    const QString v = cbProf->currentValue();
    if (v.isEmpty() || v == "0" || (layout_ == TRightsLayout::ZoneRow && !ds_->isOpen()))
        return;
    beginBulk();
    CopyProfileIntoRights(*ds_, layout_, v.toInt(), [this](int row) { return rowShown(row); });
    // The rights now come from the profile, so individual rights are unticked, which also closes
    // the grid to direct editing.
    chbInd->setChecked(false);
    endBulk();
    emit rowsEdited();
}
