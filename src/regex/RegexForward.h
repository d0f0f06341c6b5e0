#pragma once

// Forward declarations of the regular-expression engine, for callers that only
// pass patterns and matchers around. Include "Regex.h" to use them.

struct NarrowRegexTraits;
struct WideRegexTraits;

template <class Traits> class BasicPattern;
template <class Traits> class BasicMatcher;
template <class Traits> class BasicNFANode;
template <class Traits> class BasicPatternAnalysis;
template <class Traits> class BasicWalk;

// Narrow build: std::string subjects.
using Pattern = BasicPattern<NarrowRegexTraits>;
using Matcher = BasicMatcher<NarrowRegexTraits>;
using NFANode = BasicNFANode<NarrowRegexTraits>;

// Wide build: std::wstring subjects.
using UPattern = BasicPattern<WideRegexTraits>;
using UMatcher = BasicMatcher<WideRegexTraits>;
using NFAUNode = BasicNFANode<WideRegexTraits>;
