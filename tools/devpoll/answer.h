#pragma once

// Faults injected by --answer: a command code or a controller that does not
// answer, answers with an error code, or answers late.

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace devpoll {

struct AnswerRule {
    enum Action { Timeout, Error, Slow };
    int code = -1; // -1: any code
    int ctrl = -1; // -1: any controller
    Action action = Error;
    QString error;  // "02".."05" for Error
    int delayMs = -1; // Slow: the delay; Timeout: -1 = the code's own time-out
};

class RuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "code=12:timeout; ctrl=3:05; code=7,ctrl=3:slow=800; code=17:timeout=500".
// Throws RuleError naming the rule (its number and text) that is malformed.
std::vector<AnswerRule> parseAnswerRules(const QString& text);

// The first rule that applies to a command, if any.
const AnswerRule* findAnswerRule(const std::vector<AnswerRule>& rules, int code, int ctrl);

} // namespace devpoll
