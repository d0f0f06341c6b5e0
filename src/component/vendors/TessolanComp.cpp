#include "TessolanComp.h"

#include "ComponentPaths.h"
#include "ComponentPatterns.h"
#include "ComponentUtil.h"
#include "Versions.h"

#include <sys/utsname.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace TessolanComp {

namespace {

// A run of decimal digits as a 32-bit number; a run too long for it counts as
// the largest number, so it still compares as newer than any real release.
std::uint32_t SaturatedNumber(const std::wstring& digits)
{
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (wchar_t digit : digits) {
        value = value * 10 + static_cast<std::uint64_t>(digit - L'0');
        if (value > kLargest)
            return static_cast<std::uint32_t>(kLargest);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

CComponent::CComponent() = default;

CComponent::CComponent(const std::string& logFile)
    : CBaseCmp(logFile)
{
}

CComponent::~CComponent() = default;

std::wstring CComponent::NormalizeVersion(std::wstring installed)
{
    // The optional prefix ends in a non-digit, so the version's first part
    // keeps all its digits; greedy, it finds the last version in the text.
    const std::optional<std::wstring> version = ComponentPatterns::WholeMatchGroup1(
        L"(?:.*\\D)?(\\d+\\.\\d+\\.\\d+\\.\\d+).*", installed, ComponentPatterns::kDotAll);
    return version ? *version : installed;
}

void CComponent::MatchAdapters()
{
    for (size_t index = 0; index < adapters.records.size(); ++index) {
        const std::wstring key = GetDeviceId(static_cast<int>(index));
        const int found = FindReference(key);
        if (found < 0)
            continue;
        const ReferenceDevice& reference = catalog.devices[static_cast<size_t>(found)];
        report.devices.push_back(
            BootRomDevice(key, reference, adapters.records[index]->optionROMVersion));
    }
}

int CComponent::Flash()
{
    std::string command = std::string(ComponentPaths::kTessolanUpdateCommand) +
                          ComponentPaths::kTessolanBootImage + ComponentPaths::kTessolanAllAdapters;
    log << "Executing flash engine: " << command << "\n";
    command += ComponentPaths::AppendToLog(log.filePath());

    // A failed chmod shows up as the tool's own failure to start.
    [[maybe_unused]] const int ignored = RunShell(ComponentPaths::kTessolanMakeExecutableCommand);
    const int code = RunFlashEngine(command);
    return code == 0 ? 1 : 7;
}

bool CComponent::CheckKernelVersion()
{
    struct utsname names {};
    if (uname(&names) != 0) {
        log << "Failed to read kernel version.\n";
        return false;
    }
    return CheckKernelRelease(ToWide(names.release));
}

bool CComponent::CheckKernelRelease(const std::wstring& release)
{
    const std::optional<std::wstring> numbers =
        ComponentPatterns::WholeMatchGroup1(L"(\\d+\\.\\d+\\.\\d+).*", release, ComponentPatterns::kDotAll);
    if (!numbers) {
        log << "uname -r: " << release << " is not in a proper format.\n";
        return false;
    }
    std::vector<std::uint32_t> parts;
    for (const std::wstring& digits : VersionParts(*numbers, L'.').parts())
        parts.push_back(SaturatedNumber(digits));
    const std::uint32_t kernel = parts[0];
    const std::uint32_t major = parts[1];
    const std::uint32_t minor = parts[2];
    log << "Kernel : " << std::to_string(kernel) << "  " << "major : " << std::to_string(major) << "  "
        << "minor : " << std::to_string(minor) << "\n";
    if (kernel != 2)
        return kernel > 2;
    if (major != 6)
        return major > 6;
    return minor >= 32;
}

}  // namespace TessolanComp
