#pragma once

// What a pattern text does over a subject in either build: whether it
// compiles, the spans of its groups when it matches, and what compile wrote on
// standard error; and table rows that expect such an outcome.

#include "PatternCase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace regextest {

// Spans as text, "0-2 1-2 unset", so that a failing row shows every group at once.
inline std::string spansText(const std::vector<Span>& spans)
{
    if (spans.empty())
        return "no match";
    std::string text;
    for (const Span& span : spans) {
        if (!text.empty())
            text += ' ';
        text += span.start < 0 ? std::string("unset") : std::to_string(span.start) + "-" + std::to_string(span.end);
    }
    return text;
}

struct Outcome {
    bool compiles;
    // Empty: nothing matches.
    std::vector<Span> spans;

    std::string text() const { return compiles ? spansText(spans) : "syntax error"; }
};

const Outcome kNoMatch{true, {}};
const Outcome kSyntaxError{false, {}};

inline Outcome matched(std::vector<Span> spans)
{
    return Outcome{true, std::move(spans)};
}

struct RunResult {
    Outcome outcome;
    std::string errors;
};

template <class PatternType>
RunResult runPattern(const typename PatternType::String& text, unsigned int flags,
                     const typename PatternType::String& subject, Run run)
{
    RunResult result{kSyntaxError, std::string()};
    testing::internal::CaptureStderr();
    std::unique_ptr<PatternType> pattern = PatternType::compile(text, flags);
    result.errors = testing::internal::GetCapturedStderr();
    if (pattern == nullptr)
        return result;
    result.outcome = kNoMatch;
    auto matcher = pattern->newMatcher(subject);
    const bool found = run == Run::Whole ? matcher->matches() : matcher->findFirst();
    if (!found)
        return result;
    for (int i = 0; i < static_cast<int>(matcher->groups(true).size()); ++i)
        result.outcome.spans.push_back(Span{matcher->groupStart(i), matcher->groupEnd(i)});
    return result;
}

// Each byte as the wide character of the same value, 0 to 255.
inline std::wstring widen(const std::string& text)
{
    std::wstring wide;
    for (char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

} // namespace regextest
