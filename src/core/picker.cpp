/*
 * Runs a list window inside a modal dialog that lives on the stack, and closes that dialog from
 * within the list.
 */
#include "picker.h"

#include "ModalRunner.h"

#include <QDialog>
#include <QVBoxLayout>

void RunPickerDialog(const QString& name, const QString& title, const std::function<QWidget*(QDialog*)>& make,
                     const std::function<void(QWidget*)>& done)
{
    QDialog dialog;
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    auto* lay = new QVBoxLayout(&dialog);
    lay->setContentsMargins(0, 0, 0, 0);
    QWidget* form = make(&dialog);
    lay->addWidget(form);
    dialog.resize(form->size());
    RunModal(&dialog);
    // Must run before the return: the dialog takes `form` with it when it goes out of scope.
    done(form);
}

void EndPicker(QWidget* form, bool chosen)
{
    if (auto* dialog = qobject_cast<QDialog*>(form->window()))
        chosen ? dialog->accept() : dialog->reject();
}
