#include "ShellCommand.h"

#include "HbaPaths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// Reserved words of sh, with the keywords bash adds: a command that begins
// with one is a compound command, a negation or a timed pipeline.
const char* const kShellKeywords[] = {
    "!", "{", "}", "case", "do", "done", "elif", "else", "esac", "fi", "for", "if", "in", "then", "until",
    "while", "[[", "]]", "coproc", "function", "select", "time",
};

// Names that dash or bash, as /bin/sh, runs as its own builtins: exec would
// run a program of the same name instead (/bin/echo reads no backslash escapes).
const char* const kShellBuiltins[] = {
    ".", ":", "[", "alias", "bg", "bind", "break", "builtin", "caller", "cd", "chdir", "command", "compgen",
    "complete", "compopt", "continue", "declare", "dirs", "disown", "echo", "enable", "eval", "exec", "exit",
    "export", "false", "fc", "fg", "getopts", "hash", "help", "history", "jobs", "kill", "let", "local",
    "logout", "mapfile", "popd", "printf", "pushd", "pwd", "read", "readarray", "readonly", "return", "set",
    "shift", "shopt", "source", "suspend", "test", "times", "trap", "true", "type", "typeset", "ulimit",
    "umask", "unalias", "unset", "wait",
};

bool IsOneOf(const std::string& word, const char* const* first, const char* const* last)
{
    return std::find_if(first, last, [&](const char* listed) { return word == listed; }) != last;
}

// True when a command of a plain pipeline can be taken as the shell would
// take it on its own: it has words, and it neither begins with a reserved
// word (which the shell reads as such only first in a command) nor ends in a
// redirection without its file.
bool IsSimpleCommand(const std::string& command)
{
    if (command.empty() || command.back() == '<' || command.back() == '>')
        return false;
    const std::string first = command.substr(0, command.find_first_of(" \t<>"));
    return !IsOneOf(first, std::begin(kShellKeywords), std::end(kShellKeywords));
}

// The commands of text when it is a plain pipeline of simple commands (words,
// quotes, redirections, assignments), cut at each "|" that is not quoted;
// nothing when the shell would read more into it (a list, a compound command,
// a substitution, a comment, a here-document) or this reading cannot be sure
// it would not. Such a text runs whole.
std::optional<std::vector<std::string>> PlainPipeline(const std::string& text)
{
    // A newline ends a command, or a backslash joins two lines.
    if (text.find('\n') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> commands;
    size_t start = 0;
    char quote = 0;
    // The character before was a redirection operator's "<" or ">".
    bool afterRedirection = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const bool redirected = std::exchange(afterRedirection, false);
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            continue;
        }
        // Substitutions, and bash's other quotes, hold text of their own, quoted or not.
        if (c == '`' || (c == '$' && std::strchr("({['\"", next) != nullptr && next != '\0'))
            return std::nullopt;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        // "2>&1" duplicates a descriptor; any other "&" ends a command.
        const bool list = std::strchr(";&()#", c) != nullptr && !(c == '&' && redirected);
        const bool hereDocument = c == '<' && next == '<';
        const bool pipe = c == '|';
        // "||" is a list, ">|" a redirection.
        if (list || hereDocument || (pipe && (next == '|' || redirected)))
            return std::nullopt;
        afterRedirection = c == '<' || c == '>';
        if (!pipe)
            continue;
        commands.push_back(Trimmed(text.substr(start, i - start)));
        start = i + 1;
    }
    if (quote != 0)
        return std::nullopt;
    commands.push_back(Trimmed(text.substr(start)));
    if (!std::all_of(commands.begin(), commands.end(), IsSimpleCommand))
        return std::nullopt;
    return commands;
}

// True when the first word of a simple command can only name a program,
// whatever the shell expands: a path (its slash stays), or a plain name that
// no shell keeps as a builtin. Not an assignment, a redirection, an expansion
// or a pattern that could become a builtin's name.
bool NamesAProgram(const std::string& command)
{
    const std::string word = command.substr(0, command.find_first_of(" \t"));
    if (word.empty() || word.find_first_of("$`\\'\"<>={}") != std::string::npos)
        return false;
    if (word.find('/') != std::string::npos)
        return true;
    return word.find_first_of("*?[]~%") == std::string::npos &&
           !IsOneOf(word, std::begin(kShellBuiltins), std::end(kShellBuiltins));
}

// Why a command could not run, from its wait status.
std::optional<std::string> StatusFailure(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status))
        return std::string("it did not exit");
    const int code = WEXITSTATUS(status);
    if (code == 126)
        return std::string("the shell could not execute it (exit status 126)");
    if (code == 127)
        return std::string("the shell could not find it (exit status 127)");
    // A shell that ran the command as its child reports its death by signal as 128 + the signal's number.
    if (code > 128 && code < 128 + NSIG)
        return "killed by signal " + std::to_string(code - 128) + " (exit status " + std::to_string(code) + ")";
    return std::nullopt;
}

bool EndedByBrokenPipe(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE);
}

std::string StartFailureReason(const char* call, int error)
{
    return std::string("the shell could not be started (") + call + ": " + std::strerror(error) + ")";
}

// A pipe whose ends are not descriptors 0 to 2, which a program started
// without them would otherwise hand out for it. Both ends close on exec.
int MakePipe(int (&ends)[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    for (int& end : ends) {
        if (end > STDERR_FILENO)
            continue;
        const int moved = fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        close(end);
        end = moved;
        if (moved < 0) {
            for (const int other : ends) {
                if (other >= 0)
                    close(other);
            }
            return error;
        }
    }
    return 0;
}

// The attributes every command starts with: SIGPIPE at its default.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Starts sh -c command with its standard input and output on the given
// descriptors (-1: the program's own input), as "exec command" when it runs
// in place of its shell; returns 0 or the error.
int SpawnShell(const std::string& command, bool inPlaceOfShell, int input, int output,
               const SpawnAttributes& attributes, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions))
        return error;
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    std::string script = inPlaceOfShell ? "exec " + command : command;
    char shellName[] = "sh";
    char option[] = "-c";
    char* arguments[] = {shellName, option, script.data(), nullptr};
    const int error = posix_spawn(&pid, hbapaths::kShell, &actions, attributes.get(), arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

ShellPipeline::ShellPipeline(std::string command)
    : command_(std::move(command))
{
    start();
}

ShellPipeline::~ShellPipeline()
{
    closeAndWait();
}

void ShellPipeline::start()
{
    if (std::optional<std::vector<std::string>> commands = PlainPipeline(command_)) {
        for (std::string& text : *commands) {
            stages_.emplace_back();
            stages_.back().text = std::move(text);
            // A program runs in place of its shell: its status is the program's
            // own, and no fork inside the shell can fail unseen. A builtin stays
            // the shell's.
            stages_.back().inPlaceOfShell = NamesAProgram(stages_.back().text);
        }
    } else {
        stages_.emplace_back();
        stages_.back().text = command_;
    }
    const SpawnAttributes attributes;
    int input = -1;
    for (Stage& stage : stages_) {
        int ends[2];
        if (const int error = MakePipe(ends)) {
            startFailure_ = failureOf(stage, StartFailureReason("pipe", error));
            break;
        }
        const int error = SpawnShell(stage.text, stage.inPlaceOfShell, input, ends[1], attributes, stage.pid);
        close(ends[1]);
        if (input >= 0)
            close(input);
        input = ends[0];
        if (error != 0) {
            stage.pid = -1;
            startFailure_ = failureOf(stage, StartFailureReason("posix_spawn", error));
            break;
        }
    }
    if (startFailure_) {
        // The commands already started see the end of their input, or SIGPIPE.
        if (input >= 0)
            close(input);
        return;
    }
    output_ = fdopen(input, "r");
    if (output_ == nullptr) {
        startFailure_ = failureOf(stages_.back(), StartFailureReason("fdopen", errno));
        close(input);
    }
}

void ShellPipeline::closeAndWait()
{
    if (waited_)
        return;
    waited_ = true;
    if (output_ != nullptr) {
        std::fclose(output_);
        output_ = nullptr;
    }
    for (Stage& stage : stages_) {
        if (stage.pid < 0)
            continue;
        pid_t waited = -1;
        while ((waited = waitpid(stage.pid, &stage.status, 0)) < 0 && errno == EINTR) {
        }
        if (waited < 0)
            stage.waitError = errno;
    }
}

CommandFailure ShellPipeline::failureOf(const Stage& stage, const std::string& reason) const
{
    if (stages_.size() < 2)
        return {command_, reason};
    return {command_, reason + ", in \"" + stage.text + "\""};
}

std::optional<CommandFailure> ShellPipeline::finish()
{
    if (!waited_)
        readerStoppedEarly_ = output_ != nullptr && !std::feof(output_);
    closeAndWait();
    if (startFailure_)
        return startFailure_;
    for (size_t i = 0; i < stages_.size(); ++i) {
        const Stage& stage = stages_[i];
        if (stage.waitError != 0)
            return failureOf(stage, std::string("its exit status was lost (waitpid: ") +
                                        std::strerror(stage.waitError) + ")");
        // A later command, or the reader, stopped reading; every command before
        // the last has a later one, which has ended by now.
        const bool readerGone = i + 1 < stages_.size() || readerStoppedEarly_;
        if (readerGone && EndedByBrokenPipe(stage.status))
            continue;
        if (std::optional<std::string> reason = StatusFailure(stage.status))
            return failureOf(stage, *reason);
    }
    return std::nullopt;
}
