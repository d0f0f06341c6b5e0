#ifndef FCHBA_ADAPTER_LIST_H
#define FCHBA_ADAPTER_LIST_H

#include <cstdint>
#include <string>
#include <vector>

// One adapter as the component sees it: fixed-width, NUL-terminated texts.
struct FcHbaAdapterInfo {
    FcHbaAdapterInfo();

    char nodeWWN[256];
    char portWWN[256];
    char pciVendorDevice[256];
    char pciSubsystem[256];
    char driverVersion[512];
    char firmwareVersion[256];
    char optionROMVersion[256];
    char reserved[256];
    char model[256];
    char hardwareVersion[256];
};

// Owns one record per discovered adapter, in adapter order.
class FcHbaAdapterList {
public:
    FcHbaAdapterList() = default;
    ~FcHbaAdapterList();
    FcHbaAdapterList(const FcHbaAdapterList&) = delete;
    FcHbaAdapterList& operator=(const FcHbaAdapterList&) = delete;

    // Appends one record per adapter found; always returns 1.
    int discover();

    std::vector<FcHbaAdapterInfo*> records;
};

// "%.4x%.4x" of the PCI vendor and device of the matching sysfs device, or "N/A".
std::string findPciVendorDevice(uint8_t domain, uint8_t bus, uint8_t function,
                                uint32_t subsystemVendorId, uint32_t subsystemDeviceId);

#endif
