#pragma once

// The compiled-pattern object: owner of every node of its graph, the parsing
// state, the flag word, the syntax-error report, and the pattern interface
// (compile, matchers, whole-text operations, the cache and the registry).
//
// The members are defined by stage: Pattern.tpp (the object itself),
// Parser.tpp (sequences, groups, alternation, quantifiers, {name}),
// EscapesAndClasses.tpp (escapes, bracket classes, class-string algebra) and
// PatternInterface.tpp (everything callers use after compile).

#include "Nodes.h"
#include "RegexForward.h"
#include "RegexTraits.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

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
    // Deletes the internal matcher, then the analysis, then every node once (the members' order).
    ~BasicPattern();

    // ---- compilation ----

    // A new pattern owned by the caller; null after a syntax error, which has
    // then been reported on standard error.
    static std::unique_ptr<BasicPattern> compile(const String& text, unsigned int flags);

    // ---- member operations ----

    // A matcher of the caller's own over a copy of the subject; it must be
    // destroyed before this pattern.
    std::unique_ptr<MatcherType> newMatcher(const String& subject) const;
    // The operations below run on the internal matcher, so one pattern's
    // operations must not interleave.
    bool matches(const String& subject);
    String replace(const String& subject, const String& replacement);
    std::vector<String> split(const String& subject, bool keepEmpty, int limit);
    std::vector<String> findAll(const String& subject);
    unsigned int getFlags() const { return flags; }
    String getPatternText() const { return patternText; }
    // Prints the node graph on standard output; the narrow build only.
    template <class T = Traits, std::enable_if_t<T::hasDump, int> = 0>
    void dump() const
    {
        std::printf("Pattern(%s):\n", Traits::dumpText(patternText).c_str());
        if (head != nullptr)
            head->dump(1);
    }

    // ---- one-shot operations: compile, run, delete ----

    static bool matches(const String& text, const String& subject, unsigned int flags);
    // Empty (not the subject) when the pattern does not compile.
    static String replace(const String& text, const String& subject, const String& replacement,
                          unsigned int flags);
    static std::vector<String> split(const String& text, const String& subject, bool keepEmpty, int limit,
                                     unsigned int flags);
    static std::vector<String> findAll(const String& text, const String& subject, unsigned int flags);
    // The text and start of match number n, counted from 0; an empty text and -1 when there is none.
    static std::pair<String, int> findMatchNumber(const String& text, const String& subject, int n,
                                                  unsigned int flags);

    // ---- process-wide cache and registry, one pair per build ----

    // The pattern stored under the text, compiled on first use; the key is the
    // text alone, and a text that did not compile stays null. The cache owns it.
    static BasicPattern* compileCached(const String& text, unsigned int flags);
    static void clearCompiledCache();
    // Stores (text, flags) under the name when the text compiles; {name} in a
    // later pattern parses the stored text with the stored flags.
    static bool defineNamedPattern(const String& name, const String& text, unsigned int flags);
    static void clearNamedPatterns();

    // ---- construction state ----

    // Enters a new node in the node set; the pattern owns it from now on.
    template <class NodeClass>
    NodeClass* adoptNode(std::unique_ptr<NodeClass> node)
    {
        NodeClass* adopted = node.get();
        nodes.push_back(std::move(node));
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

    bool ownsNode(const Node* node) const
    {
        return std::any_of(nodes.begin(), nodes.end(), [node](const auto& owned) { return owned.get() == node; });
    }

    // Reports a syntax error at the cursor on standard error and sets errorFlag.
    void reportSyntaxError();

protected:
    // Patterns come from compilation; nobody else constructs one.
    explicit BasicPattern(const String& text);

    friend class BasicMatcher<Traits>;

    using NamedPatternMap = std::map<String, std::pair<String, unsigned int>>;
    using CompiledPatternMap = std::map<String, std::unique_ptr<BasicPattern>>;
    static CompiledPatternMap& compiledCache();
    static NamedPatternMap& namedPatterns();

    // ---- parser (Parser.tpp) ----

    Node* parseSequence(bool inGroup, bool isAlternative, Node** tailOut, int altGroupIndex, bool altGroupHead);
    bool parseBraces(int& minimum, int& maximum);
    Node* wrapQuantifier(Node* atom);
    Node* wrapGroupLoop(Node* first, Node* last, int groupIndex);
    Node* parseNamedPatternRef(Node** lastOut);

    // ---- escapes and classes (EscapesAndClasses.tpp) ----

    String parseEscapeSequence(bool& negated, bool& quoted);
    Node* parseBackReference();
    String parseOctalEscape();
    String parseHexEscape();
    String parseNamedClass();
    String parseBracketClass();
    Node* parseQuotedRun();
    Node* parseLookBehind(bool positive, Node** tailOut);
    static String unionSets(const String& first, const String& second);
    static String intersectSets(const String& first, const String& second);
    String complementSet(const String& members) const;
    static String expandRange(Char low, Char high);
    int decimalValue(int first, int last) const;

    // Finds the facts of the finished graph from head on; matchers walk it with them.
    void analyse();

    // Every node of the graph, each adopted once.
    std::vector<std::unique_ptr<Node>> nodes;
    // What analysis found; null until the graph is analysed (matchers then use the recursive walk).
    std::unique_ptr<const BasicPatternAnalysis<Traits>> analysis;
    // Declared after the node set and the analysis, so that it is destroyed first.
    std::unique_ptr<MatcherType> matcher;
    Node* head = nullptr;
    String patternText;
    bool errorFlag = false;
    int cursor = 0;
    int groupCount = 0;
    int nonCapIndex = 0;
    std::uint32_t flags = 0;

private:
    enum class SequenceKind { TopLevel, Capturing, NonCapturing, LookAhead, Atomic, Alternative };

    // Counts a parse level for as long as it lives.
    class NestingLevel {
    public:
        explicit NestingLevel(int& depth) : depth(depth) { ++depth; }
        ~NestingLevel() { --depth; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

    private:
        int& depth;
    };

    // Sequences nested deeper than this (groups, alternatives, nested
    // classes) are a syntax error, so that the recursive parser keeps its stack.
    static constexpr int kNestingLimit = 1000;

    bool atEnd() const { return cursor >= static_cast<int>(patternText.size()); }
    // The character at cursor + offset, or 0 past the end of the text.
    Char peek(int offset = 0) const;
    bool nextIs(Char c, int offset = 0) const
    {
        return cursor + offset < static_cast<int>(patternText.size()) && peek(offset) == c;
    }
    bool readQuantifier(int& minimum, int& maximum, int& type);
    Node* parseInlineFlags(SequenceKind& kind, Node*& head, int& index, Node** tailOut);
    Node* endGroup(SequenceKind kind, bool positive, Node* head, Node* tail, int index, Node** tailOut);
    Node* parseAtomEscape();
    // Reports a syntax error when a class has grown too large to store.
    bool classWithinLimits(const String& members);
    Node* classAtom(const String& members, bool negated);
    Node* makeQuantifier(Node* atom, int minimum, int maximum, int type);
    static Node* lastNodeOfBranch(Node* first);
    Node* linkAfter(Node* tail, Node* node) const;

    // Named patterns being expanded, innermost last: a name met again would never end.
    std::vector<String> namesBeingExpanded;
    int nestingDepth = 0;
};

extern template class BasicPattern<NarrowRegexTraits>;
extern template class BasicPattern<WideRegexTraits>;
