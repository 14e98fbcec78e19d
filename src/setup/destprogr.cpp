/*
 * Lets the user name the menu folder and choose which shortcuts are wanted. The page itself
 * creates nothing: Next stores the choices in the shared setup state, and the copying page acts on
 * them later.
 */
#include "destprogr.h"

#include "setupstate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

TfmDestProgr::TfmDestProgr(const TSetupPaths& paths, QWidget* parent)
    : TSetupPage("Выбор названия папки в меню приложений", parent, HeaderBand), paths_(paths)
{
    addText("Выберите папку в меню приложений, в которую будут помещены ярлыки программ.");
    auto* box = new QGroupBox("Программная группа", this);
    auto* l = new QVBoxLayout(box);
    Edit1 = new QLineEdit("СКУД Орвекс", box);
    ListBox1 = new QListWidget(box);
    l->addWidget(Edit1);
    l->addWidget(ListBox1);
    client->addWidget(box);
    CheckBox1 = new QCheckBox("создать ярлыки в меню приложений", this);
    CheckBox2 = new QCheckBox("создать ярлыки на рабочем столе", this);
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    client->addWidget(CheckBox1);
    client->addWidget(CheckBox2);
}

void TfmDestProgr::initializePage()
{
    // The page can be entered again after Back; without clearing, each visit would append the same
    // groups once more.
    ListBox1->clear();
    ListBox1->addItems(ExistingMenuGroups(paths_));
}

bool TfmDestProgr::validatePage()
{
    // Stored on Next only, so edits left by going Back do not reach the shared state.
    CreateStartMenuGroup = CheckBox1->isChecked();
    CreateDesktopShortcut = CheckBox2->isChecked();
    GroupName = Edit1->text();
    return true;
}
