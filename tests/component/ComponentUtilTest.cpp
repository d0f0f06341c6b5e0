#include "ComponentMain.h"
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A text that runs, and what it prints with dash as /bin/sh.
struct ReadCase {
    std::string command;
    std::string output;
};

std::vector<ReadCase> ReadCases()
{
    const std::string longLine(300, 'x');
    return {
        {"true", ""},
        {"printf 'a\\nb\\n'", "a\nb\n"},
        {"printf 'no line end'", "no line end"},
        {"echo " + longLine, longLine + "\n"},
        // Any exit code a command runs to is an answer; grep's 1 is "found nothing".
        {"echo out; echo err >&2; exit 3", "out\n"},
        {"exit 1", ""},
        {"exit 128", ""},
        {"exit 255", ""},
        // yes dies of SIGPIPE once head has its lines and stops reading; a
        // shell that runs it as its child reports that as exit status 141.
        {"yes | head -n 2", "y\ny\n"},
        {"sh -c 'yes; exit $?' | head -n 2", "y\ny\n"},
        {"printf 'a|b\\n' | cat", "a|b\n"},
        {"false || echo second", "second\n"},
        // Not a plain pipeline: each runs whole, as sh -c runs it. Cut at its
        // "|", each used to print something else.
        {"for i in 1 2; do echo $i | tr 1 X; done", "X\n2\n"},
        {"if true; then echo a | tr a A; fi", "A\n"},
        {"echo ab && echo cd | tr a-z A-Z", "ab\nCD\n"},
        {"echo a || echo b | tr a A", "a\n"},
        {"echo a; echo b | tr a-z A-Z", "a\nB\n"},
        {"echo a & echo b | tr ab AB >/dev/null", "a\n"},
        {"echo a\necho b | tr a-z A-Z", "a\nB\n"},
        {"echo a # | tr a A", "a\n"},
        {"cat <<EOF | tr a A\na|b\nEOF", "A|b\n"},
        {"{ echo a | tr a A; echo b; } | tr b B", "A\nB\n"},
        {"(echo a; echo b | tr b B) | tr a A", "A\nB\n"},
        {"case b in a|b) echo matched | tr a-z A-Z;; esac", "MATCHED\n"},
        {"echo $(echo a | tr a A) | tr b B", "A\n"},
        {"echo `echo a | tr a A` | tr b B", "A\n"},
        {"! false | cat", ""},
        {"echo a\\|b | cat", "a|b\n"},
        // The shell's own echo reads the escape; /bin/echo, run in its place, did not.
        {"echo 'a\\tb'", "a\tb\n"},
        {"echo 'a\\tb' | cat", "a\tb\n"},
        {"A=1 echo 'a\\tb' | cat", "a\tb\n"},
        // The shell rejects the whole text and runs none of it, with exit
        // status 2; the other command used to run on its own.
        {"echo x 2>& | echo y", ""},
        {"echo x >>> y | echo z", ""},
        {"echo x >< y | echo z", ""},
        // The escaped blank is part of the word; cut, it used to be dropped.
        {"printf '[%s]' a\\  | cat", "[a ]"},
        {"printf '[%s]' a\\ ", "[a ]"},
        {"printf '[%s]' a\\\\ | cat", "[a\\]"},
        // Options of sh; with bash as sh, "exec -c echo hi" used to print "hi".
        {"-c echo hi | cat", ""},
        {"-c echo hi", ""},
        // With bash as sh, an exported function of that name (see
        // RunCommand.ReadsWhatTheShellReadsWithBashAsSh) runs, not the program.
        {"printf 'a\\nb\\n' | tac", "b\na\n"},
    };
}

// A text that could not run, what it prints with dash as /bin/sh, and how the
// reason begins: a shell that forks for the command adds its exit status.
struct FailureCase {
    std::string command;
    std::string output;
    std::string reason;
};

std::vector<FailureCase> FailureCases()
{
    return {
        {"exit 126", "", "the shell could not execute it (exit status 126)"},
        {"./not-executable", "", "the shell could not execute it (exit status 126)"},
        {"no-such-command-for-this-test", "", "the shell could not find it (exit status 127)"},
        {"./no-such-file /q", "", "the shell could not find it (exit status 127)"},
        {"echo partial; kill -KILL $$", "partial\n", "killed by signal 9"},
        // A shell that runs its command as a child reports the signal in its exit status.
        {"sh -c 'sh -c \"kill -TERM \\$\\$\"'", "", "killed by signal 15 (exit status 143)"},
        // Only the last command of a pipeline used to count: each of these read as a run.
        {"sh -c 'kill -KILL $$' | cat", "", "killed by signal 9, in \"sh -c 'kill -KILL $$'\""},
        {"echo a | sh -c 'kill -SEGV $$' | cat", "", "killed by signal 11, in \"sh -c 'kill -SEGV $$'\""},
        {"echo a | no-such-command-for-this-test | cat", "",
         "the shell could not find it (exit status 127), in \"no-such-command-for-this-test\""},
        {"true | sh -c 'kill -TERM $$'", "", "killed by signal 15, in \"sh -c 'kill -TERM $$'\""},
        {"sh -c 'kill -KILL $$' 2>&1 | cat", "", "killed by signal 9, in \"sh -c 'kill -KILL $$' 2>&1\""},
        // The blank after an escaped backslash is no part of the command.
        {"sh -c 'kill -KILL $$' x\\\\ | cat", "", "killed by signal 9, in \"sh -c 'kill -KILL $$' x\\\\\""},
        // SIGPIPE is no excuse where nothing after the command stopped reading.
        {"echo a | sh -c 'kill -PIPE $$'", "", "killed by signal 13, in \"sh -c 'kill -PIPE $$'\""},
        {"kill -PIPE $$", "", "killed by signal 13"},
        // A text that runs whole is judged by its shell's status.
        {"for i in 1; do no-such-command-for-this-test; done", "", "the shell could not find it (exit status 127)"},
        // The shell's own messages: run as "exec ...", each used to name exec.
        {"no-such-command-for-this-test 2>&1 | cat", "sh: 1: no-such-command-for-this-test: not found\n",
         "the shell could not find it (exit status 127), in \"no-such-command-for-this-test 2>&1\""},
        {"./not-executable 2>&1 | cat", "sh: 1: ./not-executable: Permission denied\n",
         "the shell could not execute it (exit status 126), in \"./not-executable 2>&1\""},
        {"./a-folder 2>&1 | cat", "sh: 1: ./a-folder: Permission denied\n",
         "the shell could not execute it (exit status 126), in \"./a-folder 2>&1\""},
        {"./no-interpreter 2>&1 | cat", "sh: 1: ./no-interpreter: not found\n",
         "the shell could not find it (exit status 127), in \"./no-interpreter 2>&1\""},
        // Under a shell of its own, the command used to be read as options of sh.
        {"echo a | -c cat 2>&1", "sh: 1: -c: not found\n", "the shell could not find it (exit status 127)"},
    };
}

// The files in the working folder that the failure cases name.
void WriteFailureCaseFiles()
{
    testing_support::WriteFile("not-executable", "#!/bin/sh\necho ran\n");
    testing_support::WriteFile("no-interpreter", "#!/no/such/interpreter\necho ran\n");
    chmod("no-interpreter", 0755);
    mkdir("a-folder", 0755);
}

// What popen reads for the command: what the shell itself prints.
std::string ReadThroughPopen(const std::string& command)
{
    FILE* shell = popen(command.c_str(), "r");
    if (shell == nullptr)
        return "(popen failed)";
    std::string text = ReadStream(shell);
    pclose(shell);
    return text;
}

}  // namespace

TEST(RunCommand, ReturnsTheWholeStandardOutput)
{
    testing_support::WorkFolder folder;
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.command);
        const CommandOutput output = RunCommand(c.command);
        EXPECT_EQ(output.text, c.output);
        EXPECT_FALSE(output.failure) << output.failure->reason;
        // Exactly what the shell prints for the text.
        EXPECT_EQ(ReadThroughPopen(c.command), c.output) << "sh -c";
    }
}

// A command that could not run used to pass for one that ran and printed nothing.
TEST(RunCommand, ACommandThatCouldNotRunIsAFailureNamingItAndWhy)
{
    testing_support::WorkFolder folder;
    WriteFailureCaseFiles();
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.command);
        const CommandOutput output = RunCommand(c.command);
        EXPECT_EQ(output.text, c.output);
        EXPECT_EQ(ReadThroughPopen(c.command), c.output) << "sh -c";
        if (!output.failure) {
            ADD_FAILURE() << "counted as run";
            continue;
        }
        EXPECT_EQ(output.failure->command, c.command);
        EXPECT_EQ(output.failure->reason.substr(0, c.reason.size()), c.reason) << output.failure->reason;
    }
}

namespace {

// In a child of its own: /bin/bash bound over /bin/sh, for it and the shells it starts.
enum class BashAsSh { kInPlace, kNoNamespace, kNotBound };

BashAsSh PutBashInPlaceOfSh()
{
    if (unshare(CLONE_NEWNS) != 0)
        return BashAsSh::kNoNamespace;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("/bin/bash", "/bin/sh", nullptr, MS_BIND, nullptr) != 0)
        return BashAsSh::kNotBound;
    return ReadThroughPopen("echo ${BASH_VERSION:+bash}") == "bash\n" ? BashAsSh::kInPlace : BashAsSh::kNotBound;
}

}  // namespace

// bash as /bin/sh prints its own messages, and reads an option where dash
// does not: each text still reads what popen reads, and is judged alike.
TEST(RunCommand, ReadsWhatTheShellReadsWithBashAsSh)
{
    testing_support::WorkFolder folder;
    WriteFailureCaseFiles();
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([](FILE* output) {
        switch (PutBashInPlaceOfSh()) {
        case BashAsSh::kNoNamespace:
            return 77;
        case BashAsSh::kNotBound:
            return 78;
        case BashAsSh::kInPlace:
            break;
        }
        // bash runs a function it imports, where exec would run the program.
        setenv("BASH_FUNC_tac%%", "() { echo function; }", 1);
        const auto compare = [&](const std::string& command, bool shouldRun) {
            const CommandOutput read = RunCommand(command);
            const std::string shellRead = ReadThroughPopen(command);
            if (read.text != shellRead)
                std::fprintf(output, "%s: read \"%s\", sh -c \"%s\"\n", command.c_str(), read.text.c_str(),
                             shellRead.c_str());
            if (read.failure.has_value() == shouldRun)
                std::fprintf(output, "%s: %s\n", command.c_str(), shouldRun ? "counted as not run" : "counted as run");
        };
        for (const ReadCase& c : ReadCases())
            compare(c.command, true);
        for (const FailureCase& c : FailureCases())
            compare(c.command, false);
        return 0;
    });
    if (outcome.status == 77)
        GTEST_SKIP() << "a mount namespace of its own needs root";
    EXPECT_EQ(outcome.status, 0) << "bash could not be bound over /bin/sh";
    EXPECT_EQ(outcome.output, "");
}

namespace {

// 0 when the command failed for a reason that begins so (the error text is the
// C library's), 1 when it counted as run, 2 for another reason.
int FailedBecause(const std::string& command, const std::string& reason)
{
    const CommandOutput output = RunCommand(command);
    if (!output.failure)
        return 1;
    return output.failure->command == command && output.failure->reason.rfind(reason, 0) == 0 ? 0 : 2;
}

}  // namespace

// No shell starts when no descriptor is left for its pipe, or no shell can be
// executed; its status is lost when SIGCHLD is ignored, unless the program
// has put it back to its default, as both programs do at start.
TEST(RunCommand, AShellThatCannotStartOrBeWaitedForIsAFailure)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_NOFILE, &none);
        _exit(FailedBecause("echo reached", "the shell could not be started ("));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    using testing_support::ShellFailure;
    EXPECT_EQ(testing_support::RunWithoutShell(ShellFailure::CannotStart, [] {
                  return FailedBecause("echo reached", "the shell could not be started (");
              }),
              0);
    EXPECT_EQ(testing_support::RunWithoutShell(ShellFailure::StatusLost, [] {
                  return FailedBecause("echo reached", "its exit status was lost (");
              }),
              0);
    EXPECT_EQ(testing_support::RunWithoutShell(ShellFailure::StatusLost, [] {
                  KeepChildStatuses();
                  return FailedBecause("echo reached", "") == 1 && ShellExitCode(RunShell("exit 3")) == 3;
              }),
              1);
}

// The program ignores SIGPIPE; a command it starts must not inherit that, or
// it would go on writing into a pipe nobody reads.
TEST(RunCommand, CommandsGetSigpipeBackAtItsDefault)
{
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([](FILE* output) {
        std::signal(SIGPIPE, SIG_IGN);
        const CommandOutput read = RunCommand("kill -PIPE $$; echo survived");
        const int status = RunShell("kill -PIPE $$; exit 3");
        std::fprintf(output, "%s|%s|%d", read.text.c_str(), read.failure ? read.failure->reason.c_str() : "",
                     WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        return 0;
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "|killed by signal 13|13");
}

// Under a limit on processes, a command that cannot be started is a failure,
// wherever it stands in the pipeline; one program runs in place of its shell,
// so a shell that got started never has to start it.
TEST(RunCommand, ACommandThatAProcessLimitKeepsFromStartingIsAFailure)
{
    const struct {
        const char* command;
        // Processes the user may have, the test's child counted.
        rlim_t limit;
        std::string output;
        std::string reason;
    } cases[] = {
        {"echo reached", 1, "", "the shell could not be started (posix_spawn: Resource temporarily unavailable)"},
        {"cat /proc/self/comm", 2, "cat\n", ""},
        {"/bin/cat /proc/self/comm", 2, "cat\n", ""},
        // The check of the whole text's syntax is the first shell to start.
        {"cat /proc/self/comm | cat", 1, "",
         "the shell could not be started (posix_spawn: Resource temporarily unavailable)"},
        {"cat /proc/self/comm | cat", 2, "",
         "the shell could not be started (posix_spawn: Resource temporarily unavailable), in \"cat\""},
        {"cat /proc/self/comm | cat", 3, "cat\n", ""},
    };
    // A user of its own, so that no other process counts against the limit.
    const uid_t user = 2000000000 + static_cast<uid_t>(getpid() % 1000000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const testing_support::ChildOutcome outcome = testing_support::RunInChild([&](FILE* output) {
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0 || setgroups(0, nullptr) != 0 ||
                setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
                return 77;
            const CommandOutput read = RunCommand(c.command);
            std::fprintf(output, "%s|%s", read.text.c_str(), read.failure ? read.failure->reason.c_str() : "");
            return 0;
        });
        if (outcome.status == 77)
            GTEST_SKIP() << "a limit on processes needs root, to become a user it applies to";
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, c.output + "|" + c.reason);
    }
}

namespace {

// A stream that yields some text, then fails on every read without ever
// reaching end of file.
struct FailingSource {
    std::string text;
    int reads = 0;
};

ssize_t ReadThenFail(void* cookie, char* buffer, size_t size)
{
    auto* source = static_cast<FailingSource*>(cookie);
    // Give up after many calls so that a reader that never stops fails the test instead of hanging.
    if (++source->reads > 1000)
        return 0;
    if (source->text.empty()) {
        errno = EIO;
        return -1;
    }
    const size_t count = std::min(size, source->text.size());
    source->text.copy(buffer, count);
    source->text.erase(0, count);
    return static_cast<ssize_t>(count);
}

}  // namespace

TEST(RunCommand, AReadErrorEndsTheReadingLikeEndOfFile)
{
    FailingSource source{std::string(200, 'y'), 0};
    FILE* stream = fopencookie(&source, "r", {ReadThenFail, nullptr, nullptr, nullptr});
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadStream(stream), std::string(200, 'y'));
    EXPECT_LT(source.reads, 10);
    fclose(stream);
}

TEST(TextConversion, ToWideConvertsUpToTheFirstCharacterTheLocaleRejects)
{
    EXPECT_EQ(ToWide(""), L"");
    EXPECT_EQ(ToWide(nullptr), L"");
    EXPECT_EQ(ToWide("QF2100 3.2.1.0 (build 12)"), L"QF2100 3.2.1.0 (build 12)");
    // The program never sets a locale, and the C locale knows only ASCII.
    EXPECT_EQ(ToWide("v3\xC3\xA9x"), L"v3");
}

TEST(TextConversion, BytesWidenedOneByOneNarrowBackToTheSameBytes)
{
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    const std::wstring wide = WidenBytes(everyByte);
    EXPECT_EQ(wide[0x41 - 1], L'A');
    EXPECT_EQ(wide[0xC3 - 1], static_cast<wchar_t>(-61));
    EXPECT_EQ(ToNarrow(wide), everyByte);
    EXPECT_EQ(ToNarrow({0xE9, 0x4E2D, 0x141}), "\xE9\x2D\x41");
}

TEST(ShellExitCode, TakesTheCodeOnlyFromANormalExit)
{
    const struct {
        const char* name;
        int status;
        int code;
    } cases[] = {
        {"exit 0", 0x0000, 0},
        {"exit 1", 0x0100, 1},
        {"exit 2", 0x0200, 2},
        {"command not found", 0x7F00, 127},
        {"exit 255", 0xFF00, 255},
        // An interrupted shell used to read as exit code 0, a success.
        {"killed by SIGINT", SIGINT, 128 + SIGINT},
        {"killed by SIGKILL", SIGKILL, 128 + SIGKILL},
        {"SIGSEGV with a core", 0x80 | SIGSEGV, 128 + SIGSEGV},
        {"no shell started", -1, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellExitCode(c.status), c.code) << c.name;
}
