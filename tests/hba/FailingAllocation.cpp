/*
 * Replaces the global operator new and both operator delete forms with malloc and free, so that a
 * live FailingAllocation can make exactly one allocation of a chosen size throw std::bad_alloc;
 * its constructor arms the three counters below and its destructor disarms them.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Only requests of exactly this many bytes are counted; every other size goes straight to malloc.
std::size_t failingSize = 0;
// Allocations of failingSize that still succeed; -1: no failure armed.
int allowedBeforeFailure = -1;
bool failureHappened = false;

}  // namespace

FailingAllocation::FailingAllocation(std::size_t size, int allowed)
{
    failingSize = size;
    allowedBeforeFailure = allowed;
    failureHappened = false;
}

FailingAllocation::~FailingAllocation()
{
    allowedBeforeFailure = -1;
}

bool FailingAllocation::failed() const
{
    return failureHappened;
}

void* operator new(std::size_t size)
{
    if (size == failingSize && allowedBeforeFailure >= 0) {
        if (allowedBeforeFailure == 0) {
            // Once: whatever cleans up after the failure may allocate again.
            allowedBeforeFailure = -1;
            failureHappened = true;
            throw std::bad_alloc();
        }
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

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
