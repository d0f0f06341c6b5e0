// Fuzz target: compiles an arbitrary pattern with arbitrary flags in the
// narrow and the wide build and runs it over an arbitrary subject with every
// matching operation. Input: a flag byte (bits 0-4 the pattern flags, bit 5:
// widen bytes as signed values, bit 6: read the wide texts as UTF-8, so that
// characters above 0xFF reach the wide build), a pattern length byte, the
// pattern, then the subject. Sizes are capped so that backtracking stays quick.

#include "Regex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kMaxPattern = 64;
constexpr std::size_t kMaxSubject = 16;

std::wstring widen(const std::string& text, bool asSigned)
{
    std::wstring wide;
    for (char c : text)
        wide.push_back(asSigned ? static_cast<wchar_t>(static_cast<signed char>(c))
                                : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// UTF-8 in its original form of up to six bytes, which reaches every value up
// to 0x7FFFFFFF; a byte that does not begin a complete sequence stands for itself.
std::wstring decodeUtf8(const std::string& text)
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

std::wstring toWide(const std::string& text, unsigned int mode)
{
    if (mode & 0x40)
        return decodeUtf8(text);
    return widen(text, (mode & 0x20) != 0);
}

template <class PatternType, class String>
void exercise(const String& text, const String& subject, const String& replacement, unsigned int flags)
{
    std::unique_ptr<PatternType> pattern = PatternType::compile(text, flags);
    if (pattern == nullptr)
        return;
    auto matcher = pattern->newMatcher(subject);
    if (matcher->matches())
        matcher->groups(true);
    while (matcher->findNext())
        matcher->expandReplacement(replacement);
    matcher->reset();
    matcher->findAll();
    pattern->replace(subject, replacement);
    pattern->split(subject, true, 3);
    pattern->split(subject, false, 0);
    pattern->matches(subject);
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    defineNames<Pattern>([](const char* text) { return std::string(text); });
    defineNames<UPattern>([](const char* text) { return widen(text, false); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned int flags = data[0] & 0x1F;
    const std::size_t patternLength = std::min<std::size_t>({data[1], size - 2, kMaxPattern});
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const std::string text(bytes, patternLength);
    const std::string subject(bytes + patternLength, std::min(size - 2 - patternLength, kMaxSubject));

    exercise<Pattern>(text, subject, std::string("<\\1\\0>"), flags);
    exercise<UPattern>(toWide(text, data[0]), toWide(subject, data[0]), std::wstring(L"<\\1\\0>"), flags);
    return 0;
}
