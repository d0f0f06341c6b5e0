// An adapter that cannot be allocated ends the walk with status 2; the
// adapters before it still get records. Allocation is failed on purpose by
// this program's own operator new.
#include "FcHbaAdapter.h"
#include "FcHbaAdapterList.h"
#include "FcHbaMRA.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Allocations of this size that still succeed; -1: all of them.
size_t failingSize = 0;
int allowedBeforeFailure = -1;

}  // namespace

void* operator new(size_t size)
{
    if (size == failingSize && allowedBeforeFailure >= 0) {
        if (allowedBeforeFailure == 0)
            throw std::bad_alloc();
        --allowedBeforeFailure;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}

namespace {

struct FailAdapterAllocations {
    explicit FailAdapterAllocations(int allowed)
    {
        failingSize = sizeof(FcHbaAdapter);
        allowedBeforeFailure = allowed;
    }
    ~FailAdapterAllocations() { allowedBeforeFailure = -1; }
};

void registerThreeAdapters(HbaTestMachine& machine)
{
    simhba::Library library;
    library.adapters = {{"a0", "", {}, {}}, {"a1", "", {}, {}}, {"a2", "", {}, {}}};
    machine.writeHbaConf("sim " + machine.installLibrary("/usr/lib/qorhbaapi.so", library) + "\n");
}

}  // namespace

TEST(AllocationFailure, TheEnumeratorReportsStatus2AndNoAdapter)
{
    HbaTestMachine machine;
    registerThreeAdapters(machine);
    FcHbaMRA enumerator;
    int status = -1;
    FailAdapterAllocations failing(0);
    EXPECT_EQ(enumerator.getFirstAdapter(status), nullptr);
    EXPECT_EQ(status, 2);
}

TEST(AllocationFailure, DiscoveryKeepsTheRecordsOfTheAdaptersBefore)
{
    HbaTestMachine machine;
    registerThreeAdapters(machine);
    FcHbaAdapterList list;
    testing::internal::CaptureStdout();
    {
        FailAdapterAllocations failing(1);
        EXPECT_EQ(list.discover(), 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(list.records.size(), 1u);
}
