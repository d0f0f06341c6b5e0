#ifndef COMPONENT_MAIN_H
#define COMPONENT_MAIN_H

#include "BaseCmp.h"

// Parses the command line and runs; the result is the exit status. Nothing is
// expected to throw; should anything (an allocation), the line in progress is
// finished, "ERROR! : " and what failed are logged, and the run ends with 7.
int RunComponent(CBaseCmp& component, int argc, char* argv[]);

// A console that has gone away (standard output a pipe without a reader) is no
// reason to stop part way, least of all after a flash: its writes fail, the
// run goes on. The commands the program starts get SIGPIPE back at its default.
void IgnoreLostConsole();

// A parent may have left SIGCHLD ignored, which outlives exec: every command
// would then be reaped unseen and its exit status lost. Puts it back to its
// default.
void KeepChildStatuses();

// The program over one vendor handler: construct it, then run it as above.
template <class Handler>
int RunComponentProgram(int argc, char* argv[])
{
    IgnoreLostConsole();
    KeepChildStatuses();
    // A handler that cannot even be built, or a failure that the log cannot
    // take, has nowhere to be reported.
    try {
        Handler component;
        return RunComponent(component, argc, argv);
    } catch (...) {
        return 7;
    }
}

#endif
