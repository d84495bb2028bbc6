// ADSR: the polyphonic envelope. Each voice follows its gate (opens at 1 V, closes at 0.5 V and
// below), restarts its attack on a rising RETRIG edge while the gate is held, and runs attack,
// decay, sustain and release with straight (LIN) or exponential (ANALOG) segments. ENV runs
// 0..10 V, INV 0..-10 V. Its voice mask tells the engine which voices may still sound.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/GateDetector.h"

#include <algorithm>
#include <cmath>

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
constexpr float gateOnAt = 1.0f;             // V
constexpr float gateOffBelow = 0.50000006f;  // V: the float just above 0.5, so 0.5 V itself closes
constexpr float finished = 0.0001f;          // a segment this close to its goal has arrived

class AdsrModule final : public Module
{
public:
    enum class Stage : int { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    AdsrModule() : Module (adsrSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const int voiceCount = std::max ({ inputs[gateIn].channels, inputs[retrigIn].channels, 1 });
        outputs[envOut].channels = voiceCount;
        outputs[invOut].channels = voiceCount;

        const Segments seg = segments();
        const bool analogNow = param (shapeParam) > 0.5f;

        for (int v = 0; v < voiceCount; ++v)
        {
            const float* gate = inputRow (inputs[gateIn], v);
            const float* retrig = inputRow (inputs[retrigIn], v);
            float* env = outputs[envOut].data[v];
            float* inv = outputs[invOut].data[v];
            auto& voice = voices[v];

            for (int i = 0; i < n; ++i)
            {
                const bool wasOpen = voice.gate.high;
                const bool opened = voice.gate.rising (gate[i], gateOnAt, gateOffBelow);
                const bool retriggered = voice.retrig.rising (retrig[i]);

                if (voice.gate.high && (opened || retriggered))
                {
                    // The attack goes on from the present level: a retrigger never drops to 0.
                    voice.stage = Stage::attack;
                    voice.analog = analogNow;
                    lastTriggered = v;
                }
                else if (wasOpen && ! voice.gate.high && voice.stage != Stage::idle)
                {
                    voice.stage = Stage::release;
                    voice.releaseFrom = voice.level;
                    voice.releaseStep = voice.level / seg.linReleaseSamples;
                }

                advance (voice, seg);
                env[i] = voice.level * 10.0f;
                inv[i] = voice.level * -10.0f;
            }
        }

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
    // Per-sub-block segment coefficients, all in single precision.
    struct Segments
    {
        float sustain = 0.0f;
        float analogAttack = 0.0f;      // 1 - a: share of the way to 1.3 covered per sample
        float analogDecay = 0.0f;       // d: per-sample factor of the distance to sustain
        float analogRelease = 0.0f;     // r: per-sample factor of the level
        float linAttackStep = 1.0f;
        float linDecayStep = 0.0f;
        float linReleaseSamples = 1.0f;
    };

    Segments segments() const
    {
        const float fs = (float) sampleRate;
        const float attackMs = param (attackParam), decayMs = param (decayParam), releaseMs = param (releaseParam);
        Segments s;
        s.sustain = param (sustainParam);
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

    static void advance (Voice& voice, const Segments& seg)
    {
        switch (voice.stage)
        {
            case Stage::idle:
                break;

            case Stage::attack:
                voice.level = voice.analog ? voice.level + (1.3f - voice.level) * seg.analogAttack
                                           : voice.level + seg.linAttackStep;
                if (voice.level >= 1.0f)
                {
                    voice.level = 1.0f;
                    voice.stage = Stage::decay;
                }
                break;

            case Stage::decay:
                voice.level = voice.analog ? seg.sustain + (voice.level - seg.sustain) * seg.analogDecay
                                           : voice.level - seg.linDecayStep;
                if (voice.level - seg.sustain < finished)
                {
                    voice.level = seg.sustain;
                    voice.stage = Stage::sustain;
                }
                break;

            case Stage::sustain:
                voice.level = seg.sustain;   // the knob acts at once on held notes
                break;

            case Stage::release:
                voice.level = voice.analog ? voice.level * seg.analogRelease : voice.level - voice.releaseStep;
                if (voice.level < finished)
                {
                    voice.level = 0.0f;
                    voice.stage = Stage::idle;
                }
                break;
        }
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
