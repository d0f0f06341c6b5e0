#include "GraphBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace regextest;

namespace {

// The wide instantiation runs the same core over wchar_t.
TEST(WideTest, CharactersAboveOneByte)
{
    WideGraph euro;
    euro.finish(euro.make<NFACharUNode>(L'\x20AC'));
    EXPECT_TRUE(euro.newMatcher(L"\x20AC")->matches());
    EXPECT_FALSE(euro.newMatcher(L"\xAC")->matches());

    WideGraph greek;
    greek.finish(greek.make<NFAClassUNode>(std::wstring(L"\x3B1\x3B2"), false));
    EXPECT_TRUE(greek.newMatcher(L"\x3B1")->matches());
    EXPECT_TRUE(greek.newMatcher(L"\x3B2")->matches());
    EXPECT_FALSE(greek.newMatcher(L"\x3B3")->matches());
    EXPECT_FALSE(greek.newMatcher(L"\xB1")->matches());
}

TEST(WideTest, WordBoundaryIsAsciiLettersOnly)
{
    WideGraph graph;
    graph.finish(graph.make<NFAWordBoundaryUNode>(true));
    auto matcher = graph.newMatcher(L"\xE9" L"a");
    ASSERT_TRUE(matcher->findFirst());
    EXPECT_EQ(matcher->groupStart(0), 1);
}

TEST(WideTest, SuccessiveSearchCountsWideCharacters)
{
    WideGraph graph;
    graph.finish(graph.greedy(graph.digit(), 1));
    auto matcher = graph.newMatcher(L"a1b22");
    std::vector<std::pair<int, int>> spans;
    while (matcher->findNext())
        spans.emplace_back(matcher->groupStart(0), matcher->groupEnd(0));
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{1, 2}, {3, 5}}));
    EXPECT_EQ(matcher->findAll(), (std::vector<std::wstring>{L"1", L"22"}));
}

TEST(WideTest, CaseInsensitiveNodesAndReplacement)
{
    WideGraph graph;
    graph.finish(graph.sequence({graph.group(1, graph.make<NFACIQuoteUNode>(std::wstring(L"Ab\0c", 4))),
                                 graph.make<NFACICharUNode>(L'Z')}),
                 2);
    auto matcher = graph.newMatcher(std::wstring(L"aB\0Cz", 5));
    ASSERT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->expandReplacement(L"<\\1>\\x"), std::wstring(L"<aB\0C>x", 7));
    matcher->setSubject(std::wstring(L"aB\0Dz", 5));
    EXPECT_FALSE(matcher->matches());
}

} // namespace
