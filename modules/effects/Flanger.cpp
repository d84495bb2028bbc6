// FLANGER: a stereo jet sweep. Each side runs through a very short delay, 0.25 ms plus up to 5 ms
// at full DEPTH, swept by a sine LFO; the right side's LFO runs a quarter period behind the left.
// FEEDBACK sends the delay's output back into it, inverted below 0 (hollow) or as it is above
// (jet), through a soft saturator that adds at most +-5 V. RATE CV adds octaves to the LFO rate
// (1 V/oct, -10..10 V). Audio in and out at +-5 V; MIX blends the dry pair with the sweep.

#include "modules/effects/StereoFx.h"
#include "modules/effects/SweepLfo.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DelayRead.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/LinearRamp.h"

#include <cmath>
#include <vector>

namespace vond
{
namespace
{
enum Param { rateParam, depthParam, feedbackParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, cvIn, inputCount };
enum Output { leftOut, rightOut, outputCount };
} // namespace

const ModuleSpec& flangerSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::flanger, "FLANGER", "JET SWEEP", 8, Finish::aluminium, 0xff3d8bff);
        s.params = {
            knob ("rate", "RATE", expRange (0.02f, 5.0f), 0.2f, Unit::hertz, KnobSize::medium, 11.0f, 30.0f),
            knob ("depth", "DEPTH", { 0.0f, 1.0f }, 0.7f, Unit::percent, KnobSize::medium, 29.6f, 30.0f),
            knob ("feedback", "FEEDBACK", { -0.95f, 0.95f }, 0.6f, Unit::bipolarPercent, KnobSize::medium, 11.0f, 52.0f),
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
class FlangerModule final : public StereoFx
{
public:
    FlangerModule() : StereoFx (flangerSpec()) { mixParam = dryWetParam; }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        const auto length = (size_t) (int) (newSampleRate * 0.02) + 4;   // 20 ms and the interpolation's guard
        bufferLeft.assign (length, 0.0f);
        bufferRight.assign (length, 0.0f);
        writeLeft = writeRight = 0;
        lastOutLeft = lastOutRight = 0.0f;
    }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        if (bufferLeft.empty())
            return;

        const float fs = (float) sampleRate;
        const float samplesPerMs = 0.001f * fs;
        const float feedback = param (feedbackParam);
        const SweepRate rate (inputs[cvIn], param (rateParam), fs);
        depth.next (param (depthParam), n);
        const int length = (int) bufferLeft.size();

        for (int i = 0; i < n; ++i)
        {
            advancePhase (lfoPhase, rate.step (i));

            // Delays in samples behind the sample just written; sin (angle - pi/2) is the right
            // side's sweep, a quarter period behind.
            const float sweep = depth.at (i) * 5.0f;
            const float angle = 6.2831855f * lfoPhase;
            const float delayLeft = ((std::sin (angle) * 0.5f + 0.5f) * sweep + 0.25f) * samplesPerMs;
            const float delayRight = ((-std::cos (angle) * 0.5f + 0.5f) * sweep + 0.25f) * samplesPerMs;

            bufferLeft[(size_t) writeLeft] = left[i] + fastTanh (lastOutLeft * feedback * 0.2f) * 5.0f;
            writeLeft = (writeLeft + 1) % length;
            bufferRight[(size_t) writeRight] = right[i] + fastTanh (lastOutRight * feedback * 0.2f) * 5.0f;
            writeRight = (writeRight + 1) % length;

            lastOutLeft = readDelay (bufferLeft.data(), length, (float) (writeLeft - 1) - delayLeft);
            lastOutRight = readDelay (bufferRight.data(), length, (float) (writeRight - 1) - delayRight);
            left[i] = lastOutLeft;
            right[i] = lastOutRight;
        }
    }

private:
    // Delay lines, sized by prepare
    std::vector<float> bufferLeft;
    int writeLeft = 0;
    std::vector<float> bufferRight;
    int writeRight = 0;

    // Feedback: each line's previous output, V
    float lastOutLeft = 0.0f;
    float lastOutRight = 0.0f;

    // Sweep
    float lfoPhase = 0.0f;   // 0..1
    LinearRamp depth;        // 0..1, glided across each sub-block
};
} // namespace

std::unique_ptr<Module> makeFlanger()
{
    return std::make_unique<FlangerModule>();
}
} // namespace vond
