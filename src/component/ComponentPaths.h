#ifndef COMPONENT_PATHS_H
#define COMPONENT_PATHS_H

#include <sys/types.h>

#include <string>

// Everything the component touches on the machine, in one place: absolute
// paths, files of the package folder and the shell command texts it runs.
namespace ComponentPaths {

// The component log; the flash tools append to it by shell redirection.
inline constexpr char kLogFile[] = "/var/kiv/Component.log";
inline constexpr char kMakeLogDirectoryCommand[] = "mkdir -p /var/kiv";
inline constexpr char kTouchLogFileCommand[] = "touch /var/kiv/Component.log";

// The reference catalogue, read from the working directory (the package folder).
inline constexpr char kReferenceFile[] = "reference.xml";

// The discovery report (the path after /d) is first written to a new file
// of this name in the report's folder, mkstemp filling in the X's, and then
// renamed over the report. "-" stands for standard output.
inline constexpr char kReportTemporaryName[] = ".vexl_rom_discovery.XXXXXX";
inline constexpr char kReportToStandardOutput[] = "-";
// The system's own folders: no report is created, renamed or replaced in them.
// Below kProcessFolder, "<pid>/fd/<n>" (or "<pid>/task/<tid>/fd/<n>") is
// descriptor n of a process; a report path that leads there for this process
// (as /dev/stdout and /dev/fd/<n> do) is written through that descriptor.
inline constexpr char kDeviceFolder[] = "/dev";
inline constexpr char kProcessFolder[] = "/proc";

// Release files for operating-system detection, and the commands that read them.
inline constexpr char kRedHatReleaseFile[] = "/etc/redhat-release";
inline constexpr char kRedHatReleaseCommand[] = "cat /etc/redhat-release";
inline constexpr char kSuseReleaseFile[] = "/etc/SuSE-release";
inline constexpr char kSuseReleaseCommand[] = "cat /etc/SuSE-release";

// The Tessolan flash tool, run from the package folder: "./mek_bootupdate boot
// --update qor_boot_fw -a" writes the boot image to every Tessolan adapter.
inline constexpr char kTessolanUpdateCommand[] = "./mek_bootupdate boot --update ";
inline constexpr char kTessolanBootImage[] = "qor_boot_fw";
inline constexpr char kTessolanAllAdapters[] = " -a";
// Root runs the tool, so it must not be writable by anyone else.
inline constexpr char kTessolanMakeExecutableCommand[] = "chmod 755 ./mek_bootupdate";

// The suffix that appends a flash tool's descriptors 1, 2 and 3 to the log;
// for the machine's log: " 1>> /var/kiv/Component.log 2>> /var/kiv/Component.log
// 3>> /var/kiv/Component.log".
inline std::string AppendToLog(const std::string& logFile)
{
    return " 1>> " + logFile + " 2>> " + logFile + " 3>> " + logFile;
}

// The QLogic flash tool, run from the package folder: "./vexlqlafwupdate",
// then " /s" in a silent run and " /f" in a forced one.
inline constexpr char kQLogicFlashTool[] = "./vexlqlafwupdate";
inline constexpr char kQLogicSilentSwitch[] = " /s";
inline constexpr char kQLogicForceSwitch[] = " /f";
inline constexpr char kQLogicMakeExecutableCommand[] = "chmod 755 ./vexlqlafwupdate";

// The Emulex flash kit: an archive in the package folder that unpacks into a
// folder elxflashStandalone*/ holding the script lx/elxflash.sh. The kit is
// used only when exactly one archive matches the first pattern before
// unpacking, and exactly one script the second afterwards: a regular file
// in real folders (no part of its path a symbolic link), and one that the
// archive's own listing names.
inline constexpr char kEmulexKitArchivePattern[] = "elxflashStandalone*.zip";
inline constexpr char kEmulexKitScriptPattern[] = "elxflashStandalone*/lx/elxflash.sh";
// The archive's member names, one a line: "unzip -Z1 '<archive>' </dev/null".
// Listing never asks for a password.
inline std::string EmulexListCommand(const std::string& quotedArchive)
{
    return "unzip -Z1 " + quotedArchive + " </dev/null";
}
// Unpacking replaces an earlier copy without asking and never reads the
// terminal: it runs in a session of its own, where unzip cannot open
// /dev/tty to ask for the password of an encrypted archive. Only its exit
// status is looked at.
inline std::string EmulexUnpackCommand(const std::string& quotedArchive)
{
    return "unzip -o " + quotedArchive + " </dev/null >/dev/null";
}
// The script's mode, set on the file itself, never through a link. Root runs
// it, so it must not be writable by anyone else.
inline constexpr mode_t kEmulexKitScriptMode = 0755;
// "/q" prints the adapter inventory; "/update" flashes what needs it, "/f" everything.
inline constexpr char kEmulexInventoryCommand[] = "./elxflashStandalone*/lx/elxflash.sh /q";
inline constexpr char kEmulexFlashScript[] = "./elxflashStandalone*/lx/elxflash.sh ";
inline constexpr char kEmulexUpdateSwitch[] = " /update";
inline constexpr char kEmulexForceSwitch[] = " /f";

}  // namespace ComponentPaths

#endif
