// Runs the QLogic or the Emulex handler as fwcomponent's main runs the
// Tessolan one, for end-to-end tests on the simulated machine:
//   vendor_driver qlogic|emulex [switches of fwcomponent]
#include "ComponentMain.h"
#include "vendors/EmulexComp.h"
#include "vendors/QLogicComp.h"

#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    const std::string vendor = argc > 1 ? argv[1] : "";
    // The vendor word takes the place of the program name.
    if (vendor == "qlogic")
        return RunComponentProgram<QLogicComp::CComponent>(argc - 1, argv + 1);
    if (vendor == "emulex")
        return RunComponentProgram<EmulexComp::CComponent>(argc - 1, argv + 1);
    std::cerr << "usage: vendor_driver qlogic|emulex [switches]\n";
    return 2;
}
