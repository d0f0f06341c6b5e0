// The engine's three walks (WalkMode.h) must give the same answers. Each case
// runs under Reference, Plain and Fast, in the narrow and the wide build:
// compile or not, matches() with every group's span, the findFirst/findNext
// sequence with every group's span, findAll (also after the matcher was given
// another subject, and this one again), replace with group references and
// split. Cases: the fuzz seed corpus; generated patterns and subjects
// aimed at each fact the fast walk relies on (required literals, literal
// prefixes, leading ".*", line breaks, case-insensitivity, anchors,
// look-arounds, back-references, nested and empty-matching loops, captures
// that a failed walk leaves behind); and long subjects with known answers.
// A case on which any walk stops at one of the engine's limits is left out of
// the comparison and counted.

#include "FactShapes.h"
#include "FuzzInput.h"
#include "LongSubjects.h"
#include "LoopShapes.h"
#include "RandomDraws.h"
#include "Regex.h"
#include "WalkModeScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using regextest::kAllWalkModes;
using regextest::modeName;

namespace {

using regextest::StepLimitScope;
using regextest::WalkModeScope;

// Every walk stops within this many steps; a case where one does is left out.
constexpr long long kStepsPerCase = 1000000;

template <class String>
String textOf(const char* text)
{
    return String(text, text + std::char_traits<char>::length(text));
}

// Printable ASCII; other characters as escapes.
template <class String>
std::string printable(const String& text)
{
    std::string out;
    for (auto c : text) {
        const unsigned long value = static_cast<std::make_unsigned_t<typename String::value_type>>(c);
        if (value == '\n') {
            out += "\\n";
        } else if (value == '\r') {
            out += "\\r";
        } else if (value == '\\') {
            out += "\\\\";
        } else if (value >= 0x20 && value < 0x7F) {
            out.push_back(static_cast<char>(value));
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\x{%lX}", value);
            out += escape;
        }
    }
    return out;
}

using SpanList = std::vector<std::vector<int>>;

std::string printable(const std::vector<int>& spans)
{
    std::string out = "(";
    for (std::size_t i = 0; i < spans.size(); i += 2)
        out += (i == 0 ? "" : " ") + std::to_string(spans[i]) + "," + std::to_string(spans[i + 1]);
    return out + ")";
}

std::string printable(const SpanList& list)
{
    std::string out = "[";
    for (const std::vector<int>& spans : list)
        out += printable(spans);
    return out + "]";
}

template <class String>
std::string printable(const std::vector<String>& pieces)
{
    std::string out = "[";
    for (const String& piece : pieces)
        out += (out.size() == 1 ? "'" : ", '") + printable(piece) + "'";
    return out + "]";
}

template <class MatcherType>
std::vector<int> spansOf(const MatcherType& matcher)
{
    std::vector<int> spans;
    for (int i = 0; i < matcher.groupCount; ++i) {
        spans.push_back(matcher.groupStart(i));
        spans.push_back(matcher.groupEnd(i));
    }
    return spans;
}

// Everything a caller can observe of one pattern over one subject.
template <class PatternType>
struct Answers {
    using String = typename PatternType::String;

    bool compiled = false;
    bool whole = false;
    std::vector<int> wholeSpans;
    SpanList searchSpans;
    std::vector<String> found;
    // findAll on the same matcher after setSubject with another subject of
    // the same length, then after setSubject with this one again.
    std::vector<String> foundInOther;
    std::vector<String> foundAgain;
    String replaced;
    std::vector<String> keptPieces;
    std::vector<String> droppedPieces;
    // An operation stopped at one of the engine's limits. Replace and split
    // repeat the findNext sequence, so they stop only where it does.
    bool limitReached = false;
    // The findAll after another subject, or back on this one, stopped: those
    // two are left out of the comparison.
    bool seriesLimitReached = false;

    // Name and text of each observation, for reporting a difference.
    std::vector<std::pair<const char*, std::string>> observations() const
    {
        return {{"compiled", compiled ? "yes" : "no"},
                {"matches", whole ? "true " + printable(wholeSpans) : "false"},
                {"findFirst/findNext", printable(searchSpans)},
                {"findAll", printable(found)},
                {"findAll after another subject", printable(foundInOther)},
                {"findAll back on this subject", printable(foundAgain)},
                {"replace", "'" + printable(replaced) + "'"},
                {"split(keep empty, 3)", printable(keptPieces)},
                {"split(drop empty, 0)", printable(droppedPieces)}};
    }

    bool operator==(const Answers& other) const
    {
        return compiled == other.compiled && whole == other.whole && wholeSpans == other.wholeSpans &&
               searchSpans == other.searchSpans && found == other.found && foundInOther == other.foundInOther &&
               foundAgain == other.foundAgain && replaced == other.replaced &&
               keptPieces == other.keptPieces && droppedPieces == other.droppedPieces;
    }
};

template <class PatternType>
Answers<PatternType> answersUnder(RegexWalkMode mode, const typename PatternType::String& text, unsigned int flags,
                                  const typename PatternType::String& subject)
{
    using String = typename PatternType::String;
    setRegexWalkMode(mode);
    Answers<PatternType> answers;
    const std::unique_ptr<PatternType> pattern = PatternType::compile(text, flags);
    if (pattern == nullptr)
        return answers;
    answers.compiled = true;
    {
        const auto matcher = pattern->newMatcher(subject);
        answers.whole = matcher->matches();
        if (answers.whole)
            answers.wholeSpans = spansOf(*matcher);
        answers.limitReached |= matcher->limitReached();
        for (bool found = matcher->findFirst(); found; found = matcher->findNext())
            answers.searchSpans.push_back(spansOf(*matcher));
        answers.limitReached |= matcher->limitReached();
        answers.found = matcher->findAll();
        answers.limitReached |= matcher->limitReached();
        // The subject backwards: the same length, other texts at each position.
        matcher->setSubject(String(subject.rbegin(), subject.rend()));
        answers.foundInOther = matcher->findAll();
        answers.seriesLimitReached |= matcher->limitReached();
        matcher->setSubject(subject);
        answers.foundAgain = matcher->findAll();
        answers.seriesLimitReached |= matcher->limitReached();
    }
    answers.replaced = pattern->replace(subject, textOf<String>("<\\1|\\0>"));
    answers.keptPieces = pattern->split(subject, true, 3);
    answers.droppedPieces = pattern->split(subject, false, 0);
    return answers;
}

// Runs cases under every walk and reports the first few that differ.
class WalkComparison {
public:
    static constexpr int kMaxFailures = 10;

    template <class PatternType>
    void check(const typename PatternType::String& text, unsigned int flags,
               const typename PatternType::String& subject, const std::string& origin)
    {
        std::vector<Answers<PatternType>> answers;
        bool limitReached = false;
        for (RegexWalkMode mode : kAllWalkModes) {
            answers.push_back(answersUnder<PatternType>(mode, text, flags, subject));
            limitReached |= answers.back().limitReached;
        }
        ++cases;
        compiledCases += answers.front().compiled ? 1 : 0;
        matchingCases += answers.front().searchSpans.empty() ? 0 : 1;
        if (limitReached) {
            ++stoppedCases;
            return;
        }
        for (const Answers<PatternType>& some : answers) {
            if (!some.seriesLimitReached)
                continue;
            for (Answers<PatternType>& each : answers)
                each.foundInOther = each.foundAgain = {};
            break;
        }
        for (std::size_t m = 1; m < answers.size(); ++m) {
            if (answers[m] == answers.front())
                continue;
            if (++failures <= kMaxFailures)
                ADD_FAILURE() << origin << ": pattern '" << printable(text) << "' flags " << flags << " subject '"
                              << printable(subject) << "'\n"
                              << differences(answers.front(), answers[m], kAllWalkModes[m]);
            return;
        }
    }

    bool full() const { return failures >= kMaxFailures; }
    void printCounts(const char* what) const
    {
        std::printf("%s: %d cases, %d compile, %d find a match, %d left out because a walk stopped at a limit\n",
                    what, cases, compiledCases, matchingCases, stoppedCases);
    }

private:
    template <class PatternType>
    static std::string differences(const Answers<PatternType>& reference, const Answers<PatternType>& other,
                                   RegexWalkMode mode)
    {
        const auto expected = reference.observations();
        const auto actual = other.observations();
        std::string text;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].second == actual[i].second)
                continue;
            text += std::string(" ") + expected[i].first + ":\n  Reference " + expected[i].second + "\n  " +
                    modeName(mode) + " " + actual[i].second + "\n";
        }
        return text;
    }

    int cases = 0;
    int compiledCases = 0;
    int matchingCases = 0;
    int stoppedCases = 0;
    int failures = 0;
};

// Patterns write a syntax error to standard error; tests that compile many
// texts that may not compile keep it out of the log.
class QuietStderr {
public:
    QuietStderr() { testing::internal::CaptureStderr(); }
    ~QuietStderr() { testing::internal::GetCapturedStderr(); }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

TEST(WalkModeDifferentialTest, SeedCorpusGivesTheSameAnswersInEveryWalk)
{
    WalkModeScope scope(regexWalkMode());
    StepLimitScope steps(kStepsPerCase);
    regexfuzz::defineFuzzNames<Pattern, UPattern>();
    WalkComparison comparison;
    int inputs = 0;
    {
        QuietStderr quiet;
        for (const auto& entry : std::filesystem::directory_iterator(FWREGEX_FUZZ_CORPUS)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::optional<regexfuzz::FuzzInput> input =
                regexfuzz::decodeFuzzInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            if (!input)
                continue;
            const std::string name = entry.path().filename().string();
            comparison.check<Pattern>(input->pattern, input->flags, input->subject, name);
            comparison.check<UPattern>(regexfuzz::toWide(input->pattern, input->mode), input->flags,
                                       regexfuzz::toWide(input->subject, input->mode), name + " (wide)");
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
    comparison.printCounts("seed corpus");
}

// ---- generated cases ----

constexpr unsigned int I = Pattern::CASE_INSENSITIVE;
constexpr unsigned int S = Pattern::DOT_ALL;
constexpr unsigned int M = Pattern::MULTILINE;
constexpr unsigned int D = Pattern::UNIX_LINES;

// Characters above 0xFF exist only in the wide build; the narrow build reads each as this one.
constexpr wchar_t kNarrowStandIn = 0xE9;

std::string narrowed(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(static_cast<char>(c > 0xFF ? kNarrowStandIn : c));
    return out;
}

struct GeneratedPattern {
    std::wstring text;
    unsigned int flags;
    // The literal runs the pattern requires, so that subjects can hold them or not.
    std::vector<std::wstring> words;
    // Long enough to reach the fast walk's scans, short enough that the
    // backtracking of Reference stays quick on this pattern's loops.
    int maxSubject;
};

// Patterns and subjects over a tiny alphabet: a b c, A, alpha and ALPHA
// (above 0xFF), line breaks, a space and a digit.
class CaseGenerator : public regextest::RandomDraws {
public:
    explicit CaseGenerator(unsigned int seed) : regextest::RandomDraws(seed) {}

    GeneratedPattern nextPattern()
    {
        words.clear();
        loops = 0;
        loopDepth = 0;
        hasAlternation = false;
        nextGroup = 1;
        closedGroups.clear();
        static const unsigned int flagChoices[] = {0, 0, I, S, M, D, I | S, M | S, I | M, M | D, S | D, I | M | S};
        unsigned int flags = flagChoices[pick(0, static_cast<int>(std::size(flagChoices)) - 1)];
        std::wstring text;
        switch (pick(0, 4)) {
        case 0:
            text = sequence(0, pick(0, 2)) + word() + sequence(0, pick(0, 2));
            break;
        case 1:
            text = word() + sequence(0, pick(0, 3));
            break;
        case 2:
            text = leadingDot() + sequence(0, pick(0, 2)) + (pick(0, 2) != 0 ? word() : std::wstring());
            break;
        default:
            text = alternatives(0);
            break;
        }
        if (pick(0, 9) == 0) {
            static const wchar_t* const inlineFlags[] = {L"(?i)", L"(?s)", L"(?m)", L"(?d)", L"(?-i)", L"(?im)"};
            text = oneOf(inlineFlags) + text;
        }
        if (pick(0, 49) == 0)
            flags = Pattern::LITERAL | (flags & I);
        return {text, flags, words, maxSubjectLength()};
    }

    std::wstring subject(const GeneratedPattern& pattern)
    {
        const int limit = pattern.maxSubject;
        const int roll = pick(0, 9);
        const int length = pick(0, roll < 6 ? std::min(limit, 12) : roll < 9 ? std::min(limit, 40) : limit);
        const std::wstring word =
            pattern.words.empty() ? std::wstring(L"ab") : pattern.words[pick(0, static_cast<int>(pattern.words.size()) - 1)];
        const int kind = pick(0, 6);
        std::wstring text = tokens(length, kind == 5);
        const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(text.size())));
        switch (kind) {
        case 1:
            text.insert(at, word);
            break;
        case 2:
            text += word;
            break;
        case 3: {
            // The literal broken by a line end.
            static const wchar_t* const breaks[] = {L"\n", L"\r", L"\r\n"};
            const std::size_t cut = static_cast<std::size_t>(pick(1, static_cast<int>(word.size()) - 1));
            text.insert(at, word.substr(0, cut) + oneOf(breaks) + word.substr(cut));
            break;
        }
        case 4: {
            // A false start that overlaps the real occurrence.
            const std::size_t cut = static_cast<std::size_t>(pick(1, static_cast<int>(word.size()) - 1));
            text.insert(at, word.substr(0, cut) + word);
            break;
        }
        case 6:
            text.insert(at, otherCase(word));
            break;
        default:
            break;
        }
        return text;
    }

private:
    int maxSubjectLength() const
    {
        if (loopDepth >= 3)
            return 6;
        if (loopDepth == 2)
            return 10;
        if (loops >= 3)
            return 20;
        if (loops == 2)
            return 48;
        return 300;
    }

    std::wstring tokens(int length, bool lineBreaks)
    {
        static const wchar_t* const alphabet[] = {L"a", L"a",  L"b", L"b",      L"c",      L"A",      L"B",
                                                  L"\n", L"\r", L" ", L"\r\n", L"1",      L"\u00E9", L"\u03B1",
                                                  L"\u0391", L"ab", L"x"};
        static const wchar_t* const breaks[] = {L"\n", L"\r", L"\r\n", L"\n", L"a", L"b"};
        std::wstring text;
        while (static_cast<int>(text.size()) < length)
            text += lineBreaks ? oneOf(breaks) : oneOf(alphabet);
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    static std::wstring otherCase(std::wstring text)
    {
        for (wchar_t& c : text) {
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
            else if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
            else if (c == 0x3B1)
                c = 0x391;
            else if (c == 0x391)
                c = 0x3B1;
        }
        return text;
    }

    // A literal run that every match of its sequence contains.
    std::wstring word()
    {
        static const wchar_t* const runs[] = {L"ab", L"abc", L"ba", L"bab", L"cab", L"a\u03B1", L"Ab", L"aab"};
        std::wstring run = oneOf(runs);
        words.push_back(run);
        return run;
    }

    std::wstring leadingDot()
    {
        static const wchar_t* const loopsOfDot[] = {L".*", L".+", L".*?", L".+?", L".*+", L".{2,}", L"(?s).*", L"(?m).*"};
        noteLoop(1);
        return oneOf(loopsOfDot);
    }

    std::wstring alternatives(int depth)
    {
        std::wstring text = sequence(depth, pick(1, 3));
        while (pick(0, 3) == 0) {
            text += L"|" + sequence(depth, pick(0, 3));
            hasAlternation = true;
        }
        return text;
    }

    std::wstring sequence(int depth, int count)
    {
        std::wstring text;
        for (int i = 0; i < count; ++i)
            text += term(depth);
        return text;
    }

    std::wstring term(int depth)
    {
        switch (pick(0, depth >= 2 ? 5 : 13)) {
        case 0:
        case 1:
        case 2:
            return quantified(atom(), 1);
        case 3:
            return word();
        case 4:
            return anchor();
        case 5:
            return quotedRun();
        case 6:
        case 7:
            return group(depth);
        case 8:
            return lookAhead(depth);
        case 9:
            return lookBehind();
        case 10:
            return backReference();
        case 11:
            return emptyLoop();
        case 12:
            return scopedFlags(depth);
        default:
            return namedPattern();
        }
    }

    std::wstring atom()
    {
        static const wchar_t* const atoms[] = {L"a",   L"b",    L"c",     L"A",   L"\u03B1", L"\u0391", L"\\n",
                                               L"\\r", L"\n",   L".",     L"[ab]", L"[^a]",  L"[a-c]",  L"\\w",
                                               L"\\W", L"\\s",  L"\\d",   L"x",   L"[\u03B1-\u03C9]", L"\\x03B1"};
        return oneOf(atoms);
    }

    // Records a loop of the given nesting depth.
    void noteLoop(int depth)
    {
        ++loops;
        loopDepth = std::max(loopDepth, depth);
    }

    std::wstring quantifier(bool& repeats)
    {
        static const wchar_t* const counts[] = {L"*", L"+", L"?", L"{2}", L"{1,3}", L"{2,}", L"{,2}", L"{0}"};
        static const wchar_t* const kinds[] = {L"", L"", L"?", L"+"};
        const std::wstring count = oneOf(counts);
        repeats = count != L"?" && count != L"{0}";
        return count + oneOf(kinds);
    }

    // The piece with a quantifier half the time; a repeated piece is a loop one level above its body.
    std::wstring quantified(const std::wstring& piece, int depth)
    {
        if (pick(0, 1) == 0)
            return piece;
        bool repeats = false;
        const std::wstring suffix = quantifier(repeats);
        if (repeats)
            noteLoop(depth);
        return piece + suffix;
    }

    std::wstring anchor()
    {
        static const wchar_t* const anchors[] = {L"^", L"$", L"\\A", L"\\z", L"\\Z", L"\\b", L"\\B", L"\\G"};
        return oneOf(anchors);
    }

    std::wstring quotedRun()
    {
        static const wchar_t* const runs[] = {L"\\Qab\\E", L"\\Qa.\\E", L"\\Q*\\E", L"\\Qb\n\\E", L"\\Q\\E"};
        return quantified(oneOf(runs), 1);
    }

    std::wstring group(int depth)
    {
        static const wchar_t* const opens[] = {L"(", L"(", L"(?:", L"(?>"};
        const std::wstring open = oneOf(opens);
        const int number = open == L"(" ? nextGroup++ : 0;
        // The body's loops, counted apart so that a repeated group nests them.
        const int outerDepth = loopDepth;
        const bool outerAlternation = hasAlternation;
        loopDepth = 0;
        hasAlternation = false;
        const std::wstring body = alternatives(depth + 1);
        const int bodyDepth = std::max(loopDepth, hasAlternation ? 1 : 0);
        loopDepth = outerDepth;
        hasAlternation = outerAlternation;
        if (number != 0)
            closedGroups.push_back(number);
        return quantified(open + body + L")", bodyDepth + 1);
    }

    std::wstring lookAhead(int depth)
    {
        static const wchar_t* const kinds[] = {L"(?=", L"(?!"};
        return oneOf(kinds) + alternatives(depth + 1) + L")";
    }

    std::wstring lookBehind()
    {
        static const wchar_t* const kinds[] = {L"(?<=", L"(?<!"};
        static const wchar_t* const literals[] = {L"a", L"ab", L"b", L"\n", L"\u03B1", L"\r"};
        return std::wstring(oneOf(kinds)) + oneOf(literals) + L")";
    }

    std::wstring backReference()
    {
        // Now and then a group that is still open or does not exist.
        const int number = closedGroups.empty() || pick(0, 7) == 0
                               ? pick(1, 3)
                               : closedGroups[static_cast<std::size_t>(pick(0, static_cast<int>(closedGroups.size()) - 1))];
        return quantified(L"(?:\\" + std::to_wstring(number) + L")", 1);
    }

    std::wstring emptyLoop()
    {
        static const wchar_t* const loopsOverEmpty[] = {L"(a*)*", L"(a?)+", L"(|b)*", L"(?:)*", L"(\\b)*", L"(a*)+?",
                                                        L"(?:a*|b)*", L"(a*){2,}", L"(a?){,3}", L"(?:(?=a))*"};
        const std::wstring loop = oneOf(loopsOverEmpty);
        nextGroup += loop[1] == L'?' ? 0 : 1;
        noteLoop(2);
        return loop;
    }

    std::wstring scopedFlags(int depth)
    {
        static const wchar_t* const opens[] = {L"(?i:", L"(?-i:", L"(?s:", L"(?m:", L"(?d:"};
        return oneOf(opens) + alternatives(depth + 1) + L")";
    }

    std::wstring namedPattern()
    {
        static const wchar_t* const names[] = {L"{digits}", L"{either}", L"{pair}"};
        const std::wstring name = oneOf(names);
        // {either} and {pair} bring capturing groups of their own.
        nextGroup += name == L"{pair}" ? 2 : name == L"{either}" ? 1 : 0;
        return name;
    }

    std::vector<std::wstring> words;
    int loops = 0;
    int loopDepth = 0;
    bool hasAlternation = false;
    int nextGroup = 1;
    std::vector<int> closedGroups;
};

TEST(WalkModeDifferentialTest, GeneratedCasesGiveTheSameAnswersInEveryWalk)
{
    const int kPatterns = 1500;
    const int kSubjectsPerPattern = 3;
    WalkModeScope scope(regexWalkMode());
    StepLimitScope steps(kStepsPerCase);
    regexfuzz::defineFuzzNames<Pattern, UPattern>();
    CaseGenerator generator(13072026);
    WalkComparison comparison;
    {
        QuietStderr quiet;
        for (int n = 0; n < kPatterns && !comparison.full(); ++n) {
            const GeneratedPattern pattern = generator.nextPattern();
            for (int s = 0; s < kSubjectsPerPattern; ++s) {
                const std::wstring subject = generator.subject(pattern);
                const std::string origin = "generated case " + std::to_string(n) + "." + std::to_string(s);
                comparison.check<Pattern>(narrowed(pattern.text), pattern.flags, narrowed(subject), origin);
                comparison.check<UPattern>(pattern.text, pattern.flags, subject, origin + " (wide)");
            }
        }
    }
    comparison.printCounts("generated");
}

// ---- repetitions behind flags and wrappers ----

// A character repetition at the head of the pattern or after something that
// consumes or looks ahead, behind each inline flag and each kind of group,
// then a successor: the facts must see through what consumes nothing, and a
// run whose every end failed may fail again from a later start only when the
// successor reads no capture, no search start and no loop state.
struct RepetitionShape {
    std::wstring text;
    unsigned int flags;
    // Inside a group loop: nested repetitions, costly for the plain walks.
    bool inLoop;
};

class RepetitionShapeGenerator : public regextest::RandomDraws {
public:
    explicit RepetitionShapeGenerator(unsigned int seed) : regextest::RandomDraws(seed) {}

    // The n-th shape: every inline flag meets every wrapper and every
    // successor as n goes on; the rest is drawn at random. For a long
    // subject, no loop and no alternative that matches again and again.
    RepetitionShape shape(int n, bool forLongSubject)
    {
        static const unsigned int flagChoices[] = {0, 0, S, I, M, I | S};
        static const wchar_t* const inlineFlags[] = {L"",     L"(?s)",  L"(?i)", L"(?m)", L"(?d)",
                                                     L"(?-i)", L"(?im)", L"(?s)(?i)", L"(?i:)"};
        // R stands for the repetition.
        static const wchar_t* const wrappers[] = {L"R",    L"(R)",    L"(?:R)",      L"()R",
                                                  L"(?:)R", L"(?s:R)", L"(?:(?i)R)", L"((?:R))"};
        // Some with a maximum that a run outgrows, which then says nothing of later starts.
        static const wchar_t* const repetitions[] = {L".*",     L".*?",    L".+",    L".+?",  L"[^b]*",  L"[^b]*?",
                                                     L".{2,}",  L".{0,40}", L"[ax]*", L"\\w*", L".*+",    L"a*",
                                                     L".{0,3}", L".{1,4}?", L"[^b]{2,5}"};
        static const wchar_t* const before[] = {L"",    L"",        L"x",   L"(?=x)", L"\\bx",   L"(?i)x", L".*",
                                                L"(?:x|x.)", L"a?x", L"^x",    L"x(?s)", L"(?<=)", L"(?<!)"};
        static const wchar_t* const after[] = {
            L"xa$",     L"a$",          L"xa",        L"(x)a$",      L"xa\\Z",      L"x(?!b)",
            L"xa\\1",   L"\\1xa$",     L"\\Gxa|b",   L"(?:\\G|b)xa", L"xa|b$",        L"(?:xa)+$",
            L"x(a|ab)$", L"(?=(x))xa$|x", L"xa(?<=xa)$", L"(?=a)a\\b",  L"(?:x|\\2)a$"};
        const unsigned int flags = oneOf(flagChoices);
        std::wstring wrapper = wrappers[n / 9 % std::size(wrappers)];
        wrapper.replace(wrapper.find(L'R'), 1, oneOf(repetitions));
        static const wchar_t* const afterOnLongSubjects[] = {L"xa$",   L"a$",        L"xa\\Z",     L"(x)a$",
                                                             L"xa\\1", L"(?:xa)+$", L"x(a|ab)$", L"(?=a)a\\b"};
        const wchar_t* const successor = forLongSubject ? afterOnLongSubjects[n % std::size(afterOnLongSubjects)]
                                                        : after[n % std::size(after)];
        std::wstring text = std::wstring(inlineFlags[n % std::size(inlineFlags)]) + oneOf(before) + wrapper + successor;
        // Every fourth in a loop, whose state the successor reads: an
        // alternative lets a later iteration enter the run of an earlier one.
        static const wchar_t* const loops[] = {L"(?:T|b){2}$", L"(?:b|T){2}", L"(?:T|a)+$", L"(T)+$",
                                               L"(?:T)*+b",    L"(?:T)?b",    L"(?:T|x){3}b"};
        const bool inLoop = !forLongSubject && n % 4 == 3;
        if (inLoop) {
            std::wstring loop = oneOf(loops);
            loop.replace(loop.find(L'T'), 1, text);
            text = loop;
        }
        return {text, flags, inLoop};
    }

    // "xab" over and over with some change: the literal the successors look
    // for at the end, line breaks, other cases; or short pieces in any order,
    // where a later start may succeed after an earlier one in the same run failed.
    std::wstring subject(int length)
    {
        static const wchar_t* const pieces[] = {L"xab", L"xa", L"b", L"a", L"x", L"x", L"\n", L"XA", L"xb", L"ab"};
        std::wstring text;
        const int kind = pick(0, 5);
        while (static_cast<int>(text.size()) < length) {
            if (kind >= 4)
                text += oneOf(pieces);
            else if (kind == 2 && pick(0, 25) == 0)
                text += pick(0, 1) == 0 ? L"\n" : L"\r\n";
            else if (kind == 3 && pick(0, 3) == 0)
                text += L"XaB";
            else
                text += L"xab";
        }
        text.resize(static_cast<std::size_t>(length));
        if (kind == 1)
            text += L"xa";
        return text;
    }

};

TEST(WalkModeDifferentialTest, RepetitionsBehindFlagsAndWrappersGiveTheSameAnswersInEveryWalk)
{
    // Short subjects for many shapes; a few KB for fewer and without loops,
    // where the quadratic walks of Reference and Plain stay within the steps
    // of a case. A shape in a loop gets a very short subject.
    const int kShortPatterns = 400;
    const int kLongPatterns = 16;
    WalkModeScope scope(regexWalkMode());
    StepLimitScope steps(kStepsPerCase / 5);
    RepetitionShapeGenerator generator(2707);
    WalkComparison comparison;
    {
        QuietStderr quiet;
        for (int n = 0; n < kShortPatterns + kLongPatterns && !comparison.full(); ++n) {
            const bool longSubject = n >= kShortPatterns;
            const RepetitionShape shape = generator.shape(n, longSubject);
            const int maxLength = longSubject ? 2000 : shape.inLoop ? 12 : 40;
            for (int s = 0; s < (longSubject ? 2 : 3); ++s) {
                const std::wstring subject = generator.subject(generator.pick(longSubject ? 1000 : 0, maxLength));
                const std::string origin = "shape " + std::to_string(n) + "." + std::to_string(s);
                comparison.check<Pattern>(narrowed(shape.text), shape.flags, narrowed(subject), origin);
                comparison.check<UPattern>(shape.text, shape.flags, subject, origin + " (wide)");
            }
        }
    }
    comparison.printCounts("repetitions behind flags and wrappers");
}

// ---- groups in loops, back-references and search series ----

// Shapes where what the walk remembers meets captures: groups in nested
// loops, back-references after a leading repetition or a loop, captures in
// look-aheads, \G with case-insensitivity, alternations whose branches share
// a character, over short subjects made of a few pieces over and over (so
// that a findAll series meets the same failures again and again). In the
// shapes A is a one-character atom, B and C characters, R a leading repetition.
class LoopShapeGenerator {
public:
    explicit LoopShapeGenerator(unsigned int seed) : filler(seed) {}

    std::wstring shape(int n, unsigned int& flags)
    {
        static const char* const shapes[] = {
            "(A*)*B",         "(A+)+B$",           "([^;]*,)*;",          "(A|B)+C|A",
            "((A)|B)*C",      "(?:(A)*B)*C",       "(x(A*))*B",           "(?:(A)|A)*B\\1",
            "R(A)\\1",        "R(\\d)\\1",         "\\G(?:B|AB|A)*x",     "(?=(A))(?:.*B)*C",
            "x(.{1,3}?)*\\1B|B", "x(.{1,3}?)*\\1CB", "(?=(A+))A*B\\1",    "(A)\\1(A+)+B",
            "(?:(A+)|B)*C\\1", "(A*)*?B",          "(?:A|(B))+C|A",       "(A|AB)*?C",
            "R(?:(A)B|AB)*C", "(?:x|(A))(A*)+\\1B", "(A)(?:B|\\1A)*C",    "(?:(A)?(B)?)*\\2C",
            "(?:(A*)B){2}C",  "([^;]*,){2,3};",
        };
        static const unsigned int flagChoices[] = {0, 0, I, S, M};
        std::wstring text = filler.fill(shapes[n % std::size(shapes)]);
        flags = filler.oneOf(flagChoices);
        if (filler.pick(0, 7) == 0)
            text = L"(?i)" + text;
        return text;
    }

    std::wstring subject() { return filler.subject(14, true); }

private:
    regextest::LoopShapeFiller<std::wstring> filler;
};

TEST(WalkModeDifferentialTest, GroupsInLoopsBackReferencesAndSeriesGiveTheSameAnswersInEveryWalk)
{
    const int kPatterns = 480;
    const int kSubjectsPerPattern = 4;
    WalkModeScope scope(regexWalkMode());
    StepLimitScope steps(kStepsPerCase / 5);
    LoopShapeGenerator generator(2323);
    WalkComparison comparison;
    {
        QuietStderr quiet;
        for (int n = 0; n < kPatterns && !comparison.full(); ++n) {
            unsigned int flags = 0;
            const std::wstring text = generator.shape(n, flags);
            for (int s = 0; s < kSubjectsPerPattern; ++s) {
                const std::wstring subject = generator.subject();
                const std::string origin = "loop shape " + std::to_string(n) + "." + std::to_string(s);
                comparison.check<Pattern>(narrowed(text), flags, narrowed(subject), origin);
                comparison.check<UPattern>(text, flags, subject, origin + " (wide)");
            }
        }
    }
    comparison.printCounts("groups in loops, back-references and series");
}

// ---- shapes around the facts that skip starts ----

// Back-references after leading and inner repetitions, \G under
// case-insensitivity, captures in look-aheads and alternations whose
// branches each need a character (FactShapes.h), with every operation.
TEST(WalkModeDifferentialTest, ShapesAroundTheSkippingFactsGiveTheSameAnswersInEveryWalk)
{
    const int kShapes = 800;
    WalkModeScope scope(regexWalkMode());
    // Short subjects; the loops around a back-reference that still blow up stop early.
    StepLimitScope steps(kStepsPerCase / 50);
    regextest::FactShapeGenerator generator(2306);
    WalkComparison comparison;
    for (int n = 0; n < kShapes && !comparison.full(); ++n) {
        const regextest::FactShape shape = generator.shape(n);
        for (int s = 0; s < 3; ++s) {
            const std::string subject = generator.subject(s == 0 ? 60 : 16);
            const std::string origin = "fact shape " + std::to_string(n) + "." + std::to_string(s);
            comparison.check<Pattern>(shape.text, shape.flags, subject, origin);
            comparison.check<UPattern>(std::wstring(shape.text.begin(), shape.text.end()), shape.flags,
                                       std::wstring(subject.begin(), subject.end()), origin + " (wide)");
        }
    }
    comparison.printCounts("shapes around the skipping facts");
}

// ---- captures that a failed walk leaves behind ----

// A lazy leading repetition tries its ends from the nearest up, and a walk
// from an end that fails may leave a capture set where it passed an atomic
// group or a look-ahead; a back-reference to it then reads it at the next
// end, where an attempt from a later start reads it unset. The rows' series
// give every group's span of each match.
struct KeptCaptureRow {
    const char* pattern;
    const char* subject;
    bool whole;
    SpanList series;
};

const KeptCaptureRow kKeptCaptureRows[] = {
    {"a+?(?>(a)|)\\1", "aa", false, {{1, 2, -1, -1}}},
    {"a+?(?>(a)|)\\1", "xaa", false, {{2, 3, -1, -1}}},
    {"a+?(?>(a)|)\\1", "aab", false, {{1, 2, -1, -1}}},
    {"a+?(?>(a)|)\\1", "baa", false, {{2, 3, -1, -1}}},
    {"(?i)a+?(?>(a)|)\\1", "AA", false, {{1, 2, -1, -1}}},
    {"a*?(?>(a)|)\\1", "abab", false, {{1, 1, -1, -1}, {3, 3, -1, -1}}},
    {"a*?(?>(a)|)\\1", "aa", true, {{0, 2, 0, 1}}},
    {"a+?(?>(a)|b)\\1", "aab", false, {{1, 3, -1, -1}}},
    {"a+?(?>(a)|)\\1b", "aab", false, {{1, 3, -1, -1}}},
    {"a*?(?:(?=(a))x|)\\1\\1", "a", false, {{1, 1, -1, -1}}},
    {"a*?(?=(a)|)\\1\\1", "aaa", true, {{0, 2, 0, 1}, {3, 3, -1, -1}}},
};

template <class PatternType>
void expectKeptCaptureRow(const KeptCaptureRow& row)
{
    using String = typename PatternType::String;
    const std::unique_ptr<PatternType> pattern = PatternType::compile(textOf<String>(row.pattern), 0);
    ASSERT_NE(pattern, nullptr);
    const auto matcher = pattern->newMatcher(textOf<String>(row.subject));
    EXPECT_EQ(matcher->matches(), row.whole);
    SpanList series;
    for (bool found = matcher->findFirst(); found; found = matcher->findNext())
        series.push_back(spansOf(*matcher));
    EXPECT_EQ(series, row.series);
    EXPECT_FALSE(matcher->limitReached());
}

TEST(WalkModeDifferentialTest, CapturesLeftByAFailedWalkAfterALazyLeadingRepetitionGiveTheReferenceAnswers)
{
    WalkModeScope scope(regexWalkMode());
    WalkComparison comparison;
    for (const KeptCaptureRow& row : kKeptCaptureRows) {
        for (RegexWalkMode mode : kAllWalkModes) {
            setRegexWalkMode(mode);
            SCOPED_TRACE(std::string(row.pattern) + " over '" + row.subject + "', " + modeName(mode));
            expectKeptCaptureRow<Pattern>(row);
            expectKeptCaptureRow<UPattern>(row);
        }
        comparison.check<Pattern>(row.pattern, 0, row.subject, row.pattern);
        comparison.check<UPattern>(textOf<std::wstring>(row.pattern), 0, textOf<std::wstring>(row.subject),
                                   std::string(row.pattern) + " (wide)");
    }
}

// Leading repetitions of each kind before atomic groups, possessive
// repetitions and look-aheads that hold captures, with back-references
// before, inside and after them (FactShapes.h). REGEX_KEPT_CAPTURE_SHAPES
// sets another number of shapes, for long runs by hand.
TEST(WalkModeDifferentialTest, CapturesKeptByFailedWalksGiveTheSameAnswersInEveryWalk)
{
    int shapes = 3000;
    if (const char* count = std::getenv("REGEX_KEPT_CAPTURE_SHAPES"))
        shapes = std::atoi(count);
    const int kSubjectsPerShape = 4;
    WalkModeScope scope(regexWalkMode());
    StepLimitScope steps(kStepsPerCase / 50);
    regextest::KeptCaptureShapeGenerator generator(3107);
    WalkComparison comparison;
    long long lazyBeforeKeptCapture = 0;
    {
        QuietStderr quiet;
        for (int n = 0; n < shapes && !comparison.full(); ++n) {
            const regextest::KeptCaptureShapeGenerator::Shape shape = generator.shape(n);
            for (int s = 0; s < kSubjectsPerShape; ++s) {
                const std::string subject = generator.subject(s == 0 ? 16 : 7);
                const std::string origin = "kept capture shape " + std::to_string(n) + "." + std::to_string(s);
                comparison.check<Pattern>(shape.text, shape.flags, subject, origin);
                comparison.check<UPattern>(std::wstring(shape.text.begin(), shape.text.end()), shape.flags,
                                           std::wstring(subject.begin(), subject.end()), origin + " (wide)");
                lazyBeforeKeptCapture += shape.lazyBeforeKeptCapture ? 2 : 0;
            }
        }
    }
    comparison.printCounts("captures kept by failed walks");
    std::printf("of them %lld with a lazy leading repetition before a kept capture that a back-reference reads\n",
                lazyBeforeKeptCapture);
}

// ---- long subjects with known answers ----

enum class Operation { Whole, Search, FindAll };

struct LongCase {
    const char* pattern;
    unsigned int flags;
    std::string subject;
    Operation operation;
    SpanList expected;
    // A group loop over the whole subject: the recursive Reference walk may stop at its depth limit.
    bool deep;
};

using regextest::mixOfAAndB;
using regextest::repeatedToSize;

// 80-character lines without an x, then one line with an x at column 40.
std::string linesWithLateX()
{
    const std::string line = repeatedToSize("lorem ipsum dolor ", 79).substr(0, 79) + "\n";
    return repeatedToSize(line, 10 * 1024) + line.substr(0, 40) + "x" + line.substr(41);
}

std::vector<LongCase> longCases()
{
    constexpr int kSize = 100 * 1024;
    const std::string prose = repeatedToSize("the quick brown fox jumps over the lazy dog ", kSize - 6) + "needle";
    const int proseEnd = static_cast<int>(prose.size());
    const std::string late = linesWithLateX();
    const int lastLine = static_cast<int>(late.rfind('\n', late.size() - 2)) + 1;
    return {
        {"(?:a|b)*", 0, mixOfAAndB(kSize), Operation::Whole, {{0, kSize}}, true},
        {"(a)*", 0, std::string(kSize, 'a'), Operation::Whole, {{0, kSize, kSize - 1, kSize}}, true},
        {"(ab)*", 0, repeatedToSize("ab", kSize), Operation::Whole, {{0, kSize, kSize - 2, kSize}}, true},
        {"(ab)+", 0, repeatedToSize("ab", 4000), Operation::FindAll, {{0, 4000, 3998, 4000}}, true},
        {"needle", 0, prose, Operation::Search, {{proseEnd - 6, proseEnd}}, false},
        {"NEEDLE", Pattern::CASE_INSENSITIVE, prose, Operation::Search, {{proseEnd - 6, proseEnd}}, false},
        {"Q", 0, prose, Operation::Search, {}, false},
        {".*needle", Pattern::DOT_ALL, prose, Operation::Search, {{0, proseEnd}}, false},
        {".*x", 0, late, Operation::Search, {{lastLine, lastLine + 41}}, false},
        {"^.*x", Pattern::MULTILINE, late, Operation::FindAll, {{lastLine, lastLine + 41}}, false},
    };
}

template <class PatternType>
SpanList runLongCase(const LongCase& longCase, bool& limitReached)
{
    using String = typename PatternType::String;
    const std::unique_ptr<PatternType> pattern =
        PatternType::compile(textOf<String>(longCase.pattern), longCase.flags);
    if (pattern == nullptr) {
        ADD_FAILURE() << longCase.pattern << " does not compile";
        return {};
    }
    const auto matcher = pattern->newMatcher(String(longCase.subject.begin(), longCase.subject.end()));
    SpanList found;
    switch (longCase.operation) {
    case Operation::Whole:
        if (matcher->matches())
            found.push_back(spansOf(*matcher));
        break;
    case Operation::Search:
        if (matcher->findFirst())
            found.push_back(spansOf(*matcher));
        break;
    case Operation::FindAll:
        while (matcher->findNext())
            found.push_back(spansOf(*matcher));
        break;
    }
    limitReached = matcher->limitReached();
    return found;
}

TEST(WalkModeDifferentialTest, LongSubjectsGiveExactAnswersInEveryWalk)
{
    WalkModeScope scope(regexWalkMode());
    // The plain walk keeps a few stack entries for each of 100 KB of
    // characters, and each counts as a step.
    StepLimitScope steps(2 * kStepsPerCase);
    for (const LongCase& longCase : longCases()) {
        for (RegexWalkMode mode : kAllWalkModes) {
            setRegexWalkMode(mode);
            for (bool wide : {false, true}) {
                SCOPED_TRACE(std::string(longCase.pattern) + " over " + std::to_string(longCase.subject.size()) +
                             " characters, " + modeName(mode) + (wide ? ", wide" : ", narrow"));
                bool limitReached = false;
                const SpanList found = wide ? runLongCase<UPattern>(longCase, limitReached)
                                            : runLongCase<Pattern>(longCase, limitReached);
                // Only the recursive walk may stop at its depth limit, and then
                // its answer is "not found", never a wrong match.
                if (limitReached && longCase.deep && mode == RegexWalkMode::Reference) {
                    EXPECT_TRUE(longCase.operation == Operation::FindAll || found.empty());
                    continue;
                }
                EXPECT_FALSE(limitReached);
                EXPECT_EQ(found, longCase.expected);
            }
        }
    }
}

} // namespace
