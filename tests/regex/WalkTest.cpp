// The non-recursive walk on inputs that make a plain backtracking walk blow
// up: with the facts and the memo, each finishes within a small number of
// steps (the walk's step limit, lowered here, would report otherwise), and a
// blow-up the memo cannot prevent stops at the limit and says so.

#include "LongSubjects.h"
#include "MatchCase.h"
#include "Regex.h"

#include <gtest/gtest.h>

#include <string>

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
}

// A back-reference keeps the memo out; the walk then stops at its step limit,
// finds nothing, says so, and answers the next question afresh.
TEST(WalkTest, ABlowUpStopsAtTheStepLimitAndSaysSo)
{
    auto pattern = Pattern::compile("(a|aa)+\\1b", 0);
    auto matcher = pattern->newMatcher(std::string(40, 'a') + "xb");
    {
        StepLimitScope budget(100000);
        EXPECT_FALSE(matcher->matches());
        EXPECT_TRUE(matcher->limitReached());
        EXPECT_EQ(matcher->groupStart(0), -1);
        EXPECT_EQ(matcher->groupStart(1), -1);
        EXPECT_FALSE(matcher->findFirst());
        EXPECT_TRUE(matcher->limitReached());
    }
    matcher->setSubject("aaab");
    EXPECT_TRUE(matcher->matches());
    EXPECT_FALSE(matcher->limitReached());
    EXPECT_EQ(matcher->group(1), "a");
}

} // namespace
