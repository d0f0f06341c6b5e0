/*
 * Tests the sysfs PCI look-up and FcHbaAdapterList discovery on an HbaTestMachine, whose files and
 * libraries sit under a host folder of their own. The look-up cases write sysfs ID files, may
 * narrow PATH to linked or replaced tools, call findPciVendorDevice and compare its text and its
 * failure record. The discovery cases install simulated libraries, list them in hba.conf and check
 * the records discover appends, its return value and commandFailure. In each case the
 * working-folder and tool guards are declared after the machine, so they are undone before the
 * machine goes.
 */
#include "FcHbaAdapterList.h"
#include "HbaPaths.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Contents of the four sysfs ID files of one PCI function folder; a field of "-" leaves that file
// unwritten, while an empty string writes an empty file.
struct SysfsDevice {
    std::string folder;  // below /sys
    std::string vendor;
    std::string device;
    std::string subsystemVendor;
    std::string subsystemDevice;
};

void writeDevice(const HbaTestMachine& machine, const SysfsDevice& device)
{
    const std::string folder = "/sys/" + device.folder;
    // Pairs each file name with a pointer to its text, so one loop can write them all and skip the
    // absent ones.
    const std::pair<const char*, const std::string*> files[] = {
        {"/vendor", &device.vendor}, {"/device", &device.device},
        {"/subsystem_vendor", &device.subsystemVendor}, {"/subsystem_device", &device.subsystemDevice}};
    for (const auto& [name, content] : files) {
        if (*content != "-")
            machine.writeFile(folder + name, *content);
    }
}

// Makes the folder the working directory while it lives.
class WorkingFolder {
public:
    // The old working directory is captured before the change, so the destructor can return to it.
    explicit WorkingFolder(const std::string& folder)
        : previous_(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder()
    {
        // The error_code overload keeps the destructor from throwing if the previous folder can no
        // longer be entered.
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// True only when all 256 bytes are zero, not just the bytes up to a first terminator; used to
// check that a record's reserved block is left clear.
bool allZero(const char (&field)[256])
{
    for (char c : field) {
        if (c != 0)
            return false;
    }
    return true;
}

}  // namespace

// The domain is formatted as four lowercase hex digits, the bus as two and the function as one:
// 0x12, 0xab, 0xc give 0012:ab: and \.c, while 0, 5, 1 give 0000:05: and \.1. Any run of word
// characters may stand between bus and function.
TEST(SysfsPciLookup, TheFindCommandIsExact)
{
    EXPECT_EQ(pciLookupFindCommand(0, 5, 1),
              "find /sys -name subsystem_vendor | grep -i -e '0000:05:\\(\\w\\)*\\.1'");
    EXPECT_EQ(pciLookupFindCommand(0x12, 0xab, 0xc),
              "find /sys -name subsystem_vendor | grep -i -e '0012:ab:\\(\\w\\)*\\.c'");
}

// Each case builds a sysfs tree and expects the vendor and device IDs, each padded to four
// lowercase hex digits (0xab and 0xcd give 00ab00cd), or N/A. A folder answers only if its name
// fits the find pattern and its subsystem files hold the two IDs passed in; a folder without a
// device file is skipped so a later match can answer, even one under another root such as
// 0000:05:0a.1.
TEST(SysfsPciLookup, TreesGiveIdentityTexts)
{
    const std::string dev = "devices/pci0000:00/0000:00:1c.0/";
    struct Case {
        const char* what;
        std::vector<SysfsDevice> devices;
        uint8_t domain, bus, function;
        std::string expected;
    } cases[] = {
        {"a matching device", {{dev + "0000:05:00.1", "0xab\n", "0xcd\n", "0x1077\n", "0x015d\n"}},
         0, 5, 1, "00ab00cd"},
        {"IDs compare without case", {{dev + "0000:05:00.1", "0x10DF\n", "0xF100\n", "0x1077\n", "0x015D\n"}},
         0, 5, 1, "10dff100"},
        {"the other function", {{dev + "0000:05:00.0", "0xab\n", "0xcd\n", "0x1077\n", "0x015d\n"}},
         0, 5, 1, "N/A"},
        {"only one ID matches", {{dev + "0000:05:00.1", "0xab\n", "0xcd\n", "0x1077\n", "0x9999\n"}},
         0, 5, 1, "N/A"},
        {"a folder without device is passed over",
         {{dev + "0000:05:00.1", "0xab\n", "-", "0x1077\n", "0x015d\n"},
          {"devices/pci0001:00/0000:05:0a.1", "0x11\n", "0x22\n", "0x1077\n", "0x015d\n"}},
         0, 5, 1, "00110022"},
        {"a device file without a line", {{dev + "0000:05:00.1", "0xab\n", "", "0x1077\n", "0x015d\n"}},
         0, 5, 1, "N/A"},
        {"a wide domain, bus and function",
         {{"devices/pci0012:ab/0012:ab:1f.7", "0x1\n", "0x2\n", "0x1077\n", "0x015d\n"}},
         0x12, 0xab, 7, "00010002"},
        {"no sysfs at all", {}, 0, 5, 1, "N/A"},
        {"a folder name that is not a sysfs path",
         {{dev + "0000:05:00.1$(echo>INJECTED)", "0xab\n", "0xcd\n", "0x1077\n", "0x015d\n"},
          {dev + "0000:05:00.1 x", "0xab\n", "0xcd\n", "0x1077\n", "0x015d\n"}},
         0, 5, 1, "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        for (const SysfsDevice& device : c.devices)
            writeDevice(machine, device);
        // The shell runs in a folder of the case's own, gone with the machine:
        // a folder name that got into a command leaves its marker there.
        const WorkingFolder folder(machine.hostPath("/work"));
        const PciVendorDeviceLookup lookup = findPciVendorDevice(c.domain, c.bus, c.function, 0x1077, 0x015d);
        EXPECT_EQ(lookup.text, c.expected);
        // Ran and found nothing is an answer, not a failure.
        EXPECT_FALSE(lookup.failure) << lookup.failure->command;
        // access returns nonzero when the file is absent, showing that no part of a folder name
        // was run as a shell command in the working folder.
        EXPECT_NE(access("INJECTED", F_OK), 0);
    }
}

namespace {

// The look-up's tools (find, grep, cat, wc) as the only ones on PATH while it
// lives, linked to the real ones, so that a case can take one away or put a
// stand-in in its place. The shell itself is found without PATH.
class LookupTools {
public:
    // Links each tool found on the old PATH into the machine's /tools folder, then sets PATH to
    // that folder alone; the old PATH is kept for the destructor and for realTool, which must
    // still search the real folders.
    explicit LookupTools(const HbaTestMachine& machine)
        : folder_(machine.hostPath("/tools")), previousPath_(std::getenv("PATH"))
    {
        std::filesystem::create_directories(folder_);
        for (const char* tool : {"find", "grep", "cat", "wc"})
            std::filesystem::create_symlink(realTool(tool), folder_ + "/" + tool);
        setenv("PATH", folder_.c_str(), 1);
    }
    ~LookupTools() { setenv("PATH", previousPath_.c_str(), 1); }
    LookupTools(const LookupTools&) = delete;
    LookupTools& operator=(const LookupTools&) = delete;

    // With the link gone the shell cannot find the tool, which the cases expect to see reported
    // with exit status 127.
    void remove(const std::string& tool) const { std::filesystem::remove(folder_ + "/" + tool); }
    // A shell script in place of the tool; "$REAL" in it stands for the real tool.
    void replace(const std::string& tool, std::string script) const
    {
        const std::string real = realTool(tool);
        // Each pass searches from the start again, so every $REAL becomes the real tool's path;
        // the script then runs the real tool directly rather than finding itself on the narrowed
        // PATH.
        for (size_t at = script.find("$REAL"); at != std::string::npos; at = script.find("$REAL"))
            script.replace(at, 5, real);
        // The symlink is removed first, so the write below creates a new file instead of following
        // the link into the real tool.
        remove(tool);
        std::ofstream(folder_ + "/" + tool) << "#!/bin/sh\n" << script << "\n";
        // Mode 0755 lets the shell run the script from PATH; the #!/bin/sh line names the shell by
        // path, since PATH no longer holds it.
        chmod((folder_ + "/" + tool).c_str(), 0755);
    }

private:
    // Walks the saved PATH entries in order, skipping empty ones and the tools folder itself, and
    // returns the first executable match; throws when no entry has the tool, which ends the test
    // case.
    std::string realTool(const std::string& tool) const
    {
        std::istringstream folders(previousPath_);
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            if (!folder.empty() && folder != folder_ && access((folder + "/" + tool).c_str(), X_OK) == 0)
                return folder + "/" + tool;
        }
        throw std::runtime_error("no " + tool + " on PATH");
    }

    std::string folder_;
    std::string previousPath_;
};

const std::string kDeviceFolder = "/sys/devices/pci0000:00/0000:00:1c.0/0000:05:00.1";

// The one device every failure case starts from: it matches domain 0, bus 5, function 1 and both
// subsystem IDs, so with working tools the answer is 00ab00cd.
void writeLookupDevice(const HbaTestMachine& machine)
{
    writeDevice(machine, {"devices/pci0000:00/0000:00:1c.0/0000:05:00.1", "0xab\n", "0xcd\n", "0x1077\n", "0x015d\n"});
}


// The first command the look-up runs, the pipeline that finds the device folder; MACHINE is
// replaced by onMachine before comparing.
const std::string kFindCommand = "find MACHINE/sys -name subsystem_vendor | grep -i -e '0000:05:\\(\\w\\)*\\.1'";
// The second command counts the lines of the two subsystem files holding either ID; the third
// reads the vendor and device files of the same folder, as the last case shows.
const std::string kCountCommand = "cat MACHINE" + kDeviceFolder + "/subsystem_vendor MACHINE" + kDeviceFolder +
                                  "/subsystem_device | grep -i -E '1077|015d' | wc -l";

}  // namespace

// A command that could not run used to read as "not found": the adapter got
// "N/A", matched no catalogue entry and dropped out unseen. So did any command
// of a pipeline but the last, whatever ended it.
TEST(SysfsPciLookup, ACommandThatCannotRunIsAFailureNotAnAnswer)
{
    struct Case {
        const char* what;
        const char* tool;
        // Empty: the tool is taken away.
        std::string standIn;
        // The command that could not run, with the machine folder as MACHINE,
        // and how why begins (a shell that forks for the command adds its exit
        // status); no reason when the look-up ran.
        std::string command;
        std::string reason;
        // A failed look-up gives no IDs, so N/A is the default text.
        std::string text = "N/A";
    } cases[] = {
        {"find is killed", "find", "case \"$*\" in *subsystem_vendor*) kill -KILL $$ ;; esac\nexec $REAL \"$@\"",
         kFindCommand, "killed by signal 9, in \"find MACHINE/sys -name subsystem_vendor\""},
        {"the count's cat crashes", "cat", "kill -SEGV $$", kCountCommand,
         "killed by signal 11, in \"cat MACHINE" + kDeviceFolder + "/subsystem_vendor"},
        {"the count's grep is killed", "grep", "case \"$*\" in *-E*) kill -KILL $$ ;; esac\nexec $REAL \"$@\"",
         kCountCommand, "killed by signal 9, in \"grep -i -E '1077|015d'\""},
        {"cat is missing", "cat", "", kCountCommand,
         "the shell could not find it (exit status 127), in \"cat MACHINE" + kDeviceFolder},
        // The folder found is no answer when find was killed: the list may be cut short.
        {"find is killed after its answer", "find", "$REAL \"$@\"\nkill -KILL $$", kFindCommand,
         "killed by signal 9, in \"find MACHINE/sys -name subsystem_vendor\""},
        // Once the look-up has its folder it stops reading; what find and grep
        // still write then ends them by SIGPIPE, which is no failure.
        {"find goes on after the answer", "find",
         "$REAL \"$@\"\nwhile :; do echo " + kDeviceFolder + "/subsystem_vendor; done", kFindCommand, "",
         "00ab00cd"},
        {"grep is missing", "grep", "", kFindCommand, "the shell could not find it (exit status 127)"},
        {"the count is killed", "wc", "kill -KILL $$", kCountCommand, "killed by signal 9"},
        {"reading the IDs is killed", "cat",
         "case \"$1\" in */vendor) kill -TERM $$ ;; esac\nexec $REAL \"$@\"",
         "cat MACHINE" + kDeviceFolder + "/vendor MACHINE" + kDeviceFolder + "/device", "killed by signal 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        writeLookupDevice(machine);
        const LookupTools tools(machine);
        // Replaces every MACHINE with machine.hostPath(""), the prefix under which this machine's
        // files sit on the host.
        const auto onMachine = [&](std::string text) {
            for (size_t at = text.find("MACHINE"); at != std::string::npos; at = text.find("MACHINE"))
                text.replace(at, 7, machine.hostPath(""));
            return text;
        };
        // Scripts that test "$*" or "$1" kill their own shell ($$) only for the call under test
        // and exec the real tool otherwise, so one command of one pipeline dies by a chosen signal
        // while the rest run normally.
        if (c.standIn.empty())
            tools.remove(c.tool);
        else
            tools.replace(c.tool, onMachine(c.standIn));

        const PciVendorDeviceLookup lookup = findPciVendorDevice(0, 5, 1, 0x1077, 0x015d);

        EXPECT_EQ(lookup.text, c.text);
        // Cases without a reason ran to an answer, including the one where SIGPIPE ends find after
        // its folder was read; the streamed reason is evaluated only when failure holds a value.
        if (c.reason.empty()) {
            EXPECT_FALSE(lookup.failure) << lookup.failure->reason;
            continue;
        }
        // Without this stop the lines below would dereference an empty failure.
        if (!lookup.failure) {
            ADD_FAILURE() << "counted as run";
            continue;
        }
        EXPECT_EQ(lookup.failure->command, onMachine(c.command));
        const std::string reason = onMachine(c.reason);
        EXPECT_EQ(lookup.failure->reason.substr(0, reason.size()), reason);
    }

    // The same tools, all there, find the device.
    HbaTestMachine machine;
    // Same device and same linked tools with nothing replaced, so the failures above come from the
    // replaced scripts and not from narrowing PATH.
    writeLookupDevice(machine);
    const LookupTools tools(machine);
    const PciVendorDeviceLookup lookup = findPciVendorDevice(0, 5, 1, 0x1077, 0x015d);
    EXPECT_EQ(lookup.text, "00ab00cd");
    EXPECT_FALSE(lookup.failure);
}

TEST(FcHbaAdapterList, WithoutLibrariesTheListStaysEmpty)
{
    HbaTestMachine machine;
    FcHbaAdapterList list;
    // Without a configured library discover returns 1 and appends nothing.
    EXPECT_EQ(list.discover(), 1);
    EXPECT_TRUE(list.records.empty());
}

// Libraries are read in hba.conf order and each library's adapters in their own order: two records
// from the first library, then two from the second.
TEST(FcHbaAdapterList, TwoLibrariesGiveRecordsInLibraryThenAdapterOrder)
{
    HbaTestMachine machine;
    simhba::Library tessolan;
    tessolan.label = "tessolan";
    for (int i = 0; i < 2; ++i) {
        // subsystem 0x001c00ab becomes pciSubsystem 00ab001c, low half first; pci 0 5 i points the
        // look-up at 0000:05:00.i; OptionROMVersion loses its trailing spaces and HardwareVersion
        // "  hw  " becomes " hw".
        simhba::Adapter adapter{"Tessolan QOR8 " + std::to_string(i), simhba::wwnText(0x2000000000000010ULL + i),
                                {"subsystem 0x001c00ab", "pci 0 5 " + std::to_string(i),
                                 "DriverVersion drv" + std::to_string(i),
                                 "OptionROMVersion 2.10a" + std::to_string(i) + "  ",
                                 "FirmwareVersion fw" + std::to_string(i), "Model QOR8",
                                 "HardwareVersion  hw  "},
                                {{simhba::wwnText(0x2100000000000010ULL + i), {}}}};
        tessolan.adapters.push_back(adapter);
    }
    simhba::Library emulex;
    emulex.label = "emulex";
    emulex.adapters = {{"Emulex LPe 0", simhba::wwnText(0x1000000000000020ULL),
                        {"VendorSpecificID 0x12345678", "Model LPe"}, {}},
                       {"Emulex LPe 1", simhba::wwnText(0x1000000000000021ULL),
                        {"attributes-status 1"}, {}}};
    // The copy has only subsystem and PCI lines and is installed under /lib/cim but not listed in
    // hba.conf; the third record's pciSubsystem 10dff100 (from 0xf10010df) comes from it, while
    // its model LPe can only come from the listed library.
    simhba::Library emulexVendor = emulex;
    emulexVendor.label = "emulex-vendor";
    emulexVendor.adapters[0].lines = {"subsystem 0xf10010df", "pci 0 8 0"};
    machine.installLibrary("/lib/cim/libemsdm.so", emulexVendor);
    machine.writeHbaConf("tessolan " + machine.installLibrary("/usr/lib/qorhbaapi.so", tessolan) +
                         "\nemulex " + machine.installLibrary("/usr/lib64/libsim.so", emulex) + "\n");
    // Each folder's subsystem files repeat its adapter's subsystem IDs, so every look-up for an
    // adapter with PCI lines finds its folder.
    writeDevice(machine, {"devices/pci0000:00/0000:05:00.0", "0x1d1a\n", "0x0100\n", "0x00ab\n", "0x001c\n"});
    writeDevice(machine, {"devices/pci0000:00/0000:05:00.1", "0x1d1a\n", "0x0101\n", "0x00ab\n", "0x001c\n"});
    writeDevice(machine, {"devices/pci0000:00/0000:08:00.0", "0x10df\n", "0xf100\n", "0x10df\n", "0xf100\n"});

    FcHbaAdapterList list;
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.discover(), 1);
    // Exactly one line is printed; the only adapter set to fail is the second library's second
    // one, whose record keeps zero WWNs, N/A, 00000000 and Undefined texts.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MRA get returned failed status!\n");
    ASSERT_EQ(list.records.size(), 4u);

    struct Expected {
        const char* nodeWWN;
        const char* portWWN;
        const char* pciVendorDevice;
        const char* pciSubsystem;
        const char* driverVersion;
        const char* firmwareVersion;
        const char* optionROMVersion;
        const char* model;
        const char* hardwareVersion;
    } expected[] = {
        {"20:00:00:00:00:00:00:10", "21:00:00:00:00:00:00:10", "1d1a0100", "00ab001c", "drv0", "fw0",
         "2.10a0", "QOR8", " hw"},
        {"20:00:00:00:00:00:00:11", "21:00:00:00:00:00:00:11", "1d1a0101", "00ab001c", "drv1", "fw1",
         "2.10a1", "QOR8", " hw"},
        {"10:00:00:00:00:00:00:20", "00:00:00:00:00:00:00:00", "10dff100", "10dff100", "", "", "",
         "LPe", ""},
        {"00:00:00:00:00:00:00:00", "00:00:00:00:00:00:00:00", "N/A", "00000000", "Undefined",
         "Undefined", "Undefined", "Undefined", "Undefined"},
    };
    // An adapter read without a field gives an empty text, as in the third record; one whose read
    // failed keeps Undefined.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const FcHbaAdapterInfo& record = *list.records[i];
        const Expected& e = expected[i];
        EXPECT_STREQ(record.nodeWWN, e.nodeWWN);
        EXPECT_STREQ(record.portWWN, e.portWWN);
        EXPECT_STREQ(record.pciVendorDevice, e.pciVendorDevice);
        EXPECT_STREQ(record.pciSubsystem, e.pciSubsystem);
        EXPECT_STREQ(record.driverVersion, e.driverVersion);
        EXPECT_STREQ(record.firmwareVersion, e.firmwareVersion);
        EXPECT_STREQ(record.optionROMVersion, e.optionROMVersion);
        EXPECT_STREQ(record.model, e.model);
        EXPECT_STREQ(record.hardwareVersion, e.hardwareVersion);
        EXPECT_TRUE(allZero(record.reserved));
    }

    // Every look-up ran, so no command failure is recorded even though one adapter's attributes
    // failed.
    EXPECT_FALSE(list.commandFailure);

    // Discovery appends; the earlier records stay.
    FcHbaAdapterInfo* first = list.records[0];
    // A second pass over the same machine adds four more records; the first pointer is unchanged,
    // so earlier records are neither rebuilt nor reordered.
    list.discover();
    EXPECT_EQ(list.records.size(), 8u);
    EXPECT_EQ(list.records[0], first);
}

// The walk stops at the first adapter whose look-up could not run: no record
// for it or the adapters after it, whose "N/A" would be no answer either.
TEST(FcHbaAdapterList, ALookUpThatCannotRunEndsDiscoveryWithZero)
{
    HbaTestMachine machine;
    simhba::Library library;
    library.label = "tessolan";
    // Three adapters on buses 5, 6 and 7, each with a matching sysfs folder; the replaced cat dies
    // only on the vendor file of bus 6's folder.
    for (int i = 0; i < 3; ++i) {
        const std::string bus = std::to_string(5 + i);
        library.adapters.push_back({"Tessolan QOR8 " + std::to_string(i), simhba::wwnText(0x2000000000000010ULL + i),
                                    {"subsystem 0x015d1077", "pci 0 " + bus + " 0"},
                                    {{simhba::wwnText(0x2100000000000010ULL + i), {}}}});
        // "0" + bus gives 05, 06 and 07, which fits only while bus stays a single digit.
        writeDevice(machine, {"devices/pci0000:00/0000:0" + bus + ":00.0", "0x1d1a\n", "0x0100\n", "0x1077\n",
                              "0x015d\n"});
    }
    machine.writeHbaConf("tessolan " + machine.installLibrary("/usr/lib/qorhbaapi.so", library) + "\n");
    const LookupTools tools(machine);
    // Reading the second adapter's IDs is killed.
    tools.replace("cat", "case \"$1\" in */0000:06:00.0/vendor) kill -KILL $$ ;; esac\nexec $REAL \"$@\"");

    FcHbaAdapterList list;
    // 0 marks the run as failed, not empty: one record for bus 5, and commandFailure names the
    // third command for bus 6 with its signal.
    EXPECT_EQ(list.discover(), 0);

    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_STREQ(list.records[0]->pciVendorDevice, "1d1a0100");
    ASSERT_TRUE(list.commandFailure);
    const std::string folder = machine.hostPath("/sys/devices/pci0000:00/0000:06:00.0");
    EXPECT_EQ(list.commandFailure->command, "cat " + folder + "/vendor " + folder + "/device");
    EXPECT_EQ(list.commandFailure->reason.rfind("killed by signal 9", 0), 0u) << list.commandFailure->reason;
}
