#include "FlashTools.h"

#include "TemporaryFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace simflash {

namespace {

// Runs zip -q -r with the options in folder without a shell, so that no name
// is ever parsed by one.
void runZip(const std::string& folder, const std::string& zipPath, const std::string& member,
            std::vector<std::string> options = {})
{
    // Extra options come before the archive path and the member, as zip reads them.
    std::vector<std::string> words = {"zip", "-q", "-r"};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {zipPath, member});
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // The child changes into folder, so the member is taken relative to it; callers therefore
        // pass an absolute archive path.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // execvp looks zip up in PATH; 126 and 127 mark a failed chdir and a failed exec.
        execvp("zip", arguments.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    // A failed chdir or exec in the child is reported here as a zip failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("zip failed for " + zipPath);
}

}  // namespace

std::string toolScript()
{
    return SIMFLASH_TOOL_SCRIPT;
}

void writeEmulexKit(const std::string& zipPath, const std::string& kitFolder, const std::string& inventory,
                    const std::string& script)
{
    const sim::TemporaryFolder staging("simflash-kit-");
    const fs::path lx = fs::path(staging.path()) / kitFolder / "lx";
    fs::create_directories(lx);
    if (script.empty())
        fs::copy_file(toolScript(), lx / "elxflash.sh");
    else
        std::ofstream(lx / "elxflash.sh", std::ios::binary) << script;
    fs::permissions(lx / "elxflash.sh", static_cast<fs::perms>(0755));
    std::ofstream(lx / "inventory.txt", std::ios::binary) << inventory;
    // Absolute because zip runs in another directory; removed first because zip would otherwise
    // add to an existing archive.
    const fs::path archive = fs::absolute(zipPath);
    fs::remove(archive);
    runZip(staging.path(), archive.string(), kitFolder);
}

void writeEncryptedEmulexKit(const std::string& zipPath, const std::string& kitFolder, const std::string& password)
{
    const sim::TemporaryFolder staging("simflash-kit-");
    const fs::path lx = fs::path(staging.path()) / kitFolder / "lx";
    fs::create_directories(lx);
    fs::copy_file(toolScript(), lx / "elxflash.sh");
    const fs::path archive = fs::absolute(zipPath);
    fs::remove(archive);
    runZip(staging.path(), archive.string(), kitFolder, {"-P", password});
}

void writeEmulexKitWithLink(const std::string& zipPath, const std::string& kitFolder, const std::string& member,
                            const std::string& target)
{
    const sim::TemporaryFolder staging("simflash-kit-");
    const fs::path link = fs::path(staging.path()) / kitFolder / member;
    fs::create_directories(link.parent_path());
    // The link may be dangling: target is stored verbatim.
    fs::create_symlink(target, link);
    const fs::path archive = fs::absolute(zipPath);
    fs::remove(archive);
    runZip(staging.path(), archive.string(), kitFolder, {"--symlinks"});
}

std::string inventoryLine(const std::string& description, const std::string& pciDevice,
                          const std::string& vendor, const std::string& subsystemDevice,
                          const std::string& subsystemVendor, const std::string& firmware,
                          const std::string& bootCode)
{
    // Fields are joined by ", ", with Port Type=FC and Status=Online fixed and a newline at the
    // end.
    return "HBA=" + description + ", Port Type=FC, PCI ID=" + pciDevice + ", VID=" + vendor +
           ", SSID=" + subsystemDevice + ", SVID=" + subsystemVendor + ", Firmware=" + firmware +
           ", Boot Code=" + bootCode + ", Status=Online\n";
}

}  // namespace simflash
