// The main road on the simulated machine: the real fwcomponent discovers two
// Tessolan adapters through the stand-in HBA API library and /sys, matches
// them against the package's catalogue, and reports or flashes.
#include "SimCase.h"
#include "SimHbaFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(COMPONENT_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct TessolanAdapter {
    std::string device;
    std::string subsystemDevice;
    std::string optionRom;
};

// Adapter i sits on PCI bus 5 + i; the catalogue knows both kinds (boot code 3.2.1.0).
const TessolanAdapter kQF2100{"0x2100", "0x0101", ""};
const TessolanAdapter kQF2200{"0x2200", "0x0102", ""};

void InstallAdapters(sim::SimCase& machine, const std::vector<TessolanAdapter>& adapters)
{
    simhba::Library library;
    library.label = "tessolan";
    for (size_t i = 0; i < adapters.size(); ++i) {
        const std::string bus = std::to_string(5 + i);
        library.adapters.push_back({"Tessolan adapter " + std::to_string(i),
                                    simhba::wwnText(0x2000001D2F000000ULL + i),
                                    // The subsystem-ID word: vendor in the low 16 bits, device in the high.
                                    {"subsystem " + adapters[i].subsystemDevice + "1d2f", "pci 0 " + bus + " 0",
                                     "OptionROMVersion " + adapters[i].optionRom},
                                    {{simhba::wwnText(0x2100001D2F000000ULL + i), {}}}});
        const std::string folder = "/sys/devices/pci0000:00/0000:00:02.0/0000:0" + bus + ":00.0";
        machine.writeFile(folder + "/vendor", "0x1d2f\n");
        machine.writeFile(folder + "/device", adapters[i].device + "\n");
        machine.writeFile(folder + "/subsystem_vendor", "0x1d2f\n");
        machine.writeFile(folder + "/subsystem_device", adapters[i].subsystemDevice + "\n");
    }
    machine.copyFile(simhba::libraryFile(), "/usr/lib/qorhbaapi.so");
    machine.writeFile("/usr/lib/qorhbaapi.so.fixture", simhba::fixtureText(library));
    machine.writeFile("/etc/hba.conf", "tessolan /usr/lib/qorhbaapi.so\n");
}

TessolanAdapter WithRom(TessolanAdapter adapter, const char* optionRom)
{
    adapter.optionRom = optionRom;
    return adapter;
}

const std::string kDiscovered =
    "---------------------------------------------------\n"
    "Loading references...done.\n"
    "Performing discovery...\n";
const std::string kNoOperation = "NOTICE : No operation was done.\n";

std::string Report(const std::string& devices)
{
    return "<?xml version=\"1.0\"?>\n"
           "<vexl_rom_discovery version=\"2.0.0.0\">\n"
           "  <type value=\"FC HBA\"/>\n"
           "  <alt_name value=\"\"/>\n"
           "  <version value=\"\"/>\n"
           "  <takes_effect value=\"\"/>\n"
           "  <devices>\n" +
           devices +
           "  </devices>\n"
           "</vexl_rom_discovery>\n";
}

std::string ReportDevice(const std::string& key, const std::string& model, const std::string& installed,
                         const std::string& action, const std::string& duration)
{
    return "    <device>\n"
           "      <device_id value=\"" + key + "\"/>\n"
           "      <product_id value=\"" + model + "\"/>\n"
           "      <busnumber value=\"\"/>\n"
           "      <funcnumber value=\"\"/>\n"
           "      <fw_item>\n"
           "        <type value=\"Boot BIOS ROM\"/>\n"
           "        <firmware_id value=\"\"/>\n"
           "        <version value=\"3.2.1.0\"/>\n"
           "        <active_version value=\"" + installed + "\"/>\n"
           "        <action value=\"" + action + "\"/>\n"
           "        <duration value=\"" + duration + "\"/>\n"
           "        <message value=\"\"/>\n"
           "        <shared value=\"no\"/>\n"
           "      </fw_item>\n"
           "    </device>\n";
}

struct MainRoadCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<TessolanAdapter> adapters;
    std::string log;
    int status;
    // The report expected at pkg/report.xml; none when empty.
    std::string report;
};

const MainRoadCase kCases[] = {
    {"ReportListsBothAdaptersWithTheirActions",
     {"/d", "report.xml"},
     {WithRom(kQF2100, "3.2.0.0"), WithRom(kQF2200, "BIOS 3.2.1.0 (build 12)")},
     kDiscovered + "Generating self-discovery XML...done.\n",
     3,
     Report(ReportDevice("1d2f.2100.1d2f.0101", "Tessolan QF2100 Single Port 16Gb FC HBA", "3.2.0.0",
                         "upgrade", "120") +
            ReportDevice("1d2f.2200.1d2f.0102", "Tessolan QF2200 Dual Port 16Gb FC HBA", "3.2.1.0",
                         "rewrite", "180"))},
    {"EveryAdapterCurrent",
     {},
     {WithRom(kQF2100, "3.2.1.0"), WithRom(kQF2200, "3.2.1.0")},
     kDiscovered + kNoOperation,
     3,
     ""},
    // Read as 2.0.0.0, the second adapter's version used to start a flash.
    {"NewerOrCurrentIsNoOperation",
     {},
     {WithRom(kQF2100, "3.2.1.0"), WithRom(kQF2200, "12.0.0.0")},
     kDiscovered + kNoOperation,
     3,
     ""},
    {"ReportOfANewerAdapter",
     {"/d", "report.xml"},
     {WithRom(kQF2200, "12.0.0.0")},
     kDiscovered + "Generating self-discovery XML...done.\n",
     3,
     Report(ReportDevice("1d2f.2200.1d2f.0102", "Tessolan QF2200 Dual Port 16Gb FC HBA", "12.0.0.0",
                         "downgrade", "180"))},
};

class MainRoad : public testing::TestWithParam<MainRoadCase> {};

}  // namespace

TEST_P(MainRoad, LogStatusAndReport)
{
    const MainRoadCase& c = GetParam();
    sim::SimCase machine(std::string("main-road-") + c.name);
    machine.writeFile("pkg/reference.xml", Fixture("reference.xml"));
    InstallAdapters(machine, c.adapters);
    std::vector<std::string> argv{sim::fwcomponentBinary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    const sim::RunResult result = machine.run(argv);

    EXPECT_EQ(machine.componentLog(), c.log);
    EXPECT_EQ(result.out, c.log);
    EXPECT_EQ(result.status, c.status);
    if (c.report.empty())
        EXPECT_FALSE(machine.exists("pkg/report.xml"));
    else
        EXPECT_EQ(machine.readFile("pkg/report.xml"), c.report);
}

INSTANTIATE_TEST_SUITE_P(TessolanAdapters, MainRoad, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MainRoadCase>& info) { return info.param.name; });
