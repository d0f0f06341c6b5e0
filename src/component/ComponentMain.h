#ifndef COMPONENT_MAIN_H
#define COMPONENT_MAIN_H

#include <iostream>

// The program over one vendor handler: construct it, parse the command line,
// run; the result is the exit status.
template <class Handler>
int RunComponentProgram(int argc, char* argv[])
{
    // Nothing is expected to throw; should anything (an allocation), the run has failed.
    try {
        Handler component;
        const int parsed = component.ParseCommandLine(argc, argv);
        if (parsed == 0) {
            std::cout << "ERROR! : Failed to parse command line" << std::endl;
            return 7;
        }
        if (parsed == 2)
            return 3;
        return component.Run();
    } catch (...) {
        return 7;
    }
}

#endif
