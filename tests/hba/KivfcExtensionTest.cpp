#include "HbaTestMachine.h"
#include "KivfcExtension.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The same bytes as the node WWN of adapter n1, "10:00:00:00:00:00:00:02", so only the second
// adapter matches.
const HBA_WWN kTargetWwn{{0x10, 0, 0, 0, 0, 0, 0, 0x02}};

// The defaults are sentinels. A case that expects kUnchanged proves that the call wrote none of
// the four outputs.
struct VendorValues {
    HBA_UINT32 subsystemId = 0xDEADBEEF;
    HBA_UINT8 bus = 0xEE;
    HBA_UINT8 function = 0xEE;
    HBA_UINT8 domain = 0xEE;
    bool operator==(const VendorValues& o) const
    {
        return subsystemId == o.subsystemId && bus == o.bus && function == o.function &&
               domain == o.domain;
    }
};

const VendorValues kUnchanged{};
// These mirror the fixture lines of adapter n1: subsystem 0x001c00ab and "pci 2 5 1", that is
// domain 2, bus 5, function 1.
const VendorValues kTargetValues{0x001C00AB, 0x05, 0x01, 0x02};

// Three adapters; the second has the node WWN looked for.
simhba::Library vendorLibrary(const std::string& label)
{
    simhba::Library library;
    library.label = label;
    library.adapters = {
        {"n0", "10:00:00:00:00:00:00:01", {"subsystem 0x00010001", "pci 0 1 0"}, {}},
        {"n1", "10:00:00:00:00:00:00:02", {"subsystem 0x001c00ab", "pci 2 5 1"}, {}},
        {"n2", "10:00:00:00:00:00:00:03", {"subsystem 0x00030003", "pci 0 3 0"}, {}},
    };
    return library;
}

}  // namespace

TEST(KivfcDirect, LookupPathsGiveTraceCodesAndValues)
{
    using Tweak = std::function<void(simhba::Library&)>;
    struct Install {
        std::string path;
        Tweak tweak;
        std::string missingExport;
    };
    const Tweak none = [](simhba::Library&) {};
    // The expected trace when the match is at the second adapter. Each adapter is opened, read and
    // closed with handles 0x100 plus its index. The walk stops at n1 without naming n2 and then
    // frees the library.
    const std::vector<std::string> matchAtSecond = {
        "loaded", "KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters", "KIVFC_GetAdapterName 0",
        "KIVFC_OpenAdapter n0", "KIVFC_GetAdapterAttributes2 0x100", "KIVFC_CloseAdapter 0x100",
        "KIVFC_GetAdapterName 1", "KIVFC_OpenAdapter n1", "KIVFC_GetAdapterAttributes2 0x101",
        "KIVFC_CloseAdapter 0x101", "KIVFC_FreeLibrary", "unloaded"};
    struct Case {
        const char* what;
        std::string name;
        std::vector<Install> installs;
        int result;
        std::string message;
        std::string tracedLibrary;
        std::vector<std::string> trace;
        VendorValues values;
    };
    // Each case gives the name, the libraries placed, and the expected code, message, traced
    // library, trace and values. Failure codes run from -2 to -7 by the step that failed. A
    // capitalised vendor word falls to another library, so the word match is case-sensitive. With
    // copies in both /usr/lib64 and /lib/cim, only the /usr/lib64 copy is loaded.
    std::vector<Case> cases = {
        {"Tessolan, first folder", "Tessolan QOR8", {{"/usr/lib/qorhbaapi.so", none, ""}},
         0, "pass", "/usr/lib/qorhbaapi.so", matchAtSecond, kTargetValues},
        {"qlogic, second folder when the first has none", "qlogic QLE2562",
         {{"/usr/lib64/libqlsdm-x86_64.so", none, ""}, {"/lib/cim/libqlsdm.so", none, ""}},
         0, "pass", "/usr/lib64/libqlsdm-x86_64.so", matchAtSecond, kTargetValues},
        {"Emulex, third folder", "Emulex LPe12000", {{"/lib/cim/libemsdm.so", none, ""}},
         0, "pass", "/lib/cim/libemsdm.so", matchAtSecond, kTargetValues},
        {"QLogic with capitals is Tessolan's", "QLogic QLE2562", {{"/usr/lib/libqlsdm.so", none, ""}},
         -1, "unable to load qorhbaapi", "", {}, kUnchanged},
        {"no qlogic library", "qlogic", {{"/usr/lib/qorhbaapi.so", none, ""}},
         -1, "unable to load qlsdm", "", {}, kUnchanged},
        {"no Emulex library", "Emulex", {}, -1, "unable to load emsdm", "", {}, kUnchanged},
        {"initialisation fails", "Tessolan",
         {{"/usr/lib/qorhbaapi.so", [](simhba::Library& l) { l.lines = {"kivfc-load-status 3"}; }, ""}},
         -7, "fail to load library", "/usr/lib/qorhbaapi.so",
         {"loaded", "KIVFC_LoadLibrary", "unloaded"}, kUnchanged},
        {"a name fails", "Tessolan",
         {{"/usr/lib/qorhbaapi.so",
           [](simhba::Library& l) { l.adapters[0].lines.push_back("kivfc-name-status 4"); }, ""}},
         -5, "fail to get adapter number", "/usr/lib/qorhbaapi.so",
         {"loaded", "KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters", "KIVFC_GetAdapterName 0",
          "KIVFC_FreeLibrary", "unloaded"},
         kUnchanged},
        {"an open fails", "Tessolan",
         {{"/usr/lib/qorhbaapi.so", [](simhba::Library& l) { l.adapters[0].lines.push_back("handle 0"); }, ""}},
         -4, "fail to open adapter", "/usr/lib/qorhbaapi.so",
         {"loaded", "KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters", "KIVFC_GetAdapterName 0",
          "KIVFC_OpenAdapter n0", "KIVFC_FreeLibrary", "unloaded"},
         kUnchanged},
        {"a read fails before the match", "Tessolan",
         {{"/usr/lib/qorhbaapi.so",
           [](simhba::Library& l) { l.adapters[0].lines.push_back("attributes2-status 9"); }, ""}},
         -3, "fail to read adapter attribs, adapterHandle 0x100, retStatus 0x9", "/usr/lib/qorhbaapi.so",
         {"loaded", "KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters", "KIVFC_GetAdapterName 0",
          "KIVFC_OpenAdapter n0", "KIVFC_GetAdapterAttributes2 0x100", "KIVFC_CloseAdapter 0x100",
          "KIVFC_FreeLibrary", "unloaded"},
         kUnchanged},
        {"no node WWN matches", "Tessolan",
         {{"/usr/lib/qorhbaapi.so",
           [](simhba::Library& l) { l.adapters[1].lines.push_back("kivfc-node-wwn 10:00:00:00:00:00:00:99"); }, ""}},
         -6, "could not find WWNN match", "/usr/lib/qorhbaapi.so",
         {"loaded", "KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters",
          "KIVFC_GetAdapterName 0", "KIVFC_OpenAdapter n0", "KIVFC_GetAdapterAttributes2 0x100", "KIVFC_CloseAdapter 0x100",
          "KIVFC_GetAdapterName 1", "KIVFC_OpenAdapter n1", "KIVFC_GetAdapterAttributes2 0x101", "KIVFC_CloseAdapter 0x101",
          "KIVFC_GetAdapterName 2", "KIVFC_OpenAdapter n2", "KIVFC_GetAdapterAttributes2 0x102", "KIVFC_CloseAdapter 0x102",
          "KIVFC_FreeLibrary", "unloaded"},
         kUnchanged},
    };
    // Each of the seven entry points is missing from a copy in turn. The trace holds only "loaded"
    // and "unloaded", so every symbol is looked up before any library call is made.
    for (const char* missing : {"KIVFC_LoadLibrary", "KIVFC_GetNumberOfAdapters", "KIVFC_GetAdapterName",
                                "KIVFC_OpenAdapter", "KIVFC_GetAdapterAttributes2", "KIVFC_CloseAdapter",
                                "KIVFC_FreeLibrary"}) {
        cases.push_back({"an entry point is missing", "Tessolan",
                         {{"/usr/lib/qorhbaapi.so", none, missing}}, -2,
                         std::string("unable to dlsym for ") + missing, "/usr/lib/qorhbaapi.so",
                         {"loaded", "unloaded"}, kUnchanged});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.message);
        // A new machine per case keeps installs and traces from one case out of the next.
        HbaTestMachine machine;
        for (const Install& install : c.installs) {
            simhba::Library library = vendorLibrary(install.path);
            install.tweak(library);
            machine.installLibrary(install.path, library, install.missingExport);
        }
        char name[256] = {};
        std::snprintf(name, sizeof(name), "%s", c.name.c_str());
        // Preset so that a case can tell whether the call wrote a message at all.
        char message[256] = "untouched";
        VendorValues values;
        EXPECT_EQ(readVendorAttributesDirect(kTargetWwn, name, values.subsystemId, values.bus,
                                             values.function, values.domain, message),
                  c.result);
        EXPECT_STREQ(message, c.message.c_str());
        EXPECT_EQ(machine.trace(), labelled(c.tracedLibrary, c.trace));
        EXPECT_TRUE(values == c.values);
    }
}

// A result of 1 means the name's vendor word fits the path's library. The flag is then 0 when
// dlsym found the entry and 1 for a null handle or a missing symbol. A result of 0 leaves both
// flag and message as they were. That happens for a capitalised word, a path that names no vendor
// library, and a name that carries a second vendor word.
TEST(KivfcRegistered, TheVendorWordInTheLibraryPathChoosesTheRegisteredPath)
{
    HbaTestMachine machine;
    const std::string full = machine.installLibrary("/usr/lib/full.so", vendorLibrary("full"));
    const std::string bare =
        machine.installLibrary("/usr/lib/bare.so", vendorLibrary("bare"), "KIVFC_GetAdapterAttributes2");
    void* fullHandle = dlopen(full.c_str(), RTLD_LAZY);
    void* bareHandle = dlopen(bare.c_str(), RTLD_LAZY);
    ASSERT_NE(fullHandle, nullptr);
    ASSERT_NE(bareHandle, nullptr);

    struct Case {
        const char* name;
        const char* path;
        void* handle;
        int result;
        int flag;
        const char* message;
    } cases[] = {
        {"qlogic QLE2562", "/usr/lib/libqlsdm.so", fullHandle, 1, 0,
         "dlsym for KIVFC_GetAdapterAttributes2 success!"},
        {"Emulex LPe", "/opt/x/libemsdm.so", fullHandle, 1, 0, "dlsym for KIVFC_GetAdapterAttributes2 success!"},
        {"Tessolan", "/usr/lib/qorhbaapi.so", nullptr, 1, 1, "libHandle is NULL; cannot dlsym"},
        {"Tessolan", "/usr/lib/qorhbaapi.so", bareHandle, 1, 1,
         "unable to dlsym for KIVFC_GetAdapterAttributes2"},
        {"QLogic QLE2562", "/usr/lib/libqlsdm.so", fullHandle, 0, -1, "untouched"},
        {"qlogic QLE2562", "/usr/lib/libsim.so", fullHandle, 0, -1, "untouched"},
        {"Emulex with qlogic inside", "/usr/lib/libemsdm.so", fullHandle, 0, -1, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.path);
        char message[256] = "untouched";
        int flag = -1;
        EXPECT_EQ(findVendorAttributesEntry(c.name, c.path, c.handle, message, flag), c.result);
        EXPECT_EQ(flag, c.flag);
        EXPECT_STREQ(message, c.message);
    }
    dlclose(fullHandle);
    dlclose(bareHandle);
}

// The handle 0x30101 reaches the library as 0x101, that is adapter n1, as the single trace line
// shows. When the record's node WWN differs from kTargetWwn, the result is 0 with message and
// values left alone.
TEST(KivfcRegistered, TheByHandleReadUsesTheLow16BitsAndChecksTheWwn)
{
    struct Case {
        const char* what;
        std::vector<std::string> secondAdapterLines;
        int result;
        std::string message;
        VendorValues values;
    } cases[] = {
        {"a match", {}, 0, "read adapter attribs Success! handle used is 0x101", kTargetValues},
        {"another adapter's record", {"kivfc-node-wwn 10:00:00:00:00:00:00:77"}, 0, "untouched", kUnchanged},
        {"the read fails", {"attributes2-status 7"}, -3,
         "fail to read adapter attribs: handle used is 0x101: retStatus is 0x7", kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HbaTestMachine machine;
        simhba::Library library = vendorLibrary("reg");
        for (const std::string& line : c.secondAdapterLines)
            library.adapters[1].lines.push_back(line);
        const std::string path = machine.installLibrary("/usr/lib/qorhbaapi.so", library);
        void* handle = dlopen(path.c_str(), RTLD_LAZY);
        ASSERT_NE(handle, nullptr);
        char message[256] = "";
        int flag = -1;
        // The entry must be registered with flag 0 before the read can use it. Clearing the trace
        // afterwards leaves only the read's own call to compare.
        ASSERT_EQ(findVendorAttributesEntry("Tessolan", path.c_str(), handle, message, flag), 1);
        ASSERT_EQ(flag, 0);
        machine.clearTrace();

        std::strcpy(message, "untouched");
        VendorValues values;
        EXPECT_EQ(readVendorAttributesByHandle(kTargetWwn, values.subsystemId, values.bus,
                                               values.function, values.domain, message, 0x30101),
                  c.result);
        EXPECT_STREQ(message, c.message.c_str());
        EXPECT_TRUE(values == c.values);
        EXPECT_EQ(machine.trace(), std::vector<std::string>{"reg KIVFC_GetAdapterAttributes2 0x101"});
        dlclose(handle);
    }
}
