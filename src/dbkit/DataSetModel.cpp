/*
 * Presents a DataSet to Qt views as a flat table, keeping no row data of its own: counts and
 * values are asked from the dataset at each call. The dataset's signals, connected in the
 * constructor, become the model's reset, insert, remove and change notices. Shown columns go
 * through a map from model column to dataset column, rebuilt inside a model reset whenever the
 * fields, the row texts or the dataset's contents are replaced. Values take one of two paths, a
 * row text function or the mapped dataset column.
 */
#include "DataSetModel.h"

#include "DataSet.h"
#include "Error.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace dbkit {

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds)
{
    // The map is rebuilt between begin and end, because after a reset the dataset may have other
    // columns and the views ask for the new layout as soon as the reset ends.
    connect(ds, &DataSet::reset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    // The whole row is announced, since a row text may be made from a field that no shown column
    // maps to.
    connect(ds, &DataSet::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // Rows are added or taken away one at a time by the dataset; a reset
    // keeps the model simple and the views' selection follows the current row.
    connect(ds, &DataSet::rowInserted, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(ds, &DataSet::rowRemoved, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // rowCount() reads the dataset live, so the begin call has to come while the dataset still has
    // its old count and the end call once the rows are in. The drop signals below pair up the same
    // way.
    connect(ds, &DataSet::rowsAboutToBeFetched, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(ds, &DataSet::rowsFetched, this, [this] { endInsertRows(); });
    connect(ds, &DataSet::rowsAboutToBeDropped, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(ds, &DataSet::rowsDropped, this, [this] { endRemoveRows(); });
    rebuild();
}

void DataSetModel::setFields(const QStringList& fields, const QStringList& captions)
{
    beginResetModel();
    fields_ = fields;
    captions_ = captions;
    rebuild();
    endResetModel();
}

void DataSetModel::setRowText(const QString& field, RowText text)
{
    beginResetModel();
    if (text)
        rowText_.insert(field.toUpper(), std::move(text));
    else
        rowText_.remove(field.toUpper());
    // Needed even when the field is not shown: textOf_ points at values inside rowText_, and an
    // insert or removal can move them.
    rebuild();
    endResetModel();
}

// Without a field list textOf_ stays empty and the columns map one to one, so row texts appear
// only for fields named in fields_. With a list, both vectors have one entry per field in the same
// order.
void DataSetModel::rebuild()
{
    map_.clear();
    textOf_.clear();
    for (const QString& f : fields_) {
        const auto it = rowText_.constFind(f.toUpper());
        textOf_.push_back(it == rowText_.constEnd() ? nullptr : &it.value());
    }
    if (!ds_)
        return;
    if (fields_.isEmpty()) {
        for (int c = 0; c < ds_->columnCount(); ++c)
            map_.push_back(c);
    } else {
        for (const QString& f : fields_)
            map_.push_back(ds_->indexOf(f));
    }
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return (parent.isValid() || !ds_) ? 0 : ds_->rowCount();
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && ds_ && ds_->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    // No insert notice is given here; it comes from the dataset's fetch signals during the call.
    if (!canFetchMore(parent))
        return;
    // A view asks while it paints or scrolls, where no error may pass: the
    // dataset has said why through fetchFailed, and reads no more.
    try {
        ds_->fetchMore();
    } catch (const DbError&) {
    }
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(map_.size());
}

int DataSetModel::fieldColumn(int modelColumn) const
{
    return (modelColumn >= 0 && size_t(modelColumn) < map_.size()) ? map_[size_t(modelColumn)] : -1;
}

QString DataSetModel::displayText(const QVariant& v) const
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(dateTimeFormat_);
    case QMetaType::QDate:
        return v.toDate().toString(dateFormat_);
    case QMetaType::QTime:
        return v.toTime().toString(timeFormat_);
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2, held as 0.30000000000000004,
        // is shown as 0.3.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!ds_ || !index.isValid())
        return {};
    // Asked before the column map, as a row text field may be missing from the dataset and map to
    // -1. The edit role gets the same text rather than a raw value.
    if (size_t(index.column()) < textOf_.size() && textOf_[size_t(index.column())]) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole)
            return (*textOf_[size_t(index.column())])(index.row());
        return {};
    }
    const int c = fieldColumn(index.column());
    if (c < 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return displayText(ds_->value(index.row(), c));
    if (role == Qt::EditRole)
        return ds_->value(index.row(), c);
    return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows carry no number: a grid's row header is a narrow marker of the
    // current row, too narrow for numbers past 9.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QVariant();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // An empty or missing caption falls back to the field name: fields A, B, C with captions
    // "One", "" give One, B, C.
    if (section < captions_.size() && !captions_[section].isEmpty())
        return captions_[section];
    if (section < fields_.size())
        return fields_[section];
    const int c = fieldColumn(section);
    return (ds_ && c >= 0) ? ds_->columnName(c) : QVariant();
}

} // namespace dbkit
