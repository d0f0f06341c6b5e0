// Fuzz target: compiles an arbitrary pattern with arbitrary flags in the
// narrow and the wide build and runs it over an arbitrary subject with every
// matching operation. The input's layout is in FuzzInput.h.

#include "FuzzInput.h"
#include "Regex.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    regexfuzz::defineFuzzNames<Pattern, UPattern>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<regexfuzz::FuzzInput> input = regexfuzz::decodeFuzzInput(data, size);
    if (!input)
        return 0;
    exercise<Pattern>(input->pattern, input->subject, std::string("<\\1\\0>"), input->flags);
    exercise<UPattern>(regexfuzz::toWide(input->pattern, input->mode), regexfuzz::toWide(input->subject, input->mode),
                       std::wstring(L"<\\1\\0>"), input->flags);
    return 0;
}
