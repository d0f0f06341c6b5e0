#pragma once

// Table rows over pattern texts: (pattern, flags, subject, whole or search,
// expected spans of groups 0..n), and (pattern, flags, exact standard-error report).

#include "MatchCase.h"
#include "Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace regextest {

struct PatternCase {
    std::string pattern;
    unsigned int flags;
    std::string subject;
    Run run;
    // Empty: nothing matches. Otherwise the spans of groups 0, 1, ...
    std::vector<Span> spans;
};

inline std::string describeRow(const PatternCase& row)
{
    return "pattern '" + row.pattern + "' flags " + std::to_string(row.flags) + " subject '" + row.subject + "' " +
           (row.run == Run::Whole ? "whole" : "search");
}

inline void expectPatternMatch(const PatternCase& row)
{
    SCOPED_TRACE(describeRow(row));
    std::unique_ptr<Pattern> pattern = Pattern::compile(row.pattern, row.flags);
    ASSERT_NE(pattern, nullptr);
    std::unique_ptr<Matcher> matcher = pattern->newMatcher(row.subject);
    const bool found = row.run == Run::Whole ? matcher->matches() : matcher->findFirst();
    ASSERT_EQ(found, !row.spans.empty());
    if (!found)
        return;
    EXPECT_EQ(matcher->groups(true).size(), row.spans.size()) << "group count";
    expectGroupSpans(*matcher, row.spans);
}

inline void expectPatternMatches(const std::vector<PatternCase>& table)
{
    for (const PatternCase& row : table)
        expectPatternMatch(row);
}

// Compiles and returns what the compilation wrote on standard error; the
// compilation must fail exactly when it wrote something.
inline std::string compileErrors(const std::string& pattern, unsigned int flags = 0)
{
    testing::internal::CaptureStderr();
    std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, flags);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(compiled == nullptr, !errors.empty()) << "pattern '" << pattern << "'";
    return errors;
}

// One report: the text, the caret under column `column` (0-based), the message.
inline std::string report(const std::string& text, int column, bool meta)
{
    std::string caretLine(static_cast<std::size_t>(column < 1 ? 1 : column), ' ');
    return text + "\n" + caretLine + "^\n" +
           (meta ? "Syntax Error near here. Possible unescaped meta character.\n" : "Syntax Error near here. \n");
}

// The compiled-pattern caches and named-pattern registries of both builds are
// process-wide: a test on this fixture starts and ends with them empty.
class EmptyPatternMapsTest : public testing::Test {
protected:
    void SetUp() override { clearAll(); }
    void TearDown() override { clearAll(); }
    static void clearAll()
    {
        Pattern::clearCompiledCache();
        Pattern::clearNamedPatterns();
        UPattern::clearCompiledCache();
        UPattern::clearNamedPatterns();
    }
};

} // namespace regextest
