// What the sequencing modules share: the scale and tempo tables, and real-time processing.

#include "engine/Registry.h"
#include "modules/sequencing/Sequencing.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
// Looks the parameter up through indexOfId and indexes spec.params with the result, so `id` has to
// name one of the spec's parameters.
const ParamSpec& paramOf (const ModuleSpec& spec, const char* id)
{
    return spec.params[(size_t) indexOfId (spec.params, id)];
}

TEST (SequencingTest, ScaleTablesNameEveryMaskAndEachHoldsRootAndFifth)
{
    ASSERT_EQ ((size_t) scaleNames().size(), std::size (scaleMasks));
    EXPECT_EQ (scaleNames()[0], "CHROM");
    EXPECT_EQ (scaleNames()[8], "BLUES");
    for (size_t s = 0; s < std::size (scaleMasks); ++s)
    {
        // Mask 0x81 sets bits 0 and 7, the semitones of the root and of the fifth.
        EXPECT_EQ (scaleMasks[s] & 0x81u, 0x81u) << scaleNames()[(int) s];
        // No bit at or above 12: a mask spans the 12 semitones of one octave.
        EXPECT_EQ (scaleMasks[s] >> 12, 0u) << scaleNames()[(int) s];
    }
    EXPECT_EQ (paramOf (sequencerSpec(), "scale").choices, scaleNames());
    EXPECT_EQ (paramOf (sequencerSpec(), "root").choices, rootNames());
    EXPECT_EQ (rootNames().size(), 12);
}

TEST (SequencingTest, NotesBelowTheRootFoldIntoTheOctaveBelow)
{
    // `note` and `root` are semitones; the note's distance from the root folds into 0 .. 11 even
    // when negative. For example, -1 on root 0 folds to 11, and -13 folds to 11 again; 1 on root 2
    // folds to 11; -12 on root 9 is -21, which folds to 3.
    struct Case { int note, root; uint32_t mask; bool in; };
    const Case cases[] = {
        { 0, 0, scaleMasks[1], true },     // C in C major
        { -1, 0, scaleMasks[1], true },    // B below
        { -2, 0, scaleMasks[1], false },   // A# below
        { -13, 0, scaleMasks[1], true },   // B two octaves down
        { 1, 2, scaleMasks[1], true },     // C# in D major
        { 0, 2, scaleMasks[1], false },    // C is not
        { -12, 9, scaleMasks[7], true },   // C in A minor pentatonic
        { 25, 11, scaleMasks[0], true },   // every note is chromatic
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteInScale (c.note, c.root, c.mask), c.in) << c.note << " on root " << c.root;
}

TEST (SequencingTest, TempoTablesGiveOneLengthPerChoice)
{
    const auto& rate = paramOf (sequencerSpec(), "rate");
    ASSERT_EQ ((size_t) rate.choices.size(), std::size (rateBeats));
    EXPECT_EQ (rate.choices[3], "1/16");
    EXPECT_EQ (rateBeats[3], 0.25);
    // A third of a beat is not exact in double, hence a tolerance instead of equality.
    EXPECT_NEAR (rateBeats[2] * 3.0, 1.0, 1e-15) << "three 1/8T to a quarter note";

    const auto& sync = paramOf (lfoSpec(), "sync");
    ASSERT_EQ ((size_t) sync.choices.size(), std::size (lfoSyncBeats));
    EXPECT_EQ (sync.choices[3], "1 BAR");
    EXPECT_EQ (lfoSyncBeats[3], 4.0);
    EXPECT_NEAR (lfoSyncBeats[8] * 3.0, 2.0, 1e-15) << "three 1/4T to a half note";
}

// Every input patched (clock, reset and run inputs with pulses; SEQ 16 and RANDOM also on their
// own clocks), every output cabled, with voices culled, through host positions that play, stop
// and jump: process never touches the heap.
TEST (SequencingTest, ProcessingNeverAllocates)
{
    for (const auto* type : { &ModuleType::seq16, &ModuleType::lfo, &ModuleType::mixer, &ModuleType::clock, &ModuleType::quantizer,
                              &ModuleType::random, &ModuleType::wavefolder, &ModuleType::offset, &ModuleType::slew,
                              &ModuleType::logic, &ModuleType::scope })
        for (bool clocked : { false, true })
        {
            auto module = createModule (*type);
            module->prepare (48000.0);
            for (auto& out : module->outputs)
                out.connected = true;
            for (size_t i = 0; i < module->inputs.size(); ++i)
            {
                auto& in = module->inputs[i];
                // Only input 0 of SEQ 16 and RANDOM is treated as their own clock; in the
                // unclocked run it gets 0 channels, so they follow the host instead.
                const bool clockInput = (*type == ModuleType::seq16 || *type == ModuleType::random) && i == 0;
                // Other inputs get 1, 4 or 7 channels by index modulo 3, so mono and polyphonic
                // cables are both exercised.
                in.channels = clockInput && ! clocked ? 0 : (int) (i % 3) * 3 + 1;
            }

            ProcessContext ctx;
            ctx.bpm = 133.0;
            ctx.voiceCulling = true;
            // Bits 0 and 2: only voices 0 and 2 count as sounding for culling.
            ctx.activeVoices = 0x5;
            // Created after createModule and prepare, so only allocations made inside the loop are
            // counted.
            test::AllocationCounter counter;
            for (int block = 0; block < 3000; ++block)
            {
                for (auto& in : module->inputs)
                    for (int c = 0; c < in.channels; ++c)
                        for (int k = 0; k < maxBlock; ++k)
                            in.data[c][k] = (block + k) % 40 < 3 ? 10.0f : 0.3f * (float) c;
                ctx.hostPositionValid = block % 500 > 100;
                ctx.playing = block % 300 > 50;
                ctx.ppq = std::fmod (block * 0.02, 8.0);
                ctx.start = (block % 16) * 32;
                // Host position drops out for the first 101 of every 500 blocks, playback stops
                // for the first 51 of every 300, ppq wraps at 8 beats, and every seventh block is
                // only 5 samples long.
                ctx.numSamples = block % 7 == 0 ? 5 : maxBlock;
                module->process (ctx);
                if (block % 1000 == 0)
                    module->releaseNotes();
            }
            // Frees count as well as allocations: either would mean the heap was used.
            EXPECT_EQ (counter.allocations() + counter.deallocations(), 0) << *type << (clocked ? " clocked" : "");
        }
}
} // namespace
} // namespace vond
