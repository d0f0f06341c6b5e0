#include "ComponentMain.h"
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

TEST(RunCommand, ReturnsTheWholeStandardOutput)
{
    const std::string longLine(300, 'x');
    const struct {
        std::string command;
        std::string output;
    } cases[] = {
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
        // The shell's own echo reads the escape; /bin/echo, run in its place, did not.
        {"echo 'a\\tb'", "a\tb\n"},
        {"echo 'a\\tb' | cat", "a\tb\n"},
        {"A=1 echo 'a\\tb' | cat", "a\tb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandOutput output = RunCommand(c.command);
        EXPECT_EQ(output.text, c.output);
        EXPECT_FALSE(output.failure) << output.failure->reason;
        // Exactly what the shell prints for the text.
        FILE* shell = popen(c.command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(ReadStream(shell), c.output) << "sh -c";
        pclose(shell);
    }
}

// A command that could not run used to pass for one that ran and printed nothing.
TEST(RunCommand, ACommandThatCouldNotRunIsAFailureNamingItAndWhy)
{
    testing_support::WorkFolder folder;
    testing_support::WriteFile("not-executable", "#!/bin/sh\necho ran\n");
    const struct {
        std::string command;
        std::string output;
        // How the reason begins: a shell that forks for the command adds its exit status.
        std::string reason;
    } cases[] = {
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
        // SIGPIPE is no excuse where nothing after the command stopped reading.
        {"echo a | sh -c 'kill -PIPE $$'", "", "killed by signal 13, in \"sh -c 'kill -PIPE $$'\""},
        {"kill -PIPE $$", "", "killed by signal 13"},
        // A text that runs whole is judged by its shell's status.
        {"for i in 1; do no-such-command-for-this-test; done", "", "the shell could not find it (exit status 127)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandOutput output = RunCommand(c.command);
        EXPECT_EQ(output.text, c.output);
        if (!output.failure) {
            ADD_FAILURE() << "counted as run";
            continue;
        }
        EXPECT_EQ(output.failure->command, c.command);
        EXPECT_EQ(output.failure->reason.substr(0, c.reason.size()), c.reason) << output.failure->reason;
    }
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
