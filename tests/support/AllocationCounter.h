#pragma once
// Counts heap use through operator new and delete (every form, replaced for the whole test
// binary) on the thread that holds an armed counter. Other threads and unarmed stretches are
// not counted, so the rest of the test binary runs as usual.
//
// Memory that JUCE takes with malloc directly (HeapBlock, Array storage) does not pass through
// operator new; a test that cares about such storage checks its address and size itself.

#include <cstdint>

namespace vond::test
{
class AllocationCounter
{
public:
    AllocationCounter();    // arms this thread, from zero
    ~AllocationCounter();   // disarms

    int64_t allocations() const;
    int64_t deallocations() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
} // namespace vond::test
