/*
 * Drives the matcher through hand-built graphs: each test builds a NarrowGraph, closes it with
 * finish (optionally giving the group count and the non-capturing count) and asks newMatcher for a
 * matcher over a subject. The tests fix how successive findNext calls advance and stop, what the
 * group accessors report before, after and outside a match, how reset and setSubject restart the
 * search, how replacement templates expand, and that matchers made from one graph keep separate
 * state.
 */
#include "GraphBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace regextest;
using Piece = NarrowGraph::Piece;

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Successive findNext results until the first false.
Spans searchAll(NFANode::MatcherType& matcher)
{
    // findNext runs before the size check, so the list stops at 100 entries and a search that
    // never returns false still ends the test.
    Spans spans;
    while (matcher.findNext() && spans.size() < 100)
        spans.emplace_back(matcher.groupStart(0), matcher.groupEnd(0));
    return spans;
}

TEST(MatcherTest, SuccessiveSearch)
{
    NarrowGraph xStar;
    xStar.finish(xStar.greedy(xStar.chars("x"), 0));
    auto matcher = xStar.newMatcher("ab");
    // No empty match at the end of the subject.
    EXPECT_EQ(searchAll(*matcher), (Spans{{0, 0}, {1, 1}}));

    NarrowGraph a;
    a.finish(a.chars("a"));
    matcher = a.newMatcher("aa");
    EXPECT_EQ(searchAll(*matcher), (Spans{{0, 1}, {1, 2}}));
    // searchAll has already run findNext to false, yet findAll returns both matches, so findAll
    // starts again from the beginning of the subject.
    EXPECT_EQ(matcher->findAll(), (std::vector<std::string>{"a", "a"}));
}

TEST(MatcherTest, FindFirstReportsEmptyMatchAtEnd)
{
    NarrowGraph dollar;
    dollar.finish(dollar.make<NFAEndOfInputNode>(false));
    auto matcher = dollar.newMatcher("ab");
    ASSERT_TRUE(matcher->findFirst());
    EXPECT_EQ(matcher->groupStart(0), 2);
    EXPECT_EQ(matcher->groupEnd(0), 2);
    // findNext never starts at the end of the subject.
    EXPECT_FALSE(matcher->findNext());
}

TEST(MatcherTest, FalseFromFindNextStaysUntilReset)
{
    NarrowGraph a;
    a.finish(a.chars("a"));

    // Ended by the end rule: the last match reached the end of the subject.
    auto matcher = a.newMatcher("ba");
    ASSERT_TRUE(matcher->findNext());
    EXPECT_FALSE(matcher->findNext());
    // After the false result, group 0 starts at 2, the end of the subject, rather than at 1 where
    // the last match began.
    EXPECT_EQ(matcher->groupStart(0), 2);
    EXPECT_FALSE(matcher->findNext());
    EXPECT_FALSE(matcher->findNext());

    // Ended by a search that found nothing.
    matcher->setSubject("ab");
    // setSubject clears the ended state: the search runs again from 0 and finds the a there.
    ASSERT_TRUE(matcher->findNext());
    EXPECT_FALSE(matcher->findNext());
    EXPECT_FALSE(matcher->findNext());

    matcher->reset();
    ASSERT_TRUE(matcher->findNext());
    EXPECT_EQ(matcher->groupStart(0), 0);
}

TEST(MatcherTest, SetSubjectRestartsTheSearch)
{
    NarrowGraph a;
    a.finish(a.chars("a"));
    auto matcher = a.newMatcher("aaa");
    ASSERT_TRUE(matcher->findNext());
    ASSERT_TRUE(matcher->findNext());
    matcher->setSubject("xa");
    ASSERT_TRUE(matcher->findNext());
    // The two earlier matches in "aaa" are forgotten; the search over "xa" begins at 0 and finds
    // the a at 1.
    EXPECT_EQ(matcher->groupStart(0), 1);
    EXPECT_EQ(matcher->subject(), "xa");
}

TEST(MatcherTest, GroupsBeforeAndAfterMatching)
{
    NarrowGraph graph;
    // Group -1 wraps x without capturing; finish is told of 2 groups (0 and 1) and 1 non-capturing
    // group.
    graph.finish(graph.sequence({graph.group(-1, graph.chars("x")), graph.group(1, graph.chars("y"))}), 2, 1);
    auto matcher = graph.newMatcher("xy");
    EXPECT_EQ(matcher->groupStart(0), 0);
    EXPECT_EQ(matcher->groupEnd(0), 0);
    EXPECT_EQ(matcher->group(0), "");

    ASSERT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->getModeFlags(), NFANode::MatcherType::MATCH_WHOLE_SUBJECT);
    EXPECT_EQ(matcher->group(-1), "");
    EXPECT_EQ(matcher->groupStart(-1), -1);
    EXPECT_EQ(matcher->groupStart(2), -1);
    EXPECT_EQ(matcher->group(2), "");
    EXPECT_EQ(matcher->groups(true), (std::vector<std::string>{"xy", "y"}));
    EXPECT_EQ(matcher->groups(false), (std::vector<std::string>{"y"}));

    // reset keeps the mode flags.
    matcher->reset();
    EXPECT_EQ(matcher->getModeFlags(), NFANode::MatcherType::MATCH_WHOLE_SUBJECT);
    EXPECT_EQ(matcher->groupStart(1), -1);
}

TEST(MatcherTest, WholeSubjectMatch)
{
    NarrowGraph ab;
    ab.finish(ab.chars("ab"));
    auto matcher = ab.newMatcher("abc");
    EXPECT_FALSE(matcher->matches());
    // A failed matches call leaves group 0 at -1, unlike the 0,0 span reported before any attempt.
    EXPECT_EQ(matcher->groupStart(0), -1);
    EXPECT_EQ(matcher->groupEnd(0), -1);
    matcher->setSubject("ab");
    EXPECT_TRUE(matcher->matches());

    NarrowGraph empty;
    empty.finishEmpty();
    EXPECT_TRUE(empty.newMatcher("")->matches());
    EXPECT_FALSE(empty.newMatcher("a")->matches());
}

// The component's inventory line: seven groups, matched whole.
TEST(MatcherTest, SevenGroupsWithoutGroupZero)
{
    NarrowGraph graph;
    // Each group is one or more characters other than a blank; each later step nests the chain so
    // far, then a blank, then the next group.
    Piece chain = graph.group(1, graph.greedy(graph.charClass(" ", true), 1));
    for (int gi = 2; gi <= 7; ++gi)
        chain = graph.sequence({chain, graph.chars(" "), graph.group(gi, graph.greedy(graph.charClass(" ", true), 1))});
    graph.finish(chain, 8);
    auto matcher = graph.newMatcher("a bb c dd e ff g");
    ASSERT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->groups(false), (std::vector<std::string>{"a", "bb", "c", "dd", "e", "ff", "g"}));
}

TEST(MatcherTest, ExpandReplacement)
{
    NarrowGraph graph;
    Piece chain = graph.group(1, graph.chars("a"));
    const std::string letters = "bcdefghijkl";
    for (int gi = 2; gi <= 12; ++gi)
        chain = graph.sequence({chain, graph.group(gi, graph.chars(letters.substr(gi - 2, 1)))});
    graph.finish(chain, 13);
    auto matcher = graph.newMatcher("abcdefghijkl");
    ASSERT_TRUE(matcher->matches());

    struct Row {
        std::string replacementTemplate;
        std::string expected;
    };
    // The digits after a backslash are read as one number: \12 is group 12, not group 1 then a 2,
    // while \13 and \99 name no group and expand to nothing. A backslash before a non-digit yields
    // that character, a trailing one stays, and numbers too large for an int expand to nothing
    // while the text after them is kept.
    const Row rows[] = {
        {"<\\1>", "<a>"},
        {"\\12", "l"},
        {"\\0", "abcdefghijkl"},
        {"\\13|\\99", "|"},
        {"\\n\\\\", "n\\"},
        {"end\\", "end\\"},
        {"\\99999999999999999999x", "x"},
        {"\\2147483648y", "y"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(matcher->expandReplacement(row.replacementTemplate), row.expected) << row.replacementTemplate;
}

TEST(MatcherTest, EndOfMatchPassesWhereTheSearchStarts)
{
    NarrowGraph graph;
    graph.finish(graph.sequence({graph.make<NFAEndOfMatchNode>(), graph.chars("a")}));
    auto matcher = graph.newMatcher("aab");
    // The end-of-match node passes only where the current search began (0, then 1, then 2), so the
    // b at 2 ends the series.
    EXPECT_EQ(searchAll(*matcher), (Spans{{0, 1}, {1, 2}}));
}

TEST(MatcherTest, ManyMatchersOverOnePattern)
{
    NarrowGraph graph;
    graph.finish(graph.group(1, graph.greedy(graph.digit(), 1)), 2);
    auto first = graph.newMatcher("a12b");
    auto second = graph.newMatcher("345");
    ASSERT_TRUE(first->findFirst());
    ASSERT_TRUE(second->matches());
    // Each matcher keeps its own captures: the second matches call leaves the first matcher's
    // group 1 alone.
    EXPECT_EQ(first->group(1), "12");
    EXPECT_EQ(second->group(1), "345");
}

} // namespace
