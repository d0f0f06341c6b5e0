#pragma once

// Start skipping: the search tries a start position only where the pattern's
// facts allow a match to begin. Sound because each fact is a superset: a
// start is passed over only when every match from it would need a first
// character, a prefix or a required literal that the subject lacks from
// there on; and after a failed attempt, a start inside the run of a leading
// unbounded character repetition is passed over, since the attempt from it
// would try only ends that the failed attempt tried, in a state that differs
// in nothing read after them (the analysis finds that fact only where
// nothing reads the start, the text the repetition took, or a capture that
// the failed attempt's walks from earlier ends of a lazy repetition left
// behind). Where a literal was found is kept for later searches of the same
// subject, which look from later positions only.

#include "Walk.h"

#include <cstring>
#include <cwchar>
#include <string_view>

namespace walkdetail {

inline const char* findChar(const char* from, const char* to, char c)
{
    const void* found = std::memchr(from, c, static_cast<std::size_t>(to - from));
    return found == nullptr ? to : static_cast<const char*>(found);
}

inline const wchar_t* findChar(const wchar_t* from, const wchar_t* to, wchar_t c)
{
    const wchar_t* found = std::wmemchr(from, c, static_cast<std::size_t>(to - from));
    return found == nullptr ? to : found;
}

// The first occurrence of the literal at or after `from`, or -1.
inline int findText(const std::string& text, int from, const std::string& literal)
{
    if (literal.size() == 1) {
        const void* at = std::memchr(text.data() + from, literal[0], text.size() - static_cast<std::size_t>(from));
        return at == nullptr ? -1 : static_cast<int>(static_cast<const char*>(at) - text.data());
    }
    const void* found = memmem(text.data() + from, text.size() - static_cast<std::size_t>(from), literal.data(),
                               literal.size());
    return found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - text.data());
}

inline int findText(const std::wstring& text, int from, const std::wstring& literal)
{
    const std::size_t found = std::wstring_view(text).find(literal, static_cast<std::size_t>(from));
    return found == std::wstring_view::npos ? -1 : static_cast<int>(found);
}

} // namespace walkdetail

template <class Traits>
int BasicWalk<Traits>::findLiteral(LiteralFinder& finder, int from)
{
    if (finder.from >= 0 && from >= finder.from && (finder.at < 0 || from <= finder.at))
        return finder.at;
    finder.from = from;
    finder.at = finder.run != nullptr ? finder.run->findIn(chars, size, from)
                                      : walkdetail::findText(*text, from, *finder.literal);
    const int length = finder.run != nullptr ? finder.run->length() : static_cast<int>(finder.literal->size());
    scanned += (finder.at < 0 ? size : finder.at + length) - from;
    return finder.at;
}

// Every literal a match consumes occurs at or after position.
template <class Traits>
bool BasicWalk<Traits>::requiredLiteralsFrom(int position)
{
    for (LiteralFinder& finder : required) {
        if (findLiteral(finder, position) < 0)
            return false;
    }
    return true;
}

// The first start position at or after `position` where a match may begin, or -1.
template <class Traits>
int BasicWalk<Traits>::nextCandidate(int position)
{
    if (position > size)
        return -1;
    int candidate = position;
    if (!analysis.prefix.empty()) {
        candidate = findLiteral(prefixFinder, position);
    } else if (analysis.attemptStep >= 0 && analysis.emptyEnds[static_cast<std::size_t>(analysis.attemptStep)] == 0) {
        const FirstCharacters& starts = analysis.first[static_cast<std::size_t>(analysis.attemptStep)];
        if (!starts.isAll()) {
            const Char* end = chars + size;
            const Char* at = chars + position;
            const int single = analysis.singleFirst[static_cast<std::size_t>(analysis.attemptStep)];
            if (single >= 0) {
                at = walkdetail::findChar(at, end, static_cast<Char>(single));
            } else {
                while (at != end && !starts.admitsIndex(Traits::tableIndex(*at)))
                    ++at;
            }
            scanned += at - (chars + position);
            // Nothing can match without consuming a character, so the end is no candidate.
            candidate = at == end ? -1 : static_cast<int>(at - chars);
        }
    }
    return candidate >= 0 && requiredLiteralsFrom(candidate) ? candidate : -1;
}

template <class Traits>
bool BasicWalk<Traits>::mayMatchWhole()
{
    const int entry = analysis.attemptStep;
    if (!mayStart(entry, 0))
        return false;
    const String& prefix = analysis.prefix;
    if (!prefix.empty() && (static_cast<int>(prefix.size()) > size || text->compare(0, prefix.size(), prefix) != 0))
        return false;
    return requiredLiteralsFrom(0);
}

template <class Traits>
int BasicWalk<Traits>::firstAttempt(const String& subject, int position)
{
    beginScans(subject);
    int first = -1;
    if (!analysis.headIsStart)
        first = requiredLiteralsFrom(position) ? position : -1;
    else if (whole)
        first = position == 0 && mayMatchWhole() ? 0 : -1;
    else
        first = nextCandidate(position);
    return withinLimitAfter(0) ? first : -1;
}

// The next start to try after a failed attempt at candidate; -1 once a scan
// has passed the limit.
template <class Traits>
int BasicWalk<Traits>::startAfterFailure(int candidate)
{
    if (analysis.leadingRepeat < 0)
        return candidate + 1;
    // Every start inside the leading repetition's run tries ends that this
    // attempt has tried, with the same outcome.
    const Step& repeat = analysis.steps[static_cast<std::size_t>(analysis.leadingRepeat)];
    const Step& atom = analysis.steps[static_cast<std::size_t>(repeat.alt)];
    const int run = runOf(atom, candidate, size);
    if (!withinLimitAfter(run))
        return -1;
    return candidate + run + 1;
}
