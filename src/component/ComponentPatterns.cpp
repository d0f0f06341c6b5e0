/*
 * Matches whole subjects against narrow or wide patterns with the Regex engine. Each call compiles
 * the pattern, builds a matcher and asks for a whole match. A pattern that does not compile counts
 * as no match, with nothing logged. When the engine stops at its limit, a warning goes to the log
 * registered through SetLimitLog, and the text counts as not matching.
 */
#include "ComponentPatterns.h"

#include "ComponentLog.h"
#include "ComponentUtil.h"
#include "Regex.h"

#include <memory>

namespace ComponentPatterns {

namespace {

// Not owned here; a CBaseCmp sets it to its own log and clears it when destroyed.
CComponentLog* limitLog = nullptr;

// The two overloads let the warning name either a narrow or a wide pattern.
std::string Narrow(const std::string& text)
{
    return text;
}

std::string Narrow(const std::wstring& text)
{
    return ToNarrow(text);
}

// A whole-subject match of the compiled pattern; a match stopped at the
// engine's limit is logged and counts as no match.
template <class MatcherType, class String>
bool MatchWhole(MatcherType& matcher, const String& pattern)
{
    if (matcher.matches())
        return true;
    // With no log registered, a match stopped at the limit fails silently.
    if (matcher.limitReached() && limitLog != nullptr)
        *limitLog << "WARNING! : Pattern matching stopped at its limit, the text counts as not matching: " +
                         Narrow(pattern) + "\n";
    return false;
}

template <class PatternType, class String>
bool CompileAndMatchWhole(const String& pattern, const String& subject, unsigned int flags)
{
    const std::unique_ptr<PatternType> compiled = PatternType::compile(pattern, flags);
    // A pattern that fails to compile gives false without any warning, the same as a subject that
    // does not match.
    if (!compiled)
        return false;
    const auto matcher = compiled->newMatcher(subject);
    return MatchWhole(*matcher, pattern);
}

}  // namespace

void SetLimitLog(CComponentLog* log)
{
    limitLog = log;
}

CComponentLog* LimitLog()
{
    return limitLog;
}

// The flags are handed to the engine unchanged, so the component's bits must equal the engine's.
static_assert(kDotAll == PatternFlagBits::DOT_ALL && kMultiline == PatternFlagBits::MULTILINE,
              "the component's flag bits are the engine's");

bool MatchesWhole(const std::string& pattern, const std::string& subject, unsigned int flags)
{
    return CompileAndMatchWhole<Pattern>(pattern, subject, flags);
}

bool MatchesWhole(const std::wstring& pattern, const std::wstring& subject, unsigned int flags)
{
    return CompileAndMatchWhole<UPattern>(pattern, subject, flags);
}

std::optional<std::wstring> WholeMatchGroup1(const std::wstring& pattern, const std::wstring& subject,
                                             unsigned int flags)
{
    const std::unique_ptr<UPattern> compiled = UPattern::compile(pattern, flags);
    if (!compiled)
        return std::nullopt;
    // Declared after the pattern, so that it goes first.
    const std::unique_ptr<UMatcher> matcher = compiled->newMatcher(subject);
    if (!MatchWhole(*matcher, pattern))
        return std::nullopt;
    // Group 1 of the whole match is returned.
    return matcher->group(1);
}

std::optional<std::vector<std::string>> WholeMatchGroups(const std::string& pattern, const std::string& subject,
                                                         unsigned int flags)
{
    const std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, flags);
    if (!compiled)
        return std::nullopt;
    const std::unique_ptr<Matcher> matcher = compiled->newMatcher(subject);
    if (!MatchWhole(*matcher, pattern))
        return std::nullopt;
    return matcher->groups(false);
}

}  // namespace ComponentPatterns
