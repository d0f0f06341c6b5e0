/*
 * Checks Pattern's syntax error report, its flag bits and how a graph owns its nodes; report
 * writes the pattern text, a caret line and a message to standard error, which each test captures
 * and compares.
 */
#include "GraphBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace regextest;

namespace {

struct ReportRow {
    std::string text;
    int cursor;
    std::string expected;
};

TEST(PatternTest, SyntaxErrorReport)
{
    // In these rows the caret sits under the character before the cursor but never left of column
    // 1, as cursors 0 and 1 show, and the meta-character hint appears where that character is *, )
    // or }.
    const ReportRow rows[] = {
        {"*a", 1, "*a\n ^\nSyntax Error near here. Possible unescaped meta character.\n"},
        {"ab", 2, "ab\n ^\nSyntax Error near here. \n"},
        {"(a", 2, "(a\n ^\nSyntax Error near here. \n"},
        {"abc)", 4, "abc)\n   ^\nSyntax Error near here. Possible unescaped meta character.\n"},
        {"a}", 2, "a}\n ^\nSyntax Error near here. Possible unescaped meta character.\n"},
        // Nothing read yet: nothing before the cursor to look at.
        {"x", 0, "x\n ^\nSyntax Error near here. \n"},
    };
    for (const ReportRow& row : rows) {
        NarrowGraph pattern(row.text);
        testing::internal::CaptureStderr();
        pattern.report(row.cursor);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.expected) << row.text;
        EXPECT_TRUE(pattern.hasError());
    }
}

TEST(PatternTest, WideSyntaxErrorReportStaysOnByteStream)
{
    // The wide pattern's report still goes out as bytes; cursor 4 puts the caret under '?'.
    WideGraph pattern(L"(a|?:b)");
    testing::internal::CaptureStderr();
    pattern.report(4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "(a|?:b)\n   ^\nSyntax Error near here. Possible unescaped meta character.\n");
}

TEST(PatternTest, FlagBits)
{
    EXPECT_EQ(Pattern::CASE_INSENSITIVE, 1u);
    EXPECT_EQ(Pattern::LITERAL, 2u);
    EXPECT_EQ(Pattern::DOT_ALL, 4u);
    EXPECT_EQ(UPattern::MULTILINE, 8u);
    EXPECT_EQ(UPattern::UNIX_LINES, 0x10u);
}

// Counts live instances, to show that the pattern deletes every node once.
struct CountedNode : NFASubStartNode {
    CountedNode() { ++alive; }
    ~CountedNode() override { --alive; }
    static int alive;
};
int CountedNode::alive = 0;

TEST(PatternTest, DestroyingThePatternDeletesEveryNodeOnce)
{
    {
        NarrowGraph graph;
        // One counted node heads the sequence, one is the loop body and one sits under the greedy
        // quantifier.
        auto* counted = graph.make<CountedNode>();
        auto* loopBody = graph.make<CountedNode>();
        graph.finish(graph.sequence({counted, graph.groupLoop(1, loopBody, 0, kUnboundedRepetition, 0),
                                     graph.greedy(graph.make<CountedNode>(), 0)}),
                     2);
        EXPECT_EQ(CountedNode::alive, 3);
        auto matcher = graph.newMatcher("x");
        EXPECT_TRUE(matcher->findFirst());
    }
    // The graph and matcher are gone here; a count back at exactly 0 shows each node was deleted
    // once.
    EXPECT_EQ(CountedNode::alive, 0);
}

TEST(PatternTest, AdoptNodeReturnsTheNode)
{
    NarrowGraph graph;
    auto node = std::make_unique<NFACharNode>('a');
    NFACharNode* raw = node.get();
    // adoptNode takes ownership and returns the same pointer; ownsNode is false for a node never
    // adopted.
    EXPECT_EQ(graph.adoptNode(std::move(node)), raw);
    EXPECT_TRUE(graph.ownsNode(raw));
    NFACharNode outside('b');
    EXPECT_FALSE(graph.ownsNode(&outside));
}

} // namespace
