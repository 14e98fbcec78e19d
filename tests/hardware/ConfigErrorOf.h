#pragma once

#include "ctrlconfig.h"

#include <QString>

// Runs `call` and returns the operator's message it threw (empty when it
// threw nothing).
template <typename F> QString errorOf(F call)
{
    try {
        call();
    } catch (const HwConfigError& e) {
        return e.message();
    }
    return {};
}
