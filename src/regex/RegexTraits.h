#pragma once

// The character-type hooks of the engine. Every node, the pattern object and
// the matcher are templates over one of these traits; where the narrow and
// the wide build behave differently, the difference lives here.

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstddef>
#include <cwctype>
#include <string>
#include <vector>

// ASCII classification, the same in both builds: no value outside ASCII is a
// letter or a digit.
namespace regexchar {

template <class Char>
bool isAsciiLetter(Char c)
{
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <class Char>
bool isDecimalDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

template <class Char>
bool isLineTerminator(Char c)
{
    return c == Char('\n') || c == Char('\r');
}

} // namespace regexchar

// A class string (a range, a union or an intersection of classes) must hold
// fewer members than this, or the pattern is a syntax error: the members are
// stored one by one, so a class over a huge span of wide values would take
// gigabytes. Byte classes never come near it.
constexpr std::size_t kClassSizeLimit = 66000;

// Members of a narrow character class: any byte value, 0 included.
class ByteSet {
public:
    void insert(char c) { bits.set(static_cast<unsigned char>(c)); }
    bool contains(char c) const { return bits.test(static_cast<unsigned char>(c)); }
    int size() const { return static_cast<int>(bits.count()); }
    bool hasMembersAbove255() const { return false; }

private:
    std::bitset<256> bits;
};

// Members of a wide character class: any wchar_t value. Values 0 to 255 take
// one bit each; the rest are kept as sorted runs of consecutive values, so
// that a class written as ranges is looked up in a few comparisons.
class WideCharacterSet {
public:
    void insert(wchar_t c)
    {
        if (c >= 0 && c < 256) {
            low.set(static_cast<std::size_t>(c));
            return;
        }
        // The first run that starts after c, and the one before it.
        auto after = std::upper_bound(runs.begin(), runs.end(), c,
                                      [](wchar_t value, const Run& run) { return value < run.first; });
        if (after != runs.begin()) {
            Run& before = *(after - 1);
            if (c <= before.last)
                return;
            if (c == before.last + 1) {
                before.last = c;
                ++highCount;
                // The gap to the next run closes.
                if (after != runs.end() && after->first == c + 1) {
                    before.last = after->last;
                    runs.erase(after);
                }
                return;
            }
        }
        ++highCount;
        if (after != runs.end() && after->first == c + 1) {
            after->first = c;
            return;
        }
        runs.insert(after, Run{c, c});
    }
    bool contains(wchar_t c) const
    {
        if (c >= 0 && c < 256)
            return low.test(static_cast<std::size_t>(c));
        auto after = std::upper_bound(runs.begin(), runs.end(), c,
                                      [](wchar_t value, const Run& run) { return value < run.first; });
        return after != runs.begin() && c <= (after - 1)->last;
    }
    int size() const { return static_cast<int>(low.count() + highCount); }
    bool hasMembersAbove255() const { return !runs.empty(); }

private:
    struct Run {
        wchar_t first;
        wchar_t last;
    };

    std::bitset<256> low;
    std::vector<Run> runs;
    std::size_t highCount = 0;
};

struct NarrowRegexTraits {
    using Char = char;
    using String = std::string;
    using CharacterSet = ByteSet;

    // Only the narrow nodes print a dump.
    static constexpr bool hasDump = true;
    // The parser's second look for a group loop after a group (startsGroup of the group head).
    static constexpr bool groupHeadStartsGroup = true;
    // Compilation puts no start node in front of a start-of-input head.
    static constexpr bool startOfInputAnchorsPattern = true;
    // A range whose high end is below its low end wraps from 0xFF to 0x00.
    static constexpr bool rangesWrapAround = true;
    // "\x" takes two hexadecimal digits only.
    static constexpr bool hasFourDigitHexEscape = false;

    // Every byte range, reversed ones included, holds at most 256 values.
    static bool rangeWithinLimits(Char, Char) { return true; }

    // tolower takes an unsigned value: bytes of 0x80 and above are not negative.
    static Char foldCase(Char c) { return static_cast<Char>(std::tolower(static_cast<unsigned char>(c))); }
    static unsigned int codeValue(Char c) { return static_cast<unsigned char>(c); }
    // The value as an index of a 256-entry table; every byte has one.
    static int tableIndex(Char c) { return static_cast<unsigned char>(c); }
    static std::string dumpText(const String& text) { return text; }
    // Writes the pattern line, the caret line and the message to standard error.
    static void writeSyntaxError(const String& text, int caretWidth, const char* message);
};

struct WideRegexTraits {
    using Char = wchar_t;
    using String = std::wstring;
    using CharacterSet = WideCharacterSet;

    static constexpr bool hasDump = false;
    static constexpr bool groupHeadStartsGroup = false;
    static constexpr bool startOfInputAnchorsPattern = false;
    static constexpr bool rangesWrapAround = false;
    // "\x" with four hexadecimal digits is one 16-bit character.
    static constexpr bool hasFourDigitHexEscape = true;

    // A reversed range, or one too large to store, is a syntax error.
    static bool rangeWithinLimits(Char low, Char high)
    {
        const long long count = static_cast<long long>(high) - static_cast<long long>(low) + 1;
        return count >= 1 && count < static_cast<long long>(kClassSizeLimit);
    }

    static Char foldCase(Char c) { return static_cast<Char>(std::towlower(static_cast<std::wint_t>(c))); }
    static unsigned int codeValue(Char c) { return static_cast<unsigned int>(c); }
    // The value as an index of a 256-entry table, or -1 for a value outside 0..255.
    static int tableIndex(Char c) { return c >= 0 && c < 256 ? static_cast<int>(c) : -1; }
    static std::string dumpText(const String& text);
    static void writeSyntaxError(const String& text, int caretWidth, const char* message);
};
