#pragma once
// Counts heap use on the thread that holds an armed counter: every malloc, calloc, realloc,
// aligned allocation and free, and so every operator new and delete and every growth of JUCE's
// storage (HeapBlock, Array, MidiBuffer). Other threads and unarmed stretches are not counted,
// so the rest of the test binary runs as usual. In sanitizer builds the sanitizer's allocator
// reports to the counter; elsewhere the test binary interposes the C allocation functions.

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
    int64_t bytes() const;   // asked for by those allocations

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
} // namespace vond::test
