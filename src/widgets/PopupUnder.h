#pragma once

class QMenu;
class QWidget;

// Opens a button's menu right under the button, where the operator's eye
// already is, whether the button stands in a toolbar or in a panel.
void PopupUnder(QMenu* menu, QWidget* button);
