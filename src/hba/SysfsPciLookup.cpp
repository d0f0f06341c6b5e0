#include "SysfsPciLookup.h"

#include "FormatText.h"
#include "HbaPaths.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// A shell pipeline read line by line; closed and waited for when it goes out of scope.
class CommandReader {
public:
    explicit CommandReader(std::string command)
        : pipeline_(std::move(command))
    {
    }
    ~CommandReader() { std::free(buffer_); }
    CommandReader(const CommandReader&) = delete;
    CommandReader& operator=(const CommandReader&) = delete;

    // The next line with its newline, whatever its length; false at the end
    // or when the pipeline could not be started.
    bool readLine(std::string& line)
    {
        FILE* output = pipeline_.output();
        if (output == nullptr)
            return false;
        const ssize_t length = getline(&buffer_, &capacity_, output);
        if (length < 0)
            return false;
        line.assign(buffer_, static_cast<size_t>(length));
        return true;
    }

    // Closes the pipeline, read to its end or not: why it could not run, if it could not.
    std::optional<CommandFailure> finish() { return pipeline_.finish(); }

private:
    ShellPipeline pipeline_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
};

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Only such a path is pasted into a shell command: below the sysfs root,
// made of the characters sysfs device names use, without "..".
bool looksLikeSysfsPath(const std::string& path, const std::string& sysfsRoot)
{
    if (path.compare(0, sysfsRoot.size() + 1, sysfsRoot + "/") != 0)
        return false;
    for (const char c : path) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
                             c == ':' || c == '-';
        if (!allowed)
            return false;
    }
    const bool endsInParent = path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0;
    return path.find("/../") == std::string::npos && !endsInParent;
}

// failure is set when the count could not be taken.
int countMatchingSubsystemIds(const std::string& directory, uint32_t subsystemVendorId,
                              uint32_t subsystemDeviceId, std::optional<CommandFailure>& failure)
{
    CommandReader count(formatText(hbapaths::kCountSubsystemIdsCommand, directory.c_str(),
                                   directory.c_str(), subsystemVendorId, subsystemDeviceId));
    std::string line;
    const bool read = count.readLine(line);
    failure = count.finish();
    if (!read || failure)
        return 0;
    return std::atoi(line.substr(0, line.find('\n')).c_str());
}

// "" when no folder qualifies, or when a command could not run (failure says which).
std::string findDeviceDirectory(uint8_t domain, uint8_t bus, uint8_t function, uint32_t subsystemVendorId,
                                uint32_t subsystemDeviceId, std::optional<CommandFailure>& failure)
{
    const std::string sysfsRoot = hbapaths::machinePath(hbapaths::kSysfsRoot);
    CommandReader find(pciLookupFindCommand(domain, bus, function));
    std::string line;
    std::string found;
    while (find.readLine(line)) {
        const size_t slash = line.rfind('/');
        if (line == "\n" || slash == std::string::npos)
            continue;
        const std::string directory = line.substr(0, slash);
        if (!looksLikeSysfsPath(directory, sysfsRoot))
            continue;
        if (!exists(directory + "/subsystem_device") || !exists(directory + "/vendor") ||
            !exists(directory + "/device"))
            continue;
        const int count = countMatchingSubsystemIds(directory, subsystemVendorId, subsystemDeviceId, failure);
        if (failure)
            return "";
        if (count == 2) {
            found = directory;
            break;
        }
    }
    // Also when the answer was found: a command that a signal other than
    // SIGPIPE ended may have cut the list short.
    failure = find.finish();
    return failure ? "" : found;
}

}  // namespace

std::string pciLookupFindCommand(uint8_t domain, uint8_t bus, uint8_t function)
{
    return formatText(hbapaths::kFindSubsystemVendorCommand,
                      hbapaths::machinePath(hbapaths::kSysfsRoot).c_str(), domain, bus, function);
}

PciVendorDeviceLookup findPciVendorDevice(uint8_t domain, uint8_t bus, uint8_t function,
                                          uint32_t subsystemVendorId, uint32_t subsystemDeviceId)
{
    std::optional<CommandFailure> failure;
    const std::string directory =
        findDeviceDirectory(domain, bus, function, subsystemVendorId, subsystemDeviceId, failure);
    if (directory.empty())
        return {"N/A", std::move(failure)};

    CommandReader ids(
        formatText(hbapaths::kReadVendorDeviceCommand, directory.c_str(), directory.c_str()));
    std::string vendor;
    std::string device;
    const bool read = ids.readLine(vendor) && ids.readLine(device);
    failure = ids.finish();
    if (!read || failure)
        return {"N/A", std::move(failure)};
    return {formatText("%.4x%.4x", static_cast<unsigned>(std::strtol(vendor.c_str(), nullptr, 16)),
                       static_cast<unsigned>(std::strtol(device.c_str(), nullptr, 16))),
            std::nullopt};
}
