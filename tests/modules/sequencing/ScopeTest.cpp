/*
 * Checks that the scope module passes inputs A and B through unchanged while it records each
 * input's voices, summed, into a ring. The rings are read back through the ScopeSource interface
 * that the module implements. ModuleRun drives the module in sub-blocks, and each test then
 * compares the outputs and the rings sample by sample; scopeSample also takes negative indices,
 * which wrap. The last test writes from an audio thread while the test thread reads with no lock,
 * and checks that the reader only ever sees whole values and positions on a block boundary.
 */
#include "engine/Registry.h"
#include "modules/sequencing/ScopeSource.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cmath>
#include <thread>

namespace vond
{
namespace
{
using namespace test;

// This is a reference cast, so a module that is not a ScopeSource throws std::bad_cast rather than
// giving null.
const ScopeSource& sourceOf (const Module& module)
{
    return dynamic_cast<const ScopeSource&> (module);
}

// Voice v at sample i: distinct for every voice and for thousands of samples.
float voiceVolts (int v, size_t i)
{
    // The sample term repeats every 4093 samples, and voices differ by 0.5 V at the same sample,
    // e.g. voiceVolts (2, 5000) = 1.5 + (5000 % 4093) * 0.001 = 2.407.
    return (float) (v + 1) * 0.5f + (float) (i % 4093) * 0.001f;
}

TEST (ScopeTest, PassesBothInputsThroughAndRecordsEachInputsVoicesSummed)
{
    ModuleRun run (ModuleType::scope);
    // At 20 samples a sub-block, the 1000 samples take 50 process calls, so the recording has to
    // carry across sub-block boundaries.
    run.subBlock = 20;
    run.patch ("a", voiceVolts, 4).play (1000);
    ASSERT_EQ (run.channels ("a"), 4);
    ASSERT_EQ (run.channels ("b"), 1);
    for (int v = 0; v < 4; ++v)
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_EQ (run.out ("a", v)[i], voiceVolts (v, i)) << v << " " << i;
    // The unpatched B input passes out as one silent channel.
    EXPECT_EQ (run.out ("b"), Signal (1000, 0.0f));

    const auto& scope = sourceOf (*run.module);
    // The ring is longer than the 1000 samples played here, so the position has not wrapped yet.
    EXPECT_EQ (scope.writePosition(), 1000);
    for (size_t i = 0; i < 1000; ++i)
    {
        const float sum = voiceVolts (0, i) + voiceVolts (1, i) + voiceVolts (2, i) + voiceVolts (3, i);
        // FLOAT_EQ allows for the module adding the four voices in another order than this line
        // does.
        ASSERT_FLOAT_EQ (scopeSample (scope.history (0), (int) i), sum) << i;
        ASSERT_EQ (scopeSample (scope.history (1), (int) i), 0.0f) << i;
    }
}

TEST (ScopeTest, UnpatchedInputsRecordSilenceAndThePositionStillMoves)
{
    ModuleRun run (ModuleType::scope);
    // 7 does not divide 100, so the last sub-block is shorter, yet the position still lands on
    // 100.
    run.subBlock = 7;
    run.play (100);
    EXPECT_EQ (sourceOf (*run.module).writePosition(), 100);
    for (const char* id : { "a", "b" })
    {
        EXPECT_EQ (run.channels (id), 1);
        EXPECT_EQ (run.out (id), Signal (100, 0.0f));
    }
    // This samples the whole ring, not just the 100 written slots, so the part that was never
    // written must also read 0.
    for (int i = 0; i < scopeHistorySize; i += 1000)
        ASSERT_EQ (scopeSample (sourceOf (*run.module).history (0), i), 0.0f);
}

TEST (ScopeTest, RingWrapsAndOverwritesTheOldestSamples)
{
    ModuleRun run (ModuleType::scope);
    run.patch ("b", voiceVolts);
    // Playing 100 samples past one full ring leaves the position at 100, with slots 0..99
    // overwritten by the second pass.
    const auto total = (size_t) scopeHistorySize + 100;
    run.play (total);

    const auto& scope = sourceOf (*run.module);
    ASSERT_EQ (scope.writePosition(), 100);
    const float* ring = scope.history (1);
    EXPECT_EQ (scopeSample (ring, 99), voiceVolts (0, total - 1)) << "the newest, just before the position";
    EXPECT_EQ (scopeSample (ring, 0), voiceVolts (0, (size_t) scopeHistorySize)) << "overwritten";
    EXPECT_EQ (scopeSample (ring, 100), voiceVolts (0, 100)) << "the oldest left";
    // Index -1 wraps to the last slot, which still holds the first pass's final sample.
    EXPECT_EQ (scopeSample (ring, -1), voiceVolts (0, (size_t) scopeHistorySize - 1)) << "indices wrap below 0";
}

TEST (ScopeTest, HistoryRateIsTheModulesSampleRate)
{
    auto fresh = createModule (ModuleType::scope);
    // Before prepare runs, the history rate is 48000.
    EXPECT_EQ (sourceOf (*fresh).historyRate(), 48000.0);
    fresh->prepare (44100.0);
    EXPECT_EQ (sourceOf (*fresh).historyRate(), 44100.0);

    // Other modules are no scope.
    auto vco = createModule (ModuleType::vco);
    EXPECT_EQ (dynamic_cast<const ScopeSource*> (vco.get()), nullptr);
}

// The display reads the rings on its own thread while the audio thread writes them, with no lock:
// every value it sees is one that was written whole, and the position only ever stands on a
// sub-block boundary.
TEST (ScopeConcurrency, DisplayReadsTheRingsWhileAudioWrites)
{
    auto module = createModule (ModuleType::scope);
    module->prepare (48000.0);
    const auto& scope = sourceOf (*module);
    auto& a = module->inputs[0];
    // Two voices make the summing path run; voice 1 carries 0 V, so each recorded sum equals its
    // block's number.
    a.channels = 2;

    // Each sub-block writes its own number into every sample: voice 0 carries it, voice 1 nothing.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        ProcessContext ctx;
        // Each process call writes maxBlock samples, so the position can only ever rest on a
        // multiple of maxBlock.
        ctx.numSamples = maxBlock;
        while (! stop)
        {
            // Block numbers start at 1 while slots that were never written hold 0, so any value
            // that is negative or not a whole number was written by no block.
            const int block = blocks + 1;
            std::fill_n (a.data[0], maxBlock, (float) block);
            std::fill_n (a.data[1], maxBlock, 0.0f);
            module->process (ctx);
            // The count is published only after process returns, so after the join it equals the
            // number of completed calls.
            blocks = block;
        }
    });

    // Until the reader has seen the position move many times (or 20 s have gone).
    int reads = 0, moves = 0, last = -1;
    bool wellFormed = true;
    // The 20 s limit ends the loop if the writer stalls, so the test cannot hang.
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
    while ((reads < 2000 || moves < 100) && juce::Time::getMillisecondCounter() < giveUp)
    {
        const int position = scope.writePosition();
        wellFormed = wellFormed && position % maxBlock == 0 && position >= 0 && position < scopeHistorySize;
        moves += position != last ? 1 : 0;
        last = position;
        // The 256 reads behind the position wrap below zero whenever the position is small.
        for (int back = 1; back <= 256; ++back)
        {
            const float v = scopeSample (scope.history (0), position - back);
            wellFormed = wellFormed && v >= 0.0f && v == std::floor (v);
        }
        ++reads;
    }
    stop = true;
    audio.join();

    EXPECT_TRUE (wellFormed);
    EXPECT_GE (moves, 100) << "the reader saw the position move";
    // The product is taken in 64 bits so that many blocks times maxBlock cannot overflow before
    // the modulo.
    EXPECT_EQ (scope.writePosition(), (int) (((int64_t) blocks * maxBlock) % scopeHistorySize));
    EXPECT_EQ (scopeSample (scope.history (0), scope.writePosition() - 1), (float) blocks);
}
} // namespace
} // namespace vond
