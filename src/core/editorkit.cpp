/*
 * Supplies the shared parts of editor windows: a check for a required field, the save and cancel
 * row, and a whole small form made from a list of field definitions. The form builder puts the
 * button row under its fields and gives both the same onSave, so Enter and the button end in one
 * handler. Callers get the created widgets back through the pointers they pass in.
 */
#include "editorkit.h"

#include "fieldlimits.h"
#include "globalex.h"
#include "operlog.h"
#include "session.h"

#include "Icons.h"
#include "MessageBox.h"

#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

bool RequireText(QLineEdit* edit, const QString& message)
{
    if (!edit->text().isEmpty())
        return true;
    QString logged = message;
    // An empty message has no character 0 to lower, so it is logged as it is.
    if (!logged.isEmpty())
        logged[0] = logged[0].toLower();
    AddOperLog(olOperError, "Ввод параметров: " + logged, WorkstationName);
    ShowMessage(message, MessageKind::Warning);
    edit->setFocus();
    return false;
}

QHBoxLayout* SaveCancelButtons(QDialog* dialog, QPushButton** save, QPushButton** cancel,
                               const std::function<void()>& onSave)
{
    *save = new QPushButton(ThemeIcon("document-save"), QStringLiteral("Сохранить"), dialog);
    (*save)->setObjectName("bbSave");
    *cancel = new QPushButton(ThemeIcon("dialog-cancel"), QStringLiteral("Отмена"), dialog);
    (*cancel)->setObjectName("bbCancel");
    // Push buttons in a QDialog are auto-default from the start, so Enter in a field would press
    // one of them besides firing the field's own signal.
    for (QPushButton* b : {*save, *cancel})
        b->setAutoDefault(false);
    // The lambda takes a copy of onSave, because the reference ends with this call while the
    // button lives on.
    ConnectGuarded(*save, &QPushButton::clicked, dialog, [onSave] { onSave(); });
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The row has no parent yet; the caller must add it to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*save);
    row->addWidget(*cancel);
    return row;
}

void BuildTextFieldsEditor(QDialog* dialog, const QString& boxTitle, const QString& table,
                           const std::vector<TTextFieldDef>& fields, QPushButton** save, QPushButton** cancel,
                           const std::function<void()>& onSave)
{
    auto* lay = new QVBoxLayout(dialog);
    auto* box = new QGroupBox(boxTitle, dialog);
    auto* form = new QFormLayout(box);
    // Each definition's edit must point to a valid pointer, as it is written without a check.
    for (const TTextFieldDef& f : fields) {
        auto* edit = new QLineEdit(box);
        edit->setObjectName(f.objectName);
        LimitToColumn(edit, table, f.column);
        form->addRow(f.caption, edit);
        ConnectGuarded(edit, &QLineEdit::returnPressed, dialog, [onSave] { onSave(); });
        *f.edit = edit;
    }
    lay->addWidget(box);
    lay->addLayout(SaveCancelButtons(dialog, save, cancel, onSave));
}
