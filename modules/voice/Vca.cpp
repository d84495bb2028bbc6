// VCA: the polyphonic amplifier. Each voice's audio is multiplied by LEVEL and by its control
// voltage (0..10 V opens it from shut to fully open), taken straight (LIN) or through an
// exponential curve (EXP, -30 dB at 5 V). Switching the response crossfades the two curves over
// 10 ms. Without a CV cable the VCA is open; without audio it is silent.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/SwitchCrossfade.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { levelParam, responseParam, paramCount };
enum Input { cvIn, audioIn, inputCount };
enum Output { audioOut, outputCount };
} // namespace

const ModuleSpec& vcaSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::vca;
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
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class VcaModule final : public Module
{
public:
    VcaModule() : Module (vcaSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const auto& cv = inputs[cvIn];
        const auto& audio = inputs[audioIn];
        const int m = std::max (cv.channels, audio.channels);
        const int voiceCount = std::max (m, 1);
        auto& out = outputs[audioOut];
        out.channels = voiceCount;
        const uint32_t wasSilent = startRows (out);

        // LEVEL and the LIN (0) to EXP (1) crossfade, shared by every voice.
        level.next (param (levelParam), n);
        float gainLevel[maxBlock], fade[maxBlock];
        for (int i = 0; i < n; ++i)
            gainLevel[i] = level.at (i);

        const float target = param (responseParam) > 0.5f ? 1.0f : 0.0f;
        if (response.position < 0.0f)
            response.position = target;
        const float fadeStep = SwitchCrossfade::stepFor (0.01, sampleRate);   // the full way in 10 ms
        bool anyExp = target > 0.0f;
        if (response.position == target)
            std::fill (fade, fade + n, target);   // settled: the crossfade stands still
        else
            for (int i = 0; i < n; ++i)
            {
                fade[i] = response.advance (target, fadeStep);
                anyExp = anyExp || fade[i] > 0.0f;
            }

        // A single voice is never culled: a mono VCA may serve a patch without MIDI voices.
        // Silent rows are written once, then left alone.
        const bool cull = m >= 2 && ctx.voiceCulling;
        const uint32_t all = lanes::voicesBelow (voiceCount);
        const uint32_t playing = audio.channels == 0 ? 0u : cull ? all & ctx.activeVoices : all;
        silenceRows (out, all & ~playing, wasSilent);
        for (uint32_t rest = playing; rest != 0; rest &= rest - 1)
        {
            const int v = __builtin_ctz (rest);
            float* y = out.data[v];
            const float* x = inputRow (audio, v);
            if (cv.channels == 0)
            {
                for (int i = 0; i < n; ++i)
                    y[i] = gainLevel[i] * x[i];
                continue;
            }

            const float* control = inputRow (cv, v);
            if (! anyExp)
            {
                for (int i = 0; i < n; ++i)
                    y[i] = std::clamp (control[i] * 0.1f, 0.0f, 1.0f) * gainLevel[i] * x[i];
                continue;
            }

            // The EXP curve for the whole row at once, in lanes.
            float c[maxBlock] {}, power[maxBlock];
            for (int i = 0; i < n; ++i)
                c[i] = std::clamp (control[i] * 0.1f, 0.0f, 1.0f);
            lanes::powBlock (1000.0f, c, power, n);
            for (int i = 0; i < n; ++i)
            {
                const float e = fade[i] > 0.0f ? (power[i] - 1.0f) / 999.0f : 0.0f;
                const float gain = c[i] + (e - c[i]) * fade[i];
                y[i] = gain * gainLevel[i] * x[i];
            }
        }
    }

private:
    // Module-wide state
    LinearRamp level;                     // LEVEL, glided across each sub-block
    SwitchCrossfade response { -1.0f };   // LIN (0) to EXP (1); below 0 until the first sub-block
};
} // namespace

std::unique_ptr<Module> makeVca()
{
    return std::make_unique<VcaModule>();
}
} // namespace vond
