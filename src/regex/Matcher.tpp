#pragma once

#include "Matcher.h"
#include "Pattern.h"
#include "Walk.h"
#include "WalkMode.h"

#include <algorithm>
#include <climits>

template <class Traits>
BasicMatcher<Traits>::BasicMatcher(const PatternType* owner, const String& subject)
    : groupCount(owner->groupCount),
      nonCapGroupCount(-owner->nonCapIndex),
      groupBlock(static_cast<std::size_t>(5 * (groupCount + nonCapGroupCount)), -1),
      groupStarts(groupBlock.data(), groupCount, nonCapGroupCount),
      groupEnds(groupBlock.data() + (groupCount + nonCapGroupCount), groupCount, nonCapGroupCount),
      loopCounts(groupBlock.data() + 2 * (groupCount + nonCapGroupCount), groupCount, nonCapGroupCount),
      loopStarts(groupBlock.data() + 3 * (groupCount + nonCapGroupCount), groupCount, nonCapGroupCount),
      possessiveMarks(groupBlock.data() + 4 * (groupCount + nonCapGroupCount), groupCount, nonCapGroupCount),
      pattern(owner),
      subjectText(subject),
      savedBlock(groupBlock.size())
{
    for (int i = 0; i < groupCount; ++i) {
        groupStarts[i] = 0;
        groupEnds[i] = 0;
    }
}

template <class Traits>
void BasicMatcher<Traits>::clearCaptures()
{
    previousMatchEnd = 0;
    for (int i = 0; i < groupCount; ++i) {
        groupStarts[i] = -1;
        groupEnds[i] = -1;
        loopCounts[i] = -1;
    }
    for (int j = 1; j <= nonCapGroupCount; ++j)
        loopCounts[-j] = -1;
}

template <class Traits>
BasicMatcher<Traits>::~BasicMatcher() = default;

template <class Traits>
int BasicMatcher<Traits>::runRecursive(int position, long long stepLimit)
{
    walkLimitReached = false;
    walkSteps = 0;
    walkStepLimit = stepLimit;
    const int result = runNode(pattern->head, subjectText, *this, position, 0);
    return walkLimitReached ? -1 : result;
}

template <class Traits>
int BasicMatcher<Traits>::runPattern(int position)
{
    int result = -1;
    const RegexWalkMode mode = regexWalkMode();
    if (mode == RegexWalkMode::Reference || pattern->analysis == nullptr) {
        result = runRecursive(position, regexStepLimit());
        limitHit = walkLimitReached;
    } else {
        if (!walker)
            walker = std::make_unique<BasicWalk<Traits>>(*pattern->analysis, *this);
        limitHit = false;
        bool walked = false;
        if (mode == RegexWalkMode::Fast && (modeFlags & MATCH_WHOLE_SUBJECT) && pattern->analysis->recursionPays) {
            // Most whole-subject matches are short: the nodes' own recursive
            // walk answers them at the least cost, once the facts allow a match.
            // Past a few thousand node calls it gives up, everything is put
            // back, and the non-recursive walk answers instead.
            const int first = walker->firstAttempt(subjectText, position);
            walked = first < 0;
            limitHit = walker->limitReached();
            if (!walked) {
                std::copy(groupBlock.begin(), groupBlock.end(), savedBlock.begin());
                const int savedMatchEnd = previousMatchEnd;
                // Every start before the first one would have failed and cleared the captures.
                if (first != position)
                    clearCaptures();
                result = runRecursive(first, std::min(kRecursiveFirstSteps, regexStepLimit()));
                walked = !walkLimitReached;
                if (!walked) {
                    std::copy(savedBlock.begin(), savedBlock.end(), groupBlock.begin());
                    previousMatchEnd = savedMatchEnd;
                }
            }
        }
        if (!walked) {
            result = walker->run(subjectText, position, mode != RegexWalkMode::Plain,
                                 mode == RegexWalkMode::FastRememberingAtOnce);
            limitHit = walker->limitReached();
        }
    }
    if (limitHit)
        result = -1;
    // A failed operation leaves no group set, whatever a failed path left behind.
    if (result < 0)
        clearCaptures();
    return result;
}

template <class Traits>
bool BasicMatcher<Traits>::matches()
{
    modeFlags = MATCH_WHOLE_SUBJECT;
    matched = false;
    searchExhausted = false;
    forgetSearch();
    clearCaptures();
    return runPattern(0) == static_cast<int>(subjectText.size());
}

template <class Traits>
bool BasicMatcher<Traits>::findFirst()
{
    modeFlags = 0;
    searchExhausted = false;
    forgetSearch();
    clearCaptures();
    int result = runPattern(0);
    groupEnds[0] = result;
    if (result < 0)
        return false;
    matched = true;
    return true;
}

template <class Traits>
bool BasicMatcher<Traits>::findNext()
{
    if (searchExhausted)
        return false;
    if (!matched)
        return findFirst();

    int start = groupStarts[0];
    int end = groupEnds[0];
    // After an empty match the search moves one position on, so every call makes progress.
    if (start == end)
        ++end;

    modeFlags = 0;
    clearCaptures();
    groupStarts[0] = end;
    if (end < 0 || end >= static_cast<int>(subjectText.size())) {
        searchExhausted = true;
        return false;
    }
    previousMatchEnd = end;
    int result = runPattern(end);
    groupEnds[0] = result;
    if (result < 0) {
        searchExhausted = true;
        return false;
    }
    return true;
}

template <class Traits>
std::vector<typename Traits::String> BasicMatcher<Traits>::findAll()
{
    std::vector<String> found;
    reset();
    while (findNext())
        found.push_back(group(0));
    return found;
}

template <class Traits>
void BasicMatcher<Traits>::forgetSearch()
{
    if (walker)
        walker->forgetSearch();
}

template <class Traits>
void BasicMatcher<Traits>::reset()
{
    forgetSearch();
    clearCaptures();
    matched = false;
    searchExhausted = false;
}

template <class Traits>
void BasicMatcher<Traits>::setSubject(const String& text)
{
    subjectText = text;
    reset();
}

template <class Traits>
int BasicMatcher<Traits>::groupStart(int index) const
{
    if (index < 0 || index >= groupCount)
        return -1;
    return groupStarts[index];
}

template <class Traits>
int BasicMatcher<Traits>::groupEnd(int index) const
{
    if (index < 0 || index >= groupCount)
        return -1;
    return groupEnds[index];
}

template <class Traits>
typename Traits::String BasicMatcher<Traits>::group(int index) const
{
    if (index < 0 || index >= groupCount)
        return String();
    int start = groupStarts[index];
    int end = groupEnds[index];
    if (start < 0 || end < 0 || end < start)
        return String();
    return subjectText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

template <class Traits>
std::vector<typename Traits::String> BasicMatcher<Traits>::groups(bool includeZero) const
{
    std::vector<String> texts;
    for (int i = includeZero ? 0 : 1; i < groupCount; ++i)
        texts.push_back(group(i));
    return texts;
}

template <class Traits>
typename Traits::String BasicMatcher<Traits>::expandReplacement(const String& replacementTemplate) const
{
    String result;
    const std::size_t size = replacementTemplate.size();
    std::size_t i = 0;
    while (i < size) {
        Char c = replacementTemplate[i++];
        if (c != Char('\\')) {
            result.push_back(c);
            continue;
        }
        if (i == size) {
            result.push_back(c);
            break;
        }
        if (!regexchar::isDecimalDigit(replacementTemplate[i])) {
            result.push_back(replacementTemplate[i++]);
            continue;
        }
        // Every digit belongs to the number; one too large for an int names no group.
        long long number = 0;
        bool tooLarge = false;
        while (i < size && regexchar::isDecimalDigit(replacementTemplate[i])) {
            if (!tooLarge) {
                number = number * 10 + (replacementTemplate[i] - Char('0'));
                tooLarge = number > INT_MAX;
            }
            ++i;
        }
        if (!tooLarge)
            result += group(static_cast<int>(number));
    }
    return result;
}
