/*
 * Tests for the delay module, run through ModuleRun. Each test sets parameters, patches sources,
 * plays a number of samples and reads the recorded L and R outputs. Most tests start from echo,
 * which is fully wet and has a single one-sample click on L at clickAt. So at a delay of d
 * samples, the first repeat lands at clickAt + d and any other non-zero sample is a further repeat
 * or smear. The "time" parameter is an index into the Time note values, and the expected sample
 * counts follow from the host tempo. With a tempo set, tests can also change time, feedback, tone
 * or mix between plays.
 */
#include "engine/ModuleTypes.h"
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
// A repeat d samples late shows at index 100 + d, and the samples before the click stay at zero.
constexpr size_t clickAt = 100;

// The order must match delayBeats, since the index goes straight in: t8D is index 5,
// delayBeats[t8D] is 0.75 beat, and at 120 BPM that is 0.75 x 24000 = 18000 samples, as in the
// table below.
enum Time { t32 = 0, t16T, t16, t8T, t8, t8D, t4T, t4, t4D, t2 };

// Repeats only, one click on L: no feedback unless asked, both sides alike unless PING PONG.
ModuleRun echo (int time, float feedback = 0.0f, bool pingPong = false)
{
    ModuleRun run (ModuleType::delay);
    run.set ("time", (float) time).set ("feedback", feedback).set ("mix", 1.0f).set ("tone", 20000.0f)
        .set ("pingpong", pingPong ? 1.0f : 0.0f);
    // The gate is high from clickAt up to clickAt + 1, giving a single 1 V sample.
    run.patch ("left", source::gate ({ { clickAt, clickAt + 1 } }, 1.0f));
    return run;
}

Signal slice (const Signal& x, size_t from, size_t length)
{
    // The end is clamped to x.size(), so a window running past the recording comes back shorter,
    // not out of range.
    return Signal (x.begin() + (long) from, x.begin() + (long) std::min (from + length, x.size()));
}

Source burst (Source s, size_t length)
{
    // From sample `length` on the source gives 0, so later windows hold only the delayed copies.
    return [s = std::move (s), length] (int c, size_t i) { return i < length ? s (c, i) : 0.0f; };
}

TEST (DelayTest, NoteValuesAtTheHostTempo)
{
    struct Case { double bpm; int time; size_t samples; };
    const Case cases[] = {
        { 120.0, t32, 3000 },  { 120.0, t16T, 4000 }, { 120.0, t16, 6000 },  { 120.0, t8T, 8000 },
        { 120.0, t8, 12000 },  { 120.0, t8D, 18000 }, { 120.0, t4T, 16000 }, { 120.0, t4, 24000 },
        { 120.0, t4D, 36000 }, { 120.0, t2, 48000 },  { 90.0, t8, 16000 },
        { 10.0, t2, 216001 },   // 12 s asked: held at the 4.5 s line minus 3 samples
    };
    EXPECT_DOUBLE_EQ (delayBeats[t8D], 0.75);
    for (const auto& c : cases)
    {
        auto run = echo (c.time);
        run.host.bpm = c.bpm;
        run.play (clickAt + c.samples + 200);
        const auto& left = run.out ("left");
        EXPECT_NEAR (left[clickAt + c.samples], 1.0f, 1e-6f) << c.bpm << " BPM, choice " << c.time;
        // With one sample of 1 and the rest 0, the RMS over N samples is sqrt(1/N). A second
        // repeat or any spreading of the click would raise it.
        EXPECT_NEAR (rms (left), std::sqrt (1.0 / (double) left.size()), 1e-6) << "a single repeat";
        EXPECT_EQ (run.out ("right"), left);
    }
}

TEST (DelayTest, ANewTimeIsReachedExactly)
{
    auto run = echo (t8D);
    // L is left unpatched here, so nothing is written into the line while its time glides from
    // 18000 to 24000 samples.
    run.unpatch ("left").play (1000);
    // 100000 samples are about 40 e-folds, leaving 6000 x e^-40 samples of the move, far below one
    // sample.
    run.set ("time", (float) t4).play (100000);   // the glide, about 2500 samples per e-fold

    const size_t click = run.now();
    run.patch ("left", source::gate ({ { click, click + 1 } }, 1.0f)).play (24100);
    const auto& left = run.out ("left");
    EXPECT_NEAR (left[click + 24000], 1.0f, 1e-6f);
    // Both neighbours of the repeat must be zero, so the settled delay is a whole 24000 samples
    // with no interpolation spreading the click.
    EXPECT_NEAR (left[click + 23999], 0.0f, 1e-6f);
    EXPECT_NEAR (left[click + 24001], 0.0f, 1e-6f);
}

TEST (DelayTest, TimeChangeGlidesWithoutAJump)
{
    // 12000 samples are 52.5 periods of 210 Hz: a jump from 1/8 to 1/4 would flip the sign.
    auto run = echo (t8);
    run.patch ("left", source::sine (210.0, 5.0f)).play (30000);
    run.set ("time", (float) t4).play (60000);
    const auto& y = run.out ("left");
    float steepest = 0.0f;
    for (size_t t = 30001; t < y.size(); ++t)
        steepest = std::max (steepest, std::abs (y[t] - y[t - 1]));
    // The sine moves at most 0.1374 V per sample; gliding, the read position runs at most
    // |1 - 12000 x 0.0004| = 3.8 times as fast (backwards).
    EXPECT_LT (steepest, 0.1374f * 3.8f + 0.01f);
    EXPECT_GT (steepest, 0.1374f * 2.0f);   // it does glide, like tape
    // Once the glide has settled, the read position runs at the normal speed again, so the sine
    // comes out at its own 210 Hz.
    EXPECT_NEAR (frequency (slice (y, 80000, 10000), fs), 210.0, 0.5);
}

TEST (DelayTest, PingPongRepeatsGoLeftRightLeft)
{
    auto run = echo (t16, 0.6f, true);
    // The 6000-sample spacing is the t16 length at 120 BPM from the first table. Four spacings
    // cover three repeats plus their windows.
    run.play (clickAt + 4 * 6000);
    const auto& left = run.out ("left");
    const auto& right = run.out ("right");
    const struct { size_t repeat; bool onLeft; } order[] = { { 1, true }, { 2, false }, { 3, true } };
    for (const auto& r : order)
    {
        const size_t from = clickAt + r.repeat * 6000;
        // A 200-sample window from each expected repeat start. The click on L must come back first
        // on L, then on R, then on L again.
        const double loud = peak (slice (r.onLeft ? left : right, from, 200));
        const double quiet = peak (slice (r.onLeft ? right : left, from, 200));
        EXPECT_GT (loud, 0.2) << "repeat " << r.repeat;
        EXPECT_LT (quiet, 1e-6) << "repeat " << r.repeat;
    }
}

TEST (DelayTest, FullFeedbackDecaysAndEveryRepeatStaysWithinFiveVolts)
{
    // 6000 samples is a t16 repeat. The 2400-sample burst fills 40 % of it, so consecutive repeats
    // do not overlap.
    constexpr size_t period = 6000, length = 2400;
    auto run = echo (t16, 0.95f);
    run.patch ("left", burst (source::sine (200.0, 20.0f), length));
    run.play (25 * period);
    const auto& y = run.out ("left");
    ASSERT_TRUE (allFinite (y));

    // A 20 V burst comes back once unchanged at 20 V. Only the later, fed-back repeats are held to
    // 5 V.
    EXPECT_NEAR (peak (slice (y, period, length)), 20.0, 0.1);   // the first repeat is the input itself
    double previous = 1e9;
    for (size_t k = 2; k < 25; ++k)
    {
        // 100 extra samples catch any tail the feedback path adds after the burst.
        const auto repeat = slice (y, k * period, length + 100);
        EXPECT_LE (peak (repeat), 5.0) << "repeat " << k;
        EXPECT_LT (rms (repeat), previous) << "repeat " << k;
        previous = rms (repeat);
    }
    EXPECT_LT (previous, 1.0);
}

TEST (DelayTest, ToneDarkensEachRepeat)
{
    // 12000 samples is a t8 repeat. The noise burst fills 4800 of them.
    constexpr size_t period = 12000, length = 4800;
    auto run = echo (t8, 0.9f);
    run.set ("tone", 1000.0f).patch ("left", burst (source::noise (5.0f), length));
    run.play (4 * period + length);
    const auto& y = run.out ("left");

    // Highs (6..12 kHz) against lows (100..400 Hz), in dB: the first repeat is full-band, each
    // later one has passed the 1 kHz low-pass once more (about -18 dB at 8 kHz).
    const auto tilt = [&] (size_t k)
    {
        const auto repeat = slice (y, k * period, length);
        return bandPowerDb (repeat, fs, 6000.0, 12000.0) - bandPowerDb (repeat, fs, 100.0, 400.0);
    };
    // The first repeat keeps the noise's tilt near 0 dB. Each later pass must drop the highs by at
    // least 12 dB more than the pass before.
    EXPECT_NEAR (tilt (1), 0.0, 3.0);
    EXPECT_LT (tilt (2), tilt (1) - 12.0);
    EXPECT_LT (tilt (3), tilt (2) - 12.0);
}

TEST (DelayTest, MixZeroPassesTheDrySum)
{
    // Two voices at 1 V and -0.25 V sum to the 0.75 V expected on L. R carries 2 V DC.
    const std::vector<Signal> voices { Signal (9600, 1.0f), Signal (9600, -0.25f) };
    struct Case { const char* name; bool left, right; float dryLeft, dryRight; };
    const Case cases[] = {
        { "both sides", true, true, 0.75f, 2.0f },
        { "L only: R follows", true, false, 0.75f, 0.75f },
        { "R only: L is silent", false, true, 0.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        ModuleRun run (ModuleType::delay);
        run.set ("mix", 0.0f).set ("time", (float) t32);
        if (c.left)
            run.patch ("left", source::perChannel (voices), 2);
        if (c.right)
            run.patch ("right", source::dc (2.0f));
        run.play (9600);
        for (float v : run.out ("left"))
            ASSERT_EQ (v, c.dryLeft) << c.name;
        for (float v : run.out ("right"))
            ASSERT_EQ (v, c.dryRight) << c.name;
    }
}
} // namespace
} // namespace vond
