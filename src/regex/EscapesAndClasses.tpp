#pragma once

// The readers for everything that begins with '\' or '[': escapes,
// back-references, octal and hexadecimal escapes, named classes, quoted runs,
// look-behind literals, bracket classes, and the set algebra on class strings
// (a class string holds the members of a class; order and repeats mean nothing).

#include "Nodes.h"
#include "Pattern.h"

#include <algorithm>
#include <bitset>
#include <climits>

namespace classdetail {

// A class string from ASCII text.
template <class String>
String fromAscii(const char* text)
{
    String members;
    for (const char* c = text; *c != '\0'; ++c)
        members.push_back(static_cast<typename String::value_type>(*c));
    return members;
}

// A class string of the code values low to high.
template <class String>
String codeRange(unsigned int low, unsigned int high)
{
    String members;
    for (unsigned int value = low; value <= high; ++value)
        members.push_back(static_cast<typename String::value_type>(value));
    return members;
}

constexpr const char kDigits[] = "0123456789";
constexpr const char kLower[] = "abcdefghijklmnopqrstuvwxyz";
constexpr const char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char kWord[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
// No vertical tab.
constexpr const char kSpace[] = " \t\r\n\f";

template <class String>
String punctuation()
{
    return codeRange<String>(0x21, 0x2F) + codeRange<String>(0x3A, 0x40) + codeRange<String>(0x5B, 0x60) +
           codeRange<String>(0x7B, 0x7E);
}

// The members of "\p{...}" by name, braces included; an empty name ends the table.
template <class String>
struct NamedClass {
    const char* name;
    String members;
};

template <class String>
const std::vector<NamedClass<String>>& namedClasses()
{
    static const std::vector<NamedClass<String>> table = [] {
        const String lower = fromAscii<String>(kLower);
        const String upper = fromAscii<String>(kUpper);
        const String digits = fromAscii<String>(kDigits);
        const String alnum = lower + upper + digits;
        const String graph = alnum + punctuation<String>();
        String control = codeRange<String>(0x00, 0x1F);
        control.push_back(static_cast<typename String::value_type>(0x7F));
        return std::vector<NamedClass<String>>{
            {"{Lower}", lower},
            {"{Upper}", upper},
            {"{Alpha}", lower + upper},
            {"{Digit}", digits},
            {"{Alnum}", alnum},
            {"{Punct}", punctuation<String>()},
            {"{Graph}", graph},
            // The space is not printable here.
            {"{Print}", graph},
            {"{Blank}", fromAscii<String>(" \t")},
            {"{Space}", fromAscii<String>(" \t\n\x0B\f\r")},
            {"{Cntrl}", control},
            {"{ASCII}", codeRange<String>(0x00, 0x7F)},
            {"{XDigit}", fromAscii<String>("abcdefABCDEF0123456789")},
        };
    }();
    return table;
}

template <class Char>
bool isOctalDigit(Char c)
{
    return c >= Char('0') && c <= Char('7');
}

// The value of a hexadecimal digit, or -1.
template <class Char>
int hexValue(Char c)
{
    if (regexchar::isDecimalDigit(c))
        return static_cast<int>(c - Char('0'));
    if (c >= Char('a') && c <= Char('f'))
        return static_cast<int>(c - Char('a')) + 10;
    if (c >= Char('A') && c <= Char('F'))
        return static_cast<int>(c - Char('A')) + 10;
    return -1;
}

template <class String>
String sortedMembers(String members)
{
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
}

} // namespace classdetail

template <class Traits>
typename Traits::String BasicPattern<Traits>::parseEscapeSequence(bool& negated, bool& quoted)
{
    negated = false;
    quoted = false;
    if (atEnd()) {
        // A '\' at the very end: nothing to escape.
        reportSyntaxError();
        return String();
    }
    const Char selector = patternText[static_cast<std::size_t>(cursor++)];
    switch (static_cast<long>(selector)) {
    case 'D':
        negated = true;
        [[fallthrough]];
    case 'd':
        return classdetail::fromAscii<String>(classdetail::kDigits);
    case 'S':
        negated = true;
        [[fallthrough]];
    case 's':
        return classdetail::fromAscii<String>(classdetail::kSpace);
    case 'W':
        negated = true;
        [[fallthrough]];
    case 'w':
        return classdetail::fromAscii<String>(classdetail::kWord);
    case 'P':
        negated = true;
        [[fallthrough]];
    case 'p':
        return parseNamedClass();
    case '0':
        return parseOctalEscape();
    case 'x':
        return parseHexEscape();
    case 'Q':
        // A quoted run follows.
        quoted = true;
        return String();
    case 't':
        return String(1, Char('\t'));
    case 'n':
        return String(1, Char('\n'));
    case 'r':
        return String(1, Char('\r'));
    case 'f':
        return String(1, Char('\f'));
    case 'a':
        return String(1, Char('\a'));
    case 'e':
        // The carriage return, as \r.
        return String(1, Char('\r'));
    default:
        return String(1, selector);
    }
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseBackReference()
{
    // The first digit always; a further one while the number is a single
    // digit or still below the groups opened so far.
    long long number = peek() - Char('0');
    ++cursor;
    while (!atEnd() && (number <= 9 || number < groupCount) && number <= INT_MAX / 10 &&
           regexchar::isDecimalDigit(peek())) {
        number = number * 10 + (peek() - Char('0'));
        ++cursor;
    }
    return createNode<BasicNFAReferenceNode<Traits>>(static_cast<int>(std::min<long long>(number, INT_MAX)));
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::parseOctalEscape()
{
    // Past the end of the text peek gives 0, which is no octal digit.
    const Char first = peek(0);
    const Char second = peek(1);
    const Char third = peek(2);
    int value = 0;
    if (first >= Char('0') && first <= Char('3') && classdetail::isOctalDigit(second)) {
        value = static_cast<int>(first - Char('0')) * 8 + static_cast<int>(second - Char('0'));
        cursor += 2;
        if (classdetail::isOctalDigit(third)) {
            value = value * 8 + static_cast<int>(third - Char('0'));
            ++cursor;
        }
    } else if (classdetail::isOctalDigit(first) && classdetail::isOctalDigit(second)) {
        // Two digits only: a third after 4 to 7 would pass 255.
        value = static_cast<int>(first - Char('0')) * 8 + static_cast<int>(second - Char('0'));
        cursor += 2;
    } else {
        reportSyntaxError();
        return String();
    }
    return String(1, static_cast<Char>(value));
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::parseHexEscape()
{
    if constexpr (Traits::hasFourDigitHexEscape) {
        // Four hexadecimal digits first; past the end of the text peek gives no digit.
        int value = 0;
        int digits = 0;
        while (digits < 4 && classdetail::hexValue(peek(digits)) >= 0)
            value = value * 16 + classdetail::hexValue(peek(digits++));
        if (digits == 4) {
            cursor += 4;
            return String(1, static_cast<Char>(value));
        }
    }
    const int high = classdetail::hexValue(peek(0));
    const int low = classdetail::hexValue(peek(1));
    // Without two hexadecimal digits \x stands for a space and reads nothing more.
    if (high < 0 || low < 0)
        return String(1, Char(' '));
    cursor += 2;
    return String(1, static_cast<Char>(high * 16 + low));
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::parseNamedClass()
{
    const std::size_t at = static_cast<std::size_t>(cursor);
    for (const auto& entry : classdetail::namedClasses<String>()) {
        const String name = classdetail::fromAscii<String>(entry.name);
        if (patternText.size() - at >= name.size() && patternText.compare(at, name.size(), name) == 0) {
            cursor += static_cast<int>(name.size());
            return entry.members;
        }
    }
    reportSyntaxError();
    return String();
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::parseBracketClass()
{
    NestingLevel level(nestingDepth);
    if (nestingDepth > kNestingLimit) {
        reportSyntaxError();
        cursor = static_cast<int>(patternText.size());
        return String();
    }
    const int size = static_cast<int>(patternText.size());
    bool complemented = false;
    if (nextIs(Char('^'))) {
        complemented = true;
        ++cursor;
    }

    String members;
    while (cursor < size && peek() != Char(']')) {
        const Char c = patternText[static_cast<std::size_t>(cursor++)];
        Char low = c;

        if (c == Char('[')) {
            members = unionSets(members, parseBracketClass());
            if (!classWithinLimits(members))
                cursor = size;
            continue;
        }
        if (c == Char('&') && nextIs(Char('&'))) {
            ++cursor;
            if (nextIs(Char('['))) {
                ++cursor;
                members = intersectSets(members, parseBracketClass());
                if (!classWithinLimits(members))
                    cursor = size;
            } else {
                reportSyntaxError();
                cursor = size;
            }
            continue;
        }
        if (c == Char('\\')) {
            bool negated = false;
            bool quoted = false;
            const String escape = parseEscapeSequence(negated, quoted);
            if (quoted) {
                reportSyntaxError();
                cursor = size;
                continue;
            }
            if (negated || escape.size() > 1) {
                members = unionSets(members, negated ? complementSet(escape) : escape);
                if (!classWithinLimits(members))
                    cursor = size;
                continue;
            }
            // An escape that failed gives no character to add.
            if (escape.empty())
                continue;
            low = escape[0];
        }
        if (!nextIs(Char('-'))) {
            members.push_back(low);
            continue;
        }

        // A range from low.
        ++cursor;
        if (cursor >= size) {
            reportSyntaxError();
            break;
        }
        const Char y = patternText[static_cast<std::size_t>(cursor++)];
        Char high = y;
        if (y == Char('\\')) {
            bool negated = false;
            bool quoted = false;
            const String escape = parseEscapeSequence(negated, quoted);
            if (quoted) {
                reportSyntaxError();
                cursor = size;
                continue;
            }
            if (negated || escape.size() > 1) {
                reportSyntaxError();
                continue;
            }
            if (escape.empty())
                continue;
            high = escape[0];
        } else if (y == Char('[') || y == Char(']') || y == Char('-') || y == Char('&')) {
            reportSyntaxError();
            cursor = size;
            continue;
        }
        if (!Traits::rangeWithinLimits(low, high)) {
            reportSyntaxError();
            continue;
        }
        members = unionSets(members, expandRange(low, high));
        if (!classWithinLimits(members))
            cursor = size;
    }

    if (cursor < size && peek() == Char(']')) {
        ++cursor;
        // Plain characters were appended as they came; the limit counts distinct members.
        members = classdetail::sortedMembers(members);
        if (!classWithinLimits(members))
            return String();
        return complemented ? complementSet(members) : members;
    }
    // No ']' before the end of the text.
    reportSyntaxError();
    return String();
}

template <class Traits>
bool BasicPattern<Traits>::classWithinLimits(const String& members)
{
    if (members.size() < kClassSizeLimit)
        return true;
    reportSyntaxError();
    return false;
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseQuotedRun()
{
    const int size = static_cast<int>(patternText.size());
    String literal;
    for (;;) {
        if (cursor >= size) {
            // No \E before the end of the text.
            reportSyntaxError();
            break;
        }
        const Char c = patternText[static_cast<std::size_t>(cursor)];
        if (c == Char('\\') && nextIs(Char('E'), 1)) {
            cursor += 2;
            break;
        }
        if (c == Char('\\')) {
            ++cursor;
            // A backslash takes the next character literally, if there is one.
            if (cursor < size)
                literal.push_back(patternText[static_cast<std::size_t>(cursor++)]);
            continue;
        }
        literal.push_back(c);
        ++cursor;
    }
    if (flags & CASE_INSENSITIVE)
        return createNode<BasicNFACIQuoteNode<Traits>>(literal);
    return createNode<BasicNFAQuoteNode<Traits>>(literal);
}

template <class Traits>
typename BasicPattern<Traits>::Node* BasicPattern<Traits>::parseLookBehind(bool positive, Node** tailOut)
{
    const int size = static_cast<int>(patternText.size());
    String literal;
    bool closed = false;
    while (cursor < size) {
        const Char c = patternText[static_cast<std::size_t>(cursor)];
        if (c == Char(')')) {
            ++cursor;
            closed = true;
            break;
        }
        if (c == Char('\\')) {
            // An escaped last character leaves no room for the closing ')'.
            if (cursor + 2 >= size) {
                ++cursor;
                reportSyntaxError();
                closed = true;
                break;
            }
            literal.push_back(patternText[static_cast<std::size_t>(cursor + 1)]);
            cursor += 2;
            continue;
        }
        literal.push_back(c);
        ++cursor;
    }
    if (!closed)
        reportSyntaxError();
    Node* lookBehind = createNode<BasicNFALookBehindNode<Traits>>(literal, positive);
    if (tailOut != nullptr)
        *tailOut = lookBehind;
    return lookBehind;
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::unionSets(const String& first, const String& second)
{
    return classdetail::sortedMembers(first + second);
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::intersectSets(const String& first, const String& second)
{
    const String left = classdetail::sortedMembers(first);
    const String right = classdetail::sortedMembers(second);
    String both;
    std::set_intersection(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(both));
    return both;
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::complementSet(const String& members) const
{
    // The complement spans the byte values 0 to 255 only, in both builds.
    std::bitset<256> present;
    for (Char c : members) {
        const unsigned int value = Traits::codeValue(c);
        if (value > 0xFF)
            continue;
        present.set(value);
        // Case-insensitively a letter also takes its other case out.
        if (flags & CASE_INSENSITIVE) {
            if (value >= 'a' && value <= 'z')
                present.set(value - 'a' + 'A');
            else if (value >= 'A' && value <= 'Z')
                present.set(value - 'A' + 'a');
        }
    }
    String complement;
    for (int value = 0xFF; value >= 0; --value) {
        if (!present.test(static_cast<std::size_t>(value)))
            complement.push_back(static_cast<Char>(value));
    }
    return complement;
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::expandRange(Char low, Char high)
{
    String members;
    if constexpr (Traits::rangesWrapAround) {
        // Byte values upward from low, wrapping from 0xFF to 0x00, up to high.
        unsigned int value = Traits::codeValue(low) & 0xFF;
        const unsigned int last = Traits::codeValue(high) & 0xFF;
        for (;;) {
            members.push_back(static_cast<Char>(value));
            if (value == last)
                break;
            value = (value + 1) & 0xFF;
        }
    } else {
        if (high < low)
            return members;
        for (Char c = low;; ++c) {
            members.push_back(c);
            if (c == high)
                break;
        }
    }
    return members;
}

template <class Traits>
int BasicPattern<Traits>::decimalValue(int first, int last) const
{
    // Counts too large for an int stand for no limit.
    long long value = 0;
    for (int i = first; i <= last; ++i) {
        value = value * 10 + (patternText[static_cast<std::size_t>(i)] - Char('0'));
        if (value >= INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}
