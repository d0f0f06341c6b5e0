// The QLogic and Emulex handlers end to end: vendor_driver runs each as
// fwcomponent's main runs the Tessolan one, on the simulated machine with the
// stand-in HBA library and the stand-in flash tools.
#include "ComponentTexts.h"
#include "FlashTools.h"
#include "SimCase.h"
#include "SimHbaFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::kLoaded;
using testing_support::ReportDeviceXml;
using testing_support::ReportItemXml;
using testing_support::ReportXml;

// The kit handler's executing line is expected to end with this suffix. It appends stdout, stderr
// and descriptor 3 to the component log.
const std::string kRedirections =
    " 1>> /var/kiv/Component.log 2>> /var/kiv/Component.log 3>> /var/kiv/Component.log";
const std::string kToolOutput = simflash::kToolOutput;

// Builds one <device> element of reference.xml. An empty firmware or bios value is how a catalogue
// leaves out the matching item for that device.
std::string CatalogueEntry(const std::string& id, const std::string& model, const std::string& firmware,
                           const std::string& bios, const std::string& duration)
{
    return "    <device>\n"
           "      <type value=\"FC HBA\"/>\n"
           "      <device_id value=\"" + id + "\"/>\n"
           "      <model value=\"" + model + "\"/>\n"
           "      <firmware value=\"" + firmware + "\"/>\n"
           "      <bios value=\"" + bios + "\"/>\n"
           "      <duration value=\"" + duration + "\"/>\n"
           "    </device>\n";
}

// Wraps the device elements in the root and devices elements that the handlers read as the
// catalogue.
std::string Catalogue(const std::string& entries)
{
    return "<?xml version=\"1.0\"?>\n<bralto_fchba_reference>\n  <devices>\n" + entries +
           "  </devices>\n</bralto_fchba_reference>\n";
}

// Builds the argv for machine.run: the vendor_driver binary, then the vendor name, then the test's
// switches.
std::vector<std::string> Driver(const std::string& vendor, std::vector<std::string> switches)
{
    switches.insert(switches.begin(), {VENDOR_DRIVER, vendor});
    return switches;
}

// Two QLogic adapters behind the vendor's own HBA API library, and a third
// whose PCI device cannot be found in sysfs (its key is the subsystem pair only).
void InstallQLogicMachine(sim::SimCase& machine, const char* firstRom)
{
    // The firmware value is left empty in both entries, so every device in the report carries only
    // a "Boot BIOS ROM" item.
    machine.writeFile("pkg/reference.xml",
                      Catalogue(CatalogueEntry("1077.2532.1077.015D", "QLE2562", "", "2.10", "300") +
                                CatalogueEntry("1077.2031.1077.0241", "QLE2672", "", "3.28", "400")));
    simhba::Library library;
    library.label = "qlsdm";
    // Each adapter has a name, a node WWN, attribute lines and one port. The first adapter's
    // option ROM text comes from the caller: "v.2.02 (x86)" is expected in the report as 2.02. The
    // third adapter shares the first one's subsystem pair.
    library.adapters = {
        {"qlogic QLE2562 0", simhba::wwnText(0x2000001B32000001ULL),
         {"subsystem 0x015d1077", "pci 0 5 0", std::string("OptionROMVersion ") + firstRom},
         {{simhba::wwnText(0x2100001B32000001ULL), {}}}},
        {"qlogic QLE2672 1", simhba::wwnText(0x2000001B32000002ULL),
         {"subsystem 0x02411077", "pci 0 6 0", "OptionROMVersion 3.28"},
         {{simhba::wwnText(0x2100001B32000002ULL), {}}}},
        {"qlogic QLE2562 2", simhba::wwnText(0x2000001B32000003ULL),
         {"subsystem 0x015d1077", "pci 0 7 0", "OptionROMVersion 2.10"},
         {{simhba::wwnText(0x2100001B32000003ULL), {}}}},
    };
    machine.copyFile(simhba::libraryFile(), "/usr/lib/libqlsdm.so");
    machine.writeFile("/usr/lib/libqlsdm.so.fixture", simhba::fixtureText(library));
    machine.writeFile("/etc/hba.conf", "qlogic /usr/lib/libqlsdm.so\n");
    const struct {
        const char* folder;
        const char* device;
        const char* subsystemDevice;
    } devices[] = {{"0000:05:00.0", "0x2532", "0x015d"}, {"0000:06:00.0", "0x2031", "0x0241"}};
    for (const auto& d : devices) {
        sim::writePciIds(machine, std::string("/sys/devices/pci0000:00/0000:00:02.0/") + d.folder, "0x1077",
                         d.device, "0x1077", d.subsystemDevice);
    }
    // The tool is copied without execute bits, so a flash run has to make it runnable.
    machine.copyFile(simflash::toolScript(), "pkg/vexlqlafwupdate", 0644);
}

}  // namespace

TEST(QLogicEndToEnd, DiscoveryReportCarriesTheCatalogueIdsAndNormalisedVersions)
{
    sim::SimCase machine("qlogic-report");
    InstallQLogicMachine(machine, "v.2.02 (x86)");

    const sim::RunResult run = machine.run(Driver("qlogic", {"/d", "report.xml"}));

    const std::string log = kLoaded + "Generating self-discovery XML...done.\n";
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, log);
    EXPECT_EQ(machine.componentLog(), log);
    EXPECT_EQ(machine.readFile("pkg/report.xml"),
              ReportXml("FC HBA",
                        ReportDeviceXml("1077.2532.1077.015D", "QLE2562",
                                        ReportItemXml("Boot BIOS ROM", "2.10", "2.02", "upgrade", "300", "no")) +
                            ReportDeviceXml("1077.2031.1077.0241", "QLE2672",
                                            ReportItemXml("Boot BIOS ROM", "3.28", "3.28", "rewrite", "400", "no")) +
                            ReportDeviceXml("1077.2532.1077.015D", "QLE2562",
                                            ReportItemXml("Boot BIOS ROM", "2.10", "2.10", "rewrite", "300", "no"))));
    EXPECT_FALSE(machine.exists(simflash::kCallRecord));
}

TEST(QLogicEndToEnd, FlashRunsTheToolAndMapsItsStatus)
{
    const struct {
        const char* name;
        const char* firstRom;
        std::vector<std::string> switches;
        int toolStatus;
        std::string toolCall;
        std::string after;
        int status;
    } cases[] = {
        {"upgrade", "v.2.02 (x86)", {}, 0, "./vexlqlafwupdate", "Flash Engine exit code: 0\n", 1},
        {"silent and forced", "2.10", {"/s", "/f"}, 1, "./vexlqlafwupdate [/s] [/f]",
         "Flash Engine exit code: 1\n", 3},
        {"tool failure", "1.00", {"-g"}, 14, "./vexlqlafwupdate [/f]", "Flash Engine exit code: 14\n", 7},
        {"passed through", "1.00", {}, 11, "./vexlqlafwupdate", "Flash Engine exit code: 11\n", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimCase machine(std::string("qlogic-flash"));
        InstallQLogicMachine(machine, c.firstRom);

        const sim::RunResult run =
            machine.run(Driver("qlogic", c.switches), {"SIMFLASH_STATUS=" + std::to_string(c.toolStatus)});

        // Any switch other than /s is expected to reach the tool as /f, so "-g" becomes " /f" in
        // the command line.
        std::string command = "./vexlqlafwupdate";
        for (const std::string& word : c.switches)
            command += word == "/s" ? " /s" : " /f";
        // The console and the log share these head lines. Only the log also holds the tool's
        // output between them and the end lines.
        const std::string before = kLoaded + "Performing flash -- DO NOT INTERRUPT!\n" +
                                   "Executing flash engine: " + command + "\n";
        const std::string end = c.after + "Flash complete [" + std::to_string(c.status) + "]\n";
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(machine.componentLog(), before + kToolOutput + end);
        // A run whose first switch is /s is expected to print nothing on stdout.
        EXPECT_EQ(run.out, c.switches.size() > 0 && c.switches[0] == "/s" ? "" : before + end);
        EXPECT_EQ(machine.readFile(simflash::kCallRecord), c.toolCall + "\n");
    }
}

namespace {

// This is the folder the archive unpacks to, and its version matches the archive's name.
const char kKitFolder[] = "elxflashStandalone-10.2.370.15";
const char kKitArchive[] = "pkg/elxflashStandalone-10.2.370.15.zip";

void InstallEmulexMachine(sim::SimCase& machine)
{
    // An empty bios value: the OCe adapter gets its firmware item alone.
    machine.writeFile("pkg/reference.xml",
                      Catalogue(CatalogueEntry("10df.f100.10df.f100", "LPe12002", "2.01a12", "5.03a0", "600") +
                                CatalogueEntry("10df.0720.10df.e72a", "OCe14102", "10.2.370.15", "", "900")));
    // The kit's script prints this inventory. Models carry suffixes (LPe12002-M8) and versions
    // carry letter prefixes (US2.01a11, UU5.03a0), but the report expects the catalogue's model
    // and the bare versions 2.01a11 and 5.03a0. The third listed adapter has no catalogue entry
    // and is left out.
    simflash::writeEmulexKit(machine.hostPath(kKitArchive), kKitFolder,
                             "Emulex elxflash standalone, version 10.2.370.15\n"
                             "HBA listing:\n" +
                                 simflash::inventoryLine("LPe12002-M8", "F100", "10DF", "F100", "10DF",
                                                         "US2.01a11", "UU5.03a0") +
                                 simflash::inventoryLine("OCe14102-UM", "0720", "10df", "e72a", "10df",
                                                         "10.2.370.15", "10.2.370.14") +
                                 simflash::inventoryLine("LPe32002", "e300", "10df", "e300", "10df",
                                                         "12.0.193.14", "12.0.193.14"));
    // An HBA API library that would answer if asked: the Emulex handler never asks.
    simhba::Library library;
    library.label = "emsdm";
    library.trace = "/var/tmp/hba.trace";
    library.adapters = {{"Emulex LPe12002 0", simhba::wwnText(0x10000000C9000001ULL), {}, {}}};
    machine.copyFile(simhba::libraryFile(), "/usr/lib/libemsdm.so");
    machine.writeFile("/usr/lib/libemsdm.so.fixture", simhba::fixtureText(library));
    machine.writeFile("/etc/hba.conf", "emulex /usr/lib/libemsdm.so\n");
}

// Every kit-handler run is expected to log this line, loading and then unpacking the kit, before
// doing anything else.
const std::string kPrepared = kLoaded + "Preparing the Emulex Kit...done\n";

}  // namespace

// Discovery runs the kit script once with /q to read the inventory, which is the only entry in the
// call record. The report's type is empty, and the boot item's last field is empty rather than
// "no". Device keys keep the case that the inventory printed them in.
TEST(EmulexEndToEnd, DiscoveryReportComesFromTheKitsInventory)
{
    sim::SimCase machine("emulex-report");
    InstallEmulexMachine(machine);

    const sim::RunResult run = machine.run(Driver("emulex", {"/d", "report.xml"}));

    const std::string log = kPrepared + "Generating self-discovery XML...done.\n";
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, log);
    EXPECT_EQ(machine.componentLog(), log);
    EXPECT_EQ(machine.readFile("pkg/report.xml"),
              ReportXml("", ReportDeviceXml("10DF.F100.10DF.F100", "LPe12002",
                                            ReportItemXml("Firmware", "2.01a12", "2.01a11", "upgrade", "600", "no") +
                                                ReportItemXml("Boot BIOS ROM", "5.03a0", "5.03a0", "rewrite", "600",
                                                              "")) +
                                ReportDeviceXml("10df.0720.10df.e72a", "OCe14102",
                                                ReportItemXml("Firmware", "10.2.370.15", "10.2.370.15", "rewrite",
                                                              "900", "no"))));
    // The script is expected to be reached through the kit folder's lx subfolder.
    EXPECT_EQ(machine.readFile(simflash::kCallRecord),
              "./" + std::string(kKitFolder) + "/lx/elxflash.sh [/q]\n");
    EXPECT_FALSE(machine.exists("/var/tmp/hba.trace")) << "the FC HBA layer was used";
}

TEST(EmulexEndToEnd, FlashRunsTheScriptAndASecondRunInTheSameFolderWorks)
{
    sim::SimCase machine("emulex-flash");
    InstallEmulexMachine(machine);
    // After a script status of 12, the handler is expected to log this advice line following its
    // "No updates needed" line.
    const std::string advice =
        "For QW318LNK or ZT4400K CNAs, please use the \"Firmware image for offline update\" (DurIdevuvi ISO) "
        "tool available on http://support.kiv.com/drivers\n";
    const std::string script = "./" + std::string(kKitFolder) + "/lx/elxflash.sh";

    const sim::RunResult first = machine.run(Driver("emulex", {}), {"SIMFLASH_STATUS=12"});
    // The first run's log is saved so that only what the second run appends to it is compared
    // below.
    const std::string firstLog = machine.componentLog();
    const sim::RunResult second = machine.run(Driver("emulex", {"/s", "/f"}), {"SIMFLASH_STATUS=0"});

    // The executing line names the script by its folder pattern. It passes /update when no switch
    // is given and /f when forced, each after two spaces.
    const std::string firstHead = kPrepared + "Performing flash -- DO NOT INTERRUPT!\n" +
                                  "Executing flash engine: ./elxflashStandalone*/lx/elxflash.sh  /update" +
                                  kRedirections + "\n";
    const std::string firstEnd = "Flash Engine exit code: 12\n"
                                 "No updates needed.  Skipped any QW318LNK or ZT4400K CNAs.\n" +
                                 advice + "Flash complete [7]\n";
    EXPECT_EQ(first.status, 7);
    EXPECT_EQ(firstLog, firstHead + kToolOutput + firstEnd);
    // The script's output goes to the log only.
    EXPECT_EQ(first.out, firstHead + firstEnd);

    // The kit unpacks again over the first copy; the forced, silent run flashes.
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(machine.componentLog().substr(firstLog.size()),
              kPrepared + "Performing flash -- DO NOT INTERRUPT!\n" +
                  "Executing flash engine: ./elxflashStandalone*/lx/elxflash.sh  /f" + kRedirections + "\n" +
                  kToolOutput + "Flash Engine exit code: 0\nFlash complete [1]\n");
    // Each of the two runs calls the script twice: first with /q for the inventory, then with its
    // flash argument.
    EXPECT_EQ(machine.readFile(simflash::kCallRecord), script + " [/q]\n" + script + " [/update]\n" + script +
                                                           " [/q]\n" + script + " [/f]\n");
}

// A second archive, or an older kit folder beside the one the archive
// unpacks, used to run one kit's script with the other's path as its first
// argument, or the older kit; an archive without the script failed only as a
// script that could not run. An archive that unzip could not unpack, or whose
// folder the kit's pattern misses, left an older kit to run. A script that is
// a link out of the kit was made executable through the link and run; an
// encrypted archive, unpacked from a terminal, waited there for a password.
// No kit runs unless it is the only one, the archive's own, and inside it.
TEST(EmulexEndToEnd, OnlyASingleKitRuns)
{
    // A file elsewhere on the machine, not executable, that leaves a mark when run.
    const std::string outsideScript = "/var/tmp/outside/lx/elxflash.sh";
    // The outside script creates this file if it ever runs, so the file's existence would show
    // that code outside the kit ran.
    const std::string outsideRan = "/var/tmp/outside-ran";
    // Each set-up made here writes the non-executable outside script and then an archive whose
    // given member is a symbolic link to target.
    const auto linkedOut = [&](const std::string& member, const std::string& target) {
        return [=](sim::SimCase& machine) {
            machine.writeFile(outsideScript, "#!/bin/sh\ntouch " + outsideRan + "\n", 0644);
            simflash::writeEmulexKitWithLink(machine.hostPath(kKitArchive), kKitFolder, member, target);
        };
    };
    const auto scriptLinkedOut = linkedOut("lx/elxflash.sh", outsideScript);
    const auto encrypted = [](sim::SimCase& machine) {
        simflash::writeEncryptedEmulexKit(machine.hostPath(kKitArchive), kKitFolder, "secret");
    };
    // unzip warns about the bytes before the archive and ends with 1.
    const auto junkInFront = [](sim::SimCase& machine) {
        machine.writeFile(kKitArchive, "junk" + machine.readFile(kKitArchive));
    };
    // This archive unpacks under wrap/, where the kit pattern cannot reach it. An older kit's
    // script sits directly in pkg beside it.
    const auto wrappedBesideOldKit = [&](sim::SimCase& machine) {
        simflash::writeEmulexKit(machine.hostPath(kKitArchive), "wrap/elxflashStandalone-9.0", "");
        machine.copyFile(simflash::toolScript(), "pkg/elxflashStandalone-9.0/lx/elxflash.sh");
    };
    const std::string notInKit = "ERROR! : the Emulex kit script is not a regular file in its kit folder: ";
    const std::string scriptLinkFound = notInKit + kKitFolder + "/lx/elxflash.sh is a symbolic link\n";
    const std::string encryptedFound =
        "ERROR! : unzip could not unpack elxflashStandalone-10.2.370.15.zip (exit status 5)\n";
    // Puts a kit script in pkg/folder, as if an archive had already been unpacked there.
    const auto unpacked = [](const std::string& folder) {
        return [folder](sim::SimCase& machine) {
            machine.copyFile(simflash::toolScript(), "pkg/" + folder + "/lx/elxflash.sh");
        };
    };
    // Two archives and both of their unpacked folders are present at once.
    const auto twoArchives = [&](sim::SimCase& machine) {
        simflash::writeEmulexKit(machine.hostPath("pkg/elxflashStandalone-11.0.0.1.zip"),
                                 "elxflashStandalone-11.0.0.1", "");
        unpacked(kKitFolder)(machine);
        unpacked("elxflashStandalone-11.0.0.1")(machine);
    };
    // The archive's folder name lacks the "Standalone" part, so the kit script pattern finds
    // nothing from it.
    const auto noScript = [](sim::SimCase& machine) {
        simflash::writeEmulexKit(machine.hostPath(kKitArchive), "elxflash-10.2.370.15", "");
    };
    // unzip finds no archive in it and ends with 9.
    const std::string corruptArchive = "pkg/elxflashStandalone-11.0 it's $(touch pwned).zip";
    const auto corruptBesideOldKit = [&](sim::SimCase& machine) {
        machine.remove(kKitArchive);
        machine.writeFile(corruptArchive, "not a zip archive\n");
        unpacked("elxflashStandalone-9.0")(machine);
    };
    const auto missedFolderBesideOldKit = [&](sim::SimCase& machine) {
        noScript(machine);
        unpacked("elxflashStandalone-9.0")(machine);
    };
    const std::string twoArchivesFound = "ERROR! : more than one Emulex kit: elxflashStandalone*.zip matches "
                                         "elxflashStandalone-10.2.370.15.zip elxflashStandalone-11.0.0.1.zip\n";
    const std::string twoScriptsFound =
        "ERROR! : more than one Emulex kit: elxflashStandalone*/lx/elxflash.sh matches "
        "elxflashStandalone-10.2.370.15/lx/elxflash.sh elxflashStandalone-9.0/lx/elxflash.sh\n";
    const std::string corruptFound =
        "ERROR! : unzip could not unpack " + corruptArchive.substr(4) + " (exit status 9)\n";
    const std::string oldKitFound = "ERROR! : the only Emulex kit script, elxflashStandalone-9.0/lx/elxflash.sh, "
                                    "is not in elxflashStandalone-10.2.370.15.zip\n";
    const struct {
        const char* name;
        std::function<void(sim::SimCase&)> setUp;
        std::vector<std::string> switches;
        std::string error;
        // Run with a controlling terminal that nobody types on.
        bool onTerminal = false;
    } cases[] = {
        {"two archives", twoArchives, {}, twoArchivesFound},
        {"two archives, report", twoArchives, {"/d", "report.xml"}, twoArchivesFound},
        {"an old kit folder", unpacked("elxflashStandalone-9.0"), {}, twoScriptsFound},
        {"an old kit folder, report", unpacked("elxflashStandalone-9.0"), {"/d", "report.xml"}, twoScriptsFound},
        {"an archive without the script", noScript, {},
         "ERROR! : no Emulex kit: nothing matches elxflashStandalone*/lx/elxflash.sh\n"},
        {"an archive unzip cannot unpack, beside an old kit", corruptBesideOldKit, {}, corruptFound},
        {"an archive unzip cannot unpack, beside an old kit, report", corruptBesideOldKit, {"/d", "report.xml"},
         corruptFound},
        {"an archive whose folder the pattern misses, beside an old kit", missedFolderBesideOldKit, {},
         oldKitFound},
        {"an archive whose folder the pattern misses, beside an old kit, report", missedFolderBesideOldKit,
         {"/d", "report.xml"}, oldKitFound},
        {"a script that links out of the kit", scriptLinkedOut, {}, scriptLinkFound},
        {"a script that links out of the kit, report", scriptLinkedOut, {"/d", "report.xml"}, scriptLinkFound},
        {"an lx folder that links out of the kit", linkedOut("lx", "/var/tmp/outside/lx"), {},
         notInKit + kKitFolder + "/lx is a symbolic link\n"},
        {"an encrypted archive", encrypted, {}, encryptedFound},
        {"an encrypted archive, on a terminal", encrypted, {}, encryptedFound, true},
        {"an encrypted archive, on a terminal, report", encrypted, {"/d", "report.xml"}, encryptedFound, true},
        {"an archive unzip only warns about", junkInFront, {},
         "ERROR! : unzip could not unpack elxflashStandalone-10.2.370.15.zip (exit status 1)\n"},
        {"an archive whose kit lies in a wrapper folder, beside an old kit", wrappedBesideOldKit, {},
         "ERROR! : the only Emulex kit script, elxflashStandalone-9.0/lx/elxflash.sh, "
         "is not in elxflashStandalone-10.2.370.15.zip\n"},
    };
    // Each case starts from a fresh machine with the working kit and then applies its own set-up
    // over it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimCase machine("emulex-kits");
        InstallEmulexMachine(machine);
        c.setUp(machine);

        // An encrypted archive unpacked with a controlling terminal must still fail with unzip's
        // status 5 rather than wait for a password.
        const sim::RunResult run = c.onTerminal ? machine.runOnTerminal(Driver("emulex", c.switches))
                                                : machine.run(Driver("emulex", c.switches));

        // Every case is expected to fail the kit preparation with status 7, and to put the same
        // text on the console and in the log.
        const std::string log = kLoaded + "Preparing the Emulex Kit...FAILED!\n" + c.error;
        EXPECT_EQ(run.status, 7);
        EXPECT_EQ(machine.componentLog(), log);
        EXPECT_EQ(run.out, log);
        EXPECT_FALSE(machine.exists("pkg/report.xml"));
        EXPECT_FALSE(machine.exists(simflash::kCallRecord)) << "a kit's script ran";
        EXPECT_FALSE(machine.exists("pkg/pwned")) << "an archive's name was run as a command";
        EXPECT_FALSE(machine.exists(outsideRan)) << "a file outside the kit ran";
        // The outside script exists only in the link cases. Its mode must still be 0644, showing
        // it was never made executable through the link.
        if (machine.exists(outsideScript)) {
            struct stat status {};
            ASSERT_EQ(stat(machine.hostPath(outsideScript).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0644u) << "a file outside the kit was made executable";
        }
    }
}
