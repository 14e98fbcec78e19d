#include "hello.h"

#include <QVBoxLayout>
#include <QWizard>

TfmHello::TfmHello(QWidget* parent) : TSetupPage("Вас приветствует мастер установки СКУД Орвекс", parent)
{
    addText("Добро пожаловать в программу установки СКУД Орвекс. Эта программа установит СКУД Орвекс на ваш "
            "компьютер.");
    // The setup installs and restarts the database server and replaces the
    // workstation's program: a running workstation would lose its work.
    addText("Перед началом установки закройте программу Менеджер системы, если она запущена на этом компьютере, и "
            "сохраните работу в других программах. Нажмите Отмена для выхода из программы установки. Или нажмите "
            "Далее, чтобы приступить к установке.");
    client->addStretch();
    addText("Внимание! Эта программа защищена законами об авторском праве.");
    addText("Незаконное копирование и распространение этой программы или любой ее части преследуется по закону.");
    setButtonText(QWizard::NextButton, "Далее");
}
