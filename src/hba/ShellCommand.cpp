#include "ShellCommand.h"

#include "HbaPaths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// The text of a command cut from a pipeline, from its first character that is
// no blank to end, which is one past its last character that is no unquoted,
// unescaped blank: an escaped blank belongs to the last word.
std::string CommandBetween(const std::string& text, size_t start, size_t end)
{
    const size_t first = text.find_first_not_of(" \t", start);
    if (first == std::string::npos || first >= end)
        return std::string();
    return text.substr(first, end - first);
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
// redirection without its file. Nor does it begin with "-" or "+", which its
// own "sh -c" would read as options instead of a command.
bool IsSimpleCommand(const std::string& command)
{
    if (command.empty() || command.back() == '<' || command.back() == '>')
        return false;
    if (command.front() == '-' || command.front() == '+')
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
    // One past the last character of the current command that is no unquoted, unescaped blank.
    size_t end = 0;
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
            end = i + 1;
            continue;
        }
        // Substitutions, and bash's other quotes, hold text of their own, quoted or not.
        if (c == '`' || (c == '$' && std::strchr("({['\"", next) != nullptr && next != '\0'))
            return std::nullopt;
        if (c == '\\') {
            ++i;
            end = std::min(i + 1, text.size());
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = 0;
            end = i + 1;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            end = i + 1;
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
        if (!pipe) {
            if (c != ' ' && c != '\t')
                end = i + 1;
            continue;
        }
        commands.push_back(CommandBetween(text, start, end));
        start = i + 1;
        end = start;
    }
    if (quote != 0)
        return std::nullopt;
    commands.push_back(CommandBetween(text, start, end));
    if (!std::all_of(commands.begin(), commands.end(), IsSimpleCommand))
        return std::nullopt;
    return commands;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The interpreter that a script names after "#!", as the kernel reads it from
// the file's first bytes; empty for a file that names none, nothing for a
// file that cannot be read.
std::optional<std::string> ScriptInterpreter(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char head[256];
    file.read(head, sizeof head);
    if (file.bad() || (file.fail() && !file.eof()))
        return std::nullopt;
    const std::string line(head, static_cast<size_t>(file.gcount()));
    if (line.rfind("#!", 0) != 0)
        return std::string();
    const size_t first = std::min(line.find_first_not_of(" \t", 2), line.size());
    const size_t last = std::min(line.find_first_of(std::string(" \t\n\0", 4), first), line.size());
    return line.substr(first, last - first);
}

// True when exec of the file surely starts it, as a fork of the shell would:
// a script whose interpreter is missing fails with a message that names exec.
bool StartsAsItIs(const std::string& path)
{
    if (!IsExecutableFile(path))
        return false;
    const std::optional<std::string> interpreter = ScriptInterpreter(path);
    if (!interpreter || interpreter->empty())
        return interpreter.has_value();
    return IsExecutableFile(*interpreter) && ScriptInterpreter(*interpreter) == std::string();
}

// The file that the shell runs for a bare name: the first regular file of
// that name along PATH, an empty entry being the working folder; nothing
// without PATH, whose default the shells do not share.
std::optional<std::string> FirstFileAlongPath(const std::string& name)
{
    const char* const path = std::getenv("PATH");
    if (path == nullptr)
        return std::nullopt;
    const std::string entries = path;
    for (size_t start = 0;;) {
        const size_t colon = entries.find(':', start);
        const std::string folder = entries.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat status {};
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return candidate;
        if (colon == std::string::npos)
            return std::nullopt;
        start = colon + 1;
    }
}

// A command runs as "exec command" only when exec surely starts the very
// program the shell would, with nothing but the program's own bytes: its
// first word (which never begins with "-", an option of exec: see
// IsSimpleCommand) holds nothing the shell expands or reads as an assignment
// or redirection, is no builtin nor a function that bash imports, and the file
// it names (a path, or the first regular file along PATH) is executable, as is
// a script's interpreter. Any other command runs plain, so that every message
// is the shell's own.
bool RunsInPlaceOfShell(const std::string& command)
{
    const std::string word = command.substr(0, command.find_first_of(" \t"));
    if (word.empty() || word.find_first_of("$`\\'\"<>={}*?[]~%") != std::string::npos)
        return false;
    if (word.find('/') != std::string::npos)
        return StartsAsItIs(word);
    if (IsOneOf(word, std::begin(kShellBuiltins), std::end(kShellBuiltins)) ||
        std::getenv(("BASH_FUNC_" + word + "%%").c_str()) != nullptr)
        return false;
    const std::optional<std::string> program = FirstFileAlongPath(word);
    return program && StartsAsItIs(*program);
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

// The attributes every command starts with: SIGPIPE at its default, and on
// request a session of its own, which has no controlling terminal.
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool newSession = false)
    {
        posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | (newSession ? POSIX_SPAWN_SETSID : 0));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// What a started shell does with its descriptors before it runs.
class SpawnFileActions {
public:
    SpawnFileActions() { error_ = posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions()
    {
        if (error_ == 0)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // 0, or why the actions could not be set up.
    int error() const { return error_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    int error_ = 0;
};

// Starts sh -c command with its standard input and output on the given
// descriptors (-1: the program's own input), as "exec command" when it runs
// in place of its shell; returns 0 or the error.
int SpawnShell(const std::string& command, bool inPlaceOfShell, int input, int output,
               const SpawnAttributes& attributes, pid_t& pid)
{
    SpawnFileActions actions;
    if (actions.error() != 0)
        return actions.error();
    if (input >= 0)
        posix_spawn_file_actions_adddup2(actions.get(), input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), output, STDOUT_FILENO);
    std::string script = inPlaceOfShell ? "exec " + command : command;
    char shellName[] = "sh";
    char option[] = "-c";
    char* arguments[] = {shellName, option, script.data(), nullptr};
    return posix_spawn(&pid, hbapaths::kShell, actions.get(), attributes.get(), arguments, environ);
}

// Whether the shell parses the whole text, as "sh -n -c text" tells without
// running any of it; or why that could not be learnt. The check reads and
// writes nothing: its standard descriptors are closed, so that the shell's
// message about a text it rejects is printed once, by the run of the text.
struct SyntaxCheck {
    bool parses = false;
    std::optional<std::string> failure;
};

// How a shell that was waited for ended: the error that kept it from starting,
// or that lost its status; else its wait status.
struct ShellEnd {
    int startError = 0;
    int waitError = 0;
    int status = 0;
};

// Runs sh with the arguments after its name to its end.
ShellEnd RunShellToItsEnd(std::vector<std::string> words, const posix_spawn_file_actions_t* actions,
                          const SpawnAttributes& attributes)
{
    std::vector<char*> arguments;
    char shellName[] = "sh";
    arguments.push_back(shellName);
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    ShellEnd end;
    pid_t pid = -1;
    end.startError = posix_spawn(&pid, hbapaths::kShell, actions, attributes.get(), arguments.data(), environ);
    if (end.startError != 0)
        return end;
    while (waitpid(pid, &end.status, 0) < 0) {
        if (errno != EINTR) {
            end.waitError = errno;
            break;
        }
    }
    return end;
}

SyntaxCheck CheckSyntax(const std::string& text, const SpawnAttributes& attributes)
{
    SpawnFileActions actions;
    if (actions.error() != 0)
        return {false, StartFailureReason("posix_spawn", actions.error())};
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addclose(actions.get(), descriptor);
    const ShellEnd end = RunShellToItsEnd({"-n", "-c", text}, actions.get(), attributes);
    if (end.startError != 0)
        return {false, StartFailureReason("posix_spawn", end.startError)};
    if (end.waitError != 0)
        return {false, std::string("its exit status was lost (waitpid: ") + std::strerror(end.waitError) + ")"};
    return {WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0, std::nullopt};
}

}  // namespace

int RunShellWithoutTerminal(const std::string& command)
{
    const ShellEnd end = RunShellToItsEnd({"-c", command}, nullptr, SpawnAttributes(true));
    return end.startError != 0 || end.waitError != 0 ? -1 : end.status;
}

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
    const SpawnAttributes attributes;
    std::optional<std::vector<std::string>> commands = PlainPipeline(command_);
    if (commands && commands->size() > 1) {
        // A text that the shell rejects runs whole, so that none of it runs.
        const SyntaxCheck check = CheckSyntax(command_, attributes);
        if (check.failure) {
            startFailure_ = CommandFailure{command_, *check.failure};
            return;
        }
        if (!check.parses)
            commands.reset();
    }
    if (commands) {
        for (std::string& text : *commands) {
            stages_.emplace_back();
            stages_.back().text = std::move(text);
            // A program runs in place of its shell: its status is the program's
            // own, and no fork inside the shell can fail unseen.
            stages_.back().inPlaceOfShell = RunsInPlaceOfShell(stages_.back().text);
        }
    } else {
        stages_.emplace_back();
        stages_.back().text = command_;
    }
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
