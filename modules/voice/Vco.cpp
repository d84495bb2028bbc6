// VCO: the rack's main oscillator, up to 16 voices (one per channel of its inputs), each with
// sine, triangle, saw and pulse outputs at once. 1 V per octave on V/OCT with 0 V at middle C
// (261.6256 Hz), exponential FM (FM knob = octaves per volt), pulse-width modulation (5 V at
// full PWM moves the width by 0.5), hard sync on rises through 0 V, a slow random drift of up
// to 12 cents and a unison of six copies detuned by up to 25 cents. Outputs are +-5 V audio,
// read from band-limited tables and delayed by one sample so that sync resets can be smoothed.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/LinearRamp.h"
#include "modules/tables/Wavetable.h"

#include <array>
#include <cmath>

namespace vond
{
namespace
{
enum Param { octaveParam, tuneParam, fineParam, pwParam, driftParam, fmParam, pwmParam, unisonParam, paramCount };
enum Input { voctIn, fmIn, pwmIn, syncIn, inputCount };
enum Output { sinOut, triOut, sawOut, sqrOut, outputCount };
} // namespace

const ModuleSpec& vcoSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::vco;
        s.title = "VCO";
        s.subtitle = "OSCILLATOR";
        s.category = "Sound sources";
        s.widthHp = 10;
        s.finish = Finish::aluminium;
        s.accent = 0xffe8552f;
        s.params = {
            knob ("octave", "OCT", { -4.0f, 4.0f, 1.0f }, 0.0f, Unit::octaves, KnobSize::medium, 12.0f, 27.0f),
            knob ("tune", "TUNE", { -12.0f, 12.0f }, 0.0f, Unit::semitones, KnobSize::large, 35.0f, 29.0f),
            knob ("fine", "FINE", { -50.0f, 50.0f }, 0.0f, Unit::cents, KnobSize::small, 9.0f, 50.0f),
            knob ("pw", "PW", { 0.05f, 0.95f }, 0.5f, Unit::percent, KnobSize::small, 25.4f, 50.0f),
            knob ("drift", "DRIFT", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 41.8f, 50.0f),
            knob ("fm", "FM", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 19.5f, 69.0f),
            knob ("pwm", "PWM", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 31.3f, 69.0f),
            knob ("unison", "UNI", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 43.1f, 69.0f),
        };
        s.inputs = { { "voct", "V/OCT", 7.7f, 89.0f },
                     { "fm", "FM", 19.5f, 89.0f },
                     { "pwm", "PWM", 31.3f, 89.0f },
                     { "sync", "SYNC", 43.1f, 89.0f } };
        s.outputs = { { "sin", "SIN", 7.7f, 108.0f },
                      { "tri", "TRI", 19.5f, 108.0f },
                      { "saw", "SAW", 31.3f, 108.0f },
                      { "sqr", "SQR", 43.1f, 108.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int waveCount = outputCount;   // sine, triangle, saw, pulse, one per output

using Waves = std::array<float, waveCount>;
using Wanted = std::array<bool, waveCount>;

constexpr int unisonCount = 6;
// -25, -16.67, -8.33, +8.33, +16.67 and +25 cents.
constexpr float unisonRatios[unisonCount] { 0.98566318f, 0.99041915f, 0.99519807f,
                                            1.00482512f, 1.00967348f, 1.01454532f };

constexpr float middleC = 261.6256f;   // Hz at 0 V
constexpr float maxIncrement = 0.45f;  // cycles per sample

class VcoModule final : public Module
{
public:
    VcoModule() : Module (vcoSpec()), random ((juce::int64) takeSeed())
    {
        // Built here, on the message thread, so the audio thread only ever reads them.
        bandlimited::ramp();
        bandlimited::triangle();

        for (auto& voice : voices)
            for (auto& phase : voice.unisonPhases)
                phase = random.nextFloat();
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        int m = 0;
        for (const auto& in : inputs)
            m = std::max (m, (int) in.channels);
        m = std::min (m, maxChannels);
        const int voiceCount = std::max (m, 1);
        for (auto& out : outputs)
            out.channels = voiceCount;

        pitch.next (param (octaveParam) + (param (tuneParam) + param (fineParam) / 100.0f) / 12.0f, n);

        const float unison = param (unisonParam);
        const bool unisonOn = unison > 0.001f;
        const float gain = unisonOn ? 1.0f / std::sqrt (6.0f * unison * unison + 1.0f) : 1.0f;
        const float pw = param (pwParam), pwm = param (pwmParam), fm = param (fmParam);
        const float drift = param (driftParam);
        const float rate = (float) sampleRate;
        const bool syncPatched = inputs[syncIn].channels > 0;

        Wanted wanted;
        for (int w = 0; w < waveCount; ++w)
            wanted[(size_t) w] = outputs[(size_t) w].connected;

        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[(size_t) v];

            // A voice no envelope holds open stands still and stays silent.
            if (m >= 2 && ctx.voiceCulling && (ctx.activeVoices & (1u << v)) == 0)
            {
                for (auto& out : outputs)
                    std::fill (out.data[v], out.data[v] + n, 0.0f);
                voice.held.fill (0.0f);
                continue;
            }

            voice.driftWalk = std::clamp (voice.driftWalk * 0.9995f + (random.nextFloat() - 0.5f) * 0.03f, -1.0f, 1.0f);
            const float driftTarget = voice.driftWalk * drift * 12.0f / 1200.0f;   // octaves, up to 12 cents
            const float driftStep = (driftTarget - voice.driftOffset) / (float) std::max (n, 1);

            const float* voct = inputRow (inputs[voctIn], v);
            const float* fmCv = inputRow (inputs[fmIn], v);
            const float* pwmCv = inputRow (inputs[pwmIn], v);
            const float* sync = inputRow (inputs[syncIn], v);

            for (int i = 0; i < n; ++i)
            {
                voice.driftOffset += driftStep;
                const float octaves = pitch.at (i) + voice.driftOffset + voct[i] + fmCv[i] * fm;
                const float inc = std::clamp (std::exp2 (octaves) * middleC / rate, 0.0f, maxIncrement);
                const float width = std::clamp (pw + pwmCv[i] * pwm * 0.1f, 0.03f, 0.97f);

                // A rise through 0 V; d is how much of this sample period has passed since it.
                bool reset = false;
                float d = 0.0f;
                if (syncPatched)
                {
                    const float s = sync[i];
                    if (voice.lastSync <= 0.0f && s > 0.0f)
                    {
                        reset = true;
                        d = s / std::max (s - voice.lastSync, 1e-9f);
                    }
                    voice.lastSync = s;
                }

                Waves step {};
                voice.phase = wrap (voice.phase + inc);
                if (reset)
                {
                    const float restart = std::min (inc * d, 0.999f);
                    addDifference (step, 1.0f, shape (restart, inc, width, wanted), shape (voice.phase, inc, width, wanted));
                    voice.phase = restart;
                }
                Waves main = shape (voice.phase, inc, width, wanted);

                if (unisonOn)
                {
                    for (int k = 0; k < unisonCount; ++k)
                    {
                        const float incK = std::min (unisonRatios[k] * inc, maxIncrement);
                        float& phaseK = voice.unisonPhases[(size_t) k];
                        phaseK = wrap (phaseK + incK);
                        if (reset)
                        {
                            const float restart = std::min (d * incK, 0.999f);
                            addDifference (step, unison, shape (restart, incK, width, wanted), shape (phaseK, incK, width, wanted));
                            phaseK = restart;
                        }
                        const Waves copy = shape (phaseK, incK, width, wanted);
                        for (int w = 0; w < waveCount; ++w)
                            main[(size_t) w] += unison * copy[(size_t) w];
                    }
                }

                // Two-sample band-limited step: the jump of a reset is shared between the held
                // (previous) sample and this one by the residuals 0.5 d^2 and -0.5 (1 - d)^2.
                const float before = reset ? 0.5f * d * d * gain : 0.0f;
                const float after = reset ? 0.5f * (1.0f - d) * (1.0f - d) * gain : 0.0f;
                for (int w = 0; w < waveCount; ++w)
                {
                    float& held = voice.held[(size_t) w];
                    const float out = 5.0f * (held + before * step[(size_t) w]);
                    if (wanted[(size_t) w])
                        outputs[(size_t) w].data[v][i] = out;
                    held = gain * main[(size_t) w] - after * step[(size_t) w];
                }
            }
        }
    }

private:
    // One oscillator at one phase; waveforms nobody listens to cost nothing and read 0.
    static Waves shape (float phase, float increment, float pulseWidth, const Wanted& wanted)
    {
        const int level = Wavetable::levelFor (increment);
        Waves out {};
        if (wanted[0])
            out[0] = std::sin (phase * 6.2831855f);
        if (wanted[1])
            out[1] = bandlimited::triangle().read (0, level, phase);
        if (wanted[2])
            out[2] = bandlimited::ramp().read (0, level, phase);
        if (wanted[3])
            out[3] = bandlimited::pulse (phase, pulseWidth, level);
        return out;
    }

    static void addDifference (Waves& step, float weight, const Waves& to, const Waves& from)
    {
        for (int w = 0; w < waveCount; ++w)
            step[(size_t) w] += weight * (to[(size_t) w] - from[(size_t) w]);
    }

    static float wrap (float phase) { return phase - std::floor (phase); }

    // Per voice
    struct Voice
    {
        float phase = 0.0f;                            // cycles, 0..1
        float driftOffset = 0.0f;                      // octaves, ramped per sample
        float driftWalk = 0.0f;                        // -1..1, stepped once per sub-block
        float lastSync = 0.0f;                         // V
        std::array<float, unisonCount> unisonPhases {};
        Waves held {};                                 // the previous sample, waiting to be output
    };
    std::array<Voice, maxChannels> voices {};

    // Module-wide
    LinearRamp pitch;   // octaves, from OCT, TUNE and FINE
    juce::Random random;
};
} // namespace

std::unique_ptr<Module> makeVco()
{
    return std::make_unique<VcoModule>();
}
} // namespace vond
