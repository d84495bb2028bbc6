// ADSR: the polyphonic envelope. Each voice follows its gate (opens at 1 V, closes at 0.5 V and
// below), restarts its attack on a rising RETRIG edge while the gate is held, and runs attack,
// decay, sustain and release with straight (LIN) or exponential (ANALOG) segments. ENV runs
// 0..10 V, INV 0..-10 V. Its voice mask tells the engine which voices may still sound.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/GateDetector.h"
#include "engine/dsp/Lanes.h"
#include "modules/voice/AdsrLanes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vond
{
namespace
{
enum Param { attackParam, decayParam, sustainParam, releaseParam, shapeParam, paramCount };
enum Input { gateIn, retrigIn, inputCount };
enum Output { envOut, invOut, outputCount };
} // namespace

const ModuleSpec& adsrSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::adsr;
        s.title = "ADSR";
        s.subtitle = "ENVELOPE";
        s.category = "Modulation";
        s.widthHp = 10;
        s.finish = Finish::cream;
        s.accent = 0xff1f9e8a;
        s.params = {
            knob ("attack", "ATTACK", expRange (1.0f, 10000.0f), 5.0f, Unit::milliseconds, KnobSize::medium, 12.5f, 45.0f),
            knob ("decay", "DECAY", expRange (1.0f, 10000.0f), 300.0f, Unit::milliseconds, KnobSize::medium, 38.3f, 45.0f),
            knob ("sustain", "SUSTAIN", { 0.0f, 1.0f }, 0.7f, Unit::percent, KnobSize::medium, 12.5f, 66.0f),
            knob ("release", "RELEASE", expRange (1.0f, 10000.0f), 400.0f, Unit::milliseconds, KnobSize::medium, 38.3f, 66.0f),
            switchControl (ControlKind::toggle, "shape", "SHAPE", { "LIN", "ANALOG" }, 1, 25.4f, 79.0f),
        };
        s.inputs = { { "gate", "GATE", 12.5f, 92.0f }, { "retrig", "RETRIG", 38.3f, 92.0f } };
        s.outputs = { { "env", "ENV", 12.5f, 109.0f }, { "inv", "INV", 38.3f, 109.0f } };
        s.displays = { { DisplayKind::envelope, 5.5f, 16.0f, 39.8f, 17.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{

class AdsrModule final : public Module
{
public:
    enum class Stage : int { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    AdsrModule() : Module (adsrSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const auto& retrigInput = inputs[retrigIn];
        const int voiceCount = std::max ({ inputs[gateIn].channels, retrigInput.channels, 1 });
        outputs[envOut].channels = voiceCount;
        outputs[invOut].channels = voiceCount;
        const uint32_t wasSilent[outputCount] = { startRows (outputs[envOut]), startRows (outputs[invOut]) };

        const Segments& seg = segments();

        // Voices resting at 0 V whose gate stays below 1 V, and voices held at the sustain level
        // whose gate stays open without a retrigger, keep their level without a run; the others,
        // up to the highest of them, run in lanes.
        uint32_t quiet = 0, held = 0;
        int runVoices = 0;
        for (int v = 0; v < voiceCount; ++v)
        {
            if (staysQuiet (v, n))
                quiet |= 1u << v;
            else if (staysHeld (v, n))
                held |= 1u << v;
            else
                runVoices = v + 1;
        }
        quietRows = n == maxBlock ? quiet : 0;
        heldRows = n == maxBlock ? held : 0;
        constantRows &= ~lanes::voicesBelow (runVoices);

        if (runVoices > 0)
            runEnvelopes (runVoices, n, seg);

        for (uint32_t rest = held & ~lanes::voicesBelow (runVoices); rest != 0; rest &= rest - 1)
            holdSustain (__builtin_ctz (rest), seg.sustain);
        const uint32_t silent = lanes::voicesBelow (voiceCount) & ~lanes::voicesBelow (runVoices) & ~held;
        for (uint32_t rest = silent; rest != 0; rest &= rest - 1)
        {
            auto& retrig = voices[__builtin_ctz (rest)].retrig;
            if (retrig.high || retrigInput.channels > 0)
            {
                const float* row = inputRow (retrigInput, __builtin_ctz (rest));
                for (int i = 0; i < n; ++i)
                    retrig.rising (row[i]);
            }
        }
        silenceRows (outputs[envOut], silent, wasSilent[envOut]);
        silenceRows (outputs[invOut], silent, wasSilent[invOut]);
        constantRows &= ~silent;

        activeMask = 0;
        for (int v = 0; v < voiceCount; ++v)
            if (voices[v].stage != Stage::idle || voices[v].gate.high)
                activeMask |= 1u << v;

        publishDisplay (std::min (voiceCount - 1, lastTriggered), seg.sustain);
    }

    void releaseNotes() override
    {
        for (auto& voice : voices)
            voice = Voice {};
    }

    uint32_t activeVoices() const override { return activeMask; }

private:
    using Segments = adsr::Segments;

    // The segments' coefficients, worked out again only when a knob or the sample rate moved.
    const Segments& segments()
    {
        const float knobs[] = { param (attackParam), param (decayParam), param (sustainParam), param (releaseParam),
                                (float) sampleRate };
        if (! std::equal (std::begin (knobs), std::end (knobs), std::begin (segmentsFor)))
        {
            std::copy (std::begin (knobs), std::end (knobs), std::begin (segmentsFor));
            segmentsNow = workOutSegments (knobs[0], knobs[1], knobs[2], knobs[3]);
        }
        return segmentsNow;
    }

    Segments workOutSegments (float attackMs, float decayMs, float sustain, float releaseMs) const
    {
        const float fs = (float) sampleRate;
        Segments s;
        s.sustain = sustain;
        // ANALOG attack aims at 1.3 and reaches 1.0 after about the set time: 1.3 (1 - e^-1.466) = 0.9999.
        s.analogAttack = 1.0f - std::exp (-1.0f / (std::max (attackMs * 0.001f / 1.466f, 0.00001f) * fs));
        s.analogDecay = std::exp (-1.0f / (std::max (decayMs * 0.001f / 4.6f, 0.00001f) * fs));
        s.analogRelease = std::exp (-1.0f / (std::max (releaseMs * 0.001f / 4.6f, 0.00001f) * fs));
        const float attackSamples = attackMs * 0.001f * fs;
        s.linAttackStep = attackSamples > 1.0f ? 1.0f / attackSamples : 1.0f;
        s.linDecayStep = (1.0f - s.sustain) / std::max (decayMs * 0.001f * fs, 1.0f);
        s.linReleaseSamples = std::max (releaseMs * 0.001f * fs, 1.0f);
        return s;
    }

    // Per-voice state
    struct Voice
    {
        float level = 0.0f;           // 0..1
        float releaseStep = 0.0f;     // per-sample fall of a LIN release
        float releaseFrom = 0.0f;     // level at which the present release began
        Stage stage = Stage::idle;
        GateDetector gate;            // the gate after hysteresis
        GateDetector retrig;          // RETRIG edges, high from 1 V
        bool analog = true;           // curve of the present envelope, taken from SHAPE at its trigger
    };
    Voice voices[maxChannels];

    // Module-wide state
    int lastTriggered = 0;     // the voice the display follows
    uint32_t activeMask = 0;   // bit v: voice v is not idle or its gate is open
    uint32_t quietRows = 0;    // voices found resting through a whole 32-sample gate row
    uint32_t heldRows = 0;     // voices found held through whole 32-sample gate and retrig rows
    uint32_t constantRows = 0; // held voices whose rows hold their level in all 32 samples

    // Segments of the knobs and sample rate in segmentsFor (NaN: none worked out yet)
    Segments segmentsNow;
    float segmentsFor[5] { NAN, NAN, NAN, NAN, NAN };

    // The sub-block in lanes
    adsr::VoiceLanes envelopes;
    lanes::Frames<maxBlock> gateFrames, retrigFrames, envFrames, invFrames;

    // A voice idle with its gate closed stays so while its gate row stays below 1 V; a row that
    // did not change since it was found so in full needs no second look.
    bool staysQuiet (int v, int n) const
    {
        const auto& voice = voices[v];
        if (voice.stage != Stage::idle || voice.gate.high)
            return false;
        const auto& gate = inputs[gateIn];
        if (rowSteady (gate, v) && ((quietRows >> v) & 1u) != 0)
            return true;
        const float* row = inputRow (gate, v);
        for (int i = 0; i < n; ++i)
            if (row[i] >= adsr::gateOnAt)
                return false;
        return true;
    }

    // A voice at its sustain level stays there while its gate stays open (at or above 0.5 V) and
    // no retrigger rises; a row that did not change since it was found so in full needs no
    // second look.
    bool staysHeld (int v, int n) const
    {
        const auto& voice = voices[v];
        if (voice.stage != Stage::sustain || ! voice.gate.high || voice.retrig.high)
            return false;
        const auto& gate = inputs[gateIn];
        const auto& retrig = inputs[retrigIn];
        if (rowSteady (gate, v) && rowSteady (retrig, v) && ((heldRows >> v) & 1u) != 0)
            return true;
        const float* gateRow = inputRow (gate, v);
        const float* retrigRow = inputRow (retrig, v);
        for (int i = 0; i < n; ++i)
            if (! (gateRow[i] >= adsr::gateOffBelow) || retrigRow[i] >= 1.0f)
                return false;
        return true;
    }

    // A held voice's level is the sustain level at every sample: its rows are written once per
    // level and then left alone.
    void holdSustain (int v, float sustain)
    {
        voices[v].level = sustain;
        const uint32_t bit = 1u << v;
        auto& env = outputs[envOut];
        auto& inv = outputs[invOut];
        if ((constantRows & bit) != 0 && env.data[v][0] == sustain * 10.0f)
        {
            env.steadyRows |= bit;
            inv.steadyRows |= bit;
            return;
        }
        std::fill (std::begin (env.data[v]), std::end (env.data[v]), sustain * 10.0f);
        std::fill (std::begin (inv.data[v]), std::end (inv.data[v]), sustain * -10.0f);
        constantRows |= bit;
    }

    // Voices 0..runVoices-1 through the envelopes in lanes.
    void runEnvelopes (int runVoices, int n, const Segments& seg)
    {
        const float* gateRows[maxChannels];
        const float* retrigRows[maxChannels];
        for (int v = 0; v < runVoices; ++v)
        {
            gateRows[v] = inputRow (inputs[gateIn], v);
            retrigRows[v] = inputRow (inputs[retrigIn], v);
            const auto& voice = voices[v];
            envelopes.level[v] = voice.level;
            envelopes.releaseStep[v] = voice.releaseStep;
            envelopes.releaseFrom[v] = voice.releaseFrom;
            envelopes.stage[v] = (float) voice.stage;
            envelopes.gate[v] = voice.gate.high ? 1.0f : 0.0f;
            envelopes.retrigHigh[v] = voice.retrig.high ? 1.0f : 0.0f;
            envelopes.analog[v] = voice.analog ? 1.0f : 0.0f;
        }
        lanes::rowsToFrames (gateRows, runVoices, n, gateFrames.at);
        lanes::rowsToFrames (retrigRows, runVoices, n, retrigFrames.at);

        adsr::LaneRun run;
        run.samples = n;
        run.voices = runVoices;
        run.gate = gateFrames.at;
        run.retrig = retrigFrames.at;
        run.segments = seg;
        run.analogNow = param (shapeParam) > 0.5f;
        run.env = envFrames.at;
        run.inv = invFrames.at;
        const uint32_t triggered = adsr::run (run, envelopes);
        if (triggered != 0)
            lastTriggered = juce::findHighestSetBit (triggered);

        float* envRows[maxChannels];
        float* invRows[maxChannels];
        for (int v = 0; v < runVoices; ++v)
        {
            auto& voice = voices[v];
            voice.level = envelopes.level[v];
            voice.releaseStep = envelopes.releaseStep[v];
            voice.releaseFrom = envelopes.releaseFrom[v];
            voice.stage = (Stage) (int) envelopes.stage[v];
            voice.gate.high = envelopes.gate[v] != 0.0f;
            voice.retrig.high = envelopes.retrigHigh[v] != 0.0f;
            voice.analog = envelopes.analog[v] != 0.0f;
            envRows[v] = outputs[envOut].data[v];
            invRows[v] = outputs[invOut].data[v];
        }
        lanes::framesToRows (envFrames.at, runVoices, n, envRows);
        lanes::framesToRows (invFrames.at, runVoices, n, invRows);
    }

    // Level, stage and progress through the stage of one voice, for the envelope display.
    void publishDisplay (int v, float sustain)
    {
        const auto& voice = voices[v];
        float progress = 0.0f;
        if (voice.stage == Stage::attack)
            progress = voice.level;
        else if (voice.stage == Stage::decay)
            progress = sustain >= 0.999f ? 1.0f : (1.0f - voice.level) / (1.0f - sustain);
        else if (voice.stage == Stage::release)
            progress = voice.releaseFrom == 0.0f ? 1.0f : 1.0f - voice.level / voice.releaseFrom;

        displayValues[EnvelopeDisplay::level].store (voice.level, std::memory_order_relaxed);
        displayValues[EnvelopeDisplay::stage].store ((float) voice.stage, std::memory_order_relaxed);
        displayValues[EnvelopeDisplay::progress].store (std::clamp (progress, 0.0f, 1.0f), std::memory_order_relaxed);
    }
};
} // namespace

std::unique_ptr<Module> makeAdsr()
{
    return std::make_unique<AdsrModule>();
}
} // namespace vond
