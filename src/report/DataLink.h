#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAbstractItemModel;

namespace dbkit {
class DataSet;
}

namespace report {

// Rows a data band walks. Row access is by index, so printing never moves a
// grid's current row.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // -1 when the source has no such field (case-insensitive).
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // The text a memo prints.
    virtual QString text(int row, int field) const = 0;
    // Master–detail: stands the source on the row so that its details follow.
    virtual void setCurrentRow(int row) {}
};

// The field name behind a model column: a dbkit dataset's column name, the
// header's Qt::UserRole text, or else the header caption. Proxy models are
// looked through.
QString modelFieldName(const QAbstractItemModel* model, int column);

// A grid's model: texts as the grid shows them.
class ModelSource : public DataSource {
public:
    explicit ModelSource(const QAbstractItemModel* model);
    int rowCount() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;

private:
    QPointer<const QAbstractItemModel> model_;
    QStringList fields_;
};

// A dbkit dataset: every column of its select.
class DataSetSource : public DataSource {
public:
    explicit DataSetSource(dbkit::DataSet* ds);
    int rowCount() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;
    void setCurrentRow(int row) override;

private:
    QPointer<dbkit::DataSet> ds_;
};

// Only the current row of a dbkit dataset (none while it has no current
// row): a report of one record, such as a card of the grid's employee. The
// row is the one current when the report is prepared, and printing never
// moves it.
class CurrentRecordSource : public DataSource {
public:
    explicit CurrentRecordSource(dbkit::DataSet* ds);
    int rowCount() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;

private:
    QPointer<dbkit::DataSet> ds_;
};

// The text a value prints as: dates as the system's grids show them.
QString displayText(const QVariant& v);

// A named link between a template's data bands and the rows they print;
// callers bind it before showing a report and unbind it afterwards.
class DataLink {
public:
    explicit DataLink(const QString& userName) : userName_(userName) {}
    QString userName() const { return userName_; }

    void bindModel(const QAbstractItemModel* model);
    void bindDataSet(dbkit::DataSet* ds);
    // The dataset's current record only.
    void bindCurrentRecord(dbkit::DataSet* ds);
    void bind(std::unique_ptr<DataSource> source) { source_ = std::move(source); }
    void unbind() { source_.reset(); }
    bool isBound() const { return source_ != nullptr; }
    DataSource* source() const { return source_.get(); }

private:
    QString userName_;
    std::unique_ptr<DataSource> source_;
};

} // namespace report
