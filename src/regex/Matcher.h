#pragma once

// A matcher runs one compiled pattern over one subject: whole-subject match,
// successive search, groups and replacement expansion. It also holds the
// per-match state that the nodes read and write.

#include "Nodes.h"
#include "RegexForward.h"
#include "RegexTraits.h"

#include <cassert>
#include <memory>
#include <vector>

// One int per group index, from -nonCapturingCount to capturingCount - 1:
// capturing groups (0 is the whole match) at 0 and up, non-capturing below 0.
// A view into a block that the matcher owns.
class GroupArray {
public:
    GroupArray(int* block, int capturingCount, int nonCapturingCount)
        : values(block), size(capturingCount + nonCapturingCount), offset(nonCapturingCount)
    {
    }
    bool contains(int index) const { return index >= -offset && index < size - offset; }
    int& operator[](int index)
    {
        assert(contains(index));
        return values[index + offset];
    }
    int operator[](int index) const
    {
        assert(contains(index));
        return values[index + offset];
    }

private:
    int* values;
    int size;
    int offset;
};

template <class Traits>
class BasicMatcher {
public:
    using Char = typename Traits::Char;
    using String = typename Traits::String;
    using PatternType = BasicPattern<Traits>;

    static constexpr unsigned int MATCH_WHOLE_SUBJECT = 1;
    // In the recursive walk, node calls nested deeper than this end the match
    // instead of overflowing the stack. At the limit a release build uses under
    // 1 MB of stack, a sanitizer build a few.
    static constexpr int kMatchDepthLimit = 10000;

    // The matcher must not outlive the pattern.
    BasicMatcher(const PatternType* pattern, const String& subject);
    BasicMatcher(const BasicMatcher&) = delete;
    BasicMatcher& operator=(const BasicMatcher&) = delete;
    ~BasicMatcher();

    bool matches();
    bool findFirst();
    bool findNext();
    std::vector<String> findAll();
    void reset();
    void setSubject(const String& text);
    int groupStart(int index) const;
    int groupEnd(int index) const;
    String group(int index) const;
    std::vector<String> groups(bool includeZero) const;
    String expandReplacement(const String& replacementTemplate) const;
    unsigned int getModeFlags() const { return modeFlags; }
    // The last operation stopped at one of the engine's limits (work, memory,
    // or the recursive walk's depth): its "no match" is not an answer about the subject.
    bool limitReached() const { return limitHit; }
    String subject() const { return subjectText; }
    void clearCaptures();

    // Per-match state, written by the nodes while a match runs.
    int groupCount;
    int nonCapGroupCount;

private:
    // The five arrays below, one after another in one block.
    std::vector<int> groupBlock;

public:
    GroupArray groupStarts;
    GroupArray groupEnds;
    GroupArray loopCounts;
    GroupArray loopStarts;
    GroupArray possessiveMarks;
    int previousMatchEnd = 0;
    unsigned int modeFlags = 0;
    // Set when a recursive node call went past kMatchDepthLimit, or the
    // recursive walk past regexStepLimit() node calls and characters its
    // nodes looked at; the running operation then finds nothing.
    bool walkLimitReached = false;
    long long walkSteps = 0;
    long long walkStepLimit = 0;

private:
    friend class BasicWalk<Traits>;

    int runPattern(int position);
    // The nodes' recursive walk from the head, stopped after stepLimit node calls.
    int runRecursive(int position, long long stepLimit);
    // The fast walk tries the recursive one first, for at most this many node
    // calls; so few keep it far from the depth limit.
    static constexpr long long kRecursiveFirstSteps = 2000;
    // What the walk learnt serves the successive searches of one findFirst or reset, no more.
    void forgetSearch();

    const PatternType* pattern;
    String subjectText;
    // A findFirst has succeeded since construction, the last reset or the last matches.
    bool matched = false;
    // findNext has returned false; it keeps doing so until reset or a new findFirst.
    bool searchExhausted = false;
    bool limitHit = false;
    // The non-recursive walk and what it keeps between operations; made on first use.
    std::unique_ptr<BasicWalk<Traits>> walker;
    // The group block as it was before a recursive walk that may give up.
    std::vector<int> savedBlock;
};

// Every node-to-node call goes through here, so that the depth and step
// limits hold everywhere; a missing node (a null link) matches nothing.
template <class Traits>
inline int runNode(const BasicNFANode<Traits>* node, const typename Traits::String& text,
                   BasicMatcher<Traits>& matcher, int position, int depth)
{
    if (node == nullptr || matcher.walkLimitReached)
        return -1;
    if (depth > BasicMatcher<Traits>::kMatchDepthLimit || ++matcher.walkSteps > matcher.walkStepLimit) {
        matcher.walkLimitReached = true;
        return -1;
    }
    return node->match(text, matcher, position, depth);
}

// Characters that a node's scan looked at count as node calls, so that the
// step limit bounds time; false once past it.
template <class Traits>
inline bool withinStepLimitAfter(BasicMatcher<Traits>& matcher, long long characters)
{
    matcher.walkSteps += characters;
    if (matcher.walkSteps <= matcher.walkStepLimit)
        return true;
    matcher.walkLimitReached = true;
    return false;
}

extern template class BasicMatcher<NarrowRegexTraits>;
extern template class BasicMatcher<WideRegexTraits>;
