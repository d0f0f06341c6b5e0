/*
 * Checks the engine's repetitions on graphs built by hand with NarrowGraph. Each expectMatches row
 * names a case and builds its graph in a lambda. It then gives a subject, runs a search or a
 * whole-subject match, and lists the expected span of each group, followed by the group count
 * where there are groups beyond 0. The cases cover single-atom quantifiers, atomic groups and
 * group loops, in greedy, lazy and possessive kinds and with odd bounds. A 1 MB subject then shows
 * that matching needs no stack frame per character, and that the Reference walk reports its depth
 * limit rather than giving a wrong answer.
 */
#include "MatchCase.h"

#include <gtest/gtest.h>

#include <string>

using namespace regextest;
using Piece = NarrowGraph::Piece;
using G = NarrowGraph;

namespace {

// Short names for the bound meaning no maximum and for the three loop kinds that groupLoop takes
// as its last argument.
constexpr int kInf = kUnboundedRepetition;
constexpr int kGreedy = NFAGroupLoopNode::GREEDY;
constexpr int kReluctant = NFAGroupLoopNode::RELUCTANT;
constexpr int kPossessive = NFAGroupLoopNode::POSSESSIVE;

TEST(RepetitionTest, SingleAtomQuantifiers)
{
    // When the maximum is below the minimum, the repetition runs the minimum alone. a{5,2} over
    // seven a's stops at 5. In the row after it, the possessive a{5,2} takes 5 and the lazy a{1,0}
    // takes one more, ending at 6. a{3,}? over "aabaaab" fails at start 0, where only two a's come
    // before b. At start 3 it reaches three a's and stops there lazily, giving 3..6.
    expectMatches({
        {"a{2,3} in aaaa", [](G& g) { return g.greedy(g.chars("a"), 2, 3); }, "aaaa", Run::Search, {{0, 3}}},
        {"a{3} in aa", [](G& g) { return g.greedy(g.chars("a"), 3, 3); }, "aa", Run::Search, {}},
        {"a*a gives one back", [](G& g) { return g.sequence({g.greedy(g.chars("a"), 0), g.chars("a")}); }, "aaa",
         Run::Search, {{0, 3}}},
        {"a*+a gives nothing back",
         [](G& g) { return g.sequence({g.possessive(g.chars("a"), 0), g.chars("a")}); }, "aaa", Run::Search, {}},
        {"a++ takes all", [](G& g) { return g.possessive(g.chars("a"), 1); }, "baab", Run::Search, {{1, 3}}},
        {"a+? takes one", [](G& g) { return g.lazy(g.chars("a"), 1); }, "aaa", Run::Search, {{0, 1}}},
        {"a*? whole takes all", [](G& g) { return g.lazy(g.chars("a"), 0); }, "aaa", Run::Whole, {{0, 3}}},
        {"a{0,0} never tries the atom", [](G& g) { return g.greedy(g.chars("a"), 0, 0); }, "a", Run::Search,
         {{0, 0}}},
        {"lazy a{0,0}", [](G& g) { return g.sequence({g.lazy(g.chars("a"), 0, 0), g.chars("a")}); }, "a",
         Run::Search, {{0, 1}}},
        {"a{5,2} runs the minimum only", [](G& g) { return g.greedy(g.chars("a"), 5, 2); }, "aaaaaaa",
         Run::Search, {{0, 5}}},
        {"a{5,2}+ and a{5,2}? too", [](G& g) { return g.sequence({g.possessive(g.chars("a"), 5, 2),
                                                                    g.lazy(g.chars("a"), 1, 0)}); },
         "aaaaaaa", Run::Search, {{0, 6}}},
        {"a{3,}? below its minimum", [](G& g) { return g.lazy(g.chars("a"), 3); }, "aabaaab", Run::Search,
         {{3, 6}}},
        {"a{2,}+ below its minimum", [](G& g) { return g.possessive(g.chars("a"), 2); }, "abaa", Run::Search,
         {{2, 4}}},
        {"negative minimum becomes 0", [](G& g) { return g.greedy(g.chars("a"), -3, 1); }, "b", Run::Search,
         {{0, 0}}},
        {".*x backs off to the last x",
         [](G& g) { return g.sequence({g.greedy(g.dot(), 0), g.chars("x")}); }, "axbxc", Run::Search, {{0, 4}}},
        {"[a-z]*? stops at first way through",
         [](G& g) { return g.sequence({g.lazy(g.charClass("ab"), 0), g.chars("b")}); }, "aabab", Run::Search,
         {{0, 3}}},
        {"greedy over a literal gives one back",
         [](G& g) { return g.sequence({g.greedy(g.make<NFAQuoteNode>(std::string("ab")), 0), g.chars("ab")}); },
         "ababab", Run::Search, {{0, 6}}},
        {"possessive over a literal",
         [](G& g) {
             // Possessive keeps all three "ab" runs, so the trailing "ab" finds nothing from any
             // start, while the greedy row above gives one back and matches 0..6.
             return g.sequence({g.possessive(g.make<NFAQuoteNode>(std::string("ab")), 0), g.chars("ab")});
         },
         "ababab", Run::Search, {}},
        {"lazy over a literal",
         [](G& g) { return g.sequence({g.lazy(g.make<NFAQuoteNode>(std::string("ab")), 1), g.chars("c")}); },
         "xababc", Run::Search, {{1, 6}}},
        {"quantified look-ahead ends after one empty repetition",
         [](G& g) { return g.greedy(g.lookAhead(g.chars("a"), true), 0); }, "a", Run::Search, {{0, 0}}},
        {"lazy quantified look-ahead fails on the empty repetition",
         [](G& g) { return g.sequence({g.lazy(g.lookAhead(g.chars("a"), true), 0), g.chars("b")}); }, "a",
         Run::Search, {}},
        {"minimum ended early by an empty repetition",
         [](G& g) { return g.greedy(g.make<NFAReferenceNode>(1), 3); }, "x", Run::Search, {{0, 0}}},
    });
}

TEST(RepetitionTest, AtomicGroups)
{
    // In "(?>a|ab)c" over "abc", the atomic group commits to "a" and c then meets 'b'. "ab" is
    // never retried, and starts 1 and 2 hold no 'a', so nothing matches.
    expectMatches({
        {"(?>ab)c", [](G& g) { return g.sequence({g.atomic(g.chars("ab")), g.chars("c")}); }, "abc", Run::Search,
         {{0, 3}}},
        {"(?>a|ab)c keeps its first way through",
         [](G& g) { return g.sequence({g.atomic(g.alternation(0, {g.chars("a"), g.chars("ab")})), g.chars("c")}); },
         "abc", Run::Search, {}},
        // The body has returned before the rest runs, so a failing rest does not undo its capture.
        {"atomic capture survives a failing rest",
         [](G& g) {
             // The first branch captures "a" as 0..1 and then fails at "z". The second branch
             // matches "ab" whole, and group 1 still reads 0..1.
             return g.alternation(0, {g.sequence({g.atomic(g.group(1, g.chars("a"))), g.chars("z")}), g.chars("ab")});
         },
         "ab", Run::Whole, {{0, 2}, {0, 1}}, 2},
    });
}

TEST(RepetitionTest, GroupLoops)
{
    // In "ababx", (ab)* takes two iterations, so group 0 is 0..4 and group 1 holds only the last
    // iteration, 2..4. The lazy (a)* alone takes none, so group 1 is left unset.
    expectMatches({
        {"(ab)* keeps the last iteration",
         [](G& g) { return g.groupLoop(1, g.chars("ab"), 0, kInf, kGreedy); }, "ababx", Run::Search,
         {{0, 4}, {2, 4}}, 2},
        {"(a)*?b", [](G& g) { return g.sequence({g.groupLoop(1, g.chars("a"), 0, kInf, kReluctant), g.chars("b")}); },
         "aab", Run::Whole, {{0, 3}, {1, 2}}, 2},
        {"(a)*? alone is empty", [](G& g) { return g.groupLoop(1, g.chars("a"), 0, kInf, kReluctant); }, "aa",
         Run::Search, {{0, 0}, kUnset}, 2},
        {"(a*)* terminates", [](G& g) { return g.groupLoop(1, g.greedy(g.chars("a"), 0), 0, kInf, kGreedy); }, "b",
         Run::Search, {{0, 0}, {0, 0}}, 2},
        {"(?:a)*+a", [](G& g) { return g.sequence({g.groupLoop(-1, g.chars("a"), 0, kInf, kPossessive), g.chars("a")}); },
         "aa", Run::Search, {}, 1, 1},
        {"(?:a){0,2}+a gives back one at the maximum",
         [](G& g) { return g.sequence({g.groupLoop(-1, g.chars("a"), 0, 2, kPossessive), g.chars("a")}); }, "aa",
         Run::Search, {{0, 2}}, 1, 1},
        {"(ab){2} required iterations",
         [](G& g) { return g.groupLoop(1, g.chars("ab"), 2, 2, kGreedy); }, "abababab", Run::Search,
         {{0, 4}, {2, 4}}, 2},
        {"(ab){2} too few", [](G& g) { return g.groupLoop(1, g.chars("ab"), 2, 2, kGreedy); }, "abx", Run::Search,
         {}, 2},
        {"(a){2,}? whole", [](G& g) { return g.groupLoop(1, g.chars("a"), 2, kInf, kReluctant); }, "aaaa", Run::Whole,
         {{0, 4}, {3, 4}}, 2},
        {"((a)*b)* re-enters the inner loop",
         [](G& g) {
             // The outer loop runs "aab" then "ab". Group 1 keeps its last iteration, 3..5. Group
             // 2 is reset on re-entry and holds the 'a' at 3..4 rather than anything from the
             // first pass.
             return g.groupLoop(1, g.sequence({g.groupLoop(2, g.chars("a"), 0, kInf, kGreedy), g.chars("b")}), 0,
                                kInf, kGreedy);
         },
         "aabab", Run::Whole, {{0, 5}, {3, 5}, {3, 4}}, 3},
        {"empty iteration ends a loop below its minimum",
         [](G& g) { return g.groupLoop(1, g.make<NFALookBehindNode>(std::string(), true), 3, 5, kGreedy); }, "x",
         Run::Search, {{0, 0}, {0, 0}}, 2},
        {"(a|ab)(c|bcd)(d*) whole",
         [](G& g) {
             // The first alternative "a" is kept, because "c" fails on 'b' but "bcd" matches 1..4.
             // d* then matches empty at 4, which gives groups 0..1, 1..4 and 4..4.
             return g.sequence({g.alternation(1, {g.chars("a"), g.chars("ab")}),
                                g.alternation(2, {g.chars("c"), g.chars("bcd")}), g.group(3, g.greedy(g.chars("d"), 0))});
         },
         "abcd", Run::Whole, {{0, 4}, {0, 1}, {1, 4}, {4, 4}}, 4},
        {"unknown loop type fails",
         [](G& g) { return g.groupLoop(1, g.chars("a"), 0, kInf, 9); }, "a", Run::Whole, {}, 2},
    });
}

// A subject long enough that one frame per character would overflow the stack.
const int kLongSubject = 1 << 20;

TEST(RepetitionTest, LongSubjectsMatchWithoutRecursionPerCharacter)
{
    // One short, so that the "x" appended below makes exactly kLongSubject characters and the
    // match ends at kLongSubject.
    std::string letters(kLongSubject - 1, 'a');
    std::string digits(kLongSubject, '7');
    // kLongSubject / 2 copies of "ab", so kLongSubject characters in all.
    const std::string pairs = repeated("ab", kLongSubject / 2);

    // "x" + letters ends in 'a', so the whole-subject .* backs off over every character and then
    // fails. In "ax" + letters, the search backs off to the x at 1, giving 0..2.
    expectMatches({
        {".*x to the end", [](G& g) { return g.sequence({g.greedy(g.dot(), 0), g.chars("x")}); }, letters + "x",
         Run::Search, {{0, kLongSubject}}},
        {".*x backs off a long way",
         [](G& g) { return g.sequence({g.greedy(g.dot(), 0), g.chars("x")}); }, "x" + letters, Run::Whole, {}},
        {".*x backs off to an early x",
         [](G& g) { return g.sequence({g.greedy(g.dot(), 0), g.chars("x")}); }, "ax" + letters, Run::Search,
         {{0, 2}}},
        {"\\d+ over digits", [](G& g) { return g.greedy(g.digit(), 1); }, digits, Run::Search, {{0, kLongSubject}}},
        {"\\d+ whole", [](G& g) { return g.greedy(g.digit(), 1); }, digits, Run::Whole, {{0, kLongSubject}}},
        {"\\d+? whole", [](G& g) { return g.lazy(g.digit(), 1); }, digits, Run::Whole, {{0, kLongSubject}}},
        {"\\d++ whole", [](G& g) { return g.possessive(g.digit(), 1); }, digits, Run::Whole, {{0, kLongSubject}}},
        {"(?:\\Qab\\E)* as a single-atom quantifier over a literal",
         [](G& g) { return g.greedy(g.make<NFAQuoteNode>(std::string("ab")), 0); }, pairs, Run::Whole,
         {{0, kLongSubject}}},
        {"minimum of a million", [](G& g) { return g.greedy(g.digit(), kLongSubject); }, digits, Run::Whole,
         {{0, kLongSubject}}},
    });
}

// Group loops over a 1 MB subject: the non-recursive walks give the answer,
// the recursive one stops at its depth limit and says so.
TEST(RepetitionTest, DeepGroupLoopMatchesWithoutRecursion)
{
    const std::string pairs = repeated("ab", kLongSubject / 2);
    NarrowGraph graph;
    // 2 counts groups 0 and 1, the loop's group.
    graph.finish(graph.groupLoop(1, graph.chars("ab"), 0, kInf, kGreedy), 2);
    auto matcher = graph.newMatcher(pairs);

    // Each iteration runs under one walk. The last iteration of (ab)* starts at kLongSubject - 2,
    // and findFirst from 0 reaches the end.
    for (RegexWalkMode mode : {RegexWalkMode::Plain, RegexWalkMode::Fast}) {
        WalkModeScope scope(mode);
        EXPECT_TRUE(matcher->matches());
        EXPECT_FALSE(matcher->limitReached());
        EXPECT_EQ(matcher->groupStart(1), kLongSubject - 2);
        EXPECT_TRUE(matcher->findFirst());
        EXPECT_EQ(matcher->groupEnd(0), kLongSubject);
    }

    // From here to the end of the test the recursive Reference walk is in force. It stops at its
    // depth limit, reports that, and leaves groups 0 and 1 at -1 instead of giving a partial
    // match.
    WalkModeScope reference(RegexWalkMode::Reference);
    EXPECT_FALSE(matcher->matches());
    EXPECT_TRUE(matcher->limitReached());
    EXPECT_EQ(matcher->groupStart(0), -1);
    EXPECT_EQ(matcher->groupStart(1), -1);
    // The same matcher works again on a subject within the limit.
    matcher->setSubject("ababab");
    EXPECT_TRUE(matcher->matches());
    EXPECT_FALSE(matcher->limitReached());
    EXPECT_EQ(matcher->group(1), "ab");
}

TEST(RepetitionTest, GroupLoopWithinTheDepthLimit)
{
    // 1000 copies of "ab" make 2000 characters, few enough for any walk. The last iteration starts
    // at 1998.
    const std::string pairs = repeated("ab", 1000);
    NarrowGraph graph;
    graph.finish(graph.groupLoop(1, graph.chars("ab"), 0, kInf, kGreedy), 2);
    auto matcher = graph.newMatcher(pairs);
    EXPECT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->groupStart(1), 1998);
}

} // namespace
