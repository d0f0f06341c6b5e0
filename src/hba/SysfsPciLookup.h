#ifndef FCHBA_SYSFS_PCI_LOOKUP_H
#define FCHBA_SYSFS_PCI_LOOKUP_H

#include "ShellCommand.h"

#include <cstdint>
#include <optional>
#include <string>

// What the sysfs look-up found for one adapter.
struct PciVendorDeviceLookup {
    // "%.4x%.4x" of the PCI vendor and device IDs, or "N/A".
    std::string text;
    // Set when one of the look-up's commands could not run: then "N/A" says
    // nothing about the machine.
    std::optional<CommandFailure> failure;
};

// The PCI vendor and device IDs of the sysfs device at the given PCI location
// whose subsystem IDs are the given ones.
PciVendorDeviceLookup findPciVendorDevice(uint8_t domain, uint8_t bus, uint8_t function,
                                          uint32_t subsystemVendorId, uint32_t subsystemDeviceId);

// The find pipeline that lists the candidate device folders.
std::string pciLookupFindCommand(uint8_t domain, uint8_t bus, uint8_t function);

#endif
