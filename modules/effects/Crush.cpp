// CRUSH: a bit crusher. BITS (1..16, continuous) sets how many levels the +-5 V signal is rounded
// to, in steps of 5 / 2^(BITS - 1) V; RATE sets how often a new value is taken and held, 100 Hz
// to 48 kHz and never above the host rate. RATE CV adds octaves to it (1 V/oct, at least 20 Hz).
// Levels beyond +-5 V pass unclipped. Audio in and out at +-5 V; MIX blends dry and crushed.

#include "modules/effects/StereoFx.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { bitsParam, rateParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, cvIn, inputCount };
enum Output { leftOut, rightOut, outputCount };
} // namespace

const ModuleSpec& crushSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::crush, "CRUSH", "BITS & RATE", 8, Finish::graphite, 0xff8cff6a);
        s.params = {
            knob ("bits", "BITS", { 1.0f, 16.0f }, 8.0f, Unit::plain, KnobSize::large, 20.3f, 32.0f),
            knob ("rate", "RATE", expRange (100.0f, 48000.0f), 8000.0f, Unit::hertz, KnobSize::medium, 11.0f, 55.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::medium, 29.6f, 55.0f),
        };
        s.inputs.push_back ({ "cv", "RATE CV", 20.3f, 74.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class CrushModule final : public StereoFx
{
public:
    CrushModule() : StereoFx (crushSpec()) { mixParam = dryWetParam; }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        // Levels per volt-range: the signal in +-1 is rounded to steps of 1 / q.
        const float q = std::exp2 (param (bitsParam) - 1.0f);
        const float fs = (float) sampleRate;
        const float rate = param (rateParam);
        const auto phaseStep = [fs] (float hz) { return std::clamp (hz, 20.0f, std::max (fs, 20.0f)) / fs; };
        const bool modulated = inputs[cvIn].channels > 0;
        const float* cv = inputRow (inputs[cvIn], 0);
        const float still = phaseStep (rate);

        for (int i = 0; i < n; ++i)
        {
            holdPhase += modulated ? phaseStep (std::exp2 (cv[i]) * rate) : still;
            if (holdPhase >= 1.0f)
            {
                holdPhase -= std::floor (holdPhase);
                holdLeft = std::round (left[i] * 0.2f * q) / q * 5.0f;
                holdRight = std::round (right[i] * 0.2f * q) / q * 5.0f;
            }
            left[i] = holdLeft;
            right[i] = holdRight;
        }
    }

private:
    // Sample and hold, V; the phase counts periods of the reduced rate and starts full, so the
    // first sample takes a value at once
    float holdPhase = 1.0f;
    float holdLeft = 0.0f;
    float holdRight = 0.0f;
};
} // namespace

std::unique_ptr<Module> makeCrush()
{
    return std::make_unique<CrushModule>();
}
} // namespace vond
