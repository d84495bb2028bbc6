// PHASER: a stereo six-stage phaser. Per side, six first-order all-pass filters share one corner
// that a sine LFO sweeps exponentially around 894 Hz, between 200 Hz and 4 kHz at full DEPTH
// (never above 0.45 of the sample rate); the right side's LFO runs a quarter period behind the
// left. FEEDBACK sends the chain's output back to its input through a soft saturator that adds
// at most +-5 V. RATE CV adds octaves to the LFO rate (1 V/oct, -10..10 V). The wet signal is
// the all-pass chain alone, so the notches appear where MIX blends it with the dry pair. Audio in
// and out at +-5 V.

#include "modules/effects/StereoFx.h"
#include "modules/effects/SweepLfo.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/LinearRamp.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { rateParam, depthParam, feedbackParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, cvIn, inputCount };
enum Output { leftOut, rightOut, outputCount };

constexpr int stageCount = 6;
} // namespace

const ModuleSpec& phaserSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::phaser, "PHASER", "6 STAGES", 8, Finish::cream, 0xffe0712d);
        s.params = {
            knob ("rate", "RATE", expRange (0.02f, 8.0f), 0.3f, Unit::hertz, KnobSize::medium, 11.0f, 30.0f),
            knob ("depth", "DEPTH", { 0.0f, 1.0f }, 0.8f, Unit::percent, KnobSize::medium, 29.6f, 30.0f),
            knob ("feedback", "FEEDBACK", { 0.0f, 0.9f }, 0.5f, Unit::percent, KnobSize::medium, 11.0f, 52.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 29.6f, 52.0f),
        };
        s.inputs.push_back ({ "cv", "RATE CV", 20.3f, 72.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
// tan x for |x| <= pi / 4 by its single-precision polynomial (no range reduction needed there).
float tanQuarter (float x)
{
    const float z = x * x;
    float p = 9.38540185543e-3f;
    p = p * z + 3.11992232697e-3f;
    p = p * z + 2.44301354525e-2f;
    p = p * z + 5.34112807005e-2f;
    p = p * z + 1.33387994085e-1f;
    p = p * z + 3.33331568548e-1f;
    return p * z * x + x;
}

// One side's chain: the fed-back input through six all-passes sharing the coefficient a.
float allPassChain (float x, float a, float feedback, float (&stage)[stageCount], float& lastOut)
{
    float u = x + fastTanh (lastOut * feedback * 0.2f) * 5.0f;
    for (float& s : stage)
    {
        const float y = a * u + s;
        s = u - a * y;
        u = y;
    }
    lastOut = u;
    return u;
}

class PhaserModule final : public StereoFx
{
public:
    PhaserModule() : StereoFx (phaserSpec()) { mixParam = dryWetParam; }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        std::fill (std::begin (stageLeft), std::end (stageLeft), 0.0f);
        std::fill (std::begin (stageRight), std::end (stageRight), 0.0f);
        lastOutLeft = lastOutRight = 0.0f;
    }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        const float fs = (float) sampleRate;
        const float feedback = param (feedbackParam);
        const SweepRate rate (inputs[cvIn], param (rateParam), fs);
        depth.next (param (depthParam), n);
        const float highestCorner = 0.45f * fs;   // below the tangent's pole at fs / 2

        // The all-pass coefficient for a sweep value of -1..1: the corner is 200 Hz times 20 to
        // the power (0.5 + 0.5 depth sweep), e^(ln 20 (...) + ln 200); with t = tan (pi fc / fs),
        // (t - 1) / (t + 1) is tan (pi fc / fs - pi / 4), an angle within +-pi / 4.
        const auto coefficient = [&] (float sweep, float d)
        {
            const float corner = std::min (std::exp ((sweep * 0.5f * d + 0.5f) * 2.9957318f + 5.2983174f), highestCorner);
            return tanQuarter (3.1415927f * corner / fs - 0.78539816f);
        };

        for (int i = 0; i < n; ++i)
        {
            advancePhase (lfoPhase, rate.step (i));
            const float d = depth.at (i);
            const float angle = 6.2831855f * lfoPhase;
            // sin (angle - pi/2): the right side a quarter period behind.
            left[i] = allPassChain (left[i], coefficient (std::sin (angle), d), feedback, stageLeft, lastOutLeft);
            right[i] = allPassChain (right[i], coefficient (-std::cos (angle), d), feedback, stageRight, lastOutRight);
        }
    }

private:
    // All-pass stages and each chain's previous output (the feedback source), V
    float stageLeft[stageCount] {};
    float stageRight[stageCount] {};
    float lastOutLeft = 0.0f;
    float lastOutRight = 0.0f;

    // Sweep
    float lfoPhase = 0.0f;   // 0..1
    LinearRamp depth;        // 0..1, glided across each sub-block
};
} // namespace

std::unique_ptr<Module> makePhaser()
{
    return std::make_unique<PhaserModule>();
}
} // namespace vond
