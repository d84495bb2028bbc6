#include "tests/support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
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
} // namespace vond
