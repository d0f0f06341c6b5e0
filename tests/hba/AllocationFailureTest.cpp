// An allocation that fails during discovery ends it with std::bad_alloc: a
// shorter adapter list must never pass for the machine's adapters. Handles
// opened so far are closed and the libraries are unloaded exactly once.
#include "FailingAllocation.h"
#include "FcHbaAdapter.h"
#include "FcHbaAdapterList.h"
#include "FcHbaMRA.h"
#include "FcHbaPort.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Three adapters of one port each, served by their vendor's own library.
void registerThreeAdapters(HbaTestMachine& machine)
{
    simhba::Library library;
    library.label = "sim";
    for (const char* name : {"a0", "a1", "a2"})
        library.adapters.push_back({name, "", {}, {{simhba::wwnText(0x2100000000000001), {}}}});
    machine.writeHbaConf("sim " + machine.installLibrary("/usr/lib/qorhbaapi.so", library) + "\n");
}

int countCalls(const std::vector<std::string>& trace, const std::string& call)
{
    int count = 0;
    for (const std::string& line : trace) {
        if (line == "sim " + call || line.rfind("sim " + call + " ", 0) == 0)
            ++count;
    }
    return count;
}

}  // namespace

TEST(AllocationFailure, TheEnumeratorLetsItLeave)
{
    HbaTestMachine machine;
    registerThreeAdapters(machine);
    FcHbaMRA enumerator;
    int status = -1;
    FailingAllocation failing(sizeof(FcHbaAdapter), 0);
    EXPECT_THROW(enumerator.getFirstAdapter(status), std::bad_alloc);
}

// Adapters and records used to be dropped silently from the list.
TEST(AllocationFailure, EndsDiscoveryWithHandlesClosedAndLibrariesUnloadedOnce)
{
    const struct {
        const char* name;
        size_t size;
        int allowed;
        size_t records;
    } cases[] = {
        {"the first adapter", sizeof(FcHbaAdapter), 0, 0},
        {"the second adapter", sizeof(FcHbaAdapter), 1, 0},
        {"a port of the second adapter, its handle open", sizeof(FcHbaPort), 1, 0},
        {"the second record, after every adapter", sizeof(FcHbaAdapterInfo), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HbaTestMachine machine;
        registerThreeAdapters(machine);
        FcHbaAdapterList list;
        testing::internal::CaptureStdout();
        {
            FailingAllocation failing(c.size, c.allowed);
            EXPECT_THROW(list.discover(), std::bad_alloc);
            EXPECT_TRUE(failing.failed());
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The records made before the failure stay, owned by the list.
        ASSERT_EQ(list.records.size(), c.records);
        if (c.records > 0) {
            EXPECT_STREQ(list.records[0]->portWWN, "21:00:00:00:00:00:00:01");
        }

        const std::vector<std::string> trace = machine.trace();
        EXPECT_EQ(countCalls(trace, "HBA_CloseAdapter"), countCalls(trace, "HBA_OpenAdapter"));
        EXPECT_EQ(countCalls(trace, "HBA_FreeLibrary"), 1);
        EXPECT_EQ(countCalls(trace, "unloaded"), 1);
    }
}
