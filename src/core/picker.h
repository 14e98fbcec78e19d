#pragma once
// A list window run as a picker: modally, in a dialog of its own, so that a
// browser of the same list open at the time is never taken over by it.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The dialog (named `name`, titled `title`) around the window `make` builds
// in it and sized to it; `done` reads the choice once the dialog has closed,
// before the dialog and the window go.
void RunPickerDialog(const QString& name, const QString& title, const std::function<QWidget*(QDialog*)>& make,
                     const std::function<void(QWidget*)>& done);

template <class Form>
void RunPicker(const QString& name, const QString& title, const std::function<Form*(QDialog*)>& make,
               const std::function<void(Form&)>& done)
{
    RunPickerDialog(name, title, make, [&done](QWidget* form) { done(*static_cast<Form*>(form)); });
}

// The picker `form` stands in ends: its dialog is accepted when a row was
// chosen, rejected otherwise.
void EndPicker(QWidget* form, bool chosen);
