// Escapes, back-references, quoted runs, look-behind literals, bracket
// classes and named classes, read from pattern texts.

#include "PatternCase.h"

#include <gtest/gtest.h>

#include <string>

using namespace regextest;

namespace {

constexpr unsigned int I = Pattern::CASE_INSENSITIVE;

// The byte values that the one-atom pattern matches as a whole.
std::string membersOf(const std::string& pattern, unsigned int flags = 0)
{
    std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, flags);
    EXPECT_NE(compiled, nullptr) << pattern;
    std::string members;
    if (compiled == nullptr)
        return members;
    for (int value = 0; value < 256; ++value) {
        if (compiled->matches(std::string(1, static_cast<char>(value))))
            members.push_back(static_cast<char>(value));
    }
    return members;
}

std::string byteRange(int low, int high)
{
    std::string members;
    for (int value = low; value <= high; ++value)
        members.push_back(static_cast<char>(value));
    return members;
}

TEST(EscapesAndClassesTest, EscapeClassesAndTheirNegations)
{
    const std::string word = byteRange('0', '9') + byteRange('A', 'Z') + "_" + byteRange('a', 'z');
    EXPECT_EQ(membersOf("\\d"), byteRange('0', '9'));
    EXPECT_EQ(membersOf("\\w"), word);
    // White space without the vertical tab.
    EXPECT_EQ(membersOf("\\s"), "\t\n\x0C\r ");
    EXPECT_EQ(membersOf("\\S").size(), 251u);
    EXPECT_NE(membersOf("\\S").find('\x0B'), std::string::npos);
    EXPECT_EQ(membersOf("\\D").size(), 246u);
    EXPECT_EQ(membersOf("\\W").size(), 256u - 63u);
    // Inside brackets a negated escape is a complement: it holds 0x80 and up too.
    EXPECT_EQ(membersOf("[\\W]"), membersOf("\\W"));
    EXPECT_EQ(membersOf("[\\s\\S]"), byteRange(0, 255));
    EXPECT_EQ(membersOf("[\\D\\d]"), byteRange(0, 255));
    // An inverted class needs a character: the empty subject never matches.
    EXPECT_FALSE(Pattern::matches("\\W", "", 0));
}

TEST(EscapesAndClassesTest, SingleCharacterEscapes)
{
    expectPatternMatches({
        {"\\t\\n\\r\\f\\a", 0, "\t\n\r\f\a", Run::Whole, {{0, 5}}},
        // \e is the carriage return, not the escape character.
        {"\\e", 0, "\r", Run::Whole, {{0, 1}}},
        {"\\e", 0, "\x1B", Run::Whole, {}},
        {"\\v", 0, "v", Run::Whole, {{0, 1}}},
        {"\\.\\[\\{\\\\\\-", 0, ".[{\\-", Run::Whole, {{0, 5}}},
        {"\\\xE9", 0, "\xE9", Run::Whole, {{0, 1}}},
        {"\\012", 0, "\n", Run::Whole, {{0, 1}}},
        {"\\0101", 0, "A", Run::Whole, {{0, 1}}},
        {"\\0377", 0, "\xFF", Run::Whole, {{0, 1}}},
        // Three digits only up to 0377: the third is then an ordinary character.
        {"\\0400", 0, " 0", Run::Whole, {{0, 2}}},
        {"\\077", 0, "?", Run::Whole, {{0, 1}}},
        {"\\x41", 0, "A", Run::Whole, {{0, 1}}},
        {"\\x4a\\xFf", 0, "J\xFF", Run::Whole, {{0, 2}}},
        // \x without two hexadecimal digits is a space, and nothing more is read.
        {"\\xZZ", 0, " ZZ", Run::Whole, {{0, 3}}},
        {"\\x4", 0, " 4", Run::Whole, {{0, 2}}},
        {"\\x", 0, " ", Run::Whole, {{0, 1}}},
        // A one-character escape stays case-sensitive.
        {"\\x41", I, "a", Run::Whole, {}},
        {"\\x41", I, "A", Run::Whole, {{0, 1}}},
        {"\\d", I, "7", Run::Whole, {{0, 1}}},
        {"\\W", I, "a", Run::Whole, {}},
    });
}

TEST(EscapesAndClassesTest, AnchorsAndBackReferences)
{
    expectPatternMatches({
        {"\\Aa", 0, "ba", Run::Search, {}},
        {"\\Aa", 0, "ab", Run::Search, {{0, 1}}},
        {"a\\z", 0, "a\n", Run::Search, {}},
        {"a\\Z", 0, "a\r\n", Run::Search, {{0, 1}}},
        {"\\bb", 0, "ab b", Run::Search, {{3, 4}}},
        {"\\Bb", 0, "ab b", Run::Search, {{1, 2}}},
        {"\\Ga", 0, "ba", Run::Search, {}},
        {"(a)\\1", 0, "aa", Run::Whole, {{0, 2}, {0, 1}}},
        {"(a)\\1", 0, "ab", Run::Whole, {}},
        // A back-reference compares case by case, whatever the flags.
        {"(a)\\1", I, "AA", Run::Whole, {{0, 2}, {0, 1}}},
        {"(a)\\1", I, "Aa", Run::Whole, {}},
        // With one group a second digit is still read: \10 refers to group 10,
        // which does not exist and matches the empty string.
        {"(a)\\10", 0, "a", Run::Whole, {{0, 1}, {0, 1}}},
        {"(a)\\10", 0, "a0", Run::Whole, {}},
        // So is the digit after \9: \90 refers to group 90, not to group 9 then a 0.
        {"(a)\\90", 0, "a", Run::Whole, {{0, 1}, {0, 1}}},
        {"(a)\\90", 0, "a0", Run::Whole, {}},
        // A reference to a group that has not matched yet matches empty.
        {"\\1(a)", 0, "a", Run::Whole, {{0, 1}, {0, 1}}},
        // Inside brackets the anchor and reference letters are ordinary.
        {"[\\b][\\1]", 0, "b1", Run::Whole, {{0, 2}}},
    });

    // A third digit is read only while the two-digit number is below the groups opened so far.
    std::string elevenGroups = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)";
    expectPatternMatches({
        {elevenGroups + "\\10", 0, "abcdefghijkj", Run::Whole, {{0, 12}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5},
                                                                 {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}}},
        // \100 refers to group 100, which matches empty.
        {elevenGroups + "\\100", 0, "abcdefghijk", Run::Whole,
         {{0, 11}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}}},
    });
}

TEST(EscapesAndClassesTest, QuotedRunsAndLookBehind)
{
    expectPatternMatches({
        {"\\Qa.b\\E", 0, "a.b", Run::Whole, {{0, 3}}},
        {"\\Qa.b\\E", 0, "axb", Run::Whole, {}},
        {"\\Qa.b\\E", I, "A.B", Run::Whole, {{0, 3}}},
        {"\\Qa\\\\b\\E", 0, "a\\b", Run::Whole, {{0, 3}}},
        {"\\Q(*)\\E", 0, "(*)", Run::Whole, {{0, 3}}},
        // A quantifier after \E repeats the whole literal.
        {"\\Qab\\E+", 0, "abab", Run::Whole, {{0, 4}}},
        {"x\\Q\\E+", 0, "x", Run::Whole, {{0, 1}}},
        {"(?<=ab)c", 0, "abc", Run::Search, {{2, 3}}},
        {"(?<=ab)c", 0, "xbc", Run::Search, {}},
        {"(?<!ab)c", 0, "xbc", Run::Search, {{2, 3}}},
        {"(?<!ab)c", 0, "abc", Run::Search, {}},
        // The look-behind text is a literal, compared exactly.
        {"(?<=a.c)d", 0, "abcd", Run::Search, {}},
        {"(?<=a.c)d", 0, "a.cd", Run::Search, {{3, 4}}},
        {"(?<=a\\)c)d", 0, "a)cd", Run::Search, {{3, 4}}},
        {"(?<=AB)c", I, "abc", Run::Search, {}},
        // A look-behind takes no group number.
        {"(?<=a)(b)", 0, "ab", Run::Search, {{1, 2}, {1, 2}}},
    });
}

TEST(EscapesAndClassesTest, BracketClasses)
{
    EXPECT_EQ(membersOf("[abc]"), "abc");
    EXPECT_EQ(membersOf("[a-\\x7a]"), byteRange('a', 'z'));
    EXPECT_EQ(membersOf("[\\x41-Z]"), byteRange('A', 'Z'));
    EXPECT_EQ(membersOf("[\\t-\\r]"), byteRange('\t', '\r'));
    EXPECT_EQ(membersOf("[a-a]"), "a");
    // A reversed range wraps from 0xFF to 0x00: 'z' to 0xFF and 0x00 to 'a', 232 values.
    EXPECT_EQ(membersOf("[z-a]"), byteRange(0, 'a') + byteRange('z', 255));
    EXPECT_EQ(membersOf("[z-a]").size(), 232u);
    EXPECT_EQ(membersOf("[]"), "");
    EXPECT_EQ(membersOf("[^]"), byteRange(0, 255));
    EXPECT_EQ(membersOf("[^a]").size(), 255u);
    EXPECT_EQ(membersOf("[^a]", I).size(), 254u);
    EXPECT_EQ(membersOf("[^a]", I).find_first_of("aA"), std::string::npos);
    EXPECT_EQ(membersOf("[A-C]", I), "ABCabc");
    EXPECT_EQ(membersOf("[a-z&&[^aeiou]]"), "bcdfghjklmnpqrstvwxyz");
    EXPECT_EQ(membersOf("[a&b]"), "&ab");
    EXPECT_EQ(membersOf("[^a-c[x]]").size(), 252u);
    EXPECT_EQ(membersOf("[^a-c[x]]").find_first_of("abcx"), std::string::npos);
    EXPECT_EQ(membersOf("[a[b[c]]]"), "abc");
    EXPECT_EQ(membersOf("[[a-d]&&[c-f]&&[b-c]]"), "c");
    // A '-' that does not follow a character is ordinary.
    EXPECT_EQ(membersOf("[-a]"), "-a");
    EXPECT_EQ(membersOf("[a-c-e]"), "-abce");
    EXPECT_EQ(membersOf("[\\d-z]"), "-0123456789z");
    EXPECT_EQ(membersOf("[\\Da]").size(), 246u);
    EXPECT_EQ(membersOf("[.^$|()*+?{]"), "$()*+.?^{|");
    EXPECT_EQ(membersOf(std::string("[\0\xFF]", 4)), std::string("\0\xFF", 2));
    // The dot excludes a newline and a carriage return.
    EXPECT_EQ(membersOf(".").size(), 254u);
    EXPECT_EQ(membersOf(".", Pattern::UNIX_LINES).size(), 255u);
    EXPECT_EQ(membersOf(".", Pattern::DOT_ALL | Pattern::UNIX_LINES).size(), 256u);
    // "[]" closes at once; the following ']' then stands at atom position.
    EXPECT_NE(compileErrors("[]a]"), "");
}

TEST(EscapesAndClassesTest, NamedClasses)
{
    const std::string punctuation = byteRange(0x21, 0x2F) + byteRange(0x3A, 0x40) + byteRange(0x5B, 0x60) +
                                    byteRange(0x7B, 0x7E);
    const std::string alnum = byteRange('0', '9') + byteRange('A', 'Z') + byteRange('a', 'z');
    struct Row {
        const char* name;
        std::string members;
    };
    const Row rows[] = {
        {"Lower", byteRange('a', 'z')},
        {"Upper", byteRange('A', 'Z')},
        {"Alpha", byteRange('A', 'Z') + byteRange('a', 'z')},
        {"Digit", byteRange('0', '9')},
        {"Alnum", alnum},
        {"Punct", punctuation},
        {"Graph", byteRange(0x21, 0x7E)},
        {"Print", byteRange(0x21, 0x7E)},
        {"Blank", "\t "},
        {"Space", "\t\n\x0B\x0C\r "},
        {"Cntrl", byteRange(0, 0x1F) + "\x7F"},
        {"ASCII", byteRange(0, 0x7F)},
        {"XDigit", byteRange('0', '9') + byteRange('A', 'F') + byteRange('a', 'f')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string("{") + row.name + "}";
        EXPECT_EQ(membersOf("\\p" + name), row.members);
        EXPECT_EQ(membersOf("[\\p" + name + "]"), row.members);
        EXPECT_EQ(membersOf("\\P" + name).size(), 256 - row.members.size());
        EXPECT_EQ(membersOf("[\\P" + name + "]").size(), 256 - row.members.size());
    }
    EXPECT_EQ(membersOf("[\\p{Digit}x]"), byteRange('0', '9') + "x");
    EXPECT_EQ(membersOf("\\p{Upper}", I), byteRange('A', 'Z') + byteRange('a', 'z'));
}

TEST(EscapesAndClassesTest, ReaderErrorReports)
{
    struct Row {
        std::string pattern;
        std::string expected;
    };
    const Row rows[] = {
        {"\\p{alpha}", report("\\p{alpha}", 1, false)},
        // The inverted class is built and the '{' after it is read as a brace quantifier.
        {"\\P{Digit", repeated(report("\\P{Digit", 1, false), 2)},
        {"[\\p{Alphabet}]", report("[\\p{Alphabet}]", 2, false)},
        {"\\07", report("\\07", 1, false)},
        {"\\0", report("\\0", 1, false)},
        {"\\Qab", report("\\Qab", 3, false)},
        {"\\Qab\\", report("\\Qab\\", 4, false)},
        {"(?<=a", report("(?<=a", 4, false)},
        // An escaped last character leaves no room for the ')'.
        {"(?<=a\\)", report("(?<=a\\)", 5, false)},
        {"(?<=a\\", report("(?<=a\\", 5, false)},
        // The '\' ends the text inside the class: the escape and the missing ']' report.
        {"[a\\", repeated(report("[a\\", 2, false), 2)},
        {"[ab", report("[ab", 2, false)},
        {"[", report("[", 0, false)},
        {"[^", report("[^", 1, false)},
        {"[a&&b]", report("[a&&b]", 3, false) + report("[a&&b]", 5, true)},
        {"[\\Qx]", report("[\\Qx]", 2, false) + report("[\\Qx]", 4, true)},
        {"[a-\\Qx]", report("[a-\\Qx]", 4, false) + report("[a-\\Qx]", 6, true)},
        // A range ending in a class escape: the class goes on being read.
        {"[a-\\d]", report("[a-\\d]", 4, false)},
        {"[a-\\w]x{1,y}", report("[a-\\w]x{1,y}", 4, false)},
        {"[a-]", repeated(report("[a-]", 3, true), 2)},
        {"[a-[b]]", report("[a-[b]]", 3, false) + report("[a-[b]]", 6, true)},
        {"[a-", repeated(report("[a-", 2, false), 2)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compileErrors(row.pattern), row.expected) << row.pattern;
}

} // namespace
