/*
 * Turns the --answer text into rules and finds the one for a command. The text is split at ';' and
 * a piece at its first ':' into selectors and an action; a bad piece ends the parse with a
 * RuleError that carries its position and text. A selector left out stays at -1, which the lookup
 * takes as a wildcard, and the order of the text is the order of precedence.
 */
#include "answer.h"

#include <QStringList>

namespace devpoll {

namespace {

int positiveNumber(const QString& text, const QString& what)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Zero passes: code 0, controller 0 and a delay of 0 ms are valid, while -1 stays reserved for
    // a field that was not given.
    if (!ok || v < 0)
        throw RuleError(QString("%1 must be a non-negative number, not \"%2\"").arg(what, text).toStdString());
    return v;
}

AnswerRule parseRule(const QString& text)
{
    const int colon = text.indexOf(':');
    if (colon < 0)
        throw RuleError("expected SELECTOR:ACTION");
    AnswerRule rule;
    // A selector given twice keeps its last value: "code=7,code=9" matches code 9.
    for (const QString& part : text.left(colon).split(',')) {
        const QStringList kv = part.split('=');
        if (kv.size() != 2)
            throw RuleError(QString("expected code=N or ctrl=N, not \"%1\"").arg(part.trimmed()).toStdString());
        const QString key = kv[0].trimmed().toLower();
        if (key == "code")
            rule.code = positiveNumber(kv[1], "code");
        else if (key == "ctrl")
            rule.ctrl = positiveNumber(kv[1], "ctrl");
        else
            throw RuleError(QString("unknown selector \"%1\"").arg(kv[0].trimmed()).toStdString());
    }
    if (rule.code < 0 && rule.ctrl < 0)
        throw RuleError("the rule names neither a code nor a controller");

    const QString action = text.mid(colon + 1).trimmed().toLower();
    const QStringList av = action.split('=');
    if (av[0] == "timeout" && av.size() <= 2) {
        rule.action = AnswerRule::Timeout;
        if (av.size() == 2)
            rule.delayMs = positiveNumber(av[1], "timeout");
    } else if (av[0] == "slow" && av.size() == 2) {
        rule.action = AnswerRule::Slow;
        rule.delayMs = positiveNumber(av[1], "slow");
    } else if (av.size() == 1 && (action == "02" || action == "03" || action == "04" || action == "05")) {
        rule.action = AnswerRule::Error;
        rule.error = action;
    } else {
        throw RuleError(QString("unknown action \"%1\" (timeout, timeout=MS, 02..05, slow=MS)")
                            .arg(text.mid(colon + 1).trimmed())
                            .toStdString());
    }
    return rule;
}

} // namespace

std::vector<AnswerRule> parseAnswerRules(const QString& text)
{
    std::vector<AnswerRule> rules;
    const QStringList parts = text.split(';');
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        // Empty pieces are skipped but still counted, so in "code=1:02;;x" the bad rule is
        // reported as number 3.
        if (part.isEmpty())
            continue;
        try {
            rules.push_back(parseRule(part));
        } catch (const RuleError& e) {
            throw RuleError(QString("answer rule %1 \"%2\": %3").arg(i + 1).arg(part, e.what()).toStdString());
        }
    }
    return rules;
}

const AnswerRule* findAnswerRule(const std::vector<AnswerRule>& rules, int code, int ctrl)
{
    // The pointer refers into the caller's vector and is good only while that vector is left
    // unchanged.
    for (const auto& r : rules)
        if ((r.code < 0 || r.code == code) && (r.ctrl < 0 || r.ctrl == ctrl))
            return &r;
    return nullptr;
}

} // namespace devpoll
