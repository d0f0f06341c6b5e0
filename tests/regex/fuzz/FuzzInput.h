#pragma once

// How the fuzz target reads its input, shared with the tests that replay the
// seed corpus: a flag byte (bits 0-4 the pattern flags, bit 5: widen bytes as
// signed values, bit 6: read the wide texts as UTF-8, so that characters
// above 0xFF reach the wide build), a pattern length byte, the pattern, then
// the subject. Sizes are capped so that backtracking stays quick.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace regexfuzz {

constexpr std::size_t kMaxPattern = 64;
constexpr std::size_t kMaxSubject = 16;

struct FuzzInput {
    // The whole flag byte; its low five bits are the pattern flags.
    unsigned int mode;
    unsigned int flags;
    std::string pattern;
    std::string subject;
};

// Nothing for an input shorter than its two header bytes.
inline std::optional<FuzzInput> decodeFuzzInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return std::nullopt;
    const std::size_t patternLength = std::min<std::size_t>({data[1], size - 2, kMaxPattern});
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    return FuzzInput{data[0], data[0] & 0x1Fu, std::string(bytes, patternLength),
                     std::string(bytes + patternLength, std::min(size - 2 - patternLength, kMaxSubject))};
}

inline std::wstring widen(const std::string& text, bool asSigned)
{
    std::wstring wide;
    for (char c : text)
        wide.push_back(asSigned ? static_cast<wchar_t>(static_cast<signed char>(c))
                                : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// UTF-8 in its original form of up to six bytes, which reaches every value up
// to 0x7FFFFFFF; a byte that does not begin a complete sequence stands for itself.
inline std::wstring decodeUtf8(const std::string& text)
{
    std::wstring wide;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned int lead = static_cast<unsigned char>(text[i]);
        std::size_t continuation = 0;
        for (unsigned int bit = 0x40; (lead & 0x80) != 0 && (lead & bit) != 0 && bit > 0x01; bit >>= 1)
            ++continuation;
        bool complete = continuation > 0 && continuation <= 5 && i + continuation < text.size();
        unsigned int value = lead & (0x3Fu >> continuation);
        for (std::size_t k = 1; complete && k <= continuation; ++k) {
            const unsigned int next = static_cast<unsigned char>(text[i + k]);
            complete = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        if (!complete) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        wide.push_back(static_cast<wchar_t>(value));
        i += continuation + 1;
    }
    return wide;
}

// A pattern or subject of the input as the wide build sees it.
inline std::wstring toWide(const std::string& text, unsigned int mode)
{
    if (mode & 0x40)
        return decodeUtf8(text);
    return widen(text, (mode & 0x20) != 0);
}

// Names a fuzzed pattern may refer to, "loop" and "back" in a cycle.
template <class PatternType, class Convert>
void defineNames(Convert convert)
{
    PatternType::defineNamedPattern(convert("digits"), convert("\\d+"), 0);
    PatternType::defineNamedPattern(convert("pair"), convert("(\\w)=({digits})"), 0);
    PatternType::defineNamedPattern(convert("either"), convert("x|(y)z"), PatternType::CASE_INSENSITIVE);
    PatternType::defineNamedPattern(convert("loop"), convert("a"), 0);
    PatternType::defineNamedPattern(convert("back"), convert("c{loop}"), 0);
    PatternType::defineNamedPattern(convert("loop"), convert("d{back}{pair}"), 0);
}

// The names in both builds.
template <class NarrowPattern, class WidePattern>
void defineFuzzNames()
{
    defineNames<NarrowPattern>([](const char* text) { return std::string(text); });
    defineNames<WidePattern>([](const char* text) { return widen(text, false); });
}

} // namespace regexfuzz
