/*
 * Builds the catalogue key of each adapter, finds that key's catalogue entry, and decides from
 * version comparisons what flashing would do. CompareVersions splits both texts at dots and
 * compares them piece by piece through VersionParts. BootRomDevice uses that comparison to pick
 * the action of its one boot ROM item, and EvaluateActions folds the actions of all items in
 * report.devices into a single code.
 */
#include "BaseCmp.h"

#include "ComponentPatterns.h"
#include "ComponentUtil.h"
#include "Versions.h"

#include <strings.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace {

bool IsNumber(const std::wstring& piece)
{
    // The piece must be digits from end to end, so an empty piece is no number and is compared as
    // text.
    return ComponentPatterns::MatchesWhole(L"\\d+", piece, 0);
}

// Compares two runs of decimal digits by value, whatever their length:
// leading zeros do not count, then the longer run is the greater.
int CompareNumbers(const std::wstring& first, const std::wstring& second)
{
    // An all-zero run has no non-zero digit, so find gives npos and the clamp makes its length 0:
    // "000" equals "0".
    const size_t firstStart = std::min(first.find_first_not_of(L'0'), first.size());
    const size_t secondStart = std::min(second.find_first_not_of(L'0'), second.size());
    const size_t firstLength = first.size() - firstStart;
    const size_t secondLength = second.size() - secondStart;
    // Example: "0010" against "9" leaves lengths 2 and 1, so the first is greater without
    // comparing digits.
    if (firstLength != secondLength)
        return firstLength < secondLength ? -1 : 1;
    const int order = first.compare(firstStart, firstLength, second, secondStart, secondLength);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

VersionParts::VersionParts(std::wstring text, wchar_t delimiter)
    : pieces(SplitAt(text, delimiter))
{
}

int VersionParts::compare(const VersionParts& other) const
{
    // Example: "1.10" beats "1.9" because both pieces are numbers and 10 > 9, while "1.a" against
    // "1.2" falls back to wcscmp.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i >= other.pieces.size())
            return 1;
        const std::wstring& mine = pieces[i];
        const std::wstring& theirs = other.pieces[i];
        int order = 0;
        if (IsNumber(mine) && IsNumber(theirs)) {
            order = CompareNumbers(mine, theirs);
        } else {
            const int difference = std::wcscmp(mine.c_str(), theirs.c_str());
            order = difference < 0 ? -1 : (difference > 0 ? 1 : 0);
        }
        if (order != 0)
            return order;
    }
    // Every shared piece was equal here, so the one with fewer pieces is the smaller: "1.2"
    // against "1.2.0" gives -1.
    return pieces.size() < other.pieces.size() ? -1 : 0;
}

std::wstring ActionForComparison(int comparison)
{
    if (comparison > 0)
        return L"upgrade";
    if (comparison < 0)
        return L"downgrade";
    return L"rewrite";
}

std::wstring CBaseCmp::GetDeviceId(int index)
{
    // at() throws for an index outside the adapter records instead of reading past them.
    const FcHbaAdapterInfo& record = *adapters.records.at(static_cast<size_t>(index));
    std::string key;
    if (strcasecmp(record.pciVendorDevice, "N/A") != 0)
        key = record.pciVendorDevice;
    if (strcasecmp(record.pciSubsystem, "N/A") != 0)
        key += record.pciSubsystem;
    // A dot goes after every four characters of the finished key: "10DFF1001234ABCD" becomes
    // "10DF.F100.1234.ABCD".
    for (size_t position = 4; position < key.size(); position += 5)
        key.insert(position, ".");
    return WidenBytes(key);
}

// The first entry whose id equals the key, ignoring case, wins; -1 when none does.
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

int CBaseCmp::CompareVersions(std::wstring first, std::wstring second)
{
    return VersionParts(std::move(first), L'.').compare(VersionParts(std::move(second), L'.'));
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
    // Upgrade outranks downgrade, which outranks rewrite, whatever order the items come in.
    if (found & kUpgrade)
        return 1;
    if (found & kDowngrade)
        return 4;
    if (found & kRewrite)
        return 2;
    return 0;
}

DiscoveredDevice CBaseCmp::BootRomDevice(std::wstring deviceId, const ReferenceDevice& reference,
                                         const char* optionROMVersion)
{
    DiscoveredDevice device;
    device.device_id = std::move(deviceId);
    device.product_id = reference.model;

    FwItem item;
    item.type = L"Boot BIOS ROM";
    item.version = reference.bios;
    item.active_version = NormalizeVersion(ToWide(optionROMVersion));
    // The catalogue's BIOS version is compared against the installed one, so a newer catalogue
    // version gives "upgrade".
    item.action = ActionForComparison(CompareVersions(item.version, item.active_version));
    item.duration = reference.duration;
    item.shared = L"no";
    device.fwItems.push_back(std::move(item));
    return device;
}
