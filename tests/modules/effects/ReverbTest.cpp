/*
 * Tests the reverb module. reverbParameters maps the five knobs onto the library's reverb
 * parameters, and ReverbParameterMemory lets a set through only when it has changed. Whole modules
 * run through ModuleRun are compared with a library reverb driven by hand, or with their dry
 * input. At 48 kHz, 48000 samples are one second.
 */
#include "modules/effects/ReverbParameters.h"
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

constexpr double fs = 48000.0;
constexpr size_t settled = 480;   // the library glides its gains over 10 ms

Signal slice (const Signal& x, size_t from, size_t length)
{
    return Signal (x.begin() + (long) from, x.begin() + (long) std::min (from + length, x.size()));
}

// Converts an amplitude ratio to decibels: 0.1 gives -20 dB.
double db (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

TEST (ReverbTest, KnobsMapOntoTheLibraryParameters)
{
    // expected holds the library's fields in order: roomSize, damping, wetLevel, dryLevel, width,
    // freezeMode. The rows fit roomSize = 0.3 + 0.69 SIZE (0.7 gives 0.783), wet = 0.9 sin (MIX
    // π/2) and dry = 0.5 cos (MIX π/2) (MIX 0.3 gives 0.4086 and 0.4455). FREEZE 0.5 still maps to
    // off.
    struct Case { float size, damp, width, mix, freeze; juce::Reverb::Parameters expected; };
    const Case cases[] = {
        { 0.7f, 0.4f, 1.0f, 0.3f, 0.0f, { 0.783f, 0.4f, 0.4086f, 0.4455f, 1.0f, 0.0f } },   // the defaults
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, { 0.3f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f } },
        { 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, { 0.99f, 1.0f, 0.9f, 0.0f, 0.5f, 1.0f } },
        { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, { 0.645f, 0.5f, 0.6364f, 0.3536f, 0.5f, 0.0f } },   // equal power at half
    };
    for (const auto& c : cases)
    {
        const auto p = reverbParameters (c.size, c.damp, c.width, c.mix, c.freeze);
        EXPECT_NEAR (p.roomSize, c.expected.roomSize, 1e-6f) << c.size;
        EXPECT_EQ (p.damping, c.expected.damping);
        // Checked to four decimals, since the expected wet and dry levels are rounded.
        EXPECT_NEAR (p.wetLevel, c.expected.wetLevel, 1e-4f) << c.mix;
        EXPECT_NEAR (p.dryLevel, c.expected.dryLevel, 1e-4f) << c.mix;
        EXPECT_EQ (p.width, c.expected.width);
        EXPECT_EQ (p.freezeMode, c.expected.freezeMode) << c.freeze;
    }
}

TEST (ReverbTest, ParametersAreHandedOnOnlyWhenOneChanged)
{
    ReverbParameterMemory memory;
    const auto defaults = reverbParameters (0.7f, 0.4f, 1.0f, 0.3f, 0.0f);
    // changed compares with the last set it was given and keeps the new one, so repeats of the
    // same set stay false.
    EXPECT_TRUE (memory.changed (defaults)) << "the first push always goes through";
    for (int block = 0; block < 1000; ++block)
        ASSERT_FALSE (memory.changed (defaults)) << block;

    // Member pointers let one loop move each of the six fields in turn. Any single field counts as
    // a change, and so does going back to the defaults.
    float juce::Reverb::Parameters::*fields[] = { &juce::Reverb::Parameters::roomSize, &juce::Reverb::Parameters::damping,
                                                  &juce::Reverb::Parameters::wetLevel, &juce::Reverb::Parameters::dryLevel,
                                                  &juce::Reverb::Parameters::width, &juce::Reverb::Parameters::freezeMode };
    for (auto field : fields)
    {
        auto moved = defaults;
        moved.*field += 0.01f;
        EXPECT_TRUE (memory.changed (moved));
        EXPECT_FALSE (memory.changed (moved));
        EXPECT_TRUE (memory.changed (defaults));

        // A NaN never compares equal, so it reports a change on every call.
        moved.*field = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (memory.changed (moved));
        EXPECT_TRUE (memory.changed (moved)) << "a NaN never equals what was pushed";
        EXPECT_TRUE (memory.changed (defaults));
    }
}

TEST (ReverbTest, DefaultsPlayTheLibraryReverbWithTheMappedRoomOnBothSidesOfL)
{
    // Only L is patched, so the reference copies each noise sample into both of the library's
    // channels.
    ModuleRun run (ModuleType::reverb);
    run.patch ("left", source::noise (5.0f));
    run.play (24000);

    juce::Reverb library;
    library.setSampleRate (fs);
    library.reset();
    library.setParameters ({ 0.783f, 0.4f, 0.4086f, 0.4455f, 1.0f, 0.0f });
    const auto input = source::noise (5.0f);
    Signal left, right;
    for (size_t at = 0; at < 24000; at += maxBlock)
    {
        float l[maxBlock], r[maxBlock];
        for (size_t i = 0; i < (size_t) maxBlock; ++i)
            l[i] = r[i] = input (0, at + i);
        library.processStereo (l, r, maxBlock);
        left.insert (left.end(), l, l + maxBlock);
        right.insert (right.end(), r, r + maxBlock);
    }

    double worst = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        worst = std::max ({ worst, (double) std::abs (run.out ("left")[i] - left[i]), (double) std::abs (run.out ("right")[i] - right[i]) });
    // Both sides must match the reference to within 0.1 % of its peak.
    EXPECT_LT (worst, 1e-3 * peak (left));
    // Measured as RMS from sample 12000: left may lie no more than 1 dB below right.
    EXPECT_GT (db (rms (run.out ("left"), 12000) / rms (run.out ("right"), 12000)), -1.0);
    EXPECT_NE (run.out ("left"), run.out ("right")) << "full width: the sides differ";
}

TEST (ReverbTest, MixZeroPassesTheDrySumOnceTheLibrarySettles)
{
    // The two voices on L sum to 1 - 0.25 = 0.75, and R carries a sine. Past the first `settled`
    // samples, both outputs must equal their dry sums exactly.
    const std::vector<Signal> voices { Signal (9600, 1.0f), Signal (9600, -0.25f) };
    ModuleRun run (ModuleType::reverb);
    run.set ("mix", 0.0f).patch ("left", source::perChannel (voices), 2).patch ("right", source::sine (300.0, 4.0f));
    run.play (9600);
    const auto& left = run.out ("left");
    const auto& right = run.out ("right");
    const auto sine = source::sine (300.0, 4.0f);
    for (size_t i = settled; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], 0.75f) << i;
        ASSERT_EQ (right[i], sine (0, i)) << i;
    }
}

TEST (ReverbTest, ZeroWidthMixesTheRoomToMono)
{
    // The sides must be identical; the RMS check rules out their being equal only through silence.
    ModuleRun run (ModuleType::reverb);
    run.set ("width", 0.0f).set ("mix", 1.0f).patch ("left", source::noise (5.0f));
    run.play (24000);
    EXPECT_EQ (run.out ("left"), run.out ("right"));
    EXPECT_GT (rms (run.out ("left"), 12000), 0.5);
}

TEST (ReverbTest, FreezeHoldsTheTailAndShutsTheInputOut)
{
    // Plays noise for the first 0.2 s and again for 0.2 s from secondBurstAt, both read from one
    // source at the same index. 1000000 lies past every run, which leaves a single burst.
    constexpr size_t burst = 9600, window = 24000;
    const auto input = [] (size_t secondBurstAt)
    {
        return [first = source::noise (5.0f), secondBurstAt] (int c, size_t i)
        { return i < burst || (i >= secondBurstAt && i < secondBurstAt + burst) ? first (c, i) : 0.0f; };
    };

    // Frozen from 0.25 s: the tail keeps its level; a burst at 2 s changes nothing.
    ModuleRun frozen (ModuleType::reverb), frozenFed (ModuleType::reverb), decaying (ModuleType::reverb);
    for (auto* run : { &frozen, &frozenFed, &decaying })
        run->set ("mix", 1.0f);
    frozen.patch ("left", input (1000000));
    frozenFed.patch ("left", input (96000));
    decaying.patch ("left", input (1000000));
    for (auto* run : { &frozen, &frozenFed, &decaying })
        run->play (12000);
    frozen.set ("freeze", 1.0f);
    frozenFed.set ("freeze", 1.0f);
    for (auto* run : { &frozen, &frozenFed, &decaying })
        run->play (240000 - 12000);

    const auto level = [&] (const ModuleRun& run, size_t from) { return rms (slice (run.out ("left"), from, window)); };
    // Measured in 0.5 s windows at 1 s and 4 s: the frozen tail stays within 1 dB, while the free
    // one falls by over 20 dB.
    EXPECT_NEAR (db (level (frozen, 192000) / level (frozen, 48000)), 0.0, 1.0);
    EXPECT_LT (db (level (decaying, 192000) / level (decaying, 48000)), -20.0);

    // Only frozenFed hears the burst at 2 s, yet it must match frozen sample for sample.
    double worst = 0.0;
    for (size_t i = 0; i < frozen.out ("left").size(); ++i)
        worst = std::max (worst, (double) std::abs (frozen.out ("left")[i] - frozenFed.out ("left")[i]));
    EXPECT_LT (worst, 1e-5);

    // Freeze is released for 5 s more; 4 s later the tail must lie 20 dB below its held level.
    frozen.set ("freeze", 0.0f).play (240000);
    EXPECT_LT (db (rms (slice (frozen.out ("left"), 240000 + 192000, window)) / level (frozen, 192000)), -20.0)
        << "unfrozen, the tail decays again";
}
} // namespace
} // namespace vond
