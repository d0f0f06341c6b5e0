#include "FcHbaAdapterList.h"

#include <cstring>

FcHbaAdapterInfo::FcHbaAdapterInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

FcHbaAdapterList::~FcHbaAdapterList()
{
    for (FcHbaAdapterInfo* record : records)
        delete record;
}

// Enumeration through the HBA API libraries is not wired in yet: no adapter is found.
int FcHbaAdapterList::discover()
{
    return 1;
}

std::string findPciVendorDevice(uint8_t, uint8_t, uint8_t, uint32_t, uint32_t)
{
    return "N/A";
}
