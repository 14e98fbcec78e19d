#pragma once
#include <QStyle>
#include <QString>

class QToolBar;
class QToolButton;

// A list window's toolbar button: its name, hint and a standard icon.
QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QString& hint, QStyle::StandardPixmap icon);
