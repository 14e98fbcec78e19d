#pragma once

#include "Params.h"
#include "savekit.h"

#include <QPushButton>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <utility>

class DataGrid;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace dbkit {
class DataSet;
class Query;
}

// Window kit too: small pieces of how the list windows and their editors
// show themselves (MDI frames, window places, button rows, grid layouts).

// Shows a browser window as a child of the main window's MDI area (a plain
// top-level window when there is no main window, as in tests), brings it to
// the front and restores it when it was minimized.
void ShowAsMdiChild(QWidget* form);

// Shows a window of its own (one that is no child of the main window),
// brings it to the front and restores it when it was minimized. The first
// time it shows without a place of its own it stands centred over the main
// window's work area, not in the corner of the screen over the menu. A form
// with a section of its own (FormStateSection) keeps its place there.
void ShowAsOwnWindow(QWidget* form);
// Gives a window of its own the size it asks for, but no larger than the
// main window (or, with none shown, the screen's free area).
void ResizeWithinMainWindow(QWidget* form, QSize wanted);
// Closes a browser window together with its MDI frame.
void CloseMdiChild(QWidget* form);
// The settings.ini section in which a form class keeps its window place
// (empty for forms that keep none).
QString FormStateSection(const QString& formClass);

// The window's handlers refuse an action the operator has no right to, even
// when its button is somehow reached while hidden: false, with the message
// shown, when not granted.
bool ActionGranted(bool granted);

// The system's selected-cell colours: background 8388582 (a Windows colour)
// with black text.
void ApplySelectedCellColors(QWidget* view);



// A list window's button row: its action buttons on the left, the close
// button on the right.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> actions, QPushButton* close);

// The two arrows between a list of members (on the left) and what may join
// it (on the right), one above the other in the middle: bbEnterTo moves into
// the members, bbEnterFrom out of them. Neither is a default button, so Enter
// in a list moves nothing.
QVBoxLayout* MoveArrows(QWidget* parent, QPushButton** enterTo, const QString& toHint, QPushButton** enterFrom,
                        const QString& fromHint);

// Saves a closing window's grid layout; a layout that cannot be kept must
// not keep the window open, so a failure is only logged.
void KeepGridLayout(DataGrid* grid, const QString& section);

// A list that cannot be read: the operator is told `headline` with the
// database's message, and the operator log keeps it.
void ReportReadFailure(QWidget* window, const QString& headline, const QString& message);

// A list read in blocks can fail half way: the operator is told `headline`
// with the database's message, and the operator log keeps it.
void ReportFetchFailures(dbkit::DataSet* ds, QWidget* window, const QString& headline);
