// Fuzz target: compiles an arbitrary pattern with arbitrary flags in the
// narrow and the wide build and runs it over an arbitrary subject with every
// matching operation, in every walk of the engine; the walks must agree. The
// input's layout is in FuzzInput.h.

#include "FuzzInput.h"
#include "Regex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each walk stops within this many steps; its answers then are not compared.
constexpr long long kStepsPerInput = 100000;

// Everything the operations answered, in order.
template <class String>
struct Answers {
    std::vector<int> spans;
    std::vector<String> texts;
    bool stopped = false;
};

template <class MatcherType, class String>
void addGroups(const MatcherType& matcher, Answers<String>& answers)
{
    answers.stopped = answers.stopped || matcher.limitReached();
    for (int i = 0; i < matcher.groupCount; ++i) {
        answers.spans.push_back(matcher.groupStart(i));
        answers.spans.push_back(matcher.groupEnd(i));
    }
}

template <class PatternType, class String>
Answers<String> exercise(const String& text, const String& subject, const String& replacement, unsigned int flags)
{
    Answers<String> answers;
    std::unique_ptr<PatternType> pattern = PatternType::compile(text, flags);
    if (pattern == nullptr)
        return answers;
    auto matcher = pattern->newMatcher(subject);
    answers.spans.push_back(matcher->matches());
    addGroups(*matcher, answers);
    answers.texts = matcher->groups(true);
    while (matcher->findNext()) {
        addGroups(*matcher, answers);
        answers.texts.push_back(matcher->expandReplacement(replacement));
    }
    addGroups(*matcher, answers);
    matcher->reset();
    for (const String& found : matcher->findAll())
        answers.texts.push_back(found);
    addGroups(*matcher, answers);
    answers.texts.push_back(pattern->replace(subject, replacement));
    for (const String& piece : pattern->split(subject, true, 3))
        answers.texts.push_back(piece);
    for (const String& piece : pattern->split(subject, false, 0))
        answers.texts.push_back(piece);
    answers.spans.push_back(pattern->matches(subject));
    return answers;
}

// The fast walk, then every other: all that finished within their steps must
// have answered the same.
template <class PatternType, class String>
void exerciseEveryWalk(const String& text, const String& subject, unsigned int flags)
{
    static const char kReplacement[] = "<\\1\\0>";
    const String replacement(kReplacement, kReplacement + sizeof kReplacement - 1);
    const Answers<String> fast = exercise<PatternType>(text, subject, replacement, flags);
    for (RegexWalkMode mode : {RegexWalkMode::Plain, RegexWalkMode::FastRememberingAtOnce, RegexWalkMode::Reference}) {
        setRegexWalkMode(mode);
        const Answers<String> other = exercise<PatternType>(text, subject, replacement, flags);
        setRegexWalkMode(RegexWalkMode::Fast);
        if (!fast.stopped && !other.stopped && (fast.spans != other.spans || fast.texts != other.texts))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    regexfuzz::defineFuzzNames<Pattern, UPattern>();
    setRegexStepLimit(kStepsPerInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<regexfuzz::FuzzInput> input = regexfuzz::decodeFuzzInput(data, size);
    if (!input)
        return 0;
    exerciseEveryWalk<Pattern>(input->pattern, input->subject, input->flags);
    exerciseEveryWalk<UPattern>(regexfuzz::toWide(input->pattern, input->mode),
                                regexfuzz::toWide(input->subject, input->mode), input->flags);
    return 0;
}
