// This engine against PCRE2 (interpreted, no JIT) and std::regex (ECMAScript)
// on the same inputs: the component's patterns, a literal search over 1 MB,
// "\d+" over 100 KB, and "(a+)+b" over growing runs of a. Each case is timed
// with compilation in the loop and with a pattern compiled beforehand. Before
// anything is timed, the three engines must agree on every benchmarked input.

#include "ComponentRegexInputs.h"
#include "Pcre2Program.h"
#include "Regex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// ---- inputs ----

using namespace regexbench;

// Builds about 100 KB of "item N, " entries; N is i * 7919 mod 100000, so the numbers vary in
// length (i = 1 gives 7919, i = 13 gives 2947). The loop stops at the first entry that takes the
// text to 102400 bytes or more.
std::string numberText()
{
    std::string text;
    for (int i = 0; text.size() < 100 * 1024; ++i)
        text += "item " + std::to_string(i * 7919 % 100000) + ", ";
    return text;
}

// ---- the three engines behind one shape: compile once, then match ----

struct Result {
    bool found = false;
    std::vector<int> spans;
    bool operator==(const Result& other) const { return found == other.found && spans == other.spans; }
};

// Whole matches the entire subject, Search finds the first match, and Count stores only the number
// of matches in spans[0].
enum class Mode { Whole, Search, Count };

// The '.' of DOT_ALL in ECMAScript, which has no such flag.
std::string ecmaScriptText(const std::string& text, unsigned int flags)
{
    if (!(flags & Pattern::DOT_ALL))
        return text;
    std::string out;
    bool inClass = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c == '[')
            inClass = true;
        else if (c == ']')
            inClass = false;
        out += (c == '.' && !inClass) ? std::string("[\\s\\S]") : std::string(1, c);
    }
    return out;
}

// Whole subject or first match, with the spans of every group; either build.
template <class MatcherType>
Result matchOnce(MatcherType& matcher, Mode mode)
{
    Result result;
    result.found = mode == Mode::Whole ? matcher.matches() : matcher.findFirst();
    if (result.found) {
        for (int i = 0; i < matcher.groupCount; ++i) {
            result.spans.push_back(matcher.groupStart(i));
            result.spans.push_back(matcher.groupEnd(i));
        }
    }
    return result;
}

class EngineRun {
public:
    virtual ~EngineRun() = default;
    virtual Result run(const std::string& subject, Mode mode) = 0;
};

// A compiled pattern with one matcher, given each subject in turn.
class OwnRun : public EngineRun {
public:
    // The matcher is created once on an empty subject and reused: run() swaps in each subject
    // through setSubject, so the timed loop does not allocate a new matcher.
    OwnRun(const std::string& text, unsigned int flags)
        : pattern(Pattern::compile(text, flags)), matcher(pattern->newMatcher(std::string()))
    {
    }
    Result run(const std::string& subject, Mode mode) override
    {
        matcher->setSubject(subject);
        // For Count, findNext is called until it fails. Only the total is kept, so Count compares
        // match counts across engines, not match positions.
        if (mode != Mode::Count)
            return matchOnce(*matcher, mode);
        Result result;
        int count = 0;
        while (matcher->findNext())
            ++count;
        result.found = count > 0;
        result.spans.push_back(count);
        return result;
    }

private:
    std::unique_ptr<Pattern> pattern;
    std::unique_ptr<Matcher> matcher;
};

// The same engine's wide build. widen copies each char into a wchar_t one to one. There is no
// Count branch, because the cases that set wide ("digits" and "normaliser") use Whole mode.
class WideRun : public EngineRun {
public:
    WideRun(const std::string& text, unsigned int flags)
        : pattern(UPattern::compile(widen(text), flags)), matcher(pattern->newMatcher(std::wstring()))
    {
    }
    static std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
    Result run(const std::string& subject, Mode mode) override
    {
        matcher->setSubject(widen(subject));
        return matchOnce(*matcher, mode);
    }

private:
    std::unique_ptr<UPattern> pattern;
    std::unique_ptr<UMatcher> matcher;
};

class PcreRun : public EngineRun {
public:
    PcreRun(const std::string& text, unsigned int flags)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // The engine's flag bits are turned into PCRE2 options by pcre2Options; the match data is
        // sized from the compiled pattern's group count.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pcre2Options(flags), &error,
                             &offset, nullptr);
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~PcreRun() override
    {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    Result run(const std::string& subject, Mode mode) override
    {
        Result result;
        const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
        if (mode == Mode::Count) {
            int count = 0;
            PCRE2_SIZE start = 0;
            // Each search resumes at the previous match's end, or one past it after an empty match
            // so the same empty match is not found again. The loop ends when start reaches the
            // subject's end. Example: "\d+" on "item 7919, " matches 5..9, and the next attempt
            // starts at 9.
            while (start < subject.size() && pcre2_match(code, bytes, subject.size(), start, 0, data, nullptr) > 0) {
                PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
                ++count;
                start = vector[1] > vector[0] ? vector[1] : vector[1] + 1;
            }
            result.found = count > 0;
            result.spans.push_back(count);
            return result;
        }
        // Whole mode is expressed with match-time anchoring at both ends, which makes the search
        // equivalent to a whole-subject match.
        const std::uint32_t options = mode == Mode::Whole ? PCRE2_ANCHORED | PCRE2_ENDANCHORED : 0;
        const int rc = pcre2_match(code, bytes, subject.size(), 0, options, data, nullptr);
        result.found = rc > 0;
        if (result.found) {
            PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
            const int groups = static_cast<int>(pcre2_get_ovector_count(data));
            // The ovector holds one pair per group of the pattern. Pairs at or beyond rc (the
            // highest set pair plus one), and pairs marked PCRE2_UNSET, become -1, matching
            // StdRun's value for an unmatched group.
            for (int i = 0; i < 2 * groups; ++i)
                result.spans.push_back(i / 2 < rc && vector[i] != PCRE2_UNSET ? static_cast<int>(vector[i]) : -1);
        }
        return result;
    }

private:
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
};

class StdRun : public EngineRun {
public:
    // std::regex uses ECMAScript by default, and DOT_ALL is emulated by rewriting the pattern
    // text. The other flag bits are not applied here.
    StdRun(const std::string& text, unsigned int flags) : expression(ecmaScriptText(text, flags)) {}
    Result run(const std::string& subject, Mode mode) override
    {
        Result result;
        if (mode == Mode::Count) {
            // Counts matches by walking sregex_iterator to the end. This iterator applies its own
            // rule for advancing after an empty match.
            const auto count = std::distance(std::sregex_iterator(subject.begin(), subject.end(), expression),
                                             std::sregex_iterator());
            result.found = count > 0;
            result.spans.push_back(static_cast<int>(count));
            return result;
        }
        std::smatch groups;
        result.found = mode == Mode::Whole ? std::regex_match(subject, groups, expression)
                                           : std::regex_search(subject, groups, expression);
        if (result.found) {
            for (std::size_t i = 0; i < groups.size(); ++i) {
                const bool set = groups[i].matched;
                result.spans.push_back(set ? static_cast<int>(groups.position(i)) : -1);
                result.spans.push_back(set ? static_cast<int>(groups.position(i) + groups.length(i)) : -1);
            }
        }
        return result;
    }

private:
    std::regex expression;
};

enum class Engine { Own, OwnWide, Pcre2, StdRegex };

// Builds a compiled run for one engine. The final nullptr return is reached only for a value
// outside the four enumerators.
std::unique_ptr<EngineRun> makeRun(Engine engine, const std::string& text, unsigned int flags)
{
    switch (engine) {
    case Engine::Own:
        return std::make_unique<OwnRun>(text, flags);
    case Engine::OwnWide:
        return std::make_unique<WideRun>(text, flags);
    case Engine::Pcre2:
        return std::make_unique<PcreRun>(text, flags);
    case Engine::StdRegex:
        return std::make_unique<StdRun>(text, flags);
    }
    return nullptr;
}

// ---- the benchmarked cases ----

struct Job {
    std::string text;
    unsigned int flags;
    std::vector<std::string> subjects;
    Mode mode;
};

struct Case {
    const char* name;
    std::vector<Job> jobs;
    // The engines that run it; the wide build only where the component uses it.
    bool wide;
};

std::string runOfA(int n)
{
    return std::string(static_cast<std::size_t>(n), 'a');
}

// Built once, on the first call, by the static initializer. "release" holds five jobs (three Red
// Hat patterns and two SUSE ones, each on its own release text). "nested_plus" appears four times,
// once for each run length 8, 12, 16 and 20, and registerBenchmarks tells these apart by subject
// size.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> list;
        Case release{"release", {}, false};
        for (const std::string& pattern : redHatReleasePatterns())
            release.jobs.push_back({pattern, kReleaseFlags, {kRedHatReleaseText}, Mode::Whole});
        for (const std::string& pattern : suseReleasePatterns())
            release.jobs.push_back({pattern, kReleaseFlags, {kSuseReleaseText}, Mode::Whole});
        list.push_back(release);
        list.push_back({"digits", {{"\\d+", 0, versionPieces(), Mode::Whole}}, true});
        list.push_back({"normaliser", {{kNormaliser, Pattern::DOT_ALL, versionTexts(), Mode::Whole}}, true});
        list.push_back({"inventory", {{kInventory, Pattern::DOT_ALL, inventoryLines(), Mode::Whole}}, false});
        list.push_back({"literal_1MB", {{"needle", 0, {literalHaystack()}, Mode::Search}}, false});
        list.push_back({"findall_digits_100KB", {{"\\d+", 0, {numberText()}, Mode::Count}}, false});
        for (int n : {8, 12, 16, 20})
            list.push_back({"nested_plus", {{"(a+)+b", 0, {runOfA(n)}, Mode::Search}}, false});
        return list;
    }();
    return all;
}

// Runs every job of a case over every subject; with compileEachTime the pattern is compiled in the loop.
void runCase(benchmark::State& state, const Case& benchCase, Engine engine, bool compileEachTime)
{
    // Pre-compiled runs are made before the timed loop in both settings. With compileEachTime they
    // go unused, and a fresh run per job is built inside the loop, so its compile cost is timed.
    std::vector<std::unique_ptr<EngineRun>> compiled;
    for (const Job& job : benchCase.jobs)
        compiled.push_back(makeRun(engine, job.text, job.flags));
    for (auto _ : state) {
        for (std::size_t j = 0; j < benchCase.jobs.size(); ++j) {
            const Job& job = benchCase.jobs[j];
            std::unique_ptr<EngineRun> fresh;
            EngineRun* run = compiled[j].get();
            if (compileEachTime) {
                fresh = makeRun(engine, job.text, job.flags);
                run = fresh.get();
            }
            for (const std::string& subject : job.subjects)
                benchmark::DoNotOptimize(run->run(subject, job.mode));
        }
    }
}

// Produces the middle part of each benchmark name and the engine's name in disagreement messages.
const char* engineName(Engine engine)
{
    switch (engine) {
    case Engine::Own:
        return "fwregex";
    case Engine::OwnWide:
        return "fwregex_wide";
    case Engine::Pcre2:
        return "pcre2";
    case Engine::StdRegex:
        return "std_regex";
    }
    return "";
}

std::vector<Engine> enginesOf(const Case& benchCase)
{
    // The narrow build always comes first; the wide build is added only for cases that set the
    // wide flag.
    std::vector<Engine> engines{Engine::Own};
    if (benchCase.wide)
        engines.push_back(Engine::OwnWide);
    engines.push_back(Engine::Pcre2);
    engines.push_back(Engine::StdRegex);
    return engines;
}

// Every engine must give the same result on every benchmarked input.
bool enginesAgree()
{
    bool agree = true;
    for (const Case& benchCase : cases()) {
        for (const Job& job : benchCase.jobs) {
            std::unique_ptr<EngineRun> reference = makeRun(Engine::Own, job.text, job.flags);
            for (Engine engine : enginesOf(benchCase)) {
                std::unique_ptr<EngineRun> other = makeRun(engine, job.text, job.flags);
                for (const std::string& subject : job.subjects) {
                    if (reference->run(subject, job.mode) == other->run(subject, job.mode))
                        continue;
                    std::fprintf(stderr, "%s disagrees on case %s, pattern %s, subject of %zu bytes\n",
                                 engineName(engine), benchCase.name, job.text.c_str(), subject.size());
                    agree = false;
                }
            }
        }
    }
    return agree;
}

void registerBenchmarks()
{
    for (const Case& benchCase : cases()) {
        for (Engine engine : enginesOf(benchCase)) {
            for (bool compileEachTime : {true, false}) {
                // Produces names such as "digits/pcre2/compile+match", with "/n=12" appended for
                // nested_plus so that its four cases get distinct names.
                std::string name = std::string(benchCase.name) + "/" + engineName(engine) +
                                   (compileEachTime ? "/compile+match" : "/match");
                if (std::string(benchCase.name) == "nested_plus")
                    name += "/n=" + std::to_string(benchCase.jobs.front().subjects.front().size());
                // benchCase is captured by reference into the static vector returned by cases(),
                // which outlives every benchmark run.
                benchmark::RegisterBenchmark(name.c_str(), [&benchCase, engine, compileEachTime](benchmark::State& state) {
                    runCase(state, benchCase, engine, compileEachTime);
                });
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The agreement check runs before benchmark::Initialize and regardless of any filter. A single
    // disagreement exits with status 1 before anything is timed.
    if (!enginesAgree())
        return 1;
    benchmark::Initialize(&argc, argv);
    // Registration comes after Initialize, so the command-line filter applies to these dynamically
    // named benchmarks.
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
