#ifndef TESTS_QORJ_MEK_QORJ_E2E_H
#define TESTS_QORJ_MEK_QORJ_E2E_H

// Running mek_bootupdate on a simulated machine with the stand-in libdqorj.so.

#include "JsonText.h"
#include "MekQorjTexts.h"
#include "QorjSim.h"
#include "SimCase.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace mek {

// Where boot --update takes the machine's update lock.
const std::string kUpdateLock = "/run/mek_bootupdate.lock";

// One simulated machine with the stand-in library in /usr/lib, a fixture and
// the package's image file "qor_boot_fw".
class ToolMachine {
public:
    ToolMachine(const std::string& name, const Json::Value& fixture,
                sim::dqorj::Variant variant = sim::dqorj::Variant::Full)
        : machine(name)
    {
        sim::dqorj::installLibrary(machine, variant);
        sim::dqorj::writeFixture(machine, fixture);
        sim::dqorj::writeImage(machine);
    }

    sim::RunResult run(const std::vector<std::string>& args,
                       const std::string& binary = sim::mekBootupdateBinary())
    {
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), args.begin(), args.end());
        return machine.run(argv);
    }

    std::vector<std::string> trace() const { return sim::dqorj::trace(machine); }

    sim::SimCase machine;
};

// fixtures/three-adapters.json: the first and third adapter indexed in WWN form, the second in MAC form.
inline Json::Value threeAdapters()
{
    return sim::dqorj::fixtureValue("three-adapters");
}

}  // namespace mek

#endif
