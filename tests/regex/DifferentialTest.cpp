// Differential test of compiled pattern texts against PCRE2: random patterns
// over the constructs where both engines mean the same thing, each written
// twice (in this engine's syntax and in PCRE2's, where the two spell it
// differently), run over random subjects in search and whole-subject mode.
// Left out: \b, \Z, octal escapes, quantified quoted runs, possessive group
// loops, group loops whose body can match empty, captures inside look-arounds
// and atomic groups, and, under case-insensitivity, back-references,
// look-behind literals, named classes and one-character hexadecimal escapes
// of letters (this engine keeps those case-sensitive). Then the shapes around
// the facts that skip starts (FactShapes.h) through every walk, in both
// builds, with back-references spelt case-sensitive for PCRE2; and the shapes
// where what the walk remembers meets captures (groups in nested loops,
// back-references after repetitions and loops), with findFirst/findNext
// series on one matcher from subject to subject, through every walk in both
// builds.

#include "FactShapes.h"
#include "LoopShapes.h"
#include "Pcre2.h"
#include "RandomDraws.h"
#include "Regex.h"
#include "WalkModeScope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using regextest::CompiledPcre;
using regextest::engineSpans;
using regextest::kAllWalkModes;
using regextest::modeName;

constexpr unsigned int I = Pattern::CASE_INSENSITIVE;
constexpr unsigned int S = Pattern::DOT_ALL;
constexpr unsigned int M = Pattern::MULTILINE;
constexpr unsigned int D = Pattern::UNIX_LINES;

// One construct in both spellings, with the least it can consume.
struct Piece {
    std::string ours;
    std::string pcre;
    int minimumLength = 0;
};

Piece same(const std::string& text, int minimumLength)
{
    return {text, text, minimumLength};
}

class Generator : public regextest::RandomDraws {
public:
    explicit Generator(unsigned int seed) : regextest::RandomDraws(seed) {}

    struct Case {
        std::string ours;
        std::string pcre;
        unsigned int flags;
        int groupCount;
    };

    Case next()
    {
        static const unsigned int flagChoices[] = {0, 0, I, S, D, M, I | S, I | M, D | M, I | D};
        flags = flagChoices[pick(0, 9)];
        caseInsensitive = (flags & I) != 0;
        nextGroup = 1;
        closedGroups.clear();
        if (pick(0, 19) == 0)
            return literalCase();
        Piece body = alternatives(0, true);
        return {body.ours, body.pcre, flags, nextGroup};
    }

    std::string subject()
    {
        static const char alphabet[] = "aaabbbAB1_ -\n\r\t\f\xE9";
        std::string text;
        int length = pick(0, 8);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[pick(0, static_cast<int>(sizeof alphabet) - 2)]);
        return text;
    }

private:
    // The whole text as one literal.
    Case literalCase()
    {
        static const char alphabet[] = "ab.*(A\\[";
        std::string text;
        int length = pick(0, 3);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[pick(0, static_cast<int>(sizeof alphabet) - 2)]);
        flags = Pattern::LITERAL | (pick(0, 1) ? I : 0);
        return {text, text, flags, 1};
    }

    Piece alternatives(int depth, bool capturesAllowed)
    {
        Piece result = sequence(depth, capturesAllowed);
        while (pick(0, 3) == 0) {
            Piece branch = sequence(depth, capturesAllowed);
            result.ours += "|" + branch.ours;
            result.pcre += "|" + branch.pcre;
            result.minimumLength = std::min(result.minimumLength, branch.minimumLength);
        }
        return result;
    }

    Piece sequence(int depth, bool capturesAllowed)
    {
        Piece result;
        int count = pick(0, 3);
        for (int i = 0; i < count; ++i) {
            Piece term = this->term(depth, capturesAllowed);
            result.ours += term.ours;
            result.pcre += term.pcre;
            result.minimumLength += term.minimumLength;
        }
        return result;
    }

    Piece term(int depth, bool capturesAllowed)
    {
        int choice = pick(0, depth >= 2 ? 9 : 15);
        if (choice < 8)
            return quantified(singleAtom());
        switch (choice) {
        case 8:
            return anchor();
        case 9:
            return zeroWidthOrLiteral();
        case 10:
        case 11:
        case 12:
            return group(depth, capturesAllowed);
        case 13:
            return lookAround(depth);
        case 14:
            return scopedFlags(depth, capturesAllowed);
        default:
            return backReference();
        }
    }

    Piece singleAtom()
    {
        switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2: {
            static const char literals[] = "abAB1_ -";
            return same(std::string(1, literals[pick(0, static_cast<int>(sizeof literals) - 2)]), 1);
        }
        case 3: {
            static const char* const controls[] = {"\\t", "\\n", "\\r", "\\f"};
            return same(oneOf(controls), 1);
        }
        case 4: {
            // A one-character escape stays case-sensitive here, so letters only without 'i'.
            static const char* const letters[] = {"\\x61", "\\x41", "\\x62"};
            static const char* const others[] = {"\\x0a", "\\x0D", "\\x5f", "\\x2D", "\\xe9", "\\x20", "\\x31"};
            return same(caseInsensitive || pick(0, 1) ? oneOf(others) : oneOf(letters), 1);
        }
        case 5: {
            // No vertical tab in the subjects, so \s means the same in both.
            static const char* const escapes[] = {"\\d", "\\D", "\\w", "\\W", "\\s", "\\S"};
            return same(oneOf(escapes), 1);
        }
        case 6:
        case 7:
            return bracketClass();
        case 8:
            return dot();
        default:
            return namedClass();
        }
    }

    Piece bracketClass()
    {
        static const Piece classes[] = {
            same("[ab]", 1), same("[^a]", 1), same("[a-c]", 1), same("[^ab1]", 1), same("[A_b]", 1),
            same("[\\d_]", 1), same("[^\\w]", 1), same("[\\W]", 1), same("[-a]", 1), same("[\\x41-\\x43]", 1),
            same("[^\\s-]", 1), same("[\\t-\\r]", 1),
            {"[a-z&&[^b]]", "[ac-z]", 1}, {"[^a-c[_]]", "[^a-c_]", 1}, {"[[ab]B]", "[abB]", 1},
            {"[\\w&&[^\\d]]", "[A-Za-z_]", 1}, {"[]", "[^\\x00-\\xff]", 1}, {"[^]", "[\\x00-\\xff]", 1},
            {"[a&b]", "[a&b]", 1},
        };
        return classes[pick(0, static_cast<int>(sizeof classes / sizeof classes[0]) - 1)];
    }

    Piece dot() const
    {
        if (flags & S)
            return {".", "[\\x00-\\xff]", 1};
        if (flags & D)
            return {".", "[^\\n]", 1};
        return {".", "[^\\n\\r]", 1};
    }

    Piece namedClass()
    {
        // Case-insensitively a named class is left out (see the top of the file).
        if (caseInsensitive)
            return same("\\w", 1);
        static const Piece classes[] = {
            {"\\p{Alpha}", "[[:alpha:]]", 1}, {"\\p{Digit}", "[[:digit:]]", 1}, {"\\p{Space}", "[[:space:]]", 1},
            {"\\p{Punct}", "[[:punct:]]", 1}, {"\\p{Print}", "[[:graph:]]", 1}, {"\\p{Lower}", "[[:lower:]]", 1},
            {"\\P{Alnum}", "[^[:alnum:]]", 1}, {"[\\p{Blank}a]", "[[:blank:]a]", 1},
            {"\\p{Cntrl}", "[[:cntrl:]]", 1}, {"\\P{ASCII}", "[^\\x00-\\x7f]", 1},
        };
        return classes[pick(0, static_cast<int>(sizeof classes / sizeof classes[0]) - 1)];
    }

    // A quantifier in both spellings: '*', '+', '?' or a brace form, then the suffix.
    struct Quantifier {
        std::string ours;
        std::string pcre;
        int minimum;
        bool possessive;
    };

    Quantifier quantifier()
    {
        static const int bounds[][2] = {{0, -1}, {1, -1}, {0, 1}, {2, 2}, {1, 3}, {0, 2}, {2, -1}};
        const auto& bound = bounds[pick(0, 6)];
        Quantifier result{"", "", bound[0], false};
        if (bound[1] < 0 && bound[0] <= 1) {
            result.ours = bound[0] == 0 ? "*" : "+";
        } else if (bound[0] == 0 && bound[1] == 1) {
            result.ours = "?";
        } else if (bound[1] < 0) {
            result.ours = "{" + std::to_string(bound[0]) + ",}";
        } else if (bound[0] == bound[1]) {
            result.ours = "{" + std::to_string(bound[0]) + "}";
        } else if (bound[0] == 0) {
            // This engine's {,m}; PCRE2 spells it {0,m}.
            result.ours = "{," + std::to_string(bound[1]) + "}";
            result.pcre = "{0," + std::to_string(bound[1]) + "}";
        } else {
            result.ours = "{" + std::to_string(bound[0]) + "," + std::to_string(bound[1]) + "}";
        }
        if (result.pcre.empty())
            result.pcre = result.ours;
        static const char* const suffixes[] = {"", "", "?", "+"};
        const std::string suffix = oneOf(suffixes);
        result.possessive = suffix == "+";
        result.ours += suffix;
        result.pcre += suffix;
        return result;
    }

    Piece quantified(Piece atom)
    {
        if (pick(0, 2) == 0)
            return atom;
        const Quantifier q = quantifier();
        return {atom.ours + q.ours, atom.pcre + q.pcre, atom.minimumLength * q.minimum};
    }

    Piece anchor()
    {
        switch (pick(0, 4)) {
        case 0:
            // Under MULTILINE a line starts after a newline or a carriage return, each on its own.
            return (flags & M) ? Piece{"^", "(?<![^\\n\\r])", 0} : same("^", 0);
        case 1:
            return (flags & M) ? Piece{"$", "(?![^\\n\\r])", 0} : Piece{"$", "\\z", 0};
        case 2:
            return same("\\A", 0);
        case 3:
            return same("\\z", 0);
        default:
            return same("\\G", 0);
        }
    }

    Piece zeroWidthOrLiteral()
    {
        switch (pick(0, 2)) {
        case 0: {
            static const char* const runs[] = {"a.b", "*", "", "ab", "(?"};
            const std::string run = oneOf(runs);
            return same("\\Q" + run + "\\E", static_cast<int>(run.size()));
        }
        default: {
            if (caseInsensitive)
                return same("", 0);
            static const char* const literals[] = {"a", "ab", "b ", "1"};
            const std::string literal = oneOf(literals);
            const std::string kind = pick(0, 1) ? "(?<=" : "(?<!";
            return same(kind + literal + ")", 0);
        }
        }
    }

    Piece group(int depth, bool capturesAllowed)
    {
        const bool capturing = capturesAllowed && pick(0, 2) != 0;
        const int number = capturing ? nextGroup++ : 0;
        Piece body = alternatives(depth + 1, capturesAllowed);
        if (capturing)
            closedGroups.push_back(number);
        const std::string open = capturing ? "(" : "(?:";
        Piece result{open + body.ours + ")", open + body.pcre + ")", body.minimumLength};
        // Greedy and lazy loops over bodies that consume something.
        if (body.minimumLength >= 1 && pick(0, 1) == 0) {
            const Quantifier q = quantifier();
            if (q.possessive)
                return result;
            result.ours += q.ours;
            result.pcre += q.pcre;
            result.minimumLength = body.minimumLength * q.minimum;
        }
        return result;
    }

    Piece lookAround(int depth)
    {
        static const char* const kinds[] = {"(?=", "(?!", "(?>"};
        const std::string kind = oneOf(kinds);
        Piece body = alternatives(depth + 1, false);
        return {kind + body.ours + ")", kind + body.pcre + ")", kind == "(?>" ? body.minimumLength : 0};
    }

    Piece scopedFlags(int depth, bool capturesAllowed)
    {
        const bool saved = caseInsensitive;
        const std::string open = caseInsensitive ? "(?-i:" : "(?i:";
        caseInsensitive = !caseInsensitive;
        Piece body = alternatives(depth + 1, capturesAllowed);
        caseInsensitive = saved;
        return {open + body.ours + ")", open + body.pcre + ")", body.minimumLength};
    }

    Piece backReference()
    {
        if (closedGroups.empty() || caseInsensitive)
            return same("a", 1);
        const std::string reference = "\\" + std::to_string(closedGroups[static_cast<std::size_t>(
                                                  pick(0, static_cast<int>(closedGroups.size()) - 1))]);
        // In a group of its own, so that no digit can follow the number.
        Piece quantifiedReference = quantified(same(reference, 0));
        return {"(?:" + quantifiedReference.ours + ")", "(?:" + quantifiedReference.pcre + ")", 0};
    }

    unsigned int flags = 0;
    bool caseInsensitive = false;
    int nextGroup = 1;
    std::vector<int> closedGroups;
};

std::uint32_t pcreOptions(unsigned int flags)
{
    std::uint32_t options = (flags & Pattern::LITERAL) ? PCRE2_LITERAL : PCRE2_MATCH_UNSET_BACKREF;
    if (flags & I)
        options |= PCRE2_CASELESS;
    return options;
}

TEST(DifferentialTest, CompiledPatternsAgreeWithPcre2)
{
    const int kPatterns = 4000;
    const int kSubjects = 10;
    Generator generator(5052026);
    int failures = 0;
    for (int n = 0; n < kPatterns && failures < 10; ++n) {
        const Generator::Case pattern = generator.next();
        const bool literal = (pattern.flags & Pattern::LITERAL) != 0;
        std::unique_ptr<Pattern> compiled = Pattern::compile(pattern.ours, pattern.flags);
        ASSERT_NE(compiled, nullptr) << pattern.ours;
        CompiledPcre search(pattern.pcre, pcreOptions(pattern.flags));
        // A literal cannot be wrapped; PCRE2's end-anchor option stands in for "\z".
        CompiledPcre whole(literal ? pattern.pcre : "(?:" + pattern.pcre + ")\\z",
                           pcreOptions(pattern.flags) | PCRE2_ANCHORED | (literal ? PCRE2_ENDANCHORED : 0));
        ASSERT_TRUE(search.valid()) << pattern.pcre;
        ASSERT_TRUE(whole.valid()) << pattern.pcre;

        for (int s = 0; s < kSubjects; ++s) {
            const std::string subject = generator.subject();
            for (bool wholeMode : {false, true}) {
                const std::vector<int> expected = (wholeMode ? whole : search).spans(subject, pattern.groupCount);
                const std::vector<int> actual = engineSpans(*compiled, subject, wholeMode, pattern.groupCount);
                if (actual == expected)
                    continue;
                ++failures;
                ADD_FAILURE() << "pattern '" << pattern.ours << "' (PCRE2 '" << pattern.pcre << "') flags "
                              << pattern.flags << " subject '" << subject << "' " << (wholeMode ? "whole" : "search")
                              << "\n expected " << testing::PrintToString(expected) << "\n actual   "
                              << testing::PrintToString(actual);
            }
        }
    }
}

// ---- shapes around the facts that skip starts ----

// A shape in PCRE2's spelling: the dot leaves out the carriage return too
// unless DOT_ALL is passed, and a back-reference stays case-sensitive.
std::string pcreSpelling(const std::string& ours, unsigned int flags)
{
    std::string out;
    bool inClass = false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const char c = ours[i];
        if (c == '\\' && i + 1 < ours.size()) {
            const char escaped = ours[++i];
            if (!inClass && escaped >= '1' && escaped <= '9')
                out += std::string("(?-i:\\") + escaped + ")";
            else
                out += std::string(1, c) + escaped;
        } else if (inClass) {
            inClass = c != ']';
            out.push_back(c);
        } else if (c == '[') {
            inClass = true;
            out.push_back(c);
        } else if (c == '.' && !(flags & S)) {
            out += "[^\\n\\r]";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Every group's span of the first match or of a whole-subject match, in
// PCRE2's form; `stopped` when the walk stopped at a limit.
template <class PatternType>
std::vector<int> spansIn(const PatternType& pattern, const std::string& subject, bool whole, bool& stopped)
{
    const auto matcher = pattern.newMatcher(typename PatternType::String(subject.begin(), subject.end()));
    const bool found = whole ? matcher->matches() : matcher->findFirst();
    stopped = matcher->limitReached();
    std::vector<int> spans;
    for (int i = 0; found && i < matcher->groupCount; ++i) {
        spans.push_back(matcher->groupStart(i));
        spans.push_back(matcher->groupEnd(i));
    }
    return spans;
}

TEST(DifferentialTest, ShapesAroundTheSkippingFactsAgreeWithPcre2InEveryWalk)
{
    const int kShapes = 800;
    const int kSubjects = 6;
    regextest::WalkModeScope scope(regexWalkMode());
    regextest::StepLimitScope steps(100000);
    regextest::FactShapeGenerator generator(23062026);
    int failures = 0;
    int stopped = 0;
    for (int n = 0; n < kShapes && failures < 10; ++n) {
        const regextest::FactShape shape = generator.shape(n);
        const std::string pcre = pcreSpelling(shape.text, shape.flags);
        const std::uint32_t options = pcreOptions(shape.flags) | ((shape.flags & S) ? PCRE2_DOTALL : 0);
        const std::unique_ptr<Pattern> narrow = Pattern::compile(shape.text, shape.flags);
        const std::unique_ptr<UPattern> wide =
            UPattern::compile(std::wstring(shape.text.begin(), shape.text.end()), shape.flags);
        CompiledPcre search(pcre, options);
        CompiledPcre whole("(?:" + pcre + ")\\z", options | PCRE2_ANCHORED);
        ASSERT_NE(narrow, nullptr) << shape.text;
        ASSERT_NE(wide, nullptr) << shape.text;
        ASSERT_TRUE(search.valid() && whole.valid()) << pcre;
        const int groups = narrow->newMatcher(std::string())->groupCount;
        for (int s = 0; s < kSubjects && failures < 10; ++s) {
            const std::string subject = generator.subject(s == 0 ? 60 : 16);
            for (bool wholeMode : {false, true}) {
                const std::vector<int> expected = (wholeMode ? whole : search).spans(subject, groups);
                for (RegexWalkMode mode : kAllWalkModes) {
                    setRegexWalkMode(mode);
                    for (bool wideBuild : {false, true}) {
                        bool limitReached = false;
                        const std::vector<int> actual = wideBuild ? spansIn(*wide, subject, wholeMode, limitReached)
                                                                  : spansIn(*narrow, subject, wholeMode, limitReached);
                        if (limitReached) {
                            ++stopped;
                            continue;
                        }
                        if (actual == expected)
                            continue;
                        ++failures;
                        ADD_FAILURE() << "pattern '" << shape.text << "' (PCRE2 '" << pcre << "') flags " << shape.flags
                                      << " subject '" << subject << "' " << (wholeMode ? "whole" : "search") << ", "
                                      << modeName(mode) << (wideBuild ? ", wide" : ", narrow") << "\n expected "
                                      << testing::PrintToString(expected) << "\n actual   "
                                      << testing::PrintToString(actual);
                    }
                }
            }
        }
    }
    // Loops around a back-reference still blow up where the characters they need are there.
    std::printf("shapes around the skipping facts: %d runs left out because a walk stopped at its limit\n", stopped);
}

// ---- shapes where remembering meets captures, through every walk ----

// Groups in nested loops, back-references after a leading repetition or a
// loop, captures in look-aheads, \G under case-insensitivity, alternations
// whose branches share a character, and findFirst/findNext series over
// subjects made of a few pieces over and over. Each runs in every walk, in
// the narrow and the wide build. In the shapes A is a one-character atom, B
// and C characters, R a leading repetition; under case-insensitivity no
// shape has a back-reference.
struct LoopShape {
    const char* text;
    bool hasBackReference;
    // A capture inside a look-ahead: a failed path keeps what the look-ahead
    // captured here, where PCRE2 takes it back, so only group 0 is compared.
    bool groupZeroOnly;
};

const LoopShape kLoopShapes[] = {
    {"(A*)*B", false, false},          {"(A+)+B$", false, false},
    {"([^;]*,)*;", false, false},      {"(A|B)+C|A", false, false},
    {"((A)|B)*C", false, false},       {"(?:(A)*B)*C", false, false},
    {"(x(A*))*B", false, false},       {"R(A)\\1", true, false},
    {"R(\\d)\\1", true, false},        {"\\G(?:B|AB|A)*x", false, false},
    {"(?=(A))(?:.*B)*C", false, true}, {"x(.{1,3}?)*\\1B|B", true, false},
    {"x(.{1,3}?)*\\1CB", true, false}, {"(A)\\1(A+)+B", true, false},
    {"(?:(A+)|B)*C\\1", true, false},  {"(?:(A)|A)*B\\1", true, false},
    {"(?:AB|CB)+C", false, false},     {"(?:xA|yA)B|zB", false, false},
    {"R(?:(A)B|AB)*C", false, false},  {"(A|AB)*?C", false, false},
    {"(?:(A*)B){2}C", false, false},   {"([^;]*,){2,3};", false, false},
};

struct LoopCase {
    std::string ours;
    std::string pcre;
    unsigned int flags;
    int groupCount;
    bool groupZeroOnly;
};

class LoopShapeGenerator {
public:
    explicit LoopShapeGenerator(unsigned int seed) : filler(seed) {}

    LoopCase next(int n)
    {
        const LoopShape& shape = kLoopShapes[n % std::size(kLoopShapes)];
        static const unsigned int flagChoices[] = {0, 0, I, S};
        const unsigned int flags =
            shape.hasBackReference ? (filler.pick(0, 1) ? S : 0) : filler.oneOf(flagChoices);
        LoopCase result{filler.fill(shape.text), "", flags, 1, shape.groupZeroOnly};
        for (const char* at = shape.text; *at != '\0'; ++at) {
            if (*at == '(' && at[1] != '?')
                ++result.groupCount;
        }
        result.pcre = pcreSpelling(result.ours, flags);
        return result;
    }

    std::string subject() { return filler.subject(16, false); }

private:
    // The dot and '$' as this engine means them.
    static std::string pcreSpelling(const std::string& text, unsigned int flags)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const bool inClass = i > 0 && text[i - 1] == '[';
            if (c == '\\' && i + 1 < text.size()) {
                out += text.substr(i, 2);
                ++i;
            } else if (c == '.' && !inClass) {
                out += (flags & S) ? "[\\x00-\\xff]" : "[^\\n\\r]";
            } else if (c == '$') {
                out += "\\z";
            } else {
                out.push_back(c);
            }
        }
        return out;
    }

    regextest::LoopShapeFiller<std::string> filler;
};

// The first match, the whole-subject match and the findFirst/findNext series,
// every group's span of each (only group 0 where the case says so).
struct SeriesAnswer {
    std::vector<int> first;
    std::vector<int> whole;
    std::vector<std::vector<int>> series;
    bool gaveUp = false;

    bool operator==(const SeriesAnswer& other) const
    {
        return first == other.first && whole == other.whole && series == other.series;
    }
};

std::string describe(const SeriesAnswer& answer)
{
    std::string text = "first " + testing::PrintToString(answer.first) + ", whole " +
                       testing::PrintToString(answer.whole) + ", series";
    for (const std::vector<int>& spans : answer.series)
        text += " " + testing::PrintToString(spans);
    return text;
}

SeriesAnswer pcreAnswer(const LoopCase& loopCase, const std::string& subject)
{
    const int count = loopCase.groupZeroOnly ? 1 : loopCase.groupCount;
    CompiledPcre search(loopCase.pcre, pcreOptions(loopCase.flags));
    CompiledPcre whole("(?:" + loopCase.pcre + ")\\z", pcreOptions(loopCase.flags) | PCRE2_ANCHORED);
    SeriesAnswer answer;
    answer.first = search.spans(subject, count);
    answer.whole = whole.spans(subject, count);
    answer.gaveUp = search.gaveUp() || whole.gaveUp();
    // As findNext goes on: from the last end, one further after an empty
    // match, never from the end of the subject once a match was found.
    for (std::vector<int> spans = answer.first; !spans.empty();) {
        answer.series.push_back(spans);
        const int next = spans[1] + (spans[0] == spans[1] ? 1 : 0);
        if (next >= static_cast<int>(subject.size()))
            break;
        spans = search.spans(subject, count, next);
        answer.gaveUp = answer.gaveUp || search.gaveUp();
    }
    return answer;
}

// The matcher is given the subject with setSubject: one matcher goes through
// all subjects of a pattern, so that nothing learnt about one subject may
// serve the next.
template <class MatcherType>
SeriesAnswer engineAnswer(MatcherType& matcher, const typename MatcherType::String& subject, int count)
{
    SeriesAnswer answer;
    matcher.setSubject(subject);
    const auto spans = [&]() {
        std::vector<int> result;
        for (int i = 0; i < count; ++i) {
            result.push_back(matcher.groupStart(i));
            result.push_back(matcher.groupEnd(i));
        }
        return result;
    };
    if (matcher.findFirst())
        answer.first = spans();
    answer.gaveUp = matcher.limitReached();
    if (matcher.matches())
        answer.whole = spans();
    answer.gaveUp = answer.gaveUp || matcher.limitReached();
    for (bool found = matcher.findFirst(); found; found = matcher.findNext())
        answer.series.push_back(spans());
    answer.gaveUp = answer.gaveUp || matcher.limitReached();
    return answer;
}

TEST(DifferentialTest, LoopShapesAgreeWithPcre2InEveryWalkAndBuild)
{
    const int kPatterns = 400;
    const int kSubjects = 5;
    regextest::WalkModeScope scope(regexWalkMode());
    regextest::StepLimitScope steps(200000);
    LoopShapeGenerator generator(23052026);
    int failures = 0;
    int compared = 0;
    for (int n = 0; n < kPatterns && failures < 10; ++n) {
        const LoopCase loopCase = generator.next(n);
        const int count = loopCase.groupZeroOnly ? 1 : loopCase.groupCount;
        std::unique_ptr<Pattern> narrow = Pattern::compile(loopCase.ours, loopCase.flags);
        std::unique_ptr<UPattern> wide =
            UPattern::compile(std::wstring(loopCase.ours.begin(), loopCase.ours.end()), loopCase.flags);
        ASSERT_NE(narrow, nullptr) << loopCase.ours;
        ASSERT_NE(wide, nullptr) << loopCase.ours;
        std::vector<std::string> subjects;
        std::vector<SeriesAnswer> expected;
        for (int s = 0; s < kSubjects; ++s) {
            subjects.push_back(generator.subject());
            expected.push_back(pcreAnswer(loopCase, subjects.back()));
        }
        for (RegexWalkMode mode : regextest::kAllWalkModes) {
            setRegexWalkMode(mode);
            auto narrowMatcher = narrow->newMatcher("");
            auto wideMatcher = wide->newMatcher(L"");
            for (int s = 0; s < kSubjects; ++s) {
                const std::string& subject = subjects[static_cast<std::size_t>(s)];
                for (bool inWide : {false, true}) {
                    const SeriesAnswer actual =
                        inWide ? engineAnswer(*wideMatcher, std::wstring(subject.begin(), subject.end()), count)
                               : engineAnswer(*narrowMatcher, subject, count);
                    // A walk that gave up has no answer; the others still must agree.
                    if (actual.gaveUp || expected[static_cast<std::size_t>(s)].gaveUp)
                        continue;
                    ++compared;
                    if (actual == expected[static_cast<std::size_t>(s)])
                        continue;
                    ++failures;
                    ADD_FAILURE() << "pattern '" << loopCase.ours << "' (PCRE2 '" << loopCase.pcre << "') flags "
                                  << loopCase.flags << " subject '" << subject << "', "
                                  << regextest::modeName(mode) << (inWide ? ", wide" : ", narrow") << "\n expected "
                                  << describe(expected[static_cast<std::size_t>(s)]) << "\n actual   "
                                  << describe(actual);
                }
            }
        }
    }
    EXPECT_GT(compared, kPatterns * kSubjects);
}

} // namespace
