#ifndef SIM_QORJ_SIM_H
#define SIM_QORJ_SIM_H

// The Tessolan management library on the simulated machine: the stand-in
// libdqorj.so (see libdqorj.cpp for its fixture), its fixtures and its trace.

#include "DqorjSimPaths.h"
#include "SimCase.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace sim::dqorj {

// Builds of the stand-in: whole, without init_hba_lib, and without
// getGlobalInfo and getPortByWwn.
enum class Variant { Full, WithoutInit, WithoutPorts };

// Folder holding the variant's libdqorj.so (for LD_LIBRARY_PATH).
std::string libraryDir(Variant variant = Variant::Full);

// Installs the variant as /usr/lib/libdqorj.so, on the loader's default path.
void installLibrary(SimCase& machine, Variant variant = Variant::Full);

// Copies a build of the tool into the package folder as pkg/mek_bootupdate.
void installTool(SimCase& machine, const std::string& binary = mekBootupdateBinary());

// The text of fixtures/<name>.json.
std::string fixture(const std::string& name);
// fixtures/<name>.json as a value, for tests that change a few members.
Json::Value fixtureValue(const std::string& name);
void writeFixture(SimCase& machine, const std::string& json);
void writeFixture(SimCase& machine, const Json::Value& fixture);

// Writes an image file that updates can read (package folder by default).
void writeImage(SimCase& machine, const std::string& path = "pkg/qor_boot_fw");

// The calls the stand-in saw, one line each.
std::vector<std::string> trace(const SimCase& machine);

// The most updates a trace shows inside adapterUpdateFlash at the same time.
int mostUpdatesAtOnce(const std::vector<std::string>& trace);

struct OverlapResult {
    RunResult first;
    RunResult second;
};

// Runs two shell commands on the machine, in the package folder: the first
// until an update of it waits inside the stand-in (an adapter in the "hold"
// mode), then, after killing the first with SIGKILL and waiting for its end
// if asked, the second to its end; then the held update goes on and the
// first ends. Each result holds the command's standard output and error
// together, and its status.
OverlapResult runOverlapping(SimCase& machine, const std::string& first, const std::string& second,
                             bool killFirst = false);

}  // namespace sim::dqorj

#endif
