/*
 * Tests StereoFx, the frame that stereo effects build on, using a test effect whose wet path
 * negates and delays what it is fed and records it. effectSpec gives the panel description, with
 * two jacks each way placed by width. Running the effect through ModuleRun shows how the frame
 * fills the wet path: polyphonic cables are summed to one voice, and R is normalled from L but not
 * L from R. It also shows the dry path delayed by the effect's latency, and MIX blending dry and
 * wet in equal parts at 0.5, gliding over one sub-block when it changes.
 */
#include "modules/effects/StereoFx.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vond
{
namespace
{
using namespace test;

const ModuleSpec& invertSpec()
{
    // Built once by an immediately called lambda, so every InvertFx refers to the same static
    // spec. effectSpec brings no knobs, so MIX (0 to 1, default 1) is added here.
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec ("invert", "INVERT", "TEST", 8, Finish::black, 0xffffffff);
        s.params = { knob ("mix", "MIX", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::medium, 20.3f, 55.0f) };
        return s;
    }();
    return spec;
}

// The wet path turns each side upside down and lags it by the frame's latency, and keeps what
// the frame handed it.
struct InvertFx : StereoFx
{
    // latency is set after the base is built; the frame delays its dry path by it.
    InvertFx (int lag) : StereoFx (invertSpec()) { latency = lag; }

    // Each sample is stored before its output is read, so fedLeft and fedRight keep growing across
    // calls and `now` counts samples since the start. The output is minus the input `latency`
    // samples back, and zero before that: at latency 5, a click at sample 40 leaves as -1 at 45.
    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            fedLeft.push_back (left[i]);
            fedRight.push_back (right[i]);
            const size_t now = fedLeft.size() - 1;
            left[i] = now >= (size_t) latency ? -fedLeft[now - (size_t) latency] : 0.0f;
            right[i] = now >= (size_t) latency ? -fedRight[now - (size_t) latency] : 0.0f;
        }
    }

    // Holds every sample the frame passed to processWet, in order, for the tests to inspect.
    Signal fedLeft, fedRight;
};

// Sine starting from phase 0, at the 48 kHz rate the runs use.
Signal tone (double hz, float volts, size_t length)
{
    Signal x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = volts * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / 48000.0);
    return x;
}

// Sums the voices sample by sample; the first voice sets the length, and the others must be at
// least as long.
Signal sum (const std::vector<Signal>& voices)
{
    Signal s (voices[0].size(), 0.0f);
    for (const auto& v : voices)
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += v[i];
    return s;
}

// ASSERT ends the helper at the first mismatch, so one bad signal reports once; a tolerance of 0
// demands exact equality.
void expectSignal (const Signal& got, const Signal& expected, float tolerance, const char* what)
{
    ASSERT_EQ (got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR (got[i], expected[i], tolerance) << what << ", sample " << i;
}

// Taken by value so the caller's signal is kept; this is the expected wet output at latency 0.
Signal negated (Signal x)
{
    for (auto& v : x)
        v = -v;
    return x;
}

TEST (StereoFxTest, DescriptionHeadPlacesTheJacksByWidth)
{
    struct Case { int widthHp; float xLeft, xRight; };
    // Width 8 puts the jacks at 11 and 29.6; widths 10 and 12 share 13 and 38.
    for (const auto& c : { Case { 8, 11.0f, 29.6f }, Case { 10, 13.0f, 38.0f }, Case { 12, 13.0f, 38.0f } })
    {
        const auto s = effectSpec ("fx", "FX", "SUB", c.widthHp, Finish::navy, 0xff123456);
        // The category is Effects whatever sub-category is passed.
        EXPECT_EQ (s.category, "Effects");
        EXPECT_EQ (s.widthHp, c.widthHp);
        EXPECT_EQ (s.finish, Finish::navy);
        EXPECT_EQ (s.accent, 0xff123456u);
        EXPECT_TRUE (s.params.empty() && s.actions.empty() && s.displays.empty());
        for (const auto* ports : { &s.inputs, &s.outputs })
        {
            ASSERT_EQ (ports->size(), 2u) << c.widthHp;
            EXPECT_EQ ((*ports)[0].id, "left");
            EXPECT_EQ ((*ports)[0].label, "L");
            EXPECT_EQ ((*ports)[1].id, "right");
            EXPECT_EQ ((*ports)[1].label, "R");
            EXPECT_EQ ((*ports)[0].x, c.xLeft) << c.widthHp;
            EXPECT_EQ ((*ports)[1].x, c.xRight) << c.widthHp;
        }
        EXPECT_EQ (s.inputs[0].y, 89.0f);
        EXPECT_EQ (s.outputs[1].y, 108.0f);
    }
}

TEST (StereoFxTest, SumsFeedsAlignsAndBlendsDryAndWet)
{
    constexpr size_t length = 256;
    const Signal a = tone (440.0, 2.0f, length), b = tone (1000.0, 1.5f, length);
    const std::vector<Signal> voices { tone (100.0, 1.0f, length), tone (300.0, 1.0f, length),
                                       tone (700.0, 0.5f, length), tone (2000.0, 0.25f, length) };
    Signal click (length, 0.0f);
    click[40] = 1.0f;

    struct Case
    {
        const char* name;
        int latency;
        std::function<void (ModuleRun&)> setUp;   // then 256 samples are played
        std::function<void (const ModuleRun&, const InvertFx&)> check;
    };
    const Case cases[] = {
        { "nothing patched: silence in, silence out", 0, [] (ModuleRun&) {},
          [&] (const ModuleRun& r, const InvertFx& fx) {
              expectSignal (fx.fedLeft, Signal (length, 0.0f), 0.0f, "fed left");
              expectSignal (fx.fedRight, Signal (length, 0.0f), 0.0f, "fed right");
              expectSignal (r.out ("left"), Signal (length, 0.0f), 0.0f, "left");
              expectSignal (r.out ("right"), Signal (length, 0.0f), 0.0f, "right");
          } },
        { "L only: R follows L", 0, [&] (ModuleRun& r) { r.patch ("left", source::signal (a)); },
          [&] (const ModuleRun& r, const InvertFx& fx) {
              // With R unpatched, the frame feeds L to both sides of the wet path.
              expectSignal (fx.fedLeft, a, 0.0f, "fed left");
              expectSignal (fx.fedRight, a, 0.0f, "fed right");
              expectSignal (r.out ("right"), negated (a), 1e-6f, "right");
          } },
        { "R only: the left side is silent", 0, [&] (ModuleRun& r) { r.patch ("right", source::signal (b)); },
          [&] (const ModuleRun& r, const InvertFx& fx) {
              // There is no normalling the other way: L stays silent while R is fed.
              expectSignal (fx.fedLeft, Signal (length, 0.0f), 0.0f, "fed left");
              expectSignal (fx.fedRight, b, 0.0f, "fed right");
              expectSignal (r.out ("left"), Signal (length, 0.0f), 0.0f, "left");
              expectSignal (r.out ("right"), negated (b), 1e-6f, "right");
          } },
        { "a 4-voice cable is summed into one side", 0,
          [&] (ModuleRun& r) { r.patch ("left", source::perChannel (voices), 4).patch ("right", source::signal (b)); },
          [&] (const ModuleRun& r, const InvertFx& fx) {
              // The four voices reach processWet as their sum, and both outputs carry one channel.
              expectSignal (fx.fedLeft, sum (voices), 1e-6f, "fed left");
              expectSignal (fx.fedRight, b, 0.0f, "fed right");
              EXPECT_EQ (r.channels ("left"), 1);
              EXPECT_EQ (r.channels ("right"), 1);
          } },
        { "mix 0 is exactly dry", 0,
          [&] (ModuleRun& r) { r.set ("mix", 0.0f).patch ("left", source::signal (a)).patch ("right", source::signal (b)); },
          [&] (const ModuleRun& r, const InvertFx&) {
              expectSignal (r.out ("left"), a, 0.0f, "left");
              expectSignal (r.out ("right"), b, 0.0f, "right");
          } },
        { "mix 1 is the wet signal", 0,
          [&] (ModuleRun& r) { r.set ("mix", 1.0f).patch ("left", source::signal (a)).patch ("right", source::signal (b)); },
          [&] (const ModuleRun& r, const InvertFx&) {
              expectSignal (r.out ("left"), negated (a), 1e-6f, "left");
              expectSignal (r.out ("right"), negated (b), 1e-6f, "right");
          } },
        { "the first sub-block plays at the stored mix, without a ramp", 0,
          [&] (ModuleRun& r) { r.set ("mix", 0.5f).patch ("left", source::dc (1.0f)); },
          [&] (const ModuleRun& r, const InvertFx&) {
              // Dry 1 and wet -1 in equal parts give exactly 0 from the first sample. A ramp from
              // the spec's default MIX of 1 would start near -1.
              expectSignal (r.out ("left"), Signal (length, 0.0f), 0.0f, "left");
          } },
        { "latency 5 delays the dry path to meet the wet one", 5,
          [&] (ModuleRun& r) { r.set ("mix", 0.0f).patch ("left", source::signal (click)); },
          [&] (const ModuleRun& r, const InvertFx&) {
              // At mix 0 the click at 40 leaves at 45, on R too, since R follows L.
              Signal late (length, 0.0f);
              late[45] = 1.0f;
              expectSignal (r.out ("left"), late, 0.0f, "dry left");
              expectSignal (r.out ("right"), late, 0.0f, "dry right");
          } },
        { "latency 5 at mix 0.5: the aligned click cancels on both sides", 5,
          [&] (ModuleRun& r) { r.set ("mix", 0.5f).patch ("left", source::signal (click)); },
          [&] (const ModuleRun& r, const InvertFx&) {
              // The dry click and the negated wet click both land on 45 and cancel exactly.
              expectSignal (r.out ("left"), Signal (length, 0.0f), 0.0f, "left");
              expectSignal (r.out ("right"), Signal (length, 0.0f), 0.0f, "right");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fx = std::make_unique<InvertFx> (c.latency);
        // The reference is taken before the move empties fx. run owns the effect from then on and
        // keeps it alive while check reads its fed samples.
        const auto& probe = *fx;
        ModuleRun run (std::move (fx));
        c.setUp (run);
        run.play (length);
        c.check (run, probe);
    }
}

TEST (StereoFxTest, MixMovesInThirtyTwoEqualStepsOverTheNextSubBlock)
{
    ModuleRun run (std::make_unique<InvertFx> (0));
    run.set ("mix", 0.0f).patch ("left", source::dc (1.0f));   // dry 1 V, wet -1 V
    run.play (maxBlock);
    run.set ("mix", 1.0f).play (2 * maxBlock);
    const auto& out = run.out ("left");
    for (int i = 0; i < maxBlock; ++i)
    {
        // The block before the change is untouched dry signal, exactly 1.
        EXPECT_EQ (out[(size_t) i], 1.0f) << i;
        // The ramp goes from dry to wet in maxBlock equal steps and ends on wet: i = 0 gives 1 -
        // 2/maxBlock, and i = maxBlock - 1 gives -1. FLOAT_EQ allows for rounding within the ramp.
        EXPECT_FLOAT_EQ (out[(size_t) (maxBlock + i)], 1.0f - 2.0f * (float) (i + 1) / maxBlock) << i;
        EXPECT_EQ (out[(size_t) (2 * maxBlock + i)], -1.0f) << i;
    }
}
} // namespace
} // namespace vond
