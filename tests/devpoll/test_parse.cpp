// What the stand-in is told and what its simulated controllers read: the
// answer rules, the scenario file and the rights record of command 7.
#include "answer.h"
#include "protocol.h"
#include "scenario.h"

#include <gtest/gtest.h>

using namespace devpoll;

namespace {

// Both pointers refer to string literals in the tables below, so a row can be copied freely and
// owns nothing.
struct Rejected {
    const char* text;
    const char* named; // what the message must contain
};

// Error has to be named at the call, since nothing in the arguments lets the compiler deduce it,
// while Parse comes from the lambda. A wrongly accepted text is a non-fatal failure, so the
// remaining rows still run. An exception of another type is not caught here and ends the loop.
template <class Error, class Parse> void expectRejected(std::initializer_list<Rejected> cases, Parse parse)
{
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

} // namespace

TEST(AnswerRules, ParseEveryForm)
{
    // The text mixes separators with and without a following space, and selectors by code, by
    // controller and by both.
    const auto rules = parseAnswerRules("code=12:timeout; ctrl=3:05;code=7,ctrl=3:slow=800; code=17:timeout=250");
    // A fatal check, because the lines below index the rules and would read past the end of a
    // shorter list.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].code, 12);
    // A selector that the rule leaves out is stored as -1 and matches any value, which is why
    // controller 9 finds this rule below.
    EXPECT_EQ(rules[0].ctrl, -1);
    EXPECT_EQ(rules[0].action, AnswerRule::Timeout);
    EXPECT_EQ(rules[0].delayMs, -1) << "the code's own time-out";
    EXPECT_EQ(rules[1].ctrl, 3);
    EXPECT_EQ(rules[1].action, AnswerRule::Error);
    EXPECT_EQ(rules[1].error, "05");
    EXPECT_EQ(rules[2].action, AnswerRule::Slow);
    EXPECT_EQ(rules[2].delayMs, 800);
    EXPECT_EQ(rules[3].delayMs, 250);

    EXPECT_EQ(findAnswerRule(rules, 12, 9), &rules[0]);
    // Rule 2 names both code 7 and controller 3, yet rule 1 is returned because it stands earlier.
    // Order decides, not how specific a rule is.
    EXPECT_EQ(findAnswerRule(rules, 7, 3), &rules[1]) << "the first rule that applies wins";
    EXPECT_EQ(findAnswerRule(rules, 7, 4), nullptr);
    EXPECT_TRUE(parseAnswerRules("").empty());
}

TEST(AnswerRules, MalformedRuleIsNamed)
{
    // Rules are counted from 1 in the messages, and a good rule ahead of a bad one does not hide
    // it. "slow" without a value is an unknown action, whereas "slow=-5" is a known action with a
    // bad value, so the two messages differ.
    expectRejected<RuleError>(
        {
            {"code=12", "answer rule 1 \"code=12\""},
            {"code=12:timeout;code=x:02", "answer rule 2"},
            {"code=12:06", "unknown action"},
            {"port=1:02", "unknown selector"},
            {"code=12:slow", "unknown action"},
            {":02", "answer rule 1"},
            {"code=12:slow=-5", "slow must be"},
        },
        [](const char* text) { parseAnswerRules(text); });
}

TEST(Scenario, EveryKindOfStep)
{
    // Eight lines give six steps: the comment line and the blank one yield none, and a trailing #
    // comment is cut off. Two steps may share an offset, as both loop steps at 2 seconds do.
    const auto steps = parseScenario("# a morning\n"
                                     "0.5 3 0 0100000000000001 pass\n"
                                     "\n"
                                     "1 3 1 - 20   # opened by the button\n"
                                     "1.25 3 1 door open\n"
                                     "2 4 2 loop 3 24\n"
                                     "2 4 7 loop 1\n"
                                     "3 4 0 error 3 связь потеряна\n",
                                     "s.txt");
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].kind, ScenarioStep::Pass);
    // Offsets are written in seconds and kept in milliseconds, so 0.5 becomes 500 and 1.25 becomes
    // 1250.
    EXPECT_EQ(steps[0].offsetMs, 500);
    EXPECT_EQ(steps[0].token, "0100000000000001");
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].kind, ScenarioStep::Event);
    EXPECT_EQ(steps[1].eventCode, 20);
    // A dash in the token column means an event without a token.
    EXPECT_TRUE(steps[1].token.isEmpty());
    EXPECT_EQ(steps[1].point, 1);
    EXPECT_EQ(steps[2].kind, ScenarioStep::Door);
    EXPECT_TRUE(steps[2].doorOpen);
    EXPECT_EQ(steps[2].offsetMs, 1250);
    EXPECT_EQ(steps[3].kind, ScenarioStep::Loop);
    EXPECT_EQ(steps[3].point, 2);
    EXPECT_EQ(steps[3].loopMode, 3);
    EXPECT_EQ(steps[3].eventCode, 24);
    // The event code of a loop step is optional and is 0 when left out.
    EXPECT_EQ(steps[4].eventCode, 0);
    EXPECT_EQ(steps[5].kind, ScenarioStep::Error);
    // The error text runs to the end of the line, so its inner space must survive the splitting
    // into fields.
    EXPECT_EQ(steps[5].errorText, "связь потеряна");
}

TEST(Scenario, MalformedLineIsNamed)
{
    // Each message starts with file and line, and blank lines count, as the last row shows.
    // Channel 2 is refused for a token step although loop steps take points 2 and 7. "nan" and
    // "inf" have their own rows because number parsers often accept them, and a NaN slips through
    // a plain "less than" check.
    expectRejected<ScenarioError>(
        {
            {"0 3 0 - 20\nsoon 3 0 - 20\n", "s.txt:2:"},
            {"0 3 0 - 20\n0 3 2 - 20\n", "s.txt:2: the channel"},
            {"1 3 0 - pass\n", "s.txt:1: a pass needs a token"},
            {"1 3 0 XYZ 1\n", "s.txt:1: a token code"},
            {"2 3 0 - 20\n1 3 0 - 20\n", "s.txt:2: the offset is earlier"},
            {"1 3 0 door ajar\n", "s.txt:1: a door step"},
            {"1 3 1 loop 7\n", "s.txt:1: the loop mode"},
            {"1 0 0 - 20\n", "s.txt:1: the controller"},
            {"1 3 0\n", "s.txt:1: expected"},
            {"nan 3 0 - 20\n", "s.txt:1: the offset"},
            {"inf 3 0 - 20\n", "s.txt:1: the offset"},
            {"-1 3 0 - 20\n", "s.txt:1: the offset"},
            {"\n\n1 3 0 - 20 extra\n", "s.txt:3:"},
        },
        [](const char* text) { parseScenario(text, "s.txt"); });
}

TEST(Protocol, RightsRecordRoundTrip)
{
    // 28 bytes: two 8-byte codes, the state, four bytes for each of two channels, then year, month
    // and day. The numbers are plain hex, not BCD: 18 03 15 is 24, 3, 21, hence 21 March 2024, and
    // FF is 255.
    const QString data = "01 A2 B3 C4 D5 E6 F7 8F 00 00 00 00 00 12 34 56 00 01 FF 01 00 00 00 00 00 18 03 15";
    const auto rec = parseRightsRecord(data);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->codeNumber, "01A2B3C4D5E6F78F");
    EXPECT_EQ(rec->codeMix, "0000000000123456");
    EXPECT_EQ(rec->state, 0);
    EXPECT_EQ(rec->channel[0], (ChannelRights{1, 255, 1, 0}));
    EXPECT_EQ(rec->channel[1], (ChannelRights{}));
    EXPECT_EQ(rec->cycleStart, QDate(2024, 3, 21));

    // In turn: a record cut short, state byte 07, month 13 hex (19), and the right number of
    // digits but split in the wrong place.
    for (const char* bad : {"01 A2", "01 A2 B3 C4 D5 E6 F7 8F 00 00 00 00 00 12 34 56 07 01 FF 01 00 00 00 00 00 00 00 00",
                            "01 A2 B3 C4 D5 E6 F7 8F 00 00 00 00 00 12 34 56 00 01 FF 01 00 00 00 00 00 18 13 15",
                            "0 1A2 B3 C4 D5 E6 F7 8F 00 00 00 00 00 12 34 56 00 01 FF 01 00 00 00 00 00 00 00 00"})
        EXPECT_FALSE(parseRightsRecord(bad)) << bad;
}

TEST(Protocol, PassJudgedByMemory)
{
    // The result of find goes straight into judgePass, so a code that is not stored must come out
    // as evUnknownToken. Lookup works by either code and ignores letter case.
    RightsMemory memory;
    TokenRecord ok;
    ok.codeNumber = "0100000000000001";
    ok.codeMix = "0000000000000A01";
    ok.channel[0].access = 1;
    memory.write(ok);
    TokenRecord blocked = ok;
    blocked.codeNumber = "0100000000000002";
    blocked.codeMix = "0000000000000A02";
    blocked.state = 1;
    // With no access either, this token shows that the state is judged before the rights: the
    // answer is evBlocked, not evNoRights.
    blocked.channel[0].access = 0; // the database never sends rights with a blocked token
    memory.write(blocked);

    const struct {
        const char* code;
        int channel;
        PassEvent expected;
    } cases[] = {
        {"0100000000000001", 0, evPass},
        {"0000000000000a01", 0, evPass}, // by its Wiegand form
        {"0100000000000001", 1, evNoRights},
        {"0100000000000002", 0, evBlocked},
        {"0100000000000003", 0, evUnknownToken},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judgePass(memory.find(c.code), c.channel), c.expected) << c.code << " " << c.channel;

    EXPECT_EQ(memory.removeUnused(), 1) << "the blocked token may pass nowhere";
    EXPECT_EQ(memory.size(), 1);
}

// A universal controller lets a token with the pass bit through only within
// a time zone its time byte names; any other pass is a denial.
TEST(Protocol, PassJudgedByTimeZones)
{
    // After 40 come the slot number, start hour and minute, end hour and minute, and the day mask.
    // 11 1E hex is 17:30, or 17 * 60 + 30 = 1050 minutes after midnight.
    const auto slot1 = parseTimeZoneSlot("40 01 08 00 11 1E 1F"); // 08:00-17:30, Monday to Friday
    ASSERT_TRUE(slot1);
    EXPECT_EQ(slot1->first, 1);
    EXPECT_EQ(slot1->second, (TimeZoneSlot{480, 1050, 0x1F}));
    // In turn: slot 0, slot 8, hour 24, minute 60, a wrong leading byte and a missing day mask.
    for (const char* bad : {"40 00 08 00 11 1E 1F", "40 08 08 00 11 1E 1F", "40 01 18 00 11 1E 1F",
                            "40 01 08 3C 11 1E 1F", "20 01 08 00 11 1E 1F", "40 01 08 00 11 1E"})
        EXPECT_FALSE(parseTimeZoneSlot(bad)) << bad;

    TimeZones zones;
    zones.slot[0] = slot1->second;
    zones.slot[1] = parseTimeZoneSlot("40 02 00 00 17 3B FF")->second; // always, as the database writes 255
    zones.slot[2] = parseTimeZoneSlot("40 03 00 00 00 00 00")->second; // the zero zone

    TokenRecord t;
    t.codeNumber = "0100000000000001";
    t.channel[0].access = 1;
    const QDateTime mondayNoon(QDate(2024, 3, 18), QTime(12, 0));
    const QDateTime mondayNight(QDate(2024, 3, 18), QTime(22, 0));
    const QDateTime saturdayNoon(QDate(2024, 3, 23), QTime(12, 0));
    // The end minute belongs to the zone, so 17:30:59 still passes.
    const QDateTime lastMinute(QDate(2024, 3, 18), QTime(17, 30, 59));
    // The schedule is a bit mask in which bit 0 stands for slot 1, and one open zone is enough.
    // Schedule 5 is 1 + 4, slots 1 and 3: Monday noon passes through slot 1, but on Saturday
    // neither is open. Schedule 0 names no slot and so never passes, while 255 includes slot 2,
    // which is open at all hours.
    const struct {
        int schedule;
        QDateTime at;
        PassEvent expected;
    } cases[] = {
        {1, mondayNoon, evPass},         {1, lastMinute, evPass},
        {1, mondayNight, evOutsideZone}, {1, saturdayNoon, evOutsideZone},
        {2, mondayNight, evPass},        {4, mondayNoon, evOutsideZone}, // the zero zone never opens
        {5, mondayNoon, evPass},         {5, saturdayNoon, evOutsideZone},
        {0, mondayNoon, evOutsideZone},  {255, mondayNight, evPass},
        {8, mondayNoon, evOutsideZone}, // a slot never written is the zero zone
    };
    for (const auto& c : cases) {
        t.channel[0].schedule = c.schedule;
        EXPECT_EQ(judgePass(&t, 0, &zones, c.at), c.expected) << c.schedule << " " << c.at.toString().toStdString();
    }
    t.channel[0].schedule = 0;
    EXPECT_EQ(judgePass(&t, 0), evPass) << "controllers of other kinds judge by the rights alone";
    t.channel[0].access = 0;
    // The schedule is still 0 here, so the time check would fail as well; evNoRights shows which
    // one is made first.
    EXPECT_EQ(judgePass(&t, 0, &zones, mondayNoon), evNoRights) << "rights come before the time";
}

TEST(Protocol, GuardsAndHex)
{
    // Letter case does not matter, but the whole sequence must be there: eight of the nine bytes,
    // or none, do not match.
    EXPECT_TRUE(guardMatches("a5 5a 3c c3 96 69 0f f0 81", kClearMemoryGuard));
    EXPECT_FALSE(guardMatches("A5 5A 3C C3 96 69 0F F0", kClearMemoryGuard));
    EXPECT_FALSE(guardMatches("", kClearMemoryGuard));
    EXPECT_FALSE(parseHexBytes("0A 1"));
    EXPECT_FALSE(parseHexBytes("0G"));
    EXPECT_EQ(parseHexBytes(" 0a  FF ")->size(), 2u);
    // A looser check than parseHexBytes: the three-digit group 12C is accepted, as digits need not
    // pair up into bytes, but any other character such as a semicolon is refused.
    EXPECT_TRUE(isHexText("20 0A 12C 00"));
    EXPECT_FALSE(isHexText("20 0A; drop"));
}

TEST(Protocol, GroupStates)
{
    // Neither a plain maximum nor a minimum: 0 beats 1, yet 2 and 3 also beat 1. The value 200 is
    // left out of the judgement, so a group holding nothing else gives 0, just like an empty one.
    const struct {
        std::vector<int> modes;
        int mode;
    } cases[] = {
        {{1, 1, 200}, 1}, {{1, 0}, 0}, {{1, 3, 2}, 3}, {{1, 2}, 2}, {{}, 0}, {{200}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aggregateMode(c.modes), c.mode);
    EXPECT_EQ(aggregateState({1, 2, 1}), 2);
    EXPECT_EQ(aggregateState({2, 3}), 3);
    // An empty group has state 1, unlike its mode, which is 0.
    EXPECT_EQ(aggregateState({}), 1);
}
