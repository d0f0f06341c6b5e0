#pragma once

// PCRE2 as the trusted peer of the comparative tests (test-only dependency),
// and this engine's results in the same form.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace regextest {

class CompiledPcre {
public:
    CompiledPcre(const std::string& pattern, std::uint32_t options)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset,
                             nullptr);
        if (code != nullptr)
            data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~CompiledPcre()
    {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    CompiledPcre(const CompiledPcre&) = delete;
    CompiledPcre& operator=(const CompiledPcre&) = delete;

    bool valid() const { return code != nullptr; }
    // The last match stopped at one of PCRE2's limits: its "no match" is no answer.
    bool gaveUp() const { return lastGaveUp; }

    // Starts and ends of groups 0 .. count - 1, -1 for unset; empty when
    // nothing matches from `start` on (where \G passes).
    std::vector<int> spans(const std::string& subject, int count, int start = 0) const
    {
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             static_cast<PCRE2_SIZE>(start), 0, data, nullptr);
        lastGaveUp = rc < 0 && rc != PCRE2_ERROR_NOMATCH;
        std::vector<int> result;
        if (rc < 0)
            return result;
        PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        for (int i = 0; i < 2 * count; ++i) {
            bool set = i / 2 < rc && vector[i] != PCRE2_UNSET;
            result.push_back(set ? static_cast<int>(vector[i]) : -1);
        }
        return result;
    }

private:
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    mutable bool lastGaveUp = false;
};

// CompiledPcre::spans of a hand-built graph or a compiled pattern: whole
// subject or first match.
template <class MatcherSource>
std::vector<int> engineSpans(const MatcherSource& source, const std::string& subject, bool whole, int count)
{
    auto matcher = source.newMatcher(subject);
    const bool found = whole ? matcher->matches() : matcher->findFirst();
    std::vector<int> result;
    if (!found)
        return result;
    for (int i = 0; i < count; ++i) {
        result.push_back(matcher->groupStart(i));
        result.push_back(matcher->groupEnd(i));
    }
    return result;
}

} // namespace regextest
