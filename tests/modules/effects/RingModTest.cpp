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

TEST (RingModTest, InternalSineMakesSidebandsAndNoCarrierOrInput)
{
    // 1 kHz times 440 Hz: 560 Hz and 1440 Hz at half the input's level each, nothing at either.
    ModuleRun run (ModuleType::ringMod);
    run.patch ("left", source::sine (1000.0, 5.0f));
    run.play (48000);
    for (const char* side : { "left", "right" })
    {
        const auto& y = run.out (side);
        // Alike within a bin's scalloping loss.
        EXPECT_NEAR (bandLevelDb (y, fs, 550.0, 570.0, 14, 4800), 0.0, 1.5) << side;
        EXPECT_NEAR (bandLevelDb (y, fs, 1430.0, 1450.0, 14, 4800), 0.0, 1.5) << side;
        EXPECT_LT (bandLevelDb (y, fs, 990.0, 1010.0, 14, 4800), -60.0) << side;
        EXPECT_LT (bandLevelDb (y, fs, 430.0, 450.0, 14, 4800), -60.0) << side;
        EXPECT_NEAR (rms (y, 4800), 2.5, 0.01) << "two sidebands of 2.5 V peak";
    }
}

TEST (RingModTest, FreqCvMovesTheSineByOctavesUpToNearlyHalfTheRate)
{
    // On a steady 5 V the product is the carrier itself.
    struct Case { float freq; bool cv; float volts; double hz; };
    const Case cases[] = {
        { 440.0f, false, 0.0f, 440.0 }, { 440.0f, true, 1.0f, 880.0 },  { 440.0f, true, -2.0f, 110.0 },
        { 5.0f, true, 3.0f, 40.0 },     { 5000.0f, true, 5.0f, 21600.0 }, { 5000.0f, true, 1000.0f, 21600.0 },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::ringMod);
        run.set ("freq", c.freq).patch ("left", source::dc (5.0f));
        if (c.cv)
            run.patch ("cv", source::dc (c.volts));
        run.play (48000);
        EXPECT_NEAR (frequency (run.out ("left"), fs), c.hz, c.hz * 1e-3) << c.freq << " Hz, " << c.volts << " V";
        EXPECT_NEAR (peak (run.out ("left")), 5.0, 0.01);
    }
}

TEST (RingModTest, OutsideCarrierMultipliesAndHoldsTheSine)
{
    // 5 V DC on CARRIER passes the input as it is, 0 V silences it.
    for (const float carrier : { 5.0f, 0.0f })
    {
        ModuleRun run (ModuleType::ringMod);
        run.patch ("left", source::sine (300.0, 4.0f)).patch ("carrier", source::dc (carrier)).patch ("cv", source::dc (3.0f));
        run.play (4800);
        const auto& y = run.out ("left");
        for (size_t t = 0; t < y.size(); ++t)
            ASSERT_EQ (y[t], carrier == 0.0f ? 0.0f : 4.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * (double) t / fs))
                << carrier << " V, sample " << t;
    }

    // The internal sine waits while the carrier is patched and goes on from where it was.
    ModuleRun held (ModuleType::ringMod), straight (ModuleType::ringMod);
    held.patch ("left", source::dc (5.0f)).play (1000);
    held.patch ("carrier", source::dc (5.0f)).play (3000);
    held.unpatch ("carrier").play (2000);
    straight.patch ("left", source::dc (5.0f)).play (3000);
    for (size_t t = 0; t < 3000; ++t)
    {
        const size_t at = t < 1000 ? t : t + 3000;
        ASSERT_EQ (held.out ("left")[at], straight.out ("left")[t]) << t;
    }
}
} // namespace
} // namespace vond
