#pragma once

// A table row: a hand-built graph, a subject, and the spans that the match
// must report for each group (none when nothing matches).

#include "GraphBuilder.h"
#include "WalkModeScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace regextest {

struct Span {
    int start;
    int end;
};

// A group that did not take part.
const Span kUnset{-1, -1};

enum class Run { Search, Whole };

struct MatchCase {
    const char* name;
    std::function<NarrowGraph::Piece(NarrowGraph&)> graph;
    std::string subject;
    Run run;
    std::vector<Span> spans;
    int groupCount = 1;
    int nonCapturingCount = 0;
};

// Each group's start and end as expected, on a matcher of either build.
template <class MatcherType>
void expectGroupSpans(const MatcherType& matcher, const std::vector<Span>& spans)
{
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i));
        EXPECT_EQ(matcher.groupStart(static_cast<int>(i)), spans[i].start);
        EXPECT_EQ(matcher.groupEnd(static_cast<int>(i)), spans[i].end);
    }
}

// The text, times over.
inline std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// In every walk, so that the nodes' own walk answers each row too.
inline void expectMatch(const MatchCase& row)
{
    SCOPED_TRACE(row.name);
    NarrowGraph graph;
    graph.finish(row.graph(graph), row.groupCount, row.nonCapturingCount);
    for (RegexWalkMode mode : kAllWalkModes) {
        SCOPED_TRACE(modeName(mode));
        WalkModeScope walk(mode);
        auto matcher = graph.newMatcher(row.subject);
        bool found = row.run == Run::Whole ? matcher->matches() : matcher->findFirst();
        ASSERT_EQ(found, !row.spans.empty());
        expectGroupSpans(*matcher, row.spans);
    }
}

inline void expectMatches(const std::vector<MatchCase>& table)
{
    for (const MatchCase& row : table)
        expectMatch(row);
}

} // namespace regextest
