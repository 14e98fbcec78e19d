#pragma once

// Registers the time-and-attendance windows and their event hooks with the
// main window's registry.
void registerAttendanceWindows();
