#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vond
{
namespace
{
using namespace test;

ModuleRun phaser (float rate, float depth, float mix, double hostRate = 48000.0)
{
    ModuleRun run (ModuleType::phaser, hostRate);
    run.set ("rate", rate).set ("depth", depth).set ("feedback", 0.0f).set ("mix", mix);
    return run;
}

Signal slice (const Signal& x, size_t from, size_t length)
{
    return Signal (x.begin() + (long) from, x.begin() + (long) std::min (from + length, x.size()));
}

// How far the band around `hz` lies below the band around `againstHz`, in about a sixth of a
// second of noise centred on `atSeconds` (while the corner moves little).
double notchDepthDb (const Signal& y, double fs, double atSeconds, double hz, double againstHz)
{
    const int order = fs > 24000.0 ? 12 : 10;
    const size_t length = (size_t) 2 << order;
    const auto part = slice (y, (size_t) (atSeconds * fs) - length / 2, length);
    const auto band = [&] (double f) { return bandPowerDb (part, fs, f * 0.97, f * 1.03, order); };
    return band (againstHz) - band (hz);
}

TEST (PhaserTest, NotchFollowsTheSweptCornerRightAQuarterPeriodBehind)
{
    // Half dry, half through six all-passes: a notch where the chain turns the phase by 540
    // degrees, at the corner itself; an octave above, the two add up again. RATE 0.25 Hz: the
    // left sine peaks at 1 s (corner 4 kHz) and bottoms at 3 s (200 Hz); the right follows
    // a second later.
    constexpr double fs = 48000.0;
    auto run = phaser (0.25f, 1.0f, 0.5f);
    run.patch ("left", source::noise (1.0f));
    run.play ((size_t) (4.2 * fs));
    struct Case { const char* side; double atSeconds, cornerHz; };
    const Case cases[] = { { "left", 1.0, 4000.0 }, { "left", 3.0, 200.0 }, { "right", 2.0, 4000.0 }, { "right", 4.0, 200.0 } };
    for (const auto& c : cases)
        EXPECT_GT (notchDepthDb (run.out (c.side), fs, c.atSeconds, c.cornerHz, 2.0 * c.cornerHz), 20.0)
            << c.side << " at " << c.atSeconds << " s";

    // DEPTH 0: the corner rests at 200 Hz times the square root of 20.
    auto still = phaser (0.25f, 0.0f, 0.5f);
    still.patch ("left", source::noise (1.0f)).play (48000);
    EXPECT_GT (notchDepthDb (still.out ("left"), fs, 0.5, 894.4, 1788.9), 20.0);
}

TEST (PhaserTest, CornerStaysBelowNearlyHalfTheSampleRate)
{
    // At an 8 kHz host rate the sweep's top, 4 kHz, would be the Nyquist frequency: the corner
    // stops at 3.6 kHz, and so does the notch there (the chain's 540 degrees; its 180 and 900
    // degree notches lie near 2.6 and 3.9 kHz, outside the bins searched).
    constexpr double fs = 8000.0;
    auto run = phaser (0.25f, 1.0f, 0.5f, fs);
    run.patch ("left", source::noise (1.0f));
    run.play ((size_t) (1.5 * fs));
    const auto part = slice (run.out ("left"), (size_t) (0.875 * fs), (size_t) (0.25 * fs));
    ASSERT_TRUE (allFinite (part));
    const double binHz = fs / 1024.0;
    double deepestHz = 0.0, deepest = 1e9;
    for (double f = 3000.0; f < 3800.0; f += binHz)
    {
        const double level = bandPowerDb (part, fs, f - binHz / 2, f + binHz / 2, 10);
        if (level < deepest)
        {
            deepest = level;
            deepestHz = f;
        }
    }
    EXPECT_NEAR (deepestHz, 3600.0, 2.0 * binHz);
}

TEST (PhaserTest, DepthChangeGlidesAcrossOneSubBlock)
{
    // A 2 kHz sine of 5 V moves at most 1.31 V per sample. At the sine's peak of the LFO (1 Hz,
    // 0.25 s) DEPTH between 0 and 1 moves the corner between 894 Hz and 4 kHz, which turns the
    // 2 kHz phase through the chain by 472 degrees: in one sample a jump of up to 8 V, glided
    // over 32 samples at most 1.3 V per sample more.
    auto run = phaser (1.0f, 1.0f, 1.0f);
    run.patch ("left", source::sine (2000.0, 5.0f));
    run.play (11008);
    for (int k = 0; k < 10; ++k)
        run.set ("depth", k % 2 == 0 ? 0.0f : 1.0f).play (96);
    const auto& y = run.out ("left");
    float steepest = 0.0f;
    for (size_t t = 11008; t < y.size(); ++t)
        steepest = std::max (steepest, std::abs (y[t] - y[t - 1]));
    EXPECT_LT (steepest, 2.8f);
}
} // namespace
} // namespace vond
