#pragma once

#include "picturedata.h"

class TMyDBImage;

// Registers the personnel windows with the main window's registry.
void registerPersonnelWindows();

// The personnel windows the other subsystems open themselves.

// The employee editor on employee UserId; true when it saved.
bool ShowEdUserForm(int UserId);
// The absence editor, for employee UserId (0: chosen in the editor); true
// when it saved.
bool ShowProgulForm(int UserId);
// Runs the webcam's capture window modally for `image`; photoState goes in
// and comes back: New after a frame was captured (Kept stays Kept),
// Unchanged when the window closed without one.
void ShowWebCamForm(TPictureChange& photoState, TMyDBImage* image);
// Stops the capture window's preview, when the window is there.
void StopWebCamPreview();
