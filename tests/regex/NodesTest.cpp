/*
 * Checks each node kind on its own: most tests hand expectMatches a table whose rows give a lambda
 * that builds a graph piece, a subject, whether to search or match whole, the expected group spans
 * and the group counts, and every row runs once in each walk mode. The remaining tests check
 * collectNodes over a graph with a cycle, the dump text of nodes byte for byte, and how narrow and
 * wide builds differ in dump, startsGroup and anchorsAtInputStart.
 */
#include "MatchCase.h"

#include <gtest/gtest.h>

#include <string>

using namespace regextest;
using Piece = NarrowGraph::Piece;
using G = NarrowGraph;

namespace {

TEST(NodesTest, CharactersAndClasses)
{
    // Rows whose text holds a NUL build the string with an explicit length, since a plain literal
    // would stop at the NUL. The case-insensitive char made from Q matches both cases, and dot
    // skips both the line feed and the carriage return, so its first match in "\n\rx" is at 2.
    expectMatches({
        {"b found after a", [](G& g) { return g.chars("b"); }, "ab", Run::Search, {{1, 2}}},
        {"char is case-sensitive", [](G& g) { return g.chars("b"); }, "B", Run::Search, {}},
        {"ci char stored folded", [](G& g) { return g.make<NFACICharNode>('Q'); }, "q", Run::Whole, {{0, 1}}},
        {"ci char matches upper", [](G& g) { return g.make<NFACICharNode>('Q'); }, "Q", Run::Whole, {{0, 1}}},
        {"ci class from ABC matches b",
         [](G& g) { return g.make<NFACIClassNode>(std::string("ABC"), false); }, "b", Run::Whole, {{0, 1}}},
        {"ci class from ABC matches B",
         [](G& g) { return g.make<NFACIClassNode>(std::string("ABC"), false); }, "B", Run::Whole, {{0, 1}}},
        {"class holds high bytes and NUL",
         [](G& g) { return g.charClass(std::string("\x80\xff\0", 3)); }, std::string("a\0", 2), Run::Search,
         {{1, 2}}},
        {"ci class with high byte", [](G& g) { return g.make<NFACIClassNode>(std::string("\xc9"), false); },
         "\xc9", Run::Whole, {{0, 1}}},
        {"inverted class fails at end", [](G& g) { return g.dot(); }, "", Run::Search, {}},
        {"dot skips newline", [](G& g) { return g.dot(); }, "\n\rx", Run::Search, {{2, 3}}},
        {"empty class matches nothing", [](G& g) { return g.charClass(""); }, "abc", Run::Search, {}},
    });
}

TEST(NodesTest, Anchors)
{
    auto endOfInput = [](bool term) {
        // The returned builder makes a followed by the end-of-input node; with term true it also
        // passes before one final \n, \r or \r\n, but not before two line ends, and with term
        // false only at the very end.
        return [term](G& g) { return g.sequence({g.chars("a"), g.make<NFAEndOfInputNode>(term)}); };
    };
    // \B passes where both sides are of the same kind, as at 0 of "1 ", and fails in an empty
    // subject. Multiline ^ holds at 2 of "a\r\n", between CR and LF; multiline $ passes before a
    // lone \r, so the a at 3 of "ab\ra\r" matches while the a at 0, followed by b, does not.
    expectMatches({
        {"$ empty match at end", [](G& g) { return g.make<NFAEndOfInputNode>(false); }, "ab", Run::Search,
         {{2, 2}}},
        {"\\Z before newline", endOfInput(true), "a\n", Run::Search, {{0, 1}}},
        {"\\Z before carriage return", endOfInput(true), "a\r", Run::Search, {{0, 1}}},
        {"\\Z before CR LF", endOfInput(true), "a\r\n", Run::Search, {{0, 1}}},
        {"\\Z not before two newlines", endOfInput(true), "a\n\n", Run::Search, {}},
        {"\\Z at end", endOfInput(true), "a", Run::Search, {{0, 1}}},
        {"$ strict before newline", endOfInput(false), "a\n", Run::Search, {}},
        {"$ at end", endOfInput(false), "a", Run::Search, {{0, 1}}},
        {"\\b at start of word",
         [](G& g) { return g.sequence({g.make<NFAWordBoundaryNode>(true), g.chars("a")}); }, "abc", Run::Search,
         {{0, 1}}},
        {"\\b digit is no word character",
         [](G& g) {
             // At 0 the left side is the start and the right side is the digit 1; the row expects
             // no match, so a digit counts as a non-word character and there is no boundary there.
             return g.sequence({g.make<NFAStartOfInputNode>(), g.make<NFAWordBoundaryNode>(true)});
         },
         "1bc", Run::Search, {}},
        {"\\b after digit", [](G& g) { return g.sequence({g.make<NFAWordBoundaryNode>(true), g.chars("b")}); },
         "1bc", Run::Search, {{1, 2}}},
        {"\\b at end after blank",
         [](G& g) { return g.sequence({g.make<NFAWordBoundaryNode>(true), g.make<NFAEndOfInputNode>(false)}); },
         "ab ", Run::Search, {{3, 3}}},
        {"\\B inside a word", [](G& g) { return g.make<NFAWordBoundaryNode>(false); }, "ab", Run::Search,
         {{1, 1}}},
        {"\\B between non-letters", [](G& g) { return g.make<NFAWordBoundaryNode>(false); }, "1 ", Run::Search,
         {{0, 0}}},
        {"\\B not at end",
         [](G& g) { return g.sequence({g.make<NFAWordBoundaryNode>(false), g.make<NFAEndOfInputNode>(false)}); },
         "ab", Run::Search, {}},
        {"\\B not in empty subject", [](G& g) { return g.make<NFAWordBoundaryNode>(false); }, "", Run::Search,
         {}},
        {"^ multiline between CR and LF",
         [](G& g) { return g.sequence({g.make<NFAStartOfLineNode>(), g.chars("\n")}); }, "a\r\n", Run::Search,
         {{2, 3}}},
        {"$ multiline at end of subject",
         [](G& g) { return g.sequence({g.chars("a"), g.make<NFAEndOfLineNode>()}); }, "ba", Run::Search,
         {{1, 2}}},
        {"$ multiline before CR",
         [](G& g) { return g.sequence({g.chars("a"), g.make<NFAEndOfLineNode>()}); }, "ab\ra\r", Run::Search,
         {{3, 4}}},
        {"\\A only at 0", [](G& g) { return g.sequence({g.make<NFAStartOfInputNode>(), g.chars("b")}); }, "ab",
         Run::Search, {}},
        {"\\G passes only at the first position tried",
         [](G& g) { return g.sequence({g.make<NFAEndOfMatchNode>(), g.chars("b")}); }, "ab", Run::Search, {}},
    });
}

TEST(NodesTest, Literals)
{
    // The literal is captured by value, so the returned builder can outlive the call that made it.
    auto ciQuote = [](std::string literal) {
        return [literal](G& g) { return g.make<NFACIQuoteNode>(literal); };
    };
    // The case-insensitive quote compares its full length, NUL included: a\0b against A\0c fails
    // on the third byte, and a subject with a NUL where the quote has b fails too.
    expectMatches({
        {"quote", [](G& g) { return g.make<NFAQuoteNode>(std::string("abc")); }, "xxabc", Run::Search, {{2, 5}}},
        {"quote longer than rest", [](G& g) { return g.make<NFAQuoteNode>(std::string("abc")); }, "xab",
         Run::Search, {}},
        {"ci quote", ciQuote("AB"), "xab", Run::Search, {{1, 3}}},
        {"ci quote compares past NUL", ciQuote(std::string("a\0b", 3)), std::string("A\0c", 3), Run::Search, {}},
        {"ci quote with NUL matches", ciQuote(std::string("a\0b", 3)), std::string("A\0B", 3), Run::Whole,
         {{0, 3}}},
        {"ci quote NUL in subject only", ciQuote("ab"), std::string("a\0", 2), Run::Search, {}},
    });
}

TEST(NodesTest, LookAround)
{
    // A look-behind holds literal text that must end at the current position: after the a at 0 of
    // "ab" only one character lies behind, too few for ab, so the positive form fails and the
    // negative one passes.
    expectMatches({
        {"look-ahead", [](G& g) { return g.sequence({g.chars("a"), g.lookAhead(g.chars("b"), true)}); }, "acab",
         Run::Search, {{2, 3}}},
        {"negative look-ahead",
         [](G& g) { return g.sequence({g.chars("a"), g.lookAhead(g.chars("b"), false)}); }, "abac", Run::Search,
         {{2, 3}}},
        {"look-ahead keeps captures",
         [](G& g) { return g.sequence({g.lookAhead(g.group(1, g.chars("a")), true), g.chars("a")}); }, "a",
         Run::Whole, {{0, 1}, {0, 1}}, 2},
        // The body matched, so the negative look-ahead failed, but its capture stays.
        {"negative look-ahead keeps captures of a matching body",
         [](G& g) {
             // The negative look-ahead's body matches a and sets group 1 to 0,1, so the look-ahead
             // fails and the first branch is dropped; the second branch then matches a, and group
             // 1 still reports 0,1.
             return g.alternation(0, {g.sequence({g.lookAhead(g.group(1, g.chars("a")), false), g.chars("z")}),
                                      g.chars("a")});
         },
         "a", Run::Whole, {{0, 1}, {0, 1}}, 2},
        {"look-behind fails before its length",
         [](G& g) { return g.sequence({g.chars("a"), g.make<NFALookBehindNode>(std::string("ab"), true)}); },
         "ab", Run::Search, {}},
        {"negative look-behind passes before its length",
         [](G& g) { return g.sequence({g.chars("a"), g.make<NFALookBehindNode>(std::string("ab"), false)}); },
         "ab", Run::Search, {{0, 1}}},
        {"look-behind",
         [](G& g) { return g.sequence({g.make<NFALookBehindNode>(std::string("ab"), true), g.chars("c")}); },
         "xbcabc", Run::Search, {{5, 6}}},
        {"negative look-behind",
         [](G& g) { return g.sequence({g.make<NFALookBehindNode>(std::string("ab"), false), g.chars("c")}); },
         "abcxbc", Run::Search, {{5, 6}}},
        {"empty look-behind matches anywhere",
         [](G& g) { return g.make<NFALookBehindNode>(std::string(), true); }, "", Run::Whole, {{0, 0}}},
    });
}

TEST(NodesTest, BackReferences)
{
    // A reference to a group that has not matched, that the pattern lacks or that is non-capturing
    // matches empty; it compares bytes exactly even when the group came from a case-insensitive
    // node, and in "aba" the copy of ab would run past the end, so nothing is found.
    expectMatches({
        {"(a)\\1", [](G& g) { return g.sequence({g.group(1, g.chars("a")), g.make<NFAReferenceNode>(1)}); }, "aa",
         Run::Whole, {{0, 2}, {0, 1}}, 2},
        {"(a)\\1 wrong text",
         [](G& g) { return g.sequence({g.group(1, g.chars("a")), g.make<NFAReferenceNode>(1)}); }, "ab",
         Run::Whole, {}, 2},
        {"reference before its group matches empty",
         [](G& g) { return g.sequence({g.make<NFAReferenceNode>(1), g.group(1, g.chars("a"))}); }, "a",
         Run::Whole, {{0, 1}, {0, 1}}, 2},
        {"reference to an empty capture",
         [](G& g) {
             // Group 1 wraps an empty look-behind, so it captures the empty span 0,0 and the
             // reference then matches nothing before x.
             return g.sequence({g.group(1, g.make<NFALookBehindNode>(std::string(), true)),
                                g.make<NFAReferenceNode>(1), g.chars("x")});
         },
         "x", Run::Whole, {{0, 1}, {0, 0}}, 2},
        {"reference to a group the pattern lacks matches empty",
         [](G& g) { return g.sequence({g.chars("x"), g.make<NFAReferenceNode>(12), g.chars("y")}); }, "xy",
         Run::Whole, {{0, 2}}},
        {"reference to a non-capturing index matches empty",
         [](G& g) {
             // Index -1 makes the group non-capturing, and the row passes 1 as the count of such
             // groups to finish.
             return g.sequence({g.group(-1, g.chars("a")), g.make<NFAReferenceNode>(-1), g.chars("y")});
         },
         "ay", Run::Whole, {{0, 2}}, 1, 1},
        {"reference is case-sensitive in a case-insensitive graph",
         [](G& g) { return g.sequence({g.group(1, g.make<NFACICharNode>('a')), g.make<NFAReferenceNode>(1)}); },
         "aA", Run::Whole, {}, 2},
        {"reference runs past the end",
         [](G& g) { return g.sequence({g.group(1, g.chars("ab")), g.make<NFAReferenceNode>(1)}); }, "aba",
         Run::Search, {}, 2},
    });
}

TEST(NodesTest, GroupsAndAlternation)
{
    // alternation's first argument is the group number the choice captures under; rows built with
    // 0 report only group 0.
    auto abGroupThenC = [](G& g) { return g.sequence({g.alternation(1, {g.chars("a"), g.chars("b")}), g.chars("c")}); };
    auto xAbcY = [](G& g) {
        return g.sequence({g.chars("x"), g.alternation(1, {g.chars("a"), g.chars("b"), g.chars("c")}), g.chars("y")});
    };
    // Captures the builder by copy and calls it inside, so the capturing alternation nests within
    // the outer non-capturing one.
    auto groupOrD = [abGroupThenC](G& g) { return g.alternation(0, {abGroupThenC(g), g.chars("d")}); };
    // When searching, the first branch that succeeds wins even if a later one is longer; a whole
    // match backtracks into later branches, and a branch that fails after its group matched leaves
    // that group unset.
    expectMatches({
        {"(a|b)c", abGroupThenC, "bc", Run::Whole, {{0, 2}, {0, 1}}, 2},
        {"x(a|b|c)y third branch", xAbcY, "xcy", Run::Whole, {{0, 3}, {1, 2}}, 2},
        {"x(a|b|c)y wrong end", xAbcY, "xcz", Run::Whole, {}, 2},
        {"(a|b)c|d first", groupOrD, "bc", Run::Whole, {{0, 2}, {0, 1}}, 2},
        {"(a|b)c|d second", groupOrD, "d", Run::Whole, {{0, 1}, kUnset}, 2},
        {"(a|b)c|d mixed", groupOrD, "bd", Run::Whole, {}, 2},
        {"(?:x)(y)", [](G& g) { return g.sequence({g.group(-1, g.chars("x")), g.group(1, g.chars("y"))}); }, "axy",
         Run::Search, {{1, 3}, {2, 3}}, 2, 1},
        {"leftmost, not longest", [](G& g) { return g.alternation(0, {g.chars("a"), g.chars("ab")}); }, "ab",
         Run::Search, {{0, 1}}},
        {"whole mode backtracks into second branch",
         [](G& g) { return g.alternation(0, {g.chars("a"), g.chars("ab")}); }, "ab", Run::Whole, {{0, 2}}},
        {"failed branch undoes its capture",
         [](G& g) { return g.alternation(0, {g.sequence({g.group(1, g.chars("a")), g.chars("z")}), g.chars("ab")}); },
         "ab", Run::Whole, {{0, 2}, kUnset}, 2},
    });
}

TEST(NodesTest, EmptyGraphMatchesEmptyEverywhere)
{
    NarrowGraph graph;
    graph.finishEmpty();
    auto matcher = graph.newMatcher("ab");
    // Empty matches at 0 and 1 only: none is reported at the end of the subject.
    EXPECT_EQ(matcher->findAll(), (std::vector<std::string>{"", ""}));
    matcher->setSubject("");
    EXPECT_TRUE(matcher->matches());
}

TEST(NodesTest, CollectNodesEndsOnGroupLoopCycle)
{
    NarrowGraph graph;
    // The group loop links back to its own body, so the walk has to stop at nodes it has already
    // reached.
    Piece body = graph.alternation(0, {graph.groupLoop(1, graph.chars("ab"), 0, kUnboundedRepetition, 0),
                                       graph.lookAhead(graph.greedy(graph.chars("c"), 1), true)});
    graph.finish(body, 2);
    // Made after finish and linked to nothing, this node counts in nodeCount but cannot be reached
    // from the head, hence the minus one.
    NFANode* lone = graph.chars("z").first;

    NFANode::ReachedNodes reached;
    graph.headNode()->collectNodes(graph, reached);
    EXPECT_EQ(reached.size(), graph.nodeCount() - 1);
    EXPECT_EQ(reached.count(lone), 0u);

    // A node that belongs to another pattern ends the walk.
    NarrowGraph other;
    // Points the lone node at a node owned by another graph; collectNodes, told the owner is
    // graph, stops there and returns only the lone node.
    lone->next = other.make<NFACharNode>('q');
    NFANode::ReachedNodes fromLone;
    lone->collectNodes(graph, fromLone);
    EXPECT_EQ(fromLone, NFANode::ReachedNodes{lone});
}

TEST(NodesTest, Dump)
{
    NarrowGraph graph;
    Piece body = graph.sequence({
        graph.alternation(0, {graph.chars("a"), graph.make<NFAQuoteNode>(std::string("lit"))}),
    });
    graph.finish(body);
    // Stdout is captured around dump and compared byte for byte, so any change of layout, label or
    // nesting shows here; each alternative appears under its label, one or two, from its own
    // sub-start to an end node.
    testing::internal::CaptureStdout();
    graph.headNode()->dump(1);
    std::string expected =
        "  12NFAStartNode\n"
        "  15NFASubStartNode\n"
        "  9NFAOrNode\n"
        "    one\n"
        "      15NFASubStartNode\n"
        "      11NFACharNode(0x61)\n"
        "      13NFAAcceptNode\n"
        "      13NFAAcceptNode\n"
        "      10NFAEndNode\n"
        "    two\n"
        "      15NFASubStartNode\n"
        "      12NFAQuoteNode(lit)\n"
        "      13NFAAcceptNode\n"
        "      13NFAAcceptNode\n"
        "      10NFAEndNode\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(NodesTest, DumpOfEachNodeLine)
{
    NarrowGraph graph;
    // Captures stdout for one node's dump at the given indent.
    auto line = [](const NFANode* node, int indent) {
        testing::internal::CaptureStdout();
        node->dump(indent);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(line(graph.make<NFACharNode>('\xe9'), 0), " 11NFACharNode(0xE9)\n");
    // Built from Q, the node prints 0x71, the lower-case q it stores.
    EXPECT_EQ(line(graph.make<NFACICharNode>('Q'), 0), " 13NFACICharNode(0x71)\n");
    // Built from abca but reporting 3 values, so a repeated character is stored once.
    EXPECT_EQ(line(graph.make<NFAClassNode>(std::string("abca"), true), 0), " 12NFAClassNode(3 vals, inv=true)\n");
    EXPECT_EQ(line(graph.make<NFACIClassNode>(std::string("abc"), false), 0), "");
    EXPECT_EQ(line(graph.make<NFALookBehindNode>(std::string("ab"), false), 1),
              "  17NFALookBehindNode(str=ab, pos=false)\n");
    EXPECT_EQ(line(graph.make<NFAReferenceNode>(3), 0), " 16NFAReferenceNode(gi=3)\n");
    EXPECT_EQ(line(graph.make<NFAEndOfInputNode>(true), 0), " 17NFAEndOfInputNode(term=true)\n");
    EXPECT_EQ(line(graph.make<NFAWordBoundaryNode>(false), 0), " 19NFAWordBoundaryNode(pos=false)\n");
    EXPECT_EQ(line(graph.make<NFAGroupHeadNode>(-1), 0), " 16NFAGroupHeadNode(gi=-1)\n");
    EXPECT_EQ(line(graph.make<NFAGroupTailNode>(2), 0), " 16NFAGroupTailNode(gi=2)\n");
    EXPECT_EQ(line(graph.lookAhead(graph.chars("x"), true), 0),
              " 16NFALookAheadNode(pos=true)\n"
              "  15NFASubStartNode\n"
              "  11NFACharNode(0x78)\n"
              "  13NFAAcceptNode\n");
    // A quantifier prints its bounds, then under inner its body ending in an accept node.
    EXPECT_EQ(line(graph.lazy(graph.chars("x"), 1, 4), 0),
              " 21NFALazyQuantifierNode(min=1, max=4)\n"
              "  inner\n"
              "    11NFACharNode(0x78)\n"
              "    13NFAAcceptNode\n");
    Piece loop = graph.groupLoop(2, graph.chars("x"), 0, kUnboundedRepetition, 7);
    // The loop piece starts at its prologue, which prints the loop node after it; the unbounded
    // maximum shows as 2147483647, the largest int.
    EXPECT_EQ(line(loop.first, 0),
              " 24NFAGroupLoopPrologueNode(gi=2)\n"
              " 16NFAGroupLoopNode(gi=2, min=0, max=2147483647, type=possessive)\n");
}

TEST(NodesTest, WideNodesPrintNoDump)
{
    // Wide-build nodes print nothing from dump, even in a finished graph.
    WideGraph graph;
    graph.finish(graph.chars(L"a"));
    testing::internal::CaptureStdout();
    graph.headNode()->dump(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(NodesTest, StartsGroupAndAnchorsDifferPerBuild)
{
    NarrowGraph narrow;
    WideGraph wide;
    // The same questions get true from narrow nodes but false from the wide U nodes, so code
    // relying on these answers behaves differently per build.
    EXPECT_TRUE(narrow.make<NFAGroupHeadNode>(1)->startsGroup());
    EXPECT_TRUE(narrow.make<NFAStartOfInputNode>()->anchorsAtInputStart());
    EXPECT_FALSE(narrow.make<NFAGroupTailNode>(1)->startsGroup());
    EXPECT_FALSE(wide.make<NFAGroupHeadUNode>(1)->startsGroup());
    EXPECT_FALSE(wide.make<NFAStartOfInputUNode>()->anchorsAtInputStart());
}

} // namespace
