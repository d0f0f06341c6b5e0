/*
 * Declares the node kinds a compiled pattern is built from. Each kind is a template over a traits
 * class that supplies Char, String, a character set, case folding and a few behaviour switches,
 * and each has a narrow and a wide alias. Nodes form a chain of non-owning next pointers (plus
 * branch and body pointers for alternation and lookahead) that belongs to the pattern. A match
 * runs as nested virtual match calls, so each result comes back up the chain. The four
 * single-character atoms also expose a per-character test and a run length for loop-based
 * scanning. The FWREGEX_FOR_EACH_NODE_CLASS list drives the extern template declarations here and
 * the explicit instantiations in Nodes.cpp.
 */
#pragma once

// The node graph of a compiled pattern: the node base and every node kind
// except the repetition nodes (Repetition.h). A node tests its own condition
// at a position and hands the new position to its successor; match returns
// the end of the whole match from this node on, or -1.

#include "RegexForward.h"
#include "RegexTraits.h"

#include <set>
#include <string>

// Abstract base of every node kind. Copying is disabled because next and the subclasses' links are
// raw pointers into the pattern's nodes, and a copy would share them.
template <class Traits>
class BasicNFANode {
public:
    using Char = typename Traits::Char;
    using String = typename Traits::String;
    using Node = BasicNFANode<Traits>;
    using PatternType = BasicPattern<Traits>;
    using MatcherType = BasicMatcher<Traits>;
    using ReachedNodes = std::set<const Node*>;

    BasicNFANode() = default;
    BasicNFANode(const BasicNFANode&) = delete;
    BasicNFANode& operator=(const BasicNFANode&) = delete;
    // Destroys only what the node holds by value; linked nodes belong to the pattern.
    virtual ~BasicNFANode() = default;

    // Adds to `reached` every node of `pattern` that this node leads to.
    // Nodes already reached stop the walk, so a group loop's cycle ends it.
    virtual void collectNodes(const PatternType& pattern, ReachedNodes& reached) const;
    // position indexes text, and a result is a position in text too. depth is the nesting of node
    // calls that runNode in Matcher.h compares with kMatchDepthLimit before it calls here.
    virtual int match(const String& text, MatcherType& matcher, int position, int depth) const = 0;
    // Prints this node and what follows it on standard output (narrow build only).
    void dump(int indent) const
    {
        // if constexpr removes the dumpNode call at compile time for traits whose hasDump is
        // false, so dump then prints nothing.
        if constexpr (Traits::hasDump)
            dumpNode(indent);
    }
    // The group head node overrides this with Traits::groupHeadStartsGroup; the other kinds here
    // keep false.
    virtual bool startsGroup() const { return false; }
    // Among the kinds here, only the start-of-input node overrides this, returning
    // Traits::startOfInputAnchorsPattern.
    virtual bool anchorsAtInputStart() const { return false; }

    // A single-character atom consumes exactly one character or fails and
    // writes no matcher state; quantifiers over it walk positions in a loop.
    virtual bool isSingleCharacterAtom() const { return false; }
    // The defaults report no matching character and a run of length 0. The char, case-insensitive
    // char, class and case-insensitive class nodes override both, together with
    // isSingleCharacterAtom.
    virtual bool matchesCharacter(Char) const { return false; }
    // How many characters from position on, at most limit, the atom matches one by one.
    virtual int matchingRun(const String&, int, int) const { return 0; }

    // Successor; never owning.
    Node* next = nullptr;

protected:
    // The match and run of a single-character atom whose test is Atom::matchesCharacter,
    // called without virtual dispatch.
    template <class Atom>
    int matchOneCharacter(const Atom& atom, const String& text, MatcherType& matcher, int position, int depth) const
    {
        // The bounds test comes first, so a position at or past the end fails without reading
        // text. The qualified call atom.Atom::matchesCharacter is bound statically to the final
        // class's test. Example: with text "ab", position 1 tests 'b' and continues at 2, while
        // position 2 returns -1.
        if (position < static_cast<int>(text.size()) &&
            atom.Atom::matchesCharacter(text[static_cast<std::size_t>(position)]))
            return matchNext(text, matcher, position + 1, depth);
        return -1;
    }
    // Counts matching characters from position on, stopping at the first mismatch, at limit or at
    // the end of text. Example: text "aaab", atom 'a', position 1 and limit 5 give available 3 and
    // end 3; positions 1 and 2 match, 'b' stops the loop, and the result is 2.
    template <class Atom>
    static int runOfCharacters(const Atom& atom, const String& text, int position, int limit)
    {
        // If position lies past the end, available and therefore end are negative, and the loop
        // returns 0; a negative limit also gives 0.
        const int available = static_cast<int>(text.size()) - position;
        const int end = limit < available ? limit : available;
        int count = 0;
        while (count < end && atom.Atom::matchesCharacter(text[static_cast<std::size_t>(position + count)]))
            ++count;
        return count;
    }

    // Enters this node in `reached`; false when it is not the pattern's or already there.
    bool enterWalk(const PatternType& pattern, ReachedNodes& reached) const;
    void collectFrom(const Node* node, const PatternType& pattern, ReachedNodes& reached) const;

    // Continues at the successor with the new position; matchOneCharacter uses it after consuming
    // one character.
    int matchNext(const String& text, MatcherType& matcher, int position, int depth) const;

    // Each kind overrides this to print its own line; dump reaches it only when Traits::hasDump is
    // true.
    virtual void dumpNode(int indent) const;
    void dumpLine(int indent, const char* className, const std::string& details = std::string()) const;
    // The case-insensitive class node's dumpNode calls only this, so the chain is printed without
    // a line for that node.
    void dumpNext(int indent) const;
};

// Single-character atoms: a character or a class, matching one character.
template <class Traits>
class BasicNFACharNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::Char;
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;

    // Compares exactly, so case matters; BasicNFACICharNode is the folding variant.
    explicit BasicNFACharNode(Char c) : ch(c) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override
    {
        // Passing *this as Atom binds the test to this class's matchesCharacter, so scanning a
        // character costs no virtual call.
        return this->matchOneCharacter(*this, text, matcher, position, depth);
    }
    int matchingRun(const String& text, int position, int limit) const override
    {
        // Same static binding for the run scan that a quantifier uses.
        return this->runOfCharacters(*this, text, position, limit);
    }
    bool isSingleCharacterAtom() const override { return true; }
    bool matchesCharacter(Char c) const override { return c == ch; }
    // Const, so the node's test cannot change once the pattern is built.
    const Char ch;

protected:
    void dumpNode(int indent) const override;
};

// The case-insensitive counterpart of BasicNFACharNode: both the stored character and each tested
// character go through Traits::foldCase, and they match when foldCase gives them the same value.
template <class Traits>
class BasicNFACICharNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::Char;
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;

    // Folding once here leaves matchesCharacter to fold only the subject character.
    explicit BasicNFACICharNode(Char c) : ch(Traits::foldCase(c)) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override
    {
        return this->matchOneCharacter(*this, text, matcher, position, depth);
    }
    int matchingRun(const String& text, int position, int limit) const override
    {
        return this->runOfCharacters(*this, text, position, limit);
    }
    bool isSingleCharacterAtom() const override { return true; }
    // Because the subject character is folded too, the test is symmetric. With a foldCase that
    // lowercases, a node built from 'A' stores 'a' and accepts both 'a' and 'A'.
    bool matchesCharacter(Char c) const override { return Traits::foldCase(c) == ch; }
    // Stored folded.
    const Char ch;

protected:
    void dumpNode(int indent) const override;
};

// Matches one character by membership in vals, flipped by inv. Example: with vals {a, b} and inv
// true, 'c' gives false != true, which is true, so it passes, while 'a' fails.
template <class Traits>
class BasicNFAClassNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::Char;
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;

    // Leaves vals empty and matchesEverything false. vals is public and not const, so it can be
    // filled after construction.
    explicit BasicNFAClassNode(bool inverted) : inv(inverted) {}
    BasicNFAClassNode(const String& members, bool inverted);
    int match(const String& text, MatcherType& matcher, int position, int depth) const override
    {
        return this->matchOneCharacter(*this, text, matcher, position, depth);
    }
    int matchingRun(const String& text, int position, int limit) const override
    {
        // A class that matches every character needs no scan: the run is as long as limit and the
        // remaining text allow. Example: 10 characters at position 4 give 3 for limit 3 and 6 for
        // limit 9.
        if (matchesEverything) {
            const int available = static_cast<int>(text.size()) - position;
            return limit < available ? limit : available;
        }
        return this->runOfCharacters(*this, text, position, limit);
    }
    bool isSingleCharacterAtom() const override { return true; }
    // != acts as exclusive or, so a single test covers both plain and inverted classes.
    bool matchesCharacter(Char c) const override { return vals.contains(c) != inv; }
    const bool inv;
    // Not const, unlike inv, so members can be added after the node is made.
    typename Traits::CharacterSet vals;
    // An inverted class made without members, such as the dot under DOT_ALL.
    const bool matchesEverything = false;

protected:
    void dumpNode(int indent) const override;
};

// Case-insensitive class: the subject character is folded before the membership test, so only
// folded values in vals can ever match. inv flips the result as in BasicNFAClassNode.
template <class Traits>
class BasicNFACIClassNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::Char;
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;

    explicit BasicNFACIClassNode(bool inverted) : inv(inverted) {}
    BasicNFACIClassNode(const String& members, bool inverted);
    int match(const String& text, MatcherType& matcher, int position, int depth) const override
    {
        return this->matchOneCharacter(*this, text, matcher, position, depth);
    }
    // There is no matchesEverything shortcut here; each character is folded and tested.
    int matchingRun(const String& text, int position, int limit) const override
    {
        return this->runOfCharacters(*this, text, position, limit);
    }
    bool isSingleCharacterAtom() const override { return true; }
    // Example, with inv false and a foldCase that maps 'Q' to 'q': vals holding 'q' accepts both
    // 'Q' and 'q', while vals holding only 'Q' accepts neither.
    bool matchesCharacter(Char c) const override { return vals.contains(Traits::foldCase(c)) != inv; }
    const bool inv;
    // Stored folded.
    typename Traits::CharacterSet vals;

protected:
    // Prints no line of its own.
    void dumpNode(int indent) const override { this->dumpNext(indent); }
};

// Head of every compiled pattern; drives the search over start positions.
template <class Traits>
class BasicNFAStartNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

// Last node of every compiled pattern; records the end of group 0.
template <class Traits>
class BasicNFAEndNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

// End of a body or branch: without a successor it returns the position.
template <class Traits>
class BasicNFAAcceptNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

// Neutral head of a sequence or body.
template <class Traits>
class BasicNFASubStartNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

// Alternation: both branches lead on through their joint; next stays null.
template <class Traits>
class BasicNFAOrNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    using typename BasicNFANode<Traits>::Node;
    using typename BasicNFANode<Traits>::PatternType;
    using typename BasicNFANode<Traits>::ReachedNodes;
    // Both branch heads are fixed when the node is made (const pointers) and are not owned.
    BasicNFAOrNode(Node* first, Node* second) : one(first), two(second) {}
    // Overridden because the branches hang off one and two rather than next, so the walk must
    // follow both to reach every node.
    void collectNodes(const PatternType& pattern, ReachedNodes& reached) const override;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    Node* const one;
    Node* const two;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAQuoteNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    // Holds the whole literal in one String rather than one node per character.
    explicit BasicNFAQuoteNode(const String& literal) : str(literal) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const String str;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFACIQuoteNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    explicit BasicNFACIQuoteNode(const String& literal) : str(literal) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    // Stored as given; compared folded, every character (NULs too).
    const String str;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFALookAheadNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    using typename BasicNFANode<Traits>::Node;
    using typename BasicNFANode<Traits>::PatternType;
    using typename BasicNFANode<Traits>::ReachedNodes;
    // inner is the body's head and is fixed at construction. It is reached only through this
    // pointer, not next.
    BasicNFALookAheadNode(Node* body, bool positive) : pos(positive), inner(body) {}
    // Overridden so the walk also enters the body through inner.
    void collectNodes(const PatternType& pattern, ReachedNodes& reached) const override;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const bool pos;
    // Body, ended by an accept node without successor.
    Node* const inner;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFALookBehindNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    // Holds a literal string and no body pointer, so it keeps the base collectNodes.
    BasicNFALookBehindNode(const String& literal, bool positive) : pos(positive), str(literal) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const bool pos;
    const String str;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAStartOfLineNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAEndOfLineNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

// Back-reference: compares case by case whatever the pattern's flags.
template <class Traits>
class BasicNFAReferenceNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    // gi is fixed at construction; the node keeps the group index, not the captured text.
    explicit BasicNFAReferenceNode(int groupIndex) : gi(groupIndex) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const int gi;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAStartOfInputNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    // The answer comes from the traits, so the narrow and wide instantiations of this one class
    // can differ.
    bool anchorsAtInputStart() const override { return Traits::startOfInputAnchorsPattern; }

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAEndOfInputNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    // term: also passes before one final line terminator (\Z).
    explicit BasicNFAEndOfInputNode(bool beforeTerminator) : term(beforeTerminator) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const bool term;

protected:
    void dumpNode(int indent) const override;
};

// \b (pos true) and \B (pos false); word characters are the ASCII letters.
template <class Traits>
class BasicNFAWordBoundaryNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    explicit BasicNFAWordBoundaryNode(bool positive) : pos(positive) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const bool pos;

protected:
    void dumpNode(int indent) const override;
};

// \G: passes where the current search started.
template <class Traits>
class BasicNFAEndOfMatchNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAGroupHeadNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    explicit BasicNFAGroupHeadNode(int groupIndex) : gi(groupIndex) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    // The answer comes from Traits::groupHeadStartsGroup, so it depends on the instantiation, not
    // on gi.
    bool startsGroup() const override { return Traits::groupHeadStartsGroup; }
    const int gi;

protected:
    void dumpNode(int indent) const override;
};

template <class Traits>
class BasicNFAGroupTailNode : public BasicNFANode<Traits> {
public:
    using typename BasicNFANode<Traits>::String;
    using typename BasicNFANode<Traits>::MatcherType;
    // Pairs with a group head through the same gi; the two nodes share nothing else.
    explicit BasicNFAGroupTailNode(int groupIndex) : gi(groupIndex) {}
    int match(const String& text, MatcherType& matcher, int position, int depth) const override;
    const int gi;

protected:
    void dumpNode(int indent) const override;
};

using NFACharNode = BasicNFACharNode<NarrowRegexTraits>;
using NFACICharNode = BasicNFACICharNode<NarrowRegexTraits>;
using NFAStartNode = BasicNFAStartNode<NarrowRegexTraits>;
using NFAEndNode = BasicNFAEndNode<NarrowRegexTraits>;
using NFAAcceptNode = BasicNFAAcceptNode<NarrowRegexTraits>;
using NFAClassNode = BasicNFAClassNode<NarrowRegexTraits>;
using NFACIClassNode = BasicNFACIClassNode<NarrowRegexTraits>;
using NFASubStartNode = BasicNFASubStartNode<NarrowRegexTraits>;
using NFAOrNode = BasicNFAOrNode<NarrowRegexTraits>;
using NFAQuoteNode = BasicNFAQuoteNode<NarrowRegexTraits>;
using NFACIQuoteNode = BasicNFACIQuoteNode<NarrowRegexTraits>;
using NFALookAheadNode = BasicNFALookAheadNode<NarrowRegexTraits>;
using NFALookBehindNode = BasicNFALookBehindNode<NarrowRegexTraits>;
using NFAStartOfLineNode = BasicNFAStartOfLineNode<NarrowRegexTraits>;
using NFAEndOfLineNode = BasicNFAEndOfLineNode<NarrowRegexTraits>;
using NFAReferenceNode = BasicNFAReferenceNode<NarrowRegexTraits>;
using NFAStartOfInputNode = BasicNFAStartOfInputNode<NarrowRegexTraits>;
using NFAEndOfInputNode = BasicNFAEndOfInputNode<NarrowRegexTraits>;
using NFAWordBoundaryNode = BasicNFAWordBoundaryNode<NarrowRegexTraits>;
using NFAEndOfMatchNode = BasicNFAEndOfMatchNode<NarrowRegexTraits>;
using NFAGroupHeadNode = BasicNFAGroupHeadNode<NarrowRegexTraits>;
using NFAGroupTailNode = BasicNFAGroupTailNode<NarrowRegexTraits>;

using NFACharUNode = BasicNFACharNode<WideRegexTraits>;
using NFACICharUNode = BasicNFACICharNode<WideRegexTraits>;
using NFAStartUNode = BasicNFAStartNode<WideRegexTraits>;
using NFAEndUNode = BasicNFAEndNode<WideRegexTraits>;
using NFAAcceptUNode = BasicNFAAcceptNode<WideRegexTraits>;
using NFAClassUNode = BasicNFAClassNode<WideRegexTraits>;
using NFACIClassUNode = BasicNFACIClassNode<WideRegexTraits>;
using NFASubStartUNode = BasicNFASubStartNode<WideRegexTraits>;
using NFAOrUNode = BasicNFAOrNode<WideRegexTraits>;
using NFAQuoteUNode = BasicNFAQuoteNode<WideRegexTraits>;
using NFACIQuoteUNode = BasicNFACIQuoteNode<WideRegexTraits>;
using NFALookAheadUNode = BasicNFALookAheadNode<WideRegexTraits>;
using NFALookBehindUNode = BasicNFALookBehindNode<WideRegexTraits>;
using NFAStartOfLineUNode = BasicNFAStartOfLineNode<WideRegexTraits>;
using NFAEndOfLineUNode = BasicNFAEndOfLineNode<WideRegexTraits>;
using NFAReferenceUNode = BasicNFAReferenceNode<WideRegexTraits>;
using NFAStartOfInputUNode = BasicNFAStartOfInputNode<WideRegexTraits>;
using NFAEndOfInputUNode = BasicNFAEndOfInputNode<WideRegexTraits>;
using NFAWordBoundaryUNode = BasicNFAWordBoundaryNode<WideRegexTraits>;
using NFAEndOfMatchUNode = BasicNFAEndOfMatchNode<WideRegexTraits>;
using NFAGroupHeadUNode = BasicNFAGroupHeadNode<WideRegexTraits>;
using NFAGroupTailUNode = BasicNFAGroupTailNode<WideRegexTraits>;

// X-macro listing every node class, BasicNFANode included. Nodes.cpp instantiates each entry for
// both traits through it, and the block below declares each entry extern. A node class left off
// this list gets no explicit instantiation in Nodes.cpp.
#define FWREGEX_FOR_EACH_NODE_CLASS(APPLY)                                                          \
    APPLY(BasicNFANode) APPLY(BasicNFACharNode)                  \
    APPLY(BasicNFACICharNode) APPLY(BasicNFAClassNode) APPLY(BasicNFACIClassNode)                   \
    APPLY(BasicNFAStartNode) APPLY(BasicNFAEndNode) APPLY(BasicNFAAcceptNode)                       \
    APPLY(BasicNFASubStartNode) APPLY(BasicNFAOrNode) APPLY(BasicNFAQuoteNode)                      \
    APPLY(BasicNFACIQuoteNode) APPLY(BasicNFALookAheadNode) APPLY(BasicNFALookBehindNode)           \
    APPLY(BasicNFAStartOfLineNode) APPLY(BasicNFAEndOfLineNode) APPLY(BasicNFAReferenceNode)        \
    APPLY(BasicNFAStartOfInputNode) APPLY(BasicNFAEndOfInputNode) APPLY(BasicNFAWordBoundaryNode)   \
    APPLY(BasicNFAEndOfMatchNode) APPLY(BasicNFAGroupHeadNode) APPLY(BasicNFAGroupTailNode)

#define FWREGEX_DECLARE_EXTERN_NODE(CLASS)              \
    extern template class CLASS<NarrowRegexTraits>;    \
    extern template class CLASS<WideRegexTraits>;
// extern template keeps every file that includes this header from instantiating the node classes
// itself; the one explicit instantiation of each is in Nodes.cpp.
FWREGEX_FOR_EACH_NODE_CLASS(FWREGEX_DECLARE_EXTERN_NODE)
#undef FWREGEX_DECLARE_EXTERN_NODE
