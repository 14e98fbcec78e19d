#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace dbkit {

class DataSet;

// A grid's view of a DataSet. Columns are the dataset's own unless a field
// list is set (the grid's columns by field name, with their captions).
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* ds, QObject* parent = nullptr);

    DataSet* dataSet() const { return ds_; }
    // Shown columns by field name; captions default to the field names.
    void setFields(const QStringList& fields, const QStringList& captions = {});
    QStringList fields() const { return fields_; }
    // A field whose text is made from the dataset's row (a name looked up by
    // an id the row holds): the grid, its print and its width fitting read
    // that text. The field need not be a column of the dataset. An empty
    // function removes it.
    using RowText = std::function<QString(int row)>;
    void setRowText(const QString& field, RowText text);
    // Fixed formats of the system's grids.
    void setDateTimeFormat(const QString& f) { dateTimeFormat_ = f; }
    void setTimeFormat(const QString& f) { timeFormat_ = f; }
    void setDateFormat(const QString& f) { dateFormat_ = f; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // A dataset that reads its rows in blocks reads the next when a view
    // reaches the last row read.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int fieldColumn(int modelColumn) const;
    QString displayText(const QVariant& v) const;

private:
    void rebuild();

    QPointer<DataSet> ds_;
    QStringList fields_;
    QStringList captions_;
    std::vector<int> map_; // model column -> dataset column (-1 when unknown)
    QHash<QString, RowText> rowText_; // by upper-case field name
    std::vector<const RowText*> textOf_; // model column -> its row text, or null
    QString dateTimeFormat_ = "dd.MM.yyyy hh:mm";
    QString timeFormat_ = "hh:mm:ss";
    QString dateFormat_ = "dd.MM.yyyy";
};

} // namespace dbkit
