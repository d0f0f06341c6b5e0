#include "ShellCommand.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Why a command could not run, from the status pclose returned (and its errno when that is -1).
std::optional<std::string> StatusFailure(int status, int error)
{
    if (status == -1)
        return std::string("its exit status was lost (pclose: ") + std::strerror(error) + ")";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status))
        return std::string("it did not exit");
    const int code = WEXITSTATUS(status);
    if (code == 126)
        return std::string("the shell could not execute it (exit status 126)");
    if (code == 127)
        return std::string("the shell could not find it (exit status 127)");
    // The shell reports a command of a pipeline that a signal ended as 128 + the signal's number.
    if (code > 128 && code < 128 + NSIG)
        return "killed by signal " + std::to_string(code - 128) + " (exit status " + std::to_string(code) + ")";
    return std::nullopt;
}

}  // namespace

CommandFailure ShellStartFailure(const std::string& command, int error)
{
    return {command, std::string("the shell could not be started (popen: ") + std::strerror(error) + ")"};
}

std::optional<CommandFailure> CloseCommand(FILE* pipe, const std::string& command)
{
    const int status = pclose(pipe);
    const int error = errno;
    if (std::optional<std::string> reason = StatusFailure(status, error))
        return CommandFailure{command, *reason};
    return std::nullopt;
}
