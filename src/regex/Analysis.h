#pragma once

// What compilation learns about a pattern's graph before any match: the steps
// that the non-recursive walk runs (one per node, with the node's operands at
// hand), and facts that let a walk skip work without changing its answer —
// which characters a match can start with, literals that every match
// contains, a leading repetition that makes later start positions pointless,
// and which (step, position) pairs may be remembered as failed. A fact that
// cannot be proven for every flag and construct is left unknown.

#include "Nodes.h"
#include "RegexForward.h"
#include "RegexTraits.h"

#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A superset of the characters that can come first: one bit per value 0 to
// 255 and one for all other values.
class FirstCharacters {
public:
    void addAll()
    {
        low.set();
        high = true;
    }
    void addIndex(int index)
    {
        if (index < 0)
            high = true;
        else
            low.set(static_cast<std::size_t>(index));
    }
    void merge(const FirstCharacters& other)
    {
        low |= other.low;
        high = high || other.high;
    }
    bool admitsIndex(int index) const { return index < 0 ? high : low.test(static_cast<std::size_t>(index)); }
    bool isAll() const { return high && low.all(); }
    bool operator==(const FirstCharacters& other) const { return low == other.low && high == other.high; }
    bool operator!=(const FirstCharacters& other) const { return !(*this == other); }
    // The one value admitted, or -1 when there are more or none, or a value above 255.
    int singleIndex() const
    {
        if (high || low.count() != 1)
            return -1;
        for (int i = 0; i < 256; ++i) {
            if (low.test(static_cast<std::size_t>(i)))
                return i;
        }
        return -1;
    }

    std::bitset<256> low;
    bool high = false;
};

// Characters that every match consumes one after another, at or after its
// start: what may stand at each place, as a superset that holds in any
// locale (a place under case-insensitivity admits both cases and every value
// outside ASCII, which folding may take anywhere).
template <class Traits>
struct RequiredRun {
    using Char = typename Traits::Char;
    using String = typename Traits::String;

    // The run itself when each place admits one character only; else empty.
    String literal;
    std::vector<FirstCharacters> places;

    int length() const { return static_cast<int>(places.size()); }
    bool operator==(const RequiredRun& other) const { return literal == other.literal && places == other.places; }
    // The first position at or after `from` where the places may stand, or -1.
    int findIn(const Char* chars, int size, int from) const
    {
        const int count = length();
        for (int at = from; at <= size - count; ++at) {
            int place = 0;
            while (place < count &&
                   places[static_cast<std::size_t>(place)].admitsIndex(Traits::tableIndex(chars[at + place])))
                ++place;
            if (place == count)
                return at;
        }
        return -1;
    }
};

enum class StepKind : std::uint8_t {
    Char,
    CIChar,
    Class,
    CIClass,
    // Any character at all (the dot under DOT_ALL).
    AnyChar,
    // A run of characters, or a quoted literal, compared as a whole.
    Literal,
    CILiteral,
    End,
    // An accept without successor: the end of a body that returns its position.
    Terminal,
    // Passes at the same position: sub-starts and accepts with a successor.
    Pass,
    Or,
    LookAhead,
    LookBehind,
    StartOfLine,
    EndOfLine,
    StartOfInput,
    EndOfInput,
    WordBoundary,
    EndOfMatch,
    Reference,
    GroupHead,
    GroupTail,
    // A quantifier over a single-character atom.
    CharRepeat,
    // A quantifier over a chain: each repetition is a walk of its own.
    ChainRepeat,
    LoopPrologue,
    Loop,
    // A node of a class the walk does not know: its own match runs it.
    Opaque,
};

// Steps that consume exactly one character.
inline bool isCharacterStep(StepKind kind)
{
    return kind == StepKind::Char || kind == StepKind::CIChar || kind == StepKind::Class ||
           kind == StepKind::CIClass || kind == StepKind::AnyChar;
}

// Steps whose `alt` is a step of its own, not a repeated atom.
inline bool altIsStep(StepKind kind)
{
    return kind == StepKind::Or || kind == StepKind::LookAhead || kind == StepKind::ChainRepeat ||
           kind == StepKind::Loop;
}

// Steps whose `alt` goes on with the same walk (not a body walked on its own).
inline bool altContinuesWalk(StepKind kind)
{
    return kind == StepKind::Or || kind == StepKind::Loop;
}

// Steps that walk their body on its own: a body that matched keeps its
// captures even when what follows the step fails.
inline bool keepsBodyCaptures(StepKind kind)
{
    return kind == StepKind::LookAhead || kind == StepKind::ChainRepeat;
}

// The repetition types, the same numbers as the group loop's.
enum RepeatType : std::uint8_t { kGreedy = 0, kLazy = 1, kPossessive = 2 };

template <class Traits>
struct WalkStep {
    using Char = typename Traits::Char;

    StepKind kind = StepKind::Opaque;
    // CharRepeat, ChainRepeat and Loop: RepeatType.
    std::uint8_t type = kGreedy;
    // Look-around and word boundary: positive; end of input: before a terminator.
    bool flag = false;
    // The successor; for Or the first branch. -1: none (a missing node matches nothing).
    int next = -1;
    // Or: the second branch; LookAhead, ChainRepeat and Loop: the body; CharRepeat: the atom.
    int alt = -1;
    int gi = 0;
    int min = 0;
    int max = 0;
    Char ch = Char(0);
    // Literal, CILiteral and LookBehind: index of the text in the analysis's literals.
    int literal = -1;
    // First memo row of this step, -1 when its failures are not remembered.
    int memoRow = -1;
    // The loops whose state this step's outcome depends on: [loopKeyBegin, loopKeyEnd).
    int loopKeyBegin = 0;
    int loopKeyEnd = 0;
    // Narrow classes: membership of every byte value (exact, taken from the node).
    const std::bitset<256>* table = nullptr;
    // CharRepeat: what its successor can begin with (the successor's facts, at hand).
    const FirstCharacters* follow = nullptr;
    int followSingle = -1;
    std::uint8_t followEmpty = 0;
    // When that successor is one character: what can come after it, or null.
    const FirstCharacters* followAfter = nullptr;
    std::uint8_t followAfterEmpty = 0;
    // CharRepeat: its successor's outcome depends on the position and the
    // loops' state alone, so a run whose every end failed fails again from
    // any later start in it in the same state.
    bool remembersRuns = false;
    const BasicNFANode<Traits>* node = nullptr;
};

// A loop whose state a remembered step depends on: its count matters up to
// `countLimit` (every higher count behaves alike), and whether its current
// iteration started before the position.
struct LoopKey {
    int gi;
    int countLimit;
};

template <class Traits>
class BasicPatternAnalysis {
public:
    using Char = typename Traits::Char;
    using String = typename Traits::String;
    using Node = BasicNFANode<Traits>;
    using Step = WalkStep<Traits>;

    // Steps for every node reachable from `head`, and the facts about them.
    explicit BasicPatternAnalysis(const Node* head);
    BasicPatternAnalysis(const BasicPatternAnalysis&) = delete;
    BasicPatternAnalysis& operator=(const BasicPatternAnalysis&) = delete;

    std::vector<Step> steps;
    std::vector<String> literals;
    std::vector<LoopKey> loopKeys;
    // The step of the head node; -1 for an empty graph.
    int headStep = -1;
    // The head is a start node, which drives the search; this is its successor.
    bool headIsStart = false;
    int attemptStep = -1;

    // ---- facts ----

    // Per step: a superset of the characters a walk from it can consume first,
    // and where it can end without consuming any (kReachesEnd, kReachesTerminal).
    std::vector<FirstCharacters> first;
    // The one character a step's first set admits, or -1.
    std::vector<int> singleFirst;
    std::vector<std::uint8_t> emptyEnds;
    static constexpr std::uint8_t kReachesEnd = 1;
    static constexpr std::uint8_t kReachesTerminal = 2;

    // Filters inside a walk (alternatives, repetition ends) and the memo skip
    // paths that would fail; they need paths that fail to leave nothing behind.
    bool skippingPathsIsSafe = false;
    // Failures of (step, position, loop state) can be remembered for some step.
    bool memoAllowed = false;
    int memoRows = 0;

    // Every match begins with this literal (case-sensitive); empty: unknown.
    String prefix;
    // Runs that every match consumes: the longest and the last literal, and
    // the longest and the last run with a place that admits more than one
    // character (under case-insensitivity, or where the alternatives of an
    // alternation each need one of a few characters).
    std::vector<RequiredRun<Traits>> requiredRuns;
    // A failed attempt at p rules out every start up to the end of the leading
    // repetition's run from p: the step of that repetition, or -1. Kept with
    // back-references unless one can read a group opened before the
    // repetition, or, after a lazy one, a group that a failed walk from its
    // successor may leave set (leadingCapturesUnread).
    int leadingRepeat = -1;
    // Some character repetition remembers runs whose ends all failed.
    bool runsRemembered = false;
    // No repetition of a broad atom runs up to a literal: the reverse scans of
    // the non-recursive walk would not pay on a short whole-subject match.
    bool recursionPays = false;


private:
    using StepIndex = std::unordered_map<const Node*, int>;

    int factsSuccessor(const Step& step) const;
    void buildSteps(const Node* head);
    void describe(Step& step, const Node* node, const StepIndex& index);
    void describeFollowers();
    void findWhetherRecursionPays();
    void computeFirstCharacters();
    FirstCharacters atomCharacters(const Step& atom) const;
    void findSideEffects();
    // The steps from which a walk can reach a marked step, the marked included.
    std::vector<bool> stepsReaching(const std::vector<bool>& marked) const;
    // The steps a walk reaches from the loop's body without passing the loop
    // step again: true for each, the loop's own entry included.
    std::vector<bool> loopBody(std::size_t loopIndex) const;
    // Per step: the loops whose bodies hold it.
    std::vector<std::vector<LoopKey>> loopKeysOfSteps() const;
    void giveLoopKeys(Step& step, const std::vector<LoopKey>& keys);
    void assignMemoRows(const std::vector<std::vector<LoopKey>>& keysOfStep);
    void findRememberedRuns(const std::vector<std::vector<LoopKey>>& keysOfStep);
    void findLiterals();
    void findLeadingRepeat();
    // One character that a match consumes: what may stand there, and the
    // character itself when it is the only one.
    struct Place {
        FirstCharacters set;
        bool exact = false;
        Char ch = Char(0);
    };
    using PlaceRun = std::vector<Place>;
    static Place exactPlace(Char c);

    // Walks the path that every match from `step` takes, up to `stop`,
    // collecting runs of places; returns the steps met, in order.
    std::vector<int> mandatoryPath(int step, int stop, std::vector<PlaceRun>* runs, int depth) const;
    int jointOf(int orStep, int depth) const;
    // A place that every match through the alternation consumes: one of the
    // places of its first branch or one of its second; false when none helps.
    bool placeOfEveryBranch(int orStep, int joint, int depth, Place& place) const;
    void chooseRequiredRuns(const std::vector<PlaceRun>& runs);
    // Per step: a walk from it may reach a back-reference whose group it has
    // not both opened and closed on the way there.
    std::vector<bool> readersOfEarlierCaptures() const;
    // The leading repetition's successor cannot read a capture that differs
    // between two starts inside its run when it comes to the same end.
    bool leadingCapturesUnread(int leadIn, int repeat) const;

    // Stable storage for the narrow class tables that steps point to.
    std::deque<std::bitset<256>> classTables;
    // The joint of each alternation once found; -2 before.
    mutable std::vector<int> joints;
    bool hasBackReference = false;
    bool hasEndOfMatch = false;
    bool hasOpaque = false;
    bool hasPossessiveLoop = false;
    bool capturesInBodies = false;
    // Per step: a walk from it that fails has read neither a capture made
    // before it nor the search's start, and has left nothing behind, so that
    // its failure holds whenever the walk comes back in the same state.
    std::vector<bool> failureIsPositional;
};

extern template class BasicPatternAnalysis<NarrowRegexTraits>;
extern template class BasicPatternAnalysis<WideRegexTraits>;
