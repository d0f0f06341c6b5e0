// This engine against PCRE2's interpreter and its JIT on the cases where a
// backtracking engine is slow or wrong: literal scans over 1 MB, leading ".*"
// without the character that follows it, nested group loops, the inventory
// pattern on long lines, group loops over 1 MB, and the component's own
// patterns on their real texts, and repetitions behind inline flags, groups
// or a character over "xab" repeated to 36,000 and 72,000 characters, a
// back-reference after a leading repetition over a 64 KB line, short
// subjects that lack a character every match needs, in either case or in
// every branch of an alternation; a findAll over up to 1 MB, nested
// repetitions around a group over 32 and 64 KB, and the most costly
// searches found, which give up at the step limit. Each pattern is compiled
// once and each matcher holds its subject; one timed iteration is one search
// from the start, one whole-subject match or one findAll. At the end a table
// gives every row's times side by side, the ratios of this engine to PCRE2,
// and whether this engine (the narrow build, and the wide one where the goal
// says "both") meets the row's goal: at most a multiple of PCRE2's
// interpreter, or a time when that is larger, and for a row on a larger
// subject at most a multiple of its time on the smaller one.
//
// Before a row is timed, each engine's answer is checked: against PCRE2's
// interpreter (match or not, every group's span) or, for the group-loop,
// findAll and nested rows, against the known answer, which the table
// reports; on a step-limit row this engine must give up. Where PCRE2 stops
// at its match limit (the inventory rows, after about 0.1 s) there is nothing
// to compare, and its time there is a lower bound.
//
// A row slower than the minimum time runs once, so today's slow rows cost
// one run each (plus the checking run); --benchmark_filter=NAME picks rows,
// --benchmark_min_time=0.05 makes a whole run quick.

#include "ComponentRegexInputs.h"
#include "Pcre2Program.h"
#include "LongSubjects.h"
#include "Regex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using regexbench::Pcre2Program;

// ---- rows ----

enum class Operation { Whole, Search, FindAll };

struct Job {
    std::string pattern;
    unsigned int flags;
    std::string subject;
    // The wide build's own texts, where its classes reach past one byte;
    // empty: the narrow ones, widened.
    std::wstring widePattern = {};
    std::wstring wideSubject = {};
};

// What this engine's narrow build must meet on a row.
struct Goal {
    // At most this multiple of PCRE2's interpreter, or `floorSeconds` when
    // that is larger; 0: no bound of this kind.
    double timesInterpreter = 0;
    double floorSeconds = 0;
    // At most this long; 0: no bound of this kind.
    double ceilingSeconds = 0;
    // At most `growth` times the time of the row named `halfRow`, the same
    // case on a smaller subject (a half or a quarter); empty: none.
    std::string halfRow;
    double growth = 0;
    // The ceiling and the growth hold for the wide build too.
    bool bothBuilds = false;
};

Goal ratioGoal(double timesInterpreter, double floorSeconds = 0)
{
    Goal goal;
    goal.timesInterpreter = timesInterpreter;
    goal.floorSeconds = floorSeconds;
    return goal;
}

// Every group's span of each match found, in order; at most one match
// unless the operation is findAll.
using MatchList = std::vector<std::vector<int>>;

struct Row {
    Row(std::string name, Operation operation, std::vector<Job> jobs)
        : name(std::move(name)), operation(operation), jobs(std::move(jobs))
    {
    }

    std::string name;
    Operation operation;
    std::vector<Job> jobs;
    // The group-loop rows: the right answer of the single job.
    bool hasExpected = false;
    MatchList expected;
    // The inventory rows, slow in today's engine, run in the narrow build only, as the component does.
    bool wide = true;
    // The step-limit rows: this engine must give up, and its time is the time to give up.
    bool expectsLimit = false;
    // PCRE2 runs the row too; not where it takes time quadratic in the
    // subject (a findAll that it would spend hours on).
    bool withPcre2 = true;
    Goal goal;
};

constexpr std::size_t kMegabyte = 1u << 20;

// Prose without an 'x', repeated to the size.
std::string textWithoutX(std::size_t size)
{
    static const std::string sentence = "lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                                        "tempor incididunt ut labore et dolore magna aliqua. ";
    std::string text;
    while (text.size() < size)
        text += sentence;
    text.resize(size);
    return text;
}

std::string linesWithoutX(std::size_t size, std::size_t lineLength)
{
    const std::string line = textWithoutX(lineLength - 1) + "\n";
    std::string text;
    while (text.size() + line.size() <= size)
        text += line;
    return text;
}


using regextest::inventoryRecords;
using regextest::mixOfAAndB;
using regextest::repeatedToSize;

// Characters from first to first + span - 1 in a fixed pseudo-random order,
// none twice in a row.
template <class String>
String randomText(std::size_t length, int first, int span)
{
    String text;
    unsigned int state = 2323;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        const auto c = static_cast<typename String::value_type>(first + static_cast<int>((state >> 16) % span));
        if (text.empty() || text.back() != c)
            text.push_back(c);
    }
    return text;
}

Row answerRow(const std::string& name, Operation operation, const std::string& pattern, const std::string& subject,
              MatchList expected)
{
    Row row(name, operation, {{pattern, 0, subject}});
    row.hasExpected = true;
    row.expected = std::move(expected);
    // Right, and well within a second.
    row.goal.ceilingSeconds = 1.0;
    return row;
}

Row componentRow(const std::string& name, Operation operation, const std::vector<std::string>& patterns,
                 unsigned int flags, const std::vector<std::string>& subjects)
{
    Row row(name, operation, {});
    for (const std::string& pattern : patterns) {
        for (const std::string& subject : subjects)
            row.jobs.push_back({pattern, flags, subject});
    }
    return row;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> all = [] {
        using namespace regexbench;
        constexpr unsigned int kDotAll = Pattern::DOT_ALL;
        const int mb = static_cast<int>(kMegabyte);

        std::vector<Row> list;
        const std::string haystack = literalHaystack();
        const auto search = [&list](const char* name, const std::string& pattern, const std::string& subject,
                                    Goal goal) {
            list.emplace_back(name, Operation::Search, std::vector<Job>{{pattern, 0, subject}});
            list.back().goal = std::move(goal);
        };
        search("literal_at_end_1MB", "needle", haystack, ratioGoal(1.0));
        search("literal_absent_1MB", "Q", haystack, ratioGoal(1.5));
        search("dotstar_x_80char_lines_1MB", ".*x", linesWithoutX(kMegabyte, 80), ratioGoal(2.0));
        search("nested_plus_24a", "(a+)+b", std::string(24, 'a'), ratioGoal(5.0));
        search("nested_two_plus_20x", "(x+x+)+y", std::string(20, 'x'), ratioGoal(5.0));
        // Linear, not quadratic: four times the subject, at most five times the time.
        search("dotstar_x_one_line_4KB", ".*x", textWithoutX(4096), Goal{});
        search("dotstar_x_one_line_16KB", ".*x", textWithoutX(16384), Goal{0, 0, 0, "dotstar_x_one_line_4KB", 5.0});

        Row noBootCode("inventory_no_boot_code_3KB", Operation::Whole,
                       {{kInventory, kDotAll, inventoryRecords("")}});
        Row emptyBootCode("inventory_empty_boot_code_3KB", Operation::Whole,
                          {{kInventory, kDotAll, inventoryRecords("Boot Code=, ")}});
        noBootCode.goal.ceilingSeconds = 50e-3;
        emptyBootCode.goal.ceilingSeconds = 200e-3;
        for (Row* row : {&noBootCode, &emptyBootCode}) {
            row->wide = false;
            list.push_back(*row);
        }

        list.push_back(answerRow("alternation_loop_whole_1MB", Operation::Whole, "(?:a|b)*", mixOfAAndB(kMegabyte),
                                 {{0, mb}}));
        list.push_back(answerRow("group_loop_whole_1MB", Operation::Whole, "(a)*", std::string(kMegabyte, 'a'),
                                 {{0, mb, mb - 1, mb}}));
        list.push_back(answerRow("pair_loop_whole_1MB", Operation::Whole, "(ab)*", repeatedToSize("ab", kMegabyte),
                                 {{0, mb, mb - 2, mb}}));
        list.push_back(answerRow("pair_loop_findall_4000", Operation::FindAll, "(ab)+", repeatedToSize("ab", 4000),
                                 {{0, 4000, 3998, 4000}}));

        Row release = componentRow("component_release", Operation::Whole, redHatReleasePatterns(), kReleaseFlags,
                                   {kRedHatReleaseText});
        const Row suse = componentRow("", Operation::Whole, suseReleasePatterns(), kReleaseFlags, {kSuseReleaseText});
        release.jobs.insert(release.jobs.end(), suse.jobs.begin(), suse.jobs.end());
        list.push_back(release);
        list.push_back(componentRow("component_digits", Operation::Whole, {"\\d+"}, 0, versionPieces()));
        list.push_back(componentRow("component_normaliser", Operation::Whole, {kNormaliser}, kDotAll, versionTexts()));
        list.push_back(componentRow("component_kernel", Operation::Whole, {kKernelRelease}, kDotAll, kernelReleases()));
        list.push_back(componentRow("component_inventory", Operation::Whole, {kInventory}, kDotAll, inventoryLines()));
        list.push_back(componentRow("findall_digits_version_line", Operation::FindAll, {"\\d+"}, 0,
                                    {"HBA=LPe16002-M6, Firmware=1.1.43.202, Boot Code=11.2.156.27, Status=ok"}));
        // The component's own patterns on their real texts: no slower than PCRE2's interpreter.
        for (auto row = list.end() - 6; row != list.end(); ++row)
            row->goal.timesInterpreter = 1.0;

        // A leading repetition behind an inline flag or a group: every start
        // after the first is ruled out, as with the flag passed to compile.
        const std::string xab72 = repeatedToSize("xab", 72000).substr(0, 72000);
        const std::string xab36 = xab72.substr(0, 36000);
        const auto leading = [&list, &xab72](const char* name, const char* pattern, unsigned int flags) {
            Row row(name, Operation::Search, {{pattern, flags, xab72}});
            row.goal = ratioGoal(2.0, 5e-3);
            list.push_back(row);
        };
        leading("dotall_inline_dotstar_xa_72K", "(?s).*xa$", 0);
        leading("case_inline_dotstar_xa_72K", "(?i).*xa$", 0);
        leading("multiline_inline_dotstar_xa_72K", "(?m).*xa$", 0);
        leading("dotall_inline_lazy_dotstar_xa_72K", "(?s).*?xa$", 0);
        leading("dotall_inline_captured_dotstar_xa_72K", "(?s)(.*)xa$", 0);
        leading("dotall_inline_grouped_dotstar_xa_72K", "(?s)(?:.*)xa$", 0);
        leading("dotall_inside_group_dotstar_xa_72K", "(?:(?s).*)xa$", 0);
        leading("dotall_passed_dotstar_xa_72K", ".*xa$", kDotAll);

        // A repetition after a character, a look-ahead or another repetition:
        // a run whose every end failed fails at once from a later start in it.
        const auto inner = [&list, &xab36, &xab72](const std::string& name, const char* pattern) {
            Row half(name + "_36K", Operation::Search, {{pattern, 0, xab36}});
            half.goal = Goal{0, 0, 50e-3, "", 0};
            list.push_back(half);
            Row full(name + "_72K", Operation::Search, {{pattern, 0, xab72}});
            full.goal = Goal{0, 0, 50e-3, half.name, 2.5};
            list.push_back(full);
        };
        inner("char_dotstar_xa", "x.*xa$");
        inner("lookahead_dotstar_xa", "(?=x).*xa$");
        inner("case_inline_char_dotstar_a", "(?i)x.*a$");
        inner("two_dotstars_xa", ".*.*xa$");

        // A back-reference to a group that starts after the leading
        // repetition: a failed start rules out every later one in its run.
        search("dotstar_doubled_digit_64KB_line", ".*(\\d)\\1",
               regextest::digitsNeverDoubled(64 * 1024) + "\nx77y\n", ratioGoal(2.0, 5e-3));
        // A character every match needs, in either case or in every branch of
        // an alternation, that the subject lacks: "no match" at once.
        const auto lacking = [&list](const char* name, const char* pattern, unsigned int flags,
                                     const std::string& subject) {
            Row row(name, Operation::Search, {{pattern, flags, subject}});
            row.goal.ceilingSeconds = 5e-3;
            list.push_back(row);
        };
        lacking("case_G_loop_of_alternatives_ab_x40", "\\G(?:b|ab|a)*x", Pattern::CASE_INSENSITIVE,
                repeatedToSize("ab", 80));
        lacking("case_capturing_lookahead_loop_ab_x100", "(?=(a))(?:.*b)*c", Pattern::CASE_INSENSITIVE,
                repeatedToSize("ab", 200));
        lacking("branches_need_b_ax_x22", "x(.{1,3}?)*\\1b|b", 0, repeatedToSize("ax", 44));

        // A findAll over one subject costs about one search over it: each
        // findNext finds the next "a" without learning again that "(a|b)+c"
        // fails at every position. Linear: four times the subject, at most
        // five times the time.
        const auto series = [&list](const std::string& name, std::size_t size, Goal goal) {
            MatchList every;
            for (int at = 0; at < static_cast<int>(size); at += 2)
                every.push_back({at, at + 1, -1, -1});
            list.push_back(answerRow(name, Operation::FindAll, "(a|b)+c|a", repeatedToSize("ab", size), every));
            list.back().goal = goal;
            // PCRE2 takes about 5 s at 16 KB, four times as long at twice the size.
            list.back().withPcre2 = false;
        };
        series("findall_alternation_loop_256KB", kMegabyte / 4, Goal{0, 0, 0, "", 0, true});
        series("findall_alternation_loop_1MB", kMegabyte, Goal{0, 0, 1.0, "findall_alternation_loop_256KB", 5.0, true});

        // Nested repetitions around a group: linear, where PCRE2 stops at its
        // match limit. At most 50 ms at 64 KB, and 2.5 times the time at 32 KB.
        const auto nested = [&list](const std::string& name, const char* pattern, const std::string& piece,
                                    const std::string& tail, bool found) {
            for (const std::size_t size : {std::size_t(32768), std::size_t(65536)}) {
                const int end = static_cast<int>(size) + 1;
                MatchList answer;
                if (found)
                    answer.push_back({end, end + 1, piece == "a" ? end : -1, piece == "a" ? end : -1});
                Row row = answerRow(name + (size == 32768 ? "_32KB" : "_64KB"), Operation::Search, pattern,
                                    repeatedToSize(piece, size) + tail, answer);
                row.goal = size == 32768 ? Goal{0, 0, 0, "", 0, true}
                                         : Goal{0, 0, 50e-3, name + "_32KB", 2.5, true};
                list.push_back(row);
            }
        };
        nested("nested_star_group_b", "(a*)*b", "a", "!b", true);
        nested("nested_comma_group_semicolon", "([^;]*,)*;", "x,", "!;", true);
        nested("nested_plus_group_b_end", "(a+)+b$", "a", "!b", false);

        // The most costly searches found: back-references keep the memo and
        // the remembered runs out, and the walk gives up at its step limit
        // within 3 s in both builds.
        const auto limit = [&list](const char* name, Job job) {
            Row row(name, Operation::Search, {std::move(job)});
            row.expectsLimit = true;
            row.goal = Goal{0, 0, 3.0, "", 0, true};
            list.push_back(row);
        };
        limit("step_limit_optional_groups_loop",
              {"(?:(a)?(b)?(c)?(d)?(e)?(f)?(g)?(h)?)*\\1x", 0, randomText<std::string>(100, 'a', 8) + "!x"});
        limit("step_limit_partitions_of_a_run", {"(a)(?:a|aa)+\\1b", 0, std::string(40, 'a') + "xb"});
        limit("step_limit_lazy_dot_reference", {"(.).*?\\1x", 0, randomText<std::string>(20000, 'a', 8) + "!x"});
        limit("step_limit_large_classes_reference",
              {"([\\x80-\\xff])[\\x80-\\xff]*?\\1x", 0, randomText<std::string>(20000, 0x80, 128) + "!x",
               L"([\\x0100-\\xfff0])[\\x0100-\\xfff0]*?\\1x", randomText<std::wstring>(20000, 0x100, 0xfef0) + L"!x"});
        limit("step_limit_nested_loops_5MB",
              {"(?:(?:(?:(?:a|aa)*)*)*)*b", 0, std::string(5 * kMegabyte, 'a') + "!b"});
        return list;
    }();
    return all;
}

// ---- engines ----

enum class Engine { Ours, OursWide, Pcre2Interpreter, Pcre2Jit };

const char* engineName(Engine engine)
{
    switch (engine) {
    case Engine::Ours:
        return "ours";
    case Engine::OursWide:
        return "ours_wide";
    case Engine::Pcre2Interpreter:
        return "pcre2";
    case Engine::Pcre2Jit:
        return "pcre2_jit";
    }
    return "";
}

std::vector<Engine> enginesOf(const Row& row)
{
    if (!row.withPcre2)
        return row.wide ? std::vector<Engine>{Engine::Ours, Engine::OursWide} : std::vector<Engine>{Engine::Ours};
    if (row.wide)
        return {Engine::Ours, Engine::OursWide, Engine::Pcre2Interpreter, Engine::Pcre2Jit};
    return {Engine::Ours, Engine::Pcre2Interpreter, Engine::Pcre2Jit};
}

struct Outcome {
    MatchList matches;
    // The engine stopped at one of its limits: its "no match" is no answer.
    bool stopped = false;
};

// One job on one engine: the pattern compiled, the subject held.
class Contender {
public:
    virtual ~Contender() = default;
    virtual bool valid() const = 0;
    // One untimed run that records every group's span.
    virtual Outcome outcome() = 0;
    // One timed run, as a caller makes it.
    virtual void run() = 0;
};

template <class PatternType>
class OwnContender : public Contender {
public:
    using String = typename PatternType::String;

    OwnContender(const String& text, unsigned int flags, const String& subject, Operation operation)
        : pattern(PatternType::compile(text, flags)),
          matcher(pattern != nullptr ? pattern->newMatcher(subject) : nullptr),
          operation(operation)
    {
    }
    bool valid() const override { return matcher != nullptr; }
    Outcome outcome() override
    {
        Outcome result;
        if (operation == Operation::FindAll) {
            matcher->reset();
            while (matcher->findNext())
                result.matches.push_back(spans());
        } else if (operation == Operation::Whole ? matcher->matches() : matcher->findFirst()) {
            result.matches.push_back(spans());
        }
        result.stopped = matcher->limitReached();
        return result;
    }
    void run() override
    {
        switch (operation) {
        case Operation::Whole:
            benchmark::DoNotOptimize(matcher->matches());
            break;
        case Operation::Search:
            benchmark::DoNotOptimize(matcher->findFirst());
            break;
        case Operation::FindAll:
            benchmark::DoNotOptimize(matcher->findAll());
            break;
        }
    }

private:
    std::vector<int> spans() const
    {
        std::vector<int> result;
        for (int i = 0; i < matcher->groupCount; ++i) {
            result.push_back(matcher->groupStart(i));
            result.push_back(matcher->groupEnd(i));
        }
        return result;
    }

    // Declared before the matcher, which must go first.
    std::unique_ptr<PatternType> pattern;
    std::unique_ptr<typename PatternType::MatcherType> matcher;
    Operation operation;
};

class Pcre2Contender : public Contender {
public:
    Pcre2Contender(const Job& job, Operation operation, Pcre2Program::Kind kind)
        : program(job.pattern,
                  regexbench::pcre2Options(job.flags) |
                      (operation == Operation::Whole ? PCRE2_ANCHORED | PCRE2_ENDANCHORED : 0),
                  kind),
          subject(job.subject),
          operation(operation)
    {
    }
    bool valid() const override { return program.valid(); }
    Outcome outcome() override
    {
        Outcome result;
        std::size_t start = 0;
        for (;;) {
            const int code = program.match(subject, start);
            if (code < 0) {
                result.stopped = code != PCRE2_ERROR_NOMATCH;
                return result;
            }
            result.matches.push_back(program.spans(code));
            if (operation != Operation::FindAll || !nextStart(start))
                return result;
        }
    }
    void run() override
    {
        if (operation != Operation::FindAll) {
            benchmark::DoNotOptimize(program.match(subject, 0));
            return;
        }
        // What the engine's findAll returns: the text of every match.
        std::vector<std::string> found;
        std::size_t start = 0;
        while (program.match(subject, start) > 0) {
            found.push_back(subject.substr(program.matchStart(), program.matchEnd() - program.matchStart()));
            if (!nextStart(start))
                break;
        }
        benchmark::DoNotOptimize(found);
    }

private:
    // Where the engine's findNext goes on from the last match: its end, one
    // further after an empty match, never at the subject's end.
    bool nextStart(std::size_t& start) const
    {
        start = program.matchEnd() > program.matchStart() ? program.matchEnd() : program.matchEnd() + 1;
        return start < subject.size();
    }

    Pcre2Program program;
    std::string subject;
    Operation operation;
};

std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::unique_ptr<Contender> makeContender(const Row& row, const Job& job, Engine engine)
{
    switch (engine) {
    case Engine::Ours:
        return std::make_unique<OwnContender<Pattern>>(job.pattern, job.flags, job.subject, row.operation);
    case Engine::OursWide:
        return std::make_unique<OwnContender<UPattern>>(job.widePattern.empty() ? widen(job.pattern) : job.widePattern,
                                                        job.flags,
                                                        job.wideSubject.empty() ? widen(job.subject) : job.wideSubject,
                                                        row.operation);
    case Engine::Pcre2Interpreter:
        return std::make_unique<Pcre2Contender>(job, row.operation, Pcre2Program::Kind::Interpreter);
    case Engine::Pcre2Jit:
        return std::make_unique<Pcre2Contender>(job, row.operation, Pcre2Program::Kind::Jit);
    }
    return nullptr;
}

using ContenderList = std::vector<std::unique_ptr<Contender>>;

// Null when a pattern does not compile.
std::unique_ptr<ContenderList> makeContenders(const Row& row, Engine engine)
{
    auto list = std::make_unique<ContenderList>();
    for (const Job& job : row.jobs) {
        list->push_back(makeContender(row, job, engine));
        if (!list->back()->valid())
            return nullptr;
    }
    return list;
}

std::vector<Outcome> outcomesOf(ContenderList& contenders)
{
    std::vector<Outcome> outcomes;
    for (auto& contender : contenders)
        outcomes.push_back(contender->outcome());
    return outcomes;
}

// ---- checking before timing ----

std::string describe(const Outcome& outcome)
{
    if (outcome.stopped)
        return "stopped at a limit";
    if (outcome.matches.empty())
        return "no match";
    std::string text;
    for (const std::vector<int>& match : outcome.matches) {
        text += text.empty() ? "[" : " [";
        for (std::size_t i = 0; i < match.size(); i += 2)
            text += (i == 0 ? "" : " ") + std::to_string(match[i]) + "," + std::to_string(match[i + 1]);
        text += "]";
        if (text.size() > 200) {
            text += " ...";
            break;
        }
    }
    return text;
}

struct Verdict {
    bool error = false;
    // The benchmark's label, or the error's message.
    std::string text;
};

const char* const kLowerBoundLabel = "stopped at match limit";
const char* const kRightLabel = "right";
const char* const kGivesUpLabel = "gives up at the step limit";

// PCRE2's interpreter on every job of the row, computed once.
const std::vector<Outcome>& referenceOutcomes(std::size_t rowIndex)
{
    static std::map<std::size_t, std::vector<Outcome>> cache;
    auto found = cache.find(rowIndex);
    if (found != cache.end())
        return found->second;
    std::vector<Outcome> outcomes;
    std::unique_ptr<ContenderList> reference = makeContenders(rows()[rowIndex], Engine::Pcre2Interpreter);
    if (reference != nullptr)
        outcomes = outcomesOf(*reference);
    return cache.emplace(rowIndex, std::move(outcomes)).first->second;
}

bool anyStopped(const std::vector<Outcome>& outcomes)
{
    for (const Outcome& outcome : outcomes) {
        if (outcome.stopped)
            return true;
    }
    return false;
}

Verdict judge(std::size_t rowIndex, Engine engine, ContenderList& contenders)
{
    const Row& row = rows()[rowIndex];
    const bool isPcre = engine == Engine::Pcre2Interpreter || engine == Engine::Pcre2Jit;
    if (row.expectsLimit) {
        const bool stopped = anyStopped(outcomesOf(contenders));
        if (isPcre)
            return {false, stopped ? kLowerBoundLabel : ""};
        return {!stopped, stopped ? kGivesUpLabel : "does not reach the step limit"};
    }
    if (row.hasExpected) {
        const Outcome outcome = contenders.front()->outcome();
        if (outcome.matches == row.expected && !outcome.stopped)
            return {false, kRightLabel};
        // PCRE2 may stop at its match limit where this engine's goal is ahead of it.
        if (isPcre && outcome.stopped)
            return {false, kLowerBoundLabel};
        return {isPcre, "WRONG: " + describe(outcome)};
    }
    const std::vector<Outcome>& reference = referenceOutcomes(rowIndex);
    if (reference.size() != row.jobs.size())
        return {true, "PCRE2 does not compile a pattern"};
    if (anyStopped(reference)) {
        // Nothing to compare with; this engine is not run a second time on a slow row.
        if (!isPcre)
            return {false, "unchecked"};
        return {false, anyStopped(outcomesOf(contenders)) ? kLowerBoundLabel : ""};
    }
    const std::vector<Outcome> outcomes = outcomesOf(contenders);
    for (std::size_t j = 0; j < outcomes.size(); ++j) {
        if (outcomes[j].matches == reference[j].matches && !outcomes[j].stopped)
            continue;
        std::fprintf(stderr, "%s/%s disagrees with PCRE2 on pattern \"%s\", subject of %zu characters:\n  %s\n  PCRE2: %s\n",
                     row.name.c_str(), engineName(engine), row.jobs[j].pattern.c_str(), row.jobs[j].subject.size(),
                     describe(outcomes[j]).c_str(), describe(reference[j]).c_str());
        return {true, "disagrees with PCRE2"};
    }
    return {false, ""};
}

// The verdict of each row and engine, computed on the first run.
const Verdict& verdictOf(std::size_t rowIndex, Engine engine, ContenderList& contenders)
{
    static std::map<std::pair<std::size_t, Engine>, Verdict> cache;
    const auto key = std::make_pair(rowIndex, engine);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    return cache.emplace(key, judge(rowIndex, engine, contenders)).first->second;
}

void runRow(benchmark::State& state, std::size_t rowIndex, Engine engine)
{
    std::unique_ptr<ContenderList> contenders = makeContenders(rows()[rowIndex], engine);
    if (contenders == nullptr) {
        state.SkipWithError("a pattern does not compile");
        return;
    }
    const Verdict& verdict = verdictOf(rowIndex, engine, *contenders);
    if (verdict.error) {
        state.SkipWithError(verdict.text.c_str());
        return;
    }
    state.SetLabel(verdict.text);
    for (auto _ : state) {
        for (auto& contender : *contenders)
            contender->run();
    }
}

std::string benchmarkName(const Row& row, Engine engine)
{
    return row.name + "/" + engineName(engine);
}

void registerRows()
{
    for (std::size_t r = 0; r < rows().size(); ++r) {
        for (Engine engine : enginesOf(rows()[r])) {
            benchmark::RegisterBenchmark(benchmarkName(rows()[r], engine).c_str(),
                                         [r, engine](benchmark::State& state) { runRow(state, r, engine); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

// ---- the ratio table ----

struct Measurement {
    double seconds = 0;
    bool error = false;
    std::string label;
};

// Prints as the console reporter does and keeps every result for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            Measurement& measurement = results[run.run_name.function_name];
            measurement.error = run.error_occurred;
            measurement.label = run.error_occurred ? run.error_message : run.report_label;
            measurement.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void printTable() const
    {
        std::printf("\n%-38s %10s %10s %12s %12s %12s %12s  %-26s %-7s %s\n", "row", "ours", "ours wide",
                    "PCRE2 interp", "PCRE2 JIT", "ours/interp", "ours/JIT", "goal (ours)", "met",
                    "answer (ours, wide) / note");
        int missed = 0;
        for (const Row& row : rows()) {
            const Measurement* ours = find(row, Engine::Ours);
            if (ours == nullptr)
                continue;
            const Measurement* wide = find(row, Engine::OursWide);
            const Measurement* interpreter = find(row, Engine::Pcre2Interpreter);
            const Measurement* jit = find(row, Engine::Pcre2Jit);
            std::string note;
            if (row.hasExpected || row.expectsLimit)
                note = labelOf(ours) + ", " + labelOf(wide);
            else if (ours->error || (wide != nullptr && wide->error))
                note = ours->error ? ours->label : wide->label;
            else if (isLowerBound(interpreter) || isLowerBound(jit))
                note = "PCRE2 stopped at its match limit: its time is a lower bound";
            const Row* halfRow = row.goal.halfRow.empty() ? nullptr : rowNamed(row.goal.halfRow);
            const Measurement* half = halfRow == nullptr ? nullptr : find(*halfRow, Engine::Ours);
            const Measurement* wideHalf = halfRow == nullptr ? nullptr : find(*halfRow, Engine::OursWide);
            if (usable(ours) && usable(half) && half->seconds > 0) {
                char growth[96];
                std::snprintf(growth, sizeof growth, "%stime / time on the smaller subject: %.2fx",
                              note.empty() ? "" : "; ", ours->seconds / half->seconds);
                note += growth;
                if (row.goal.bothBuilds && usable(wide) && usable(wideHalf) && wideHalf->seconds > 0) {
                    std::snprintf(growth, sizeof growth, ", wide %.2fx", wide->seconds / wideHalf->seconds);
                    note += growth;
                }
            }
            const char* met = goalMet(row.goal, ours, interpreter, half);
            if (row.goal.bothBuilds)
                met = bothMet(met, goalMet(row.goal, wide, interpreter, wideHalf));
            missed += std::string(met) == "no" ? 1 : 0;
            std::printf("%-38s %10s %10s %12s %12s %12s %12s  %-26s %-7s %s\n", row.name.c_str(),
                        timeText(ours).c_str(), timeText(wide).c_str(), timeText(interpreter).c_str(),
                        timeText(jit).c_str(), ratioText(ours, interpreter).c_str(), ratioText(ours, jit).c_str(),
                        goalText(row.goal).c_str(), met, note.c_str());
        }
        std::printf("\nRows that miss their goal: %d\n", missed);
        printGrowth();
    }

private:
    static const Row* rowNamed(const std::string& name)
    {
        for (const Row& row : rows()) {
            if (row.name == name)
                return &row;
        }
        return nullptr;
    }

    static std::string durationText(double seconds)
    {
        char text[32];
        if (seconds < 1e-3)
            std::snprintf(text, sizeof text, "%g us", seconds * 1e6);
        else
            std::snprintf(text, sizeof text, "%g ms", seconds * 1e3);
        return text;
    }

    static std::string goalText(const Goal& goal)
    {
        std::string text;
        char part[64];
        if (goal.timesInterpreter > 0) {
            std::snprintf(part, sizeof part, "%gx interp", goal.timesInterpreter);
            text += part;
            if (goal.floorSeconds > 0)
                text += " or " + durationText(goal.floorSeconds);
        }
        if (goal.ceilingSeconds > 0)
            text += (text.empty() ? "" : ", ") + durationText(goal.ceilingSeconds);
        if (!goal.halfRow.empty()) {
            std::snprintf(part, sizeof part, "%s%gx half", text.empty() ? "" : ", ", goal.growth);
            text += part;
        }
        if (goal.bothBuilds && !text.empty())
            text += " (both)";
        return text;
    }

    // Both builds' verdicts in one: "no" when either misses, "-" when either cannot tell.
    static const char* bothMet(const char* narrow, const char* wide)
    {
        if (std::string(narrow) == "no" || std::string(wide) == "no")
            return "no";
        if (std::string(narrow) == "-" || std::string(wide) == "-")
            return "-";
        return "yes";
    }

    // "yes", "no", or "-" when a time it needs is missing. A PCRE2 time that
    // is a lower bound still decides: the real one is longer.
    static const char* goalMet(const Goal& goal, const Measurement* ours, const Measurement* interpreter,
                               const Measurement* half)
    {
        if (!usable(ours))
            return "-";
        bool met = true;
        if (goal.timesInterpreter > 0) {
            if (!usable(interpreter))
                return "-";
            met = met && ours->seconds <= std::max(goal.timesInterpreter * interpreter->seconds, goal.floorSeconds);
        }
        if (goal.ceilingSeconds > 0)
            met = met && ours->seconds <= goal.ceilingSeconds;
        if (!goal.halfRow.empty()) {
            if (!usable(half) || half->seconds <= 0)
                return "-";
            met = met && ours->seconds <= goal.growth * half->seconds;
        }
        return met ? "yes" : "no";
    }

    const Measurement* find(const Row& row, Engine engine) const
    {
        auto found = results.find(benchmarkName(row, engine));
        return found == results.end() ? nullptr : &found->second;
    }

    static bool usable(const Measurement* measurement)
    {
        return measurement != nullptr && !measurement->error;
    }

    static bool isLowerBound(const Measurement* measurement)
    {
        return usable(measurement) && measurement->label == kLowerBoundLabel;
    }

    static std::string labelOf(const Measurement* measurement)
    {
        if (measurement == nullptr)
            return "-";
        return measurement->label;
    }

    static std::string timeText(const Measurement* measurement)
    {
        if (measurement == nullptr)
            return "-";
        if (measurement->error)
            return "error";
        const double seconds = measurement->seconds;
        char text[32];
        if (seconds < 1e-6)
            std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
        else if (seconds < 1e-3)
            std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
        else if (seconds < 1)
            std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        else
            std::snprintf(text, sizeof text, "%.2f s", seconds);
        return (isLowerBound(measurement) ? "> " : "") + std::string(text);
    }

    static std::string ratioText(const Measurement* ours, const Measurement* peer)
    {
        if (!usable(ours) || !usable(peer) || peer->seconds <= 0)
            return "-";
        const double ratio = ours->seconds / peer->seconds;
        char text[32];
        const char* format = ratio >= 100 ? "%.0fx" : ratio >= 0.01 ? "%.2fx" : "%.2gx";
        std::snprintf(text, sizeof text, format, ratio);
        return (isLowerBound(peer) ? "< " : "") + std::string(text);
    }

    // How the time of ".*x" on one line grows from 4 KB to 16 KB: 4x is linear, 16x quadratic.
    void printGrowth() const
    {
        const Row* small = nullptr;
        const Row* large = nullptr;
        for (const Row& row : rows()) {
            if (row.name == "dotstar_x_one_line_4KB")
                small = &row;
            if (row.name == "dotstar_x_one_line_16KB")
                large = &row;
        }
        std::string line;
        for (Engine engine : {Engine::Ours, Engine::OursWide, Engine::Pcre2Interpreter, Engine::Pcre2Jit}) {
            const Measurement* before = find(*small, engine);
            const Measurement* after = find(*large, engine);
            if (!usable(before) || !usable(after) || before->seconds <= 0)
                continue;
            char text[64];
            std::snprintf(text, sizeof text, "%s %s %.1fx", line.empty() ? "" : ",", engineName(engine),
                          after->seconds / before->seconds);
            line += text;
        }
        if (!line.empty())
            std::printf("\n\".*x\" on one line, time at 16 KB / time at 4 KB:%s\n", line.c_str());
    }

    std::map<std::string, Measurement> results;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerRows();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
