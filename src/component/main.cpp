#include "vendors/TessolanComp.h"

#include <iostream>

namespace {

int RunComponent(int argc, char* argv[])
{
    TessolanComp::CComponent component;
    const int parsed = component.ParseCommandLine(argc, argv);
    if (parsed == 0) {
        std::cout << "ERROR! : Failed to parse command line" << std::endl;
        return 7;
    }
    if (parsed == 2)
        return 3;
    return component.Run();
}

}  // namespace

int main(int argc, char* argv[])
{
    // Nothing is expected to throw; should anything (an allocation), the run has failed.
    try {
        return RunComponent(argc, argv);
    } catch (...) {
        return 7;
    }
}
