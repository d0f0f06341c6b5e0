// The real fwcomponent on a simulated machine with stand-in HBA API libraries,
// a vendor library loaded directly and a fixture /sys.
#include "ComponentTexts.h"
#include "SimCase.h"
#include "SimHbaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTrace = "/var/tmp/hba.trace";
using testing_support::kLoaded;

void install(sim::SimCase& machine, const std::string& path, simhba::Library library)
{
    library.trace = kTrace;
    machine.copyFile(simhba::libraryFile(), path);
    machine.writeFile(path + ".fixture", simhba::fixtureText(library));
}

// Returns the lines of text that contain word anywhere, in their original order. A trailing space
// in word keeps out lines where a longer name merely starts with it.
std::vector<std::string> linesWith(const std::string& text, const std::string& word)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(word) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

}  // namespace

TEST(FwcomponentDiscovery, TwoLibrariesWithSeveralAdaptersAreAllFound)
{
    sim::SimCase machine("hba-discovery");
    machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());

    // Three Tessolan adapters, each with one port. i shifts the node and port WWNs and the PCI
    // device number 5 + i, which the sysfs entries written below match.
    simhba::Library tessolan;
    tessolan.label = "tessolan";
    for (int i = 0; i < 3; ++i) {
        tessolan.adapters.push_back(
            {"Tessolan QF2100 " + std::to_string(i), simhba::wwnText(0x2000001D2F000000ULL + i),
             {"subsystem 0x01011d2f", "pci 0 " + std::to_string(5 + i) + " 0", "Model QF2100",
              "OptionROMVersion 3.2.1.0  "},
             {{simhba::wwnText(0x2100001D2F000000ULL + i), {}}}});
    }
    // Only the third adapter's port fails its statistics read, which the expected console output
    // shows as a single failure message.
    tessolan.adapters[2].ports[0].lines.push_back("statistics-status 1");
    simhba::Library emulex;
    emulex.label = "emulex";
    emulex.adapters = {{"Emulex LPe 0", simhba::wwnText(0x10000000C9000001ULL), {}, {}},
                       {"Emulex LPe 1", simhba::wwnText(0x10000000C9000002ULL), {}, {}}};
    // The vendor copy reports the same two Emulex adapters under its own label, so trace lines
    // tell which library answered. It is not listed in hba.conf.
    simhba::Library emulexVendor = emulex;
    emulexVendor.label = "emsdm";
    install(machine, "/usr/lib/qorhbaapi.so", tessolan);
    install(machine, "/usr/lib64/libsimhba.so", emulex);
    install(machine, "/lib/cim/libemsdm.so", emulexVendor);
    // A comment line, one TAB separator and one space separator all pass through the configuration
    // parser here.
    machine.writeFile("/etc/hba.conf",
                      "# HBA API libraries\ntessolan\t/usr/lib/qorhbaapi.so\nemulex /usr/lib64/libsimhba.so\n");
    for (int i = 0; i < 3; ++i) {
        // PCI ids for the Tessolan devices at 0000:05:00.0, 0000:06:00.0 and 0000:07:00.0,
        // matching the "pci 0 N 0" lines of the three adapters.
        sim::writePciIds(machine, "/sys/devices/pci0000:00/0000:00:02.0/0000:0" + std::to_string(5 + i) + ":00.0",
                         "0x1d2f", "0x2100", "0x1d2f", "0x0101");
    }

    const sim::RunResult run = machine.run({sim::fwcomponentBinary(), "/d", "report.xml"});

    const std::string log = kLoaded + "Generating self-discovery XML...done.\n";
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(machine.componentLog(), log);
    // The adapter whose statistics could not be read is reported on the console only.
    EXPECT_EQ(run.out, kLoaded +
                           "MRA get returned failed status!\n"
                           "Generating self-discovery XML...done.\n");
    EXPECT_NE(machine.readFile("pkg/report.xml").find("<vexl_rom_discovery"), std::string::npos);

    const std::string trace = machine.readFile(kTrace);
    // Adapter handles count up from 0x100 within each library, and each registered library is
    // asked once for each of its adapters.
    EXPECT_EQ(linesWith(trace, "HBA_GetAdapterAttributes "),
              (std::vector<std::string>{"tessolan HBA_GetAdapterAttributes 0x100",
                                        "tessolan HBA_GetAdapterAttributes 0x101",
                                        "tessolan HBA_GetAdapterAttributes 0x102",
                                        "emulex HBA_GetAdapterAttributes 0x100",
                                        "emulex HBA_GetAdapterAttributes 0x101"}));
    // Tessolan adapters answer through their registered library, Emulex ones
    // through the vendor library opened directly between unload and reload.
    EXPECT_EQ(linesWith(trace, "KIVFC_GetAdapterAttributes2"),
              (std::vector<std::string>{"tessolan KIVFC_GetAdapterAttributes2 0x100",
                                        "tessolan KIVFC_GetAdapterAttributes2 0x101",
                                        "tessolan KIVFC_GetAdapterAttributes2 0x102",
                                        "emsdm KIVFC_GetAdapterAttributes2 0x100",
                                        "emsdm KIVFC_GetAdapterAttributes2 0x100",
                                        "emsdm KIVFC_GetAdapterAttributes2 0x101"}));
    // These are counts, not positions: during the one run the Emulex library registers three times
    // and the vendor library is unloaded twice.
    EXPECT_EQ(linesWith(trace, "emulex HBA_RegisterLibrary").size(), 3u);
    EXPECT_EQ(linesWith(trace, "emsdm unloaded").size(), 2u);
}

TEST(FwcomponentDiscovery, NoAdapterGivesTheWarningAnd7)
{
    struct Case {
        const char* what;
        std::string conf;
    } cases[] = {
        {"a library without adapters", "sim /usr/lib/libsimhba.so\n"},
        {"a library that does not load", "gone /usr/lib/libgone.so\n"},
        {"an empty hba.conf", ""},
    };
    // Each case runs on a fresh machine. The same adapterless library is installed every time, but
    // only the first configuration names it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimCase machine("hba-none");
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
        install(machine, "/usr/lib/libsimhba.so", simhba::Library{});
        machine.writeFile("/etc/hba.conf", c.conf);
        const sim::RunResult run = machine.run({sim::fwcomponentBinary(), "/d", "report.xml"});
        // The console and the component log must both hold exactly the load banner and the
        // no-adapters warning, and no report file may be written.
        const std::string expected = kLoaded + testing_support::kNoAdaptersWarning;
        EXPECT_EQ(run.status, 7);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(machine.componentLog(), expected);
        EXPECT_FALSE(machine.exists("pkg/report.xml"));
    }
}
