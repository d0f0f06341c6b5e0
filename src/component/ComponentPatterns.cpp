#include "ComponentPatterns.h"

#include <regex>

// Until the engine's compile and match interface is in: std::regex, which
// means the same as the engine for the component's patterns (DOT_ALL written
// as a class that takes every character; MULTILINE changes nothing without
// anchors).
namespace ComponentPatterns {

namespace {

template <class String>
String Translate(const String& pattern, unsigned int flags)
{
    using Char = typename String::value_type;
    String translated;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == Char('\\') && i + 1 < pattern.size()) {
            translated += pattern[i];
            translated += pattern[++i];
        } else if (pattern[i] == Char('.') && (flags & kDotAll) != 0) {
            for (const char c : std::string("[\\s\\S]"))
                translated += Char(c);
        } else {
            translated += pattern[i];
        }
    }
    return translated;
}

template <class String>
bool Matches(const String& pattern, const String& subject, unsigned int flags,
             std::match_results<typename String::const_iterator>& groups)
{
    try {
        const std::basic_regex<typename String::value_type> expression(Translate(pattern, flags));
        return std::regex_match(subject, groups, expression);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool MatchesWhole(const std::string& pattern, const std::string& subject, unsigned int flags)
{
    std::smatch groups;
    return Matches(pattern, subject, flags, groups);
}

bool MatchesWhole(const std::wstring& pattern, const std::wstring& subject, unsigned int flags)
{
    std::wsmatch groups;
    return Matches(pattern, subject, flags, groups);
}

std::optional<std::wstring> WholeMatchGroup1(const std::wstring& pattern, const std::wstring& subject,
                                             unsigned int flags)
{
    std::wsmatch groups;
    if (!Matches(pattern, subject, flags, groups) || groups.size() < 2)
        return std::nullopt;
    return groups[1].str();
}

std::optional<std::vector<std::string>> WholeMatchGroups(const std::string& pattern, const std::string& subject,
                                                         unsigned int flags)
{
    std::smatch groups;
    if (!Matches(pattern, subject, flags, groups))
        return std::nullopt;
    std::vector<std::string> texts;
    for (size_t group = 1; group < groups.size(); ++group)
        texts.push_back(groups[group].str());
    return texts;
}

}  // namespace ComponentPatterns
