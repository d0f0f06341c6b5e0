// The pattern interface: matchers, whole-text operations, one-shot
// operations, the compiled-pattern cache, the named-pattern registry, the
// dump and the description helpers; and the wide build's entry points.

#include "PatternCase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace regextest;

namespace {

using Pieces = std::vector<std::string>;

// Each test here starts and ends with both builds' caches and named-pattern registries emptied, so
// the cache and registry tests below cannot see entries defined by another test.
class PatternInterfaceTest : public EmptyPatternMapsTest {};

TEST_F(PatternInterfaceTest, MatchersAreIndependentOfThePattern)
{
    std::unique_ptr<Pattern> pattern = Pattern::compile("(\\d+)-(\\d+)", 0);
    ASSERT_NE(pattern, nullptr);
    std::unique_ptr<Matcher> first = pattern->newMatcher("10-20");
    std::unique_ptr<Matcher> second = pattern->newMatcher("x 3-4");
    EXPECT_TRUE(first->matches());
    EXPECT_FALSE(second->matches());
    EXPECT_TRUE(second->findFirst());
    // groups(false) leaves out group 0 and gives only the capturing groups; groups(true) puts the
    // whole match first, as the second matcher's three pieces show.
    EXPECT_EQ(first->groups(false), (Pieces{"10", "20"}));
    EXPECT_EQ(second->groups(true), (Pieces{"3-4", "3", "4"}));
    // The pattern's own operations use its internal matcher, not these.
    EXPECT_TRUE(pattern->matches("1-2"));
    EXPECT_EQ(first->group(1), "10");
    EXPECT_EQ(pattern->getFlags(), 0u);
    EXPECT_EQ(pattern->getPatternText(), "(\\d+)-(\\d+)");
    // The flags value is returned as given, without being checked or normalised.
    EXPECT_EQ(Pattern::compile("a", 12)->getFlags(), 12u);
    // Inline flag groups change the flags only while the text is parsed.
    EXPECT_EQ(Pattern::compile("(?i)a|(?m-s)b", Pattern::DOT_ALL)->getFlags(), Pattern::DOT_ALL);
}

TEST_F(PatternInterfaceTest, OneShotOperationsAndTheirFailureResults)
{
    EXPECT_TRUE(Pattern::matches("Red Hat Enterprise Linux.*release 5.*",
                                 "Red Hat Enterprise Linux Server release 5.4\n", Pattern::MULTILINE | Pattern::DOT_ALL));
    EXPECT_FALSE(Pattern::matches("Red Hat Enterprise Linux.*release 5.*", "Fedora release 5\n", 12));
    EXPECT_EQ(Pattern::replace("x", "axbx", "y", 0), "ayby");
    EXPECT_EQ(Pattern::split(",", "a,b", false, 0, 0), (Pieces{"a", "b"}));
    EXPECT_EQ(Pattern::findAll("\\d+", "a1b22c333", 0), (Pieces{"1", "22", "333"}));

    // Every call below fails to compile "(a". Each failing operation is expected to write the
    // report twice, so five operations give ten copies.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Pattern::matches("(a", "a", 0));
    // Not the subject: an empty text.
    EXPECT_EQ(Pattern::replace("(a", "axbx", "y", 0), "");
    EXPECT_EQ(Pattern::split("(a", "a,b", false, 0, 0), Pieces{});
    EXPECT_EQ(Pattern::findAll("(a", "a", 0), Pieces{});
    // A failed compilation gives the same result as "no such match": an empty text and position
    // -1.
    EXPECT_EQ(Pattern::findMatchNumber("(a", "a", 0, 0), std::make_pair(std::string(), -1));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, repeated(report("(a", 1, false), 10));
}

TEST_F(PatternInterfaceTest, Replace)
{
    struct Row {
        const char* pattern;
        const char* subject;
        const char* replacement;
        const char* expected;
    };
    // Each row runs the one-shot replace with flags 0. The expected column shows how empty matches
    // and backslash references in the replacement behave.
    const Row rows[] = {
        {"x", "axbx", "y", "ayby"},
        // Empty matches are replaced too, but not at the very end.
        {"x*", "ab", "-", "-a-b"},
        {"(\\w+)=(\\w+)", "a=1, b=2", "\\2=\\1", "1=a, 2=b"},
        {"(a)", "a", "\\12\\n\\", "n\\"},
        {"z", "abc", "y", "abc"},
        {"", "", "-", "-"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Pattern::replace(row.pattern, row.subject, row.replacement, 0), row.expected) << row.pattern;
}

TEST_F(PatternInterfaceTest, Split)
{
    struct Row {
        const char* pattern;
        const char* subject;
        bool keepEmpty;
        int limit;
        Pieces expected;
    };
    // keepEmpty decides whether empty pieces between or before separators are kept. A trailing
    // empty piece is dropped either way, as the "a," rows show. A positive limit caps the number
    // of splits: limit 2 on "a,b,c,d" splits twice and leaves "c,d" whole. Zero and -1 both mean
    // no cap.
    const Row rows[] = {
        {",", "a,,b", false, 0, {"a", "b"}},
        {",", "a,,b", true, 0, {"a", "", "b"}},
        {",", ",a", false, 0, {"a"}},
        {",", ",a", true, 0, {"", "a"}},
        {",", "a,", false, 0, {"a"}},
        {",", "a,", true, 0, {"a"}},
        {",", "a,b,c,d", false, 2, {"a", "b", "c,d"}},
        {",", "a,b,c,d", false, 0, {"a", "b", "c", "d"}},
        {",", "a,b,c,d", false, -1, {"a", "b", "c", "d"}},
        {",", "a,b,c,d", true, 1, {"a", "b,c,d"}},
        {"x*", "ab", false, 0, {"ab"}},
        {"x*", "ab", true, 0, {"", "a", "b"}},
        {",", "", true, 0, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Pattern::split(row.pattern, row.subject, row.keepEmpty, row.limit, 0), row.expected)
            << row.pattern << " in '" << row.subject << "' keepEmpty " << row.keepEmpty << " limit " << row.limit;
    }
    // The member operations mirror the one-shot ones but take no flags, since the compiled pattern
    // already has them. findAll returns the match texts, here the two commas.
    std::unique_ptr<Pattern> comma = Pattern::compile(",", 0);
    EXPECT_EQ(comma->split("a,b", false, 0), (Pieces{"a", "b"}));
    EXPECT_EQ(comma->findAll("a,b,"), (Pieces{",", ","}));
    EXPECT_EQ(comma->replace("a,b", ";"), "a;b");
}

TEST_F(PatternInterfaceTest, FindMatchNumber)
{
    using Found = std::pair<std::string, int>;
    // The match index counts from 0, and the result pairs the match text with its start in the
    // subject: the third run of digits, "333", starts at 6.
    EXPECT_EQ(Pattern::findMatchNumber("\\d+", "a1b22c333", 0, 0), Found("1", 1));
    EXPECT_EQ(Pattern::findMatchNumber("\\d+", "a1b22c333", 2, 0), Found("333", 6));
    // An index past the last match, or a negative one, gives an empty text with position -1.
    EXPECT_EQ(Pattern::findMatchNumber("\\d+", "a1b22c333", 3, 0), Found("", -1));
    EXPECT_EQ(Pattern::findMatchNumber("\\d+", "a1b22c333", -1, 0), Found("", -1));
    // An empty match is still counted: the second match of "x*" in "ab" is the empty one at
    // position 1.
    EXPECT_EQ(Pattern::findMatchNumber("x*", "ab", 1, 0), Found("", 1));
}

TEST_F(PatternInterfaceTest, CompiledCacheIsKeyedByTextAlone)
{
    Pattern* first = Pattern::compileCached("ab", 0);
    ASSERT_NE(first, nullptr);
    // The cache is keyed by pattern text alone, so the second call gets the entry compiled without
    // CASE_INSENSITIVE, and "AB" does not match.
    EXPECT_EQ(Pattern::compileCached("ab", Pattern::CASE_INSENSITIVE), first);
    EXPECT_FALSE(first->matches("AB"));
    // A trailing space makes a different key and a separate entry.
    EXPECT_NE(Pattern::compileCached("ab ", 0), first);

    // A text that did not compile stays null; only its first use compiles and reports.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Pattern::compileCached("(", 0), nullptr);
    EXPECT_EQ(Pattern::compileCached("(", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), repeated(report("(", 0, false), 2));

    Pattern::clearCompiledCache();
    // After clearing, the same text is compiled afresh with the flags of this call, so the
    // case-insensitive version now matches "AB".
    Pattern* again = Pattern::compileCached("ab", Pattern::CASE_INSENSITIVE);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->matches("AB"));
    // The wide build has a cache of its own.
    EXPECT_TRUE(UPattern::compileCached(L"ab", 0)->matches(L"ab"));
}

TEST_F(PatternInterfaceTest, NamedPatterns)
{
    ASSERT_TRUE(Pattern::defineNamedPattern("num", "\\d+", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("word", "(?i)[a-z]+", 0));
    // "pair" may refer to "word" and "num" because both are already defined when it is compiled.
    ASSERT_TRUE(Pattern::defineNamedPattern("pair", "{word}=({num})", 0));
    // The referenced text is parsed with its own flags, and LITERAL is not one of them.
    ASSERT_TRUE(Pattern::defineNamedPattern("dots", "a.c", Pattern::LITERAL | Pattern::CASE_INSENSITIVE));
    // A name may begin with '_' and go on with letters, digits and '_'.
    ASSERT_TRUE(Pattern::defineNamedPattern("_1", "y", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("N_9a", "z", 0));
    // The (?i) inside "word" applies only to the text of "word", not to the rest of the
    // referencing pattern. That is why the trailing "b" in "{word}b" does not match "B".
    expectPatternMatches({
        {"{_1}{N_9a}", 0, "yz", Run::Whole, {{0, 2}}},
        {"{num}", 0, "123", Run::Whole, {{0, 3}}},
        // Its capturing groups take the next numbers of the referencing pattern.
        {"(x)({pair})", 0, "xAbc=42", Run::Whole, {{0, 7}, {0, 1}, {1, 7}, {5, 7}}},
        {"{word}b", 0, "ABb", Run::Whole, {{0, 3}}},
        {"{word}b", 0, "ABB", Run::Whole, {}},
        {"{dots}", 0, "AXC", Run::Whole, {{0, 3}}},
    });

    testing::internal::CaptureStderr();
    // A text that does not compile is not stored, and an earlier definition stays.
    EXPECT_FALSE(Pattern::defineNamedPattern("num", "[0-9", 0));
    EXPECT_TRUE(Pattern::matches("{num}", "7", 0));
    // A definition can name only what is already defined.
    EXPECT_FALSE(Pattern::defineNamedPattern("later", "{undefined}", 0));
    // The failure reports written above are only collected so they do not reach the output. Their
    // text is not checked.
    testing::internal::GetCapturedStderr();

    // Names the reference syntax cannot spell are stored all the same.
    EXPECT_TRUE(Pattern::defineNamedPattern("no way", "x", 0));

    // The wide build keeps a registry of its own.
    EXPECT_EQ(compileErrors("{num}"), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(UPattern::compile(L"{num}", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), report("{num}", 0, false));
    EXPECT_TRUE(UPattern::defineNamedPattern(L"num", L"\\d+", 0));
    EXPECT_TRUE(UPattern::matches(L"{num}", L"12", 0));

    Pattern::clearNamedPatterns();
    // Once the narrow registry is cleared, the reference is an error there too.
    EXPECT_EQ(compileErrors("{num}"), report("{num}", 0, false));
}

TEST_F(PatternInterfaceTest, ErrorsInsideANamedPatternAreReportedAgainstItsText)
{
    // Each text compiles when defined; the redefinition closes a cycle through a group.
    ASSERT_TRUE(Pattern::defineNamedPattern("loop", "x", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("group", "(a{loop})", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("loop", "{group}", 0));
    // The reports point into the text of "group", at columns 2 and 3, and none points into the
    // outer "z{loop}".
    EXPECT_EQ(compileErrors("z{loop}"), report("(a{loop})", 2, false) + report("(a{loop})", 3, false));
}

TEST_F(PatternInterfaceTest, QuantifiedReferenceRepeatsTheWholeReference)
{
    ASSERT_TRUE(Pattern::defineNamedPattern("ab", "ab", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("either", "x|(y)z", 0));
    expectPatternMatches({
        {"{ab}*", 0, "abab", Run::Whole, {{0, 4}}},
        {"{ab}*", 0, "aba", Run::Whole, {}},
        {"{ab}+", 0, "xababy", Run::Search, {{1, 5}}},
        {"{ab}{2}c", 0, "ababc", Run::Whole, {{0, 5}}},
        {"{ab}??ab", 0, "ab", Run::Whole, {{0, 2}}},
        {"{ab}*+ab", 0, "abab", Run::Whole, {}},
        {"{either}+", 0, "xyzx", Run::Whole, {{0, 4}, {1, 2}}},
        {"{either}*!", 0, "yz!", Run::Whole, {{0, 3}, {0, 1}}},
        {"({either})*x", 0, "xyzx", Run::Whole, {{0, 4}, {1, 3}, {1, 2}}},
    });
    // The graph has no cycle outside a group loop: the dump ends.
    std::unique_ptr<Pattern> pattern = Pattern::compile("{ab}*c", 0);
    ASSERT_NE(pattern, nullptr);
    testing::internal::CaptureStdout();
    pattern->dump();
    // The repeated reference is printed under "inner", one level deeper than the quantifier node.
    // The maximum count shown for "*" is INT_MAX.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pattern({ab}*c):\n"
                                                      "  12NFAStartNode\n"
                                                      "  15NFASubStartNode\n"
                                                      "  23NFAGreedyQuantifierNode(min=0, max=2147483647)\n"
                                                      "    inner\n"
                                                      "      15NFASubStartNode\n"
                                                      "      11NFACharNode(0x61)\n"
                                                      "      11NFACharNode(0x62)\n"
                                                      "      13NFAAcceptNode\n"
                                                      "      13NFAAcceptNode\n"
                                                      "  11NFACharNode(0x63)\n"
                                                      "  10NFAEndNode\n");
}

TEST_F(PatternInterfaceTest, SelfReferringNamedPatternIsASyntaxError)
{
    // Through redefinition: each definition compiled against the registry of its moment.
    ASSERT_TRUE(Pattern::defineNamedPattern("loop", "x", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("back", "a{loop}", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("loop", "b{back}", 0));
    // "loop" now refers to "back", which refers to "loop" again. The error is reported once,
    // against "a{loop}" at column 1.
    EXPECT_EQ(compileErrors("{loop}"), report("a{loop}", 1, false));
    // Entering through "back" instead reports against "b{back}". The outer text adds a second
    // report, at column 7 with the meta-character message.
    EXPECT_EQ(compileErrors("({back})"), report("b{back}", 1, false) + report("({back})", 7, true));

    ASSERT_TRUE(Pattern::defineNamedPattern("self", "x", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("self", "y{self}", 0));
    EXPECT_EQ(compileErrors("{self}"), report("y{self}", 1, false));
    testing::internal::CaptureStderr();
    // This definition fails because "back" leads into the cycle above. The later definition of
    // "twice" from "leaf" then succeeds under the same name.
    EXPECT_FALSE(Pattern::defineNamedPattern("twice", "{back}{back}", 0));
    testing::internal::GetCapturedStderr();
    // A name used twice side by side is no cycle.
    ASSERT_TRUE(Pattern::defineNamedPattern("leaf", "c", 0));
    ASSERT_TRUE(Pattern::defineNamedPattern("twice", "{leaf}{leaf}", 0));
    EXPECT_TRUE(Pattern::matches("{twice}", "cc", 0));
}

TEST_F(PatternInterfaceTest, Dump)
{
    std::unique_ptr<Pattern> pattern = Pattern::compile("a", 0);
    testing::internal::CaptureStdout();
    pattern->dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Pattern(a):\n  12NFAStartNode\n  15NFASubStartNode\n  11NFACharNode(0x61)\n  10NFAEndNode\n");
}

TEST_F(PatternInterfaceTest, DescribeChar)
{
    // Each row pairs a byte with its expected description. Some control bytes get backslash
    // escapes, other non-printing bytes get upper-case hexadecimal, and printable bytes stand for
    // themselves. The row for 0x7F expects the raw byte.
    const std::pair<char, const char*> rows[] = {
        {'\0', "\\0"},   {'\r', "\\r"},     {'\t', "\\t"}, {'\n', "\\n"}, {'\f', "\\p"}, {'0', "0"},
        {'\x1B', "0x1B"}, {'\xE9', "0xE9"}, {' ', " "},    {'\x7F', "\x7F"}, {'\x0B', "0x0B"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(describeChar(row.first), row.second) << static_cast<int>(static_cast<unsigned char>(row.first));
}

// Builds a set from every character of the text, embedded NUL bytes included when the string was
// built with an explicit length.
ByteSet setOf(const std::string& members)
{
    ByteSet set;
    for (char c : members)
        set.insert(c);
    return set;
}

TEST_F(PatternInterfaceTest, DescribeClass)
{
    struct Row {
        std::string members;
        bool inverted;
        bool tryComplement;
        const char* expected;
    };
    std::string allButNewline;
    std::string x11ToBacktick;
    // allButNewline gets the 255 byte values other than '\n'; x11ToBacktick gets the 80 values
    // from 0x11 to 0x60 inclusive.
    for (int value = 0; value < 256; ++value) {
        if (value != '\n')
            allButNewline.push_back(static_cast<char>(value));
        if (value >= 0x11 && value <= 0x60)
            x11ToBacktick.push_back(static_cast<char>(value));
    }
    // Runs of three or more consecutive bytes are written as ranges, while two or fewer stay
    // separate: "ab" stays "[ab]" but "abc" becomes "[a-c]". Class meta characters such as '(',
    // '-', '[', '\' and ']' are escaped.
    const Row rows[] = {
        {"abc", false, false, "[a-c]"},
        {"\x0Bx", false, false, "[\\x0Bx]"},
        {"0123456789", false, false, "[0-9]"},
        {"()", false, false, "[\\(\\)]"},
        {"-[\\]", false, false, "[\\-\\[\\\\\\]]"},
        {allButNewline, false, true, "[^\\n]"},
        // Both descriptions have 52 characters: the complement's is returned.
        {x11ToBacktick, false, true, "[^\\0\\t\\r\\n\\p\\x01-\\x08\\x0B\\x0E-\\x10\\x80-\\xFFa-z{|}~\x7F]"},
        {"ab", true, true, "[^ab]"},
        {"", false, false, "[]"},
        {"ab", false, false, "[ab]"},
        {"abd", false, false, "[abd]"},
        {std::string(" \0\t\r\n\f", 6), false, false, "[ \\0\\t\\r\\n\\p]"},
        {"\x01\x02\x03\x05\x06\x80\xFF", false, false, "[\\x01-\\x03\\x05\\x06\\x80\\xFF]"},
        {"!#AZaz{~", false, false, "[!#AZaz{~]"},
        {"ABCxyz", true, false, "[^A-Cx-z]"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(describeClass(setOf(row.members), row.inverted, row.tryComplement), row.expected)
            << row.expected;
}

TEST_F(PatternInterfaceTest, WideEntryPoints)
{
    // The component's version normaliser: the leading ".*" gives back one character at a time.
    std::unique_ptr<UPattern> version = UPattern::compile(L".*(\\d+\\.\\d+\\.\\d+\\.\\d+).*", UPattern::DOT_ALL);
    ASSERT_NE(version, nullptr);
    // The greedy ".*" gives back characters until "\d+" can match, and it needs only one digit. So
    // group 1 starts at "2", not at "12".
    std::unique_ptr<UMatcher> matcher = version->newMatcher(L"BIOS 12.1.5.0 build");
    EXPECT_TRUE(matcher->matches());
    EXPECT_EQ(matcher->group(1), L"2.1.5.0");
    matcher->setSubject(L"2.1.5");
    EXPECT_FALSE(matcher->matches());
    // After a failed match on the new subject, the earlier group text is gone and group 1 reads as
    // empty.
    EXPECT_EQ(matcher->group(1), L"");

    EXPECT_TRUE(UPattern::matches(L"\\d+", L"10", 0));
    EXPECT_FALSE(UPattern::matches(L"\\d+", L"1a", 0));
    EXPECT_FALSE(UPattern::matches(L"\\d+", L"", 0));
    // The class range runs over the wide code points between the two Greek letters, so both
    // letters after the euro sign match.
    EXPECT_TRUE(UPattern::matches(L"\x20AC[\x3B1-\x3B3]+", L"\x20AC\x3B2\x3B1", 0));
    EXPECT_EQ(UPattern::replace(L"(a|b)", L"xaby", L"<\\1>", 0), L"x<a><b>y");
    EXPECT_EQ(UPattern::split(L",", L"a,,b", true, 0, 0), (std::vector<std::wstring>{L"a", L"", L"b"}));
    EXPECT_EQ(UPattern::findAll(L"\\d+", L"a1b22", 0), (std::vector<std::wstring>{L"1", L"22"}));
    // As in the narrow build, index 1 picks the second match, "22", which starts at 3.
    EXPECT_EQ(UPattern::findMatchNumber(L"\\d+", L"a1b22", 1, 0), std::make_pair(std::wstring(L"22"), 3));
    std::unique_ptr<UPattern> groups = UPattern::compile(L"((x)|(y))", 0);
    std::unique_ptr<UMatcher> yMatcher = groups->newMatcher(L"y");
    ASSERT_TRUE(yMatcher->matches());
    // Group 2, "(x)", did not take part in the match and reads as an empty string, while groups 1
    // and 3 both hold "y".
    EXPECT_EQ(yMatcher->groups(false), (std::vector<std::wstring>{L"y", L"", L"y"}));

    testing::internal::CaptureStderr();
    EXPECT_EQ(UPattern::compile(L"(a", 0), nullptr);
    // Like the narrow build, one failed wide compilation writes the report twice.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), repeated(report("(a", 1, false), 2));
}

} // namespace
