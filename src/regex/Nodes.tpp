#pragma once

#include "Matcher.h"
#include "Nodes.h"
#include "Pattern.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace nodedetail {

// Formats a dump detail such as "(0x61)".
template <class... Values>
std::string format(const char* pattern, Values... values)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

inline const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace nodedetail

// ---- base ----

template <class Traits>
bool BasicNFANode<Traits>::enterWalk(const PatternType& pattern, ReachedNodes& reached) const
{
    if (!pattern.ownsNode(this))
        return false;
    return reached.insert(this).second;
}

template <class Traits>
void BasicNFANode<Traits>::collectFrom(const Node* node, const PatternType& pattern, ReachedNodes& reached) const
{
    if (node != nullptr)
        node->collectNodes(pattern, reached);
}

template <class Traits>
void BasicNFANode<Traits>::collectNodes(const PatternType& pattern, ReachedNodes& reached) const
{
    if (enterWalk(pattern, reached))
        collectFrom(next, pattern, reached);
}

template <class Traits>
int BasicNFANode<Traits>::matchNext(const String& text, MatcherType& matcher, int position, int depth) const
{
    return runNode<Traits>(next, text, matcher, position, depth + 1);
}

template <class Traits>
void BasicNFANode<Traits>::dumpNode(int indent) const
{
    // Only the concrete classes below have a name; the base never prints itself.
    dumpNext(indent);
}

template <class Traits>
void BasicNFANode<Traits>::dumpLine(int indent, const char* className, const std::string& details) const
{
    // Class names print length-prefixed, as "11NFACharNode".
    std::printf("%*c%zu%s%s\n", 2 * indent, ' ', std::strlen(className), className, details.c_str());
}

template <class Traits>
void BasicNFANode<Traits>::dumpNext(int indent) const
{
    if (next != nullptr)
        next->dump(indent);
}

// ---- single-character atoms ----

template <class Traits>
void BasicNFACharNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFACharNode", nodedetail::format("(0x%02X)", Traits::codeValue(ch)));
    this->dumpNext(indent);
}

template <class Traits>
void BasicNFACICharNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFACICharNode", nodedetail::format("(0x%02X)", Traits::codeValue(ch)));
    this->dumpNext(indent);
}

template <class Traits>
BasicNFAClassNode<Traits>::BasicNFAClassNode(const String& members, bool inverted)
    : inv(inverted), matchesEverything(inverted && members.empty())
{
    for (Char c : members)
        vals.insert(c);
}

template <class Traits>
void BasicNFAClassNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAClassNode",
                   nodedetail::format("(%d vals, inv=%s)", vals.size(), nodedetail::boolText(inv)));
    this->dumpNext(indent);
}

template <class Traits>
BasicNFACIClassNode<Traits>::BasicNFACIClassNode(const String& members, bool inverted) : inv(inverted)
{
    for (Char c : members)
        vals.insert(Traits::foldCase(c));
}

// ---- start, end, accept, sub-start ----

template <class Traits>
int BasicNFAStartNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const int size = static_cast<int>(text.size());
    matcher.groupStarts[0] = position;
    if (matcher.modeFlags & MatcherType::MATCH_WHOLE_SUBJECT) {
        // A failed whole-subject match leaves group 0 unset, as a failed search does.
        int result = position == 0 ? this->matchNext(text, matcher, 0, depth) : -1;
        if (result < 0)
            matcher.groupStarts[0] = -1;
        return result;
    }

    int result = -1;
    for (;;) {
        // Every start position begins a fresh walk at depth 0.
        result = runNode<Traits>(this->next, text, matcher, position, 0);
        if (result != -1 || position >= size || matcher.walkLimitReached)
            break;
        matcher.clearCaptures();
        if (!withinStepLimitAfter(matcher, matcher.groupCount + matcher.nonCapGroupCount))
            break;
        ++position;
        matcher.groupStarts[0] = position;
    }
    if (result < 0)
        matcher.groupStarts[0] = -1;
    return result;
}

template <class Traits>
void BasicNFAStartNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAStartNode");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAEndNode<Traits>::match(const String& text, MatcherType& matcher, int position, int) const
{
    matcher.groupEnds[0] = position;
    if ((matcher.modeFlags & MatcherType::MATCH_WHOLE_SUBJECT) && position != static_cast<int>(text.size())) {
        matcher.groupEnds[0] = -1;
        return -1;
    }
    return position;
}

template <class Traits>
void BasicNFAEndNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAEndNode");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAAcceptNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    if (this->next == nullptr)
        return position;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFAAcceptNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAAcceptNode");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFASubStartNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFASubStartNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFASubStartNode");
    this->dumpNext(indent);
}

// ---- alternation ----

template <class Traits>
void BasicNFAOrNode<Traits>::collectNodes(const PatternType& pattern, ReachedNodes& reached) const
{
    if (!this->enterWalk(pattern, reached))
        return;
    this->collectFrom(one, pattern, reached);
    this->collectFrom(two, pattern, reached);
    this->collectFrom(this->next, pattern, reached);
}

template <class Traits>
int BasicNFAOrNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    int result = runNode<Traits>(one, text, matcher, position, depth + 1);
    if (result != -1)
        return result;
    return runNode<Traits>(two, text, matcher, position, depth + 1);
}

template <class Traits>
void BasicNFAOrNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAOrNode");
    std::printf("%*cone\n", 2 * indent + 2, ' ');
    if (one != nullptr)
        one->dump(indent + 2);
    std::printf("%*ctwo\n", 2 * indent + 2, ' ');
    if (two != nullptr)
        two->dump(indent + 2);
}

// ---- literals ----

template <class Traits>
int BasicNFAQuoteNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const std::size_t start = static_cast<std::size_t>(position);
    if (str.size() > text.size() - start || !withinStepLimitAfter(matcher, static_cast<long long>(str.size())))
        return -1;
    if (text.compare(start, str.size(), str) != 0)
        return -1;
    return this->matchNext(text, matcher, position + static_cast<int>(str.size()), depth);
}

template <class Traits>
void BasicNFAQuoteNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAQuoteNode", "(" + Traits::dumpText(str) + ")");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFACIQuoteNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const std::size_t start = static_cast<std::size_t>(position);
    if (str.size() > text.size() - start || !withinStepLimitAfter(matcher, static_cast<long long>(str.size())))
        return -1;
    for (std::size_t i = 0; i < str.size(); ++i) {
        if (Traits::foldCase(text[start + i]) != Traits::foldCase(str[i]))
            return -1;
    }
    return this->matchNext(text, matcher, position + static_cast<int>(str.size()), depth);
}

template <class Traits>
void BasicNFACIQuoteNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFACIQuoteNode", "(" + Traits::dumpText(str) + ")");
    this->dumpNext(indent);
}

// ---- look-around ----

template <class Traits>
void BasicNFALookAheadNode<Traits>::collectNodes(const PatternType& pattern, ReachedNodes& reached) const
{
    if (!this->enterWalk(pattern, reached))
        return;
    this->collectFrom(inner, pattern, reached);
    this->collectFrom(this->next, pattern, reached);
}

template <class Traits>
int BasicNFALookAheadNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    // The body's captures stay as it left them, in a negative look-ahead too.
    int bodyEnd = runNode<Traits>(inner, text, matcher, position, depth + 1);
    if ((bodyEnd != -1) != pos)
        return -1;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFALookAheadNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFALookAheadNode", nodedetail::format("(pos=%s)", nodedetail::boolText(pos)));
    if (inner != nullptr)
        inner->dump(indent + 1);
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFALookBehindNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const std::size_t length = str.size();
    const std::size_t end = static_cast<std::size_t>(position);
    if (end < length)
        return pos ? -1 : this->matchNext(text, matcher, position, depth);
    if (!withinStepLimitAfter(matcher, static_cast<long long>(length)))
        return -1;
    bool found = text.compare(end - length, length, str) == 0;
    if (found != pos)
        return -1;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFALookBehindNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFALookBehindNode",
                   "(str=" + Traits::dumpText(str) + ", pos=" + nodedetail::boolText(pos) + ")");
    this->dumpNext(indent);
}

// ---- anchors ----

template <class Traits>
int BasicNFAStartOfLineNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    if (position == 0 || regexchar::isLineTerminator(text[static_cast<std::size_t>(position - 1)]))
        return this->matchNext(text, matcher, position, depth);
    return -1;
}

template <class Traits>
void BasicNFAStartOfLineNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAStartOfLineNode");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAEndOfLineNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    if (position >= static_cast<int>(text.size()) ||
        regexchar::isLineTerminator(text[static_cast<std::size_t>(position)]))
        return this->matchNext(text, matcher, position, depth);
    return -1;
}

template <class Traits>
void BasicNFAEndOfLineNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAEndOfLineNode");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAStartOfInputNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    if (position != 0)
        return -1;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFAStartOfInputNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAStartOfInputNode");
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAEndOfInputNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    using Char = typename Traits::Char;
    const int size = static_cast<int>(text.size());
    bool passes = position == size;
    if (!passes && term && position == size - 1)
        passes = regexchar::isLineTerminator(text[static_cast<std::size_t>(position)]);
    if (!passes && term && position == size - 2)
        passes = text[static_cast<std::size_t>(position)] == Char('\r') &&
                 text[static_cast<std::size_t>(position) + 1] == Char('\n');
    if (!passes)
        return -1;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFAEndOfInputNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAEndOfInputNode", nodedetail::format("(term=%s)", nodedetail::boolText(term)));
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAWordBoundaryNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const int size = static_cast<int>(text.size());
    // The end of the subject counts as a boundary whatever precedes it.
    bool boundary = true;
    if (position < size) {
        // Word characters are the ASCII letters only.
        bool letterBefore = position > 0 && regexchar::isAsciiLetter(text[static_cast<std::size_t>(position - 1)]);
        bool letterAt = regexchar::isAsciiLetter(text[static_cast<std::size_t>(position)]);
        boundary = letterBefore != letterAt;
    }
    if (boundary != pos)
        return -1;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFAWordBoundaryNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAWordBoundaryNode", nodedetail::format("(pos=%s)", nodedetail::boolText(pos)));
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAEndOfMatchNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    if (position != matcher.previousMatchEnd)
        return -1;
    return this->matchNext(text, matcher, position, depth);
}

template <class Traits>
void BasicNFAEndOfMatchNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAEndOfMatchNode");
    this->dumpNext(indent);
}

// ---- back-reference ----

template <class Traits>
int BasicNFAReferenceNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    // A group the pattern does not have matches empty, like an unset one.
    if (gi <= 0 || gi >= matcher.groupCount)
        return this->matchNext(text, matcher, position, depth);
    const int start = matcher.groupStarts[gi];
    const int end = matcher.groupEnds[gi];
    if (start < 0 || end <= start)
        return this->matchNext(text, matcher, position, depth);

    const std::size_t length = static_cast<std::size_t>(end - start);
    const std::size_t at = static_cast<std::size_t>(position);
    if (length > text.size() - at || !withinStepLimitAfter(matcher, static_cast<long long>(length)))
        return -1;
    if (text.compare(at, length, text, static_cast<std::size_t>(start), length) != 0)
        return -1;
    return this->matchNext(text, matcher, position + static_cast<int>(length), depth);
}

template <class Traits>
void BasicNFAReferenceNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAReferenceNode", nodedetail::format("(gi=%d)", gi));
    this->dumpNext(indent);
}

// ---- group head and tail ----

template <class Traits>
int BasicNFAGroupHeadNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const int saved = matcher.groupStarts[gi];
    matcher.groupStarts[gi] = position;
    int result = this->matchNext(text, matcher, position, depth);
    if (result < 0)
        matcher.groupStarts[gi] = saved;
    return result;
}

template <class Traits>
void BasicNFAGroupHeadNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAGroupHeadNode", nodedetail::format("(gi=%d)", gi));
    this->dumpNext(indent);
}

template <class Traits>
int BasicNFAGroupTailNode<Traits>::match(const String& text, MatcherType& matcher, int position, int depth) const
{
    const int saved = matcher.groupEnds[gi];
    matcher.groupEnds[gi] = position;
    int result = this->matchNext(text, matcher, position, depth);
    if (result < 0)
        matcher.groupEnds[gi] = saved;
    return result;
}

template <class Traits>
void BasicNFAGroupTailNode<Traits>::dumpNode(int indent) const
{
    this->dumpLine(indent, "NFAGroupTailNode", nodedetail::format("(gi=%d)", gi));
    this->dumpNext(indent);
}
