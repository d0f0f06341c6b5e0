#pragma once

// The remembered runs of a greedy or lazy character repetition: when every
// end of a run [low, high] has failed, a later start of the same repetition
// inside that run has only ends that have failed, and fails at once; a start
// before it needs only the ends before it. Sound where the successor's
// failure depends on its position and the loops' state alone (it reads no
// capture made before it and no search start, and a failed path leaves
// nothing behind): the loops around the repetition keep their counts while
// its ends are tried, and every iteration began at or before the run, so at
// each end after the run's first the state is the loops' counts alone, which
// the run keeps. At the first end a loop may have begun its iteration there;
// that end is then tried on its own and not remembered. Like the memo, what
// was learnt serves the later searches of a findNext series on the same
// subject in the same mode.

#include "Walk.h"

template <class Traits>
long long BasicWalk<Traits>::runState(const Step& repeat, int end) const
{
    long long state = 0;
    for (int k = repeat.loopKeyBegin; k < repeat.loopKeyEnd; ++k) {
        const LoopKey& key = analysis.loopKeys[static_cast<std::size_t>(k)];
        const int count = slot(walkdetail::kLoopCounts, key.gi);
        if (count < 0 || slot(walkdetail::kLoopStarts, key.gi) >= end)
            return -1;
        state = state * (key.countLimit + 1LL) + (count < key.countLimit ? count : key.countLimit);
    }
    return state;
}

template <class Traits>
void BasicWalk<Traits>::rememberFailedRun(int repeat, int low, int high)
{
    const Step& owner = analysis.steps[static_cast<std::size_t>(repeat)];
    long long state = runState(owner, low);
    if (state < 0) {
        // A loop began its iteration at the first end: only the later ends are known.
        ++low;
        state = low <= high ? runState(owner, low) : -1;
        if (state < 0)
            return;
    }
    FailedRun& known = failedRuns[failedRunIndex(repeat, state)];
    // A later start inside the known run adds nothing.
    if (known.search == failedRunsSearch && known.state == state && known.high == high && known.low <= low)
        return;
    known = FailedRun{low, high, failedRunsSearch, state};
}

template <class Traits>
const typename BasicWalk<Traits>::FailedRun* BasicWalk<Traits>::failedRunOf(int repeat, long long state) const
{
    const FailedRun& known = failedRuns[failedRunIndex(repeat, state)];
    return known.search == failedRunsSearch && known.state == state ? &known : nullptr;
}

template <class Traits>
const typename BasicWalk<Traits>::FailedRun* BasicWalk<Traits>::failedRunAt(int repeat, int position) const
{
    const long long state = runState(analysis.steps[static_cast<std::size_t>(repeat)], position);
    const FailedRun* known = state < 0 ? nullptr : failedRunOf(repeat, state);
    return known != nullptr && position >= known->low && position <= known->high ? known : nullptr;
}
