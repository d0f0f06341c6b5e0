// fwcomponent's run over the real discovery layer when an allocation fails
// during discovery: the run must end with 7 and say why, never go on with the
// adapters found before the failure.
#include "ComponentMain.h"
#include "ComponentTestSupport.h"
#include "ComponentTexts.h"
#include "FailingAllocation.h"
#include "FcHbaAdapter.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using testing_support::kLoaded;
using testing_support::ReadFile;
using testing_support::WorkFolder;

namespace {

// Counts trace lines that start with "sim " and the call's name; rfind from position 0 matches
// only at the start, so it works as a prefix test.
int CountCalls(const std::vector<std::string>& trace, const std::string& call)
{
    int count = 0;
    for (const std::string& line : trace) {
        if (line.rfind("sim " + call, 0) == 0)
            ++count;
    }
    return count;
}

}  // namespace

TEST(RunAllocationFailure, AnAdapterThatCannotBeAllocatedEndsTheRunWithSeven)
{
    const struct {
        const char* name;
        bool failing;
        std::string logTail;
        int status;
    } cases[] = {
        // The machine as it is: the adapters match nothing in the catalogue.
        {"every allocation succeeds", false, testing_support::kNoOperation, 3},
        {"the second adapter cannot be allocated", true, "ERROR! : out of memory\n", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HbaTestMachine machine;
        simhba::Library library;
        library.label = "sim";
        library.adapters = {{"a0", "", {}, {}}, {"a1", "", {}, {}}, {"a2", "", {}, {}}};
        // The configuration line names the library by its label, sim, which is the prefix
        // CountCalls looks for in the trace.
        machine.writeHbaConf("sim " + machine.installLibrary("/usr/lib/qorhbaapi.so", library) + "\n");
        WorkFolder folder;
        testing_support::WriteFile("reference.xml", "<bralto_fchba_reference><devices/></bralto_fchba_reference>");
        testing_support::TessolanUnderTest component(folder.file("Component.log"));
        char program[] = "fwcomponent";
        char* argv[] = {program, nullptr};

        testing::internal::CaptureStdout();
        int status = 0;
        {
            // The failing allocator lives only inside this block, so it covers RunComponent but
            // not the reads of the log and stdout after it. The case name says it refuses the
            // second adapter.
            std::optional<FailingAllocation> failing;
            if (c.failing)
                failing.emplace(sizeof(FcHbaAdapter), 1);
            status = RunComponent(component, 1, argv);
        }
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string log = ReadFile(folder.file("Component.log"));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(log, kLoaded + c.logTail);
        EXPECT_EQ(console, log);
        if (c.failing) {
            const std::vector<std::string> trace = machine.trace();
            // However many adapters were opened before the failure, each must be closed again, and
            // the library must be freed exactly once.
            EXPECT_EQ(CountCalls(trace, "HBA_CloseAdapter"), CountCalls(trace, "HBA_OpenAdapter"));
            EXPECT_EQ(CountCalls(trace, "HBA_FreeLibrary"), 1);
        }
    }
}
