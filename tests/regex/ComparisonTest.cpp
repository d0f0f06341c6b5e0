// Comparative test: random expressions over a two-letter alphabet, built as a
// node graph by hand, compiled from their text, and given to PCRE2, must give
// the same spans and groups on every subject, in search and in whole-subject mode. The generator keeps
// to constructs where both engines mean the same thing (no back-references,
// no captures inside look-ahead or atomic groups, no possessive group loops,
// no group loop whose body can match empty).

#include "GraphBuilder.h"
#include "Pcre2.h"
#include "RandomDraws.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace regextest;
using Piece = NarrowGraph::Piece;

namespace {

// Marks an unbounded maximum in the bounds table and in quantifierText, where it selects "*" or
// "+".
constexpr int kInf = kUnboundedRepetition;

struct Expr;
using Sequence = std::vector<Expr>;

// Which fields count depends on kind. ch is for Char, and members and inverted are for Class.
// atom, min, max and type are for Quantified. gi, alternatives, looped, min, max and type are for
// Group. alternatives and positive are for LookAhead, and Atomic uses only alternatives.
struct Expr {
    enum class Kind { Char, Class, Dot, Quantified, Group, LookAhead, Atomic };
    Kind kind = Kind::Char;
    char ch = 'a';
    std::string members;
    bool inverted = false;
    // Holds exactly one element for Quantified; a vector is used because Expr is still incomplete
    // inside its own definition.
    std::vector<Expr> atom;
    int min = 0;
    int max = 0;
    // 0 greedy, 1 lazy, 2 possessive.
    int type = 0;
    // Capturing groups 1 and up, non-capturing below 0.
    int gi = 0;
    std::vector<Sequence> alternatives;
    // The generator sets this only when every alternative needs at least one character, so no
    // looped body can match empty.
    bool looped = false;
    bool positive = true;
};

int minimumLength(const Sequence& sequence);

// Gives the fewest subject characters an expression can match. A look-ahead consumes none, and a
// looped group multiplies its shortest alternative by min. For example (ab|a){2,3} gives 1 * 2 =
// 2, and a{2,3} gives 2.
int minimumLength(const Expr& expr)
{
    switch (expr.kind) {
    case Expr::Kind::Char:
    case Expr::Kind::Class:
    case Expr::Kind::Dot:
        return 1;
    case Expr::Kind::Quantified:
        return expr.min;
    case Expr::Kind::LookAhead:
        return 0;
    case Expr::Kind::Group:
    case Expr::Kind::Atomic: {
        int shortest = kInf;
        for (const Sequence& alternative : expr.alternatives)
            shortest = std::min(shortest, minimumLength(alternative));
        return expr.looped ? shortest * expr.min : shortest;
    }
    }
    return 0;
}

// Sums the terms. Sequences always hold one to three terms, so the result for a sequence of single
// characters is its term count.
int minimumLength(const Sequence& sequence)
{
    int total = 0;
    for (const Expr& expr : sequence)
        total += minimumLength(expr);
    return total;
}

// Draws expressions and subjects from RandomDraws. pick takes inclusive bounds, as pick(0, 6)
// indexing a seven-row table shows.
class Generator : public regextest::RandomDraws {
public:
    explicit Generator(unsigned seed) : regextest::RandomDraws(seed) {}

    // Resets the counters so that each expression numbers its groups from 1. groupCount is one
    // past the last capture, so two captures give 3, which counts group 0. Two non-capturing
    // groups leave nextNonCapturing at -3, and nonCapturingCount gives 2.
    std::vector<Sequence> expression()
    {
        nextGroup = 1;
        nextNonCapturing = -1;
        return alternatives(0, true);
    }
    int groupCount() const { return nextGroup; }
    int nonCapturingCount() const { return -nextNonCapturing - 1; }

    // Zero to seven letters from {a, b}, so the empty subject is also tried.
    std::string subject()
    {
        std::string text;
        int length = pick(0, 7);
        for (int i = 0; i < length; ++i)
            text.push_back(pick(0, 1) ? 'a' : 'b');
        return text;
    }

private:
    std::vector<Sequence> alternatives(int depth, bool groupsAllowed)
    {
        // One branch three times in four, two branches otherwise.
        std::vector<Sequence> list(static_cast<std::size_t>(pick(0, 3) == 0 ? 2 : 1));
        for (Sequence& alternative : list)
            alternative = sequence(depth, groupsAllowed);
        return list;
    }

    Sequence sequence(int depth, bool groupsAllowed)
    {
        Sequence terms;
        // Never empty, which build relies on when it takes pieces.front().
        int count = pick(1, 3);
        for (int i = 0; i < count; ++i)
            terms.push_back(term(depth, groupsAllowed));
        return terms;
    }

    Expr singleCharacter()
    {
        Expr expr;
        // A literal half the time; [ab] or [b], [^a] and the dot a sixth each.
        switch (pick(0, 5)) {
        case 0: case 1: case 2:
            expr.kind = Expr::Kind::Char;
            expr.ch = pick(0, 1) ? 'a' : 'b';
            break;
        case 3:
            expr.kind = Expr::Kind::Class;
            expr.members = pick(0, 1) ? "ab" : "b";
            break;
        case 4:
            expr.kind = Expr::Kind::Class;
            expr.members = "a";
            expr.inverted = true;
            break;
        default:
            expr.kind = Expr::Kind::Dot;
            break;
        }
        return expr;
    }

    void bounds(Expr& expr)
    {
        static const int ranges[][2] = {{0, kInf}, {1, kInf}, {0, 1}, {1, 2}, {2, 3}, {2, 2}, {0, 2}};
        const auto& range = ranges[pick(0, 6)];
        expr.min = range[0];
        expr.max = range[1];
    }

    // Depth 2 and beyond forces choice 0, so groups nest at most two deep. Choices 0–4 give a
    // character, quantified half the time with greedy, lazy or possessive. Choices 5–7 give a
    // group where groups are allowed. Choice 9 gives an atomic group, and every other choice gives
    // a look-ahead. Their bodies allow no groups, so there are no captures inside them.
    Expr term(int depth, bool groupsAllowed)
    {
        int choice = depth >= 2 ? 0 : pick(0, 9);
        if (choice < 5) {
            Expr atom = singleCharacter();
            if (pick(0, 1) == 0)
                return atom;
            Expr quantified;
            quantified.kind = Expr::Kind::Quantified;
            quantified.atom.push_back(atom);
            bounds(quantified);
            quantified.type = pick(0, 2);
            return quantified;
        }
        Expr expr;
        if (choice < 8 && groupsAllowed) {
            expr.kind = Expr::Kind::Group;
            // One group in four is non-capturing and takes the next negative index.
            expr.gi = pick(0, 3) == 0 ? nextNonCapturing-- : nextGroup++;
            expr.alternatives = alternatives(depth + 1, true);
            int shortest = kInf;
            for (const Sequence& alternative : expr.alternatives)
                shortest = std::min(shortest, minimumLength(alternative));
            if (shortest >= 1 && pick(0, 1) == 0) {
                expr.looped = true;
                bounds(expr);
                // Only greedy or lazy, so group loops are never possessive.
                expr.type = pick(0, 1);
            }
            return expr;
        }
        expr.kind = choice == 9 ? Expr::Kind::Atomic : Expr::Kind::LookAhead;
        expr.positive = pick(0, 1) == 0;
        expr.alternatives = alternatives(depth + 1, false);
        return expr;
    }

    int nextGroup = 1;
    int nextNonCapturing = -1;
};

// For example (2, 3, 1) gives "{2,3}?", (1, kInf, 2) gives "++", and (2, 2, 0) gives "{2}".
std::string quantifierText(int min, int max, int type)
{
    std::string text;
    if (min == 0 && max == kInf)
        text = "*";
    else if (min == 1 && max == kInf)
        text = "+";
    else if (min == 0 && max == 1)
        text = "?";
    else if (min == max)
        text = "{" + std::to_string(min) + "}";
    else
        text = "{" + std::to_string(min) + "," + std::to_string(max) + "}";
    return text + (type == 1 ? "?" : type == 2 ? "+" : "");
}

std::string render(const std::vector<Sequence>& alternatives);

std::string render(const Expr& expr)
{
    switch (expr.kind) {
    case Expr::Kind::Char:
        return std::string(1, expr.ch);
    case Expr::Kind::Class:
        return std::string("[") + (expr.inverted ? "^" : "") + expr.members + "]";
    case Expr::Kind::Dot:
        return ".";
    case Expr::Kind::Quantified:
        return render(expr.atom.front()) + quantifierText(expr.min, expr.max, expr.type);
    case Expr::Kind::Group:
        // A positive gi is a capturing group. Non-capturing groups have negative gi and render as
        // "(?:".
        return std::string(expr.gi > 0 ? "(" : "(?:") + render(expr.alternatives) + ")" +
               (expr.looped ? quantifierText(expr.min, expr.max, expr.type) : "");
    case Expr::Kind::LookAhead:
        return std::string(expr.positive ? "(?=" : "(?!") + render(expr.alternatives) + ")";
    case Expr::Kind::Atomic:
        return "(?>" + render(expr.alternatives) + ")";
    }
    return "";
}

std::string render(const std::vector<Sequence>& alternatives)
{
    std::string text;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (i > 0)
            text += "|";
        for (const Expr& expr : alternatives[i])
            text += render(expr);
    }
    return text;
}

Piece build(NarrowGraph& graph, const std::vector<Sequence>& alternatives, int gi);

// Builds each term into a piece and then chains them pairwise from the left, so a b c becomes
// sequence(sequence(a, b), c).
Piece build(NarrowGraph& graph, const Sequence& sequence)
{
    std::vector<Piece> pieces;
    for (const Expr& expr : sequence) {
        switch (expr.kind) {
        case Expr::Kind::Char:
            pieces.push_back(graph.make<NFACharNode>(expr.ch));
            break;
        case Expr::Kind::Class:
            pieces.push_back(graph.charClass(expr.members, expr.inverted));
            break;
        case Expr::Kind::Dot:
            pieces.push_back(graph.dot());
            break;
        case Expr::Kind::Quantified: {
            Piece atom = build(graph, Sequence{expr.atom.front()});
            pieces.push_back(expr.type == 0   ? graph.greedy(atom, expr.min, expr.max)
                             : expr.type == 1 ? graph.lazy(atom, expr.min, expr.max)
                                              : graph.possessive(atom, expr.min, expr.max));
            break;
        }
        case Expr::Kind::Group: {
            Piece chain = build(graph, expr.alternatives, expr.gi);
            // The loop gets the group's index, its body and its bounds, so repeated captures stay
            // tied to gi.
            pieces.push_back(expr.looped ? graph.loop(expr.gi, chain, expr.min, expr.max, expr.type) : chain);
            break;
        }
        case Expr::Kind::LookAhead:
            pieces.push_back(graph.lookAhead(build(graph, expr.alternatives, 0), expr.positive));
            break;
        case Expr::Kind::Atomic:
            pieces.push_back(graph.atomic(build(graph, expr.alternatives, 0)));
            break;
        }
    }
    Piece chain = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i)
        chain = graph.sequence({chain, pieces[i]});
    return chain;
}

// Alternatives of a group with index gi, or of a body without one (gi 0).
Piece build(NarrowGraph& graph, const std::vector<Sequence>& alternatives, int gi)
{
    // A single branch is wrapped in a group node whenever gi is not 0, non-capturing indices
    // included. A look-ahead or atomic body (gi 0) is returned bare.
    if (alternatives.size() == 1)
        return gi == 0 ? build(graph, alternatives.front()) : graph.group(gi, build(graph, alternatives.front()));
    std::vector<Piece> branches;
    for (const Sequence& alternative : alternatives)
        branches.push_back(build(graph, alternative));
    // Two branches become one alternation node that carries the group index, or 0 for a bare body.
    return graph.alternation(gi, branches);
}

// Each expression is run three ways: as a hand-built graph, compiled from its text, and through
// PCRE2. Every way must give the same spans for every subject in both modes. Generation stops
// after ten mismatches so that the failure output stays readable.
TEST(ComparisonTest, AgreesWithPcre2OnRandomExpressions)
{
    const int kExpressions = 3000;
    const int kSubjects = 12;
    Generator generator(20261212);
    int failures = 0;
    for (int n = 0; n < kExpressions && failures < 10; ++n) {
        std::vector<Sequence> expression = generator.expression();
        const int groupCount = generator.groupCount();
        const std::string text = render(expression);

        NarrowGraph graph;
        // The graph needs the capture count including group 0, and the number of non-capturing
        // groups.
        graph.finish(build(graph, expression, 0), groupCount, generator.nonCapturingCount());
        std::unique_ptr<Pattern> compiled = Pattern::compile(text, 0);
        ASSERT_NE(compiled, nullptr) << text;
        CompiledPcre search(text, 0);
        // Wrapping in "(?:" keeps \z over every top-level alternative. With the anchor as well, a
        // match must cover the whole subject, as whole mode requires.
        CompiledPcre whole("(?:" + text + ")\\z", PCRE2_ANCHORED);
        ASSERT_TRUE(search.valid()) << text;
        ASSERT_TRUE(whole.valid()) << text;

        for (int s = 0; s < kSubjects; ++s) {
            const std::string subject = generator.subject();
            for (bool wholeMode : {false, true}) {
                std::vector<int> expected = (wholeMode ? whole : search).spans(subject, groupCount);
                std::vector<int> actual = engineSpans(graph, subject, wholeMode, groupCount);
                std::vector<int> fromText = engineSpans(*compiled, subject, wholeMode, groupCount);
                if (actual != expected || fromText != expected) {
                    ++failures;
                    ADD_FAILURE() << "pattern " << text << " subject '" << subject << "' "
                                  << (wholeMode ? "whole" : "search") << "\n expected "
                                  << testing::PrintToString(expected) << "\n graph    "
                                  << testing::PrintToString(actual) << "\n compiled "
                                  << testing::PrintToString(fromText);
                }
            }
        }
    }
}

} // namespace
