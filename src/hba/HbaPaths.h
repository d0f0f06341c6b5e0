#ifndef FCHBA_HBA_PATHS_H
#define FCHBA_HBA_PATHS_H

// Everything the discovery layer touches on a machine: its files, the vendor
// libraries it opens directly, and the shell commands of the sysfs lookup.

#include <string>

namespace hbapaths {

inline constexpr const char* kHbaConf = "/etc/hba.conf";

// Tried in this order by the direct vendor lookup; the first that opens wins.
inline constexpr const char* kQlogicLibraries[3] = {
    "/usr/lib/libqlsdm.so", "/usr/lib64/libqlsdm-x86_64.so", "/lib/cim/libqlsdm.so"};
inline constexpr const char* kEmulexLibraries[3] = {
    "/usr/lib/libemsdm.so", "/usr/lib64/libemsdm.so", "/lib/cim/libemsdm.so"};
inline constexpr const char* kTessolanLibraries[3] = {
    "/usr/lib/qorhbaapi.so", "/usr/lib64/qorhbaapi.so", "/lib/cim/qorhbaapi.so"};

inline constexpr const char* kSysfsRoot = "/sys";

// The shell that every command line runs through, one per command of a pipeline.
inline constexpr const char* kShell = "/bin/sh";

// The sysfs root, then domain, bus and function.
inline constexpr const char* kFindSubsystemVendorCommand =
    "find %s -name subsystem_vendor | grep -i -e '%.4x:%.2x:\\(\\w\\)*\\.%x'";
// The device folder twice, then subsystem vendor and subsystem device IDs.
inline constexpr const char* kCountSubsystemIdsCommand =
    "cat %s/subsystem_vendor %s/subsystem_device | grep -i -E '%.4x|%.4x' | wc -l";
// The device folder twice.
inline constexpr const char* kReadVendorDeviceCommand = "cat %s/vendor %s/device";

// A machine path as the process sees it. On a real machine this is the path
// itself; unit tests place the machine under a fixture folder instead.
std::string machinePath(const char* path);

// Test seam: "" restores the real machine.
void setMachineRootForTesting(const std::string& root);

}  // namespace hbapaths

#endif
