/*
 * Prepares a vendor flash kit, reads the adapters from the inventory its script prints, and runs
 * that script to flash them. Discover calls PrepareFlashEngine first, which needs exactly one
 * archive and, once unpacked, exactly one script that is a regular file named in the archive's
 * listing; only then is the inventory command run. ReadInventory matches each line against the
 * seven-group pattern, and AddDevice turns each line the catalogue knows into a report device with
 * a firmware item and, where the catalogue gives a BIOS kind, a boot item. Flash maps the script's
 * exit code through OutcomeForScriptCode.
 */
#include "EmulexComp.h"

#include "ComponentPaths.h"
#include "ComponentPatterns.h"
#include "ComponentUtil.h"
#include "Versions.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace EmulexComp {

const char kAdviceLine[] =
    "For QW318LNK or ZT4400K CNAs, please use the \"Firmware image for offline update\" "
    "(DurIdevuvi ISO) tool available on http://support.kiv.com/drivers\n";

namespace {

// One adapter per line: description, PCI device, vendor, subsystem device,
// subsystem vendor, firmware and boot-code versions.
const char kInventoryPattern[] =
    "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),"
    ".*Firmware=(.+),.*Boot Code=([\\w\\.]+).*";

// Indices into the groups that WholeMatchGroups returns; AddDevice relies on this order being the
// group order of kInventoryPattern.
enum Field { kDescription, kDevice, kVendor, kSubsystemDevice, kSubsystemVendor, kFirmware, kBootCode };

// Without its first two characters; a shorter text leaves nothing.
std::string WithoutPrefix(const std::string& text)
{
    // Example: "ab1.2" gives "1.2", and "a" gives an empty text.
    return text.size() < 2 ? std::string() : text.substr(2);
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The paths that a shell pattern names in the working directory, in glob's order.
std::vector<std::string> Matching(const char* pattern)
{
    // found starts zeroed, so globfree is sound even when glob fails; any failure, no match
    // included, gives an empty list.
    glob_t found{};
    std::vector<std::string> paths;
    if (glob(pattern, 0, nullptr, &found) == 0)
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    return paths;
}

// Why paths, all that a pattern names, are not exactly one, or empty text.
std::string NotExactlyOne(const char* pattern, const std::vector<std::string>& paths)
{
    if (paths.size() == 1)
        return std::string();
    if (paths.empty())
        return std::string("no Emulex kit: nothing matches ") + pattern;
    // Example: matches a.zip and b.zip end the text in " matches a.zip b.zip", each path after one
    // space.
    std::string names;
    for (const std::string& path : paths)
        names += " " + path;
    return std::string("more than one Emulex kit: ") + pattern + " matches" + names;
}

bool ListingNames(const std::string& listing, const std::string& member)
{
    // Only a listing line equal to member counts; a line with anything else around the path does
    // not.
    const std::vector<std::string> members = SplitAt(listing, '\n');
    return std::find(members.begin(), members.end(), member) != members.end();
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
    return UpToFirstBlank(std::move(installed));
}

int CComponent::PrepareFlashEngine()
{
    log << "Preparing the Emulex Kit...";
    // Ends the line that "Preparing the Emulex Kit..." left open before logging the error, and
    // gives 1, the failure status.
    const auto failed = [this](const std::string& problem) {
        log.finishLine();
        log << "ERROR! : " + problem + "\n";
        return 1;
    };
    // Two archives would leave open which kit is meant.
    const std::vector<std::string> archives = Matching(ComponentPaths::kEmulexKitArchivePattern);
    if (const std::string problem = NotExactlyOne(ComponentPaths::kEmulexKitArchivePattern, archives);
        !problem.empty())
        return failed(problem);
    const std::string archive = ShellQuoted(archives.front());
    // The archive is listed before it is unpacked, so the script found afterwards can be checked
    // against what the archive itself holds.
    const CommandOutput listing = RunCommand(ComponentPaths::EmulexListCommand(archive));
    if (listing.failure) {
        LogCouldNotRun(*listing.failure);
        return 1;
    }
    // A kit that could not be unpacked must not leave an earlier one to run.
    const int unzipCode =
        ShellExitCode(RunShellWithoutTerminal(ComponentPaths::EmulexUnpackCommand(archive)));
    if (unzipCode != 0)
        return failed("unzip could not unpack " + archives.front() + " (exit status " +
                      std::to_string(unzipCode) + ")");
    // The script's path runs whatever it matches: it must match one script
    // alone, that one inside the kit folder (a link would lead anywhere on
    // the machine), and the archive's own.
    const std::vector<std::string> scripts = Matching(ComponentPaths::kEmulexKitScriptPattern);
    if (const std::string problem = NotExactlyOne(ComponentPaths::kEmulexKitScriptPattern, scripts);
        !problem.empty())
        return failed(problem);
    const std::string& script = scripts.front();
    // opened is kept to the end of the method, so the fchmod below acts on this same open file.
    const OpenedFile opened = OpenRegularFileInPlace(script);
    if (!opened.file)
        return failed("the Emulex kit script is not a regular file in its kit folder: " + opened.problem);
    if (!ListingNames(listing.text, script))
        return failed("the only Emulex kit script, " + script + ", is not in " + archives.front());
    // Through the file already opened, so that no link put in its place since is followed.
    if (fchmod(opened.file.get(), ComponentPaths::kEmulexKitScriptMode) != 0) {
        const int error = errno;
        return failed("could not make " + script + " executable (" + std::strerror(error) + ")");
    }
    log << "done\n";
    return 0;
}

bool CComponent::Discover()
{
    // When the kit cannot be prepared the reason is already logged and nothing is listed.
    if (PrepareFlashEngine() != 0)
        return false;
    // A script that is missing or cannot start has listed nothing, which is
    // not the same as a machine without adapters.
    const CommandOutput inventory = RunCommand(ComponentPaths::kEmulexInventoryCommand);
    if (inventory.failure) {
        LogCouldNotRun(*inventory.failure);
        return false;
    }
    // Lines that do not match the pattern, or whose key the catalogue lacks, add nothing, and the
    // result is still true.
    ReadInventory(inventory.text);
    return true;
}

void CComponent::ReadInventory(const std::string& inventory)
{
    for (const std::string& line : SplitAt(inventory, '\n')) {
        const std::optional<std::vector<std::string>> fields =
            ComponentPatterns::WholeMatchGroups(kInventoryPattern, line, ComponentPatterns::kDotAll);
        if (fields)
            AddDevice(*fields);
    }
}

void CComponent::AddDevice(const std::vector<std::string>& fields)
{
    const std::string& description = fields[kDescription];
    // Vendor first, unlike the pattern's order. Example: device b2, vendor a1, subsystem device
    // d4, subsystem vendor c3 give the key 00a1.00b2.00c3.00d4.
    const std::string narrowKey = PadHex4(fields[kVendor]) + "." + PadHex4(fields[kDevice]) + "." +
                                  PadHex4(fields[kSubsystemVendor]) + "." + PadHex4(fields[kSubsystemDevice]);
    const std::wstring key = ToWide(narrowKey.c_str());
    const bool lpe1600 = Contains(description, "LPe1600");
    const bool oce = Contains(description, "OCe");
    // The firmware text keeps its first two characters only for descriptions containing LPe1600 or
    // OCe, the boot code only for OCe; for other adapters WithoutPrefix drops them.
    const std::string firmware = lpe1600 || oce ? fields[kFirmware] : WithoutPrefix(fields[kFirmware]);
    const std::string bootCode = oce ? fields[kBootCode] : WithoutPrefix(fields[kBootCode]);

    // An unknown key adds no device at all, not even an empty one.
    const int found = FindReference(key);
    if (found < 0)
        return;
    const ReferenceDevice& reference = catalog.devices[static_cast<size_t>(found)];

    DiscoveredDevice device;
    device.device_id = key;
    device.product_id = reference.model;

    FwItem firmwareItem;
    firmwareItem.type = L"Firmware";
    firmwareItem.version = reference.firmware;
    firmwareItem.active_version = ToWide(firmware.c_str());
    // For LPe1600 the catalogue's firmware version is replaced by a fixed one. Otherwise, when the
    // catalogue's version has no dot, the installed one loses its dots too, so both compare in one
    // form: installed 1.2.3 becomes 123 against the catalogue's 123.
    if (lpe1600) {
        firmwareItem.version = L"1.1.40.0";
    } else if (firmwareItem.version.find(L'.') == std::wstring::npos) {
        std::wstring& installed = firmwareItem.active_version;
        installed.erase(std::remove(installed.begin(), installed.end(), L'.'), installed.end());
    }
    firmwareItem.action = ActionForComparison(CompareVersions(firmwareItem.version, firmwareItem.active_version));
    firmwareItem.duration = reference.duration;
    firmwareItem.shared = L"no";
    device.fwItems.push_back(std::move(firmwareItem));

    // The boot item's installed version is the boot code as adjusted above; the firmware item's
    // shared field is set, the boot item's is not.
    if (reference.biosKind != 0) {
        FwItem bootItem;
        bootItem.type = L"Boot BIOS ROM";
        bootItem.version = reference.bios;
        bootItem.active_version = ToWide(bootCode.c_str());
        bootItem.action = ActionForComparison(CompareVersions(bootItem.version, bootItem.active_version));
        bootItem.duration = reference.duration;
        device.fwItems.push_back(std::move(bootItem));
    }
    report.devices.push_back(std::move(device));
}

int CComponent::Flash()
{
    // Script, then the force or update switch, then the redirection into the log file; the whole
    // command, redirection included, is logged.
    std::string command = ComponentPaths::kEmulexFlashScript;
    command += force ? ComponentPaths::kEmulexForceSwitch : ComponentPaths::kEmulexUpdateSwitch;
    command += ComponentPaths::AppendToLog(log.filePath());
    log << "Executing flash engine: " << command << "\n";

    const int code = RunFlashEngine(command);
    const ScriptOutcome outcome = OutcomeForScriptCode(code);
    // Only codes 11 to 16 carry a message, and the advice line follows each of them.
    if (outcome.message != nullptr) {
        log << outcome.message;
        log << kAdviceLine;
    }
    return outcome.status;
}

std::string CComponent::PadHex4(const std::string& id)
{
    return id.size() >= 4 ? id : std::string(4 - id.size(), '0') + id;
}

ScriptOutcome OutcomeForScriptCode(int code)
{
    // 0 gives 1, 1 gives 3, 2 to 6 and 11 to 16 give 7; any other code, 7 to 10 or a negative one
    // for instance, is returned unchanged as the status.
    switch (code) {
    case 0:
        return {1, nullptr};
    case 1:
        return {3, nullptr};
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return {7, nullptr};
    case 11:
        return {7, "All updates were successful.  Skipped any QW318LNK or ZT4400K CNAs.\n"};
    case 12:
        return {7, "No updates needed.  Skipped any QW318LNK or ZT4400K CNAs.\n"};
    case 13:
        return {7, "All updates failed.  Skipped any QW318LNK or ZT4400K CNAs.\n"};
    case 14:
        return {7, "Some updates failed.  Skipped any QW318LNK or ZT4400K CNAs.\n"};
    case 15:
        return {7, "No supported hardware found.  Skipped any QW318LNK or ZT4400K CNAs.\n"};
    case 16:
        return {7, "No updates available.  Skipped any QW318LNK or ZT4400K CNAs.\n"};
    default:
        return {code, nullptr};
    }
}

}  // namespace EmulexComp
