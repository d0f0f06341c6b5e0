#pragma once

// The memo of failed (step, position, loop state) triples: once the walk
// from a step at a position has failed, it fails again whenever the walk
// comes back there in the same state, and is not walked twice. A step has
// memo rows only where its failure depends on the position and the loop
// state alone: no \G and no back-reference to a capture made before it can
// be reached from it, and a failed path from it leaves nothing behind (no
// capture kept by a look-ahead or a repeated chain, no possessive loop's
// mark); other steps of the same pattern keep theirs. The loop state is each enclosing loop's count, as far
// as the count matters, and whether its iteration began before the
// position. Neither the captures nor the start position are then part of
// the outcome, so what was learnt serves every later search of a findNext
// series on the same subject in the same mode; a new subject, findFirst or
// reset forget it.

#include "Walk.h"

template <class Traits>
long long BasicWalk<Traits>::memoBit(const Step& step, int position) const
{
    long long row = step.memoRow;
    long long radix = 1;
    for (int k = step.loopKeyBegin; k < step.loopKeyEnd; ++k) {
        const LoopKey& key = analysis.loopKeys[static_cast<std::size_t>(k)];
        const int count = slot(walkdetail::kLoopCounts, key.gi);
        if (count < 0)
            return -1;
        const int clamped = count < key.countLimit ? count : key.countLimit;
        const int startedBefore = slot(walkdetail::kLoopStarts, key.gi) < position ? 1 : 0;
        row += radix * (2LL * clamped + startedBefore);
        radix *= 2LL * (key.countLimit + 1);
    }
    return row * (size + 1LL) + position;
}

template <class Traits>
bool BasicWalk<Traits>::knownToFail(int step, int position) const
{
    if (!memoActive || step < 0)
        return false;
    const Step& target = analysis.steps[static_cast<std::size_t>(step)];
    if (target.memoRow < 0)
        return false;
    const long long bit = memoBit(target, position);
    return bit >= 0 && remembers(bit);
}

// Remembering starts once a walk has worked long enough to be worth it; what
// was learnt about the same subject in the same mode still holds.
template <class Traits>
void BasicWalk<Traits>::activateMemo()
{
    if (!analysis.memoAllowed || analysis.memoRows == 0)
        return;
    const long long bits = static_cast<long long>(analysis.memoRows) * (size + 1LL);
    if (bits > kMemoBitLimit)
        return;
    if (!memoHolds || memoWhole != whole) {
        memo.assign(static_cast<std::size_t>((bits + 63) / 64), 0);
        memoHolds = true;
        memoWhole = whole;
    }
    memoActive = true;
}
