#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// The programs' file dialogs: Qt's own dialog, alike on every desktop and
// Russian throughout, run through RunModal so that tests answer it. Its
// "Дата изменения" column is written in the program's locale, whatever
// locale the machine runs in (the file model itself asks the machine's).
// Each returns the chosen path, or an empty string when cancelled.
QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       QFileDialog::Options options = {});
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& dir);

// Makes a dialog built elsewhere write its dates as the ones above do.
void UseProgramDates(QFileDialog* dialog);
