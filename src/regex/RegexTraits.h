#pragma once

// The character-type hooks of the engine. Every node, the pattern object and
// the matcher are templates over one of these traits; where the narrow and
// the wide build behave differently, the difference lives here.

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cwctype>
#include <string>
#include <vector>

// Members of a narrow character class: any byte value, 0 included.
class ByteSet {
public:
    void insert(char c) { bits.set(static_cast<unsigned char>(c)); }
    bool contains(char c) const { return bits.test(static_cast<unsigned char>(c)); }
    int size() const { return static_cast<int>(bits.count()); }

private:
    std::bitset<256> bits;
};

// Members of a wide character class: any wchar_t value. Values 0 to 255 take
// one bit each; the rest are kept sorted.
class WideCharacterSet {
public:
    void insert(wchar_t c)
    {
        if (c >= 0 && c < 256) {
            low.set(static_cast<std::size_t>(c));
            return;
        }
        auto at = std::lower_bound(high.begin(), high.end(), c);
        if (at == high.end() || *at != c)
            high.insert(at, c);
    }
    bool contains(wchar_t c) const
    {
        if (c >= 0 && c < 256)
            return low.test(static_cast<std::size_t>(c));
        return std::binary_search(high.begin(), high.end(), c);
    }
    int size() const { return static_cast<int>(low.count() + high.size()); }

private:
    std::bitset<256> low;
    std::vector<wchar_t> high;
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

    // tolower takes an unsigned value: bytes of 0x80 and above are not negative.
    static Char foldCase(Char c) { return static_cast<Char>(std::tolower(static_cast<unsigned char>(c))); }
    static unsigned int codeValue(Char c) { return static_cast<unsigned char>(c); }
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
    // A reversed range holds nothing.
    static constexpr bool rangesWrapAround = false;

    static Char foldCase(Char c) { return static_cast<Char>(std::towlower(static_cast<std::wint_t>(c))); }
    static unsigned int codeValue(Char c) { return static_cast<unsigned int>(c); }
    static std::string dumpText(const String& text);
    static void writeSyntaxError(const String& text, int caretWidth, const char* message);
};
