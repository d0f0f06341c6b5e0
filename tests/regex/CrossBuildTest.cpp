// The same pattern texts through both builds: the same answer where the two
// builds share their rules, and the stated difference where they do not; and
// the syntax-error reports of both builds in one process.

#include "BuildOutcome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

using namespace regextest;

namespace {

constexpr unsigned int I = Pattern::CASE_INSENSITIVE;
constexpr unsigned int S = Pattern::DOT_ALL;
constexpr unsigned int M = Pattern::MULTILINE;

// Pattern and subject are byte texts; the wide build gets each byte as the
// wide character of the same value.
struct CrossCase {
    std::string pattern;
    unsigned int flags;
    std::string subject;
    Run run;
    Outcome narrow;
    // None: the wide build answers as the narrow one.
    std::optional<Outcome> wide = std::nullopt;
};

void expectCrossOutcomes(const std::vector<CrossCase>& table)
{
    for (const CrossCase& row : table) {
        SCOPED_TRACE("pattern '" + row.pattern + "' flags " + std::to_string(row.flags) + " subject '" +
                     row.subject + "'");
        const RunResult narrow = runPattern<Pattern>(row.pattern, row.flags, row.subject, row.run);
        const RunResult wide = runPattern<UPattern>(widen(row.pattern), row.flags, widen(row.subject), row.run);
        EXPECT_EQ(narrow.outcome.text(), row.narrow.text()) << "narrow";
        EXPECT_EQ(wide.outcome.text(), row.wide.value_or(row.narrow).text()) << "wide";
    }
}

TEST(CrossBuildTest, SameAnswerWhereTheBuildsAgree)
{
    expectCrossOutcomes({
        {"", 0, "", Run::Whole, matched({{0, 0}})},
        {"(a|b)c", 0, "bc", Run::Whole, matched({{0, 2}, {0, 1}})},
        {"x(?:a|b)", 0, "xb", Run::Search, matched({{0, 2}})},
        {"a|b", 0, "c", Run::Whole, kNoMatch},
        {"((x)|(y))", 0, "y", Run::Whole, matched({{0, 1}, {0, 1}, kUnset, {0, 1}})},
        {"(ab)*", 0, "ababx", Run::Search, matched({{0, 4}, {2, 4}})},
        {"(a*)*", 0, "b", Run::Search, matched({{0, 0}, {0, 0}})},
        {"a*+a", 0, "aaa", Run::Search, kNoMatch},
        {"a+?", 0, "aaa", Run::Search, matched({{0, 1}})},
        {"(?>a|ab)c", 0, "abc", Run::Search, kNoMatch},
        {"(?i)ab", 0, "AB", Run::Whole, matched({{0, 2}})},
        {"((?i)a)b", 0, "AB", Run::Whole, kNoMatch},
        {"\\d+", 0, "a1b22", Run::Search, matched({{1, 2}})},
        {"[a-z&&[^aeiou]]", 0, "b", Run::Whole, matched({{0, 1}})},
        {"[^a-c[x]]", 0, "x", Run::Whole, kNoMatch},
        {"\\p{Alpha}", 0, "q", Run::Whole, matched({{0, 1}})},
        {"\\P{Digit}", 0, "7", Run::Whole, kNoMatch},
        {"\\x41", 0, "A", Run::Whole, matched({{0, 1}})},
        {"\\x41G", 0, "AG", Run::Whole, matched({{0, 2}})},
        {"\\x4", 0, " 4", Run::Whole, matched({{0, 2}})},
        {"\\0101", 0, "A", Run::Whole, matched({{0, 1}})},
        {"\\e", 0, "\r", Run::Whole, matched({{0, 1}})},
        {"[^a]", 0, "\xFF", Run::Whole, matched({{0, 1}})},
        {"[^a]", I, "A", Run::Whole, kNoMatch},
        // Case-insensitively a negated class takes out both cases of each letter.
        {"[^A]", I, "a", Run::Whole, kNoMatch},
        {"[^A-Z]", I, "q", Run::Whole, kNoMatch},
        {"[^A-Z]", I, "5", Run::Whole, matched({{0, 1}})},
        {"(?i)[^A-Z]+", 0, "abc", Run::Search, kNoMatch},
        {"[^a-z]", I, "Q", Run::Whole, kNoMatch},
        {"[^\\x41]", I, "a", Run::Whole, kNoMatch},
        {"\\D", 0, "\xE9", Run::Whole, matched({{0, 1}})},
        {"[\\D]", 0, "\xE9", Run::Whole, matched({{0, 1}})},
        {"[\\s\\S]", 0, std::string(1, '\0'), Run::Whole, matched({{0, 1}})},
        {"[a-\\x7a]", 0, "m", Run::Whole, matched({{0, 1}})},
        {"\\b", 0, "\xE9" "a", Run::Search, matched({{1, 1}})},
        {"\\Bx", 0, "ax", Run::Search, matched({{1, 2}})},
        {"a\\Z", 0, "a\r\n", Run::Search, matched({{0, 1}})},
        {"^b", M, "a\nb", Run::Search, matched({{2, 3}})},
        {".", 0, "\r", Run::Whole, kNoMatch},
        {"(a)\\1", 0, "aa", Run::Whole, matched({{0, 2}, {0, 1}})},
        {"(?<=ab)c", 0, "abc", Run::Search, matched({{2, 3}})},
        {"\\Qa.b\\E", I, "A.B", Run::Whole, matched({{0, 3}})},
        {"ab", Pattern::LITERAL | I, "xAB", Run::Search, matched({{1, 3}})},
        {"(?i)\xC9", 0, "\xE9", Run::Whole, kNoMatch},
        {".*(\\d+\\.\\d+\\.\\d+\\.\\d+).*", S, "BIOS 12.1.5.0 build", Run::Whole,
         matched({{0, 19}, {6, 13}})},
        {"Red Hat Enterprise Linux.*release 5.*", M | S, "Red Hat Enterprise Linux Server release 5.4\n",
         Run::Whole, matched({{0, 44}})},
        {"(a", 0, "a", Run::Whole, kSyntaxError},
        {"a{2,x}", 0, "aa", Run::Whole, kSyntaxError},
        {"[a-\\d]", 0, "a", Run::Whole, kSyntaxError},
        {"\\07", 0, "\a", Run::Whole, kSyntaxError},
    });
}

TEST(CrossBuildTest, StatedDifferences)
{
    expectCrossOutcomes({
        // Narrow: \x00 followed by "41"; wide: the one character 0x0041.
        {"\\x0041", 0, "A", Run::Whole, kNoMatch, matched({{0, 1}})},
        {"\\x0041", 0, std::string("\0" "41", 3), Run::Whole, matched({{0, 3}}), kNoMatch},
        {"\\x4142", 0, "A42", Run::Whole, matched({{0, 3}}), kNoMatch},
        // A reversed range wraps in the narrow build and is refused in the wide one.
        {"[z-a]", 0, "{", Run::Whole, matched({{0, 1}}), kSyntaxError},
        {"[z-a]", 0, "m", Run::Whole, kNoMatch, kSyntaxError},
    });
}

struct ReportCase {
    std::string pattern;
    std::string narrowReports;
    std::string wideReports;
};

// Both builds write the same text; where the narrow parser looks for a group
// loop a second time, it reports a malformed brace quantifier twice.
TEST(CrossBuildTest, SyntaxErrorReports)
{
    const std::string brace = report("(a){1", 2, true);
    const std::string braceComma = report("(a){x,1}", 2, true);
    const ReportCase rows[] = {
        {"*a", report("*a", 1, true), report("*a", 1, true)},
        {"(a", repeated(report("(a", 1, false), 2), repeated(report("(a", 1, false), 2)},
        {"(a){1", repeated(brace, 2), brace},
        {"(a){x,1}", repeated(braceComma, 2), braceComma},
        {"(a|b){1", report("(a|b){1", 4, true), report("(a|b){1", 4, true)},
        {"(a|?:b)", report("(a|?:b)", 3, true) + report("(a|?:b)", 4, false),
         report("(a|?:b)", 3, true) + report("(a|?:b)", 4, false)},
    };
    for (const ReportCase& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(runPattern<Pattern>(row.pattern, 0, "", Run::Whole).errors, row.narrowReports);
        EXPECT_EQ(runPattern<UPattern>(widen(row.pattern), 0, L"", Run::Whole).errors, row.wideReports);
    }
}

// Standard error takes the orientation of its first use, so each case runs in
// a process of its own (the death-test child, started afresh).
struct OrderCase {
    const char* name;
    void (*run)();
    std::string expected;
};

void compileNarrow(const char* text)
{
    Pattern::compile(text, 0);
}

void compileWide(const wchar_t* text)
{
    UPattern::compile(text, 0);
}

TEST(CrossBuildDeathTest, ReportsAppearWhateverTheStreamOrientation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string narrow = repeated(report("(a", 1, false), 2);
    const std::string wide = repeated(report("(b", 1, false), 2);
    const OrderCase cases[] = {
        {"narrow report first, then wide",
         [] {
             compileNarrow("(a");
             compileWide(L"(b");
         },
         narrow + wide},
        {"wide report first, then narrow",
         [] {
             compileWide(L"(b");
             compileNarrow("(a");
         },
         wide + narrow},
        {"stream made wide by the caller",
         [] {
             std::fwide(stderr, 1);
             compileNarrow("(a");
             compileWide(L"(b");
         },
         narrow + wide},
        {"characters of the locale's own",
         [] {
             std::setlocale(LC_ALL, "C.UTF-8");
             std::fwide(stderr, 1);
             compileWide(L"\x20AC(");
             compileNarrow("\xE2\x82\xAC(");
         },
         // The caret counts characters in the wide build and bytes in the narrow one.
         repeated(report("\xE2\x82\xAC(", 1, false), 2) + repeated(report("\xE2\x82\xAC(", 3, false), 2)},
    };
    for (const OrderCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                row.run();
                std::exit(0);
            },
            testing::ExitedWithCode(0), testing::Eq(row.expected));
    }
}

} // namespace
