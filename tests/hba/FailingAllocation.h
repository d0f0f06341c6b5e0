#ifndef FAILING_ALLOCATION_H
#define FAILING_ALLOCATION_H

// A test program that links this file gets an operator new that fails on
// demand: while a FailingAllocation lives, the allocation of exactly `size`
// bytes that comes after `allowed` successful ones of that size throws
// std::bad_alloc. Every other allocation succeeds as usual.

#include <cstddef>

class FailingAllocation {
public:
    FailingAllocation(std::size_t size, int allowed);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the failure has happened.
    bool failed() const;
};

#endif
