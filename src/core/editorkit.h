#pragma once

// The pieces an editor is built of: its "Сохранить" and "Отмена", the body
// of a small reference editor, and a required text field.

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

#include <functional>
#include <vector>

class QDialog;
class QLineEdit;

// A required text field left empty: the rejection goes to the operator log
// as "Ввод параметров: " followed by the message with a small first letter,
// the message is shown and the field takes the focus; false then.
bool RequireText(QLineEdit* edit, const QString& message);

// An editor's "Сохранить" and "Отмена" at the right of one row; Save runs
// `onSave`, Cancel rejects the dialog, and neither is the dialog's default
// button (Enter in a field saves through the field's own signal).
QHBoxLayout* SaveCancelButtons(QDialog* dialog, QPushButton** save, QPushButton** cancel,
                               const std::function<void()>& onSave);

// A small reference editor's body: one group box of labelled text fields,
// each limited to its column of `table`, Enter in any of them saves, and
// the editor's "Сохранить" and "Отмена" below.
struct TTextFieldDef {
    QString objectName;
    QString caption;
    QString column;
    QLineEdit** edit;
};
void BuildTextFieldsEditor(QDialog* dialog, const QString& boxTitle, const QString& table,
                           const std::vector<TTextFieldDef>& fields, QPushButton** save, QPushButton** cancel,
                           const std::function<void()>& onSave);
