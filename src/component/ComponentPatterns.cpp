#include "ComponentPatterns.h"

#include "Regex.h"

#include <memory>

namespace ComponentPatterns {

static_assert(kDotAll == PatternFlagBits::DOT_ALL && kMultiline == PatternFlagBits::MULTILINE,
              "the component's flag bits are the engine's");

bool MatchesWhole(const std::string& pattern, const std::string& subject, unsigned int flags)
{
    return Pattern::matches(pattern, subject, flags);
}

bool MatchesWhole(const std::wstring& pattern, const std::wstring& subject, unsigned int flags)
{
    return UPattern::matches(pattern, subject, flags);
}

std::optional<std::wstring> WholeMatchGroup1(const std::wstring& pattern, const std::wstring& subject,
                                             unsigned int flags)
{
    const std::unique_ptr<UPattern> compiled = UPattern::compile(pattern, flags);
    if (!compiled)
        return std::nullopt;
    // Declared after the pattern, so that it goes first.
    const std::unique_ptr<UMatcher> matcher = compiled->newMatcher(subject);
    if (!matcher->matches())
        return std::nullopt;
    return matcher->group(1);
}

std::optional<std::vector<std::string>> WholeMatchGroups(const std::string& pattern, const std::string& subject,
                                                         unsigned int flags)
{
    const std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, flags);
    if (!compiled)
        return std::nullopt;
    const std::unique_ptr<Matcher> matcher = compiled->newMatcher(subject);
    if (!matcher->matches())
        return std::nullopt;
    return matcher->groups(false);
}

}  // namespace ComponentPatterns
