#include "ShellCommand.h"

#include "HbaPaths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

// Calls visit(index, depth) for every character of text that is not quoted or
// escaped, depth being the number of parentheses open around it.
template <class Visit>
void ForEachUnquoted(const std::string& text, Visit visit)
{
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            continue;
        }
        if (c == '\\') {
            ++i;
            continue;
        }
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            continue;
        }
        if (c == '(')
            ++depth;
        visit(i, depth);
        if (c == ')' && depth > 0)
            --depth;
    }
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The commands of a pipeline: the text cut at every "|" that is not quoted,
// not inside parentheses and not part of "||".
std::vector<std::string> PipelineCommands(const std::string& command)
{
    std::vector<std::string> commands;
    size_t start = 0;
    ForEachUnquoted(command, [&](size_t i, int depth) {
        const bool pipe = command[i] == '|' && depth == 0 && (i == 0 || command[i - 1] != '|') &&
                          (i + 1 == command.size() || command[i + 1] != '|');
        if (!pipe)
            return;
        commands.push_back(Trimmed(command.substr(start, i - start)));
        start = i + 1;
    });
    commands.push_back(Trimmed(command.substr(start)));
    return commands;
}

// Words that the shell itself acts on, with no program of that name to run in its place.
const char* const kShellWords[] = {
    "!", "{", "}", "case", "do", "done", "elif", "else", "esac", "fi", "for", "if", "in", "then",
    "until", "while", ".", ":", "alias", "bg", "break", "cd", "command", "continue", "eval", "exec",
    "exit", "export", "fc", "fg", "getopts", "hash", "jobs", "local", "read", "readonly", "return",
    "set", "shift", "times", "trap", "type", "ulimit", "umask", "unalias", "unset", "wait",
};

bool IsAssignment(const std::string& word)
{
    const size_t equals = word.find('=');
    if (equals == 0 || equals == std::string::npos)
        return false;
    for (size_t i = 0; i < equals; ++i) {
        const char c = word[i];
        const bool nameCharacter = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (i > 0 && c >= '0' && c <= '9');
        if (!nameCharacter)
            return false;
    }
    return true;
}

// True when command is one program with its arguments and redirections, which
// its shell can run in its own place: no list, no group, no shell word first.
bool RunsOneProgram(const std::string& command)
{
    bool simple = true;
    ForEachUnquoted(command, [&](size_t i, int) {
        const char c = command[i];
        const bool redirection = c == '&' && i > 0 && (command[i - 1] == '<' || command[i - 1] == '>');
        if ((c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '\n') && !redirection)
            simple = false;
    });
    const std::string first = command.substr(0, command.find_first_of(" \t"));
    if (!simple || first.empty() || first.find_first_of("<>") != std::string::npos || IsAssignment(first))
        return false;
    for (const char* word : kShellWords) {
        if (first == word)
            return false;
    }
    return true;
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
// descriptors (-1: the program's own input); returns 0 or the error.
int SpawnShell(const std::string& command, int input, int output, const SpawnAttributes& attributes, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions))
        return error;
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // One program runs in place of its shell: its status is the program's own,
    // and no fork inside the shell can fail unseen.
    std::string script = RunsOneProgram(command) ? "exec " + command : command;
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
    for (std::string& text : PipelineCommands(command_)) {
        stages_.emplace_back();
        stages_.back().text = std::move(text);
    }
    const SpawnAttributes attributes;
    int input = -1;
    for (Stage& stage : stages_) {
        int ends[2];
        if (const int error = MakePipe(ends)) {
            startFailure_ = failureOf(stage, StartFailureReason("pipe", error));
            break;
        }
        const int error = SpawnShell(stage.text, input, ends[1], attributes, stage.pid);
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
