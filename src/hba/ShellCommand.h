#ifndef FCHBA_SHELL_COMMAND_H
#define FCHBA_SHELL_COMMAND_H

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A command run through the shell to learn about the machine that could not
// run at all. That is never the same as a command that ran and found nothing:
// the caller must not read it as an answer.
struct CommandFailure {
    std::string command;
    std::string reason;
};

// Runs sh -c command to its end, with SIGPIPE at its default, in a session of
// its own without a controlling terminal: nothing it starts can open /dev/tty
// and wait there for an answer. The status word as system() gives it; -1 when
// the shell could not be started or waited for.
int RunShellWithoutTerminal(const std::string& command);

// A command line run through the shell for what it prints, exactly as sh -c
// prints it. A plain pipeline of simple commands ("a | b | c": words, quotes,
// escapes, redirections; no command that begins with "-" or "+") of two or
// more commands is first checked whole with "sh -n -c", which runs none of
// it; only when the shell parses it is it cut at each "|" that is neither
// quoted nor escaped, each command under a shell of its own, so that how
// every command ended is known, not only the last one's. A command of a
// plain pipeline (or a lone simple command) runs in place of its shell
// ("exec command") only when its first word surely names an executable
// program: no builtin, bash function or expansion, and an executable file
// (a script's interpreter too) by its path, or as the first regular file of
// that name along PATH. Any other text (a list, a loop, a group, a
// substitution, a text the shell rejects, ...) runs whole under one shell,
// as it is, and is judged as one command. The commands get SIGPIPE at its
// default, whatever the program does with it.
class ShellPipeline {
public:
    explicit ShellPipeline(std::string command);
    // Closes the output and waits for every command, without judging.
    ~ShellPipeline();
    ShellPipeline(const ShellPipeline&) = delete;
    ShellPipeline& operator=(const ShellPipeline&) = delete;

    // The last command's standard output; null when the pipeline could not be started.
    FILE* output() const { return output_; }

    // Closes the output, read to its end or not, waits for every command and
    // judges them: the pipeline could not run when the syntax check or a
    // command could not be started, its shell exited with 126 or 127, a
    // signal ended it, or its status was lost. A command that SIGPIPE ended
    // because a later one (or the reader, by closing early) stopped reading
    // is no failure. Nothing when every command ran, whatever exit codes they
    // ran to.
    std::optional<CommandFailure> finish();

private:
    struct Stage {
        std::string text;
        // Run as "exec text": it surely names an executable program, never a builtin.
        bool inPlaceOfShell = false;
        pid_t pid = -1;
        int status = 0;
        // errno of a wait that failed; 0 when status holds how it ended.
        int waitError = 0;
    };

    void start();
    void closeAndWait();
    CommandFailure failureOf(const Stage& stage, const std::string& reason) const;

    std::string command_;
    std::vector<Stage> stages_;
    FILE* output_ = nullptr;
    std::optional<CommandFailure> startFailure_;
    bool readerStoppedEarly_ = false;
    bool waited_ = false;
};

#endif
