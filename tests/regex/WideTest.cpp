// The wide build: nodes over wchar_t (hand-built graphs), and compiled wide
// patterns where the wide build has rules of its own: four-digit "\x",
// complements that stop at 255, ranges that do not wrap, decimal digits only,
// case folding through the wide routines, its own cache and registry.

#include "BuildOutcome.h"
#include "GraphBuilder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace regextest;

namespace {

// The wide instantiation runs the same core over wchar_t.
TEST(WideTest, CharactersAboveOneByte)
{
    WideGraph euro;
    euro.finish(euro.make<NFACharUNode>(L'\x20AC'));
    EXPECT_TRUE(euro.newMatcher(L"\x20AC")->matches());
    EXPECT_FALSE(euro.newMatcher(L"\xAC")->matches());

    WideGraph greek;
    greek.finish(greek.make<NFAClassUNode>(std::wstring(L"\x3B1\x3B2"), false));
    EXPECT_TRUE(greek.newMatcher(L"\x3B1")->matches());
    EXPECT_TRUE(greek.newMatcher(L"\x3B2")->matches());
    EXPECT_FALSE(greek.newMatcher(L"\x3B3")->matches());
    EXPECT_FALSE(greek.newMatcher(L"\xB1")->matches());
}

TEST(WideTest, WordBoundaryIsAsciiLettersOnly)
{
    WideGraph graph;
    graph.finish(graph.make<NFAWordBoundaryUNode>(true));
    auto matcher = graph.newMatcher(L"\xE9" L"a");
    ASSERT_TRUE(matcher->findFirst());
    EXPECT_EQ(matcher->groupStart(0), 1);
}

TEST(WideTest, SuccessiveSearchCountsWideCharacters)
{
    WideGraph graph;
    graph.finish(graph.greedy(graph.digit(), 1));
    auto matcher = graph.newMatcher(L"a1b22");
    std::vector<std::pair<int, int>> spans;
    while (matcher->findNext())
        spans.emplace_back(matcher->groupStart(0), matcher->groupEnd(0));
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{1, 2}, {3, 5}}));
    EXPECT_EQ(matcher->findAll(), (std::vector<std::wstring>{L"1", L"22"}));
}

TEST(WideTest, CaseInsensitiveNodesAndReplacement)
{
    WideGraph graph;
    graph.finish(graph.sequence({graph.group(1, graph.make<NFACIQuoteUNode>(std::wstring(L"Ab\0c", 4))),
                                 graph.make<NFACICharUNode>(L'Z')}),
                 2);
    auto matcher = graph.newMatcher(std::wstring(L"aB\0Cz", 5));
    ASSERT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->expandReplacement(L"<\\1>\\x"), std::wstring(L"<aB\0C>x", 7));
    matcher->setSubject(std::wstring(L"aB\0Dz", 5));
    EXPECT_FALSE(matcher->matches());
}

constexpr unsigned int I = UPattern::CASE_INSENSITIVE;

struct WideCase {
    std::wstring pattern;
    unsigned int flags;
    std::wstring subject;
    Run run;
    Outcome expected;
};

std::string narrowForTrace(const std::wstring& text)
{
    std::string shown;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown.push_back(static_cast<char>(c));
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<%X>", static_cast<unsigned int>(c));
            shown += hex;
        }
    }
    return shown;
}

void expectWideOutcomes(const std::vector<WideCase>& table)
{
    for (const WideCase& row : table) {
        SCOPED_TRACE("pattern '" + narrowForTrace(row.pattern) + "' flags " + std::to_string(row.flags) +
                     " subject '" + narrowForTrace(row.subject) + "'");
        const RunResult result = runPattern<UPattern>(row.pattern, row.flags, row.subject, row.run);
        EXPECT_EQ(result.outcome.text(), row.expected.text());
        EXPECT_EQ(result.outcome.compiles, result.errors.empty()) << result.errors;
    }
}

TEST(WideTest, AlternationAndGroupNumbers)
{
    expectWideOutcomes({
        {L"(a|b)", 0, L"b", Run::Whole, matched({{0, 1}, {0, 1}})},
        {L"((x)|b)", 0, L"b", Run::Whole, matched({{0, 1}, {0, 1}, kUnset})},
        {L"((x)|(y))", 0, L"y", Run::Whole, matched({{0, 1}, {0, 1}, kUnset, {0, 1}})},
        {L"x(?:a|b)", 0, L"xb", Run::Search, matched({{0, 2}})},
        {L"a|b", 0, L"b", Run::Whole, matched({{0, 1}})},
        {L"(a|b|c)d", 0, L"cd", Run::Whole, matched({{0, 2}, {0, 1}})},
        {L"(a|b|c)d", 0, L"c", Run::Whole, kNoMatch},
        {L"x(a|b)y|z", 0, L"xby", Run::Whole, matched({{0, 3}, {1, 2}})},
        {L"x(a|b)y|z", 0, L"z", Run::Whole, matched({{0, 1}, kUnset})},
        {L"x(a|b)y|z", 0, L"xb", Run::Whole, kNoMatch},
        {L"(a|?:b)", 0, L"b", Run::Whole, kSyntaxError},
        // A quantifier after a group is taken when the group closes.
        {L"(ab)*", 0, L"ababx", Run::Search, matched({{0, 4}, {2, 4}})},
        {L"(?:a){0,2}+a", 0, L"aa", Run::Whole, matched({{0, 2}})},
    });
    std::unique_ptr<UPattern> pattern = UPattern::compile(L"a|b", 0);
    ASSERT_NE(pattern, nullptr);
    std::unique_ptr<UMatcher> matcher = pattern->newMatcher(L"b");
    ASSERT_TRUE(matcher->matches());
    EXPECT_TRUE(matcher->groups(false).empty());
}

TEST(WideTest, HexadecimalEscapeTakesFourDigitsFirst)
{
    expectWideOutcomes({
        {L"\\x0041", 0, L"A", Run::Whole, matched({{0, 1}})},
        {L"\\x0041", 0, L"A41", Run::Whole, kNoMatch},
        {L"\\x20AC", 0, L"\x20AC", Run::Whole, matched({{0, 1}})},
        {L"\\x20ac", 0, L"\x20AC", Run::Whole, matched({{0, 1}})},
        {L"\\x4142", 0, L"\x4142", Run::Whole, matched({{0, 1}})},
        // Fewer than four digits: two, as in the narrow build.
        {L"\\x41G", 0, L"AG", Run::Whole, matched({{0, 2}})},
        {L"\\x41", 0, L"A", Run::Whole, matched({{0, 1}})},
        {L"\\x004", 0, std::wstring(L"\0" L"4", 2), Run::Whole, matched({{0, 2}})},
        {L"\\xZZ", 0, L" ZZ", Run::Whole, matched({{0, 3}})},
        // A one-character escape stays case-sensitive.
        {L"\\x0041", I, L"a", Run::Whole, kNoMatch},
        {L"[\\x0100-\\x017F]", 0, L"\x17F", Run::Whole, matched({{0, 1}})},
        {L"[\\x0100-\\x017F]", 0, L"\x180", Run::Whole, kNoMatch},
    });
}

// Complements span 0 to 255 only; the negated escapes at atom position are
// inverted class nodes instead, which match every value outside their set.
TEST(WideTest, ComplementsStopAt255)
{
    expectWideOutcomes({
        {L"[^a]", 0, L"\xFF", Run::Whole, matched({{0, 1}})},
        {L"[^a]", 0, L"\x100", Run::Whole, kNoMatch},
        {L"[^a]", 0, L"\x20AC", Run::Whole, kNoMatch},
        {L"[^a]", I, L"A", Run::Whole, kNoMatch},
        {L"\\D", 0, L"\x20AC", Run::Whole, matched({{0, 1}})},
        {L"[\\D]", 0, L"a", Run::Whole, matched({{0, 1}})},
        {L"[\\D]", 0, L"\x20AC", Run::Whole, kNoMatch},
        {L"\\S", 0, L"\x3B1", Run::Whole, matched({{0, 1}})},
        {L"[\\S]", 0, L"\x3B1", Run::Whole, kNoMatch},
        {L"\\W", 0, L"\x20AC", Run::Whole, matched({{0, 1}})},
        {L"\\P{Digit}", 0, L"\x20AC", Run::Whole, matched({{0, 1}})},
        {L"[\\P{Digit}]", 0, L"\x20AC", Run::Whole, kNoMatch},
        {L"[\\s\\S]", 0, std::wstring(1, L'\0'), Run::Whole, matched({{0, 1}})},
        {L"[\\s\\S]", 0, L"\xFF", Run::Whole, matched({{0, 1}})},
        {L"[\\s\\S]", 0, L"\x100", Run::Whole, kNoMatch},
        {L"[^]", 0, L"\xFF", Run::Whole, matched({{0, 1}})},
        {L"[^]", 0, L"\x100", Run::Whole, kNoMatch},
        // The dot is an inverted class too.
        {L".", 0, L"\x20AC", Run::Whole, matched({{0, 1}})},
        // Members above 255 count in a class that is not complemented.
        {L"[\x3B1-\x3B3]+", 0, L"\x3B3\x3B1", Run::Whole, matched({{0, 2}})},
    });
}

// Ranges count upward from the low end; one that would not end, or that
// would be too large to store, is a syntax error (a byte range wraps instead).
TEST(WideTest, RangesDoNotWrap)
{
    expectWideOutcomes({
        {L"[a-a]", 0, L"a", Run::Whole, matched({{0, 1}})},
        {L"[b-a]", 0, L"a", Run::Whole, kSyntaxError},
        {L"[z-a]", 0, L"{", Run::Whole, kSyntaxError},
        {L"[\x3C9-\x3B1]", 0, L"\x3B1", Run::Whole, kSyntaxError},
        {L"[\\x0000-\\xFFFF]", 0, L"\xFFFF", Run::Whole, matched({{0, 1}})},
        {L"[\\x0000-\\xFFFF]", 0, L"\x10000", Run::Whole, kNoMatch},
        // Up to the largest value a wchar_t holds: refused before anything is stored.
        {L"[\x1-\x7FFFFFFF]", 0, L"a", Run::Whole, kSyntaxError},
        // Classes hold fewer than 66000 members, however they are put together.
        {L"[\\x0000-\\xFFFF\x10000-\x101CE]", 0, L"\x101CE", Run::Whole, matched({{0, 1}})},
        {L"[\\x0000-\\xFFFF\x10000-\x101CF]", 0, L"a", Run::Whole, kSyntaxError},
        {L"[\\x0000-\\xFFFF[\x10000-\x101CF]]", 0, L"a", Run::Whole, kSyntaxError},
        {L"[\\x0000-\\xFFFF&&[ab]]", 0, L"b", Run::Whole, matched({{0, 1}})},
    });
}

TEST(WideTest, BraceCountsAreDecimalDigitsOnly)
{
    expectWideOutcomes({
        {L"a{2}", 0, L"aa", Run::Whole, matched({{0, 2}})},
        // Arabic-Indic digits are no counts: the '{' begins a named-pattern reference.
        {L"a{\x662}", 0, L"aa", Run::Whole, kSyntaxError},
        {L"a{1\x662}", 0, L"aa", Run::Whole, kSyntaxError},
        {L"a{\x662,}", 0, L"aa", Run::Whole, kSyntaxError},
        {L"\\d+", 0, L"\x661\x662", Run::Whole, kNoMatch},
        {L"\\d+", 0, L"10", Run::Whole, matched({{0, 2}})},
        {L"\\d+", 0, L"1a", Run::Whole, kNoMatch},
        {L"\\d+", 0, L"", Run::Whole, kNoMatch},
    });
}

TEST(WideTest, WordCharactersAreAsciiLetters)
{
    expectWideOutcomes({
        {L"\\b", 0, L"\xE9" L"a", Run::Search, matched({{1, 1}})},
        {L"\\b", 0, L"\x3B1" L"a", Run::Search, matched({{1, 1}})},
        {L"\\ba", 0, L"\xE9" L"a", Run::Search, matched({{1, 2}})},
        {L"\\p{Alpha}", 0, L"\xE9", Run::Whole, kNoMatch},
    });
}

// Case folding is towlower of the current locale: outside the ASCII letters it
// folds only where the locale says so.
TEST(WideTest, CaseFoldingFollowsTheLocale)
{
    expectWideOutcomes({
        {L"\xC9", I, L"\xE9", Run::Whole, kNoMatch},
        {L"AB", I, L"ab", Run::Whole, matched({{0, 2}})},
    });

    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    expectWideOutcomes({
        {L"\xC9", I, L"\xE9", Run::Whole, matched({{0, 1}})},
        {L"\x3A3+", I, L"\x3C3\x3A3", Run::Whole, matched({{0, 2}})},
        {L"[\x391-\x393]+", I, L"\x3B1\x3B3", Run::Whole, matched({{0, 2}})},
        {L"\\Q\x394\xC9\\E", I, L"\x3B4\xE9", Run::Whole, matched({{0, 2}})},
        // The complement adds the other case of ASCII letters only.
        {L"[^\xC9]", I, L"\xE9", Run::Whole, matched({{0, 1}})},
    });
    std::setlocale(LC_CTYPE, saved.c_str());
}

// The wide report has the narrow report's three lines; the pattern line is in
// the locale's multibyte form, with '?' for what the locale cannot show.
TEST(WideTest, SyntaxErrorReports)
{
    const RunResult meta = runPattern<UPattern>(L"(a|?:b)", 0, L"", Run::Whole);
    EXPECT_EQ(meta.errors.substr(0, report("(a|?:b)", 3, true).size()), report("(a|?:b)", 3, true));
    const RunResult euro = runPattern<UPattern>(L"\x20AC(", 0, L"", Run::Whole);
    EXPECT_EQ(euro.errors, repeated(report("?(", 1, false), 2));
    const RunResult withNul = runPattern<UPattern>(std::wstring(L"a\0b*)", 5), 0, L"", Run::Whole);
    EXPECT_EQ(withNul.errors, report("a", 4, true));
}

// Long pattern texts compile: nothing in the parser is of fixed size.
TEST(WideTest, LongPatterns)
{
    const std::wstring run(100000, L'\x4E00');
    expectWideOutcomes({
        {L"[" + run + L"\x4E01]+", 0, L"\x4E01\x4E00", Run::Whole, matched({{0, 2}})},
        {L"\\Q" + run + L"\\E", 0, run, Run::Whole, matched({{0, 100000}})},
        {L"(?<=" + run + L")b", 0, run + L"b", Run::Search, matched({{100000, 100001}})},
    });

    std::wstring distinct;
    for (wchar_t c = 0x10000; c < 0x10000 + 65999; ++c)
        distinct.push_back(c);
    expectWideOutcomes({
        {L"[" + distinct + L"]", 0, L"\x201CE", Run::Whole, matched({{0, 1}})},
        {L"[" + distinct + L"\x30000]", 0, L"a", Run::Whole, kSyntaxError},
    });
}

// The wide build keeps a cache and a registry of its own.
class WideMapsTest : public EmptyPatternMapsTest {};

TEST_F(WideMapsTest, NamedPatternsAreSeparate)
{
    ASSERT_TRUE(Pattern::defineNamedPattern("ab", "x", 0));
    EXPECT_EQ(runPattern<UPattern>(L"{ab}", 0, L"x", Run::Whole).outcome.text(), kSyntaxError.text());

    ASSERT_TRUE(UPattern::defineNamedPattern(L"ab", L"\x3B1", 0));
    EXPECT_TRUE(UPattern::matches(L"{ab}", L"\x3B1", 0));
    EXPECT_TRUE(Pattern::matches("{ab}", "x", 0));

    Pattern::clearNamedPatterns();
    EXPECT_TRUE(UPattern::matches(L"{ab}", L"\x3B1", 0));
}

TEST_F(WideMapsTest, CompiledCachesAreSeparate)
{
    UPattern* wide = UPattern::compileCached(L"a", 0);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(Pattern::compileCached("a", 0), nullptr);
    Pattern::clearCompiledCache();
    EXPECT_EQ(UPattern::compileCached(L"a", UPattern::CASE_INSENSITIVE), wide);
}

template <class T, class = void>
struct HasDump : std::false_type {};
template <class T>
struct HasDump<T, std::void_t<decltype(std::declval<const T&>().dump())>> : std::true_type {};

static_assert(HasDump<Pattern>::value, "the narrow pattern prints its graph");
static_assert(!HasDump<UPattern>::value, "the wide pattern has no dump");

} // namespace
