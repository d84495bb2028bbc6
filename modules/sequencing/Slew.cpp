// SLEW: a polyphonic slew limiter (portamento, lag). Each voice's output follows its input but
// rises and falls no faster than RISE and FALL allow (0 to 5 s). LIN moves at a constant rate
// that covers 10 V in the set time; EXP approaches the input exponentially, covering 99 % of any
// step in the set time. Different RISE and FALL make an asymmetric lag, e.g. a peak follower.

#include "engine/Registry.h"
#include "engine/dsp/OnePole.h"
#include "engine/dsp/Voices.h"
#include "modules/sequencing/ToolSpec.h"

#include <algorithm>
#include <array>

namespace vond
{
namespace
{
enum Param { riseParam, fallParam, shapeParam, paramCount };
enum Input { slewIn, inputCount };
enum Output { slewOut, outputCount };
} // namespace

const ModuleSpec& slewSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::slew.toRawUTF8(), "SLEW", "LIMITER", "Utilities", 6, Finish::navy, 0xff7fd8ff);
        s.params = {
            knob ("rise", "RISE", { 0.0f, 5000.0f, 0.0f, 0.3f }, 100.0f, Unit::milliseconds, KnobSize::medium, 15.24f, 30.0f),
            knob ("fall", "FALL", { 0.0f, 5000.0f, 0.0f, 0.3f }, 100.0f, Unit::milliseconds, KnobSize::medium, 15.24f, 51.0f),
            switchControl (ControlKind::toggle, "shape", "SHAPE", { "LIN", "EXP" }, 0, 15.24f, 68.0f),
        };
        s.inputs = { { "in", "IN", 15.24f, 86.0f } };
        s.outputs = { { "out", "OUT", 15.24f, 107.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr float unlimited = 1e9f;   // V per sample: no limit at a time of 0
constexpr float fullSwing = 10.0f;  // V that a LIN slew covers in the set time

class SlewModule final : public Module
{
public:
    SlewModule() : Module (slewSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const auto& in = inputs[slewIn];
        const int voices = std::max (takeVoicesFromInputs (*this), 1);   // an unpatched input glides one voice to 0 V

        const float rate = (float) sampleRate;
        const float rise = param (riseParam) * 0.001f;   // s
        const float fall = param (fallParam) * 0.001f;
        const bool exponential = param (shapeParam) > 0.5f;
        const float up = rise > 0.0f ? fullSwing / (rise * rate) : unlimited;   // V per sample
        const float down = fall > 0.0f ? fullSwing / (rate * fall) : unlimited;
        const float riseCoef = onePoleCoefficientForTime (rise, sampleRate);
        const float fallCoef = onePoleCoefficientForTime (fall, sampleRate);

        for (int v = 0; v < voices; ++v)
        {
            const float* x = inputRow (in, v);
            float* y = outputs[slewOut].data[v];
            auto& l = level[(size_t) v];
            for (int i = 0; i < ctx.numSamples; ++i)
            {
                if (exponential)
                {
                    l.process (x[i], l.y < x[i] ? riseCoef : fallCoef);
                }
                else
                {
                    const float d = x[i] - l.y;
                    l.y = d < -down ? l.y - down : l.y + std::min (up, d);
                }
                y[i] = l.y;
            }
        }
    }

private:
    // Per voice: the output level, V; voices not in use keep theirs until they come back.
    std::array<OnePole, maxChannels> level;
};
} // namespace

std::unique_ptr<Module> makeSlew()
{
    return std::make_unique<SlewModule>();
}
} // namespace vond
