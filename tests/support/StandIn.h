#pragma once

#include "Wait.h"

#include <functional>

// How long a test waits on the stand-in (orvex-devpoll): for it to start and
// come online, and for each thing it is expected to do. A new process's first
// work on a loaded machine (attaching, its first event written) has taken
// longer than 20 s while a full run kept eight cores busy, so every wait on
// it takes this one generous limit instead of a figure of its own. The waits
// end as soon as their condition holds: the limit costs only a test that
// fails anyway.
constexpr int StandInWaitMs = 120000;

// Lets the event loop run until the stand-in brought cond() about.
inline bool waitForStandIn(const std::function<bool()>& cond)
{
    return waitFor(cond, StandInWaitMs);
}
