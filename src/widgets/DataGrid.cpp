/*
 * Shows a dataset in a table through two layers: a model that offers the chosen fields as columns,
 * and a proxy that sorts rows by any fields of the dataset. The column list is the master copy of
 * order, width and visibility; the header is set from it, and what the user drags is written back
 * to it. The current row is kept the same in grid and dataset both ways, with rows translated
 * through the proxy. Two flags, one for header changes and one for row changes, keep each side
 * from answering its own echo.
 */
#include "DataGrid.h"

#include "DataSet.h"
#include "DataSetModel.h"

#include <QCollator>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

// Sorts the rows of the grid's dataset by field values, whatever columns the
// grid shows (the attendance grids sort by fields they do not show).
class GridSortProxy : public QSortFilterProxyModel {
public:
    explicit GridSortProxy(QObject* parent) : QSortFilterProxyModel(parent), collator_(collationLocale())
    {
        collator_.setCaseSensitivity(Qt::CaseSensitive);
    }

    // The positions of the key fields belong to one dataset, so they are looked up again at the
    // next comparison.
    void setDataSet(dbkit::DataSet* ds)
    {
        ds_ = ds;
        fieldsResolved_ = false;
    }

    void setKeys(const QList<GridSortKey>& keys)
    {
        keys_ = keys;
        fieldsResolved_ = false;
        if (keys_.isEmpty()) {
            // Back to the order in which the rows were fetched.
            sort(-1);
            return;
        }
        // Asking for a sort by the same column and order as before does nothing in Qt, so new keys
        // would have no effect without dropping the old order first.
        invalidate();
        // Column 0 only stands in here: the comparison uses the rows alone. The order stays
        // ascending because each key applies its own direction.
        sort(0, Qt::AscendingOrder);
    }
    const QList<GridSortKey>& keys() const { return keys_; }
    void fieldsChanged() { fieldsResolved_ = false; }

protected:
    // The first key that tells two rows apart decides. Rows equal in all keys return false both
    // ways round, as a sort comparison must.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        if (!ds_)
            return false;
        resolveFields();
        for (size_t k = 0; k < fieldIndex_.size(); ++k) {
            const int col = fieldIndex_[k];
            const int shown = shownColumn_[k];
            // A key found neither in the dataset nor among the shown fields is passed over, and
            // the next one decides.
            if (col < 0 && shown < 0)
                continue;
            // A field the grid makes from the row (a name looked up by an id
            // the row holds) sorts by the text it shows.
            int c = col >= 0 ? compare(ds_->value(left.row(), col), ds_->value(right.row(), col))
                             : compare(sourceModel()->index(left.row(), shown).data(),
                                       sourceModel()->index(right.row(), shown).data());
            // For a descending key, 2 against 5 compares as -1 and turns into 1, so 5 comes first.
            // Nulls turn round too and end up last.
            if (keys_[int(k)].order == Qt::DescendingOrder)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    }

private:
    // The system's collation; a bare C locale compares code points, which
    // puts Ё before А, so the names are then sorted in Russian.
    static QLocale collationLocale()
    {
        const QLocale system = QLocale::system();
        return system.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia) : system;
    }

    // Done once per change of keys or fields, not per comparison; the results are mutable because
    // the comparison is const. Both lists stay parallel to the keys, with -1 for not found. The
    // caller must have checked that the dataset is there.
    void resolveFields() const
    {
        if (fieldsResolved_)
            return;
        fieldIndex_.clear();
        shownColumn_.clear();
        const auto* model = qobject_cast<const dbkit::DataSetModel*>(sourceModel());
        const QStringList shown = model ? model->fields() : QStringList();
        for (const GridSortKey& key : keys_) {
            const int col = ds_->indexOf(key.field);
            fieldIndex_.push_back(col);
            int at = -1;
            // The shown fields are searched only when the dataset lacks the field; the loop's own
            // conditions stop it at the first match.
            for (int i = 0; col < 0 && at < 0 && i < shown.size(); ++i)
                if (shown[i].compare(key.field, Qt::CaseInsensitive) == 0)
                    at = i;
            shownColumn_.push_back(at);
        }
        fieldsResolved_ = true;
    }

    // Returns -1, 0 or 1. A null comes before any value and two nulls are equal; two strings go by
    // the collation, and values Qt cannot order count as equal.
    int compare(const QVariant& a, const QVariant& b) const
    {
        const bool an = a.isNull(), bn = b.isNull();
        if (an || bn)
            return an == bn ? 0 : (an ? -1 : 1);
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
            return collator_.compare(a.toString(), b.toString());
        const QPartialOrdering o = QVariant::compare(a, b);
        if (o == QPartialOrdering::Less)
            return -1;
        if (o == QPartialOrdering::Greater)
            return 1;
        return 0;
    }

    // Turns null by itself when the dataset is destroyed, after which the comparison calls all
    // rows equal.
    QPointer<dbkit::DataSet> ds_;
    QList<GridSortKey> keys_;
    QCollator collator_;
    mutable std::vector<int> fieldIndex_;
    mutable std::vector<int> shownColumn_;
    mutable bool fieldsResolved_ = false;
};

DataGridDelegate::DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void DataGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    QString text;
    // The field's function gets the raw edit value, not the shown text; where the field has none,
    // the model's text stays.
    if (grid_->fieldText(index.column(), index.data(Qt::EditRole), &text))
        option->text = text;
}

void DataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The base class fills in its own copy of the option, so the text is worked out again here to
    // measure what was drawn. Only painted cells are measured, so rows never scrolled into view do
    // not count towards the fit.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    grid_->noteDrawnWidth(index.column(), opt.fontMetrics.horizontalAdvance(opt.text));
}

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new DataGridDelegate(this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);

    // A click on a title sorts nothing by itself; it only calls the handler, if one is set.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (titleClick_)
            titleClick_(this, section);
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Hiding a section reports a size of 0, which would wipe out the stored width. Widths set
        // from the list itself are left out by the applying_ flag.
        if (applying_ || section >= columnCount() || size <= 0 || horizontalHeader()->isSectionHidden(section))
            return;
        columns_[section].width = size;
        emit columnsChanged();
    });
    // The column order is the list's order: a dragged title reorders the
    // list, and the header goes back to showing sections in model order.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (applying_)
            return;
        // Moving the section back sends this same signal again, and the flag stops that second
        // round. For a title dragged from 0 to 2, the header goes from 2 back to 0, then the list
        // moves entry 0 to 2.
        applying_ = true;
        horizontalHeader()->moveSection(to, from);
        applying_ = false;
        moveColumn(from, to);
    });
}

DataGrid::~DataGrid() = default;

// May be called again with another dataset or with null, which leaves the grid empty but keeps its
// columns.
void DataGrid::setDataSet(dbkit::DataSet* ds)
{
    if (ds_ == ds)
        return;
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    // The view lets go of the proxy before it is deleted, and the proxy goes before the model it
    // reads from.
    setModel(nullptr);
    delete proxy_;
    delete model_;
    proxy_ = nullptr;
    model_ = nullptr;
    ds_ = ds;
    if (!ds)
        return;

    // Columns must be in the list before applyColumns below, which gives the new model its fields.
    adoptDataSetColumns();
    model_ = new dbkit::DataSetModel(ds, this);
    proxy_ = new GridSortProxy(this);
    proxy_->setDataSet(ds);
    proxy_->setSourceModel(model_);
    setModel(proxy_);
    applyColumns();

    connect(ds, &dbkit::DataSet::reset, this, &DataGrid::onDataSetReset);
    connect(ds, &dbkit::DataSet::currentRowChanged, this, &DataGrid::syncFromDataSet);
    // The list's widths and hidden flags are put on the header again after a reset, and then the
    // current row is found anew.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] {
        applyHeader();
        syncFromDataSet();
    });
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &DataGrid::syncFromDataSet);
    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (syncing_ || !ds_ || !current.isValid())
            return;
        // The dataset counts rows in fetched order, the grid in sorted order.
        const int row = proxy_->mapToSource(current).row();
        if (row != ds_->currentRow()) {
            // Ends however the data set's followers end (a detail that
            // cannot be read): the grid follows the next row chosen.
            const QScopedValueRollback<bool> sync(syncing_, true);
            ds_->setCurrentRow(row);
        }
    });
    syncFromDataSet();
}

dbkit::DataSet* DataGrid::dataSet() const
{
    return ds_;
}

// Gives a grid without columns one per dataset column, named by the field, 64 wide and visible. A
// dataset that has no columns yet changes nothing, and its next reset tries again.
void DataGrid::adoptDataSetColumns()
{
    if (!columns_.isEmpty() || !ds_ || ds_->columnCount() == 0)
        return;
    QList<GridColumn> cols;
    for (int c = 0; c < ds_->columnCount(); ++c)
        cols.append({ds_->columnName(c), ds_->columnName(c), 64, true});
    columns_ = cols;
    design_ = cols;
    measureTitles();
}

void DataGrid::onDataSetReset()
{
    if (columns_.isEmpty()) {
        adoptDataSetColumns();
        applyColumns();
    }
    // After a reset a field may stand at another position, so the sort keys must be looked up
    // again.
    if (proxy_)
        proxy_->fieldsChanged();
    measureTitles();
}

// Replaces both the current columns and the design they started from, without emitting
// columnsChanged. setLayoutColumns changes only the current ones and does emit it.
void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    columns_ = columns;
    design_ = columns;
    measureTitles();
    applyColumns();
}

void DataGrid::setLayoutColumns(const QList<GridColumn>& columns)
{
    if (columns == columns_)
        return;
    columns_ = columns;
    applyColumns();
    emit columnsChanged();
}

void DataGrid::addColumn(const QString& fieldName, const QString& caption, int width)
{
    // The list starts from the current columns, so widths and visibility changed so far become
    // part of the design too.
    QList<GridColumn> cols = columns_;
    cols.append({fieldName, caption, width, true});
    setColumns(cols);
}

void DataGrid::setColumn(int i, const GridColumn& column)
{
    if (i < 0 || i >= columnCount() || columns_[i] == column)
        return;
    // Only a new field or caption concerns the model; a change of width or visibility needs just
    // the header.
    const bool rebind = columns_[i].fieldName != column.fieldName || columns_[i].caption != column.caption;
    columns_[i] = column;
    if (rebind)
        applyColumns();
    else
        applyHeader();
    emit columnsChanged();
}

// Works on a copy and hands it to setColumn, which compares it with the old column: setting a
// value already there emits no signal.
template <typename Change>
void DataGrid::changeColumn(int i, Change change)
{
    if (i < 0 || i >= columnCount())
        return;
    GridColumn c = columns_[i];
    change(c);
    setColumn(i, c);
}

void DataGrid::setColumnVisible(int i, bool visible)
{
    changeColumn(i, [visible](GridColumn& c) { c.visible = visible; });
}

void DataGrid::setColumnWidth(int i, int width)
{
    changeColumn(i, [width](GridColumn& c) { c.width = width; });
}

void DataGrid::setColumnCaption(int i, const QString& caption)
{
    changeColumn(i, [&caption](GridColumn& c) { c.caption = caption; });
}

void DataGrid::setColumnFieldName(int i, const QString& fieldName)
{
    changeColumn(i, [&fieldName](GridColumn& c) { c.fieldName = fieldName; });
}

// Takes the first match whatever the case of the letters, or -1; hidden columns are found too.
int DataGrid::findField(const QString& fieldName) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (columns_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool DataGrid::setFieldVisible(const QString& fieldName, bool visible)
{
    const int i = findField(fieldName);
    if (i < 0)
        return false;
    setColumnVisible(i, visible);
    return true;
}

void DataGrid::moveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= columnCount() || to >= columnCount())
        return;
    columns_.move(from, to);
    // The measured widths move with their columns: from 0 to 2, [10, 20, 30] loses the 10 and gets
    // it back at the end, [20, 30, 10], just as the list does.
    if (size_t(std::max(from, to)) < fit_.size()) {
        const int w = fit_[size_t(from)];
        fit_.erase(fit_.begin() + from);
        fit_.insert(fit_.begin() + to, w);
    }
    applyColumns();
    emit columnsChanged();
}

// Measured widths stay with their positions and new columns start at 0. Without a model the
// columns just wait in the list until a dataset is set.
void DataGrid::applyColumns()
{
    fit_.resize(size_t(columnCount()), 0);
    if (!model_)
        return;
    QStringList fields, captions;
    for (const GridColumn& c : columns_) {
        fields << c.fieldName;
        captions << c.caption;
    }
    model_->setFields(fields, captions);
    if (proxy_)
        proxy_->fieldsChanged();
    applyHeader();
}

void DataGrid::applyHeader()
{
    if (!model_)
        return;
    // Without the flag, each resize below would come back through sectionResized as if the user
    // had done it.
    applying_ = true;
    QHeaderView* h = horizontalHeader();
    // Bound by the header's count as well, since it may have fewer sections than the list has
    // columns.
    for (int i = 0; i < columnCount() && i < h->count(); ++i) {
        h->setSectionHidden(i, !columns_[i].visible);
        // A hidden column is not resized; its width waits in the list until it is shown.
        if (columns_[i].visible)
            h->resizeSection(i, columns_[i].width);
    }
    applying_ = false;
}

// Keys set before there is a dataset are dropped, and a new dataset starts unsorted, as the keys
// live in its proxy.
void DataGrid::setSortKeys(const QList<GridSortKey>& keys)
{
    if (!proxy_)
        return;
    // A sort orders the whole list: rows not read yet are read first.
    if (!keys.isEmpty() && ds_)
        ds_->fetchAll();
    proxy_->setKeys(keys);
    // The header has one arrow, so it is shown only for a single key whose field is in the column
    // list.
    const bool single = keys.size() == 1 && findField(keys[0].field) >= 0;
    horizontalHeader()->setSortIndicatorShown(single);
    if (single)
        horizontalHeader()->setSortIndicator(findField(keys[0].field), keys[0].order);
}

QList<GridSortKey> DataGrid::sortKeys() const
{
    return proxy_ ? proxy_->keys() : QList<GridSortKey>();
}

// The dataset leads: the grid goes to its current row, or to none when that row is not in the
// model. The flag keeps the selection handler from sending the move back.
void DataGrid::syncFromDataSet()
{
    if (syncing_ || !ds_ || !proxy_)
        return;
    const int row = ds_->currentRow();
    const QModelIndex src = model_->index(row, 0);
    const QModelIndex at = src.isValid() ? proxy_->mapFromSource(src) : QModelIndex();
    if (currentIndex().row() == at.row() && at.isValid())
        return;
    const QScopedValueRollback<bool> sync(syncing_, true);
    if (at.isValid()) {
        // The cell stays in its column when the row changes, within the columns there are now.
        const int col = std::max(currentIndex().column(), 0);
        setCurrentIndex(proxy_->index(at.row(), std::min(col, proxy_->columnCount() - 1)));
    } else {
        selectionModel()->clearCurrentIndex();
    }
}

// The dataset's current row as counted in the sorted grid; dataSetRow goes the other way. Both
// give -1 for no row.
int DataGrid::currentGridRow() const
{
    if (!ds_ || !proxy_ || ds_->currentRow() < 0)
        return -1;
    const QModelIndex at = proxy_->mapFromSource(model_->index(ds_->currentRow(), 0));
    return at.isValid() ? at.row() : -1;
}

int DataGrid::dataSetRow(int gridRow) const
{
    if (!proxy_ || gridRow < 0 || gridRow >= proxy_->rowCount())
        return -1;
    return proxy_->mapToSource(proxy_->index(gridRow, 0)).row();
}

bool DataGrid::moveCurrent(int step)
{
    if (!ds_ || !proxy_)
        return false;
    const int row = currentGridRow();
    // With no current row, any step goes to the first one. A step past either end is refused, not
    // shortened: from row 8 of 10, a step of 5 aims at 13 and nothing moves.
    const int target = row < 0 ? (proxy_->rowCount() > 0 ? 0 : -1) : row + step;
    if (target < 0 || target >= proxy_->rowCount() || target == row)
        return false;
    // Moves the dataset, not the view; the grid follows through currentRowChanged.
    ds_->setCurrentRow(dataSetRow(target));
    return true;
}

// Starts the fit widths over from the captions, forgetting what was drawn before. With fitKept_
// set, only the length is adjusted and the drawn widths stay.
void DataGrid::measureTitles()
{
    if (fitKept_) {
        fit_.resize(size_t(columnCount()), 0);
        return;
    }
    fit_.assign(size_t(columnCount()), 0);
    const QFontMetrics fm(horizontalHeader()->font());
    for (int i = 0; i < columnCount(); ++i)
        fit_[size_t(i)] = fm.horizontalAdvance(columns_[i].caption);
}

// From here on captions no longer count and resets keep what was noted, so the widths grow only
// from drawn text.
void DataGrid::keepFitWidths()
{
    fit_.assign(size_t(columnCount()), 0);
    fitKept_ = true;
}

// Names are stored in lower case to match fieldOf. Passing an empty function removes the field's
// text. Only painting changes: sorting still goes by the dataset's value.
void DataGrid::setFieldText(const QString& fieldName, FieldTextFunc text)
{
    if (text)
        fieldText_.insert(fieldName.toLower(), std::move(text));
    else
        fieldText_.remove(fieldName.toLower());
    viewport()->update();
}

// A null gives empty text, and so does a value that cannot be read as a date and time.
QString DataGrid::StampText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toDateTime().toString("dd.MM.yyyy hh:mm:ss");
}

void DataGrid::setStampFields(const QStringList& fieldNames)
{
    for (const QString& field : fieldNames)
        setFieldText(field, &DataGrid::StampText);
}

QString DataGrid::fieldOf(int column) const
{
    return column >= 0 && column < columnCount() ? columns_[column].fieldName.toLower() : QString();
}

// Returns false and leaves text alone when the column has no function of its own.
bool DataGrid::fieldText(int column, const QVariant& value, QString* text) const
{
    if (fieldText_.isEmpty())
        return false;
    const auto it = fieldText_.constFind(fieldOf(column));
    if (it == fieldText_.constEnd())
        return false;
    *text = (*it)(value);
    return true;
}

void DataGrid::noteDrawnWidth(int column, int textWidth)
{
    // Adds a margin of 4 and keeps the widest: text 60 wide notes 64, and a later one of 50
    // changes nothing.
    if (column >= 0 && size_t(column) < fit_.size() && textWidth + 4 > fit_[size_t(column)])
        fit_[size_t(column)] = textWidth + 4;
}

int DataGrid::fitWidth(int column) const
{
    return (column >= 0 && size_t(column) < fit_.size()) ? fit_[size_t(column)] : 0;
}

void DataGrid::fitColumns()
{
    // Adds 5 more: a noted 64 makes the column 69 wide. Hidden columns get their width too, for
    // when they are shown.
    for (int i = 0; i < columnCount(); ++i)
        columns_[i].width = fitWidth(i) + 5;
    applyHeader();
    emit columnsChanged();
}

QMenu* DataGrid::createColumnMenu(QWidget* parent, int firstColumn)
{
    auto* menu = new QMenu(parent);
    for (int i = std::max(firstColumn, 0); i < columnCount(); ++i) {
        QAction* item = menu->addAction(columns_[i].caption);
        // The field travels in the object name: "Name" becomes "miname", and mid(2) cuts it back
        // to "name", which is found whatever the case. ArrangeColumnMenu relies on the same names.
        item->setObjectName("mi" + columns_[i].fieldName.toLower());
        item->setCheckable(true);
        item->setChecked(columns_[i].visible);
        connect(item, &QAction::triggered, this,
                [this, item](bool on) { setFieldVisible(item->objectName().mid(2), on); });
    }
    return menu;
}

void DataGrid::wheelEvent(QWheelEvent* e)
{
    // With a handler set, the table does not scroll by wheel at all. The event is accepted even
    // without vertical movement, so it does not pass on to the parent.
    if (!wheel_) {
        QTableView::wheelEvent(e);
        return;
    }
    const int delta = e->angleDelta().y();
    if (delta != 0)
        wheel_(this, delta);
    e->accept();
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Looked up before the base class handles the click, because what that sets off may change the
    // rows under the mouse.
    const bool blank = !indexAt(e->position().toPoint()).isValid();
    QTableView::mouseDoubleClickEvent(e);
    if (blank && e->button() == Qt::LeftButton)
        emit blankDoubleClicked();
}

DataGrid* MakeListGrid(QWidget* parent, const char* name, const QList<GridColumn>& columns, dbkit::DataSet* ds)
{
    auto* grid = new DataGrid(parent);
    grid->setObjectName(name);
    // Columns go first: a grid that has them does not take over the dataset's own when it is set.
    if (!columns.isEmpty())
        grid->setColumns(columns);
    if (ds)
        grid->setDataSet(ds);
    return grid;
}

// Rebuilds the menu in the order of items, with their texts. All actions are taken out first,
// which does not delete them, and put back as they are named; an item with no matching action is
// passed over.
void ArrangeColumnMenu(QMenu* menu, const QList<ColumnMenuItem>& items)
{
    const QList<QAction*> made = menu->actions();
    for (QAction* a : made)
        menu->removeAction(a);
    for (const ColumnMenuItem& item : items) {
        const QString name = "mi" + item.fieldName.toLower();
        for (QAction* a : made)
            if (a->objectName() == name) {
                a->setText(item.text);
                menu->addAction(a);
            }
    }
    // What the menu no longer holds is no one's item.
    for (QAction* a : made)
        if (!menu->actions().contains(a))
            delete a;
}

// Unless typed search is on, typed letters do not move the current row.
void DataGrid::keyboardSearch(const QString& search)
{
    if (typedSearch_)
        QTableView::keyboardSearch(search);
}
