#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A test whose real peer (a Firebird server, the office suite, pdftotext,
// socat ...) is missing here: on the CI machine, where every peer is
// installed, that is a fault of the set-up and the test fails; elsewhere it
// is reported as skipped with the reason. Never a silent pass.
inline bool PeersRequired()
{
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

#define SKIP_WITHOUT_PEER(reason)                                                                                      \
    do {                                                                                                               \
        if (PeersRequired())                                                                                           \
            FAIL() << "peer missing on a machine that must have it: " << reason;                                       \
        GTEST_SKIP() << reason;                                                                                        \
    } while (0)
