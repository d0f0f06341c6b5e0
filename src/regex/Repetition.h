#pragma once

// Repetition: quantifier nodes over a single atom (greedy, lazy, possessive;
// an atomic group is a possessive one over the group's body), and group loops
// (a prologue followed by a loop node whose body leads back to it).

#include "Nodes.h"

#include <climits>

// The maximum of a repetition without upper bound.
constexpr int kUnboundedRepetition = INT_MAX;

template <class Traits>
class BasicNFAQuantifierNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::Char;
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::Node;
    using typename BasicNFANode<Traits>::PatternType;
    using typename BasicNFANode<Traits>::MatcherType;
    using typename BasicNFANode<Traits>::ReachedNodes;

    // Ends the chain from `body` with a new accept node adopted by `pattern`,
    // so that one repetition returns its own end and never runs on.
    BasicNFAQuantifierNode(PatternType& pattern, Node* body, int minimum, int maximum);

    void collectNodes(const PatternType& pattern, ReachedNodes& reached) const override;
    // Runs the minimum number of repetitions; the end position, or -1.
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

    const int min;
    const int max;
    // The repeated atom, or an atomic group's body.
    Node* const inner;
    // The atom that repetitions advance over one character at a time, or null.
    const Node* singleCharacterAtom() const { return singleCharacter; }

protected:
    // One repetition from position: its end, or -1.
    int repeatOnce(const String& text, MatcherType& matcher, int position, int depth) const;
    void dumpQuantifier(int indent, const char* className) const;
    // For a single-character atom: how many characters from position it
    // takes, up to the maximum, or -1 when fewer than the minimum.
    int runOfAtLeastMin(const String& text, MatcherType& matcher, int position) const;

    // The atom when it is a single-character atom ending in the quantifier's
    // own accept: repetitions then advance by position, without recursion.
    const Node* singleCharacter = nullptr;
};

template <class Traits>
class BasicNFAGreedyQuantifierNode : public BasicNFAQuantifierNode<Traits> {
public:
    using typename BasicNFAQuantifierNode<Traits>::String;
    using typename BasicNFAQuantifierNode<Traits>::Node;
    using typename BasicNFAQuantifierNode<Traits>::PatternType;
    using typename BasicNFAQuantifierNode<Traits>::MatcherType;
    using BasicNFAQuantifierNode<Traits>::BasicNFAQuantifierNode;

    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    // Takes as many further repetitions as it can from position, then tries
    // the successor at each end, the last first, giving one back at a time.
    virtual int matchMore(const String& text, MatcherType& matcher, int position, int count, int depth) const;

private:
    int giveBack(const String& text, MatcherType& matcher, int low, int high, int depth) const;

protected:
    void dumpNode(int indent) const override { this->dumpQuantifier(indent, "NFAGreedyQuantifierNode"); }
};

template <class Traits>
class BasicNFALazyQuantifierNode : public BasicNFAQuantifierNode<Traits> {
public:
    using typename BasicNFAQuantifierNode<Traits>::String;
    using typename BasicNFAQuantifierNode<Traits>::MatcherType;
    using BasicNFAQuantifierNode<Traits>::BasicNFAQuantifierNode;

    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override { this->dumpQuantifier(indent, "NFALazyQuantifierNode"); }
};

template <class Traits>
class BasicNFAPossessiveQuantifierNode : public BasicNFAQuantifierNode<Traits> {
public:
    using typename BasicNFAQuantifierNode<Traits>::String;
    using typename BasicNFAQuantifierNode<Traits>::MatcherType;
    using BasicNFAQuantifierNode<Traits>::BasicNFAQuantifierNode;

    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override { this->dumpQuantifier(indent, "NFAPossessiveQuantifierNode"); }
};

// Entered before a group loop: starts the group's loop bookkeeping afresh.
template <class Traits>
class BasicNFAGroupLoopPrologueNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;

    explicit BasicNFAGroupLoopPrologueNode(int groupIndex) : gi(groupIndex) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const int gi;

protected:
    void dumpNode(int indent) const override;
};

// Reached from the prologue and again at the end of every iteration of the body.
template <class Traits>
class BasicNFAGroupLoopNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::Node;
    using typename BasicNFANode<Traits>::PatternType;
    using typename BasicNFANode<Traits>::MatcherType;
    using typename BasicNFANode<Traits>::ReachedNodes;

    static constexpr int GREEDY = 0;
    static constexpr int RELUCTANT = 1;
    static constexpr int POSSESSIVE = 2;

    BasicNFAGroupLoopNode(Node* body, int minimum, int maximum, int groupIndex, int loopType)
        : gi(groupIndex), min(minimum), max(maximum), type(loopType), inner(body)
    {
    }

    void collectNodes(const PatternType& pattern, ReachedNodes& reached) const override;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    int matchGreedy(const String& text, MatcherType& matcher, int position, int depth) const;
    int matchReluctant(const String& text, MatcherType& matcher, int position, int depth) const;
    int matchPossessive(const String& text, MatcherType& matcher, int position, int depth) const;

    const int gi;
    const int min;
    const int max;
    const int type;
    // The group's head node; the group's tail leads back to this loop node.
    Node* const inner;

protected:
    // One iteration of the body from position, counted and with its start recorded.
    int iterate(const String& text, MatcherType& matcher, int position, int depth) const;
    void dumpNode(int indent) const override;
};

using NFAQuantifierNode = BasicNFAQuantifierNode<NarrowRegexTraits>;
using NFAGreedyQuantifierNode = BasicNFAGreedyQuantifierNode<NarrowRegexTraits>;
using NFALazyQuantifierNode = BasicNFALazyQuantifierNode<NarrowRegexTraits>;
using NFAPossessiveQuantifierNode = BasicNFAPossessiveQuantifierNode<NarrowRegexTraits>;
using NFAGroupLoopPrologueNode = BasicNFAGroupLoopPrologueNode<NarrowRegexTraits>;
using NFAGroupLoopNode = BasicNFAGroupLoopNode<NarrowRegexTraits>;

using NFAQuantifierUNode = BasicNFAQuantifierNode<WideRegexTraits>;
using NFAGreedyQuantifierUNode = BasicNFAGreedyQuantifierNode<WideRegexTraits>;
using NFALazyQuantifierUNode = BasicNFALazyQuantifierNode<WideRegexTraits>;
using NFAPossessiveQuantifierUNode = BasicNFAPossessiveQuantifierNode<WideRegexTraits>;
using NFAGroupLoopPrologueUNode = BasicNFAGroupLoopPrologueNode<WideRegexTraits>;
using NFAGroupLoopUNode = BasicNFAGroupLoopNode<WideRegexTraits>;

#define FWREGEX_FOR_EACH_REPETITION_CLASS(APPLY)                                        \
    APPLY(BasicNFAQuantifierNode) APPLY(BasicNFAGreedyQuantifierNode)                   \
    APPLY(BasicNFALazyQuantifierNode) APPLY(BasicNFAPossessiveQuantifierNode)           \
    APPLY(BasicNFAGroupLoopPrologueNode) APPLY(BasicNFAGroupLoopNode)

#define FWREGEX_DECLARE_EXTERN_REPETITION(CLASS)        \
    extern template class CLASS<NarrowRegexTraits>;    \
    extern template class CLASS<WideRegexTraits>;
FWREGEX_FOR_EACH_REPETITION_CLASS(FWREGEX_DECLARE_EXTERN_REPETITION)
#undef FWREGEX_DECLARE_EXTERN_REPETITION
