/*
 * Runs a component and turns every outcome into an exit status. A parse error gives 7 and shown
 * usage gives 3; otherwise Run's result stands. Any exception is logged on a line of its own and
 * gives 7. Two helpers put SIGPIPE and SIGCHLD in the state the run needs.
 */
#include "ComponentMain.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <string>

namespace {

// What the exception in flight says failed.
std::string DescribeFailure()
{
    try {
        // Rethrows the exception being handled so that its type can be told; this works only when
        // called inside a catch handler.
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

void IgnoreLostConsole()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void KeepChildStatuses()
{
    std::signal(SIGCHLD, SIG_DFL);
}

int RunComponent(CBaseCmp& component, int argc, char* argv[])
{
    try {
        const int parsed = component.ParseCommandLine(argc, argv);
        if (parsed == 0) {
            std::cout << "ERROR! : Failed to parse command line" << std::endl;
            return 7;
        }
        // Usage asked for with /h counts as a run that did nothing: 3.
        if (parsed == 2)
            return 3;
        return component.Run();
    } catch (...) {
        const std::string line = "ERROR! : " + DescribeFailure() + "\n";
        component.log.finishLine();
        component.log << line;
        return 7;
    }
}
