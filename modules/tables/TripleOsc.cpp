// 3 OSC: three oscillators per voice (up to 16 voices, one per channel of its inputs) wired as a
// phase-modulation chain: oscillator 3 modulates oscillator 2 (FM 3>2), 2 modulates 1 (FM 2>1)
// and 3 modulates itself (FEEDBK). Each has its wave (sine, triangle, saw, square), octave,
// tune and level. UNISON adds six copies of the whole voice, detuned by up to DETUNE cents and
// panned across the stereo field by SPREAD; DRIFT wanders each voice up to 12 cents. Pitch is
// 1 V per octave with 0 V at middle C (261.6256 Hz); FM CV and UNI CV add 0.1 per volt to the
// FM amounts and the unison. L, R and MONO carry the mix, about +-5 V at full levels.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/PitchDrift.h"
#include "engine/dsp/Voices.h"
#include "modules/tables/Wavetable.h"

#include <array>
#include <cmath>

namespace vond
{
namespace
{
enum Param
{
    wave1Param, oct1Param, tune1Param, level1Param,
    wave2Param, oct2Param, tune2Param, level2Param,
    wave3Param, oct3Param, tune3Param, level3Param,
    fm21Param, fm32Param, feedbackParam, unisonParam, detuneParam, spreadParam, driftParam,
    paramCount
};
enum Input { voctIn, fmIn, unisonIn, inputCount };
enum Output { leftOut, rightOut, monoOut, outputCount };

constexpr int oscillators = 3;
constexpr int paramsPerOscillator = wave2Param - wave1Param;
} // namespace

const ModuleSpec& tripleOscSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::tripleOsc;
        s.title = "3 OSC";
        s.subtitle = "FM + UNISON";
        s.category = "Sound sources";
        s.widthHp = 22;
        s.finish = Finish::navy;
        s.accent = 0xffffb13b;

        const int defaultWave[oscillators] { 2, 2, 0 };
        const float defaultLevel[oscillators] { 1.0f, 0.0f, 0.0f };
        for (int n = 1; n <= oscillators; ++n)
        {
            const juce::String digit (n);
            const float row = 32.0f + 20.0f * (float) (n - 1);
            auto wave = switchControl (ControlKind::selector, "", "", { "SIN", "TRI", "SAW", "SQR" }, defaultWave[n - 1], 16.0f, row);
            wave.id = "wave" + digit;
            wave.label = "OSC " + digit;
            s.params.push_back (wave);
            s.params.push_back (knob (("oct" + digit).toRawUTF8(), "OCT", { -3.0f, 3.0f, 1.0f }, 0.0f, Unit::octaves, KnobSize::small, 33.0f, row));
            s.params.push_back (knob (("tune" + digit).toRawUTF8(), "TUNE", { -12.0f, 12.0f }, 0.0f, Unit::semitones, KnobSize::small, 45.0f, row));
            s.params.push_back (knob (("level" + digit).toRawUTF8(), "LEVEL", { 0.0f, 1.0f }, defaultLevel[n - 1], Unit::percent, KnobSize::small, 57.0f, row));
        }
        s.params.push_back (knob ("fm21", "FM 2>1", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 69.0f, 32.0f));
        s.params.push_back (knob ("fm32", "FM 3>2", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 69.0f, 52.0f));
        s.params.push_back (knob ("feedback", "FEEDBK", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 69.0f, 72.0f));
        s.params.push_back (knob ("unison", "UNISON", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::medium, 88.0f, 34.0f));
        s.params.push_back (knob ("detune", "DETUNE", { 0.0f, 50.0f }, 20.0f, Unit::cents, KnobSize::medium, 103.5f, 34.0f));
        s.params.push_back (knob ("spread", "SPREAD", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::small, 88.0f, 56.0f));
        s.params.push_back (knob ("drift", "DRIFT", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 103.5f, 56.0f));

        s.inputs = { { "voct", "V/OCT", 12.0f, 91.0f }, { "fm", "FM CV", 26.0f, 91.0f }, { "unison", "UNI CV", 40.0f, 91.0f } };
        s.outputs = { { "left", "L", 78.0f, 108.0f }, { "right", "R", 91.5f, 108.0f }, { "mono", "MONO", 105.0f, 108.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int copyCount = 7;            // the centre copy and six unison copies
constexpr float middleC = 261.6256f;   // Hz at 0 V
constexpr float maxIncrement = 0.45f;  // cycles per sample

// Detune (in DETUNE cents) and pan (in SPREAD) of each copy: centre, then the outer pair inward.
constexpr float copyOffsets[copyCount] { 0.0f, -1.0f, 1.0f, -0.6666667f, 0.6666667f, -0.33333334f, 0.33333334f };

float frac (float x) { return x - std::floor (x); }

// A phase in [0, 1) moved on by an increment of at most 0.45 cycles.
float advance (float phase, float increment)
{
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// The mip level for a phase-modulated oscillator: the read position may move faster than the
// phase itself, by the wrapped distance it moved since the last sample.
int modulatedLevel (float position, float lastPosition, float increment)
{
    const float moved = position - lastPosition;
    const float distance = std::abs (moved - std::floor (moved + 0.5f));
    return Wavetable::levelFor (std::min (std::max (distance, increment), maxIncrement));
}

class TripleOscModule final : public Module
{
public:
    TripleOscModule() : Module (tripleOscSpec()), random ((juce::int64) takeSeed())
    {
        // Built here, on the message thread, so the audio thread only ever reads them.
        bandlimited::ramp();
        bandlimited::triangle();

        for (auto& voice : voices)
            for (auto& copy : voice.copies)
                for (auto& phase : copy.phase)
                    phase = random.nextFloat();
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const int channels = takeVoicesFromInputs (*this);
        const int voiceCount = std::max (1, channels);

        const bool wantStereo = outputs[leftOut].connected || outputs[rightOut].connected;
        const bool wantMono = outputs[monoOut].connected;
        if (! wantStereo && ! wantMono)
            return;

        // Per sub-block
        int wave[oscillators];
        float octaveScale[oscillators], level[oscillators];   // 2^(octaves of OCT and TUNE); LEVEL
        for (int k = 0; k < oscillators; ++k)
        {
            const int base = k * paramsPerOscillator;
            wave[k] = (int) std::nearbyint (param (wave1Param + base));
            octaveScale[k] = std::exp2 (param (oct1Param + base) + param (tune1Param + base) / 12.0f);
            level[k] = param (level1Param + base);
        }
        const float levelSum = level[0] + level[1] + level[2];
        const float norm = levelSum > 1.0f ? 1.0f / levelSum : 1.0f;
        for (auto& l : level)
            l *= norm;
        const float feedback = std::clamp (param (feedbackParam), 0.0f, 1.0f);
        const float feedbackAmount = 0.75f * feedback * feedback;   // cycles per unit of output
        const float fm21 = param (fm21Param), fm32 = param (fm32Param);
        const float unisonKnob = param (unisonParam);
        const float drift = param (driftParam);
        const float scale = middleC / (float) sampleRate;
        const bandlimited::Tables tables;
        const bool unisonCvPatched = inputs[unisonIn].channels > 0;
        const float knobUnison = std::clamp (unisonKnob, 0.0f, 1.0f);
        const float knobGain = 5.0f / std::sqrt (1.0f + 6.0f * knobUnison * knobUnison);

        const float detune = param (detuneParam), spread = param (spreadParam);
        float ratio[copyCount], gainLeft[copyCount], gainRight[copyCount];
        float fastest = 0.0f;
        for (int c = 0; c < copyCount; ++c)
        {
            ratio[c] = std::exp2 (copyOffsets[c] * detune / 1200.0f);
            fastest = std::max (fastest, ratio[c]);
            const float pan = std::clamp (copyOffsets[c] * spread, -1.0f, 1.0f);
            gainLeft[c] = std::min (1.0f - pan, 1.0f);
            gainRight[c] = std::min (1.0f + pan, 1.0f);
        }

        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[(size_t) v];

            // A voice no envelope holds open stands still and stays silent.
            if (culledVoice (*this, ctx, channels, v))
                continue;

            voice.drift.nextBlock (random.nextFloat(), drift, n);

            const float* voct = inputRow (inputs[voctIn], v);
            const float* fmCv = inputRow (inputs[fmIn], v);
            const float* unisonCv = inputRow (inputs[unisonIn], v);

            for (int i = 0; i < n; ++i)
            {
                const float pitch = voice.drift.next() + voct[i];
                const float e = 0.1f * fmCv[i];
                const float a = std::clamp (fm21 + e, 0.0f, 1.0f), b = std::clamp (fm32 + e, 0.0f, 1.0f);
                const float fmA = 1.5f * a * a, fmB = 1.5f * b * b;   // cycles per unit of modulator
                const float unison = std::clamp (unisonKnob + 0.1f * unisonCv[i], 0.0f, 1.0f);

                const float base = std::exp2 (pitch) * scale;
                float inc[oscillators];
                int sharedLevel[oscillators];
                for (int k = 0; k < oscillators; ++k)
                {
                    inc[k] = std::clamp (base * octaveScale[k], 0.0f, maxIncrement);
                    // The fastest unison copy decides, so no copy aliases.
                    sharedLevel[k] = Wavetable::levelFor (std::min (fastest * inc[k], maxIncrement));
                }

                const int running = unison > 0.001f ? copyCount : 1;

                // Oscillator 3 of every copy, then 2, then 1: the copies are independent of each
                // other, so the reads of one stage overlap. An oscillator nobody hears and nothing
                // reads is not computed: 3 when silent and modulating nothing (its feedback memory
                // then rests at 0), 2 when silent and not modulating 1, 1 when silent.
                float o3[copyCount], o2[copyCount];
                const bool need3 = level[2] != 0.0f || fmB > 0.0f || feedbackAmount > 0.0f;
                const bool need2 = level[1] != 0.0f || fmA > 0.0f;
                for (int c = 0; c < running; ++c)
                {
                    auto& cp = voice.copies[(size_t) c];
                    o3[c] = need3 ? tables.wave (wave[2], frac (cp.phase[2] + feedbackAmount * cp.feedbackSample), sharedLevel[2]) : 0.0f;
                    cp.feedbackSample = o3[c];
                    cp.phase[2] = advance (cp.phase[2], std::min (ratio[c] * inc[2], maxIncrement));
                }
                for (int c = 0; c < running; ++c)
                {
                    auto& cp = voice.copies[(size_t) c];
                    const float inc2 = std::min (ratio[c] * inc[1], maxIncrement);
                    const float m2 = cp.phase[1] + fmB * o3[c];
                    o2[c] = 0.0f;
                    if (need2)
                        o2[c] = tables.wave (wave[1], frac (m2), fmB > 0.0f ? modulatedLevel (m2, cp.modulatedPhase[1], inc2) : sharedLevel[1]);
                    cp.modulatedPhase[1] = m2;
                    cp.phase[1] = advance (cp.phase[1], inc2);
                }

                float left = 0.0f, right = 0.0f, mono = 0.0f;
                for (int c = 0; c < running; ++c)
                {
                    auto& cp = voice.copies[(size_t) c];
                    const float inc1 = std::min (ratio[c] * inc[0], maxIncrement);
                    const float m1 = cp.phase[0] + fmA * o2[c];
                    float o1 = 0.0f;
                    if (level[0] != 0.0f)
                        o1 = tables.wave (wave[0], frac (m1), fmA > 0.0f ? modulatedLevel (m1, cp.modulatedPhase[0], inc1) : sharedLevel[0]);
                    cp.modulatedPhase[0] = m1;
                    cp.phase[0] = advance (cp.phase[0], inc1);

                    float mix = o1 * level[0] + o2[c] * level[1] + o3[c] * level[2];
                    if (c > 0)
                        mix *= unison;
                    left += gainLeft[c] * mix;
                    right += gainRight[c] * mix;
                    mono += mix;
                }

                const float gain = unisonCvPatched ? 5.0f / std::sqrt (1.0f + 6.0f * unison * unison) : knobGain;
                if (wantStereo)
                {
                    outputs[leftOut].data[v][i] = left * gain;
                    outputs[rightOut].data[v][i] = right * gain;
                }
                if (wantMono)
                    outputs[monoOut].data[v][i] = mono * gain;
            }
        }
    }

private:
    // One copy of the three-oscillator voice.
    struct Copy
    {
        float phase[oscillators] {};   // cycles, 0..1, advanced by the plain increments
        float modulatedPhase[2] {};    // the last read positions of oscillators 1 and 2, unwrapped
        float feedbackSample = 0.0f;   // oscillator 3's last output
    };

    // Per voice
    struct Voice
    {
        std::array<Copy, copyCount> copies {};   // 0 the centre, 1..6 the unison copies
        PitchDrift drift;
    };
    std::array<Voice, maxChannels> voices {};

    // Module-wide
    juce::Random random;
};
} // namespace

std::unique_ptr<Module> makeTripleOsc()
{
    return std::make_unique<TripleOscModule>();
}
} // namespace vond
