#pragma once

// Registers the personnel windows with the main window's registry.
void registerPersonnelWindows();
