/*
 * Adapts grid models and datasets to the row and field interface that report bands read. DataLink
 * owns one source at a time; the engine asks it for a row count, turns a field name into an index,
 * then reads values or texts by row and index. The sources hold their model or dataset through a
 * QPointer, so one destroyed in the meantime reads as having no rows. Field indexes belong to the
 * source that gave them and must not be carried to another.
 */
#include "DataLink.h"

#include "DataSet.h"
#include "DataSetModel.h"

#include <QAbstractProxyModel>
#include <QDateTime>

namespace report {

namespace {

// Walks proxies down to the model that holds the data, mapping the index.
QModelIndex sourceIndex(const QAbstractItemModel* model, const QModelIndex& index, const QAbstractItemModel** base)
{
    QModelIndex i = index;
    const QAbstractItemModel* m = model;
    // Proxies may be stacked, and each can sort or filter, so the index is translated one layer at
    // a time.
    while (auto proxy = qobject_cast<const QAbstractProxyModel*>(m)) {
        i = proxy->mapToSource(i);
        m = proxy->sourceModel();
    }
    *base = m;
    return i;
}

} // namespace

QString displayText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString("dd.MM.yyyy hh:mm");
    case QMetaType::QDate:
        return v.toDate().toString("dd.MM.yyyy");
    case QMetaType::QTime:
        return v.toTime().toString("hh:mm:ss");
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, not
        // 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString modelFieldName(const QAbstractItemModel* model, int column)
{
    const QAbstractItemModel* base = model;
    int c = column;
    // A proxy can rearrange columns, and mapping one needs a valid index, hence a row. With an
    // empty model the column number is used unchanged.
    if (model->rowCount() > 0) {
        const QModelIndex i = sourceIndex(model, model->index(0, column), &base);
        c = i.isValid() ? i.column() : column;
    } else {
        while (auto proxy = qobject_cast<const QAbstractProxyModel*>(base))
            base = proxy->sourceModel();
    }
    if (auto dsm = qobject_cast<const dbkit::DataSetModel*>(base)) {
        const int f = dsm->fieldColumn(c);
        if (dsm->dataSet() && f >= 0)
            return dsm->dataSet()->columnName(f);
        if (c < dsm->fields().size())
            return dsm->fields()[c];
    }
    // The header is asked of the outer model, so it takes the original column, not the mapped c.
    const QString user = model->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    if (!user.isEmpty())
        return user;
    return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Names are read once, here, so later column changes are not followed. The model must not be null.
ModelSource::ModelSource(const QAbstractItemModel* model) : model_(model)
{
    for (int c = 0; c < model->columnCount(); ++c)
        fields_ << modelFieldName(model, c);
}

int ModelSource::rowCount() const
{
    return model_ ? model_->rowCount() : 0;
}

int ModelSource::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // A field the grid does not show is still there in the dataset behind it.
    const QAbstractItemModel* base = model_;
    while (auto proxy = qobject_cast<const QAbstractProxyModel*>(base))
        base = proxy->sourceModel();
    if (auto dsm = qobject_cast<const dbkit::DataSetModel*>(base); dsm && dsm->dataSet()) {
        const int f = dsm->dataSet()->indexOf(name);
        if (f >= 0)
            return int(fields_.size()) + f;
    }
    return -1;
}

QVariant ModelSource::value(int row, int field) const
{
    if (!model_)
        return {};
    if (field < fields_.size())
        return model_->data(model_->index(row, field), Qt::EditRole);
    const QAbstractItemModel* base = nullptr;
    // Any column would do to find the base row, so column 0 is used. In a sorted grid, shown row 0
    // may be dataset row 7.
    const QModelIndex i = sourceIndex(model_, model_->index(row, 0), &base);
    auto dsm = qobject_cast<const dbkit::DataSetModel*>(base);
    if (!dsm || !dsm->dataSet() || !i.isValid())
        return {};
    // Undoes the offset added by fieldIndex: field 8 with 5 grid columns reads dataset column 3.
    return dsm->dataSet()->value(i.row(), field - int(fields_.size()));
}

QString ModelSource::text(int row, int field) const
{
    if (!model_)
        return {};
    // Shown columns keep the model's own formatting; fields found only in the dataset have none
    // and go through displayText.
    if (field < fields_.size())
        return model_->data(model_->index(row, field), Qt::DisplayRole).toString();
    return displayText(value(row, field));
}

DataSetSource::DataSetSource(dbkit::DataSet* ds) : ds_(ds) {}

int DataSetSource::rowCount() const
{
    return ds_ ? ds_->rowCount() : 0;
}

int DataSetSource::fieldIndex(const QString& name) const
{
    return ds_ ? ds_->indexOf(name) : -1;
}

QVariant DataSetSource::value(int row, int field) const
{
    return ds_ ? ds_->value(row, field) : QVariant();
}

QString DataSetSource::text(int row, int field) const
{
    return displayText(value(row, field));
}

void DataSetSource::setCurrentRow(int row)
{
    // Moves the dataset's own current row, which reading by index does not do.
    if (ds_)
        ds_->setCurrentRow(row);
}

CurrentRecordSource::CurrentRecordSource(dbkit::DataSet* ds) : ds_(ds) {}

int CurrentRecordSource::rowCount() const
{
    return ds_ && !ds_->eof() ? 1 : 0;
}

int CurrentRecordSource::fieldIndex(const QString& name) const
{
    return ds_ ? ds_->indexOf(name) : -1;
}

QVariant CurrentRecordSource::value(int row, int field) const
{
    // An empty rowCount also covers a destroyed dataset, so the dereference below needs no check
    // of its own.
    if (row != 0 || rowCount() == 0)
        return {};
    // Report row 0 stands for the dataset's current row, looked up at each read: with row 12
    // current, row 0 reads row 12.
    return ds_->value(ds_->currentRow(), field);
}

QString CurrentRecordSource::text(int row, int field) const
{
    return displayText(value(row, field));
}

void DataLink::bindCurrentRecord(dbkit::DataSet* ds)
{
    // Replaces and destroys any earlier source. A null dataset still leaves the link bound, with
    // no rows.
    source_ = std::make_unique<CurrentRecordSource>(ds);
}

void DataLink::bindModel(const QAbstractItemModel* model)
{
    source_ = std::make_unique<ModelSource>(model);
}

void DataLink::bindDataSet(dbkit::DataSet* ds)
{
    source_ = std::make_unique<DataSetSource>(ds);
}

} // namespace report
