#pragma once

#include "GridReport.h"
#include "listfilters.h"
#include "peoplesave.h"
#include "peoplesql.h"

#include <QFrame>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <memory>

class DataGrid;
namespace dbkit {
class DataSet;
}
class QEvent;
class QGridLayout;
class QLineEdit;
class QObject;
class QTimer;
class QWidget;
class TComboValues;
class TFormActions;

// What the people lists (employees, visitors) and the token list share on
// screen.

// The filter panel of a people list: "Фильтр" over the surname, name and
// middle name in the first column and the firm, the department and one
// field of the list's own (`third`, under `thirdCaption`) in the second.
// The firm and department take a typed fragment as well as a choice; every
// text is limited to its column. The list adds its further fields through
// put().
struct TPersonFilterPanel {
    QFrame* frame;
    QGridLayout* grid;
    QLineEdit* edFam;
    QLineEdit* edName;
    QLineEdit* edOtch;
    QLineEdit* third;
    TComboValues* cbFirm;
    TComboValues* cbDep;
    // A field with its caption to the left of it.
    void put(const QString& caption, QWidget* field, int row, int column) const;
    // The list watches the fields (Enter rebuilds it, leaving the firm
    // refills the departments) once it has built everything its filter
    // looks at.
    void watchBy(QObject* form) const;
};
TPersonFilterPanel BuildPersonFilterPanel(QWidget* form, const char* thirdName, const QString& thirdCaption,
                                          int height);
// The same panel given to the list's members of the same names (paFilter,
// edFam … cbDep) and to its member `third`.
template <class Form>
TPersonFilterPanel AddPersonFilterPanel(Form* form, QLineEdit* Form::*third, const char* thirdName,
                                        const QString& thirdCaption, int height)
{
    const TPersonFilterPanel p = BuildPersonFilterPanel(form, thirdName, thirdCaption, height);
    form->paFilter = p.frame;
    form->edFam = p.edFam;
    form->edName = p.edName;
    form->edOtch = p.edOtch;
    form->*third = p.third;
    form->cbFirm = p.cbFirm;
    form->cbDep = p.cbDep;
    return p;
}

// What the panel's own fields ask for, as the list's members of the same
// names hold it.
template <class Form>
void ReadPersonFilter(const Form* form, TPersonFilter& f)
{
    f.fam = form->edFam->text();
    f.name = form->edName->text();
    f.otch = form->edOtch->text();
    ComboFilter(form->cbFirm, f.firmId, f.firmText);
    ComboFilter(form->cbDep, f.depId, f.depText);
}

// Leaving the firm field of a filter panel (watched by the list): the
// department field lists that firm's departments.
void RefillDepsOnFirmExit(QObject* watched, QEvent* e, TComboValues* cbFirm, TComboValues* cbDep);

// A printed people list: landscape, a title of its own (kept whatever
// caption it prints under) with the date and time beside it, the columns,
// and the count below; the attendance reports' CaptionedPeopleReport is
// undated.
std::unique_ptr<report::Report> DatedPeopleListReport(const QString& title, const QList<report::PrintedColumn>& columns);

// Prints the list of `grid` through `report` under `caption`; a list that
// is closed or empty prints nothing.
void PrintListGrid(report::Report& report, DataGrid* grid, const QString& caption);

// Reads a people list afresh: `open` gives it its statement and reads it
// (with whatever the window counts or shows beside it) under one guard;
// then the list stands again on the person it stood on, or on its first
// row. A failure is shown under `headline` and leaves the list closed;
// false then.
bool ReopenPeopleList(QObject* form, dbkit::DataSet& list, const std::function<void()>& open, const QString& headline);

// Deletes the current person of a people list (an employee, or a visitor
// when `of` says so) once the operator agrees: asked by surname with what
// becomes of his tokens, logged by full name, a failure shown under
// `headline`, the tokens' counts on the status line. `previous` is the
// person on the row above, for the list to stand on afterwards (0 on the
// first row).
// The status line after tokens were withdrawn (nothing when none were).
void ShowWithdrawnTokens(const TTokenWithdrawal& done);

bool DeletePersonAsked(QObject* form, const dbkit::DataSet& list, TPeopleOf of, const QString& headline,
                       int& previous);

// The block button's hint for a token that is or is not blocked now.
QString TokenBlockHint(bool blocked);
// Blocks the token (through the block editor) or lifts its block, as it is
// now; false when nothing changed. A failure to unblock is shown and logged
// under `form`.
bool ToggleTokenBlock(QObject* form, int tokenId, bool blocked, const QString& code, const QString& holder);

// A list's refresh button rests for a second after each click, so that
// impatient clicks do not queue one rebuild after another: RestRefresh
// disables it and starts the timer (named "Timer1"), which ends the rest.
QTimer* RefreshRestTimer(QObject* parent, TFormActions* actions);
void RestRefresh(TFormActions* actions, QTimer* timer);
void EndRefreshRest(TFormActions* actions, QTimer* timer);
