// CHORUS: a stereo ensemble. Each side runs through a short delay swept by one sine LFO around a
// fixed 12 ms, up to 7 ms deeper at full DEPTH; the right side sweeps with the cosine, a quarter
// period ahead of the left, so even a mono input comes out wide. RATE CV adds octaves to the LFO
// rate (1 V/oct, -10..10 V). Audio in and out at +-5 V; MIX blends the dry pair with the sweep.

#include "modules/effects/StereoFx.h"
#include "modules/effects/SweepLfo.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DelayRead.h"
#include "engine/dsp/LinearRamp.h"

#include <cmath>
#include <vector>

namespace vond
{
namespace
{
enum Param { rateParam, depthParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, cvIn, inputCount };
enum Output { leftOut, rightOut, outputCount };
} // namespace

const ModuleSpec& chorusSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::chorus, "CHORUS", "ENSEMBLE", 8, Finish::navy, 0xff7fd8ff);
        s.params = {
            knob ("rate", "RATE", expRange (0.05f, 8.0f), 0.6f, Unit::hertz, KnobSize::medium, 11.0f, 31.0f),
            knob ("depth", "DEPTH", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 29.6f, 31.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::large, 20.3f, 55.0f),
        };
        s.inputs.push_back ({ "cv", "RATE CV", 20.3f, 74.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class ChorusModule final : public StereoFx
{
public:
    ChorusModule() : StereoFx (chorusSpec()) { mixParam = dryWetParam; }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        const auto length = (size_t) (int) (newSampleRate * 0.05) + 4;   // 50 ms and the interpolation's guard
        bufferLeft.assign (length, 0.0f);
        bufferRight.assign (length, 0.0f);
        writeLeft = writeRight = 0;
    }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        if (bufferLeft.empty())
            return;

        const float fs = (float) sampleRate;
        const float samplesPerMs = 0.001f * fs;
        const float baseDelay = 12.0f * samplesPerMs;
        depth.next (param (depthParam) * 7.0f * samplesPerMs, n);

        const SweepRate rate (inputs[cvIn], param (rateParam), fs);
        const int length = (int) bufferLeft.size();

        for (int i = 0; i < n; ++i)
        {
            advancePhase (lfoPhase, rate.step (i));

            bufferLeft[(size_t) writeLeft] = left[i];
            writeLeft = (writeLeft + 1) % length;
            bufferRight[(size_t) writeRight] = right[i];
            writeRight = (writeRight + 1) % length;

            // Delays in samples behind the sample just written.
            const float sweep = depth.at (i);
            const float angle = 6.2831855f * lfoPhase;
            const float delayLeft = (std::sin (angle) * 0.5f + 0.5f) * sweep + baseDelay;
            const float delayRight = (std::cos (angle) * 0.5f + 0.5f) * sweep + baseDelay;
            left[i] = readDelay (bufferLeft.data(), length, (float) (writeLeft - 1) - delayLeft);
            right[i] = readDelay (bufferRight.data(), length, (float) (writeRight - 1) - delayRight);
        }
    }

private:
    // Delay lines, sized by prepare
    std::vector<float> bufferLeft;
    int writeLeft = 0;
    std::vector<float> bufferRight;
    int writeRight = 0;

    // Sweep
    float lfoPhase = 0.0f;   // 0..1
    LinearRamp depth;        // sweep depth in samples, glided across each sub-block
};
} // namespace

std::unique_ptr<Module> makeChorus()
{
    return std::make_unique<ChorusModule>();
}
} // namespace vond
