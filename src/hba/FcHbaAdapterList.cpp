#include "FcHbaAdapterList.h"

#include "FcHbaAdapter.h"
#include "FcHbaMRA.h"
#include "HbaApiLibrary.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

const char kZeroWwnText[] = "00:00:00:00:00:00:00:00";

// Adapters outlive discovery: destroying one would unload every HBA API
// library, and the libraries stay loaded until the process ends.
std::vector<std::unique_ptr<FcHbaAdapter>>& retainedAdapters()
{
    // A union member is never destroyed, not even at exit.
    static union Retained {
        Retained() : adapters() {}
        ~Retained() {}
        std::vector<std::unique_ptr<FcHbaAdapter>> adapters;
    } retained;
    return retained.adapters;
}

template <size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// The failure of a look-up command that could not run, if one could not.
std::optional<CommandFailure> fillRecord(FcHbaAdapterInfo& record, const FcHbaAdapter& adapter)
{
    copyText(record.nodeWWN, adapter.getNodeWWNString());
    copyText(record.portWWN, adapter.ports.empty() ? std::string(kZeroWwnText)
                                                   : adapter.ports.front().getPortWWNString());
    copyText(record.driverVersion, adapter.getDriverVersion());
    copyText(record.optionROMVersion, adapter.getOptionROMVersion());
    copyText(record.firmwareVersion, adapter.getFirmwareVersion());
    copyText(record.model, adapter.getModel());
    copyText(record.hardwareVersion, adapter.getHardwareVersion());

    const uint32_t word = adapter.getVendorSpecificId();
    const uint32_t subsystemVendorId = word & 0xFFFF;
    const uint32_t subsystemDeviceId = word >> 16;
    PciVendorDeviceLookup lookup = findPciVendorDevice(
        adapter.getPciDomain(), adapter.getPciBus(), adapter.getPciFunction(), subsystemVendorId, subsystemDeviceId);
    copyText(record.pciVendorDevice, lookup.text);
    std::snprintf(record.pciSubsystem, sizeof(record.pciSubsystem), "%.4x%.4x", subsystemVendorId,
                  subsystemDeviceId);
    return std::move(lookup.failure);
}

}  // namespace

FcHbaAdapterInfo::FcHbaAdapterInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

FcHbaAdapterList::~FcHbaAdapterList()
{
    for (FcHbaAdapterInfo* record : records)
        delete record;
}

int FcHbaAdapterList::discover()
{
    std::vector<std::unique_ptr<FcHbaAdapter>>& adapters = retainedAdapters();
    const size_t first = adapters.size();
    commandFailure.reset();
    try {
        FcHbaMRA enumerator;
        int status = 0;
        std::unique_ptr<FcHbaAdapter> adapter = enumerator.getFirstAdapter(status);
        while (adapter != nullptr) {
            if (status != 0)
                std::fputs("MRA get returned failed status!\n", stdout);
            adapters.push_back(std::move(adapter));
            adapter = enumerator.getNextAdapter(*adapters.back(), status);
        }

        for (size_t i = first; i < adapters.size(); ++i) {
            auto record = std::make_unique<FcHbaAdapterInfo>();
            // "N/A" from a look-up that could not run would pass for an adapter
            // sysfs does not know, and the adapter would drop out unseen.
            commandFailure = fillRecord(*record, *adapters[i]);
            if (commandFailure)
                return 0;
            // Ownership passes only once the record is in the list.
            records.push_back(record.get());
            record.release();
        }
    } catch (...) {
        // A walk cut short must not pass for all the adapters: the failure
        // ends the run. This walk's adapters go, unloading the libraries; the
        // call below unloads them when there was none (a second unload does nothing).
        adapters.erase(adapters.begin() + static_cast<std::ptrdiff_t>(first), adapters.end());
        HBA_FreeLibrary();
        throw;
    }
    return 1;
}
