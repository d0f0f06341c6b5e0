#include "HbaApiLibrary.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Slots = std::vector<std::pair<std::string, std::string>>;

// Pairs of name and path for every slot with either field non-empty, in slot order. This tells
// used slots from untouched ones without reading their status.
Slots filledSlots()
{
    Slots slots;
    for (const HbaLibraryEntry& entry : hbaLibraries) {
        if (entry.name[0] != '\0' || entry.path[0] != '\0')
            slots.emplace_back(entry.name, entry.path);
    }
    return slots;
}

simhba::Library twoAdapters(const std::string& first, const std::string& second,
                            HBA_HANDLE firstHandle = 0xA1, HBA_HANDLE secondHandle = 0xA2)
{
    simhba::Library library;
    library.adapters = {{first, "", {"handle " + std::to_string(firstHandle)}, {}},
                        {second, "", {"handle " + std::to_string(secondHandle)}, {}}};
    return library;
}

// libfirst.so (handles 0xA1, 0xA2) then libsecond.so (0xB1, 0xB2) in
// hba.conf, each with two adapters; returns the second's host path.
std::string installFirstAndSecond(HbaTestMachine& machine, const std::string& firstAdapter = "f0",
                                  const std::string& secondAdapter = "s0")
{
    const std::string first = machine.installLibrary("/usr/lib/libfirst.so", twoAdapters(firstAdapter, "f1"));
    const std::string second =
        machine.installLibrary("/usr/lib/libsecond.so", twoAdapters(secondAdapter, "s1", 0xB1, 0xB2));
    // The line order puts libfirst in slot 0 and libsecond in slot 1.
    machine.writeHbaConf("first " + first + "\nsecond " + second + "\n");
    return second;
}

}  // namespace

TEST(HbaConf, LinesFillSlotsInOrder)
{
    const std::string longName(100, 'n');
    // Longer than the 63-character name and 255-character path that a slot keeps.
    const std::string longPath = "/" + std::string(300, 'p');
    // In the overlong-line case the reader takes 511 characters at a time: '#' plus 510 x's form a
    // comment, and the rest (10 x's, then " /tail.so") parses as a line of its own. Paths are cut
    // at characters such as a hyphen, a carriage return or a byte above 0x7F. A tilde leaves the
    // path empty, but the slot is still taken.
    struct Case {
        const char* what;
        std::string conf;
        Slots slots;
    } cases[] = {
        {"comments, empty lines, TAB and space separators",
         "# libraries\n\nqla\t/usr/lib/libqlsdm.so\nemx /usr/lib/libemsdm.so\n",
         {{"qla", "/usr/lib/libqlsdm.so"}, {"emx", "/usr/lib/libemsdm.so"}}},
        {"the path ends at the next space", "a b c\n", {{"a", "b"}}},
        {"a name before a TAB keeps its spaces", "my lib\t/usr/lib/x.so\n", {{"my lib", "/usr/lib/x.so"}}},
        {"blanks before the path are skipped", "n \t  /usr/lib/x.so\n", {{"n", " \t  /usr/lib/x.so"}}},
        {"underscores, digits and capitals stay in the path", "q /usr/lib64/Lib_QL9_x86_64.so\n",
         {{"q", "/usr/lib64/Lib_QL9_x86_64.so"}}},
        {"a hyphen ends the path", "q /usr/lib64/libqlsdm-x86_64.so\n", {{"q", "/usr/lib64/libqlsdm"}}},
        {"a carriage return ends the path", "q /usr/lib/x.so\r\n", {{"q", "/usr/lib/x.so"}}},
        {"a byte above 0x7F ends the path", "q /usr/lib/\xe9x.so\n", {{"q", "/usr/lib/"}}},
        {"a line without a path takes no slot", "lone\t\nnext /x.so\n", {{"next", "/x.so"}}},
        {"a line without a separator takes no slot", "lonely\nnext /x.so\n", {{"next", "/x.so"}}},
        {"a path the filter empties keeps its slot", "t ~/lib.so\nnext /x.so\n",
         {{"t", ""}, {"next", "/x.so"}}},
        {"a missing last newline", "z /z.so", {{"z", "/z.so"}}},
        {"long names and paths are cut to their fields", longName + " " + longPath + "\n",
         {{longName.substr(0, 63), longPath.substr(0, 255)}}},
        {"a line over 511 characters reads as two",
         "#" + std::string(520, 'x') + " /tail.so\n", {{std::string(520 - 510, 'x'), "/tail.so"}}},
    };
    // The blank-skipping case: the separator is the first TAB, so the name keeps its space.
    cases[3].slots = {{"n ", "/usr/lib/x.so"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        machine.writeHbaConf(c.conf);
        // A return of 0 means the file was read. None of these paths names an installed library,
        // so every slot stays never-loaded with no handle.
        EXPECT_EQ(HBA_LoadLibrary(), 0);
        EXPECT_EQ(filledSlots(), c.slots);
        for (const HbaLibraryEntry& entry : hbaLibraries) {
            EXPECT_EQ(entry.status, kHbaLibraryNeverLoaded);
            EXPECT_EQ(entry.handle, nullptr);
        }
    }
}

TEST(HbaConf, MoreLinesThanSlotsFillOnlyTheSlots)
{
    HbaTestMachine machine;
    std::string conf;
    // 40 lines for the 32 slots: the last eight are dropped, and loading still reports success
    // although none of the libraries exists.
    for (int i = 0; i < 40; ++i)
        conf += "lib" + std::to_string(i) + " /nowhere/lib" + std::to_string(i) + ".so\n";
    machine.writeHbaConf(conf);
    EXPECT_EQ(HBA_LoadLibrary(), 0);
    ASSERT_EQ(filledSlots().size(), 32u);
    EXPECT_STREQ(hbaLibraries[31].name, "lib31");
}

TEST(HbaConf, AMissingFileChangesNothing)
{
    HbaTestMachine machine;
    // Without /etc/hba.conf the load returns 1 and no slot or adapter appears.
    EXPECT_EQ(HBA_LoadLibrary(), 1);
    EXPECT_TRUE(filledSlots().empty());
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 0);
}

TEST(HbaLibraries, FaultsDecideTheSlotStatus)
{
    // Each case gives the slot status and merged adapter count after loading. A missing version,
    // load or registration entry point leaves the slot never-loaded. A failing initialisation,
    // version 0 or failed registration marks it failed. Missing count or name entry points, or a
    // count of 0xffffffff, keep it loaded with no adapters. A count of 3 yields three adapters
    // although only two names exist.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string missingExport;
        int status;
        int adapters;
    } cases[] = {
        {"a sound library", {}, "", kHbaLibraryLoaded, 2},
        {"initialisation fails", {"load-status 1"}, "", kHbaLibraryFailed, 0},
        {"version 0", {"version 0"}, "", kHbaLibraryFailed, 0},
        {"registration fails", {"register-status 5"}, "", kHbaLibraryFailed, 0},
        {"no version entry point", {"omit HBA_GetVersion"}, "", kHbaLibraryNeverLoaded, 0},
        {"no load entry point", {"omit HBA_LoadLibrary"}, "", kHbaLibraryNeverLoaded, 0},
        {"no HBA_RegisterLibrary", {}, "HBA_RegisterLibrary", kHbaLibraryNeverLoaded, 0},
        {"no count entry point", {"omit HBA_GetNumberOfAdapters"}, "", kHbaLibraryLoaded, 0},
        {"no name entry point", {"omit HBA_GetAdapterName"}, "", kHbaLibraryLoaded, 0},
        {"a negative count", {"adapter-count 0xffffffff"}, "", kHbaLibraryLoaded, 0},
        {"more adapters than names", {"adapter-count 3"}, "", kHbaLibraryLoaded, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        simhba::Library library = twoAdapters("a0", "a1");
        library.lines = c.lines;
        const std::string path = machine.installLibrary("/usr/lib/libsim.so", library, c.missingExport);
        machine.writeHbaConf("sim " + path + "\n");
        EXPECT_EQ(HBA_LoadLibrary(), 0);
        EXPECT_EQ(hbaLibraries[0].status, c.status);
        // The library stays open in every case, even when its slot is marked failed or never
        // loaded.
        EXPECT_NE(hbaLibraries[0].handle, nullptr);
        EXPECT_EQ(HBA_GetNumberOfAdapters(), c.adapters);
    }
}

TEST(HbaLibraries, UnloadableLibrariesKeepTheirSlots)
{
    HbaTestMachine machine;
    const std::string path = machine.installLibrary("/usr/lib/libsim.so", twoAdapters("a0", "a1"));
    // "~" is a path the filter empties. The missing library and the empty path keep slots 0 and 1,
    // so the real library lands in slot 2 and its adapters record that index.
    machine.writeHbaConf("gone /usr/lib/nothing.so\nempty ~\nsim " + path + "\n");
    EXPECT_EQ(HBA_LoadLibrary(), 0);
    EXPECT_EQ(hbaLibraries[0].handle, nullptr);
    EXPECT_EQ(hbaLibraries[1].handle, nullptr);
    EXPECT_EQ(hbaLibraries[1].status, kHbaLibraryNeverLoaded);
    EXPECT_EQ(hbaLibraries[2].status, kHbaLibraryLoaded);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 2);
    EXPECT_EQ(hbaAdapters[0].libraryIndex, 2u);
}

TEST(HbaAdapters, TwoLibrariesMergeInConfigurationOrder)
{
    HbaTestMachine machine;
    const std::string second = installFirstAndSecond(machine);
    ASSERT_EQ(HBA_LoadLibrary(), 0);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 4);

    const char* names[] = {"f0", "f1", "s0", "s1"};
    for (HBA_UINT32 index = 0; index < 4; ++index) {
        char name[64] = {};
        EXPECT_EQ(HBA_GetAdapterName(index, name), HBA_STATUS_OK);
        EXPECT_STREQ(name, names[index]);
        // Adapters keep configuration order, two per library, so index / 2 is each one's slot.
        EXPECT_EQ(hbaAdapters[index].libraryIndex, index / 2);
    }
    // An out-of-range index returns the illegal-index status and leaves the caller's buffer as it
    // was.
    char untouched[64] = "untouched";
    EXPECT_EQ(HBA_GetAdapterName(4, untouched), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    EXPECT_STREQ(untouched, "untouched");

    // A handle from slot 0 equals the library's own handle. From slot 1 the slot index sits above
    // the low 16 bits, so 0xB2 becomes 0x100B2. An unknown name gives 0.
    EXPECT_EQ(HBA_OpenAdapter("f1"), 0xA2u);
    EXPECT_EQ(HBA_OpenAdapter("s1"), 0x100B2u);
    EXPECT_EQ(HBA_OpenAdapter("nobody"), 0u);

    char path[256];
    // Index 3 belongs to libsecond, so its slot handle and host path come back. Past the table the
    // result is null and the path buffer is emptied.
    EXPECT_EQ(HBA_GetAdapterLibrary(3, path), hbaLibraries[1].handle);
    EXPECT_EQ(std::string(path), second);
    EXPECT_EQ(HBA_GetAdapterLibrary(4, path), nullptr);
    EXPECT_STREQ(path, "");
}

TEST(HbaAdapters, ANameTwoLibrariesReportOpensInTheFirst)
{
    HbaTestMachine machine;
    installFirstAndSecond(machine, "x", "x");
    HBA_LoadLibrary();
    HBA_GetNumberOfAdapters();
    machine.clearTrace();
    // The lookup stops at the first match in table order. Only libfirst's open is called, and its
    // handle 0xA1 comes back unchanged because it is in slot 0.
    EXPECT_EQ(HBA_OpenAdapter("x"), 0xA1u);
    EXPECT_EQ(machine.trace(), std::vector<std::string>{"libfirst.so HBA_OpenAdapter x"});
}

TEST(HbaAdapters, TableAndNamesAreBounded)
{
    HbaTestMachine machine;
    simhba::Library many;
    for (int i = 0; i < 40; ++i)
        many.adapters.push_back({"m" + std::to_string(i), "", {}, {}});
    simhba::Library longNames;
    longNames.adapters = {{std::string(200, 'L'), "", {}, {}}};
    for (int i = 0; i < 39; ++i)
        longNames.adapters.push_back({"k" + std::to_string(i), "", {}, {}});
    const std::string first = machine.installLibrary("/usr/lib/libmany.so", many);
    const std::string second = machine.installLibrary("/usr/lib/liblong.so", longNames);
    machine.writeHbaConf("many " + first + "\nlong " + second + "\n");
    HBA_LoadLibrary();
    // The table caps at 64: all 40 from libmany, then the first 24 from liblong. The overlong name
    // lands at index 40 cut to 63 characters, and the table ends with k22 at index 63 (40 + 1 +
    // 22).
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 64);
    EXPECT_EQ(std::string(hbaAdapters[40].name), std::string(63, 'L'));
    EXPECT_STREQ(hbaAdapters[63].name, "k22");
    // A name as long as a table field matches nothing.
    EXPECT_EQ(HBA_OpenAdapter(std::string(200, 'L').c_str()), 0u);
}

TEST(HbaHandles, OpenFailuresGiveNoHandle)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        {"the library's open fails", {}},
        {"no open entry point", {"omit HBA_OpenAdapter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        simhba::Library library = twoAdapters("a0", "a1", 0, 0xA2);
        library.lines = c.lines;
        const std::string path = machine.installLibrary("/usr/lib/libsim.so", library);
        machine.writeHbaConf("sim " + path + "\n");
        HBA_LoadLibrary();
        HBA_GetNumberOfAdapters();
        EXPECT_EQ(HBA_OpenAdapter("a0"), 0u);
    }
}

// Every per-handle wrapper, called with a handle of slot 0.
const std::vector<std::pair<std::string, std::function<HBA_STATUS(HBA_HANDLE)>>>& perHandleCalls()
{
    // The out-parameters and buffers are static so the captureless lambdas can use them and they
    // outlive each call.
    static HBA_ADAPTERATTRIBUTES adapterAttributes;
    static HBA_PORTATTRIBUTES portAttributes;
    static HBA_PORTSTATISTICS statistics;
    static HBA_UINT32 size;
    static char buffer[64];
    static const HBA_WWN wwn{};
    // Wrappers with no status to return give 99, which the callers treat as nothing to compare.
    static const std::vector<std::pair<std::string, std::function<HBA_STATUS(HBA_HANDLE)>>> calls = {
        {"HBA_CloseAdapter", [](HBA_HANDLE h) { HBA_CloseAdapter(h); return HBA_STATUS(99); }},
        {"HBA_GetAdapterAttributes", [](HBA_HANDLE h) { return HBA_GetAdapterAttributes(h, &adapterAttributes); }},
        {"HBA_GetAdapterPortAttributes", [](HBA_HANDLE h) { return HBA_GetAdapterPortAttributes(h, 0, &portAttributes); }},
        {"HBA_GetPortStatistics", [](HBA_HANDLE h) { return HBA_GetPortStatistics(h, 0, &statistics); }},
        {"HBA_GetDiscoveredPortAttributes", [](HBA_HANDLE h) { return HBA_GetDiscoveredPortAttributes(h, 0, 0, &portAttributes); }},
        {"HBA_GetPortAttributesByWWN", [](HBA_HANDLE h) { return HBA_GetPortAttributesByWWN(h, wwn, &portAttributes); }},
        {"HBA_SendCTPassThru", [](HBA_HANDLE h) { return HBA_SendCTPassThru(h, buffer, 8, buffer, 8); }},
        {"HBA_RefreshInformation", [](HBA_HANDLE h) { HBA_RefreshInformation(h); return HBA_STATUS(99); }},
        {"HBA_ResetStatistics", [](HBA_HANDLE h) { HBA_ResetStatistics(h, 0); return HBA_STATUS(99); }},
        {"HBA_GetFcpTargetMapping", [](HBA_HANDLE h) { return HBA_GetFcpTargetMapping(h, nullptr); }},
        {"HBA_GetFcpPersistentBinding", [](HBA_HANDLE h) { return HBA_GetFcpPersistentBinding(h, nullptr); }},
        {"HBA_GetEventBuffer", [](HBA_HANDLE h) { return HBA_GetEventBuffer(h, nullptr, &size); }},
        {"HBA_SetRNIDMgmtInfo", [](HBA_HANDLE h) { return HBA_SetRNIDMgmtInfo(h, nullptr); }},
        {"HBA_GetRNIDMgmtInfo", [](HBA_HANDLE h) { return HBA_GetRNIDMgmtInfo(h, nullptr); }},
        {"HBA_SendRNID", [](HBA_HANDLE h) { return HBA_SendRNID(h, wwn, 1, buffer, &size); }},
        {"HBA_SendScsiInquiry", [](HBA_HANDLE h) { return HBA_SendScsiInquiry(h, wwn, 0x77, 1, 0x80, buffer, 64, buffer, 32); }},
        {"HBA_SendReportLUNs", [](HBA_HANDLE h) { return HBA_SendReportLUNs(h, wwn, buffer, 64, buffer, 32); }},
        {"HBA_SendReadCapacity", [](HBA_HANDLE h) { return HBA_SendReadCapacity(h, wwn, 0, buffer, 64, buffer, 32); }},
    };
    return calls;
}

TEST(HbaHandles, WrappersForwardWithTheLibraryHandleAndPassStatusesThrough)
{
    HbaTestMachine machine;
    // One library in slot 0, so the wrapper handle equals the library's own 0x7A2.
    simhba::Library library = twoAdapters("a0", "a1", 0x7A1, 0x7A2);
    // These three calls return 42, showing that the library's status reaches the caller unchanged.
    library.lines = {"result HBA_GetDiscoveredPortAttributes 42", "result HBA_SendRNID 42",
                     "result HBA_SendReadCapacity 42"};
    const std::string path = machine.installLibrary("/usr/lib/libsim.so", library);
    machine.writeHbaConf("sim " + path + "\n");
    HBA_LoadLibrary();
    HBA_GetNumberOfAdapters();
    const HBA_HANDLE handle = HBA_OpenAdapter("a1");
    ASSERT_EQ(handle, 0x7A2u);

    for (const auto& [name, call] : perHandleCalls()) {
        SCOPED_TRACE(name);
        machine.clearTrace();
        const HBA_STATUS status = call(handle);
        const std::vector<std::string> trace = machine.trace();
        ASSERT_FALSE(trace.empty());
        // rfind at position 0 checks only that the last trace line begins with the library file
        // name, the call name and the handle in lowercase hex.
        EXPECT_EQ(trace.back().rfind("libsim.so " + name + " 0x7a2", 0), 0u) << trace.back();
        if (name == "HBA_GetDiscoveredPortAttributes" || name == "HBA_SendRNID" ||
            name == "HBA_SendReadCapacity") {
            EXPECT_EQ(status, 42u);
        }
    }
    machine.clearTrace();
    // The scalar arguments must reach the library in order; 0x80 is traced as 128.
    HBA_SendScsiInquiry(handle, HBA_WWN{}, 0x77, 1, 0x80, nullptr, 64, nullptr, 32);
    const std::vector<std::string> trace = machine.trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "libsim.so HBA_SendScsiInquiry arguments 0x77 1 128 64 32");
}

TEST(HbaHandles, BadHandlesAndMissingEntryPointsCallNothing)
{
    HbaTestMachine machine;
    simhba::Library library = twoAdapters("a0", "a1");
    // libbare omits every per-handle entry point and sits in slot 1, behind libgood.
    for (const auto& call : perHandleCalls())
        library.lines.push_back("omit " + call.first);
    const std::string good = machine.installLibrary("/usr/lib/libgood.so", twoAdapters("g0", "g1"));
    const std::string bare = machine.installLibrary("/usr/lib/libbare.so", library);
    machine.writeHbaConf("good " + good + "\nbare " + bare + "\n");
    HBA_LoadLibrary();
    HBA_GetNumberOfAdapters();
    machine.clearTrace();

    // The upper 16 bits pick the slot, while the low 0xA1 is the same in every case. 0x20 and
    // 0xFFFF are past the 32 slots, slot 5 was never configured, and slot 1 is libbare.
    struct Case {
        const char* what;
        HBA_HANDLE handle;
        HBA_STATUS status;
    } cases[] = {
        {"slot 32", 0x2000A1, HBA_STATUS_ERROR_INVALID_HANDLE},
        {"slot 65535", 0xFFFF00A1, HBA_STATUS_ERROR_INVALID_HANDLE},
        {"a slot never loaded", 0x500A1, HBA_STATUS_ERROR},
        {"no entry point in the library", 0x100A1, HBA_STATUS_OK},
    };
    for (const Case& c : cases) {
        for (const auto& [name, call] : perHandleCalls()) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            const HBA_STATUS status = call(c.handle);
            // 99 marks a wrapper without a status, so only returned statuses are compared.
            if (status != 99) {
                EXPECT_EQ(status, c.status);
            }
        }
    }
    // None of the calls, in any case, reached either library.
    EXPECT_TRUE(machine.trace().empty());
}

TEST(HbaReload, FreeThenLoadRestoresTheSameSlots)
{
    HbaTestMachine machine;
    installFirstAndSecond(machine);
    HBA_LoadLibrary();
    HBA_GetNumberOfAdapters();
    const HBA_HANDLE handle = HBA_OpenAdapter("s0");
    machine.clearTrace();

    // Freeing calls each library's HBA_FreeLibrary and then unloads it, slot by slot, leaving each
    // slot failed with no handle.
    EXPECT_EQ(HBA_FreeLibrary(), 0);
    EXPECT_EQ(machine.trace(),
              (std::vector<std::string>{"libfirst.so HBA_FreeLibrary", "libfirst.so unloaded",
                                        "libsecond.so HBA_FreeLibrary", "libsecond.so unloaded"}));
    for (int slot : {0, 1}) {
        EXPECT_EQ(hbaLibraries[slot].status, kHbaLibraryFailed);
        EXPECT_EQ(hbaLibraries[slot].handle, nullptr);
    }
    HBA_ADAPTERATTRIBUTES attributes;
    // The handle opened before the free no longer reaches a library, names no longer open, and
    // adapter 2 has no library.
    EXPECT_EQ(HBA_GetAdapterAttributes(handle, &attributes), HBA_STATUS_ERROR);
    EXPECT_EQ(HBA_OpenAdapter("s0"), 0u);
    char path[256];
    EXPECT_EQ(HBA_GetAdapterLibrary(2, path), nullptr);

    machine.clearTrace();
    // Reloading opens, registers, checks the version of and initialises each library, in the same
    // slot order.
    EXPECT_EQ(HBA_LoadLibrary(), 0);
    EXPECT_EQ(machine.trace(),
              (std::vector<std::string>{"libfirst.so loaded", "libfirst.so HBA_RegisterLibrary",
                                        "libfirst.so HBA_GetVersion", "libfirst.so HBA_LoadLibrary",
                                        "libsecond.so loaded", "libsecond.so HBA_RegisterLibrary",
                                        "libsecond.so HBA_GetVersion",
                                        "libsecond.so HBA_LoadLibrary"}));
    // The reload trace shows no adapter enumeration, yet the table still holds the four adapters
    // with their slot indexes, so opens through slot 1 work again.
    EXPECT_EQ(hbaAdapterCount, 4);
    EXPECT_EQ(hbaAdapters[2].libraryIndex, 1u);
    EXPECT_EQ(HBA_OpenAdapter("s0"), 0x100B1u);
    EXPECT_EQ(HBA_GetAdapterLibrary(2, path), hbaLibraries[1].handle);
    EXPECT_NE(hbaLibraries[1].handle, nullptr);
}

TEST(HbaReload, AReloadWithoutTheFileLeavesEverySlotUnusable)
{
    HbaTestMachine machine;
    const std::string path = machine.installLibrary("/usr/lib/libsim.so", twoAdapters("a0", "a1"));
    machine.writeHbaConf("sim " + path + "\n");
    HBA_LoadLibrary();
    HBA_GetNumberOfAdapters();
    HBA_FreeLibrary();
    machine.removeFile("/etc/hba.conf");
    machine.clearTrace();

    // Without the file the reload returns 1. The adapter names from before stay readable, but
    // every slot stays unusable and nothing reaches a library.
    EXPECT_EQ(HBA_LoadLibrary(), 1);
    char name[64];
    EXPECT_EQ(HBA_GetAdapterName(0, name), HBA_STATUS_OK);
    EXPECT_EQ(HBA_OpenAdapter(name), 0u);
    char libraryPath[256];
    EXPECT_EQ(HBA_GetAdapterLibrary(0, libraryPath), nullptr);
    EXPECT_EQ(HBA_GetAdapterAttributes(0xA1, nullptr), HBA_STATUS_ERROR);
    EXPECT_TRUE(machine.trace().empty());
}
