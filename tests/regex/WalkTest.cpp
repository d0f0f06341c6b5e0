// The non-recursive walk on inputs that make a plain backtracking walk blow
// up: with the facts and the memo, each finishes within a small number of
// steps (the walk's step limit, lowered here, would report otherwise), and a
// blow-up the memo cannot prevent stops at the limit and says so.

#include "LongSubjects.h"
#include "MatchCase.h"
#include "Regex.h"
#include "WalkModeScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using regextest::digitsNeverDoubled;
using regextest::inventoryRecords;
using regextest::repeated;
using regextest::StepLimitScope;

namespace {

const char kInventory[] = "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),"
                          ".*Firmware=(.+),.*Boot Code=([\\w\\.]+).*";

struct CostlyCase {
    const char* name;
    std::string pattern;
    unsigned int flags;
    std::string subject;
    bool whole;
    bool expected;
};

TEST(WalkTest, CostlyInputsFinishWithinASmallBudget)
{
    const CostlyCase cases[] = {
        {"nested plus, no b", "(a+)+b", 0, std::string(24, 'a'), false, false},
        {"nested plus, b out of reach", "(a+)+b", 0, std::string(24, 'a') + "c b", false, false},
        {"two nested plus, no y", "(x+x+)+y", 0, std::string(20, 'x'), false, false},
        {"two nested plus, y out of reach", "(x+x+)+y", 0, std::string(20, 'x') + "=y", false, false},
        {"dot star x, one line without x", ".*x", 0, std::string(16384, 'a'), false, false},
        {"dot star x, lines without x", ".*x", 0, repeated(std::string(79, 'a') + "\n", 2000), false, false},
        {"dot star x, x at the very end", ".*x", 0, std::string(16384, 'a') + "x", false, true},
        {"lazy dot star x, lines", ".*?x;", Pattern::MULTILINE, repeated("ax\nb\n", 3000), false, false},
        {"inventory without Boot Code=", kInventory, Pattern::DOT_ALL, inventoryRecords(""), true, false},
        {"inventory, nothing after Boot Code=", kInventory, Pattern::DOT_ALL, inventoryRecords("Boot Code=, "),
         true, false},
        {"inventory, one good record after many", kInventory, Pattern::DOT_ALL,
         inventoryRecords("Boot Code=, ") + "Boot Code=1.2", true, true},
        {"alternation loop over pairs", "(?:a|ab)*c", 0, repeated("ab", 2000), false, false},
        {"partitions of a run, c out of reach", "(?:a|aa)+c", 0, std::string(2000, 'a') + "bc", false, false},
        {"partitions of a run, whole", "(a|aa)*b", 0, std::string(2000, 'a') + "cb", true, false},
        {"partitions of a run, found", "(a|aa)*b", 0, std::string(2000, 'a') + "b", true, true},
        {"lazy group loop", "(?:a|b)*?c", 0, repeated("ab", 2000), true, false},
        // A repetition behind an inline flag, a group or another repetition,
        // or after a character: quadratic in the starts tried without the facts.
        {"dot-all flag, dot star", "(?s).*xa$", 0, repeated("xab", 4000), false, false},
        {"case flag, dot star", "(?i).*xa$", 0, repeated("xab", 4000), false, false},
        {"multi-line flag, dot star", "(?m).*xa$", 0, repeated("xab", 4000), false, false},
        {"dot-all flag, lazy dot star", "(?s).*?xa$", 0, repeated("xab", 4000), false, false},
        {"dot-all flag, dot star captured", "(?s)(.*)xa$", 0, repeated("xab", 4000), false, false},
        {"dot-all flag, dot star grouped", "(?s)(?:.*)xa$", 0, repeated("xab", 4000), false, false},
        {"dot-all flag inside the group", "(?:(?s).*)xa$", 0, repeated("xab", 4000), false, false},
        {"two dot stars", ".*.*xa$", 0, repeated("xab", 4000), false, false},
        {"dot star after a character", "x.*xa$", 0, repeated("xab", 4000), false, false},
        {"dot star after a look-ahead", "(?=x).*xa$", 0, repeated("xab", 4000), false, false},
        {"case flag, dot star after a character", "(?i)x.*a$", 0, repeated("xab", 4000), false, false},
        {"lazy dot star after a character", "x.*?xa$", Pattern::DOT_ALL, repeated("xab", 4000), false, false},
        {"dot star after a character, found at the end", "x.*xa$", 0, repeated("xab", 4000) + "xa", false,
         true},
        // A back-reference to a group that starts after the leading
        // repetition cannot read the text of its run: later starts in it are skipped.
        {"doubled digit after a long line", ".*(\\d)\\1", 0, digitsNeverDoubled(8192) + "\nx77y", false, true},
        {"doubled digit, none", ".*(\\d)\\1", 0, digitsNeverDoubled(8192), false, false},
        // The same where nothing but that fact helps: a capture in a look-ahead
        // after it, or a possessive run after an empty group that is read.
        {"doubled digit, a capturing look-ahead after it", ".*(\\d)\\1(?=(\\w))", 0,
         digitsNeverDoubled(8192) + "\nx77y", false, true},
        {"empty group read after a possessive run", "()[ab]*+\\1[cd]", 0, repeated("ab", 2000), false, false},
        // Nor from a later start inside the run of a repetition after a character.
        {"doubled digit after a character", "x.*(\\d)\\1", 0, digitsNeverDoubled(8192), false, false},
        // A character every match needs, in either case, or in every branch of an alternation.
        {"case flag, \\G and a loop of alternatives", "\\G(?:b|ab|a)*x", Pattern::CASE_INSENSITIVE,
         repeated("ab", 40), false, false},
        {"inline case flag, \\G and a loop of alternatives", "(?i)\\G(?:b|ab|a)*x", 0, repeated("ab", 40), false,
         false},
        {"case flag, capturing look-ahead and a loop", "(?=(a))(?:.*b)*c", Pattern::CASE_INSENSITIVE,
         repeated("ab", 100), false, false},
        {"both branches need a b", "x(.{1,3}?)*\\1b|b", 0, repeated("ax", 22), false, false},
        // A possessive run remembers nothing: only the leading-repetition fact helps.
        {"empty group before a possessive run", "()[ab]*+[cd]", 0, repeated("ab", 2000), false, false},
        {"empty groups and a flag before a possessive run", "(?:)(?i)()[ab]*+[cd]", 0, repeated("ab", 2000),
         false, false},
        // Nested repetitions with a group: the inner repetition's run that
        // failed in one iteration fails again from a later one.
        {"group of a star in a star", "(a*)*b", 0, std::string(4000, 'a') + "!b", false, true},
        {"group of a run and a comma in a star", "([^;]*,)*;", 0, repeated("x,", 2000) + "!;", false, true},
        {"group of a plus in a plus, end anchored", "(a+)+b$", 0, std::string(4000, 'a') + "!b", false, false},
        {"group of a plus in a bounded loop", "(?:(a+)x?){2,3}b", 0, std::string(2000, 'a') + "!b", false, false},
        // A back-reference before the loop reads nothing the loop's failures depend on.
        {"back-reference before nested loops", "(x)\\1(a+)+b", 0, "xx" + std::string(4000, 'a') + "!b", false,
         false},
        {"back-reference before partitions of a run", "(x)\\1(?:a|aa)+c", 0, "xx" + std::string(2000, 'a') + "bc",
         false, false},
        // The reference reads the loop's own last iteration: the loop's
        // failures depend on the position alone.
        {"partitions of a run, then a reference to the last", "(a|aa)+\\1b", 0, std::string(2000, 'a') + "xb",
         false, false},
        {"partitions of a run, then a reference to the last, whole", "(a|aa)+\\1b", 0,
         std::string(2000, 'a') + "xb", true, false},
    };
    for (const CostlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain backtracking walk needs millions of steps or far more for each of these.
        StepLimitScope budget(200000);
        auto pattern = Pattern::compile(c.pattern, c.flags);
        ASSERT_NE(pattern, nullptr);
        auto matcher = pattern->newMatcher(c.subject);
        EXPECT_EQ(c.whole ? matcher->matches() : matcher->findFirst(), c.expected);
        EXPECT_FALSE(matcher->limitReached());

        auto wide = UPattern::compile(std::wstring(c.pattern.begin(), c.pattern.end()), c.flags);
        auto wideMatcher = wide->newMatcher(std::wstring(c.subject.begin(), c.subject.end()));
        EXPECT_EQ(c.whole ? wideMatcher->matches() : wideMatcher->findFirst(), c.expected);
        EXPECT_FALSE(wideMatcher->limitReached());
    }
}

// The facts see through an inline flag group and the groups around a
// repetition: the same search with the flag written inline costs no more
// steps than with the flag passed to compile.
TEST(WalkTest, InlineFlagsCostNoMoreThanTheSameFlagsPassedToCompile)
{
    struct FlagCase {
        const char* inlineForm;
        const char* passedForm;
        unsigned int flags;
    };
    const FlagCase cases[] = {
        {"(?s).*xa$", ".*xa$", Pattern::DOT_ALL},
        {"(?i).*xa$", ".*xa$", Pattern::CASE_INSENSITIVE},
        {"(?m).*xa$", ".*xa$", Pattern::MULTILINE},
        {"(?d).*xa$", ".*xa$", Pattern::UNIX_LINES},
        {"(?s).*?xa$", ".*?xa$", Pattern::DOT_ALL},
        {"(?s)(.*)xa$", "(.*)xa$", Pattern::DOT_ALL},
        {"(?s)(?:.*)xa$", "(?:.*)xa$", Pattern::DOT_ALL},
        {"(?:(?s).*)xa$", "(?:.*)xa$", Pattern::DOT_ALL},
        {"()(?s).*xa$", "().*xa$", Pattern::DOT_ALL},
        {"(?:)(?s).*xa$", "(?:).*xa$", Pattern::DOT_ALL},
        {"(?i)x.*a$", "x.*a$", Pattern::CASE_INSENSITIVE},
    };
    const std::string subjects[] = {repeated("xab", 4000), repeated("xab", 4000) + "xa"};
    for (const FlagCase& c : cases) {
        for (const std::string& subject : subjects) {
            SCOPED_TRACE(std::string(c.inlineForm) + " over " + std::to_string(subject.size()) + " characters");
            auto passed = Pattern::compile(c.passedForm, c.flags);
            auto written = Pattern::compile(c.inlineForm, 0);
            ASSERT_NE(passed, nullptr);
            ASSERT_NE(written, nullptr);
            // The fewest steps in which the search with the flag passed finishes.
            long long low = 1;
            long long high = 1 << 22;
            while (low < high) {
                const long long middle = (low + high) / 2;
                StepLimitScope budget(middle);
                auto matcher = passed->newMatcher(subject);
                matcher->findFirst();
                if (matcher->limitReached())
                    low = middle + 1;
                else
                    high = middle;
            }
            ASSERT_LT(low, 1 << 22);
            StepLimitScope budget(low);
            auto matcher = written->newMatcher(subject);
            auto reference = passed->newMatcher(subject);
            EXPECT_EQ(matcher->findFirst(), reference->findFirst());
            EXPECT_FALSE(matcher->limitReached());
        }
    }
}

// Every character a scan or a comparison looks at counts as a step, and so
// does clearing the groups before each start: the limit bounds a search's
// time however few steps it takes.
TEST(WalkTest, ScansAndClearedGroupsCountTowardsTheStepLimit)
{
    struct CountedCase {
        std::string pattern;
        RegexWalkMode mode;
        bool whole;
        std::string subject;
    };
    std::string manyGroups = "[ab]";
    for (int i = 0; i < 200; ++i)
        manyGroups += "(?:c|(d))";
    const std::string longLiteral = "(?:\\Q" + std::string(300, 'a') + "b\\E|c)";
    const CountedCase cases[] = {
        // The search for a literal that every match needs.
        {"(?s).*xa$", RegexWalkMode::Fast, false, repeated("ab", 36000)},
        // A repetition's run, and the search back through it for what may follow.
        {"(?i).*xa$", RegexWalkMode::Fast, false, repeated("ab", 36000)},
        // A whole-subject match looks for the literal before it walks.
        {"[ab]*c", RegexWalkMode::Fast, true, repeated("ab", 36000)},
        // The nodes' own walk: two node calls at each start, and a run to the end.
        {"[ab]*+[cd]", RegexWalkMode::Reference, false, repeated("ab", 1000)},
        // A few steps at each start, and 400 groups cleared before it; the
        // 'd' at the end, which every match needs, lets every start be tried.
        {manyGroups, RegexWalkMode::Fast, false, repeated("ab", 500) + "d"},
        {manyGroups, RegexWalkMode::Reference, false, repeated("ab", 500) + "d"},
        // A long literal compared at each start.
        {longLiteral, RegexWalkMode::Fast, false, std::string(2000, 'a')},
        {longLiteral, RegexWalkMode::Reference, false, std::string(600, 'a')},
    };
    for (const CountedCase& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40) + (c.mode == RegexWalkMode::Reference ? ", recursive walk" : ""));
        regextest::WalkModeScope mode(c.mode);
        auto pattern = Pattern::compile(c.pattern, 0);
        ASSERT_NE(pattern, nullptr);
        auto matcher = pattern->newMatcher(c.subject);
        auto wide = UPattern::compile(std::wstring(c.pattern.begin(), c.pattern.end()), 0);
        auto wideMatcher = wide->newMatcher(std::wstring(c.subject.begin(), c.subject.end()));
        {
            StepLimitScope budget(10000);
            EXPECT_FALSE(c.whole ? matcher->matches() : matcher->findFirst());
            EXPECT_TRUE(matcher->limitReached());
            EXPECT_FALSE(c.whole ? wideMatcher->matches() : wideMatcher->findFirst());
            EXPECT_TRUE(wideMatcher->limitReached());
        }
        EXPECT_FALSE(c.whole ? matcher->matches() : matcher->findFirst());
        EXPECT_FALSE(matcher->limitReached());
        EXPECT_FALSE(c.whole ? wideMatcher->matches() : wideMatcher->findFirst());
        EXPECT_FALSE(wideMatcher->limitReached());
    }
}

// The limit holds for each operation: what one search looked at does not
// count against the next one on the same matcher.
TEST(WalkTest, EachOperationHasTheWholeStepLimit)
{
    auto pattern = Pattern::compile("[ab]*c", 0);
    ASSERT_NE(pattern, nullptr);
    // Each operation looks at all 6,000 characters for the 'c' every match needs.
    auto matcher = pattern->newMatcher(repeated("ab", 3000));
    StepLimitScope budget(10000);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("operation " + std::to_string(i + 1));
        EXPECT_FALSE(matcher->matches());
        EXPECT_FALSE(matcher->limitReached());
        EXPECT_FALSE(matcher->findFirst());
        EXPECT_FALSE(matcher->limitReached());
    }
}

// A findNext series learns each failure once: once two searches have walked
// the subject, every later one finds its match within a few steps, where
// learning again would cost a walk over the rest of the subject each time.
TEST(WalkTest, AFindNextSeriesLearnsEachFailureOnce)
{
    struct SeriesCase {
        const char* pattern;
        std::string subject;
        int matches;
    };
    const SeriesCase cases[] = {
        {"(a|b)+c|a", repeated("ab", 20000), 20000},
        {"(?:a|b)+c|b", repeated("ab", 20000), 20000},
        {"(a|b)*\\.(ab)+c|ab", repeated("ab", 20000) + ".", 20000},
        {"x?(ab|a)+c|b", repeated("aab", 12000), 12000},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto pattern = Pattern::compile(c.pattern, 0);
        auto wide = UPattern::compile(std::wstring(c.pattern, c.pattern + std::strlen(c.pattern)), 0);
        ASSERT_NE(pattern, nullptr);
        ASSERT_NE(wide, nullptr);
        auto matcher = pattern->newMatcher(c.subject);
        auto wideMatcher = wide->newMatcher(std::wstring(c.subject.begin(), c.subject.end()));
        ASSERT_TRUE(matcher->findNext());
        ASSERT_TRUE(matcher->findNext());
        ASSERT_TRUE(wideMatcher->findNext());
        ASSERT_TRUE(wideMatcher->findNext());
        StepLimitScope budget(2000);
        int found = 2;
        while (matcher->findNext())
            ++found;
        EXPECT_FALSE(matcher->limitReached());
        EXPECT_EQ(found, c.matches);
        int wideFound = 2;
        while (wideMatcher->findNext())
            ++wideFound;
        EXPECT_FALSE(wideMatcher->limitReached());
        EXPECT_EQ(wideFound, c.matches);
    }
}

// Where a literal was found, and which paths failed, belong to one subject
// and one search: a new subject, or a search of the same subject in the other
// mode, learns afresh.
TEST(WalkTest, WhatASearchLearntDoesNotOutliveItsSubject)
{
    auto pattern = Pattern::compile("(a|ab)*?c*needle", 0);
    auto matcher = pattern->newMatcher(std::string(300, 'a') + "needle");
    EXPECT_TRUE(matcher->findFirst());
    EXPECT_EQ(matcher->groupStart(0), 0);
    EXPECT_FALSE(matcher->findNext());

    matcher->setSubject("needle" + std::string(300, 'b') + "needle");
    EXPECT_TRUE(matcher->findFirst());
    EXPECT_EQ(matcher->groupEnd(0), 6);
    EXPECT_TRUE(matcher->findNext());
    EXPECT_EQ(matcher->groupStart(0), 306);
    EXPECT_FALSE(matcher->matches());
    EXPECT_TRUE(matcher->findFirst());
    EXPECT_EQ(matcher->groupStart(0), 0);

    matcher->setSubject(std::string(300, 'a') + "neEdle");
    EXPECT_FALSE(matcher->findFirst());
    EXPECT_FALSE(matcher->matches());
    matcher->setSubject(std::string(300, 'a') + "needle");
    EXPECT_TRUE(matcher->matches());

    // A run of the repetition that failed in one subject says nothing of the next.
    auto runs = Pattern::compile("x.*xa$", 0);
    auto runMatcher = runs->newMatcher(repeated("xab", 100));
    EXPECT_FALSE(runMatcher->findFirst());
    runMatcher->setSubject(repeated("xab", 100) + "xa");
    EXPECT_TRUE(runMatcher->findFirst());
    EXPECT_EQ(runMatcher->groupStart(0), 0);
}

// Random letters a to h, or bytes from 0x80 up, where no character comes twice in a row.
std::string randomText(int length, int first, int span)
{
    std::string text;
    unsigned int state = 2323;
    while (static_cast<int>(text.size()) < length) {
        state = state * 1103515245u + 12345u;
        const char c = static_cast<char>(first + static_cast<int>((state >> 16) % static_cast<unsigned int>(span)));
        if (text.empty() || text.back() != c)
            text.push_back(c);
    }
    return text;
}

// The most costly shapes: back-references keep the memo and the remembered
// runs out of the loops before them, so the walk stops at its step limit,
// finds nothing, says so, and answers the next question afresh.
TEST(WalkTest, ABlowUpStopsAtTheStepLimitAndSaysSo)
{
    struct BlowUpCase {
        const char* name;
        const char* pattern;
        std::string subject;
        // A short subject that matches, asked after the blow-up.
        std::string matching;
        // The whole-subject match, which tries one start only, blows up too.
        bool wholeBlowsUp;
    };
    const BlowUpCase cases[] = {
        {"partitions of a run after the group", "(a)(?:a|aa)+\\1b", std::string(40, 'a') + "xb", "aaab", true},
        {"a loop of optional groups", "(?:(a)?(b)?(c)?(d)?(e)?(f)?(g)?(h)?)*\\1x", randomText(100, 'a', 8) + "!x",
         "aax", true},
        {"a lazy dot between a group and its reference", "(.).*?\\1x", randomText(4000, 'a', 8) + "!x", "abax", false},
        {"large classes around a back-reference", "([\\x80-\\xff])[\\x80-\\xff]*?\\1x",
         randomText(4000, 0x80, 128) + "!x", "\x81\x82\x81x", false},
        {"nested loops before a back-reference", "()(?:(?:(?:a|aa)*)*)*\\1b", std::string(200, 'a') + "!b", "aab",
         true},
    };
    for (const BlowUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto pattern = Pattern::compile(c.pattern, 0);
        auto wide = UPattern::compile(std::wstring(c.pattern, c.pattern + std::strlen(c.pattern)), 0);
        ASSERT_NE(pattern, nullptr);
        ASSERT_NE(wide, nullptr);
        auto matcher = pattern->newMatcher(c.subject);
        // Bytes from 0x80 up widen to the same values, as the narrow build reads them.
        std::wstring wideSubject;
        for (char ch : c.subject)
            wideSubject.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
        auto wideMatcher = wide->newMatcher(wideSubject);
        {
            StepLimitScope budget(100000);
            EXPECT_FALSE(matcher->findFirst());
            EXPECT_TRUE(matcher->limitReached());
            EXPECT_EQ(matcher->groupStart(0), -1);
            EXPECT_EQ(matcher->groupStart(1), -1);
            EXPECT_FALSE(wideMatcher->findFirst());
            EXPECT_TRUE(wideMatcher->limitReached());
            EXPECT_EQ(wideMatcher->groupStart(1), -1);
            if (c.wholeBlowsUp) {
                EXPECT_FALSE(matcher->matches());
                EXPECT_TRUE(matcher->limitReached());
                EXPECT_EQ(matcher->groupStart(1), -1);
            }
        }
        matcher->setSubject(c.matching);
        EXPECT_TRUE(matcher->matches());
        EXPECT_FALSE(matcher->limitReached());
    }
    auto pattern = Pattern::compile("(a|aa)+\\1b", 0);
    auto matcher = pattern->newMatcher("aaab");
    EXPECT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->group(1), "a");
}

} // namespace
