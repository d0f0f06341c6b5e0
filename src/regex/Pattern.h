#pragma once

// The compiled-pattern object: owner of every node of its graph, the parsing
// state, the flag word, and the syntax-error report.

#include "Nodes.h"
#include "RegexForward.h"
#include "RegexTraits.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

// Flag bits of a pattern, the same in both builds.
struct PatternFlagBits {
    static constexpr unsigned int CASE_INSENSITIVE = 0x01;
    static constexpr unsigned int LITERAL = 0x02;
    static constexpr unsigned int DOT_ALL = 0x04;
    static constexpr unsigned int MULTILINE = 0x08;
    static constexpr unsigned int UNIX_LINES = 0x10;
};

template <class Traits>
class BasicPattern : public PatternFlagBits {
public:
    using Char = typename Traits::Char;
    using String = typename Traits::String;
    using Node = BasicNFANode<Traits>;
    using MatcherType = BasicMatcher<Traits>;

    BasicPattern(const BasicPattern&) = delete;
    BasicPattern& operator=(const BasicPattern&) = delete;
    // Deletes the internal matcher, then every node once.
    ~BasicPattern();

    // Enters a new node in the node set; the pattern owns it from now on.
    template <class NodeClass>
    NodeClass* adoptNode(std::unique_ptr<NodeClass> node)
    {
        NodeClass* adopted = node.get();
        nodes.emplace(adopted, std::move(node));
        return adopted;
    }

    // Creates and adopts a node: createNode<BasicNFACharNode<Traits>>(c); a
    // quantifier also takes the pattern, for the accept node it adds:
    // createNode<BasicNFAGreedyQuantifierNode<Traits>>(*this, atom, min, max).
    template <class NodeClass, class... Arguments>
    NodeClass* createNode(Arguments&&... arguments)
    {
        return adoptNode(std::make_unique<NodeClass>(std::forward<Arguments>(arguments)...));
    }

    bool ownsNode(const Node* node) const { return nodes.count(node) != 0; }

    // Reports a syntax error at the cursor on standard error and sets errorFlag.
    void reportSyntaxError();

protected:
    // Patterns come from compilation; nobody else constructs one.
    explicit BasicPattern(const String& text);

    friend class BasicMatcher<Traits>;

    std::map<const Node*, std::unique_ptr<Node>> nodes;
    // Declared after the node set, so that it is destroyed first.
    std::unique_ptr<MatcherType> matcher;
    Node* head = nullptr;
    String patternText;
    bool errorFlag = false;
    int cursor = 0;
    int groupCount = 0;
    int nonCapIndex = 0;
    std::uint32_t flags = 0;
};

extern template class BasicPattern<NarrowRegexTraits>;
extern template class BasicPattern<WideRegexTraits>;
