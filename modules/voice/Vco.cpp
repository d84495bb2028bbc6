// VCO: the rack's main oscillator, up to 16 voices (one per channel of its inputs), each with
// sine, triangle, saw and pulse outputs at once. 1 V per octave on V/OCT with 0 V at middle C
// (261.6256 Hz), exponential FM (FM knob = octaves per volt), pulse-width modulation (5 V at
// full PWM moves the width by 0.5), hard sync on rises through 0 V, a slow random drift of up
// to 12 cents and a unison of six copies detuned by up to 25 cents. Outputs are +-5 V audio,
// read from band-limited tables and delayed by one sample so that sync resets can be smoothed.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/Voices.h"
#include "modules/tables/Bandlimited.h"
#include "modules/voice/VcoLanes.h"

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
static_assert (waveCount == vco::waveCount);

using Waves = std::array<float, waveCount>;
using Wanted = std::array<bool, waveCount>;

constexpr int unisonCount = vco::unisonCount;

constexpr float middleC = 261.6256f;   // Hz at 0 V
constexpr float maxIncrement = 0.45f;  // cycles per sample

class VcoModule final : public Module
{
public:
    VcoModule() : Module (vcoSpec()), random ((juce::int64) takeSeed())
    {
        // Built here, on the message thread, so the audio thread only ever reads them.
        const auto& ramp = bandlimited::ramp();
        const auto& triangle = bandlimited::triangle();
        tables.ramp = ramp.data.data();
        tables.triangle = triangle.data.data();

        for (auto& voice : voices)
            for (auto& phase : voice.unisonPhases)
                phase = random.nextFloat();
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const int m = takeVoicesFromInputs (*this);
        const int voiceCount = std::max (m, 1);

        pitch.next (param (octaveParam) + (param (tuneParam) + param (fineParam) / 100.0f) / 12.0f, n);

        const float unison = param (unisonParam);
        const bool unisonOn = unison > 0.001f;
        const float gain = unisonOn ? 1.0f / std::sqrt (6.0f * unison * unison + 1.0f) : 1.0f;
        const float pw = param (pwParam), pwm = param (pwmParam), fm = param (fmParam);
        const float drift = param (driftParam);
        const float rate = (float) sampleRate;
        const bool syncPatched = inputs[syncIn].channels > 0;

        // A voice no envelope holds open stands still and stays silent; only the voices up to the
        // highest running one go through the oscillators.
        const bool culling = m >= 2 && ctx.voiceCulling;
        const uint32_t running = lanes::voicesBelow (voiceCount, culling ? ctx.activeVoices : ~0u);
        const int runVoices = running == 0 ? 0 : juce::findHighestSetBit (running) + 1;

        vco::LaneRun run;
        run.samples = n;
        run.voices = runVoices;
        run.running = running;
        run.increment = increments.at;
        run.width = widths.at;
        run.sync = syncPatched ? syncs.at : nullptr;
        run.unison = unisonOn ? unison : 0.0f;
        run.gain = gain;
        for (int w = 0; w < waveCount; ++w)
        {
            run.wanted[w] = outputs[(size_t) w].connected;
            run.output[w] = waves[w].at;
        }

        for (int v = 0; v < runVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            if (((running >> v) & 1u) != 0)
                prepareVoice (v, n, drift, fm, pw, pwm, rate);
            oscillators.phase[v] = voice.phase;
            oscillators.lastSync[v] = voice.lastSync;
            for (int k = 0; k < unisonCount; ++k)
                oscillators.unisonPhases[k][v] = voice.unisonPhases[(size_t) k];
            for (int w = 0; w < waveCount; ++w)
                oscillators.held[w][v] = voice.held[(size_t) w];
        }

        if (runVoices > 0)
            vco::run (run, oscillators, tables);

        for (int v = 0; v < runVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            voice.phase = oscillators.phase[v];
            voice.lastSync = oscillators.lastSync[v];
            for (int k = 0; k < unisonCount; ++k)
                voice.unisonPhases[(size_t) k] = oscillators.unisonPhases[k][v];
            for (int w = 0; w < waveCount; ++w)
                voice.held[(size_t) w] = ((running >> v) & 1u) != 0 ? oscillators.held[w][v] : 0.0f;
        }

        // Culled voices are silent on every output, cabled or not; above the highest running
        // voice, silence is written once and then left alone.
        const uint32_t inRun = lanes::voicesBelow (runVoices);
        const uint32_t above = lanes::voicesBelow (voiceCount) & ~inRun;
        for (int w = 0; w < waveCount; ++w)
        {
            auto& out = outputs[(size_t) w];
            const uint32_t wasSilent = startRows (out);
            if (run.wanted[w])
            {
                float* rows[maxChannels];
                for (int v = 0; v < runVoices; ++v)
                    rows[v] = out.data[v];
                lanes::framesToRows (waves[w].at, runVoices, n, rows);
                silenceRows (out, above, wasSilent);
            }
            else
            {
                silenceRows (out, (inRun & ~running) | above, wasSilent);
            }
        }

        // Voices above the run hold nothing for their next sample.
        for (uint32_t rest = heldVoices & above; rest != 0; rest &= rest - 1)
            voices[(size_t) __builtin_ctz (rest)].held.fill (0.0f);
        heldVoices = (heldVoices & ~(inRun | above)) | running;
    }

private:
    // One running voice's sub-block ahead of the oscillators: the drift walk (once per
    // sub-block), then per sample the increment and pulse width, and the sync input.
    void prepareVoice (int v, int n, float drift, float fm, float pw, float pwm, float rate)
    {
        auto& voice = voices[(size_t) v];
        voice.driftWalk = std::clamp (voice.driftWalk * 0.9995f + (random.nextFloat() - 0.5f) * 0.03f, -1.0f, 1.0f);
        const float driftTarget = voice.driftWalk * drift * 12.0f / 1200.0f;   // octaves, up to 12 cents
        const float driftStep = (driftTarget - voice.driftOffset) / (float) std::max (n, 1);

        const float* voct = inputRow (inputs[voctIn], v);
        const float* fmCv = inputRow (inputs[fmIn], v);
        const float* pwmCv = inputRow (inputs[pwmIn], v);

        float octaves[maxBlock] {}, twoTo[maxBlock];
        float driftOffset = voice.driftOffset;
        for (int i = 0; i < n; ++i)
        {
            driftOffset += driftStep;
            octaves[i] = pitch.at (i) + driftOffset + voct[i] + fmCv[i] * fm;
        }
        voice.driftOffset = driftOffset;
        lanes::exp2Block (octaves, twoTo, n);
        for (int i = 0; i < n; ++i)
        {
            increments.at[i][v] = std::clamp (twoTo[i] * middleC / rate, 0.0f, maxIncrement);
            widths.at[i][v] = std::clamp (pw + pwmCv[i] * pwm * 0.1f, 0.03f, 0.97f);
        }

        if (inputs[syncIn].channels > 0)
        {
            const float* sync = inputRow (inputs[syncIn], v);
            for (int i = 0; i < n; ++i)
                syncs.at[i][v] = sync[i];
        }
    }

    // One oscillator at one phase; waveforms nobody listens to cost nothing and read 0. The
    // oscillators run the same steps in lanes (modules/voice/VcoLanes.cpp).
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
    uint32_t heldVoices = 0;   // voices whose held samples may not be 0

    // Module-wide
    LinearRamp pitch;   // octaves, from OCT, TUNE and FINE
    juce::Random random;

    // The sub-block in lanes: increments, widths and sync per running voice, the oscillators'
    // state while they run, and each waveform before it goes to its output's rows.
    vco::Tables tables;
    lanes::Frames<maxBlock> increments {}, widths {}, syncs {};
    lanes::Frames<maxBlock> waves[waveCount] {};
    vco::VoiceLanes oscillators;
};
} // namespace

std::unique_ptr<Module> makeVco()
{
    return std::make_unique<VcoModule>();
}
} // namespace vond
