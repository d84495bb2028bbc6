#include "tests/support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vond
{
// The zero-allocation tests mean something only if the replaced operators are the ones in use.
TEST (AllocationCounterTest, CountsHeapUseOnTheArmedThreadOnly)
{
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&]
    {
        while (! go.load())
            std::this_thread::yield();
        const auto text = juce::String::repeatedString ("x", 100);
        done = text.length() == 100;
    });

    int64_t whileOtherRan = -1, allocations = 0, deallocations = 0;
    {
        test::AllocationCounter counter;
        go = true;
        while (! done.load())
            std::this_thread::yield();
        whileOtherRan = counter.allocations();

        {
            const auto text = juce::String::repeatedString ("y", 100);
            juce::ignoreUnused (text);
        }
        allocations = counter.allocations();
        deallocations = counter.deallocations();
    }
    other.join();

    EXPECT_EQ (whileOtherRan, 0);
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (deallocations, 1);

    test::AllocationCounter fresh;
    EXPECT_EQ (fresh.allocations(), 0);
}

// JUCE's containers take their storage with malloc and realloc, never through operator new: a
// MidiBuffer growing on the audio thread must show up as much as a new does.
TEST (AllocationCounterTest, CountsTheCAllocationFunctionsAndJuceStorage)
{
    // Called through volatile pointers, so that the compiler cannot drop a malloc-free pair.
    void* (*volatile allocate) (size_t) = std::malloc;
    void* (*volatile zeroed) (size_t, size_t) = std::calloc;
    void* (*volatile resize) (void*, size_t) = std::realloc;
    void (*volatile release) (void*) = std::free;

    int64_t allocations = 0, deallocations = 0, bytes = 0;
    {
        test::AllocationCounter counter;
        void* a = allocate (24);
        void* b = zeroed (4, 8);
        a = resize (a, 1 << 20);   // too large to grow in place: a new block, the old one freed
        release (a);
        release (b);
        allocations = counter.allocations();
        deallocations = counter.deallocations();
        bytes = counter.bytes();
    }
    EXPECT_EQ (allocations, 3);
    EXPECT_EQ (deallocations, 3);
    EXPECT_EQ (bytes, 24 + 4 * 8 + (1 << 20));

    juce::MidiBuffer midi;
    const juce::uint8 sysEx[] = { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7 };
    test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        midi.addEvent (sysEx, (int) sizeof (sysEx), i);
    EXPECT_GT (counter.allocations(), 0);
}
} // namespace vond
