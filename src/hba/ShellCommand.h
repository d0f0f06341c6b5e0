#ifndef FCHBA_SHELL_COMMAND_H
#define FCHBA_SHELL_COMMAND_H

#include <cstdio>
#include <optional>
#include <string>

// A command run through the shell to learn about the machine that could not
// run at all. That is never the same as a command that ran and found nothing:
// the caller must not read it as an answer.
struct CommandFailure {
    std::string command;
    std::string reason;
};

// popen could not start the shell for command; error is the errno popen left.
CommandFailure ShellStartFailure(const std::string& command, int error);

// Closes the pipe that popen opened for command and judges its status: the
// command could not run when its status was lost, the shell exited with 126
// or 127 (found nothing it could execute), or a signal ended it. Nothing when
// it ran, whatever exit code it ran to.
std::optional<CommandFailure> CloseCommand(FILE* pipe, const std::string& command);

#endif
