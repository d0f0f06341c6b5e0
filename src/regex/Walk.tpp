#pragma once

#include "Matcher.h"
#include "Nodes.h"
#include "Walk.h"
#include "WalkMode.h"

#include <algorithm>
#include <cstring>
#include <string>

// Each mechanism that remembers what failed, with its soundness rule.
#include "WalkFailedRuns.tpp"
#include "WalkMemo.tpp"
#include "WalkStartSkipping.tpp"

namespace walkdetail {

// The texts of `length` characters at a and b are equal; short ones compared
// in place, where a library call would cost more than the comparison.
template <class Char>
inline bool sameText(const Char* a, const Char* b, int length)
{
    if (length > 16)
        return std::char_traits<Char>::compare(a, b, static_cast<std::size_t>(length)) == 0;
    for (int i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The last c in [from, to), or null.
inline const char* findLastChar(const char* from, const char* to, char c)
{
    return static_cast<const char*>(memrchr(from, c, static_cast<std::size_t>(to - from)));
}

inline const wchar_t* findLastChar(const wchar_t* from, const wchar_t* to, wchar_t c)
{
    for (const wchar_t* at = to; at != from;) {
        if (*--at == c)
            return at;
    }
    return nullptr;
}

} // namespace walkdetail

template <class Traits>
BasicWalk<Traits>::BasicWalk(const Analysis& analysis, MatcherType& matcher)
    : analysis(analysis),
      matcher(matcher),
      block(matcher.groupBlock.data()),
      blockWidth(matcher.groupCount + matcher.nonCapGroupCount),
      blockOffset(matcher.nonCapGroupCount),
      required(analysis.requiredRuns.size())
{
    for (std::size_t i = 0; i < required.size(); ++i) {
        const RequiredRun<Traits>& run = analysis.requiredRuns[i];
        if (run.literal.empty())
            required[i].run = &run;
        else
            required[i].literal = &run.literal;
    }
    prefixFinder.literal = &analysis.prefix;
}

// ---- stack ----

template <class Traits>
bool BasicWalk<Traits>::push(int kind, int a, int b, int c)
{
    if (stack.size() >= kStackLimit) {
        stopped = true;
        return false;
    }
    // An entry costs about a step to keep and another to take back.
    ++work;
    // Built in place, field by field: a copy of a whole entry made a moment
    // earlier would wait for those writes.
    stack.emplace_back(kind, a, b, c);
    return true;
}

template <class Traits>
bool BasicWalk<Traits>::pushChoice(int kind, int a, int b, int c)
{
    if (!push(kind, a, b, c))
        return false;
    ++choices;
    return true;
}

// Remembers the slot's value, to be put back if the walk backtracks past here.
template <class Traits>
bool BasicWalk<Traits>::pushUndo(int index)
{
    if (depth == 1 && choices == 0)
        return true;
    return push(kUndo, index, block[index]);
}

// ---- characters ----

template <class Traits>
bool BasicWalk<Traits>::matchesAtom(const Step& atom, Char c) const
{
    switch (atom.kind) {
    case StepKind::Char:
        return c == atom.ch;
    case StepKind::CIChar:
        return Traits::foldCase(c) == atom.ch;
    case StepKind::AnyChar:
        return true;
    case StepKind::Class: {
        const int index = Traits::tableIndex(c);
        if (index >= 0)
            return atom.table->test(static_cast<std::size_t>(index));
        const auto* node = static_cast<const BasicNFAClassNode<Traits>*>(atom.node);
        return node->vals.contains(c) != node->inv;
    }
    case StepKind::CIClass:
        return static_cast<const BasicNFACIClassNode<Traits>*>(atom.node)->BasicNFACIClassNode<Traits>::matchesCharacter(c);
    default:
        return atom.node->matchesCharacter(c);
    }
}

template <class Traits>
int BasicWalk<Traits>::runOf(const Step& atom, int position, int limit) const
{
    const int available = size - position;
    const int end = limit < available ? limit : available;
    if (atom.kind == StepKind::AnyChar)
        return end;
    int count = 0;
    if (atom.kind == StepKind::Char) {
        while (count < end && chars[position + count] == atom.ch)
            ++count;
        return count;
    }
    if (atom.kind == StepKind::Class) {
        const std::bitset<256>& table = *atom.table;
        const Char* at = chars + position;
        for (int index; count < end && (index = Traits::tableIndex(at[count])) >= 0; ++count) {
            if (!table.test(static_cast<std::size_t>(index)))
                return count;
        }
    }
    while (count < end && matchesAtom(atom, chars[position + count]))
        ++count;
    return count;
}

// ---- facts ----

template <class Traits>
bool BasicWalk<Traits>::mayStart(int step, int position) const
{
    if (step < 0)
        return false;
    const auto index = static_cast<std::size_t>(step);
    return mayFollow(analysis.first[index], analysis.emptyEnds[index], position);
}

template <class Traits>
bool BasicWalk<Traits>::mayFollow(const FirstCharacters& first, std::uint8_t empty, int position) const
{
    if (position < size && first.admitsIndex(Traits::tableIndex(chars[position])))
        return true;
    if (empty & Analysis::kReachesTerminal)
        return true;
    return (empty & Analysis::kReachesEnd) != 0 && (!whole || position == size);
}

template <class Traits>
void BasicWalk<Traits>::forgetSearch()
{
    memoHolds = false;
    earlierWork = 0;
    work = 0;
    ++failedRunsSearch;
    for (LiteralFinder& finder : required)
        finder.from = -1;
    prefixFinder.from = -1;
}

// ---- the drive ----

template <class Traits>
void BasicWalk<Traits>::beginScans(const String& subject)
{
    text = &subject;
    chars = subject.data();
    size = static_cast<int>(subject.size());
    whole = (matcher.modeFlags & MatcherType::MATCH_WHOLE_SUBJECT) != 0;
    stopped = false;
    earlierWork += work;
    work = 0;
    scanned = 0;
    stepLimit = regexStepLimit();
}

template <class Traits>
void BasicWalk<Traits>::begin(const String& subject, bool facts, bool rememberAtOnce)
{
    beginScans(subject);
    factsOn = facts;
    filtersOn = facts && analysis.skippingPathsIsSafe;
    memoActive = false;
    // Remembering pays once the walks of a search have done more work than a
    // few passes over the subject, whether one walk did it or many: a findNext
    // series then learns each failure once.
    const long long worthRemembering = std::max(0LL, (rememberAtOnce ? 0 : 2LL * size + 256) - earlierWork);
    nextCheck = facts && analysis.memoAllowed ? std::min(worthRemembering, stepLimit) : stepLimit;
    choices = 0;
    depth = 0;
    stack.clear();
    ends.clear();
    if (failedRunsWhole != whole) {
        ++failedRunsSearch;
        failedRunsWhole = whole;
    }
    if (factsOn && analysis.runsRemembered && failedRuns.empty())
        failedRuns.resize(analysis.steps.size() * kFailedRunsPerStep);
}

template <class Traits>
bool BasicWalk<Traits>::withinLimitAfter(long long characters)
{
    scanned += characters;
    if (work + scanned <= stepLimit)
        return true;
    stopped = true;
    return false;
}

template <class Traits>
int BasicWalk<Traits>::run(const String& subject, int position, bool facts, bool rememberAtOnce)
{
    begin(subject, facts, rememberAtOnce);
    if (!analysis.headIsStart) {
        // A head without a start node is tried at the given position only.
        if (facts) {
            const bool present = requiredLiteralsFrom(position);
            if (!withinLimitAfter(0) || !present)
                return -1;
        }
        return walk(analysis.headStep, position);
    }

    int& groupZeroStart = slot(walkdetail::kStarts, 0);
    groupZeroStart = position;
    int result = -1;
    if (whole) {
        if (position == 0) {
            const bool possible = !facts || mayMatchWhole();
            if (withinLimitAfter(0) && possible)
                result = walk(analysis.attemptStep, 0);
        }
        if (result < 0)
            groupZeroStart = -1;
        return result;
    }

    int next = position;
    for (bool firstAttempt = true;; firstAttempt = false) {
        const int candidate = facts ? nextCandidate(next) : next;
        // The scans for the candidate count, whether or not they found one.
        if (!withinLimitAfter(0) || candidate < 0)
            break;
        // Each position after the first starts with cleared captures, as if
        // every position before it had been tried and had failed.
        if (!firstAttempt || candidate != position) {
            matcher.clearCaptures();
            groupZeroStart = candidate;
            if (!withinLimitAfter(blockWidth))
                break;
        }
        result = walk(analysis.attemptStep, candidate);
        if (result != -1 || stopped || candidate >= size)
            break;
        next = facts ? startAfterFailure(candidate) : candidate + 1;
        if (next < 0 || next > size)
            break;
    }
    if (result < 0)
        groupZeroStart = -1;
    return result;
}

// ---- repetitions ----

// The highest end in [low, high] whose successor may succeed.
template <class Traits>
bool BasicWalk<Traits>::greedyCharEnd(const Step& repeat, int low, int high, int& end)
{
    if (high < low)
        return false;
    const std::uint8_t empty = repeat.followEmpty;
    const bool anyEndMay = (empty & Analysis::kReachesTerminal) != 0 || ((empty & Analysis::kReachesEnd) != 0 && !whole);
    if (!filtersOn || (anyEndMay && !memoActive)) {
        end = high;
        return true;
    }
    const int next = repeat.next;
    int at = high;
    if (at == size) {
        if ((anyEndMay || (empty & Analysis::kReachesEnd) != 0) && !knownToFail(next, at)) {
            end = at;
            return true;
        }
        --at;
    }
    const FirstCharacters& follow = *repeat.follow;
    // A reverse scan for the successor's one first character pays over all
    // but the shortest runs (a run cut short by a failed run that it joins, too).
    const bool scan = !anyEndMay && repeat.followSingle >= 0 && at - low > 4;
    const int top = at;
    bool found = false;
    for (; at >= low; --at) {
        if (scan) {
            const Char* last =
                walkdetail::findLastChar(chars + low, chars + at + 1, static_cast<Char>(repeat.followSingle));
            if (last == nullptr) {
                at = low - 1;
                break;
            }
            at = static_cast<int>(last - chars);
        } else if (!anyEndMay && !follow.admitsIndex(Traits::tableIndex(chars[at]))) {
            continue;
        }
        if (repeat.followAfter != nullptr && !mayFollow(*repeat.followAfter, repeat.followAfterEmpty, at + 1))
            continue;
        if (!knownToFail(next, at)) {
            found = true;
            break;
        }
    }
    if (!withinLimitAfter(top - at + 1) || !found)
        return false;
    end = at;
    return true;
}

// One more repetition from position: where it ends, or -1.
template <class Traits>
int BasicWalk<Traits>::repeatOnce(const Step& repeat, int position)
{
    if (repeat.kind == StepKind::CharRepeat)
        return position < size && matchesAtom(analysis.steps[static_cast<std::size_t>(repeat.alt)], chars[position])
                   ? position + 1
                   : -1;
    return walk(repeat.alt, position);
}

// A lazy repetition that has taken `taken` repetitions up to current: the
// successor first, a further repetition when it fails.
template <class Traits>
typename BasicWalk<Traits>::Resume BasicWalk<Traits>::lazy(int repeat, int current, int taken)
{
    const Step& quantifier = analysis.steps[static_cast<std::size_t>(repeat)];
    const bool remembering = remembersRuns(quantifier);
    for (;;) {
        if (remembering) {
            // The ends from here to the end of the run are known to fail.
            if (const FailedRun* failed = failedRunAt(repeat, current)) {
                rememberFailedRun(repeat, current - (taken - quantifier.min), failed->high);
                return nowhere();
            }
        }
        if (taken >= quantifier.max)
            return resumeAt(quantifier.next, current);
        if (!filtersOn || (mayStart(quantifier.next, current) && !knownToFail(quantifier.next, current))) {
            if (!pushChoice(kLazyMore, repeat, current, taken))
                return nowhere();
            return resumeAt(quantifier.next, current);
        }
        // The successor cannot succeed here: take one more repetition at once.
        const int end = repeatOnce(quantifier, current);
        // A lazy repetition that fails or matches empty fails.
        if (stopped || !withinLimitAfter(1))
            return nowhere();
        if (end <= current) {
            if (remembering)
                rememberFailedRun(repeat, current - (taken - quantifier.min), current);
            return nowhere();
        }
        current = end;
        ++taken;
    }
}

// The ends collected at [listStart, index], tried from the last.
template <class Traits>
typename BasicWalk<Traits>::Resume BasicWalk<Traits>::greedyEnds(int repeat, int index, int listStart)
{
    const int next = analysis.steps[static_cast<std::size_t>(repeat)].next;
    for (int item = index; item >= listStart; --item) {
        const int end = ends[static_cast<std::size_t>(item)];
        if (filtersOn && (!mayStart(next, end) || knownToFail(next, end)))
            continue;
        if (item > listStart) {
            if (!pushChoice(kGreedyEnds, repeat, item - 1, listStart))
                return nowhere();
        } else {
            ends.resize(static_cast<std::size_t>(listStart));
        }
        return resumeAt(next, end);
    }
    ends.resize(static_cast<std::size_t>(listStart));
    return nowhere();
}

template <class Traits>
bool BasicWalk<Traits>::chainMinimum(const Step& repeat, int position, int& end)
{
    int current = position;
    for (int i = 0; i < repeat.min; ++i) {
        const int result = walk(repeat.alt, current);
        if (stopped || result < 0)
            return false;
        // An empty repetition ends the minimum early, successfully.
        if (result <= current)
            break;
        current = result;
    }
    end = current;
    return true;
}

template <class Traits>
bool BasicWalk<Traits>::iterate(const Step& loop, int position)
{
    const int startSlot = slotIndex(walkdetail::kLoopStarts, loop.gi);
    const int countSlot = slotIndex(walkdetail::kLoopCounts, loop.gi);
    if (!pushUndo(startSlot) || !pushUndo(countSlot))
        return false;
    block[startSlot] = position;
    ++block[countSlot];
    return true;
}

// ---- the walk ----

template <class Traits>
int BasicWalk<Traits>::succeed(std::size_t base, std::size_t endsBase, std::size_t choicesBase, int position)
{
    // What a body that matched wrote stays; its untried choices are dropped.
    choices = choicesBase;
    if (stack.size() != base)
        stack.resize(base);
    if (ends.size() != endsBase)
        ends.resize(endsBase);
    --depth;
    return position;
}

// The walk of one level: the pattern itself, or a body that ends in an accept
// without successor (a look-ahead, one repetition of a chain). Returns where
// it ended, or -1 after undoing what it wrote.
template <class Traits>
int BasicWalk<Traits>::walk(int startStep, int startPosition)
{
    using namespace walkdetail;
    const std::size_t base = stack.size();
    const std::size_t endsBase = ends.size();
    const std::size_t choicesBase = choices;
    const Step* program = analysis.steps.data();
    ++depth;
    int s = startStep;
    int p = startPosition;
    for (;;) {
        // A missing node matches nothing; a stopped walk only unwinds.
        if (s < 0)
            goto fail;
        {
            if (++work > nextCheck) {
                if (work + scanned > stepLimit) {
                    stopped = true;
                    goto fail;
                }
                activateMemo();
                // Scans check the limit themselves; steps check it when they alone would pass it.
                nextCheck = stepLimit - scanned;
            }
            const Step& step = program[s];
            if (memoActive && step.memoRow >= 0) {
                const long long bit = memoBit(step, p);
                if (bit >= 0) {
                    if (remembers(bit))
                        goto fail;
                    // A mark that no choice point precedes would only tell a failure of the whole match.
                    if (!(depth == 1 && choices == 0 && whole) && !push(kMark, static_cast<int>(bit >> 6),
                                                                        static_cast<int>(bit & 63)))
                        goto fail;
                }
            }
            switch (step.kind) {
            case StepKind::Char:
                if (p < size && chars[p] == step.ch) {
                    ++p;
                    s = step.next;
                    continue;
                }
                goto fail;
            case StepKind::CIChar:
            case StepKind::Class:
            case StepKind::CIClass:
            case StepKind::AnyChar:
                if (p < size && matchesAtom(step, chars[p])) {
                    ++p;
                    s = step.next;
                    continue;
                }
                goto fail;
            case StepKind::Literal: {
                const String& literal = analysis.literals[static_cast<std::size_t>(step.literal)];
                const int length = static_cast<int>(literal.size());
                if (length > size - p || !withinLimitAfter(length) ||
                    !walkdetail::sameText(chars + p, literal.data(), length))
                    goto fail;
                p += length;
                s = step.next;
                continue;
            }
            case StepKind::CILiteral: {
                const String& literal = analysis.literals[static_cast<std::size_t>(step.literal)];
                const int length = static_cast<int>(literal.size());
                if (length > size - p || !withinLimitAfter(length))
                    goto fail;
                for (int i = 0; i < length; ++i) {
                    if (Traits::foldCase(chars[p + i]) != Traits::foldCase(literal[static_cast<std::size_t>(i)]))
                        goto fail;
                }
                p += length;
                s = step.next;
                continue;
            }
            case StepKind::End:
                slot(kEnds, 0) = p;
                if (whole && p != size) {
                    slot(kEnds, 0) = -1;
                    goto fail;
                }
                return succeed(base, endsBase, choicesBase, p);
            case StepKind::Terminal:
                return succeed(base, endsBase, choicesBase, p);
            case StepKind::Pass:
                s = step.next;
                continue;
            case StepKind::Or:
                if (filtersOn && !mayStart(step.next, p)) {
                    s = step.alt;
                    continue;
                }
                if ((!filtersOn || mayStart(step.alt, p)) && !pushChoice(kOrAlternative, step.alt, p))
                    goto fail;
                s = step.next;
                continue;
            case StepKind::LookAhead: {
                // The body's captures stay as it left them, in a negative look-ahead too.
                const int bodyEnd = walk(step.alt, p);
                if (stopped || (bodyEnd != -1) != step.flag)
                    goto fail;
                s = step.next;
                continue;
            }
            case StepKind::LookBehind: {
                const String& literal = analysis.literals[static_cast<std::size_t>(step.literal)];
                const int length = static_cast<int>(literal.size());
                if (p < length) {
                    if (step.flag)
                        goto fail;
                } else if (!withinLimitAfter(length)) {
                    goto fail;
                } else {
                    const bool found = walkdetail::sameText(chars + p - length, literal.data(), length);
                    if (found != step.flag)
                        goto fail;
                }
                s = step.next;
                continue;
            }
            case StepKind::StartOfLine:
                if (p == 0 || regexchar::isLineTerminator(chars[p - 1])) {
                    s = step.next;
                    continue;
                }
                goto fail;
            case StepKind::EndOfLine:
                if (p >= size || regexchar::isLineTerminator(chars[p])) {
                    s = step.next;
                    continue;
                }
                goto fail;
            case StepKind::StartOfInput:
                if (p != 0)
                    goto fail;
                s = step.next;
                continue;
            case StepKind::EndOfInput: {
                bool passes = p == size;
                if (!passes && step.flag && p == size - 1)
                    passes = regexchar::isLineTerminator(chars[p]);
                if (!passes && step.flag && p == size - 2)
                    passes = chars[p] == Char('\r') && chars[p + 1] == Char('\n');
                if (!passes)
                    goto fail;
                s = step.next;
                continue;
            }
            case StepKind::WordBoundary: {
                bool boundary = true;
                if (p < size) {
                    const bool letterBefore = p > 0 && regexchar::isAsciiLetter(chars[p - 1]);
                    boundary = letterBefore != regexchar::isAsciiLetter(chars[p]);
                }
                if (boundary != step.flag)
                    goto fail;
                s = step.next;
                continue;
            }
            case StepKind::EndOfMatch:
                if (p != matcher.previousMatchEnd)
                    goto fail;
                s = step.next;
                continue;
            case StepKind::Reference: {
                if (step.gi > 0 && step.gi < matcher.groupCount) {
                    const int start = slot(kStarts, step.gi);
                    const int end = slot(kEnds, step.gi);
                    if (start >= 0 && end > start) {
                        const int length = end - start;
                        if (length > size - p || !withinLimitAfter(length) ||
                            !walkdetail::sameText(chars + p, chars + start, length))
                            goto fail;
                        p += length;
                    }
                }
                s = step.next;
                continue;
            }
            case StepKind::GroupHead:
            case StepKind::GroupTail: {
                const int index = slotIndex(step.kind == StepKind::GroupHead ? kStarts : kEnds, step.gi);
                if (!pushUndo(index))
                    goto fail;
                block[index] = p;
                s = step.next;
                continue;
            }
            case StepKind::CharRepeat: {
                const Step& atom = program[step.alt];
                if (step.min > 0) {
                    const int taken = runOf(atom, p, step.min);
                    if (!withinLimitAfter(taken) || taken < step.min)
                        goto fail;
                }
                const int low = p + step.min;
                const int further = step.min >= step.max ? 0 : step.max - step.min;
                if (step.type == kLazy) {
                    const Resume resume = lazy(s, low, step.min);
                    if (!resume.found())
                        goto fail;
                    s = resume.step;
                    p = resume.position;
                    continue;
                }
                bool remembering = remembersRuns(step);
                const FailedRun* failed = nullptr;
                if (remembering) {
                    // The state that the ends after the first see.
                    const long long state = runState(step, low + 1);
                    remembering = state >= 0;
                    failed = remembering ? failedRunOf(s, state) : nullptr;
                }
                if (failed != nullptr && low >= failed->low && low <= failed->high) {
                    // Every end from inside a run whose ends all failed fails
                    // again, but for a first end where a loop began its iteration.
                    int end = 0;
                    if (runState(step, low) >= 0 || !greedyCharEnd(step, low, low, end))
                        goto fail;
                    p = end;
                    s = step.next;
                    continue;
                }
                // A run that leads into such a run needs its ends before it tried only.
                const bool joins = failed != nullptr && failed->low > low && failed->low - low <= further;
                const int reach = joins ? failed->low - low : further;
                const int taken = runOf(atom, low, reach);
                if (!withinLimitAfter(taken))
                    goto fail;
                int high = low + taken;
                int tried = high;
                // The run ended where the atom did, not at the maximum.
                bool ended = taken < reach;
                if (joins && taken == reach) {
                    high = further - reach >= failed->high - failed->low ? failed->high : low + further;
                    tried = failed->low - 1;
                    ended = high == failed->high;
                }
                if (step.type == kPossessive) {
                    p = high;
                    s = step.next;
                    continue;
                }
                int end = 0;
                if (!greedyCharEnd(step, low, tried, end)) {
                    if (remembering && ended && !stopped)
                        rememberFailedRun(s, low, high);
                    goto fail;
                }
                if (remembering) {
                    // The choice stays on the stack until the last end has
                    // failed, when the entry below it tells where the run ended.
                    if (!push(kRunEnd, s, ended ? high : -1) || !pushChoice(kGreedyChar, s, low, end - 1))
                        goto fail;
                } else if (end > low && !pushChoice(kGreedyChar, s, low, end - 1)) {
                    goto fail;
                }
                p = end;
                s = step.next;
                continue;
            }
            case StepKind::ChainRepeat: {
                int current = 0;
                if (!chainMinimum(step, p, current))
                    goto fail;
                if (step.type == kLazy) {
                    const Resume resume = lazy(s, current, step.min);
                    if (!resume.found())
                        goto fail;
                    s = resume.step;
                    p = resume.position;
                    continue;
                }
                if (step.type == kPossessive) {
                    for (int taken = step.min; taken < step.max; ++taken) {
                        const int end = walk(step.alt, current);
                        if (stopped)
                            goto fail;
                        if (end <= current)
                            break;
                        current = end;
                    }
                    p = current;
                    s = step.next;
                    continue;
                }
                // Every further repetition first, then the successor at each end, the last first.
                const int listStart = static_cast<int>(ends.size());
                ends.push_back(current);
                for (int taken = step.min; taken < step.max; ++taken) {
                    const int end = walk(step.alt, ends.back());
                    if (stopped)
                        goto fail;
                    // A failed or empty repetition ends the repetition.
                    if (end <= ends.back())
                        break;
                    ends.push_back(end);
                }
                const Resume resume = greedyEnds(s, static_cast<int>(ends.size()) - 1, listStart);
                if (!resume.found())
                    goto fail;
                s = resume.step;
                p = resume.position;
                continue;
            }
            case StepKind::LoopPrologue: {
                // A loop may be entered again while an outer iteration is still open.
                const int count = slotIndex(kLoopCounts, step.gi);
                const int mark = slotIndex(kPossessiveMarks, step.gi);
                const int started = slotIndex(kLoopStarts, step.gi);
                if (!pushUndo(count) || !pushUndo(mark) || !pushUndo(started))
                    goto fail;
                block[count] = 0;
                block[mark] = 0;
                block[started] = -1;
                s = step.next;
                continue;
            }
            case StepKind::Loop: {
                const int count = slot(kLoopCounts, step.gi);
                // Progress: the iteration that just ended consumed something (true on arrival from the prologue).
                const bool progress = slot(kLoopStarts, step.gi) < p;
                if (progress && count < step.min) {
                    if (!iterate(step, p))
                        goto fail;
                    s = step.alt;
                    continue;
                }
                if (!progress || count >= step.max) {
                    s = step.next;
                    continue;
                }
                if (step.type == kLazy) {
                    if ((!filtersOn || mayStart(step.alt, p)) && !pushChoice(kLoopIterate, s, p))
                        goto fail;
                    s = step.next;
                    continue;
                }
                if (step.type == kPossessive) {
                    // Every deeper step overwrites the mark, and it is not put back.
                    slot(kPossessiveMarks, step.gi) = count;
                    if (!pushChoice(kLoopPossessive, s, p))
                        goto fail;
                } else if ((!filtersOn || (mayStart(step.next, p) && !knownToFail(step.next, p))) &&
                           !pushChoice(kLoopExit, s, p)) {
                    goto fail;
                }
                if (!iterate(step, p))
                    goto fail;
                s = step.alt;
                continue;
            }
            case StepKind::Opaque: {
                matcher.walkLimitReached = false;
                matcher.walkSteps = 0;
                matcher.walkStepLimit = stepLimit - work - scanned;
                const int result = step.node->match(*text, matcher, p, 0);
                work += matcher.walkSteps;
                if (matcher.walkLimitReached) {
                    stopped = true;
                    goto fail;
                }
                if (result < 0)
                    goto fail;
                return succeed(base, endsBase, choicesBase, result);
            }
            }
            goto fail;
        }
    fail:
        const Resume resume = backtrack(base);
        if (!resume.found()) {
            if (ends.size() != endsBase)
                ends.resize(endsBase);
            --depth;
            return -1;
        }
        s = resume.step;
        p = resume.position;
    }
}

// Pops the stack down to `base`, putting back what the walk wrote, until an
// entry gives a way to go on; false when there is none at this level.
template <class Traits>
typename BasicWalk<Traits>::Resume BasicWalk<Traits>::backtrack(std::size_t base)
{
    while (stack.size() > base && !stopped) {
        Entry& top = stack.back();
        if (top.kind == kGreedyChar) {
            // The next end down is taken in place, the choice staying on the stack.
            const Step& owner = analysis.steps[static_cast<std::size_t>(top.a)];
            int end = 0;
            if (greedyCharEnd(owner, top.b, top.c, end)) {
                if (end > top.b || remembersRuns(owner)) {
                    top.c = end - 1;
                } else {
                    stack.pop_back();
                    --choices;
                }
                return resumeAt(owner.next, end);
            }
        }
        const Entry entry = top;
        stack.pop_back();
        switch (entry.kind) {
        case kUndo:
            block[entry.a] = entry.b;
            continue;
        case kMark:
            if (memoActive)
                memo[static_cast<std::size_t>(entry.a)] |= std::uint64_t(1) << entry.b;
            continue;
        case kRunEnd:
            continue;
        default:
            break;
        }
        --choices;
        const Step& owner = analysis.steps[static_cast<std::size_t>(entry.a)];
        switch (entry.kind) {
        case kOrAlternative:
            return resumeAt(entry.a, entry.b);
        case kGreedyChar: {
            // Its ends are spent (taken in place above): every end of the run has failed.
            const Entry* below = stack.empty() ? nullptr : &stack.back();
            if (remembersRuns(owner) && !stopped && below != nullptr && below->kind == kRunEnd &&
                below->a == entry.a && below->b >= 0)
                rememberFailedRun(entry.a, entry.b, below->b);
            continue;
        }
        case kGreedyEnds: {
            const Resume resume = greedyEnds(entry.a, entry.b, entry.c);
            if (resume.found() || stopped)
                return resume;
            continue;
        }
        case kLazyMore: {
            const int end = repeatOnce(owner, entry.b);
            // A character repetition looked at one more character.
            if (stopped || (owner.kind == StepKind::CharRepeat && !withinLimitAfter(1)))
                return nowhere();
            // A lazy repetition that fails or matches empty fails; a character
            // repetition then has failed at every end of its run.
            if (end <= entry.b) {
                if (remembersRuns(owner))
                    rememberFailedRun(entry.a, entry.b - (entry.c - owner.min), entry.b);
                continue;
            }
            const Resume resume = lazy(entry.a, end, entry.c + 1);
            if (resume.found() || stopped)
                return resume;
            continue;
        }
        case kLoopExit:
            return resumeAt(owner.next, entry.b);
        case kLoopIterate:
            if (!iterate(owner, entry.b))
                return nowhere();
            return resumeAt(owner.alt, entry.b);
        case kLoopPossessive:
            // Only the step whose iteration failed last finds its count equal to the mark.
            if (slot(walkdetail::kLoopCounts, owner.gi) != slot(walkdetail::kPossessiveMarks, owner.gi))
                continue;
            return resumeAt(owner.next, entry.b);
        default:
            continue;
        }
    }
    return nowhere();
}
