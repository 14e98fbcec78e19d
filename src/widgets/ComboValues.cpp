/*
 * A combo box that keeps each row's value in the user role beside the shown name. Rows come in
 * singly or in bulk, and lookups go from row to value or, by a linear search for the exact text,
 * from value to row. The two free functions work on top of these for callers that need no result
 * or want 0 for no choice.
 */
#include "ComboValues.h"

#include <QStandardItemModel>

TComboValues::TComboValues(QWidget* parent) : QComboBox(parent)
{
    // Text typed into an editable combo must not become a row, as it would have no value.
    setInsertPolicy(QComboBox::NoInsert);
}

void TComboValues::clearValues()
{
    clear();
}

void TComboValues::addValue(const QString& name, const QString& value)
{
    addItem(name, value);
}

// Pairs the lists by position and stops at the shorter one: three names with two values give two
// rows.
void TComboValues::addValues(const QStringList& names, const QStringList& values)
{
    auto* m = qobject_cast<QStandardItemModel*>(model());
    const int n = int(qMin(names.size(), values.size()));
    // Another kind of model has no items to append in bulk, so the rows go in one by one.
    if (!m) {
        for (int i = 0; i < n; ++i)
            addValue(names[i], values[i]);
        return;
    }
    QList<QStandardItem*> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto* it = new QStandardItem(names[i]);
        it->setData(values[i], Qt::UserRole);
        items.append(it);
    }
    const bool wasEmpty = count() == 0;
    const int keep = currentIndex();
    m->invisibleRootItem()->appendRows(items);
    // appendRows does not select the first row of an empty combo as
    // addItem does.
    if (wasEmpty && keep < 0 && count() > 0)
        setCurrentIndex(0);
}

QString TComboValues::value(int row) const
{
    return row >= 0 && row < count() ? itemData(row, Qt::UserRole).toString() : QString();
}

QStringList TComboValues::values() const
{
    QStringList v;
    v.reserve(count());
    for (int i = 0; i < count(); ++i)
        v << value(i);
    return v;
}

QString TComboValues::currentValue() const
{
    return value(currentIndex());
}

// The value "-1", text that is not a number and no selection all come back as -1.
int TComboValues::currentId() const
{
    bool ok = false;
    const int id = currentValue().toInt(&ok);
    return ok ? id : -1;
}

int TComboValues::findValue(const QString& value) const
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i, Qt::UserRole).toString() == value)
            return i;
    return -1;
}

bool TComboValues::selectValue(const QString& value)
{
    const int row = findValue(value);
    if (row < 0)
        return false;
    setCurrentIndex(row);
    // Typed text may differ from the name of the selected row, so the name is put back whether or
    // not the row changed.
    if (isEditable())
        setEditText(itemText(row));
    return true;
}

void SelectComboValue(TComboValues* combo, const QString& value)
{
    combo->selectValue(value);
}

// Row 0 gives 0 whatever its value is, and a later row with "-1" or no number is raised to 0; a
// later row holding "17" gives 17.
int ChosenComboId(const TComboValues* combo)
{
    return combo->currentIndex() > 0 ? qMax(0, combo->currentId()) : 0;
}
