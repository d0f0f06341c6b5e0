#pragma once

// The remembered runs of a greedy or lazy character repetition: when every
// end of a run [low, high] has failed, a later start of the same repetition
// inside that run has only ends that have failed, and fails at once; a start
// before it needs only the ends before it. Sound where the successor's
// outcome depends on the position alone: it reads no capture and no search
// start, the repetition is in no loop that may iterate again around it, and
// failed paths leave nothing behind.

#include "Walk.h"

template <class Traits>
void BasicWalk<Traits>::rememberFailedRun(int repeat, int low, int high)
{
    FailedRun& known = failedRuns[static_cast<std::size_t>(repeat)];
    // A later start inside the known run adds nothing.
    if (known.search == failedRunsSearch && known.high == high && known.low <= low)
        return;
    known = FailedRun{low, high, failedRunsSearch};
}

template <class Traits>
const typename BasicWalk<Traits>::FailedRun* BasicWalk<Traits>::failedRunOf(int repeat) const
{
    const FailedRun& known = failedRuns[static_cast<std::size_t>(repeat)];
    return known.search == failedRunsSearch ? &known : nullptr;
}

template <class Traits>
const typename BasicWalk<Traits>::FailedRun* BasicWalk<Traits>::failedRunAt(int repeat, int position) const
{
    const FailedRun* known = failedRunOf(repeat);
    return known != nullptr && position >= known->low && position <= known->high ? known : nullptr;
}
