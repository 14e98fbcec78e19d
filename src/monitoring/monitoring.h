#pragma once

// Registers the monitoring windows and their event hooks with the main
// window's registry.
void registerMonitoringWindows();
