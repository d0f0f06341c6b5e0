/*
 * Prepends a process-wide root, settable through the test seam, to every machine path.
 */
#include "HbaPaths.h"

namespace hbapaths {

namespace {

std::string& machineRoot()
{
    static std::string root;
    return root;
}

}  // namespace

std::string machinePath(const char* path)
{
    return machineRoot() + path;
}

void setMachineRootForTesting(const std::string& root)
{
    machineRoot() = root;
}

}  // namespace hbapaths
