#include "FcHbaAdapterList.h"
#include "HbaPaths.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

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
    const std::pair<const char*, const std::string*> files[] = {
        {"/vendor", &device.vendor}, {"/device", &device.device},
        {"/subsystem_vendor", &device.subsystemVendor}, {"/subsystem_device", &device.subsystemDevice}};
    for (const auto& [name, content] : files) {
        if (*content != "-")
            machine.writeFile(folder + name, *content);
    }
}

bool allZero(const char (&field)[256])
{
    for (char c : field) {
        if (c != 0)
            return false;
    }
    return true;
}

}  // namespace

TEST(SysfsPciLookup, TheFindCommandIsExact)
{
    EXPECT_EQ(pciLookupFindCommand(0, 5, 1),
              "find /sys -name subsystem_vendor | grep -i -e '0000:05:\\(\\w\\)*\\.1'");
    EXPECT_EQ(pciLookupFindCommand(0x12, 0xab, 0xc),
              "find /sys -name subsystem_vendor | grep -i -e '0012:ab:\\(\\w\\)*\\.c'");
}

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
        EXPECT_EQ(findPciVendorDevice(c.domain, c.bus, c.function, 0x1077, 0x015d), c.expected);
        EXPECT_NE(access("INJECTED", F_OK), 0);
    }
}

TEST(FcHbaAdapterList, WithoutLibrariesTheListStaysEmpty)
{
    HbaTestMachine machine;
    FcHbaAdapterList list;
    EXPECT_EQ(list.discover(), 1);
    EXPECT_TRUE(list.records.empty());
}

TEST(FcHbaAdapterList, TwoLibrariesGiveRecordsInLibraryThenAdapterOrder)
{
    HbaTestMachine machine;
    simhba::Library tessolan;
    tessolan.label = "tessolan";
    for (int i = 0; i < 2; ++i) {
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
    simhba::Library emulexVendor = emulex;
    emulexVendor.label = "emulex-vendor";
    emulexVendor.adapters[0].lines = {"subsystem 0xf10010df", "pci 0 8 0"};
    machine.installLibrary("/lib/cim/libemsdm.so", emulexVendor);
    machine.writeHbaConf("tessolan " + machine.installLibrary("/usr/lib/qorhbaapi.so", tessolan) +
                         "\nemulex " + machine.installLibrary("/usr/lib64/libsim.so", emulex) + "\n");
    writeDevice(machine, {"devices/pci0000:00/0000:05:00.0", "0x1d1a\n", "0x0100\n", "0x00ab\n", "0x001c\n"});
    writeDevice(machine, {"devices/pci0000:00/0000:05:00.1", "0x1d1a\n", "0x0101\n", "0x00ab\n", "0x001c\n"});
    writeDevice(machine, {"devices/pci0000:00/0000:08:00.0", "0x10df\n", "0xf100\n", "0x10df\n", "0xf100\n"});

    FcHbaAdapterList list;
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.discover(), 1);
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

    // Discovery appends; the earlier records stay.
    FcHbaAdapterInfo* first = list.records[0];
    list.discover();
    EXPECT_EQ(list.records.size(), 8u);
    EXPECT_EQ(list.records[0], first);
}
