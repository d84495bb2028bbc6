// RING MOD: multiplies the stereo pair by a carrier. With something on CARRIER that signal is the
// carrier (channel 0, +-5 V in gives a +-5 V product: 5 V DC passes the audio unchanged, 0 V
// silences it); otherwise an internal sine at FREQ, which FREQ CV moves by octaves (1 V/oct) up
// to at most 0.45 of the sample rate. Audio in and out at +-5 V; MIX blends dry and product.

#include "modules/effects/StereoFx.h"
#include "modules/effects/SweepLfo.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { freqParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, carrierIn, cvIn, inputCount };
enum Output { leftOut, rightOut, outputCount };

constexpr float highestStep = 0.45f;   // cycles per sample of the internal sine
} // namespace

const ModuleSpec& ringModSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::ringMod, "RING MOD", "MULTIPLIER", 8, Finish::green, 0xffd6ff4a);
        s.params = {
            knob ("freq", "FREQ", expRange (5.0f, 5000.0f), 440.0f, Unit::hertz, KnobSize::large, 20.3f, 33.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::medium, 20.3f, 56.0f),
        };
        s.inputs.push_back ({ "carrier", "CARRIER", 11.0f, 72.0f });
        s.inputs.push_back ({ "cv", "FREQ CV", 29.6f, 72.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class RingModModule final : public StereoFx
{
public:
    RingModModule() : StereoFx (ringModSpec()) { mixParam = dryWetParam; }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        // An outside carrier holds the internal sine where it is.
        if (inputs[carrierIn].channels > 0)
        {
            const float* carrier = inputRow (inputs[carrierIn], 0);
            for (int i = 0; i < n; ++i)
            {
                const float gain = 0.2f * carrier[i];
                left[i] *= gain;
                right[i] *= gain;
            }
            return;
        }

        const float fs = (float) sampleRate;
        const float freq = param (freqParam);
        const bool modulated = inputs[cvIn].channels > 0;
        const float* cv = inputRow (inputs[cvIn], 0);
        const float still = std::min (freq / fs, highestStep);
        for (int i = 0; i < n; ++i)
        {
            advancePhase (oscPhase, modulated ? std::min (std::exp2 (cv[i]) * freq / fs, highestStep) : still);
            const float s = std::sin (6.2831855f * oscPhase);
            left[i] *= s;
            right[i] *= s;
        }
    }

private:
    float oscPhase = 0.0f;   // the internal sine, 0..1
};
} // namespace

std::unique_ptr<Module> makeRingMod()
{
    return std::make_unique<RingModModule>();
}
} // namespace vond
