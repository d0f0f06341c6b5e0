/*
 * Tests adapter and port reading through simulated HBA libraries listed in hba.conf, along with
 * the text cleaning and tables those reads use. Refresh tests register libraries, create an
 * FcHbaMRA so they are loaded, clear the trace, then compare the library calls made, in order,
 * with an expected list. FcHbaAdapter::refresh opens the adapter, reads its attributes, then each
 * port's attributes and statistics, and closes last. FcHbaMRA hands out adapters one by one and,
 * when a library sits under /lib/cim, unloads and reloads the registered libraries around reading
 * it.
 */
#include "FcHbaAdapter.h"
#include "FcHbaMRA.h"
#include "FcHbaPort.h"
#include "HbaApiLibrary.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Installs one stand-in per library and lists them in hba.conf, in order.
void registerLibraries(HbaTestMachine& machine,
                       const std::vector<std::pair<std::string, simhba::Library>>& libraries)
{
    // Every library gets the label lib in hba.conf, one line each, in the order passed.
    std::string conf;
    for (const auto& [path, library] : libraries)
        conf += "lib " + machine.installLibrary(path, library) + "\n";
    machine.writeHbaConf(conf);
}

}  // namespace

// The cases fix the rules: trailing spaces, newlines, ~ and DEL are cut from the end, as are high
// bytes after text, while } and a lone \xe9 stay; any run of spaces, leading ones too, becomes one
// space; tabs are neither cut nor folded.
TEST(TrimAttributeString, CutsTrailingJunkAndFoldsSpaceRuns)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"1.2.3   \n", "1.2.3"},
        {"Dual  port   adapter", "Dual port adapter"},
        {"    ", " "},
        {"", ""},
        {"x", "x"},
        {"v2~", "v2"},
        {"v2}", "v2}"},
        {"v2\x7f", "v2"},
        {"abc\xe9\xff", "abc"},
        {"\xe9", "\xe9"},
        {"  lead", " lead"},
        {"a\t\tb", "a\t\tb"},
        {"a \t b  ", "a \t b"},
        {" ~~ ", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char field[64];
        // The buffer is filled with Z first, so the loop below can show that every byte freed by
        // the trim is zeroed rather than left as the old text.
        std::memset(field, 'Z', sizeof(field));
        std::memcpy(field, c.in.c_str(), c.in.size() + 1);
        trimAttributeString(field);
        EXPECT_EQ(std::string(field), c.out);
        for (size_t i = c.out.size(); i < c.in.size(); ++i)
            EXPECT_EQ(field[i], '\0') << i;
    }
}

TEST(TrimAttributeString, AFullFieldWithoutTerminatorStaysInsideIt)
{
    struct Field {
        char text[8];
        char guard[8];
    } field;
    std::memcpy(field.text, "ab  cd  ", 8);
    std::memcpy(field.guard, "GGGGGGGG", 8);
    trimAttributeString(field.text);
    EXPECT_EQ(std::string(field.text, 8), std::string("ab cd\0\0\0", 8));
    EXPECT_EQ(std::string(field.guard, 8), "GGGGGGGG");

    std::memcpy(field.text, "abcdefgh", 8);
    trimAttributeString(field.text);
    EXPECT_EQ(std::string(field.text, 8), "abcdefgh");
    EXPECT_EQ(std::string(field.guard, 8), "GGGGGGGG");
}

// Type and state go through fillFromAttributes, speed through getSpeedString with a raw value.
// Combined speed bits give one answer each: 0x3 reads 2 GB, 0x14 reads 10 GB like 0x4 alone and
// 0x3F reads 16 GB like 0x20; 0x8000 and 0x8001 read Not Negotiated, and an unlisted bit such as
// 0x40 reads Unknown.
TEST(FcHbaPortText, TablesOfTypesStatesAndSpeeds)
{
    const std::pair<HBA_UINT32, const char*> types[] = {
        {0, "Unknown"}, {1, "Unknown"}, {2, "Other"}, {3, "Not Present"}, {4, "Unknown"},
        {5, "Fabric"}, {6, "Public Loop"}, {7, "FL Port"}, {8, "Fabric Port"},
        {9, "Fabric expansion port"}, {10, "Generic Fabric Port"}, {11, "Unknown"},
        {19, "Unknown"}, {20, "Private Loop"}, {21, "Point to Point"}, {22, "Unknown"}};
    const std::pair<HBA_UINT32, const char*> states[] = {
        {1, "Unknown"}, {2, "Online"}, {3, "Offline"}, {4, "Bypassed"}, {5, "Diagnostics Mode"},
        {6, "Link Down"}, {7, "Error"}, {8, "Loopback"}, {9, "Unknown"}};
    const std::pair<HBA_UINT32, const char*> speeds[] = {
        {0, "Unknown"}, {0x1, "1 GB"}, {0x2, "2 GB"}, {0x3, "2 GB"}, {0x8, "4 GB"},
        {0x10, "8 GB"}, {0x14, "10 GB"}, {0x4, "10 GB"}, {0x20, "16 GB"}, {0x3F, "16 GB"},
        {0x8001, "Not Negotiated"}, {0x8000, "Not Negotiated"}, {0x40, "Unknown"}};
    for (const auto& [type, text] : types) {
        HBA_PORTATTRIBUTES attributes{};
        attributes.PortType = type;
        FcHbaPort port;
        port.fillFromAttributes(attributes, 0);
        EXPECT_EQ(port.getPortTypeString(), text) << type;
    }
    for (const auto& [state, text] : states) {
        HBA_PORTATTRIBUTES attributes{};
        attributes.PortState = state;
        FcHbaPort port;
        port.fillFromAttributes(attributes, 0);
        EXPECT_EQ(port.getPortStateString(), text) << state;
    }
    // A port never filled reports Unknown for both type and state.
    const FcHbaPort port;
    for (const auto& [speed, text] : speeds)
        EXPECT_EQ(port.getSpeedString(speed), text) << speed;
    EXPECT_EQ(port.getPortTypeString(), "Unknown");
    EXPECT_EQ(port.getPortStateString(), "Unknown");
}

TEST(FcHbaPortValues, StatisticsSkipUnsupportedCountersAndCopiesKeepEverything)
{
    FcHbaPort port;
    // setSampleValues fills fixed values; the argument 0x10003 yields port index 3.
    port.setSampleValues(0x10003);
    EXPECT_EQ(port.getPortWWNString(), "FA:FA:FA:FA:FA:FA:FA:FA");
    EXPECT_EQ(port.getFabricNameString(), "FB:FB:FB:FB:FB:FB:FB:FB");
    EXPECT_EQ(port.getPortIndex(), 3);
    EXPECT_EQ(port.getPortSymbolicName(), "ACME FC Port");
    EXPECT_EQ(port.getOSDeviceName(), "ACME OS Device");
    EXPECT_EQ(port.getPortMaxFrameSize(), 1024u);

    HBA_PORTSTATISTICS statistics{};
    // The 15 counters are written through a pointer to SecondsSinceLastReset, so they must be
    // consecutive HBA_INT64 fields in this order; they get 100 to 114.
    HBA_INT64* counters = &statistics.SecondsSinceLastReset;
    for (int i = 0; i < 15; ++i)
        counters[i] = 100 + i;
    // -1 marks LIPCount as unsupported: updateStatistics then keeps the port's own value, 6 from
    // setSampleValues here, and a fresh port keeps 0.
    statistics.LIPCount = -1;
    port.updateStatistics(statistics);
    // Reading through a copy checks that copying keeps every value and counter.
    const FcHbaPort copy = port;
    const int64_t read[15] = {
        copy.getSecondsSinceLastReset(), copy.getTxFrames(), copy.getTxWords(), copy.getRxFrames(),
        copy.getRxWords(), copy.getLIPCount(), copy.getNOSCount(), copy.getErrorFrames(),
        copy.getDumpedFrames(), copy.getLinkFailureCount(), copy.getLossOfSyncCount(),
        copy.getLossOfSignalCount(), copy.getPrimitiveSeqProtocolErrCount(),
        copy.getInvalidTxWordCount(), copy.getInvalidCRCCount()};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(read[i], i == 5 ? 6 : 100 + i) << i;

    FcHbaPort fresh;
    fresh.updateStatistics(statistics);
    EXPECT_EQ(fresh.getLIPCount(), 0);
    EXPECT_EQ(fresh.getTxFrames(), 101);
}

TEST(FcHbaAdapterRefresh, ReadsAttributesPortsAndStatistics)
{
    HbaTestMachine machine;
    simhba::Library library;
    library.adapters = {{"Tessolan QOR8",
                         "20:00:00:10:9B:00:00:01",
                         {"Manufacturer Tessolan  Inc.  ", "SerialNumber  SN123 \\x01",
                          "Model QOR8  ", "ModelDescription Dual  port  HBA",
                          "NodeSymbolicName node  sym ", "HardwareVersion     ",
                          "DriverVersion 8.0 (x)  ", "OptionROMVersion 2.10a4~",
                          "FirmwareVersion 1.2.3   \\x0a", "DriverName qor  ",
                          "VendorSpecificID 0x00aa00bb"},
                         {{"21:00:00:10:9B:00:00:01",
                           {"PortFcId 0x10200", "PortType 6", "PortState 3", "PortSpeed 0x10",
                            "PortSupportedSpeed 0x1c", "PortMaxFrameSize 2048",
                            "PortSymbolicName p0", "OSDeviceName /dev/fc0",
                            "FabricName 10:00:00:05:1E:00:00:01",
                            "statistics 1 2 3 4 5 -1 7 8 9 10 11 12 13 14 15"}},
                          {"21:00:00:10:9B:00:00:02", {}}}}};
    registerLibraries(machine, {{"/usr/lib/qorhbaapi.so", library}});
    FcHbaMRA enumerator;
    ASSERT_EQ(enumerator.adapterCount, 1u);
    machine.clearTrace();

    FcHbaAdapter adapter;
    adapter.index = 0;
    EXPECT_EQ(adapter.refresh(), 0);
    // 0x100 is the handle the simulated open returns; ports are read in index order, each as
    // attributes then statistics, and close comes last.
    EXPECT_EQ(machine.trace(),
              labelled("qorhbaapi.so",
                       {"HBA_OpenAdapter Tessolan QOR8", "HBA_GetAdapterAttributes 0x100",
                        "HBA_GetAdapterPortAttributes 0x100 0", "HBA_GetPortStatistics 0x100 0",
                        "HBA_GetAdapterPortAttributes 0x100 1", "HBA_GetPortStatistics 0x100 1",
                        "HBA_CloseAdapter 0x100"}));
    // Manufacturer, SerialNumber, ModelDescription, HardwareVersion, OptionROMVersion and
    // FirmwareVersion pass through trimAttributeString; Model, NodeSymbolicName, DriverVersion and
    // DriverName keep their text, trailing spaces included.
    EXPECT_EQ(adapter.getName(), "Tessolan QOR8");
    EXPECT_EQ(adapter.getManufacturer(), "Tessolan Inc.");
    EXPECT_EQ(adapter.getSerialNumber(), " SN123");
    EXPECT_EQ(adapter.getModel(), "QOR8  ");
    EXPECT_EQ(adapter.getModelDescription(), "Dual port HBA");
    EXPECT_EQ(adapter.getNodeWWNString(), "20:00:00:10:9B:00:00:01");
    EXPECT_EQ(adapter.getNodeSymbolicName(), "node  sym ");
    EXPECT_EQ(adapter.getHardwareVersion(), " ");
    EXPECT_EQ(adapter.getDriverVersion(), "8.0 (x)  ");
    EXPECT_EQ(adapter.getOptionROMVersion(), "2.10a4");
    EXPECT_EQ(adapter.getFirmwareVersion(), "1.2.3");
    EXPECT_EQ(adapter.getNumberOfPorts(), 2u);
    EXPECT_EQ(adapter.getDriverName(), "qor  ");
    EXPECT_EQ(adapter.getVendorSpecificId(), 0x00aa00bbu);

    ASSERT_EQ(adapter.ports.size(), 2u);
    const FcHbaPort& port = adapter.ports[0];
    EXPECT_EQ(port.getPortWWNString(), "21:00:00:10:9B:00:00:01");
    EXPECT_EQ(port.getPortFcId(), 0x10200u);
    // PortType 6 gives Public Loop and PortState 3 Offline; PortSpeed 0x10 gives 8 GB and the
    // supported mask 0x1c gives 10 GB.
    EXPECT_EQ(port.getPortTypeString(), "Public Loop");
    EXPECT_EQ(port.getPortStateString(), "Offline");
    EXPECT_EQ(port.getSpeedString(port.getPortSpeed()), "8 GB");
    EXPECT_EQ(port.getSpeedString(port.getPortSupportedSpeed()), "10 GB");
    EXPECT_EQ(port.getPortMaxFrameSize(), 2048u);
    EXPECT_EQ(port.getPortSymbolicName(), "p0");
    EXPECT_EQ(port.getOSDeviceName(), "/dev/fc0");
    EXPECT_EQ(port.getFabricNameString(), "10:00:00:05:1E:00:00:01");
    EXPECT_EQ(port.getSecondsSinceLastReset(), 1);
    // The statistics line has -1 in the LIPCount place, so the fresh port keeps 0.
    EXPECT_EQ(port.getLIPCount(), 0);
    EXPECT_EQ(port.getInvalidCRCCount(), 15);
    EXPECT_EQ(adapter.ports[1].getPortIndex(), 1);
}

TEST(FcHbaAdapterRefresh, FailuresKeepInitialValuesFromTheFirstMissingOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> adapterLines;
        std::vector<std::vector<std::string>> portLines;
        const char* name;
        const char* firmware;
        std::vector<int> portIndices;
        std::vector<int64_t> txFrames;
        std::vector<std::string> trace;
    } cases[] = {
        {"the library reports no name", {"name-status 1"}, {{}}, "", "Undefined", {}, {},
         {"HBA_OpenAdapter "}},
        {"the open fails", {"handle 0"}, {{}}, "a0", "Undefined", {}, {}, {"HBA_OpenAdapter a0"}},
        {"a handle wider than 16 bits", {"handle 0x10101"}, {{}}, "a0", "Undefined", {}, {},
         {"HBA_OpenAdapter a0", "HBA_GetAdapterAttributes 0x101", "HBA_CloseAdapter 0x101"}},
        {"the attributes fail", {"attributes-status 1"}, {{}}, "a0", "Undefined", {}, {},
         {"HBA_OpenAdapter a0", "HBA_GetAdapterAttributes 0x100", "HBA_CloseAdapter 0x100"}},
        {"a port's attributes fail", {}, {{}, {"port-attributes-status 1"}, {}}, "a0", "fw", {0, 2},
         {2, 2},
         {"HBA_OpenAdapter a0", "HBA_GetAdapterAttributes 0x100",
          "HBA_GetAdapterPortAttributes 0x100 0", "HBA_GetPortStatistics 0x100 0",
          "HBA_GetAdapterPortAttributes 0x100 1", "HBA_GetAdapterPortAttributes 0x100 2",
          "HBA_GetPortStatistics 0x100 2", "HBA_CloseAdapter 0x100"}},
        {"a port's statistics fail", {}, {{"statistics-status 1"}, {}}, "a0", "fw", {0, 1}, {0, 2},
         {"HBA_OpenAdapter a0", "HBA_GetAdapterAttributes 0x100",
          "HBA_GetAdapterPortAttributes 0x100 0", "HBA_GetPortStatistics 0x100 0",
          "HBA_GetAdapterPortAttributes 0x100 1", "HBA_GetPortStatistics 0x100 1",
          "HBA_CloseAdapter 0x100"}},
        {"more ports claimed than reported", {"NumberOfPorts 2"}, {{}}, "a0", "fw", {0}, {2},
         {"HBA_OpenAdapter a0", "HBA_GetAdapterAttributes 0x100",
          "HBA_GetAdapterPortAttributes 0x100 0", "HBA_GetPortStatistics 0x100 0",
          "HBA_GetAdapterPortAttributes 0x100 1", "HBA_CloseAdapter 0x100"}},
    };
    // refresh returns 1 in every case. When the name, the open or the attributes fail, the adapter
    // keeps its starting values; a port whose attributes fail is left out and gets no statistics
    // call, while one whose statistics fail stays with zero counters. A claimed port count above
    // what the library holds tries the missing port and drops it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        simhba::Library library;
        simhba::Adapter adapter{"a0", "20:00:00:00:00:00:00:07", c.adapterLines, {}};
        // Appended after the case's lines, so a successful attribute read shows fw and a failed
        // one leaves Undefined.
        adapter.lines.push_back("FirmwareVersion fw");
        for (size_t i = 0; i < c.portLines.size(); ++i) {
            simhba::Port port{simhba::wwnText(0x2100000000000000ULL + i), c.portLines[i]};
            // Every port carries TxFrames 2, so a 0 shows statistics that were not applied.
            port.lines.push_back("statistics 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
            adapter.ports.push_back(port);
        }
        library.adapters = {adapter};
        registerLibraries(machine, {{"/usr/lib/libsim.so", library}});
        FcHbaMRA enumerator;
        // Only the calls made by refresh are compared.
        machine.clearTrace();

        FcHbaAdapter object;
        object.index = 0;
        EXPECT_EQ(object.refresh(), 1);
        EXPECT_EQ(object.getName(), c.name);
        EXPECT_EQ(object.getFirmwareVersion(), c.firmware);
        if (std::string(c.firmware) == "Undefined") {
            EXPECT_EQ(object.getNodeWWNString(), "00:00:00:00:00:00:00:00");
            EXPECT_EQ(object.getModel(), "Undefined");
            EXPECT_EQ(object.getNumberOfPorts(), 0u);
        }
        std::vector<int> indices;
        std::vector<int64_t> txFrames;
        for (const FcHbaPort& port : object.ports) {
            indices.push_back(port.getPortIndex());
            txFrames.push_back(port.getTxFrames());
        }
        EXPECT_EQ(indices, c.portIndices);
        EXPECT_EQ(txFrames, c.txFrames);
        EXPECT_EQ(machine.trace(), labelled("libsim.so", c.trace));
    }
}

TEST(FcHbaAdapterRefresh, ALibraryWithoutAttributeEntryPointsYieldsEmptyTexts)
{
    HbaTestMachine machine;
    simhba::Library library;
    // Without the HBA_GetAdapterAttributes export refresh still returns 0; texts are empty rather
    // than Undefined, the node WWN stays zero and no port is read.
    library.lines = {"omit HBA_GetAdapterAttributes"};
    library.adapters = {{"a0", "20:00:00:00:00:00:00:07", {"Model M"}, {}}};
    registerLibraries(machine, {{"/usr/lib/libsim.so", library}});
    FcHbaMRA enumerator;
    FcHbaAdapter adapter;
    EXPECT_EQ(adapter.refresh(), 0);
    EXPECT_EQ(adapter.getModel(), "");
    EXPECT_EQ(adapter.getNodeWWNString(), "00:00:00:00:00:00:00:00");
    EXPECT_TRUE(adapter.ports.empty());
}

TEST(FcHbaMRA, WithoutHbaConfThereIsNoAdapter)
{
    HbaTestMachine machine;
    FcHbaMRA enumerator;
    EXPECT_EQ(enumerator.adapterCount, 0u);
    // 7 shows that status is overwritten with 0 even when no adapter exists.
    int status = 7;
    EXPECT_EQ(enumerator.getFirstAdapter(status), nullptr);
    EXPECT_EQ(status, 0);
}

TEST(FcHbaMRA, HandsOutEachAdapterOnceThenNull)
{
    HbaTestMachine machine;
    simhba::Library library;
    // a0 and a2 fail their attributes and a1 reads; each getNextAdapter call takes the adapter
    // handed out before.
    library.adapters = {{"a0", "", {"attributes-status 1"}, {}},
                        {"a1", "", {}, {}},
                        {"a2", "", {"attributes-status 1"}, {}}};
    registerLibraries(machine, {{"/usr/lib/qorhbaapi.so", library}});
    FcHbaMRA enumerator;
    ASSERT_EQ(enumerator.adapterCount, 3u);

    int status = 9;
    std::vector<std::unique_ptr<FcHbaAdapter>> adapters;
    adapters.push_back(enumerator.getFirstAdapter(status));
    std::vector<int> statuses{status};
    while (adapters.back() != nullptr) {
        adapters.push_back(enumerator.getNextAdapter(*adapters.back(), status));
        statuses.push_back(status);
    }
    ASSERT_EQ(adapters.size(), 4u);
    for (HBA_UINT32 i = 0; i < 3; ++i) {
        EXPECT_EQ(adapters[i]->index, i);
        EXPECT_EQ(adapters[i]->getName(), "a" + std::to_string(i));
    }
    // Each adapter sets its own status; the end leaves the last one's in place.
    EXPECT_EQ(statuses, (std::vector<int>{1, 0, 1, 1}));
    // Adapters are never destroyed in discovery: one that is unloads every library.
    EXPECT_EQ(hbaLibraries[0].status, kHbaLibraryLoaded);
    // The first pop destroys only the null end marker; the second destroys a2, and that
    // destruction unloads the libraries.
    adapters.pop_back();
    adapters.pop_back();
    EXPECT_EQ(hbaLibraries[0].status, kHbaLibraryFailed);
}

TEST(FcHbaAdapterVendor, TheRegisteredVendorLibraryAnswersByHandle)
{
    // readVendorAttributes calls KIVFC_GetAdapterAttributes2 in the adapter's own library by
    // handle; VendorSpecificID and the PCI bus and function change only when the read succeeds and
    // the record's node WWN is the adapter's. Without that export nothing is opened.
    struct Case {
        const char* what;
        std::string missingExport;
        std::vector<std::string> lines;
        HBA_UINT32 vendorSpecificId;
        int bus;
        std::vector<std::string> trace;
    } cases[] = {
        {"a match", "", {}, 0x001c00ab, 5,
         {"HBA_OpenAdapter Tessolan QOR8", "KIVFC_GetAdapterAttributes2 0x100",
          "HBA_CloseAdapter 0x100"}},
        {"another adapter's record", "", {"kivfc-node-wwn 20:00:00:00:00:00:00:99"}, 0x11112222, 0,
         {"HBA_OpenAdapter Tessolan QOR8", "KIVFC_GetAdapterAttributes2 0x100",
          "HBA_CloseAdapter 0x100"}},
        {"the read fails", "", {"attributes2-status 2"}, 0x11112222, 0,
         {"HBA_OpenAdapter Tessolan QOR8", "KIVFC_GetAdapterAttributes2 0x100",
          "HBA_CloseAdapter 0x100"}},
        {"no extended entry point", "KIVFC_GetAdapterAttributes2", {}, 0x11112222, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        simhba::Library library;
        library.adapters = {{"Tessolan QOR8", "20:00:00:00:00:00:00:07",
                             {"VendorSpecificID 0x11112222", "subsystem 0x001c00ab", "pci 0 5 1"}, {}}};
        for (const std::string& line : c.lines)
            library.adapters[0].lines.push_back(line);
        machine.writeHbaConf(
            "q " + machine.installLibrary("/usr/lib/qorhbaapi.so", library, c.missingExport) + "\n");
        FcHbaMRA enumerator;
        FcHbaAdapter adapter;
        ASSERT_EQ(adapter.refresh(), 0);
        machine.clearTrace();
        adapter.readVendorAttributes();
        EXPECT_EQ(adapter.getVendorSpecificId(), c.vendorSpecificId);
        EXPECT_EQ(adapter.getPciBus(), c.bus);
        // Function 1 from pci 0 5 1 appears only together with bus 5; otherwise both stay 0.
        EXPECT_EQ(adapter.getPciFunction(), c.bus == 0 ? 0 : 1);
        EXPECT_EQ(machine.trace(), labelled("qorhbaapi.so", c.trace));
    }
}

TEST(FcHbaAdapterVendor, TheDirectLookupUnloadsAndReloadsTheRegisteredLibraries)
{
    HbaTestMachine machine;
    simhba::Library registered;
    registered.label = "reg";
    // The /lib/cim library is not in hba.conf. Reading the first adapter frees and unloads the
    // registered library, loads the /lib/cim one, finds the adapter by name through its KIVFC
    // calls, frees it, then registers and loads the listed library again; pci 1 5 2 gives domain
    // 1, bus 5, function 2.
    registered.adapters = {{"Tessolan A", "20:00:00:00:00:00:00:0A", {}, {}},
                           {"Tessolan B", "20:00:00:00:00:00:00:0B", {}, {}}};
    simhba::Library vendor;
    vendor.label = "vendor";
    vendor.adapters = {{"Tessolan A", "20:00:00:00:00:00:00:0A",
                        {"subsystem 0x001c00ab", "pci 1 5 2"}, {}}};
    machine.installLibrary("/lib/cim/qorhbaapi.so", vendor);
    registerLibraries(machine, {{"/usr/lib/libsim.so", registered}});
    FcHbaMRA enumerator;
    machine.clearTrace();

    int status = -1;
    std::unique_ptr<FcHbaAdapter> first = enumerator.getFirstAdapter(status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first->getVendorSpecificId(), 0x001c00abu);
    EXPECT_EQ(first->getPciDomain(), 1);
    EXPECT_EQ(first->getPciBus(), 5);
    EXPECT_EQ(first->getPciFunction(), 2);
    std::vector<std::string> expected = labelled(
        "reg", {"HBA_OpenAdapter Tessolan A", "HBA_GetAdapterAttributes 0x100", "HBA_CloseAdapter 0x100",
                "HBA_FreeLibrary", "unloaded"});
    for (const std::string& line :
         labelled("vendor", {"loaded", "KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters",
                             "KIVFC_GetAdapterName 0", "KIVFC_OpenAdapter Tessolan A",
                             "KIVFC_GetAdapterAttributes2 0x100", "KIVFC_CloseAdapter 0x100",
                             "KIVFC_FreeLibrary", "unloaded"}))
        expected.push_back(line);
    for (const std::string& line :
         labelled("reg", {"loaded", "HBA_RegisterLibrary", "HBA_GetVersion", "HBA_LoadLibrary"}))
        expected.push_back(line);
    EXPECT_EQ(machine.trace(), expected);

    // The next adapter is read through the reloaded library under its old index.
    machine.clearTrace();
    std::unique_ptr<FcHbaAdapter> second = enumerator.getNextAdapter(*first, status);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(second->getNodeWWNString(), "20:00:00:00:00:00:00:0B");
    EXPECT_EQ(second->getVendorSpecificId(), 0u);
    const std::vector<std::string> trace = machine.trace();
    ASSERT_FALSE(trace.empty());
    // Only the first call is checked: the reloaded library answers under its old label for index
    // 1.
    EXPECT_EQ(trace.front(), "reg HBA_OpenAdapter Tessolan B");
}

TEST(FcHbaAdapterVendor, AReloadWithoutHbaConfLeavesLaterAdaptersUnreadNotCrashed)
{
    HbaTestMachine machine;
    simhba::Library registered;
    registered.adapters = {{"Tessolan A", "", {}, {}}, {"Tessolan B", "", {}, {}}};
    registerLibraries(machine, {{"/usr/lib/libsim.so", registered}});
    FcHbaMRA enumerator;
    // hba.conf is removed once the libraries are loaded, so the first adapter still reads, with
    // status 0.
    machine.removeFile("/etc/hba.conf");

    int status = -1;
    std::unique_ptr<FcHbaAdapter> first = enumerator.getFirstAdapter(status);
    EXPECT_EQ(status, 0);
    machine.clearTrace();
    std::unique_ptr<FcHbaAdapter> second = enumerator.getNextAdapter(*first, status);
    ASSERT_NE(second, nullptr);
    // The second adapter is still returned with its name, but with status 1, Undefined firmware
    // and no library call at all.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(second->getName(), "Tessolan B");
    EXPECT_EQ(second->getFirmwareVersion(), "Undefined");
    EXPECT_TRUE(machine.trace().empty());
}
