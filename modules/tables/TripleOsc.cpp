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
#include "modules/tables/TripleOscLanes.h"
#include "modules/tables/Bandlimited.h"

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

using osc3::oscillators;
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
using osc3::copyCount;
constexpr float middleC = 261.6256f;   // Hz at 0 V

// Detune (in DETUNE cents) and pan (in SPREAD) of each copy: centre, then the outer pair inward.
constexpr float copyOffsets[copyCount] { 0.0f, -1.0f, 1.0f, -0.6666667f, 0.6666667f, -0.33333334f, 0.33333334f };

class TripleOscModule final : public Module
{
public:
    TripleOscModule() : Module (tripleOscSpec()), random ((juce::int64) takeSeed())
    {
        // Built here, on the message thread, so the audio thread only ever reads them.
        const auto& ramp = bandlimited::ramp();
        const auto& triangle = bandlimited::triangle();
        tables.ramp = ramp.data.data();
        tables.triangle = triangle.data.data();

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
        auto& s = run.settings;
        for (int k = 0; k < oscillators; ++k)
        {
            const int base = k * paramsPerOscillator;
            s.wave[k] = (int) std::nearbyint (param (wave1Param + base));
            s.octaveScale[k] = std::exp2 (param (oct1Param + base) + param (tune1Param + base) / 12.0f);
            s.level[k] = param (level1Param + base);
        }
        const float levelSum = s.level[0] + s.level[1] + s.level[2];
        const float norm = levelSum > 1.0f ? 1.0f / levelSum : 1.0f;
        for (auto& l : s.level)
            l *= norm;
        const float feedback = std::clamp (param (feedbackParam), 0.0f, 1.0f);
        s.feedbackAmount = 0.75f * feedback * feedback;
        s.fm21 = param (fm21Param);
        s.fm32 = param (fm32Param);
        s.unison = param (unisonParam);
        s.unisonCv = inputs[unisonIn].channels > 0;
        const float knobUnison = std::clamp (s.unison, 0.0f, 1.0f);
        s.knobGain = 5.0f / std::sqrt (1.0f + 6.0f * knobUnison * knobUnison);

        const float detune = param (detuneParam), spread = param (spreadParam);
        s.fastest = 0.0f;
        for (int c = 0; c < copyCount; ++c)
        {
            s.ratio[c] = std::exp2 (copyOffsets[c] * detune / 1200.0f);
            s.fastest = std::max (s.fastest, s.ratio[c]);
            const float pan = std::clamp (copyOffsets[c] * spread, -1.0f, 1.0f);
            s.gainLeft[c] = std::min (1.0f - pan, 1.0f);
            s.gainRight[c] = std::min (1.0f + pan, 1.0f);
        }

        // A voice no envelope holds open stands still and stays silent; only the voices up to the
        // highest running one go through the chains.
        const float drift = param (driftParam);
        const float scale = middleC / (float) sampleRate;   // cycles per sample at 0 V
        const bool culling = channels >= 2 && ctx.voiceCulling;
        const uint32_t running = lanes::voicesBelow (voiceCount, culling ? ctx.activeVoices : ~0u);
        const int runVoices = running == 0 ? 0 : juce::findHighestSetBit (running) + 1;

        run.samples = n;
        run.voices = runVoices;
        run.running = running;
        // The unison copies stand still while the unison is at most 0.001 everywhere.
        run.copies = s.unisonCv || knobUnison > 0.001f ? copyCount : 1;
        run.increment = increments.at;
        run.fm = inputs[fmIn].channels > 0 ? fms.at : nullptr;
        run.unison = s.unisonCv ? unisons.at : nullptr;
        run.left = wantStereo ? lefts.at : nullptr;
        run.right = wantStereo ? rights.at : nullptr;
        run.mono = wantMono ? monos.at : nullptr;

        for (int v = 0; v < runVoices; ++v)
        {
            if (((running >> v) & 1u) != 0)
                prepareVoice (v, n, drift, scale);
            const auto& voice = voices[(size_t) v];
            for (int c = 0; c < run.copies; ++c)
            {
                const auto& copy = voice.copies[(size_t) c];
                for (int k = 0; k < oscillators; ++k)
                    chains.phase[c][k][v] = copy.phase[k];
                for (int k = 0; k < 2; ++k)
                    chains.modulatedPhase[c][k][v] = copy.modulatedPhase[k];
                chains.feedbackSample[c][v] = copy.feedbackSample;
            }
        }

        if (runVoices > 0)
            osc3::run (run, chains, tables);

        for (int v = 0; v < runVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            for (int c = 0; c < run.copies; ++c)
            {
                auto& copy = voice.copies[(size_t) c];
                for (int k = 0; k < oscillators; ++k)
                    copy.phase[k] = chains.phase[c][k][v];
                for (int k = 0; k < 2; ++k)
                    copy.modulatedPhase[k] = chains.modulatedPhase[c][k][v];
                copy.feedbackSample = chains.feedbackSample[c][v];
            }
        }

        for (int v = 0; v < voiceCount; ++v)
        {
            if (((running >> v) & 1u) == 0)
            {
                // Culled: silent on every output, cabled or not.
                for (auto& out : outputs)
                    std::fill (out.data[v], out.data[v] + n, 0.0f);
                continue;
            }
            const auto copyOut = [&] (int output, const lanes::Frames<maxBlock>& frames)
            {
                float* row = outputs[(size_t) output].data[v];
                for (int i = 0; i < n; ++i)
                    row[i] = frames.at[i][v];
            };
            if (wantStereo)
            {
                copyOut (leftOut, lefts);
                copyOut (rightOut, rights);
            }
            if (wantMono)
                copyOut (monoOut, monos);
        }
    }

private:
    // One running voice's sub-block ahead of the chains: the drift walk (once per sub-block), then
    // per sample its increment before OCT and TUNE, and its FM and unison CVs.
    void prepareVoice (int v, int n, float drift, float scale)
    {
        auto& voice = voices[(size_t) v];
        voice.drift.nextBlock (random.nextFloat(), drift, n);
        const float* voct = inputRow (inputs[voctIn], v);
        float octaves[maxBlock] {}, twoTo[maxBlock];
        for (int i = 0; i < n; ++i)
            octaves[i] = voice.drift.next() + voct[i];
        lanes::exp2Block (octaves, twoTo, n);
        for (int i = 0; i < n; ++i)
            increments.at[i][v] = twoTo[i] * scale;

        if (run.fm != nullptr)
            toFrames (inputRow (inputs[fmIn], v), v, n, fms);
        if (run.unison != nullptr)
            toFrames (inputRow (inputs[unisonIn], v), v, n, unisons);
    }

    static void toFrames (const float* row, int v, int n, lanes::Frames<maxBlock>& frames)
    {
        for (int i = 0; i < n; ++i)
            frames.at[i][v] = row[i];
    }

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

    // The sub-block in lanes (modules/tables/TripleOscLanes.cpp): pitch and CVs per running voice,
    // the copies while the chains run, and the three outputs before they go to their rows.
    osc3::Tables tables;
    osc3::LaneRun run;
    lanes::Frames<maxBlock> increments {}, fms {}, unisons {};
    lanes::Frames<maxBlock> lefts {}, rights {}, monos {};
    osc3::VoiceLanes chains;
};
} // namespace

std::unique_ptr<Module> makeTripleOsc()
{
    return std::make_unique<TripleOscModule>();
}
} // namespace vond
