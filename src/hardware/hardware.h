#pragma once

// Registers the hardware windows with the main window's registry.
void registerHardwareWindows();
