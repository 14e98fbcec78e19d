#pragma once

// What the list windows of this subsystem share: the toolbar of a list with
// its members, the titled panes and grids of the split, and the handlers
// that open an editor and read the list again.

#include "formguards.h"

#include <QList>
#include <QString>

#include <functional>

class DataGrid;
class QToolBar;
class QWidget;
struct GridColumn;
namespace dbkit {
class DataSet;
}

// The toolbar of a list whose rows have members: refresh, "Новая зона",
// change, "Удалить зону", fit the columns, close; Insert and Delete start
// adding and deleting. The window gives the handlers and the buttons under
// the names of the toolbar.
template <class Window>
void AddMemberListButtons(QToolBar* bar, TFormActions* actions, Window* w)
{
    AddToolButtons(
        bar, actions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [w] { w->bbRefreshClick(); }, &w->bbRefresh},
         {"bbAdd", "Новая зона", "list-add", TFuncFlag::Insert, [w] { w->bbAddClick(); }, &w->bbAdd, Qt::Key_Insert},
         {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [w] { w->bbEditClick(); }, &w->bbEdit},
         {"bbDel", "Удалить зону", "edit-delete", TFuncFlag::Delete, [w] { w->bbDelClick(); }, &w->bbDel,
          Qt::Key_Delete},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [w] { w->BtnSetTabsClick(); },
          &w->BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [w] { w->bbCloseClick(); }, &w->bbClose}});
}

// A pane of a split: `title` above `content`, with `bar` between them if
// given.
QWidget* TitledPane(QWidget* parent, const QString& title, QWidget* content, QWidget* bar = nullptr);

// "Новая …": the editor gives the new row's id, which becomes `current`, and
// the list is read again standing on it. Nothing happens when the editor is
// cancelled.
void AddInEditor(int& current, const std::function<bool(int&)>& editor, const std::function<void()>& reread);

// "Изменить": the editor of the current row (none when there is no row);
// the list is read again when the editor saved.
void EditInEditor(int current, const std::function<bool(int)>& editor, const std::function<void()>& reread);
