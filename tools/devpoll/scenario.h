#pragma once

// A scenario: what the simulated controllers report over time, replayed
// from a text file, one step per line (see the README for the format).

#include <QString>

#include <stdexcept>
#include <vector>

namespace devpoll {

struct ScenarioStep {
    enum Kind {
        Event, // an event code as the controller reports it
        Pass,  // a token presented: the controller judges it by its memory
        Door,  // the door-position contact of a channel opens or closes
        Loop,  // an alarm loop changes its mode, optionally with an event
        Error, // a line error for the error protocol
    };
    int line = 0;       // in the file, for messages
    qint64 offsetMs = 0; // from the start of the replay
    Kind kind = Event;
    int ctrl = 0;
    int point = 0;      // channel; the loop number for Loop
    QString token;      // empty: none
    int eventCode = 0;  // Event; Loop: 0 = no event
    bool doorOpen = false;
    int loopMode = 0;   // 0 disarmed, 1 armed, 2 not ready, 3 alarm
    int errorType = 0;
    QString errorText;
};

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ScenarioError naming the file's line that is malformed.
std::vector<ScenarioStep> parseScenario(const QString& text, const QString& fileName);
std::vector<ScenarioStep> loadScenario(const QString& fileName);

} // namespace devpoll
