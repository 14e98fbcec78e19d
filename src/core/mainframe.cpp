/*
 * Keeps one process-wide lookup function; while it is null, MainFrame() returns nullptr.
 */
#include "mainframe.h"

namespace {
TMainFrame* (*frameLookup)() = nullptr;
}

TMainFrame* MainFrame()
{
    return frameLookup ? frameLookup() : nullptr;
}

void SetMainFrameLookup(TMainFrame* (*lookup)())
{
    frameLookup = lookup;
}
