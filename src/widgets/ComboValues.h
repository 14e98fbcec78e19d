#pragma once

#include <QComboBox>
#include <QStringList>

// A combo box whose rows carry a value beside their name: the names are what
// the operator sees, the values (ids as decimal text) are what the windows
// write. Filled lists usually start with a row of an empty name and the
// value "-1", meaning "none" or "any".
class TComboValues : public QComboBox {
    Q_OBJECT
public:
    explicit TComboValues(QWidget* parent = nullptr);

    // Removes every row.
    void clearValues();
    void addValue(const QString& name, const QString& value);
    // Many rows at once (one model reset instead of one per row).
    void addValues(const QStringList& names, const QStringList& values);

    QString value(int row) const;
    QStringList values() const;
    // The value of the selected row; empty when none is selected.
    QString currentValue() const;
    // The selected row's value as an id; -1 when none is selected.
    int currentId() const;

    // The first row whose value is exactly `value`, or -1.
    int findValue(const QString& value) const;
    // Selects the first row whose value is `value` and shows its name; false
    // (and nothing changed) when there is none.
    bool selectValue(const QString& value);
};

// Selects the first row whose value is `value`; the combo is left as it was
// when there is none.
void SelectComboValue(TComboValues* combo, const QString& value);

// The selected row's id as a row keeps its reference: 0 when only the blank
// first row (or nothing) is selected.
int ChosenComboId(const TComboValues* combo);
