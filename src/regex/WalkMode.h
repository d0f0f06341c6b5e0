#pragma once

// How matchers walk a pattern's graph. Fast is the engine's own walk; the
// others exist so that tests can prove the fast one gives the same answers.

#include <atomic>

enum class RegexWalkMode {
    // Each node calls its successor recursively, as the node classes define it;
    // a depth limit ends very deep walks.
    Reference,
    // The non-recursive walk without the pattern's analysis: no scans, no memo.
    Plain,
    // The non-recursive walk with start-position scans, required literals and
    // the failure memo; a whole-subject match first tries the recursive walk
    // for a few thousand node calls where that is cheaper.
    Fast,
    // Fast, remembering failures from the first step on rather than once a
    // walk has proved long, so that tests reach the memo with short subjects.
    FastRememberingAtOnce,
};

namespace walksettings {

extern std::atomic<RegexWalkMode> mode;
extern std::atomic<long long> stepLimit;

} // namespace walksettings

// For tests: the walk every matcher uses from now on, in both builds.
void setRegexWalkMode(RegexWalkMode mode);
inline RegexWalkMode regexWalkMode()
{
    return walksettings::mode.load(std::memory_order_relaxed);
}

// The steps (node calls in the recursive walk) after which a walk stops and
// its matcher reports limitReached(); every character that a scan, a
// comparison or a repetition looks at counts as a step, and so does every
// group cleared before a start and every entry the non-recursive walk keeps
// for backtracking. Tests lower it to reach the limit quickly.
constexpr long long kRegexStepLimit = 200000000;
void setRegexStepLimit(long long steps);
inline long long regexStepLimit()
{
    return walksettings::stepLimit.load(std::memory_order_relaxed);
}
