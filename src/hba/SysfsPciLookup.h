#ifndef FCHBA_SYSFS_PCI_LOOKUP_H
#define FCHBA_SYSFS_PCI_LOOKUP_H

#include <cstdint>
#include <string>

// "%.4x%.4x" of the PCI vendor and device IDs of the sysfs device at the
// given PCI location whose subsystem IDs are the given ones, or "N/A".
std::string findPciVendorDevice(uint8_t domain, uint8_t bus, uint8_t function,
                                uint32_t subsystemVendorId, uint32_t subsystemDeviceId);

// The find pipeline that lists the candidate device folders.
std::string pciLookupFindCommand(uint8_t domain, uint8_t bus, uint8_t function);

#endif
