/*
 * Reads a scenario text into a list of steps ordered by time. parseScenario strips comments and
 * blank lines, has parseLine turn the fields of each remaining line into a step, and puts the file
 * name and line number in front of any error. The first bad line throws, so a caller gets the
 * whole scenario or none of it.
 */
#include "scenario.h"

#include "protocol.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace devpoll {

namespace {

int number(const QString& text, const char* what, int min, int max)
{
    // toInt() also fails on overflow, so 2147483648 is refused rather than wrapped.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        throw ScenarioError(QString("%1 must be a whole number from %2 to %3, not \"%4\"")
                                .arg(what)
                                .arg(min)
                                .arg(max)
                                .arg(text)
                                .toStdString());
    return v;
}

QString tokenCode(const QString& text)
{
    // An empty token is allowed for an event step; a pass step refuses it later.
    if (text == "-")
        return {};
    if (text.size() > 16 || !isHexText(text) || text.contains(' '))
        throw ScenarioError(QString("a token code is up to 16 hexadecimal digits or \"-\", not \"%1\"")
                                .arg(text)
                                .toStdString());
    return text.toUpper();
}

ScenarioStep parseLine(const QStringList& f)
{
    // Four fields are enough to read the keyword; each kind of step checks its own count before it
    // touches f[4].
    if (f.size() < 4)
        throw ScenarioError("expected OFFSET CONTROLLER POINT followed by a step");
    ScenarioStep s;
    bool ok = false;
    const double seconds = f[0].toDouble(&ok);
    // toDouble() takes "nan" and "inf" as well: no moment of the replay.
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7)
        throw ScenarioError(QString("the offset must be seconds from the start, not \"%1\"").arg(f[0]).toStdString());
    // Rounds to the nearest millisecond: 1.2346 s gives 1235. The largest offset is 1e10 ms,
    // beyond 32 bits.
    s.offsetMs = qint64(seconds * 1000.0 + 0.5);
    s.ctrl = number(f[1], "the controller", 1, 2147483647);
    // None of the three keywords is hexadecimal, so none can hide a token code. Anything else is
    // taken for a token, so a misspelt "dor" is reported as a bad token code.
    const QString what = f[3].toLower();
    if (what == "door") {
        s.kind = ScenarioStep::Door;
        s.point = number(f[2], "the channel", 0, 1);
        if (f.size() != 5 || (f[4] != "open" && f[4] != "closed"))
            throw ScenarioError("a door step ends with \"open\" or \"closed\"");
        s.doorOpen = f[4] == "open";
    } else if (what == "loop") {
        s.kind = ScenarioStep::Loop;
        s.point = number(f[2], "the loop number", 1, 255);
        if (f.size() < 5 || f.size() > 6)
            throw ScenarioError("a loop step is: OFFSET CONTROLLER LOOP loop MODE [EVENT]");
        s.loopMode = number(f[4], "the loop mode", 0, 3);
        if (f.size() == 6)
            s.eventCode = number(f[5], "the event code", 1, 32767);
    } else if (what == "error") {
        s.kind = ScenarioStep::Error;
        s.point = number(f[2], "the channel", 0, 1);
        if (f.size() < 6)
            throw ScenarioError("an error step is: OFFSET CONTROLLER 0 error TYPE TEXT");
        s.errorType = number(f[4], "the error type", 1, 7);
        // The text was split at blanks, so a run of several comes back as one.
        s.errorText = f.mid(5).join(' ');
    } else {
        s.point = number(f[2], "the channel", 0, 1);
        s.token = tokenCode(f[3]);
        if (f.size() != 5)
            throw ScenarioError("an event step is: OFFSET CONTROLLER CHANNEL TOKEN EVENT (a code or \"pass\")");
        if (f[4].toLower() == "pass") {
            s.kind = ScenarioStep::Pass;
            if (s.token.isEmpty())
                throw ScenarioError("a pass needs a token code");
        } else {
            s.kind = ScenarioStep::Event;
            s.eventCode = number(f[4], "the event code", 1, 32767);
        }
    }
    return s;
}

} // namespace

std::vector<ScenarioStep> parseScenario(const QString& text, const QString& fileName)
{
    std::vector<ScenarioStep> steps;
    static const QRegularExpression blanks("\\s+");
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const int hash = line.indexOf('#');
        // Cuts at the first '#' anywhere, so an error text cannot contain one. The trim below also
        // removes the carriage return of a Windows line end.
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        try {
            ScenarioStep s = parseLine(line.split(blanks));
            s.line = i + 1;
            // Equal offsets are fine and keep their order in the file. The check sits inside the
            // try so that its message gets the file and line as well.
            if (!steps.empty() && s.offsetMs < steps.back().offsetMs)
                throw ScenarioError("the offset is earlier than the step before it");
            steps.push_back(s);
        } catch (const ScenarioError& e) {
            // The message and the quoted line go in through one arg() call, so a "%1" in either is
            // not taken for a placeholder.
            throw ScenarioError(QString("%1:%2: %3 (\"%4\")")
                                    .arg(fileName)
                                    .arg(i + 1)
                                    .arg(e.what(), lines[i].trimmed())
                                    .toStdString());
        }
    }
    return steps;
}

std::vector<ScenarioStep> loadScenario(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ScenarioError(QString("%1: cannot read the scenario: %2").arg(fileName, f.errorString()).toStdString());
    return parseScenario(QString::fromUtf8(f.readAll()), fileName);
}

} // namespace devpoll
