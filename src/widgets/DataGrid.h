#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

class QMenu;

namespace dbkit {
class DataSet;
class DataSetModel;
} // namespace dbkit

class GridSortProxy;

// One column of a data grid: the field it shows, its title, its width in
// pixels and whether it is shown. The grid's columns are its own list, as a
// window designs them; a saved layout may later rebind, retitle, resize,
// hide or reorder them. The report engine reads the same columns back from a
// view to fit a printed grid; a printed list's own column is
// report::PrintedColumn.
struct GridColumn {
    QString fieldName;
    QString caption;
    int width = 64;
    bool visible = true;
    bool operator==(const GridColumn&) const = default;
};

// A field of an in-memory sort and its direction.
struct GridSortKey {
    QString field;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const GridSortKey&) const = default;
};

// The data grid of every window: a table over a DataSet whose current row
// follows the grid's (and the other way round). Beside the columns it keeps,
// per column, the widest text drawn so far, so that the columns can be fitted
// to their contents on demand; it sorts the fetched rows in memory without a
// query; title clicks and the mouse wheel go to handlers that the theme
// installs (a grid without them behaves as a plain table view).
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataSet(dbkit::DataSet* ds);
    dbkit::DataSet* dataSet() const;
    dbkit::DataSetModel* dataModel() const { return model_; }

    // The design layout. A grid given no columns shows every field of its
    // dataset, titled by the field names.
    void setColumns(const QList<GridColumn>& columns);
    void addColumn(const QString& fieldName, const QString& caption, int width = 64);
    const QList<GridColumn>& columns() const { return columns_; }
    const QList<GridColumn>& designColumns() const { return design_; }
    int columnCount() const { return int(columns_.size()); }
    const GridColumn& column(int i) const { return columns_.at(i); }
    // All four properties of a column at once.
    void setColumn(int i, const GridColumn& column);
    // Every column at once, as a saved layout restores them; the design
    // layout is kept.
    void setLayoutColumns(const QList<GridColumn>& columns);
    void setColumnVisible(int i, bool visible);
    // Hides the table view's own: the width is the column's, kept while the
    // column is hidden.
    void setColumnWidth(int i, int width);
    void setColumnCaption(int i, const QString& caption);
    void setColumnFieldName(int i, const QString& fieldName);
    // Index of the first column bound to the field (case-insensitive), or -1.
    int findField(const QString& fieldName) const;
    // Shows or hides the first column bound to the field; false when none is.
    bool setFieldVisible(const QString& fieldName, bool visible);
    // Moves a column to another position (as dragging its title does).
    void moveColumn(int from, int to);

    // In-memory sort of the fetched rows: the first key decides, later keys
    // break ties; texts compare by the locale's collation, nulls come first.
    void setSortKeys(const QList<GridSortKey>& keys);
    QList<GridSortKey> sortKeys() const;

    // The grid row of the dataset's current row (-1 when none), and a move
    // by step rows in the grid's order; false when that leaves the rows.
    int currentGridRow() const;
    bool moveCurrent(int step);
    // The dataset row shown in a grid row.
    int dataSetRow(int gridRow) const;

    // Column fitting. Every column's slot restarts at its title's width
    // whenever the dataset is (re)opened; each drawn cell wider than the slot
    // widens it to its text width + 4. fitColumns sets each column to its
    // slot + 5.
    void measureTitles();
    // From here on the slots start at 0 and only ever grow while the grid
    // lives: neither a reopen nor measureTitles resets them.
    void keepFitWidths();
    int fitWidth(int column) const;
    void fitColumns();

    // A column-visibility menu: from firstColumn on, one checkable item per
    // column, named "mi" + the lower-case field name and titled by the
    // column's caption; an item flips the first column bound to its field.
    QMenu* createColumnMenu(QWidget* parent, int firstColumn = 0);

    using TitleClickHandler = std::function<void(DataGrid* grid, int column)>;
    using WheelHandler = std::function<void(DataGrid* grid, int delta)>;
    void setTitleClickHandler(TitleClickHandler handler) { titleClick_ = std::move(handler); }
    void setWheelHandler(WheelHandler handler) { wheel_ = std::move(handler); }
    bool hasTitleClickHandler() const { return bool(titleClick_); }
    bool hasWheelHandler() const { return bool(wheel_); }

    // Whether characters typed into the grid jump to a row whose text begins
    // with them (the view's own search, on by default). A list that is only
    // browsed by its keys turns it off, and typed characters do nothing.
    void setTypedSearch(bool on) { typedSearch_ = on; }
    bool typedSearch() const { return typedSearch_; }
    void keyboardSearch(const QString& search) override;

    // For the fitting delegate: a cell of the column was drawn this wide.
    void noteDrawnWidth(int column, int textWidth);

    // How a field's values read in the grid (a time format, code letters as
    // words). Bound to the field, so the text follows its column wherever
    // the operator moves it. An empty function removes it.
    using FieldTextFunc = std::function<QString(const QVariant& value)>;
    void setFieldText(const QString& fieldName, FieldTextFunc text);
    // Timestamp fields read to the second, "dd.MM.yyyy hh:mm:ss"; a null
    // stays empty.
    void setStampFields(const QStringList& fieldNames);
    static QString StampText(const QVariant& value);
    // The text of a value in the column, when its field has a text of its own.
    bool fieldText(int column, const QVariant& value, QString* text) const;
    // The field shown in a column of the model, lower case; empty when none.
    QString fieldOf(int column) const;

signals:
    // After the operator or the program changed the columns' layout.
    void columnsChanged();
    // A double click that lands on no row: below the last one, or anywhere
    // in an empty list. The view's own doubleClicked says nothing then.
    void blankDoubleClicked();

protected:
    void wheelEvent(QWheelEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    template <typename Change>
    void changeColumn(int i, Change change);
    void adoptDataSetColumns();
    void applyColumns();
    void applyHeader();
    void syncFromDataSet();
    void onDataSetReset();

    QPointer<dbkit::DataSet> ds_;
    dbkit::DataSetModel* model_ = nullptr;
    GridSortProxy* proxy_ = nullptr;
    QList<GridColumn> columns_;
    QList<GridColumn> design_;
    std::vector<int> fit_;
    QHash<QString, FieldTextFunc> fieldText_;
    TitleClickHandler titleClick_;
    WheelHandler wheel_;
    bool fitKept_ = false;
    bool typedSearch_ = true;
    bool applying_ = false;
    bool syncing_ = false;
};

// The grid's cell delegate: draws as usual, gives a field the text set with
// setFieldText and reports each drawn text's width for fitting. A window
// that draws some fields itself derives from it and chooses by the field
// (fieldOf), never by the column's position, which the operator may change.
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QString fieldOf(const QModelIndex& index) const { return grid_->fieldOf(index.column()); }
    DataGrid* grid() const { return grid_; }

private:
    DataGrid* grid_;
};

// A list grid as most windows have one: named for its saved layout, whole
// rows chosen one at a time, the columns given and the data set shown
// (either may also come later).
DataGrid* MakeListGrid(QWidget* parent, const char* name, const QList<GridColumn>& columns = {},
                       dbkit::DataSet* ds = nullptr);

// A column menu (createColumnMenu) laid out in the window's own order and
// words: the item of each field listed, titled by its text; the items of
// fields not listed leave the menu.
struct ColumnMenuItem {
    QString fieldName;
    QString text;
};
void ArrangeColumnMenu(QMenu* menu, const QList<ColumnMenuItem>& items);
