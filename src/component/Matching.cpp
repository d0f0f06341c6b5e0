#include "BaseCmp.h"

#include "ComponentUtil.h"

#include <strings.h>

#include <cwchar>
#include <cwctype>

std::wstring CBaseCmp::GetDeviceId(int index)
{
    const FcHbaAdapterInfo& record = *adapters.records.at(static_cast<size_t>(index));
    std::string key;
    if (strcasecmp(record.pciVendorDevice, "N/A") != 0)
        key = record.pciVendorDevice;
    if (strcasecmp(record.pciSubsystem, "N/A") != 0)
        key += record.pciSubsystem;
    for (size_t position = 4; position < key.size(); position += 5)
        key.insert(position, ".");
    return WidenBytes(key);
}

int CBaseCmp::FindReference(std::wstring key)
{
    for (size_t index = 0; index < catalog.devices.size(); ++index) {
        if (wcscasecmp(catalog.devices[index].device_id.c_str(), key.c_str()) == 0)
            return static_cast<int>(index);
    }
    return -1;
}

std::wstring CBaseCmp::ToUpper(std::wstring text)
{
    for (wchar_t& character : text)
        character = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character)));
    return text;
}

// Stand-in until the pattern engine is wired in: every pair compares equal.
// The real comparison splits both texts at "." and compares piece by piece.
int CBaseCmp::CompareVersions(std::wstring, std::wstring)
{
    return 0;
}

int CBaseCmp::EvaluateActions()
{
    enum : unsigned { kUpgrade = 1, kRewrite = 2, kDowngrade = 4 };
    unsigned found = 0;
    for (const DiscoveredDevice& device : report.devices) {
        for (const FwItem& item : device.fwItems) {
            if (item.action == L"downgrade")
                found |= kDowngrade;
            else if (item.action == L"rewrite")
                found |= kRewrite;
            else if (item.action == L"upgrade")
                found |= kUpgrade;
        }
    }
    if (found & kUpgrade)
        return 1;
    if (found & kDowngrade)
        return 4;
    if (found & kRewrite)
        return 2;
    return 0;
}

// Stand-in until the pattern engine is wired in: no release is recognised and
// report.os.name stays empty.
int CBaseCmp::DetectOs()
{
    return 0;
}
