#include "SysfsPciLookup.h"

#include "FormatText.h"
#include "HbaPaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A shell pipeline read line by line; closed when it goes out of scope.
class CommandReader {
public:
    explicit CommandReader(std::string command)
        : command_(std::move(command)), pipe_(popen(command_.c_str(), "r"))
    {
        if (pipe_ == nullptr)
            startFailure_ = ShellStartFailure(command_, errno);
    }
    ~CommandReader()
    {
        std::free(buffer_);
        if (pipe_ != nullptr)
            pclose(pipe_);
    }
    CommandReader(const CommandReader&) = delete;
    CommandReader& operator=(const CommandReader&) = delete;

    // The next line with its newline, whatever its length; false at the end
    // or when the shell could not be started.
    bool readLine(std::string& line)
    {
        if (pipe_ == nullptr)
            return false;
        const ssize_t length = getline(&buffer_, &capacity_, pipe_);
        if (length < 0)
            return false;
        line.assign(buffer_, static_cast<size_t>(length));
        return true;
    }

    // Reads to the end and closes: why the command could not run, if it could
    // not. A pipeline left unfinished is not judged (its commands may end by
    // SIGPIPE once it is closed), so only one whose answer was found is left so.
    std::optional<CommandFailure> finish()
    {
        if (pipe_ == nullptr)
            return startFailure_;
        std::string rest;
        while (readLine(rest)) {
        }
        FILE* pipe = pipe_;
        pipe_ = nullptr;
        return CloseCommand(pipe, command_);
    }

private:
    std::string command_;
    std::optional<CommandFailure> startFailure_;
    FILE* pipe_;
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
        if (count == 2)
            return directory;
    }
    failure = find.finish();
    return "";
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
