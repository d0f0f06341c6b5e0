/*
 * Walks the merged adapter table by index. The constructor loads the libraries and takes the
 * count, and each step builds the adapter at the previous index plus one, then refreshes it and
 * reads its vendor attributes.
 */
#include "FcHbaMRA.h"

#include "HbaApiLibrary.h"

FcHbaMRA::FcHbaMRA() : adapterCount(0)
{
    // When the configuration file cannot be opened, the count stays 0, so getFirstAdapter returns
    // null.
    if (HBA_LoadLibrary() == 0)
        adapterCount = static_cast<HBA_UINT32>(HBA_GetNumberOfAdapters());
}

std::unique_ptr<FcHbaAdapter> FcHbaMRA::getFirstAdapter(int& status)
{
    status = 0;
    if (adapterCount == 0)
        return nullptr;
    return createAdapter(0, status);
}

std::unique_ptr<FcHbaAdapter> FcHbaMRA::getNextAdapter(const FcHbaAdapter& previous, int& status)
{
    const HBA_UINT32 next = previous.index + 1;
    if (next >= adapterCount)
        return nullptr;
    return createAdapter(next, status);
}

std::unique_ptr<FcHbaAdapter> FcHbaMRA::createAdapter(HBA_UINT32 index, int& status)
{
    auto adapter = std::make_unique<FcHbaAdapter>();
    adapter->index = index;
    status = adapter->refresh();
    adapter->readVendorAttributes();
    return adapter;
}
