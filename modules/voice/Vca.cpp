// VCA: the polyphonic amplifier. Each voice's audio is multiplied by LEVEL and by its control
// voltage (0..10 V opens it from shut to fully open), taken straight (LIN) or through an
// exponential curve (EXP, -30 dB at 5 V). Switching the response crossfades the two curves over
// 10 ms. Without a CV cable the VCA is open; without audio it is silent.

#include "engine/ModuleTypes.h"
#include "engine/dsp/Dsp.h"

#include <algorithm>
#include <cmath>

namespace vond
{
const ModuleSpec& vcaSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = "vca";
        s.title = "VCA";
        s.subtitle = "AMP";
        s.category = "Amps & mixers";
        s.widthHp = 6;
        s.finish = Finish::graphite;
        s.accent = 0xfff2c12e;
        s.params = {
            knob ("level", "LEVEL", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::large, 15.2f, 31.0f),
            switchControl (ControlKind::toggle, "response", "RESPONSE", { "LIN", "EXP" }, 0, 15.2f, 53.0f),
        };
        s.inputs = { { "cv", "CV", 15.2f, 73.0f }, { "in", "IN", 15.2f, 91.0f } };
        s.outputs = { { "out", "OUT", 15.2f, 109.0f } };
        return s;
    }();
    return spec;
}

namespace
{
enum Param { levelParam, responseParam };
enum Input { cvInput, audioInput };

class VcaModule final : public Module
{
public:
    VcaModule() : Module (vcaSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const auto& cvIn = inputs[cvInput];
        const auto& audioIn = inputs[audioInput];
        const int m = std::max (cvIn.channels, audioIn.channels);
        const int voiceCount = std::max (m, 1);
        auto& out = outputs[0];
        out.channels = voiceCount;

        // LEVEL and the LIN (0) to EXP (1) crossfade, shared by every voice.
        level.next (param (levelParam), n);
        float gainLevel[maxBlock], fade[maxBlock];
        for (int i = 0; i < n; ++i)
            gainLevel[i] = level.at (i);

        const float target = param (responseParam) > 0.5f ? 1.0f : 0.0f;
        if (response < 0.0f)
            response = target;
        const float fadeStep = (float) (1.0 / std::max (sampleRate * 0.01, 1.0));   // full way in 10 ms
        bool anyExp = false;
        for (int i = 0; i < n; ++i)
        {
            response = target > response ? std::min (response + fadeStep, target)
                                         : std::max (response - fadeStep, target);
            fade[i] = response;
            anyExp = anyExp || response > 0.0f;
        }

        // A single voice is never culled: a mono VCA may serve a patch without MIDI voices.
        const bool cull = m >= 2 && ctx.voiceCulling;
        for (int v = 0; v < voiceCount; ++v)
        {
            float* y = out.data[v];
            if ((cull && (ctx.activeVoices & (1u << v)) == 0) || audioIn.channels == 0)
            {
                std::fill (y, y + n, 0.0f);
                continue;
            }

            const float* x = inputRow (audioIn, v);
            if (cvIn.channels == 0)
            {
                for (int i = 0; i < n; ++i)
                    y[i] = gainLevel[i] * x[i];
                continue;
            }

            const float* cv = inputRow (cvIn, v);
            if (! anyExp)
            {
                for (int i = 0; i < n; ++i)
                    y[i] = std::clamp (cv[i] * 0.1f, 0.0f, 1.0f) * gainLevel[i] * x[i];
                continue;
            }

            for (int i = 0; i < n; ++i)
            {
                const float c = std::clamp (cv[i] * 0.1f, 0.0f, 1.0f);
                const float e = fade[i] > 0.0f ? (std::pow (1000.0f, c) - 1.0f) / 999.0f : 0.0f;
                const float gain = c + (e - c) * fade[i];
                y[i] = gain * gainLevel[i] * x[i];
            }
        }
    }

private:
    // Module-wide state
    LinearRamp level;         // LEVEL, glided across each sub-block
    float response = -1.0f;   // crossfade LIN (0) to EXP (1); below 0 until the first sub-block
};
} // namespace

std::unique_ptr<Module> makeVca()
{
    return std::make_unique<VcaModule>();
}
} // namespace vond
