// Compilation of pattern texts: groups and their numbering, alternation,
// inline flags, quantifiers, the graph that compile builds, and the
// syntax-error reports, byte for byte and as many as are made.

#include "PatternCase.h"

#include <gtest/gtest.h>

#include <string>

using namespace regextest;

namespace {

// Short names for the compile flags keep each table row on one line; kInf is the unbounded
// repetition count.
constexpr unsigned int I = Pattern::CASE_INSENSITIVE;
constexpr unsigned int S = Pattern::DOT_ALL;
constexpr unsigned int M = Pattern::MULTILINE;
constexpr unsigned int D = Pattern::UNIX_LINES;
constexpr int kInf = kUnboundedRepetition;

// Compiles the pattern and returns what dump prints; a failed compile is recorded by EXPECT_NE and
// yields an empty string, so the caller's comparison fails as well.
std::string dumpOf(const std::string& pattern, unsigned int flags = 0)
{
    std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, flags);
    EXPECT_NE(compiled, nullptr) << pattern;
    if (compiled == nullptr)
        return "";
    testing::internal::CaptureStdout();
    compiled->dump();
    return testing::internal::GetCapturedStdout();
}

TEST(ParserTest, GroupsAndAlternation)
{
    // Each row gives pattern text, flags, subject, run kind and expected spans. A repeated group
    // reports its last pass, so (a|b)* over abba leaves group 1 at 3,4, and (a*)* over b makes one
    // empty pass, leaving group 1 at 0,0. The atomic (?>a|ab) keeps its first choice a, so c then
    // meets b and abc has no match.
    expectPatternMatches({
        {"", 0, "", Run::Whole, {{0, 0}}},
        {"", 0, "abc", Run::Search, {{0, 0}}},
        {"(a|b)c", 0, "bc", Run::Whole, {{0, 2}, {0, 1}}},
        {"x(a|b|c)y", 0, "xcy", Run::Whole, {{0, 3}, {1, 2}}},
        {"x(a|b|c)y", 0, "xcz", Run::Whole, {}},
        {"(a|b)c|d", 0, "bc", Run::Whole, {{0, 2}, {0, 1}}},
        {"(a|b)c|d", 0, "d", Run::Whole, {{0, 1}, kUnset}},
        {"(a|b)c|d", 0, "bd", Run::Whole, {}},
        {"a|(b)", 0, "b", Run::Whole, {{0, 1}, {0, 1}}},
        {"a|(b)", 0, "a", Run::Whole, {{0, 1}, kUnset}},
        {"a|b|c", 0, "c", Run::Whole, {{0, 1}}},
        {"(a|b|c)d", 0, "cd", Run::Whole, {{0, 2}, {0, 1}}},
        {"(a|b|c)d", 0, "c", Run::Whole, {}},
        {"x(a|b)y|z", 0, "xby", Run::Whole, {{0, 3}, {1, 2}}},
        {"x(a|b)y|z", 0, "z", Run::Whole, {{0, 1}, kUnset}},
        {"x(a|b)y|z", 0, "xb", Run::Whole, {}},
        {"((a)(b))", 0, "ab", Run::Whole, {{0, 2}, {0, 2}, {0, 1}, {1, 2}}},
        {"((x)|b)", 0, "b", Run::Whole, {{0, 1}, {0, 1}, kUnset}},
        {"((x)|(y))", 0, "y", Run::Whole, {{0, 1}, {0, 1}, kUnset, {0, 1}}},
        {"(?:x)(y)", 0, "xy", Run::Whole, {{0, 2}, {1, 2}}},
        {"x(?:a|b)", 0, "xb", Run::Search, {{0, 2}}},
        // An empty alternative matches the empty string.
        {"a|", 0, "", Run::Whole, {{0, 0}}},
        {"(|a)b", 0, "ab", Run::Whole, {{0, 2}, {0, 1}}},
        {"(a|b)*", 0, "abba", Run::Whole, {{0, 4}, {3, 4}}},
        {"(ab)*", 0, "ababx", Run::Search, {{0, 4}, {2, 4}}},
        {"(a)*?b", 0, "aab", Run::Whole, {{0, 3}, {1, 2}}},
        {"(?:a)+?", 0, "aaa", Run::Search, {{0, 1}}},
        {"(?:a){0,2}+a", 0, "aa", Run::Whole, {{0, 2}}},
        {"(?:a)*+a", 0, "aa", Run::Search, {}},
        {"(a*)*", 0, "b", Run::Search, {{0, 0}, {0, 0}}},
        {"(?=a)a", 0, "a", Run::Whole, {{0, 1}}},
        {"(?!a)b", 0, "ab", Run::Search, {{1, 2}}},
        {"(?>a|ab)c", 0, "abc", Run::Search, {}},
        {"(?>ab)c", 0, "abc", Run::Whole, {{0, 3}}},
        // Look-arounds and atomic groups take no group number.
        {"(?!(a))(?>(b)?)(c)", 0, "c", Run::Search, {{0, 1}, kUnset, kUnset, {0, 1}}},
    });
}

TEST(ParserTest, InlineFlags)
{
    // A flag set inside a group ends with that group, so ((?i)a)b rejects AB; in (?i-i) the later
    // minus wins, and (?i-s:.) turns DOT_ALL off for its body alone, so the line feed fails even
    // with S given.
    expectPatternMatches({
        {"(?i)ab", 0, "AB", Run::Whole, {{0, 2}}},
        {"((?i)a)b", 0, "Ab", Run::Whole, {{0, 2}, {0, 1}}},
        {"((?i)a)b", 0, "AB", Run::Whole, {}},
        {"(?i:a)b", 0, "Ab", Run::Whole, {{0, 2}}},
        {"(?i:a)b", 0, "AB", Run::Whole, {}},
        // The change holds for the later alternatives of the enclosing sequence.
        {"a(?i)b|c", 0, "C", Run::Whole, {{0, 1}}},
        {"(?-i)a", I, "A", Run::Whole, {}},
        {"(?i-i)a", 0, "A", Run::Whole, {}},
        {"(?s).", 0, "\n", Run::Whole, {{0, 1}}},
        {"(?d).", 0, "\r", Run::Whole, {{0, 1}}},
        {"(?m)^b", 0, "a\nb", Run::Search, {{2, 3}}},
        {"(?i-s:.)", S, "\n", Run::Whole, {}},
        {"(?)", 0, "", Run::Whole, {{0, 0}}},
        {"(?-)", 0, "", Run::Whole, {{0, 0}}},
        {"(?i-s)a", 0, "A", Run::Whole, {{0, 1}}},
        // A flag group can be referred to by no group number.
        {"(?i)(a)", 0, "A", Run::Whole, {{0, 1}, {0, 1}}},
    });
}

TEST(ParserTest, FlagsAndAtoms)
{
    // By default dot rejects both \r and \n; UNIX_LINES lets it take \r but not \n, DOT_ALL lets
    // it take both, and CASE_INSENSITIVE changes neither. With MULTILINE a lone \r ends a line, so
    // ^b matches at 2 of "a\rb". LITERAL reads the whole pattern as text, so a.b( matches only
    // itself.
    expectPatternMatches({
        {"A", I, "a", Run::Whole, {{0, 1}}},
        {"[a-c]", I, "B", Run::Whole, {{0, 1}}},
        {"a.b(", Pattern::LITERAL, "a.b(", Run::Whole, {{0, 4}}},
        {"a.b(", Pattern::LITERAL, "axb(", Run::Whole, {}},
        {"AB", Pattern::LITERAL | I, "xab", Run::Search, {{1, 3}}},
        {".", D, "\r", Run::Whole, {{0, 1}}},
        {".", D, "\n", Run::Whole, {}},
        {".", S, "\n", Run::Whole, {{0, 1}}},
        {".", S, "\r", Run::Whole, {{0, 1}}},
        {".", 0, "\r", Run::Whole, {}},
        {".", I, "\n", Run::Whole, {}},
        {"^a", 0, "ba", Run::Search, {}},
        {"^b", M, "a\rb", Run::Search, {{2, 3}}},
        // Without MULTILINE "$" is the very end, not before a final newline.
        {"a$", 0, "a\n", Run::Search, {}},
        {"a$", M, "a\nb", Run::Search, {{0, 1}}},
        {"\xE9+", 0, "\xE9\xE9", Run::Whole, {{0, 2}}},
        {std::string("a\0b", 3), 0, std::string("a\0b", 3), Run::Whole, {{0, 3}}},
    });
}

// A missing lower bound is 0 and a missing upper bound is unbounded, so a{,} acts as a* while a{}
// allows exactly zero copies; a{2,3} over aaaa takes the maximum, 3, when searching.
TEST(ParserTest, Quantifiers)
{
    // Lazy forms take as few copies as they can when searching, so a+? gives 0,1, but a whole
    // match still stretches them, as a*? over aaa shows. Possessive forms give nothing back, so
    // a*+a and a?+a fail. A zero-width atom such as \b may be repeated.
    expectPatternMatches({
        {"a{2}", 0, "aa", Run::Whole, {{0, 2}}},
        {"a{2}", 0, "a", Run::Whole, {}},
        {"a{,2}", 0, "", Run::Whole, {{0, 0}}},
        {"a{,2}", 0, "aa", Run::Whole, {{0, 2}}},
        {"a{,2}", 0, "aaa", Run::Whole, {}},
        {"a{2,}", 0, "aaaaa", Run::Whole, {{0, 5}}},
        {"a{,}", 0, "aaa", Run::Whole, {{0, 3}}},
        {"a{}", 0, "", Run::Whole, {{0, 0}}},
        {"a{}", 0, "a", Run::Whole, {}},
        {"a{2,3}", 0, "aaaa", Run::Search, {{0, 3}}},
        // No check compares the bounds: the minimum is taken, then nothing more.
        {"a{5,2}", 0, "aaaaa", Run::Whole, {{0, 5}}},
        {"a{5,2}", 0, "aaaaaa", Run::Whole, {}},
        {"ab*", 0, "abbb", Run::Whole, {{0, 4}}},
        {"ab*", 0, "abab", Run::Whole, {}},
        {"a*a", 0, "aaa", Run::Whole, {{0, 3}}},
        {"a*+a", 0, "aaa", Run::Search, {}},
        {"a++", 0, "aa", Run::Whole, {{0, 2}}},
        {"a?+a", 0, "a", Run::Whole, {}},
        {"a+?", 0, "aaa", Run::Search, {{0, 1}}},
        {"a??b", 0, "ab", Run::Whole, {{0, 2}}},
        {"a{1,2}?", 0, "aa", Run::Search, {{0, 1}}},
        {"a{1,2}+a", 0, "aa", Run::Search, {}},
        {"a*?", 0, "aaa", Run::Whole, {{0, 3}}},
        {"\\b*a", 0, "a", Run::Whole, {{0, 1}}},
        // Counts too large for an int: no upper bound, or a minimum never reached.
        {"a{0,99999999999}", 0, "aaaa", Run::Whole, {{0, 4}}},
        {"a{99999999999}", 0, "aaaa", Run::Whole, {}},
    });
}

TEST(ParserTest, ComponentPatterns)
{
    // matches checks the whole subject: with DOT_ALL the trailing .* runs over the final newline,
    // and any text placed before the expected start makes it fail.
    const std::string release = "Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n";
    EXPECT_TRUE(Pattern::matches("Red Hat Enterprise Linux.*release 5.*", release, M | S));
    EXPECT_FALSE(Pattern::matches("Red Hat Enterprise Linux.*release 4.*", release, M | S));
    EXPECT_FALSE(Pattern::matches("Red Hat Enterprise Linux.*release 5.*", "CentOS " + release, M | S));
    EXPECT_TRUE(Pattern::matches("SUSE Linux Enterprise Server 11.*", "SUSE Linux Enterprise Server 11 (x86_64)\n"
                                                                      "VERSION = 11\nPATCHLEVEL = 1\n", M | S));
    EXPECT_TRUE(Pattern::matches("\\d+", "10", 0));
    EXPECT_FALSE(Pattern::matches("\\d+", "1a", 0));
    EXPECT_FALSE(Pattern::matches("\\d+", "", 0));

    // Group 1, (.+), is greedy and spans commas, yet it ends at the comma just before PCI ID=, the
    // last one after which the rest of the pattern can still match.
    const std::string inventory = "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),"
                                  ".*Firmware=(.+),.*Boot Code=([\\w\\.]+).*";
    std::unique_ptr<Pattern> pattern = Pattern::compile(inventory, S);
    ASSERT_NE(pattern, nullptr);
    std::unique_ptr<Matcher> matcher = pattern->newMatcher(
        "HBA=LPe16002-M6, Port=1, PCI ID=e200, VID=10df, SSID=e282, SVID=10df, Firmware=1.1.43.202, Boot "
        "Code=11.2.156.27, Status=ok");
    ASSERT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->groups(false), (std::vector<std::string>{"LPe16002-M6, Port=1", "e200", "10df", "e282",
                                                                 "10df", "1.1.43.202", "11.2.156.27"}));
    // \w{1,4} allows at most four characters before the comma, so the five-digit PCI ID makes the
    // whole match fail.
    matcher->setSubject("HBA=x, PCI ID=12345, VID=10df, SSID=1, SVID=2, Firmware=1, Boot Code=2");
    EXPECT_FALSE(matcher->matches());
}

TEST(ParserTest, GraphShape)
{
    // Every dump opens with the pattern text; a plain pattern is start node, sub-start, body and
    // end node.
    EXPECT_EQ(dumpOf("a"), "Pattern(a):\n  12NFAStartNode\n  15NFASubStartNode\n  11NFACharNode(0x61)\n  10NFAEndNode\n");
    EXPECT_EQ(dumpOf(""), "Pattern():\n  12NFAStartNode\n  15NFASubStartNode\n  10NFAEndNode\n");
    // A quantified capturing group becomes a group-loop prologue and loop node that carry the
    // group number and bounds, not a quantifier node.
    EXPECT_EQ(dumpOf("(a)*"), "Pattern((a)*):\n"
                              "  12NFAStartNode\n"
                              "  15NFASubStartNode\n"
                              "  24NFAGroupLoopPrologueNode(gi=1)\n"
                              "  16NFAGroupLoopNode(gi=1, min=0, max=2147483647, type=greedy)\n"
                              "  10NFAEndNode\n");
    // A top-level alternation sits right after the start node, with a sub-start for each branch.
    // \w is a class of 63 values: 26 lower-case and 26 upper-case letters, 10 digits and the
    // underscore; dot is an inverted class of two values.
    EXPECT_EQ(dumpOf("\\w+?x|."), "Pattern(\\w+?x|.):\n"
                                  "  12NFAStartNode\n"
                                  "  9NFAOrNode\n"
                                  "    one\n"
                                  "      15NFASubStartNode\n"
                                  "      21NFALazyQuantifierNode(min=1, max=2147483647)\n"
                                  "        inner\n"
                                  "          12NFAClassNode(63 vals, inv=false)\n"
                                  "          13NFAAcceptNode\n"
                                  "      11NFACharNode(0x78)\n"
                                  "      13NFAAcceptNode\n"
                                  "      13NFAAcceptNode\n"
                                  "      10NFAEndNode\n"
                                  "    two\n"
                                  "      15NFASubStartNode\n"
                                  "      12NFAClassNode(2 vals, inv=true)\n"
                                  "      13NFAAcceptNode\n"
                                  "      13NFAAcceptNode\n"
                                  "      10NFAEndNode\n");
    // Under (?i) the look-ahead's c becomes a case-insensitive char, and the quoted d becomes a
    // case-insensitive quote inside a greedy quantifier with both bounds 2; the escaped
    // parenthesis ends up in the look-behind's text.
    EXPECT_EQ(dumpOf("(?i)(?<!b\\))(?=c)\\Qd\\E{2}"), "Pattern((?i)(?<!b\\))(?=c)\\Qd\\E{2}):\n"
                                                       "  12NFAStartNode\n"
                                                       "  15NFASubStartNode\n"
                                                       "  17NFALookBehindNode(str=, pos=true)\n"
                                                       "  17NFALookBehindNode(str=b), pos=false)\n"
                                                       "  16NFALookAheadNode(pos=true)\n"
                                                       "    15NFASubStartNode\n"
                                                       "    13NFACICharNode(0x63)\n"
                                                       "    13NFAAcceptNode\n"
                                                       "  23NFAGreedyQuantifierNode(min=2, max=2)\n"
                                                       "    inner\n"
                                                       "      14NFACIQuoteNode(d)\n"
                                                       "      13NFAAcceptNode\n"
                                                       "  10NFAEndNode\n");
    // With LITERAL the whole pattern is a single quote node, with no sub-start.
    EXPECT_EQ(dumpOf("x", Pattern::LITERAL), "Pattern(x):\n  12NFAStartNode\n  12NFAQuoteNode(x)\n  10NFAEndNode\n");
}

TEST(ParserTest, GroupCounters)
{
    struct Row {
        const char* pattern;
        std::size_t groups;
    };
    // Each count is group 0 plus the capturing groups, read from a matcher over the empty subject
    // before any match; groups inside look-arounds are numbered too.
    const Row rows[] = {{"(a)|(b)", 3}, {"a|b", 1}, {"(?:a)(b)", 2}, {"((a)(b))", 4}, {"(?=(a))", 2},
                        {"(?i)(?:(?<=x)(y))", 2}, {"a", 1}};
    for (const Row& row : rows) {
        std::unique_ptr<Pattern> pattern = Pattern::compile(row.pattern, 0);
        ASSERT_NE(pattern, nullptr) << row.pattern;
        EXPECT_EQ(pattern->newMatcher("")->groups(true).size(), row.groups) << row.pattern;
    }
    // With only non-capturing groups, index -1 still reads as an empty string.
    EXPECT_EQ(Pattern::compile("(?:x)(?:y)", 0)->newMatcher("xy")->group(-1), "");
}

struct ErrorRow {
    std::string pattern;
    std::string expected;
};

TEST(ParserTest, SyntaxErrorReports)
{
    // Each row expects the exact concatenation of the reports compile makes, and one bad spot can
    // yield several. A quantifier with nothing to repeat, one after another quantifier, or one
    // after a look-around, atomic group or flag group is reported at the quantifier's own
    // position, as with a** at 2 and (?=a)* at 5.
    const ErrorRow rows[] = {
        {"*a", report("*a", 0, true)},
        {"ab\\", report("ab\\", 2, false)},
        {")", report(")", 0, true)},
        {"a)", report("a)", 1, true)},
        {"a|b)", report("a|b)", 3, true)},
        {"]", report("]", 0, true)},
        {"a}", report("a}", 1, true)},
        {"a**", report("a**", 2, true)},
        {"a*+?", report("a*+?", 3, true)},
        {"a{2}*", report("a{2}*", 4, true)},
        // An unclosed group reports at the end, then once more for the group.
        {"(a", repeated(report("(a", 1, false), 2)},
        {"(a|b", repeated(report("(a|b", 3, false), 2)},
        {"((*", repeated(report("((*", 2, true), 5)},
        {"(*)", report("(*)", 1, true) + report("(*)", 2, true)},
        {"(a|?:b)", report("(a|?:b)", 3, true) + report("(a|?:b)", 4, false)},
        {"(?=a)*", report("(?=a)*", 5, true)},
        {"(?<=a)+", report("(?<=a)+", 6, true)},
        {"(?>a)?", report("(?>a)?", 5, true)},
        {"(?i)*", report("(?i)*", 4, true)},
        // A bad inline-flag letter: the caret stands under it.
        {"(?x)", repeated(report("(?x)", 2, false), 2)},
        {"(?i-m-s)", repeated(report("(?i-m-s)", 5, false), 2)},
        {"(?<x)", repeated(report("(?<x)", 2, false), 2)},
        {"(?", repeated(report("(?", 1, true), 2)},
        {"(?i", repeated(report("(?i", 2, false), 2)},
        // Brace quantifiers: reported with the cursor on the '{'.
        {"a{2", report("a{2", 0, false)},
        {"a{2,x}", report("a{2,x}", 0, false)},
        {"a{1,2,3}", report("a{1,2,3}", 0, false)},
        {"xa{,x}", report("xa{,x}", 1, false)},
        // After a group without alternatives, twice.
        {"(a){1", repeated(report("(a){1", 2, true), 2)},
        {"(a){x,1}", repeated(report("(a){x,1}", 2, true), 2)},
        {"(?:a){1", repeated(report("(?:a){1", 4, true), 2)},
        {"(a|b){1", report("(a|b){1", 4, true)},
        {"((a){1)", repeated(report("((a){1)", 3, true), 2) + report("((a){1)", 4, false)},
    };
    for (const ErrorRow& row : rows)
        EXPECT_EQ(compileErrors(row.pattern), row.expected) << row.pattern;
}

TEST(ParserTest, NamedReferenceErrorsPointAtTheBrace)
{
    // Named patterns persist across compiles, so the store is cleared before and after, and other
    // tests never see these names.
    Pattern::clearNamedPatterns();
    // Stored, but a name of one character cannot be referred to.
    ASSERT_TRUE(Pattern::defineNamedPattern("a", "x", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("_", "x", 0));
    // A brace that is neither a valid quantifier nor a usable name is reported at that brace: {a}
    // at 0 although a is defined, a{x} at 1, and in a{2}{3} the second brace, at 4.
    const ErrorRow rows[] = {
        {"{a}", report("{a}", 0, false)},
        {"{_}", report("{_}", 0, false)},
        {"{", report("{", 0, false)},
        // Read as a brace quantifier first, which has no '}'.
        {"a{b", report("a{b", 0, false)},
        {"a{x}", report("a{x}", 1, false)},
        {"a{2}{3}", report("a{2}{3}", 4, false)},
        {"a{}{}", report("a{}{}", 3, false)},
        {"{1ab}", report("{1ab}", 0, false)},
        {"{a-b}", report("{a-b}", 0, false)},
        {"a{xy}", report("a{xy}", 1, false)},
        {"(a{xy})", report("(a{xy})", 2, false) + report("(a{xy})", 3, false)},
    };
    for (const ErrorRow& row : rows)
        EXPECT_EQ(compileErrors(row.pattern), row.expected) << row.pattern;
    Pattern::clearNamedPatterns();
}

TEST(ParserTest, DeepNestingIsASyntaxErrorNotACrash)
{
    // Stderr is captured and dropped, so the reports for these huge patterns stay out of the test
    // output.
    testing::internal::CaptureStderr();
    // Five thousand open groups, open brackets or alternatives make compile return null rather
    // than crash.
    EXPECT_EQ(Pattern::compile(std::string(5000, '('), 0), nullptr);
    EXPECT_EQ(Pattern::compile(std::string(5000, '['), 0), nullptr);
    EXPECT_EQ(Pattern::compile("a" + repeated("|a", 5000), 0), nullptr);
    testing::internal::GetCapturedStderr();

    // Five hundred nested groups still compile and match.
    std::string nested = std::string(500, '(') + "a" + std::string(500, ')');
    EXPECT_TRUE(Pattern::matches(nested, "a", 0));
}

} // namespace
