#pragma once

#include "Matcher.h"
#include "Nodes.tpp"
#include "Pattern.h"
#include "Repetition.h"

#include <cstdio>
#include <vector>

// ---- quantifier base ----

template <class Traits>
BasicNFAQuantifierNode<Traits>::BasicNFAQuantifierNode(PatternType& pattern, Node* body, int minimum, int maximum)
    : min(minimum < 0 ? 0 : minimum), max(maximum), inner(body)
{
    if (inner == nullptr)
        return;
    auto* accept = pattern.template createNode<BasicNFAAcceptNode<Traits>>();
    Node* last = inner;
    while (last->next != nullptr)
        last = last->next;
    last->next = accept;
    if (inner->isSingleCharacterAtom() && inner->next == accept)
        singleCharacter = inner;
}

template <class Traits>
void BasicNFAQuantifierNode<Traits>::collectNodes(const PatternType& pattern, ReachedNodes& reached) const
{
    if (!this->enterWalk(pattern, reached))
        return;
    this->collectFrom(inner, pattern, reached);
    this->collectFrom(this->next, pattern, reached);
}

template <class Traits>
int BasicNFAQuantifierNode<Traits>::repeatOnce(const String& text, MatcherType& matcher, int position,
                                               int depth) const
{
    if (singleCharacter != nullptr) {
        if (position < static_cast<int>(text.size()) &&
            singleCharacter->matchesCharacter(text[static_cast<std::size_t>(position)]))
            return position + 1;
        return -1;
    }
    return runNode<Traits>(inner, text, matcher, position, depth + 1);
}

template <class Traits>
int BasicNFAQuantifierNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    if (singleCharacter != nullptr) {
        const int taken = singleCharacter->matchingRun(text, position, min);
        return withinStepLimitAfter(matcher, taken) && taken == min ? position + taken : -1;
    }
    int current = position;
    int result = position;
    for (int i = 0; i < min; ++i) {
        result = repeatOnce(text, matcher, current, depth);
        // A failed repetition fails; an empty one ends the minimum early, successfully.
        if (result <= current)
            return result;
        current = result;
    }
    return result;
}

template <class Traits>
int BasicNFAQuantifierNode<Traits>::runOfAtLeastMin(const String& text, MatcherType& matcher, int position) const
{
    // {n,m} with m below n repeats n times.
    const int most = max > min ? max : min;
    const int taken = singleCharacter->matchingRun(text, position, most);
    return withinStepLimitAfter(matcher, taken) && taken >= min ? taken : -1;
}

template <class Traits>
void BasicNFAQuantifierNode<Traits>::dumpQuantifier(int indent, const char* className) const
{
    this->dumpLine(indent, className, nodedetail::format("(min=%d, max=%d)", min, max));
    std::printf("%*cinner\n", 2 * indent + 2, ' ');
    if (inner != nullptr)
        inner->dump(indent + 2);
    this->dumpNext(indent);
}

// ---- greedy ----

template <class Traits>
int BasicNFAGreedyQuantifierNode<Traits>::match(const String& text, MatcherType& matcher, int position,
                                                int depth) const
{
    if (this->singleCharacter != nullptr) {
        // The minimum and every further repetition in one run.
        const int taken = this->runOfAtLeastMin(text, matcher, position);
        return taken < 0 ? -1 : giveBack(text, matcher, position + this->min, position + taken, depth);
    }
    int start = BasicNFAQuantifierNode<Traits>::match(text, matcher, position, depth);
    if (start == -1)
        return -1;
    return matchMore(text, matcher, start, this->min, depth);
}

// The successor at each end from high down to low, the longest first.
template <class Traits>
int BasicNFAGreedyQuantifierNode<Traits>::giveBack(const String& text, MatcherType& matcher, int low, int high,
                                                   int depth) const
{
    for (int end = high; end >= low; --end) {
        int result = this->matchNext(text, matcher, end, depth);
        if (result != -1 || matcher.walkLimitReached)
            return result;
    }
    return -1;
}

// The same calls in the same order as taking one repetition per recursion
// level and trying the successor on the way back, but with a flat stack.
template <class Traits>
int BasicNFAGreedyQuantifierNode<Traits>::matchMore(const String& text, MatcherType& matcher, int position,
                                                    int count, int depth) const
{
    if (this->singleCharacter != nullptr) {
        const int further = count >= this->max ? 0 : this->max - count;
        const int taken = this->singleCharacter->matchingRun(text, position, further);
        if (!withinStepLimitAfter(matcher, taken))
            return -1;
        return giveBack(text, matcher, position, position + taken, depth);
    }

    std::vector<int> ends{position};
    for (int taken = count; taken < this->max; ++taken) {
        int end = this->repeatOnce(text, matcher, ends.back(), depth);
        // A failed or empty repetition ends the repetition.
        if (end <= ends.back())
            break;
        ends.push_back(end);
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        int result = this->matchNext(text, matcher, *end, depth);
        if (result != -1 || matcher.walkLimitReached)
            return result;
    }
    return -1;
}

// ---- lazy ----

template <class Traits>
int BasicNFALazyQuantifierNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    int current = BasicNFAQuantifierNode<Traits>::match(text, matcher, position, depth);
    if (current == -1)
        return -1;
    for (int taken = this->min; taken < this->max; ++taken) {
        int result = this->matchNext(text, matcher, current, depth);
        if (result != -1 || matcher.walkLimitReached)
            return result;
        int end = this->repeatOnce(text, matcher, current, depth);
        // A lazy repetition that fails or matches empty fails.
        if (end <= current)
            return -1;
        current = end;
    }
    return this->matchNext(text, matcher, current, depth);
}

// ---- possessive ----

template <class Traits>
int BasicNFAPossessiveQuantifierNode<Traits>::match(const String& text, MatcherType& matcher, int position,
                                                    int depth) const
{
    if (this->singleCharacter != nullptr) {
        // One repetition is one character: the minimum and the rest in one run.
        const int taken = this->runOfAtLeastMin(text, matcher, position);
        return taken < 0 ? -1 : this->matchNext(text, matcher, position + taken, depth);
    }
    int current = BasicNFAQuantifierNode<Traits>::match(text, matcher, position, depth);
    if (current == -1)
        return -1;
    for (int taken = this->min; taken < this->max; ++taken) {
        int end = this->repeatOnce(text, matcher, current, depth);
        if (end <= current)
            break;
        current = end;
    }
    // The successor is tried once; repetitions taken are never given back.
    return this->matchNext(text, matcher, current, depth);
}

// ---- group loops ----

template <class Traits>
int BasicNFAGroupLoopPrologueNode<Traits>::match(const String& text, MatcherType& matcher, int position,
                                                 int depth) const
{
    // A loop may be entered again while an outer iteration is still open.
    const int savedCount = matcher.loopCounts[gi];
    const int savedMark = matcher.possessiveMarks[gi];
    const int savedStart = matcher.loopStarts[gi];
    matcher.loopCounts[gi] = 0;
    matcher.possessiveMarks[gi] = 0;
    matcher.loopStarts[gi] = -1;
    int result = this->matchNext(text, matcher, position, depth);
    if (result < 0) {
        matcher.loopCounts[gi] = savedCount;
        matcher.possessiveMarks[gi] = savedMark;
        matcher.loopStarts[gi] = savedStart;
    }
    return result;
}

template <class Traits>
void BasicNFAGroupLoopPrologueNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAGroupLoopPrologueNode", nodedetail::format("(gi=%d)", gi));
    this->dumpNext(indent);
}

template <class Traits>
void BasicNFAGroupLoopNode<Traits>::collectNodes(const PatternType& pattern, ReachedNodes& reached) const
{
    if (!this->enterWalk(pattern, reached))
        return;
    this->collectFrom(inner, pattern, reached);
    this->collectFrom(this->next, pattern, reached);
}

template <class Traits>
int BasicNFAGroupLoopNode<Traits>::iterate(const String& text, MatcherType& matcher, int position, int depth) const
{
    const int savedStart = matcher.loopStarts[gi];
    matcher.loopStarts[gi] = position;
    ++matcher.loopCounts[gi];
    int result = runNode<Traits>(inner, text, matcher, position, depth + 1);
    if (result < 0) {
        --matcher.loopCounts[gi];
        matcher.loopStarts[gi] = savedStart;
    }
    return result;
}

template <class Traits>
int BasicNFAGroupLoopNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    // Progress: the iteration that just ended consumed something (true on arrival from the prologue).
    const bool progress = matcher.loopStarts[gi] < position;
    if (progress && matcher.loopCounts[gi] < min)
        return iterate(text, matcher, position, depth);
    if (!progress || matcher.loopCounts[gi] >= max)
        return this->matchNext(text, matcher, position, depth);
    switch (type) {
    case GREEDY:
        return matchGreedy(text, matcher, position, depth);
    case RELUCTANT:
        return matchReluctant(text, matcher, position, depth);
    case POSSESSIVE:
        return matchPossessive(text, matcher, position, depth);
    default:
        return -1;
    }
}

template <class Traits>
int BasicNFAGroupLoopNode<Traits>::matchGreedy(const String& text, MatcherType& matcher, int position,
                                               int depth) const
{
    int result = iterate(text, matcher, position, depth);
    if (result >= 0 || matcher.walkLimitReached)
        return result;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
int BasicNFAGroupLoopNode<Traits>::matchReluctant(const String& text, MatcherType& matcher, int position,
                                                  int depth) const
{
    int result = this->matchNext(text, matcher, position, depth);
    if (result >= 0 || matcher.walkLimitReached)
        return result;
    return iterate(text, matcher, position, depth);
}

template <class Traits>
int BasicNFAGroupLoopNode<Traits>::matchPossessive(const String& text, MatcherType& matcher, int position,
                                                   int depth) const
{
    // Every deeper step overwrites the mark, and it is not put back: only the
    // step whose iteration failed last finds its count equal to the mark.
    matcher.possessiveMarks[gi] = matcher.loopCounts[gi];
    int result = iterate(text, matcher, position, depth);
    if (result >= 0 || matcher.walkLimitReached)
        return result;
    if (matcher.loopCounts[gi] == matcher.possessiveMarks[gi])
        return this->matchNext(text, matcher, position, depth);
    return result;
}

template <class Traits>
void BasicNFAGroupLoopNode<Traits>::dumpNode(int indent) const
{
    const char* typeName = type == GREEDY ? "greedy" : type == RELUCTANT ? "reluctant" : "possessive";
    this->dumpLine(indent, "NFAGroupLoopNode",
                   nodedetail::format("(gi=%d, min=%d, max=%d, type=%s)", gi, min, max, typeName));
    this->dumpNext(indent);
}
