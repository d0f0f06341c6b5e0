// Fuzz target: compiles an arbitrary pattern with arbitrary flags in the
// narrow and the wide build and runs it over an arbitrary subject with every
// matching operation. Input: a flag byte (bits 0-4 the pattern flags, bit 5:
// widen bytes as signed values), a pattern length byte, the pattern, then the
// subject. Sizes are capped so that backtracking stays quick.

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
    const bool signedWide = (data[0] & 0x20) != 0;
    const std::size_t patternLength = std::min<std::size_t>({data[1], size - 2, kMaxPattern});
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const std::string text(bytes, patternLength);
    const std::string subject(bytes + patternLength, std::min(size - 2 - patternLength, kMaxSubject));

    exercise<Pattern>(text, subject, std::string("<\\1\\0>"), flags);
    exercise<UPattern>(widen(text, signedWide), widen(subject, signedWide), std::wstring(L"<\\1\\0>"), flags);
    return 0;
}
