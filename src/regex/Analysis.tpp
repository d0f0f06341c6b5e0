#pragma once

#include "Analysis.h"
#include "Nodes.h"
#include "Pattern.h"
#include "Repetition.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

namespace analysisdetail {

// Beyond these sizes the analysis that costs more than linear time is left
// out, and so are the facts it would give.
constexpr std::size_t kPathAnalysisStepLimit = 4096;
// A remembered step keeps one row per state of the loops it depends on.
constexpr int kMemoStatesPerStep = 64;
// A remembered run keeps the counts of the loops around it as one number.
constexpr long long kRunStatesLimit = 1LL << 40;

template <class Traits, class NodeClass>
const NodeClass* exactly(const BasicNFANode<Traits>* node)
{
    return typeid(*node) == typeid(NodeClass) ? static_cast<const NodeClass*>(node) : nullptr;
}

inline bool isAsciiIndex(int index)
{
    return index >= 0 && index < 128;
}

inline int asciiLower(int index)
{
    return index >= 'A' && index <= 'Z' ? index + ('a' - 'A') : index;
}

inline int asciiUpper(int index)
{
    return index >= 'a' && index <= 'z' ? index - ('a' - 'A') : index;
}

// Every value outside ASCII: folding may take such a value anywhere.
inline void addNonAscii(FirstCharacters& set)
{
    for (int i = 128; i < 256; ++i)
        set.addIndex(i);
    set.high = true;
}

// The characters that fold to the same as `index` does, as a superset that
// holds in any locale: an ASCII character folds to itself, to its ASCII
// lower case, or to something outside ASCII.
inline FirstCharacters foldedVariants(int index)
{
    FirstCharacters set;
    if (!isAsciiIndex(index)) {
        set.addAll();
        return set;
    }
    set.addIndex(index);
    set.addIndex(asciiLower(index));
    set.addIndex(asciiUpper(index));
    addNonAscii(set);
    return set;
}

} // namespace analysisdetail

template <class Traits>
BasicPatternAnalysis<Traits>::BasicPatternAnalysis(const Node* head)
{
    buildSteps(head);
    if (headStep < 0)
        return;
    computeFirstCharacters();
    for (const FirstCharacters& set : first)
        singleFirst.push_back(set.singleIndex());
    describeFollowers();
    findSideEffects();
    if (steps.size() <= analysisdetail::kPathAnalysisStepLimit) {
        joints.assign(steps.size(), -2);
        findLiterals();
        const std::vector<std::vector<LoopKey>> keysOfStep = loopKeysOfSteps();
        assignMemoRows(keysOfStep);
        findRememberedRuns(keysOfStep);
    }
    findLeadingRepeat();
    findWhetherRecursionPays();
}

// What can come right after each character repetition, at hand for its walk.
template <class Traits>
void BasicPatternAnalysis<Traits>::describeFollowers()
{
    static const FirstCharacters nothing;
    for (Step& step : steps) {
        if (step.kind != StepKind::CharRepeat)
            continue;
        if (step.next < 0) {
            step.follow = &nothing;
            continue;
        }
        const auto next = static_cast<std::size_t>(step.next);
        step.follow = &first[next];
        step.followSingle = singleFirst[next];
        step.followEmpty = emptyEnds[next];
        // A successor that is one character: the character after it is known too.
        const Step& atom = steps[next];
        const int after = factsSuccessor(atom);
        if (after >= 0 && isCharacterStep(atom.kind)) {
            step.followAfter = &first[static_cast<std::size_t>(after)];
            step.followAfterEmpty = emptyEnds[static_cast<std::size_t>(after)];
        }
    }
}

template <class Traits>
void BasicPatternAnalysis<Traits>::findWhetherRecursionPays()
{
    recursionPays = true;
    for (const Step& step : steps) {
        if (step.kind != StepKind::CharRepeat || step.type == kPossessive || step.next < 0 || step.alt < 0)
            continue;
        const Step& atom = steps[static_cast<std::size_t>(step.alt)];
        const bool broad = atom.kind == StepKind::AnyChar || (atom.kind == StepKind::Class && atom.table->count() > 128);
        if (broad && steps[static_cast<std::size_t>(step.next)].kind == StepKind::Literal)
            recursionPays = false;
    }
}

template <class Traits>
void BasicPatternAnalysis<Traits>::buildSteps(const Node* head)
{
    using namespace analysisdetail;
    if (head == nullptr)
        return;
    StepIndex index;
    std::vector<const Node*> nodeOfStep;
    auto enter = [&](const Node* node) {
        if (node == nullptr)
            return -1;
        auto found = index.find(node);
        if (found != index.end())
            return found->second;
        const int added = static_cast<int>(nodeOfStep.size());
        index.emplace(node, added);
        nodeOfStep.push_back(node);
        return added;
    };
    enter(head);
    // Each node's links, entered in the order they are found.
    for (std::size_t i = 0; i < nodeOfStep.size(); ++i) {
        const Node* node = nodeOfStep[i];
        if (auto* alternation = exactly<Traits, BasicNFAOrNode<Traits>>(node)) {
            enter(alternation->one);
            enter(alternation->two);
        } else if (auto* lookAhead = exactly<Traits, BasicNFALookAheadNode<Traits>>(node)) {
            enter(lookAhead->inner);
        } else if (auto* quantifier = dynamic_cast<const BasicNFAQuantifierNode<Traits>*>(node)) {
            enter(quantifier->inner);
        } else if (auto* loop = exactly<Traits, BasicNFAGroupLoopNode<Traits>>(node)) {
            enter(loop->inner);
        }
        enter(node->next);
    }
    steps.resize(nodeOfStep.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].node = nodeOfStep[i];
        const Node* node = nodeOfStep[i];
        steps[i].next = node->next == nullptr ? -1 : index.at(node->next);
        describe(steps[i], node, index);
    }
    // Links lead past steps that only pass, so that no walk spends a step on them.
    auto pastPasses = [&](int index) {
        for (std::size_t hops = 0; index >= 0 && steps[static_cast<std::size_t>(index)].kind == StepKind::Pass &&
                                   hops < steps.size();
             ++hops)
            index = steps[static_cast<std::size_t>(index)].next;
        return index;
    };
    for (Step& step : steps) {
        step.next = pastPasses(step.next);
        if (altIsStep(step.kind))
            step.alt = pastPasses(step.alt);
    }
    headStep = 0;
    if (exactly<Traits, BasicNFAStartNode<Traits>>(head) != nullptr) {
        headIsStart = true;
        attemptStep = steps[0].next;
    } else {
        headStep = pastPasses(0);
    }

    // Runs of plain characters that nothing else leads into become one literal.
    std::vector<int> incoming(steps.size(), 0);
    for (const Step& step : steps) {
        if (step.next >= 0)
            ++incoming[static_cast<std::size_t>(step.next)];
        if (step.alt >= 0)
            ++incoming[static_cast<std::size_t>(step.alt)];
    }
    for (Step& step : steps) {
        if (step.kind != StepKind::Char)
            continue;
        String run(1, step.ch);
        int last = step.next;
        while (last >= 0 && steps[static_cast<std::size_t>(last)].kind == StepKind::Char &&
               incoming[static_cast<std::size_t>(last)] == 1) {
            run.push_back(steps[static_cast<std::size_t>(last)].ch);
            last = steps[static_cast<std::size_t>(last)].next;
        }
        if (run.size() < 2)
            continue;
        step.kind = StepKind::Literal;
        step.literal = static_cast<int>(literals.size());
        literals.push_back(run);
        step.next = last;
    }
}

template <class Traits>
void BasicPatternAnalysis<Traits>::describe(Step& step, const Node* node, const StepIndex& index)
{
    using namespace analysisdetail;
    auto stepOf = [&](const Node* linked) {
        const auto found = linked == nullptr ? index.end() : index.find(linked);
        return found == index.end() ? -1 : found->second;
    };
    if (auto* character = exactly<Traits, BasicNFACharNode<Traits>>(node)) {
        step.kind = StepKind::Char;
        step.ch = character->ch;
    } else if (auto* folded = exactly<Traits, BasicNFACICharNode<Traits>>(node)) {
        step.kind = StepKind::CIChar;
        step.ch = folded->ch;
    } else if (auto* set = exactly<Traits, BasicNFAClassNode<Traits>>(node)) {
        if (set->matchesEverything) {
            step.kind = StepKind::AnyChar;
        } else {
            step.kind = StepKind::Class;
            std::bitset<256> table;
            for (int i = 0; i < 256; ++i)
                table.set(static_cast<std::size_t>(i), set->vals.contains(static_cast<Char>(i)) != set->inv);
            classTables.push_back(table);
            step.table = &classTables.back();
        }
    } else if (exactly<Traits, BasicNFACIClassNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::CIClass;
    } else if (exactly<Traits, BasicNFAEndNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::End;
    } else if (exactly<Traits, BasicNFAAcceptNode<Traits>>(node) != nullptr) {
        step.kind = node->next == nullptr ? StepKind::Terminal : StepKind::Pass;
    } else if (exactly<Traits, BasicNFASubStartNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::Pass;
    } else if (auto* alternation = exactly<Traits, BasicNFAOrNode<Traits>>(node)) {
        step.kind = StepKind::Or;
        step.next = stepOf(alternation->one);
        step.alt = stepOf(alternation->two);
    } else if (auto* quote = exactly<Traits, BasicNFAQuoteNode<Traits>>(node)) {
        step.kind = quote->str.empty() ? StepKind::Pass : StepKind::Literal;
        step.literal = static_cast<int>(literals.size());
        literals.push_back(quote->str);
    } else if (auto* foldedQuote = exactly<Traits, BasicNFACIQuoteNode<Traits>>(node)) {
        step.kind = foldedQuote->str.empty() ? StepKind::Pass : StepKind::CILiteral;
        step.literal = static_cast<int>(literals.size());
        literals.push_back(foldedQuote->str);
    } else if (auto* lookAhead = exactly<Traits, BasicNFALookAheadNode<Traits>>(node)) {
        step.kind = StepKind::LookAhead;
        step.flag = lookAhead->pos;
        step.alt = stepOf(lookAhead->inner);
    } else if (auto* lookBehind = exactly<Traits, BasicNFALookBehindNode<Traits>>(node)) {
        // An inline flag group compiles to an empty positive look-behind, which passes everywhere.
        if (lookBehind->str.empty() && lookBehind->pos) {
            step.kind = StepKind::Pass;
            return;
        }
        step.kind = StepKind::LookBehind;
        step.flag = lookBehind->pos;
        step.literal = static_cast<int>(literals.size());
        literals.push_back(lookBehind->str);
    } else if (exactly<Traits, BasicNFAStartOfLineNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::StartOfLine;
    } else if (exactly<Traits, BasicNFAEndOfLineNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::EndOfLine;
    } else if (exactly<Traits, BasicNFAStartOfInputNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::StartOfInput;
    } else if (auto* endOfInput = exactly<Traits, BasicNFAEndOfInputNode<Traits>>(node)) {
        step.kind = StepKind::EndOfInput;
        step.flag = endOfInput->term;
    } else if (auto* boundary = exactly<Traits, BasicNFAWordBoundaryNode<Traits>>(node)) {
        step.kind = StepKind::WordBoundary;
        step.flag = boundary->pos;
    } else if (exactly<Traits, BasicNFAEndOfMatchNode<Traits>>(node) != nullptr) {
        step.kind = StepKind::EndOfMatch;
    } else if (auto* reference = exactly<Traits, BasicNFAReferenceNode<Traits>>(node)) {
        step.kind = StepKind::Reference;
        step.gi = reference->gi;
    } else if (auto* groupHead = exactly<Traits, BasicNFAGroupHeadNode<Traits>>(node)) {
        step.kind = StepKind::GroupHead;
        step.gi = groupHead->gi;
    } else if (auto* groupTail = exactly<Traits, BasicNFAGroupTailNode<Traits>>(node)) {
        step.kind = StepKind::GroupTail;
        step.gi = groupTail->gi;
    } else if (auto* prologue = exactly<Traits, BasicNFAGroupLoopPrologueNode<Traits>>(node)) {
        step.kind = StepKind::LoopPrologue;
        step.gi = prologue->gi;
    } else if (auto* loop = exactly<Traits, BasicNFAGroupLoopNode<Traits>>(node)) {
        step.kind = StepKind::Loop;
        step.gi = loop->gi;
        step.min = loop->min;
        step.max = loop->max;
        step.type = static_cast<std::uint8_t>(loop->type);
        step.alt = stepOf(loop->inner);
        // An unknown loop type fails wherever the loop must choose.
        if (loop->type < kGreedy || loop->type > kPossessive)
            step.kind = StepKind::Opaque;
    } else {
        const BasicNFAQuantifierNode<Traits>* quantifier = nullptr;
        std::uint8_t type = kGreedy;
        if ((quantifier = exactly<Traits, BasicNFAGreedyQuantifierNode<Traits>>(node)) != nullptr)
            type = kGreedy;
        else if ((quantifier = exactly<Traits, BasicNFALazyQuantifierNode<Traits>>(node)) != nullptr)
            type = kLazy;
        else if ((quantifier = exactly<Traits, BasicNFAPossessiveQuantifierNode<Traits>>(node)) != nullptr)
            type = kPossessive;
        if (quantifier == nullptr) {
            step.kind = StepKind::Opaque;
            return;
        }
        step.type = type;
        step.min = quantifier->min;
        step.max = quantifier->max;
        if (quantifier->singleCharacterAtom() != nullptr) {
            step.kind = StepKind::CharRepeat;
            step.alt = stepOf(quantifier->singleCharacterAtom());
        } else {
            step.kind = StepKind::ChainRepeat;
            step.alt = stepOf(quantifier->inner);
        }
    }
}

template <class Traits>
FirstCharacters BasicPatternAnalysis<Traits>::atomCharacters(const Step& atom) const
{
    using namespace analysisdetail;
    FirstCharacters set;
    switch (atom.kind) {
    case StepKind::Char:
        set.addIndex(Traits::tableIndex(atom.ch));
        break;
    case StepKind::CIChar:
        set = foldedVariants(Traits::tableIndex(atom.ch));
        break;
    case StepKind::Class: {
        const auto* node = static_cast<const BasicNFAClassNode<Traits>*>(atom.node);
        set.low = *atom.table;
        set.high = node->inv || node->vals.hasMembersAbove255();
        break;
    }
    case StepKind::CIClass: {
        const auto* node = static_cast<const BasicNFACIClassNode<Traits>*>(atom.node);
        bool outsideAscii = node->inv || node->vals.hasMembersAbove255();
        for (int i = 128; i < 256 && !outsideAscii; ++i)
            outsideAscii = node->vals.contains(static_cast<Char>(i));
        if (outsideAscii) {
            set.addAll();
            break;
        }
        for (int i = 0; i < 128; ++i) {
            if (node->vals.contains(static_cast<Char>(i)) || node->vals.contains(static_cast<Char>(asciiLower(i))))
                set.addIndex(i);
        }
        addNonAscii(set);
        break;
    }
    default:
        set.addAll();
        break;
    }
    return set;
}

// A loop that allows one iteration at most always leaves once its body has
// run (every loop is entered through its prologue, which counts from 0): from
// inside the body, what follows is what follows the loop.
template <class Traits>
int BasicPatternAnalysis<Traits>::factsSuccessor(const Step& step) const
{
    if (step.next < 0 || step.kind == StepKind::LoopPrologue)
        return step.next;
    const Step& target = steps[static_cast<std::size_t>(step.next)];
    if (target.kind == StepKind::Loop && target.min <= 1 && target.max <= 1)
        return target.next;
    return step.next;
}

template <class Traits>
void BasicPatternAnalysis<Traits>::computeFirstCharacters()
{
    const std::size_t count = steps.size();
    first.assign(count, FirstCharacters());
    emptyEnds.assign(count, 0);

    // Who reads each step's facts, to revisit them when those facts grow.
    std::vector<std::vector<int>> readers(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        if (step.kind == StepKind::Opaque)
            continue;
        const int next = factsSuccessor(step);
        if (next >= 0)
            readers[static_cast<std::size_t>(next)].push_back(static_cast<int>(i));
        if (step.alt >= 0 && (altContinuesWalk(step.kind) || step.kind == StepKind::ChainRepeat))
            readers[static_cast<std::size_t>(step.alt)].push_back(static_cast<int>(i));
    }

    auto firstOf = [&](int step) { return step < 0 ? FirstCharacters() : first[static_cast<std::size_t>(step)]; };
    auto emptyOf = [&](int step) { return step < 0 ? std::uint8_t(0) : emptyEnds[static_cast<std::size_t>(step)]; };

    std::vector<int> pending;
    std::vector<bool> queued(count, true);
    for (std::size_t i = count; i-- > 0;)
        pending.push_back(static_cast<int>(i));
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        queued[static_cast<std::size_t>(index)] = false;
        const Step& step = steps[static_cast<std::size_t>(index)];
        const int next = factsSuccessor(step);
        FirstCharacters set;
        std::uint8_t empty = 0;
        switch (isCharacterStep(step.kind) ? StepKind::Char : step.kind) {
        case StepKind::Char:
            // Every one-character step: the characters it takes.
            set = atomCharacters(step);
            break;
        case StepKind::Literal:
            set.addIndex(Traits::tableIndex(literals[static_cast<std::size_t>(step.literal)][0]));
            break;
        case StepKind::CILiteral:
            set = analysisdetail::foldedVariants(
                Traits::tableIndex(literals[static_cast<std::size_t>(step.literal)][0]));
            break;
        case StepKind::End:
            empty = kReachesEnd;
            break;
        case StepKind::Terminal:
            empty = kReachesTerminal;
            break;
        case StepKind::Or:
        case StepKind::Loop:
            set = firstOf(next);
            set.merge(firstOf(step.alt));
            empty = emptyOf(next) | emptyOf(step.alt);
            break;
        case StepKind::Reference:
            set.addAll();
            empty = emptyOf(next);
            break;
        case StepKind::CharRepeat:
            set = step.alt >= 0 ? atomCharacters(steps[static_cast<std::size_t>(step.alt)]) : FirstCharacters();
            if (step.min == 0) {
                set.merge(firstOf(next));
                empty = emptyOf(next);
            }
            break;
        case StepKind::ChainRepeat:
            // Each repetition is a walk of its own, ending at its terminal.
            set = firstOf(step.alt);
            if (step.min == 0 || (emptyOf(step.alt) & kReachesTerminal) != 0) {
                set.merge(firstOf(next));
                empty = emptyOf(next);
            }
            break;
        case StepKind::Opaque:
            set.addAll();
            empty = kReachesEnd | kReachesTerminal;
            break;
        default:
            // Zero-width steps: whatever follows them.
            set = firstOf(next);
            empty = emptyOf(next);
            break;
        }
        FirstCharacters& known = first[static_cast<std::size_t>(index)];
        std::uint8_t& knownEmpty = emptyEnds[static_cast<std::size_t>(index)];
        set.merge(known);
        empty = static_cast<std::uint8_t>(empty | knownEmpty);
        if (set == known && empty == knownEmpty)
            continue;
        known = set;
        knownEmpty = empty;
        for (int reader : readers[static_cast<std::size_t>(index)]) {
            if (!queued[static_cast<std::size_t>(reader)]) {
                queued[static_cast<std::size_t>(reader)] = true;
                pending.push_back(reader);
            }
        }
    }
}

template <class Traits>
void BasicPatternAnalysis<Traits>::findSideEffects()
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        switch (step.kind) {
        case StepKind::Reference:
            hasBackReference = true;
            break;
        case StepKind::EndOfMatch:
            hasEndOfMatch = true;
            break;
        case StepKind::Opaque:
            // The start node at the head is driven by the walk itself.
            if (!(headIsStart && i == 0))
                hasOpaque = true;
            break;
        case StepKind::Loop:
            if (step.type == kPossessive)
                hasPossessiveLoop = true;
            break;
        default:
            break;
        }
    }

    // A failed path leaves something behind where it passed a look-ahead or
    // a repetition of a chain whose body captured (a body that matched keeps
    // its captures), a possessive loop (whose mark is not put back) or a node
    // the walk does not know; skipping such a path would change what is
    // reported. A failure reads the search's start where it passed \G, and a
    // capture made before it where it passed a back-reference to a group it
    // has not both opened and closed on the way (readersOfEarlierCaptures).
    const std::size_t count = steps.size();
    std::vector<bool> captures(count, false);
    std::vector<bool> reads(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        captures[i] = (step.kind == StepKind::GroupHead || step.kind == StepKind::GroupTail) && step.gi > 0;
        reads[i] = step.kind == StepKind::EndOfMatch;
    }
    // A body's walk stays inside the body, so what it reaches is what the body holds.
    const std::vector<bool> reachesCapture = stepsReaching(captures);
    std::vector<bool> leaves(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        if (keepsBodyCaptures(step.kind) && step.alt >= 0 && reachesCapture[static_cast<std::size_t>(step.alt)]) {
            capturesInBodies = true;
            leaves[i] = true;
        }
        if ((step.kind == StepKind::Loop && step.type == kPossessive) ||
            (step.kind == StepKind::Opaque && !(headIsStart && i == 0)))
            leaves[i] = true;
    }
    const std::vector<bool> leavesSomething = stepsReaching(leaves);
    const std::vector<bool> readsStart = stepsReaching(reads);
    const std::vector<bool> readsEarlierCapture = readersOfEarlierCaptures();
    failureIsPositional.assign(count, false);
    for (std::size_t i = 0; i < count; ++i)
        failureIsPositional[i] = !leavesSomething[i] && !readsStart[i] && !readsEarlierCapture[i];

    skippingPathsIsSafe = !hasOpaque && !hasPossessiveLoop && !capturesInBodies;
}

template <class Traits>
std::vector<bool> BasicPatternAnalysis<Traits>::stepsReaching(const std::vector<bool>& marked) const
{
    const std::size_t count = steps.size();
    std::vector<std::vector<int>> leadingHere(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        if (step.next >= 0)
            leadingHere[static_cast<std::size_t>(step.next)].push_back(static_cast<int>(i));
        if (step.alt >= 0)
            leadingHere[static_cast<std::size_t>(step.alt)].push_back(static_cast<int>(i));
    }
    std::vector<bool> reaching = marked;
    std::vector<int> pending;
    for (std::size_t i = 0; i < count; ++i) {
        if (marked[i])
            pending.push_back(static_cast<int>(i));
    }
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        for (int earlier : leadingHere[static_cast<std::size_t>(index)]) {
            if (!reaching[static_cast<std::size_t>(earlier)]) {
                reaching[static_cast<std::size_t>(earlier)] = true;
                pending.push_back(earlier);
            }
        }
    }
    return reaching;
}

template <class Traits>
std::vector<bool> BasicPatternAnalysis<Traits>::loopBody(std::size_t loopIndex) const
{
    std::vector<bool> inBody(steps.size(), false);
    inBody[loopIndex] = true;
    std::vector<int> pending{steps[loopIndex].alt};
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        if (index < 0 || inBody[static_cast<std::size_t>(index)])
            continue;
        inBody[static_cast<std::size_t>(index)] = true;
        const Step& step = steps[static_cast<std::size_t>(index)];
        pending.push_back(step.next);
        if (altContinuesWalk(step.kind))
            pending.push_back(step.alt);
    }
    return inBody;
}

template <class Traits>
std::vector<std::vector<LoopKey>> BasicPatternAnalysis<Traits>::loopKeysOfSteps() const
{
    // A step inside a loop's body depends on that loop's state: the steps a
    // walk reaches from the body without passing the loop node again.
    const std::size_t count = steps.size();
    std::vector<std::vector<LoopKey>> keysOfStep(count);
    for (std::size_t loopIndex = 0; loopIndex < count; ++loopIndex) {
        const Step& loop = steps[loopIndex];
        if (loop.kind != StepKind::Loop)
            continue;
        const int countLimit = loop.max == kUnboundedRepetition ? loop.min : std::max(loop.min, loop.max);
        const LoopKey key{loop.gi, countLimit};
        const std::vector<bool> inBody = loopBody(loopIndex);
        for (std::size_t i = 0; i < count; ++i) {
            if (inBody[i])
                keysOfStep[i].push_back(key);
        }
    }
    return keysOfStep;
}

template <class Traits>
void BasicPatternAnalysis<Traits>::giveLoopKeys(Step& step, const std::vector<LoopKey>& keys)
{
    if (step.loopKeyBegin != step.loopKeyEnd || keys.empty())
        return;
    step.loopKeyBegin = static_cast<int>(loopKeys.size());
    loopKeys.insert(loopKeys.end(), keys.begin(), keys.end());
    step.loopKeyEnd = static_cast<int>(loopKeys.size());
}

template <class Traits>
void BasicPatternAnalysis<Traits>::assignMemoRows(const std::vector<std::vector<LoopKey>>& keysOfStep)
{
    using namespace analysisdetail;
    const std::size_t count = steps.size();

    // The steps whose failures are worth remembering: where a walk chooses,
    // and what follows a repetition, which is tried at many positions; each
    // where its failure depends on the position and the loops' state alone.
    std::vector<bool> remembered(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        if (step.kind == StepKind::Or || step.kind == StepKind::Loop) {
            remembered[i] = true;
        } else if ((step.kind == StepKind::CharRepeat || step.kind == StepKind::ChainRepeat) &&
                   step.type != kPossessive) {
            remembered[i] = true;
            if (step.next >= 0)
                remembered[static_cast<std::size_t>(step.next)] = true;
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (!remembered[i] || !failureIsPositional[i])
            continue;
        long long states = 1;
        for (const LoopKey& key : keysOfStep[i]) {
            states *= 2LL * (static_cast<long long>(key.countLimit) + 1);
            if (states > kMemoStatesPerStep)
                break;
        }
        if (states > kMemoStatesPerStep)
            continue;
        Step& step = steps[i];
        step.memoRow = memoRows;
        giveLoopKeys(step, keysOfStep[i]);
        memoRows += static_cast<int>(states);
    }
    memoAllowed = memoRows > 0;
}

// A back-reference reads what its group's head and tail last wrote. A walk
// from a step reads a capture written before that step only if a path from
// it reaches a reference without passing the group's tail, or reaches the
// tail without passing the head (the step lies inside the group). Where
// neither can happen, every reference on the way reads a capture that the
// walk from the step made itself, whatever came before.
template <class Traits>
std::vector<bool> BasicPatternAnalysis<Traits>::readersOfEarlierCaptures() const
{
    const std::size_t count = steps.size();
    std::vector<bool> readers(count, false);
    if (!hasBackReference)
        return readers;
    std::vector<std::vector<int>> leadingHere(count);
    std::vector<int> referenced;
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        if (step.next >= 0)
            leadingHere[static_cast<std::size_t>(step.next)].push_back(static_cast<int>(i));
        if (step.alt >= 0)
            leadingHere[static_cast<std::size_t>(step.alt)].push_back(static_cast<int>(i));
        if (step.kind == StepKind::Reference && step.gi > 0)
            referenced.push_back(step.gi);
    }
    std::sort(referenced.begin(), referenced.end());
    referenced.erase(std::unique(referenced.begin(), referenced.end()), referenced.end());

    // Marks every step from which one of `targets` is reachable without
    // passing a step of kind `barrier` for the group.
    std::vector<bool> reached(count);
    auto markReaching = [&](int gi, StepKind target, StepKind barrier) {
        std::fill(reached.begin(), reached.end(), false);
        std::vector<int> pending;
        for (std::size_t i = 0; i < count; ++i) {
            if (steps[i].kind == target && steps[i].gi == gi) {
                reached[i] = true;
                pending.push_back(static_cast<int>(i));
            }
        }
        while (!pending.empty()) {
            const int index = pending.back();
            pending.pop_back();
            readers[static_cast<std::size_t>(index)] = true;
            for (int before : leadingHere[static_cast<std::size_t>(index)]) {
                const Step& step = steps[static_cast<std::size_t>(before)];
                if (reached[static_cast<std::size_t>(before)] || (step.kind == barrier && step.gi == gi))
                    continue;
                reached[static_cast<std::size_t>(before)] = true;
                pending.push_back(before);
            }
        }
    };
    for (int gi : referenced) {
        markReaching(gi, StepKind::Reference, StepKind::GroupTail);
        markReaching(gi, StepKind::GroupTail, StepKind::GroupHead);
    }
    return readers;
}

// The successor of a character repetition fails or not at an end whatever
// start the repetition came from, as long as its failure depends on the
// position and the loops' state alone (failureIsPositional): the state of the
// loops around the repetition (their counts, and that their iterations began
// before the end) is part of what a failed run remembers.
template <class Traits>
void BasicPatternAnalysis<Traits>::findRememberedRuns(const std::vector<std::vector<LoopKey>>& keysOfStep)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step& step = steps[i];
        if (step.kind != StepKind::CharRepeat || step.type == kPossessive || step.alt < 0)
            continue;
        if (step.next >= 0 && !failureIsPositional[static_cast<std::size_t>(step.next)])
            continue;
        // The loops' counts, as far as they matter, make one number.
        long long states = 1;
        for (const LoopKey& key : keysOfStep[i]) {
            states *= static_cast<long long>(key.countLimit) + 1;
            if (states > analysisdetail::kRunStatesLimit)
                break;
        }
        if (states > analysisdetail::kRunStatesLimit)
            continue;
        giveLoopKeys(step, keysOfStep[i]);
        step.remembersRuns = true;
        runsRemembered = true;
    }
}

template <class Traits>
typename BasicPatternAnalysis<Traits>::Place BasicPatternAnalysis<Traits>::exactPlace(Char c)
{
    Place place;
    place.set.addIndex(Traits::tableIndex(c));
    place.exact = true;
    place.ch = c;
    return place;
}

template <class Traits>
std::vector<int> BasicPatternAnalysis<Traits>::mandatoryPath(int step, int stop, std::vector<PlaceRun>* runs,
                                                             int depth) const
{
    using namespace analysisdetail;
    std::vector<int> path;
    PlaceRun run;
    auto flush = [&]() {
        if (runs != nullptr && !run.empty())
            runs->push_back(run);
        run.clear();
    };
    // A character under case-insensitivity: both cases, and what folding may bring.
    auto foldedPlace = [](Char c, Place& place) {
        place.set = foldedVariants(Traits::tableIndex(c));
        place.exact = false;
        return !place.set.isAll();
    };
    int index = step;
    while (index >= 0 && index != stop && path.size() <= steps.size()) {
        path.push_back(index);
        const Step& current = steps[static_cast<std::size_t>(index)];
        int following = current.next;
        switch (current.kind) {
        case StepKind::Char:
            run.push_back(exactPlace(current.ch));
            break;
        case StepKind::Literal:
            for (Char c : literals[static_cast<std::size_t>(current.literal)])
                run.push_back(exactPlace(c));
            break;
        case StepKind::CIChar:
        case StepKind::CILiteral: {
            const String characters = current.kind == StepKind::CIChar
                                          ? String(1, current.ch)
                                          : literals[static_cast<std::size_t>(current.literal)];
            for (Char c : characters) {
                Place place;
                if (foldedPlace(c, place))
                    run.push_back(place);
                else
                    flush();
            }
            break;
        }
        case StepKind::Pass:
        case StepKind::GroupHead:
        case StepKind::GroupTail:
        case StepKind::LoopPrologue:
        case StepKind::LookAhead:
        case StepKind::LookBehind:
        case StepKind::StartOfLine:
        case StepKind::EndOfLine:
        case StepKind::StartOfInput:
        case StepKind::EndOfInput:
        case StepKind::WordBoundary:
        case StepKind::EndOfMatch:
            // Zero-width: the characters around it are still consumed one after another.
            break;
        case StepKind::Or: {
            flush();
            following = jointOf(index, depth + 1);
            Place place;
            if (runs != nullptr && placeOfEveryBranch(index, following, depth + 1, place))
                runs->push_back(PlaceRun{place});
            break;
        }
        case StepKind::CharRepeat: {
            flush();
            if (current.min < 1 || current.alt < 0 || runs == nullptr)
                break;
            const Step& atom = steps[static_cast<std::size_t>(current.alt)];
            Place place;
            if (atom.kind == StepKind::Char)
                runs->push_back(PlaceRun{exactPlace(atom.ch)});
            else if (atom.kind == StepKind::CIChar && foldedPlace(atom.ch, place))
                runs->push_back(PlaceRun{place});
            break;
        }
        case StepKind::ChainRepeat:
        case StepKind::Loop:
            flush();
            // At least one repetition (or iteration) must succeed.
            if (current.min >= 1 && runs != nullptr && depth < 64)
                mandatoryPath(current.alt, current.kind == StepKind::Loop ? index : -1, runs, depth + 1);
            break;
        case StepKind::End:
        case StepKind::Terminal:
        case StepKind::Opaque:
            following = -1;
            break;
        default:
            // Consumes characters of its own choosing.
            flush();
            break;
        }
        index = following;
    }
    flush();
    return path;
}

// The accept where both branches of an alternation meet: the first step of
// the second branch's path that the first branch's path also takes.
template <class Traits>
int BasicPatternAnalysis<Traits>::jointOf(int orStep, int depth) const
{
    int& known = joints[static_cast<std::size_t>(orStep)];
    if (known != -2)
        return known;
    known = -1;
    if (depth > 64)
        return -1;
    const Step& alternation = steps[static_cast<std::size_t>(orStep)];
    const std::vector<int> firstPath = mandatoryPath(alternation.next, -1, nullptr, depth);
    const std::vector<int> secondPath = mandatoryPath(alternation.alt, -1, nullptr, depth);
    std::vector<bool> onFirst(steps.size(), false);
    for (int index : firstPath)
        onFirst[static_cast<std::size_t>(index)] = true;
    for (int index : secondPath) {
        if (onFirst[static_cast<std::size_t>(index)]) {
            known = index;
            break;
        }
    }
    return known;
}

// Every match through the alternation takes one branch and consumes what
// that branch needs, so one of a place of each branch is needed: the pair
// whose characters together are fewest, the later one on a tie.
template <class Traits>
bool BasicPatternAnalysis<Traits>::placeOfEveryBranch(int orStep, int joint, int depth, Place& place) const
{
    constexpr std::size_t kPlacesWeighed = 64;
    if (depth > 64)
        return false;
    const Step& alternation = steps[static_cast<std::size_t>(orStep)];
    std::vector<Place> branchPlaces[2];
    const int branches[2] = {alternation.next, alternation.alt};
    for (int b = 0; b < 2; ++b) {
        std::vector<PlaceRun> runs;
        mandatoryPath(branches[b], joint, &runs, depth);
        for (const PlaceRun& run : runs) {
            for (const Place& each : run) {
                if (branchPlaces[b].size() < kPlacesWeighed)
                    branchPlaces[b].push_back(each);
            }
        }
    }
    // A value above 255 weighs as much as half of all the others.
    auto weight = [](const FirstCharacters& set) { return set.low.count() + (set.high ? 128 : 0); };
    bool found = false;
    std::size_t lightest = 0;
    for (const Place& one : branchPlaces[0]) {
        for (const Place& two : branchPlaces[1]) {
            Place joined;
            joined.set = one.set;
            joined.set.merge(two.set);
            if (joined.set.isAll() || (found && weight(joined.set) > lightest))
                continue;
            joined.exact = one.exact && two.exact && one.ch == two.ch;
            joined.ch = one.ch;
            place = joined;
            lightest = weight(joined.set);
            found = true;
        }
    }
    return found;
}

template <class Traits>
void BasicPatternAnalysis<Traits>::findLiterals()
{
    const int entry = headIsStart ? attemptStep : headStep;
    if (entry < 0 || hasOpaque)
        return;

    for (int index = entry; index >= 0;) {
        const Step& step = steps[static_cast<std::size_t>(index)];
        if (step.kind == StepKind::Char)
            prefix.push_back(step.ch);
        else if (step.kind == StepKind::Literal)
            prefix += literals[static_cast<std::size_t>(step.literal)];
        else if (step.kind != StepKind::Pass && step.kind != StepKind::GroupHead &&
                 step.kind != StepKind::GroupTail && step.kind != StepKind::LookAhead &&
                 step.kind != StepKind::LookBehind && step.kind != StepKind::StartOfLine &&
                 step.kind != StepKind::StartOfInput && step.kind != StepKind::WordBoundary &&
                 step.kind != StepKind::EndOfMatch)
            break;
        index = step.next;
    }

    std::vector<PlaceRun> runs;
    mandatoryPath(entry, -1, &runs, 0);
    chooseRequiredRuns(runs);
}

// The longest run, and the last: a character the subject is short of is
// often the one after a long repetition. Literals are found fastest, so
// the literals among the runs are chosen so first, then the runs with a
// place that admits more.
template <class Traits>
void BasicPatternAnalysis<Traits>::chooseRequiredRuns(const std::vector<PlaceRun>& runs)
{
    std::vector<RequiredRun<Traits>> exactRuns;
    std::vector<RequiredRun<Traits>> otherRuns;
    for (const PlaceRun& run : runs) {
        RequiredRun<Traits> whole;
        RequiredRun<Traits> exactPart;
        bool allExact = true;
        for (const Place& place : run) {
            whole.places.push_back(place.set);
            allExact = allExact && place.exact;
            if (place.exact) {
                exactPart.literal.push_back(place.ch);
                exactPart.places.push_back(place.set);
                continue;
            }
            if (!exactPart.places.empty())
                exactRuns.push_back(exactPart);
            exactPart = RequiredRun<Traits>();
        }
        if (!exactPart.places.empty())
            exactRuns.push_back(exactPart);
        if (!allExact)
            otherRuns.push_back(whole);
    }
    for (const std::vector<RequiredRun<Traits>>* kind : {&exactRuns, &otherRuns}) {
        if (kind->empty())
            continue;
        const RequiredRun<Traits>* longest = &kind->front();
        for (const RequiredRun<Traits>& run : *kind) {
            if (run.length() >= longest->length())
                longest = &run;
        }
        requiredRuns.push_back(*longest);
        if (!(kind->back() == *longest))
            requiredRuns.push_back(kind->back());
    }
}

// Two starts p < q inside the run of a leading repetition reach each end of
// it with the same captures but for two kinds of group. The groups opened
// before the repetition and still open there began at p in one and at q in
// the other (groups closed before it hold an empty capture either way).
// Every other group is unset when an attempt begins; but a walk from the
// successor that fails may leave a group set, where it passed a body that
// keeps its captures (keepsBodyCaptures), and the attempt from p comes to an
// end after the failed walks from the ends it tried before. A greedy
// repetition tries its ends from the farthest down, so the ends of q come
// first from p too, in the same order and state; a possessive one tries one
// end. A lazy one tries them from the nearest up: p comes to the first end of
// q after the walks from the ends before it, and q with those groups unset.
// A character repetition holds no capture of its own, so the fact is sound
// unless a back-reference to a group of either kind can follow.
template <class Traits>
bool BasicPatternAnalysis<Traits>::leadingCapturesUnread(int leadIn, int repeat) const
{
    std::vector<int> differing;
    for (int index = leadIn; index != repeat; index = steps[static_cast<std::size_t>(index)].next) {
        const Step& step = steps[static_cast<std::size_t>(index)];
        if (step.kind == StepKind::GroupHead && step.gi > 0)
            differing.push_back(step.gi);
        else if (step.kind == StepKind::GroupTail)
            differing.erase(std::remove(differing.begin(), differing.end(), step.gi), differing.end());
    }
    // What the successor reaches, bodies included: the bodies' own steps are
    // those reached from a body's first step.
    const Step& repetition = steps[static_cast<std::size_t>(repeat)];
    std::vector<int> references;
    std::vector<bool> inKeptBody(steps.size(), false);
    std::vector<bool> seen(steps.size(), false);
    std::vector<int> pending{repetition.next};
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        if (index < 0 || seen[static_cast<std::size_t>(index)])
            continue;
        seen[static_cast<std::size_t>(index)] = true;
        const Step& step = steps[static_cast<std::size_t>(index)];
        if (step.kind == StepKind::Reference)
            references.push_back(step.gi);
        if (repetition.type == kLazy && keepsBodyCaptures(step.kind) && step.alt >= 0)
            inKeptBody[static_cast<std::size_t>(step.alt)] = true;
        pending.push_back(step.next);
        pending.push_back(step.alt);
    }
    if (references.empty())
        return true;
    // The groups written inside a kept body.
    pending.clear();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (inKeptBody[i])
            pending.push_back(static_cast<int>(i));
    }
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        const Step& step = steps[static_cast<std::size_t>(index)];
        if ((step.kind == StepKind::GroupHead || step.kind == StepKind::GroupTail) && step.gi > 0)
            differing.push_back(step.gi);
        for (int following : {step.next, step.alt}) {
            if (following >= 0 && !inKeptBody[static_cast<std::size_t>(following)]) {
                inKeptBody[static_cast<std::size_t>(following)] = true;
                pending.push_back(following);
            }
        }
    }
    for (int gi : references) {
        if (std::find(differing.begin(), differing.end(), gi) != differing.end())
            return false;
    }
    return true;
}

template <class Traits>
void BasicPatternAnalysis<Traits>::findLeadingRepeat()
{
    if (!headIsStart || hasEndOfMatch || hasOpaque)
        return;
    int index = attemptStep;
    // Group heads and tails before it only record the start.
    while (index >= 0 && (steps[static_cast<std::size_t>(index)].kind == StepKind::Pass ||
                          steps[static_cast<std::size_t>(index)].kind == StepKind::GroupHead ||
                          steps[static_cast<std::size_t>(index)].kind == StepKind::GroupTail))
        index = steps[static_cast<std::size_t>(index)].next;
    if (index < 0)
        return;
    const Step& step = steps[static_cast<std::size_t>(index)];
    if (step.kind == StepKind::CharRepeat && step.max == kUnboundedRepetition && step.alt >= 0 &&
        leadingCapturesUnread(attemptStep, index))
        leadingRepeat = index;
}
