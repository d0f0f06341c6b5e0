#pragma once

// Compilation and the recursive-descent parser: sequences, groups and their
// numbering, inline flags, alternation, quantifiers and {name} references.
// The parser reads the text once, left to right, and hands every node to the
// pattern the moment it creates it.

#include "Matcher.h"
#include "Pattern.h"
#include "Repetition.h"

#include <climits>

template <class Traits>
std::unique_ptr<BasicPattern<Traits>> BasicPattern<Traits>::compile(const String& text, unsigned int flags)
{
    std::unique_ptr<BasicPattern> pattern(new BasicPattern(text));
    pattern->flags = flags;
    // Most characters become one node, a few become two or three.
    pattern->nodes.reserve(text.size() + text.size() / 2 + 4);

    if (flags & LITERAL) {
        Node* start = pattern->template createNode<BasicNFAStartNode<Traits>>();
        Node* literal = (flags & CASE_INSENSITIVE)
                            ? static_cast<Node*>(pattern->template createNode<BasicNFACIQuoteNode<Traits>>(text))
                            : pattern->template createNode<BasicNFAQuoteNode<Traits>>(text);
        start->next = literal;
        literal->next = pattern->template createNode<BasicNFAEndNode<Traits>>();
        pattern->head = start;
        // Nothing is parsed, but group 0 still exists.
        pattern->groupCount = 1;
    } else {
        Node* tail = nullptr;
        Node* first = pattern->parseSequence(false, false, &tail, 0, false);
        // Every node adopted so far goes with the pattern.
        if (first == nullptr || pattern->errorFlag)
            return nullptr;
        if (!first->anchorsAtInputStart()) {
            Node* start = pattern->template createNode<BasicNFAStartNode<Traits>>();
            start->next = first;
            first = start;
        }
        tail->next = pattern->template createNode<BasicNFAEndNode<Traits>>();
        pattern->head = first;
    }
    pattern->analyse();
    pattern->matcher = std::make_unique<MatcherType>(pattern.get(), String());
    return pattern;
}

template <class Traits>
typename Traits::Char BasicPattern<Traits>::peek(int offset) const
{
    const int at = cursor + offset;
    if (at < 0 || at >= static_cast<int>(patternText.size()))
        return Char(0);
    return patternText[static_cast<std::size_t>(at)];
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::linkAfter(Node* tail, Node* node) const
{
    tail->next = node;
    return node;
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseSequence(bool inGroup, bool isAlternative,
                                                                         Node** tailOut, int altGroupIndex,
                                                                         bool altGroupHead)
{
    NestingLevel level(nestingDepth);
    if (nestingDepth > kNestingLimit) {
        reportSyntaxError();
        return nullptr;
    }

    int index = groupCount++;
    const std::uint32_t savedFlags = flags;
    SequenceKind kind = SequenceKind::TopLevel;
    bool positive = true;
    Node* head = nullptr;

    if (isAlternative) {
        --groupCount;
        index = altGroupIndex;
        kind = SequenceKind::Alternative;
        head = altGroupHead ? static_cast<Node*>(createNode<BasicNFAGroupHeadNode<Traits>>(index))
                            : createNode<BasicNFASubStartNode<Traits>>();
    } else if (inGroup && nextIs(Char('?'))) {
        ++cursor;
        // Every (? form gives its number back.
        --groupCount;
        if (nextIs(Char(':'))) {
            ++cursor;
            index = --nonCapIndex;
            kind = SequenceKind::NonCapturing;
            head = createNode<BasicNFAGroupHeadNode<Traits>>(index);
        } else if (nextIs(Char('=')) || nextIs(Char('!'))) {
            positive = peek() == Char('=');
            ++cursor;
            kind = SequenceKind::LookAhead;
            head = createNode<BasicNFASubStartNode<Traits>>();
        } else if (nextIs(Char('<')) && (nextIs(Char('='), 1) || nextIs(Char('!'), 1))) {
            positive = peek(1) == Char('=');
            cursor += 2;
            return parseLookBehind(positive, tailOut);
        } else if (nextIs(Char('>'))) {
            ++cursor;
            kind = SequenceKind::Atomic;
            head = createNode<BasicNFASubStartNode<Traits>>();
        } else {
            Node* flagGroup = parseInlineFlags(kind, head, index, tailOut);
            if (flagGroup != nullptr || head == nullptr)
                return flagGroup;
        }
    } else if (inGroup) {
        kind = SequenceKind::Capturing;
        head = createNode<BasicNFAGroupHeadNode<Traits>>(index);
    } else {
        head = createNode<BasicNFASubStartNode<Traits>>();
    }
    Node* tail = head;

    for (;;) {
        if (atEnd()) {
            if (inGroup) {
                // The group is not closed.
                reportSyntaxError();
            } else {
                if (isAlternative)
                    tail = linkAfter(tail, createNode<BasicNFAAcceptNode<Traits>>());
                if (tailOut != nullptr)
                    *tailOut = tail;
            }
            flags = savedFlags;
            return errorFlag ? nullptr : head;
        }

        const Char c = patternText[static_cast<std::size_t>(cursor++)];
        // A sequence stops at the first character it reads after an error.
        if (errorFlag)
            return nullptr;

        // An atom is offered to the quantifier step and linked after the switch.
        Node* atom = nullptr;
        switch (static_cast<long>(c)) {
        case '^':
            if (flags & MULTILINE)
                atom = createNode<BasicNFAStartOfLineNode<Traits>>();
            else
                atom = createNode<BasicNFAStartOfInputNode<Traits>>();
            break;
        case '$':
            if (flags & MULTILINE)
                atom = createNode<BasicNFAEndOfLineNode<Traits>>();
            else
                atom = createNode<BasicNFAEndOfInputNode<Traits>>(false);
            break;
        case '.': {
            // The dot's node holds the characters it does not match.
            String excluded;
            if (!(flags & DOT_ALL)) {
                excluded.push_back(Char('\n'));
                if (!(flags & UNIX_LINES))
                    excluded.push_back(Char('\r'));
            }
            atom = createNode<BasicNFAClassNode<Traits>>(excluded, true);
            break;
        }
        case '[':
            atom = classAtom(parseBracketClass(), false);
            break;
        case '\\':
            if (atEnd())
                reportSyntaxError();
            else
                atom = parseAtomEscape();
            break;
        case '(': {
            Node* groupTail = nullptr;
            Node* first = parseSequence(true, false, &groupTail, 0, false);
            if (first == nullptr) {
                // The body has reported; the group reports once more.
                reportSyntaxError();
                break;
            }
            // A second look at the text after the group: it finds nothing new,
            // but a malformed brace quantifier there is reported again.
            if (first->startsGroup())
                wrapGroupLoop(first, groupTail, index);
            linkAfter(tail, first);
            tail = groupTail;
            break;
        }
        case ')':
            if (!inGroup) {
                reportSyntaxError();
                break;
            }
            {
                Node* result = endGroup(kind, positive, head, tail, index, tailOut);
                flags = savedFlags;
                return result;
            }
        case '|': {
            linkAfter(tail, createNode<BasicNFAAcceptNode<Traits>>());
            const bool groupHeads = kind == SequenceKind::Capturing || kind == SequenceKind::NonCapturing ||
                                    (kind == SequenceKind::Alternative && altGroupHead);
            Node* second = parseSequence(inGroup, true, nullptr, index, groupHeads);
            if (second == nullptr)
                return nullptr;
            Node* alternation = createNode<BasicNFAOrNode<Traits>>(head, second);
            // Both branches meet at one joint, after which the sequence goes on.
            Node* joint = createNode<BasicNFAAcceptNode<Traits>>();
            lastNodeOfBranch(head)->next = joint;
            lastNodeOfBranch(second)->next = joint;
            head = alternation;
            tail = joint;
            break;
        }
        case '{': {
            Node* last = nullptr;
            Node* first = parseNamedPatternRef(&last);
            if (first == nullptr)
                break;
            int minimum = 0;
            int maximum = 0;
            int type = 0;
            if (readQuantifier(minimum, maximum, type)) {
                // The quantifier repeats the whole reference; its own end ends one repetition.
                linkAfter(last, createNode<BasicNFAAcceptNode<Traits>>());
                tail = linkAfter(tail, makeQuantifier(first, minimum, maximum, type));
            } else {
                linkAfter(tail, first);
                tail = last;
            }
            break;
        }
        case '*':
        case '+':
        case '?':
        case ']':
        case '}':
            // A quantifier or a closing bracket with nothing before it.
            reportSyntaxError();
            break;
        default:
            if (flags & CASE_INSENSITIVE)
                atom = createNode<BasicNFACICharNode<Traits>>(c);
            else
                atom = createNode<BasicNFACharNode<Traits>>(c);
            break;
        }
        if (atom != nullptr)
            tail = linkAfter(tail, wrapQuantifier(atom));
    }
}

// The flag letters after "(?": returns the flag-only group, or null with
// `head` set for a scoped "(?flags:" group, or null with `head` null after an error.
template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseInlineFlags(SequenceKind& kind, Node*& head,
                                                                            int& index, Node** tailOut)
{
    bool clearing = false;
    for (;;) {
        if (atEnd()) {
            reportSyntaxError();
            return nullptr;
        }
        const Char c = patternText[static_cast<std::size_t>(cursor++)];
        unsigned int bit = 0;
        switch (static_cast<long>(c)) {
        case 'i':
            bit = CASE_INSENSITIVE;
            break;
        case 's':
            bit = DOT_ALL;
            break;
        case 'm':
            bit = MULTILINE;
            break;
        case 'd':
            bit = UNIX_LINES;
            break;
        case '-':
            if (clearing) {
                reportSyntaxError();
                return nullptr;
            }
            clearing = true;
            continue;
        case ')': {
            // A flag setting only: it matches the empty string anywhere, and
            // the new flags hold for the rest of the enclosing sequence.
            Node* empty = createNode<BasicNFALookBehindNode<Traits>>(String(), true);
            if (tailOut != nullptr)
                *tailOut = empty;
            return empty;
        }
        case ':':
            // The letters end with this group's ')', where the saved flags come back.
            index = --nonCapIndex;
            kind = SequenceKind::NonCapturing;
            head = createNode<BasicNFAGroupHeadNode<Traits>>(index);
            return nullptr;
        default:
            // The caret stands under the letter that is not a flag.
            reportSyntaxError();
            return nullptr;
        }
        if (clearing)
            flags &= ~bit;
        else
            flags |= bit;
    }
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::endGroup(SequenceKind kind, bool positive, Node* head,
                                                                    Node* tail, int index, Node** tailOut)
{
    switch (kind) {
    case SequenceKind::Alternative:
        // The enclosing group's sequence reads this ')' itself.
        --cursor;
        linkAfter(tail, createNode<BasicNFAAcceptNode<Traits>>());
        return head;
    case SequenceKind::LookAhead: {
        linkAfter(tail, createNode<BasicNFAAcceptNode<Traits>>());
        Node* lookAhead = createNode<BasicNFALookAheadNode<Traits>>(head, positive);
        if (tailOut != nullptr)
            *tailOut = lookAhead;
        return lookAhead;
    }
    case SequenceKind::Atomic: {
        linkAfter(tail, createNode<BasicNFAAcceptNode<Traits>>());
        Node* atomic = createNode<BasicNFAPossessiveQuantifierNode<Traits>>(*this, head, 1, 1);
        if (tailOut != nullptr)
            *tailOut = atomic;
        return atomic;
    }
    default:
        break;
    }
    Node* groupTail = linkAfter(tail, createNode<BasicNFAGroupTailNode<Traits>>(index));
    if (tailOut != nullptr)
        *tailOut = groupTail;
    Node* prologue = wrapGroupLoop(head, groupTail, index);
    if (prologue == nullptr)
        return head;
    if (tailOut != nullptr)
        *tailOut = prologue->next;
    return prologue;
}

// The last node of a branch: follow next, and into the first branch of every
// alternation met, since both branches of an alternation meet at its joint.
template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::lastNodeOfBranch(Node* first)
{
    Node* node = first;
    for (;;) {
        if (auto* alternation = dynamic_cast<BasicNFAOrNode<Traits>*>(node)) {
            node = alternation->one;
            continue;
        }
        if (node->next == nullptr)
            return node;
        node = node->next;
    }
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseAtomEscape()
{
    const Char selector = peek();
    if (selector >= Char('1') && selector <= Char('9'))
        return parseBackReference();
    switch (static_cast<long>(selector)) {
    case 'A':
        ++cursor;
        return createNode<BasicNFAStartOfInputNode<Traits>>();
    case 'b':
        ++cursor;
        return createNode<BasicNFAWordBoundaryNode<Traits>>(true);
    case 'B':
        ++cursor;
        return createNode<BasicNFAWordBoundaryNode<Traits>>(false);
    case 'G':
        ++cursor;
        return createNode<BasicNFAEndOfMatchNode<Traits>>();
    case 'z':
        ++cursor;
        return createNode<BasicNFAEndOfInputNode<Traits>>(false);
    case 'Z':
        ++cursor;
        return createNode<BasicNFAEndOfInputNode<Traits>>(true);
    default:
        break;
    }

    bool negated = false;
    bool quoted = false;
    const String members = parseEscapeSequence(negated, quoted);
    if (quoted)
        return parseQuotedRun();
    if (negated || members.size() > 1)
        return classAtom(members, negated);
    // Only an escape that failed gives no character; it stands as a class
    // that matches nothing, and the compilation fails anyway.
    if (members.empty())
        return createNode<BasicNFAClassNode<Traits>>(false);
    // A single-character escape stays case-sensitive whatever the flags.
    return createNode<BasicNFACharNode<Traits>>(members[0]);
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::classAtom(const String& members, bool negated)
{
    if (flags & CASE_INSENSITIVE)
        return createNode<BasicNFACIClassNode<Traits>>(members, negated);
    return createNode<BasicNFAClassNode<Traits>>(members, negated);
}

template <class Traits>
bool BasicPattern<Traits>::readQuantifier(int& minimum, int& maximum, int& type)
{
    if (atEnd())
        return false;
    switch (static_cast<long>(peek())) {
    case '*':
        minimum = 0;
        maximum = kUnboundedRepetition;
        ++cursor;
        break;
    case '+':
        minimum = 1;
        maximum = kUnboundedRepetition;
        ++cursor;
        break;
    case '?':
        minimum = 0;
        maximum = 1;
        ++cursor;
        break;
    case '{':
        if (!parseBraces(minimum, maximum))
            return false;
        break;
    default:
        return false;
    }
    type = BasicNFAGroupLoopNode<Traits>::GREEDY;
    if (nextIs(Char('+'))) {
        type = BasicNFAGroupLoopNode<Traits>::POSSESSIVE;
        ++cursor;
    } else if (nextIs(Char('?'))) {
        type = BasicNFAGroupLoopNode<Traits>::RELUCTANT;
        ++cursor;
    }
    return true;
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::makeQuantifier(Node* atom, int minimum, int maximum,
                                                                          int type)
{
    switch (type) {
    case BasicNFAGroupLoopNode<Traits>::POSSESSIVE:
        return createNode<BasicNFAPossessiveQuantifierNode<Traits>>(*this, atom, minimum, maximum);
    case BasicNFAGroupLoopNode<Traits>::RELUCTANT:
        return createNode<BasicNFALazyQuantifierNode<Traits>>(*this, atom, minimum, maximum);
    default:
        return createNode<BasicNFAGreedyQuantifierNode<Traits>>(*this, atom, minimum, maximum);
    }
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::wrapQuantifier(Node* atom)
{
    int minimum = 0;
    int maximum = 0;
    int type = 0;
    if (!readQuantifier(minimum, maximum, type))
        return atom;
    return makeQuantifier(atom, minimum, maximum, type);
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::wrapGroupLoop(Node* first, Node* last, int groupIndex)
{
    int minimum = 0;
    int maximum = 0;
    int type = 0;
    if (!readQuantifier(minimum, maximum, type))
        return nullptr;
    Node* prologue = createNode<BasicNFAGroupLoopPrologueNode<Traits>>(groupIndex);
    Node* loop = createNode<BasicNFAGroupLoopNode<Traits>>(first, minimum, maximum, groupIndex, type);
    prologue->next = loop;
    // Every pass through the body comes back to the loop node.
    last->next = loop;
    return prologue;
}

template <class Traits>
bool BasicPattern<Traits>::parseBraces(int& minimum, int& maximum)
{
    minimum = 0;
    maximum = 0;
    const int size = static_cast<int>(patternText.size());
    const int open = cursor;
    int close = open + 1;
    while (close < size && patternText[static_cast<std::size_t>(close)] != Char('}'))
        ++close;
    if (close >= size) {
        reportSyntaxError();
        return false;
    }
    int comma = -1;
    for (int i = open + 1; i < close && comma < 0; ++i) {
        if (patternText[static_cast<std::size_t>(i)] == Char(','))
            comma = i;
    }
    for (int i = open + 1; i < close; ++i) {
        if (i == comma || regexchar::isDecimalDigit(patternText[static_cast<std::size_t>(i)]))
            continue;
        // Without a comma the '{' may begin a {name} reference instead.
        if (comma >= 0)
            reportSyntaxError();
        return false;
    }

    if (comma < 0) {
        minimum = maximum = decimalValue(open + 1, close - 1);
    } else if (comma == open + 1) {
        maximum = comma == close - 1 ? kUnboundedRepetition : decimalValue(comma + 1, close - 1);
    } else if (comma == close - 1) {
        minimum = decimalValue(open + 1, comma - 1);
        maximum = kUnboundedRepetition;
    } else {
        minimum = decimalValue(open + 1, comma - 1);
        maximum = decimalValue(comma + 1, close - 1);
    }
    cursor = close + 1;
    return true;
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseNamedPatternRef(Node** lastOut)
{
    *lastOut = nullptr;
    // Every error about the reference itself leaves the caret under its '{'.
    const int nameStart = cursor;
    const int size = static_cast<int>(patternText.size());
    int close = nameStart;
    while (close < size && patternText[static_cast<std::size_t>(close)] != Char('}'))
        ++close;
    if (close >= size) {
        reportSyntaxError();
        return nullptr;
    }

    const String name = patternText.substr(static_cast<std::size_t>(nameStart),
                                           static_cast<std::size_t>(close - nameStart));
    bool valid = name.size() > 1 && (regexchar::isAsciiLetter(name[0]) || name[0] == Char('_'));
    for (std::size_t i = 1; valid && i < name.size(); ++i)
        valid = regexchar::isAsciiLetter(name[i]) || regexchar::isDecimalDigit(name[i]) || name[i] == Char('_');
    if (!valid) {
        reportSyntaxError();
        return nullptr;
    }
    const auto found = namedPatterns().find(name);
    if (found == namedPatterns().end()) {
        reportSyntaxError();
        return nullptr;
    }
    // A name that refers back to itself, directly or through others, would never end.
    for (const String& expanding : namesBeingExpanded) {
        if (expanding == name) {
            reportSyntaxError();
            return nullptr;
        }
    }

    const String referencedText = found->second.first;
    const unsigned int referencedFlags = found->second.second;
    const String savedText = patternText;
    const std::uint32_t savedFlags = flags;
    patternText = referencedText;
    cursor = 0;
    flags = referencedFlags;
    // The referenced text's top level takes no group number of its own.
    --groupCount;
    namesBeingExpanded.push_back(name);
    Node* last = nullptr;
    Node* first = parseSequence(false, false, &last, 0, false);
    namesBeingExpanded.pop_back();
    patternText = savedText;
    cursor = close + 1;
    flags = savedFlags;

    if (errorFlag || first == nullptr)
        return nullptr;
    *lastOut = last;
    return first;
}
