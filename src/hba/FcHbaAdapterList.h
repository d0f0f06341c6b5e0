#ifndef FCHBA_ADAPTER_LIST_H
#define FCHBA_ADAPTER_LIST_H

#include "SysfsPciLookup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One adapter as the component sees it: fixed-width, NUL-terminated texts.
struct FcHbaAdapterInfo {
    FcHbaAdapterInfo();

    char nodeWWN[256];
    char portWWN[256];
    // "%.4x%.4x" of the PCI vendor and device IDs, or "N/A".
    char pciVendorDevice[256];
    // "%.4x%.4x" of the subsystem vendor and subsystem device IDs.
    char pciSubsystem[256];
    char driverVersion[512];
    char firmwareVersion[256];
    char optionROMVersion[256];
    // Never filled.
    char reserved[256];
    char model[256];
    char hardwareVersion[256];
};

// Owns one record per discovered adapter, in adapter order: libraries in
// /etc/hba.conf order, then each library's own order.
class FcHbaAdapterList {
public:
    FcHbaAdapterList() = default;
    ~FcHbaAdapterList();
    FcHbaAdapterList(const FcHbaAdapterList&) = delete;
    FcHbaAdapterList& operator=(const FcHbaAdapterList&) = delete;

    // Appends one record per adapter found and returns 1. Returns 0 when a
    // command of an adapter's sysfs look-up could not run (commandFailure says
    // which): the walk stops there, so that adapter and those after it have
    // no record. Running out of memory leaves as std::bad_alloc, after
    // unloading the HBA API libraries. Either way the records appended before stay.
    int discover();

    std::vector<FcHbaAdapterInfo*> records;
    // Set when discover returned 0.
    std::optional<CommandFailure> commandFailure;
};

#endif
