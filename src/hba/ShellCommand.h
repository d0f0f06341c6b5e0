#ifndef FCHBA_SHELL_COMMAND_H
#define FCHBA_SHELL_COMMAND_H

#include <optional>
#include <string>

// A command run through the shell to learn about the machine that could not
// run at all. That is never the same as a command that ran and found nothing:
// the caller must not read it as an answer.
struct CommandFailure {
    std::string command;
    std::string reason;
};

// Why popen could not start the shell; error is the errno popen left.
std::string ShellStartFailure(int error);

// Why a command that popen started could not run, judged from the status that
// pclose returned for it (and pclose's errno when that is -1): its status was
// lost, the shell exited with 126 or 127 (found nothing it could execute), or
// a signal ended it. Nothing when it ran, whatever exit code it ran to.
std::optional<std::string> CommandStatusFailure(int status, int error);

#endif
