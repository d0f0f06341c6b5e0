#ifndef SIM_FLASH_TOOLS_H
#define SIM_FLASH_TOOLS_H

// The stand-in flash tools (flashtool.sh): the QLogic tool is a copy of the
// script named vexlqlafwupdate; the Emulex kit is a zip archive holding a
// folder with lx/elxflash.sh (the script) and lx/inventory.txt (what /q prints).
// The script is steered by the environment: SIMFLASH_STATUS (exit status of a
// flash run), SIMFLASH_SIGNAL (a signal for the shell that started it) and
// SIMFLASH_RECORD (where it records its calls, /var/tmp/flashtool.calls).

#include <string>

namespace simflash {

// Machine path of the default call record.
inline constexpr char kCallRecord[] = "/var/tmp/flashtool.calls";

// What a flash run of the script writes on descriptors 1, 2 and 3, when all
// three lead to the same file.
inline constexpr char kToolOutput[] =
    "stand-in flash tool: updating\n"
    "stand-in flash tool: on standard error\n"
    "stand-in flash tool: on descriptor 3\n";

// The stand-in script in the source tree.
std::string toolScript();

// Writes the zip archive zipPath (host path) that unpacks into kitFolder/ with
// lx/elxflash.sh (the stand-in, or a script of the given text) and
// lx/inventory.txt holding inventory. Throws when zip fails.
void writeEmulexKit(const std::string& zipPath, const std::string& kitFolder, const std::string& inventory,
                    const std::string& script = "");

// Writes the zip archive zipPath whose members, a kit as writeEmulexKit's
// with the stand-in script, are encrypted with password (zip -P).
void writeEncryptedEmulexKit(const std::string& zipPath, const std::string& kitFolder, const std::string& password);

// Writes the zip archive zipPath that unpacks into kitFolder/ where member
// (a path below it: "lx" or "lx/elxflash.sh") is a symbolic link to target,
// kept as a link in the archive (zip --symlinks).
void writeEmulexKitWithLink(const std::string& zipPath, const std::string& kitFolder, const std::string& member,
                            const std::string& target);

// One line of the inventory in the shape the Emulex handler reads; the fields
// are given as the kit prints them.
std::string inventoryLine(const std::string& description, const std::string& pciDevice,
                          const std::string& vendor, const std::string& subsystemDevice,
                          const std::string& subsystemVendor, const std::string& firmware,
                          const std::string& bootCode);

}  // namespace simflash

#endif
