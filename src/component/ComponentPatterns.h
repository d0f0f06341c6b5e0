#ifndef COMPONENT_PATTERNS_H
#define COMPONENT_PATTERNS_H

#include <optional>
#include <string>
#include <vector>

class CComponentLog;

// The component's calls into the pattern engine. Each compiles its pattern for
// the one call and frees it (and its matcher) before returning; a pattern that
// does not compile matches nothing. Flags are the engine's bits (DOT_ALL 4,
// MULTILINE 8).
namespace ComponentPatterns {

inline constexpr unsigned int kDotAll = 4;
inline constexpr unsigned int kMultiline = 8;

// Where a match that stopped at the engine's limit (the text too long or the
// pattern too costly for it) is reported as a warning; null: nowhere. Such a
// text counts as not matching.
void SetLimitLog(CComponentLog* log);
CComponentLog* LimitLog();

// The whole subject matches the pattern.
bool MatchesWhole(const std::string& pattern, const std::string& subject, unsigned int flags);
bool MatchesWhole(const std::wstring& pattern, const std::wstring& subject, unsigned int flags);

// Group 1 of a whole-subject match; nothing when the subject does not match.
std::optional<std::wstring> WholeMatchGroup1(const std::wstring& pattern, const std::wstring& subject,
                                             unsigned int flags);

// Groups 1 to n of a whole-subject match, in order (a group that took no part
// is empty text); nothing when the subject does not match.
std::optional<std::vector<std::string>> WholeMatchGroups(const std::string& pattern, const std::string& subject,
                                                         unsigned int flags);

}  // namespace ComponentPatterns

#endif
