#pragma once

// The non-recursive walk over a pattern's steps: the same choices in the same
// order as the nodes' own recursive match, with the choice points and the
// values to restore on a stack of its own on the heap, so that a long subject
// costs memory instead of call depth. With the pattern's facts it also skips
// start positions and paths that cannot succeed, and remembers which
// (step, position, loop state) triples have failed so that no path is walked twice.

#include "Analysis.h"
#include "RegexForward.h"
#include "RegexTraits.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace walkdetail {

// The arrays of the matcher's group block, in its order.
enum GroupArrayIndex { kStarts = 0, kEnds = 1, kLoopCounts = 2, kLoopStarts = 3, kPossessiveMarks = 4 };

} // namespace walkdetail

template <class Traits>
class BasicWalk {
public:
    using Char = typename Traits::Char;
    using String = typename Traits::String;
    using Step = WalkStep<Traits>;
    using Analysis = BasicPatternAnalysis<Traits>;
    using MatcherType = BasicMatcher<Traits>;

    // A walk stops, as if it had found nothing, after regexStepLimit() steps,
    // stack entries kept and characters looked at together, or when its stack
    // would hold more entries than this (512 MiB).
    static constexpr std::size_t kStackLimit = std::size_t(1) << 25;
    // Failures are remembered in a bit set of at most this many bits (8 MiB).
    static constexpr long long kMemoBitLimit = 1LL << 26;

    BasicWalk(const Analysis& analysis, MatcherType& matcher);
    BasicWalk(const BasicWalk&) = delete;
    BasicWalk& operator=(const BasicWalk&) = delete;

    // What the pattern's head node returns at position over text, in the
    // matcher's mode; useFacts turns the scans, filters and memo on, and
    // rememberAtOnce starts the memo with the first step.
    int run(const String& text, int position, bool useFacts, bool rememberAtOnce = false);
    // The first position from `position` on where the head's walk could
    // succeed, as the facts tell; -1 when there is none.
    int firstAttempt(const String& text, int position);
    // The last run stopped at a limit.
    bool limitReached() const { return stopped; }
    // A new subject or a new search: what was learnt is not kept.
    void forgetSearch();

private:
    enum EntryKind : int {
        kUndo,
        kMark,
        // Below a remembering character repetition's choice: where its run ended, or -1.
        kRunEnd,
        kOrAlternative,
        kGreedyChar,
        kGreedyEnds,
        kLazyMore,
        kLoopExit,
        kLoopIterate,
        kLoopPossessive,
    };
    // One stack entry: what to restore or where to resume.
    struct Entry {
        Entry() = default;
        Entry(int kind, int a, int b, int c) : kind(kind), a(a), b(b), c(c) {}
        int kind;
        int a;
        int b;
        int c;
    };
    // The next position at or after `from` where a literal occurs, kept
    // between calls so that successive searches scan the subject once.
    struct LiteralFinder {
        const String* literal = nullptr;
        // Instead of a literal: a run with a place that admits more than one character.
        const RequiredRun<Traits>* run = nullptr;
        int from = -1;
        int at = -1;
    };

    // Ends of a character repetition where its successor is known to fail:
    // [low, high], a run of the atom that ends at high, learnt in `search`
    // with the loops around the repetition in `state` (WalkFailedRuns.tpp).
    struct FailedRun {
        int low = -1;
        int high = -1;
        unsigned long long search = 0;
        long long state = -1;
    };

    // Where a walk goes on after a choice: found false when there is nowhere.
    // Two ints, returned in one register; a step of kNowhere says there is none.
    struct Resume {
        static constexpr int kNowhere = INT_MIN;
        int step;
        int position;
        bool found() const { return step != kNowhere; }
    };
    static Resume nowhere() { return Resume{Resume::kNowhere, 0}; }
    static Resume resumeAt(int step, int position) { return Resume{step, position}; }

    void begin(const String& subject, bool facts, bool rememberAtOnce);
    // What the scans for start positions and required literals need, no more.
    void beginScans(const String& subject);
    int walk(int step, int position);
    Resume backtrack(std::size_t base);
    int succeed(std::size_t base, std::size_t endsBase, std::size_t choicesBase, int position);
    [[gnu::always_inline]] inline bool push(int kind, int a, int b, int c = 0);
    [[gnu::always_inline]] inline bool pushUndo(int slot);
    [[gnu::always_inline]] inline bool pushChoice(int kind, int a, int b, int c = 0);

    [[gnu::always_inline]] inline bool matchesAtom(const Step& atom, Char c) const;
    [[gnu::always_inline]] inline int runOf(const Step& atom, int position, int limit) const;
    // The walk from `step` could succeed at position: a superset test.
    [[gnu::always_inline]] inline bool mayStart(int step, int position) const;
    // A walk whose facts are these could succeed at position. Without consuming
    // anything, the end step passes a whole-subject match only at the end.
    [[gnu::always_inline]] inline bool mayFollow(const FirstCharacters& first, std::uint8_t empty, int position) const;

    // Counts characters that a scan looked at; false once they and the steps
    // together pass the limit.
    [[gnu::always_inline]] inline bool withinLimitAfter(long long characters);

    [[gnu::always_inline]] inline bool greedyCharEnd(const Step& repeat, int low, int high, int& end);
    int repeatOnce(const Step& repeat, int position);
    Resume lazy(int repeat, int current, int taken);
    Resume greedyEnds(int repeat, int index, int listStart);
    bool iterate(const Step& loop, int position);
    // The positions where the chain repetition's minimum ends; false when it fails.
    bool chainMinimum(const Step& repeat, int position, int& end);

    // ---- the memo of failed triples (WalkMemo.tpp) ----
    [[gnu::always_inline]] inline bool knownToFail(int step, int position) const;
    long long memoBit(const Step& step, int position) const;
    bool remembers(long long bit) const { return (memo[static_cast<std::size_t>(bit >> 6)] >> (bit & 63)) & 1U; }
    void activateMemo();

    // ---- the remembered runs (WalkFailedRuns.tpp) ----
    bool remembersRuns(const Step& repeat) const { return factsOn && repeat.remembersRuns; }
    // The counts of the loops around the repetition as its successor sees them
    // at `end`; -1 when one of those loops began its iteration at `end` or later.
    long long runState(const Step& repeat, int end) const;
    void rememberFailedRun(int repeat, int low, int high);
    // Each repetition keeps a run for a few states of its loops at once: the
    // iterations of a bounded loop take turns.
    static constexpr int kFailedRunsPerStep = 4;
    std::size_t failedRunIndex(int repeat, long long state) const
    {
        return static_cast<std::size_t>(repeat) * kFailedRunsPerStep +
               static_cast<std::size_t>(state % kFailedRunsPerStep);
    }
    // What this search knows of the repetition's failed runs in this state, or null.
    const FailedRun* failedRunOf(int repeat, long long state) const;
    // A remembered failure of the repetition that covers this end, or null.
    const FailedRun* failedRunAt(int repeat, int position) const;

    // ---- start skipping (WalkStartSkipping.tpp) ----
    bool requiredLiteralsFrom(int position);
    int nextCandidate(int position);
    int startAfterFailure(int candidate);
    bool mayMatchWhole();
    int findLiteral(LiteralFinder& finder, int from);

    // The index in the matcher's group block of a group's entry in one of its arrays.
    int slotIndex(int array, int gi) const { return array * blockWidth + gi + blockOffset; }
    int& slot(int array, int gi) const { return block[slotIndex(array, gi)]; }

    const Analysis& analysis;
    MatcherType& matcher;
    // The matcher's group block, five arrays of blockWidth entries from -blockOffset.
    int* block;
    int blockWidth;
    int blockOffset;
    const String* text = nullptr;
    const Char* chars = nullptr;
    int size = 0;
    bool whole = false;
    bool factsOn = false;
    bool filtersOn = false;
    bool stopped = false;
    int depth = 0;
    long long work = 0;
    // The steps of the earlier walks of this search, on the same subject in the same mode.
    long long earlierWork = 0;
    long long nextCheck = 0;
    // Characters that scans looked at; they count towards the limit with the
    // steps, but do not bring remembering closer.
    long long scanned = 0;
    long long stepLimit = 0;
    // Choice points on the stack; with none below, the outermost walk need not
    // keep what to restore, since its failure clears the captures anyway.
    std::size_t choices = 0;
    std::vector<Entry> stack;
    // The ends that chain repetitions collected, a stack beside the main one.
    std::vector<int> ends;

    bool memoActive = false;
    bool memoHolds = false;
    bool memoWhole = false;
    std::vector<std::uint64_t> memo;

    // Per step; what was learnt holds for one subject in one mode, which a
    // new number starts without clearing every step's entry.
    std::vector<FailedRun> failedRuns;
    unsigned long long failedRunsSearch = 1;
    bool failedRunsWhole = false;

    std::vector<LiteralFinder> required;
    LiteralFinder prefixFinder;
};

extern template class BasicWalk<NarrowRegexTraits>;
extern template class BasicWalk<WideRegexTraits>;
