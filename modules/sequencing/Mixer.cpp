// MIXER: adds up to four signals, each through its LEVEL (a plain gain of 0..1) and all through
// MASTER. Polyphonic: a cable of several voices stays apart voice by voice, and a single-voice
// cable is heard in every voice of the output. No limiting: four 5 V inputs at full level give
// 20 V. Level moves glide across each sub-block, so knobs and macros never click.

#include "engine/Registry.h"
#include "engine/dsp/LinearRamp.h"
#include "modules/sequencing/Sequencing.h"

#include <algorithm>
#include <array>

namespace vond
{
namespace
{
enum Param { level1Param, level2Param, level3Param, level4Param, masterParam, paramCount };
enum Input { in1, in2, in3, in4, inputCount };
enum Output { mixOut, outputCount };
} // namespace

const ModuleSpec& mixerSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::mixer;
        s.title = "MIXER";
        s.subtitle = "4 CHANNELS";
        s.category = "Amps & mixers";
        s.widthHp = 10;
        s.finish = Finish::aluminium;
        s.accent = 0xff2f8fe8;
        for (int c = 0; c < inputCount; ++c)
        {
            const auto number = juce::String (c + 1);
            const float y = 18.0f * (float) c;
            s.params.push_back (knob (("level" + number).toRawUTF8(), ("LEVEL " + number).toRawUTF8(), { 0.0f, 1.0f }, 0.8f,
                                      Unit::percent, KnobSize::medium, 35.0f, 31.0f + y));
            s.inputs.push_back ({ "in" + number, "IN " + number, 13.0f, 33.0f + y });
        }
        s.params.push_back (knob ("master", "MASTER", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::medium, 13.0f, 107.0f));
        s.outputs = { { "out", "OUT", 37.0f, 108.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class MixerModule final : public Module
{
public:
    MixerModule() : Module (mixerSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        int widest = 0;
        for (const auto& in : inputs)
            widest = std::max (widest, (int) in.channels);
        auto& out = outputs[mixOut];
        out.channels = std::max (widest, 1);

        // Each channel's gain, LEVEL times MASTER, glided across the sub-block.
        const float master = param (masterParam);
        for (int c = 0; c < inputCount; ++c)
            channelGains[(size_t) c].next (param (level1Param + c) * master, n);
        if (n < 1)
            return;

        float gains[inputCount][maxBlock];
        for (int c = 0; c < inputCount; ++c)
            for (int k = 0; k < n; ++k)
                gains[c][k] = channelGains[(size_t) c].at (k);

        // A single voice is never culled: a mono mix may serve a patch without MIDI voices.
        const bool cull = ctx.voiceCulling && widest >= 2;
        for (int v = 0; v < out.channels; ++v)
        {
            float* y = out.data[v];
            std::fill (y, y + n, 0.0f);
            if (cull && (ctx.activeVoices & (1u << v)) == 0)
                continue;

            for (int c = 0; c < inputCount; ++c)
            {
                if (inputs[(size_t) c].channels == 0)
                    continue;
                const float* x = inputRow (inputs[(size_t) c], v);
                const float* g = gains[c];
                for (int k = 0; k < n; ++k)
                    y[k] += g[k] * x[k];
            }
        }
    }

private:
    // Module-wide state
    std::array<LinearRamp, inputCount> channelGains;   // per input: where its gain ramp ended
};
} // namespace

std::unique_ptr<Module> makeMixer()
{
    return std::make_unique<MixerModule>();
}
} // namespace vond
