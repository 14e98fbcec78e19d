#pragma once

#include <QString>

#include <functional>

// The workstation's sounds, files in the Snd folder beside the program.
inline const QString SndPassAlarm = QStringLiteral("Snd/pass1.wav"); // an alarm event arrived
inline const QString SndPass = QStringLiteral("Snd/pass.wav");       // new passes
inline const QString SndAlarm = QStringLiteral("Snd/alarm.wav");     // alarm pop-ups are shown

// Plays the sound file asynchronously; a new sound cuts off the one playing.
// The file is looked up in the working directory, then in the program's
// folder; when it is in neither, the system's default beep sounds. A missing
// file or a busy sound device is never reported.
void PlaySound(const QString& relativeFile);

// Tests hear the sounds through this instead of the sound device.
using SoundPlayer = std::function<void(const QString& relativeFile)>;
void SetSoundPlayer(SoundPlayer player);
