/*
 * Handles adapters found by the base discovery: a looser catalogue lookup, one boot-code device
 * per adapter the catalogue knows, and a run of the vendor's flash tool whose exit code is mapped
 * to the component's status.
 */
#include "QLogicComp.h"

#include "ComponentPaths.h"
#include "ComponentUtil.h"

#include <cstdlib>
#include <utility>

namespace QLogicComp {

CComponent::CComponent() = default;

CComponent::CComponent(const std::string& logFile)
    : CBaseCmp(logFile)
{
}

CComponent::~CComponent() = default;

std::wstring CComponent::NormalizeVersion(std::wstring installed)
{
    installed = UpToFirstBlank(std::move(installed));
    // Example: "v.2.10 build" becomes "v.2.10" at the blank, then "2.10"; a second "v." would
    // stay.
    const size_t marker = installed.find(L"v.");
    if (marker != std::wstring::npos)
        installed.erase(marker, 2);
    return installed;
}

int CComponent::FindReference(std::wstring key)
{
    const int exact = CBaseCmp::FindReference(key);
    if (exact >= 0)
        return exact;
    // Every device_id contains the empty key: an adapter without a PCI
    // identity must not take the catalogue's first entry.
    if (key.empty())
        return -1;
    const std::wstring wanted = ToUpper(key);
    for (size_t index = 0; index < catalog.devices.size(); ++index) {
        // The first entry in catalogue order whose upper-cased device_id holds the key wins, even
        // when a later entry matches more closely.
        if (ToUpper(catalog.devices[index].device_id).find(wanted) != std::wstring::npos)
            return static_cast<int>(index);
    }
    return -1;
}

void CComponent::MatchAdapters()
{
    for (size_t index = 0; index < adapters.records.size(); ++index) {
        const int found = FindReference(GetDeviceId(static_cast<int>(index)));
        if (found < 0)
            continue;
        const ReferenceDevice& reference = catalog.devices[static_cast<size_t>(found)];
        // The device carries the catalogue's device_id rather than the adapter's key, so a loose
        // match is reported in the catalogue's form.
        report.devices.push_back(
            BootRomDevice(reference.device_id, reference, adapters.records[index]->optionROMVersion));
    }
}

int CComponent::Flash()
{
    std::string command = ComponentPaths::kQLogicFlashTool;
    if (silent)
        command += ComponentPaths::kQLogicSilentSwitch;
    if (force)
        command += ComponentPaths::kQLogicForceSwitch;
    // The logged command is the one before the redirection into the log is appended.
    log << "Executing flash engine: " << command << "\n";
    command += ComponentPaths::AppendToLog(log.filePath());

    // A failed chmod shows up as the tool's own failure to start.
    [[maybe_unused]] const int ignored = RunShell(ComponentPaths::kQLogicMakeExecutableCommand);
    const int code = RunFlashEngine(command);
    return ExitStatusForToolCode(code);
}

int ExitStatusForToolCode(int code)
{
    // Bits 2 to 10, 14, 16 and 17: the tool's failures that the component reports as 7.
    constexpr unsigned long kFailureCodes = 0x347FC;
    if (code == 0)
        return 1;
    if (code == 1)
        return 3;
    // The range check keeps the shift inside the mask and sends negative codes through. Example:
    // 14 gives 7, while 11 is returned as 11.
    if (code >= 0 && code <= 17 && ((kFailureCodes >> code) & 1U) != 0)
        return 7;
    return code;
}

}  // namespace QLogicComp
