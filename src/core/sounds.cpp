#include "sounds.h"

#include "fmDM.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace {

SoundPlayer& soundPlayer()
{
    static SoundPlayer player;
    return player;
}

QString soundPath(const QString& relativeFile)
{
    if (QFileInfo::exists(relativeFile))
        return QFileInfo(relativeFile).absoluteFilePath();
    // Started from another folder (a desktop shortcut, the run script): the
    // files ship beside the program.
    if (!ProgramDir.isEmpty() && QFileInfo::exists(ProgramDir + relativeFile))
        return ProgramDir + relativeFile;
    return {};
}

} // namespace

void SetSoundPlayer(SoundPlayer player)
{
    soundPlayer() = std::move(player);
}

void PlaySound(const QString& relativeFile)
{
    if (soundPlayer()) {
        soundPlayer()(relativeFile);
        return;
    }
    const QString path = soundPath(relativeFile);
    if (path.isEmpty()) {
        QApplication::beep();
        return;
    }
    // One effect for every sound, so a new one cuts off the one playing.
    static QSoundEffect* effect = nullptr;
    if (!effect)
        effect = new QSoundEffect(qApp);
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
}
