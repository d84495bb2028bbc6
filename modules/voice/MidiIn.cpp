// MIDI IN: plays the patch from the keyboard. Each held note gets a voice, and every voice is one
// channel of the polyphonic outputs: pitch at 1 V per octave (0 V = middle C, note 60), a 10 V
// gate, and velocity, pressure and slide (CC 74) at 0..10 V. The mod wheel comes out mono, 0..10 V.
// Up to 16 voices steal the oldest note; the one-voice modes keep a stack of held keys and fall
// back to the previous one on release, with LEGATO gliding without new gates. Pitch bend moves
// every voice by the BEND range; in MPE mode the member channels 2 to 16 bend, press and slide
// their own notes. The sustain pedal holds released voices; all-notes-off ends them at once.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { voicesParam, bendParam, glideParam, mpeParam, paramCount };
enum Input { inputCount };
enum Output { voctOut, gateOut, velOut, modOut, pressOut, slideOut, outputCount };

constexpr int legatoChoice = 16;     // the last "voices" choice: one voice, gliding without new gates
constexpr int heldNoteCapacity = 32;
constexpr int rpnNone = 127;
constexpr float gateHigh = 10.0f;    // V
constexpr float modSmoothing = 0.002f;   // per sample at any rate
} // namespace

const ModuleSpec& midiInSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::midiIn;
        s.title = "MIDI IN";
        s.subtitle = "POLY";
        s.category = "MIDI";
        s.widthHp = 8;
        s.finish = Finish::black;
        s.accent = 0xffffa63d;

        juce::StringArray voiceChoices, voiceMenu;
        for (int n = 1; n <= 16; ++n)
        {
            voiceChoices.add (juce::String (n));
            voiceMenu.add (n == 1 ? "1  (mono)" : juce::String (n));
        }
        voiceChoices.add ("LEG");
        voiceMenu.add ("LEGATO  (mono, glides without retriggering)");

        s.params = {
            switchControl (ControlKind::selector, "voices", "VOICES", voiceChoices, 7, 12.6f, 45.0f),
            knob ("bend", "BEND", { 0.0f, 24.0f, 1.0f, 1.0f }, 2.0f, Unit::semitones, KnobSize::medium, 11.0f, 64.0f),
            knob ("glide", "GLIDE", { 0.0f, 2000.0f, 0.0f, 0.3f }, 0.0f, Unit::milliseconds, KnobSize::medium, 29.6f, 64.0f),
            switchControl (ControlKind::selector, "mpe", "MPE", { "OFF", "ON" }, 0, 29.0f, 45.0f),
        };
        s.params[voicesParam].menuTexts = voiceMenu;
        s.outputs = {
            { "voct", "V/OCT", 8.4f, 88.0f },
            { "gate", "GATE", 20.3f, 88.0f },
            { "vel", "VEL", 32.2f, 88.0f },
            { "mod", "MOD", 8.4f, 107.0f },
            { "press", "PRESS", 20.3f, 107.0f },
            { "slide", "SLIDE", 32.2f, 107.0f },
        };
        s.displays = { { DisplayKind::voiceLamps, 6.0f, 17.0f, 28.6f, 15.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class MidiInModule final : public Module
{
public:
    MidiInModule() : Module (midiInSpec()) {}

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        smoothing = 1.0f - std::exp (-1.0f / (0.003f * (float) newSampleRate));   // 3 ms
        glideMsForCoefficient = -1.0f;
        constantRows = 0;
    }

    void process (const ProcessContext& ctx) override
    {
        followModes();

        const float glideMs = param (glideParam);
        glideJumps = glideMs < 0.5f;
        if (! glideJumps && glideMs != glideMsForCoefficient)
        {
            glideCoefficient = onePoleCoefficientForTime (glideMs * 0.001, sampleRate);
            glideMsForCoefficient = glideMs;
        }
        const float g = glideJumps ? 1.0f : glideCoefficient;
        const float bendSemitones = param (bendParam);

        for (auto& out : outputs)
        {
            out.channels = voiceCount;
            out.steadyRows = 0;
        }
        outputs[modOut].channels = 1;
        activeMask = 0;

        // Rows a voice held constant through a whole sub-block stay valid while the pitch bend
        // that went into them stays.
        const float globalOffset = globalBend * bendSemitones / 12.0f;
        if (globalOffset != constantOffset || g != constantGlide)
        {
            constantRows = 0;
            constantOffset = globalOffset;
            constantGlide = g;
        }

        const int n = std::clamp ((int) ctx.numSamples, 0, maxBlock);
        const juce::MidiBuffer& midi = ctx.midi != nullptr ? *ctx.midi : noMidi;

        // Every event is handled exactly once in its host block: events before the block belong
        // to the first sub-block, events at or past its end to the last one. Without the host
        // block's length only a short sub-block is known to be the last.
        const bool firstSubBlock = ctx.start <= 0;
        const bool lastSubBlock = ctx.blockSamples > 0 ? ctx.start + n >= ctx.blockSamples : n < maxBlock;
        auto event = firstSubBlock ? midi.cbegin() : midi.findNextSamplePosition (ctx.start);
        const auto noMore = midi.cend();

        int handled = 0;
        for (int i = 0; i < n;)
        {
            int segmentEnd = n;
            for (; event != noMore; ++event)
            {
                const auto e = *event;
                const auto offset = (int64_t) e.samplePosition - ctx.start;
                const int at = offset < 0 ? 0 : (offset < n ? (int) offset : (lastSubBlock ? n - 1 : n));
                if (at > i)
                {
                    segmentEnd = at;
                    break;
                }
                handleMessage (e.data, e.numBytes);
                ++handled;
            }
            const bool wholeBlock = i == 0 && segmentEnd == maxBlock && handled == 0;
            render (i, segmentEnd, g, globalBend * bendSemitones / 12.0f, wholeBlock);
            i = segmentEnd;
        }

        for (int v = 0; v < maxChannels; ++v)
            displayValues[(size_t) (VoiceLampsDisplay::firstVoice + v)].store (v < voiceCount ? (voices[v].gate ? 1.0f : 0.15f) : 0.0f,
                                             std::memory_order_relaxed);
    }

    void releaseNotes() override
    {
        for (auto& voice : voices)
            voice.gate = voice.retrigger = voice.sustained = false;
        heldCount = 0;
        sustainPedal = false;
        for (auto& channel : channels)
            channel = ChannelState {};
        constantRows = 0;
    }

    uint32_t activeVoices() const override { return activeMask; }

private:
    struct Voice
    {
        int note = 60;
        int channel = 1;           // MIDI channel 1..16 of its last note-on
        float pitch = 0.0f;        // V, gliding towards targetPitch
        float targetPitch = 0.0f;  // (note - 60) / 12
        float velocity = 0.0f;     // 0..1
        float bend = 0.0f;         // per-note bend in V, smoothed
        float pressure = 0.0f;     // 0..1, smoothed
        float slide = 0.0f;        // 0..1, smoothed
        float polyPressure = 0.0f; // last key pressure, 0..1
        bool gate = false;         // held by its key or by the pedal
        bool retrigger = false;    // the next gate sample is 0 V
        bool sustained = false;    // key up, pedal holds it
        uint64_t stamp = 0;        // stampCounter at its last note-on or key release
    };

    struct ChannelState
    {
        float bend = 0.0f;         // -1..1
        float pressure = 0.0f;     // 0..1
        float slide = 0.0f;        // 0..1
        int rpnMsb = rpnNone;      // last CC 101
        int rpnLsb = rpnNone;      // last CC 100
    };

    // Voices
    Voice voices[maxChannels];
    uint32_t activeMask = 0;

    // Held keys of the one-voice modes, oldest first
    int heldNotes[heldNoteCapacity] {};
    int heldCount = 0;

    // Mode and MIDI state
    int voiceCount = 8;
    uint64_t stampCounter = 0;
    float globalBend = 0.0f;       // -1..1
    float modTarget = 0.0f;        // 0..1
    float modLevel = 0.0f;
    bool sustainPedal = false;
    ChannelState channels[17];     // index = MIDI channel 1..16
    float mpeBendRange = 48.0f;    // semitones
    float smoothing = 0.007f;
    bool mpe = false;
    bool legato = false;

    // Voices (bit v) and the mod wheel (bit 16) whose rows hold one value in all 32 samples,
    // left alone while nothing moves them; the pitch bend offset that went into them.
    uint32_t constantRows = 0;
    float constantOffset = 0.0f, constantGlide = 1.0f;
    static constexpr uint32_t modRow = 1u << maxChannels;

    // Per-call settings
    bool glideJumps = true;
    float glideCoefficient = 1.0f;
    float glideMsForCoefficient = -1.0f;
    const juce::MidiBuffer noMidi;

    void followModes()
    {
        const int choice = juce::jlimit (0, legatoChoice, juce::roundToInt (param (voicesParam)));
        const int count = choice < legatoChoice ? choice + 1 : 1;
        const bool legatoOn = choice == legatoChoice;
        if (count != voiceCount || legatoOn != legato)
        {
            voiceCount = count;
            legato = legatoOn;
            releaseNotes();
        }

        const bool mpeOn = param (mpeParam) > 0.5f;
        if (mpeOn != mpe)
        {
            mpe = mpeOn;
            releaseNotes();
        }
    }

    static float pitchOf (int note) { return (float) (note - 60) / 12.0f; }

    bool isMember (int channel) const { return mpe && channel != 1; }

    // Samples [from, to) of every voice; no event falls inside the span. In a whole sub-block
    // without events, a voice whose pitch, bend, pressure and slide have come to rest writes
    // the same value to every sample: once written, such rows are left alone (steady) until an
    // event, the glide or the bend moves something.
    void render (int from, int to, float g, float globalOffset, bool wholeBlock)
    {
        // Voices at rest stay at rest through a sub-block without events, glide change or bend.
        const uint32_t resting = wholeBlock ? constantRows & ((1u << voiceCount) - 1u) : 0u;
        if (resting != 0)
            for (const int o : { voctOut, gateOut, velOut, pressOut, slideOut })
                outputs[(size_t) o].steadyRows |= resting;

        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[v];
            const uint32_t bit = 1u << v;
            if (voice.gate)
                activeMask |= bit;
            if ((resting & bit) != 0)
                continue;

            const auto& channel = channels[voice.channel];
            const float bendTarget = isMember (voice.channel) ? channel.bend * mpeBendRange / 12.0f : 0.0f;
            const float pressureTarget = std::max (voice.polyPressure, channel.pressure);
            const float slideTarget = channel.slide;

            float pitch = voice.pitch, bend = voice.bend, pressure = voice.pressure, slide = voice.slide;
            const float targetPitch = voice.targetPitch;
            const bool atRest = wholeBlock && ! voice.retrigger && pitch + (targetPitch - pitch) * g == pitch
                                && bend + (bendTarget - bend) * smoothing == bend
                                && pressure + (pressureTarget - pressure) * smoothing == pressure
                                && slide + (slideTarget - slide) * smoothing == slide;
            constantRows = atRest ? constantRows | bit : constantRows & ~bit;

            const float gate = voice.gate ? gateHigh : 0.0f;
            const float velocity = voice.velocity * 10.0f;
            float* voct = outputs[voctOut].data[v];
            float* gates = outputs[gateOut].data[v];
            float* vel = outputs[velOut].data[v];
            float* press = outputs[pressOut].data[v];
            float* slides = outputs[slideOut].data[v];
            for (int i = from; i < to; ++i)
            {
                pitch += (targetPitch - pitch) * g;
                bend += (bendTarget - bend) * smoothing;
                pressure += (pressureTarget - pressure) * smoothing;
                slide += (slideTarget - slide) * smoothing;
                voct[i] = pitch + globalOffset + bend;
                gates[i] = gate;
                vel[i] = velocity;
                press[i] = pressure * 10.0f;
                slides[i] = slide * 10.0f;
            }
            voice.pitch = pitch;
            voice.bend = bend;
            voice.pressure = pressure;
            voice.slide = slide;

            // A retriggered voice shows exactly one 0 V gate sample, at its note-on.
            if (voice.retrigger && from < to)
            {
                gates[from] = 0.0f;
                voice.retrigger = false;
            }
        }

        const bool modAtRest = wholeBlock && modLevel + (modTarget - modLevel) * modSmoothing == modLevel;
        if (modAtRest && (constantRows & modRow) != 0)
        {
            outputs[modOut].steadyRows |= 1u;
            return;
        }
        constantRows = modAtRest ? constantRows | modRow : constantRows & ~modRow;
        float* mod = outputs[modOut].data[0];
        for (int i = from; i < to; ++i)
        {
            modLevel += (modTarget - modLevel) * modSmoothing;
            mod[i] = modLevel * 10.0f;
        }
    }

    void handleMessage (const uint8_t* data, int size)
    {
        if (size < 2 || data[0] < 0x80 || data[0] >= 0xf0)
            return;   // system messages and runt events

        const int type = data[0] & 0xf0;
        const int c = (data[0] & 0x0f) + 1;
        const int d1 = data[1] & 0x7f;
        if (type == 0xd0)
        {
            channels[c].pressure = (float) d1 / 127.0f;
            return;
        }
        if (size < 3)
            return;

        const int d2 = data[2] & 0x7f;
        switch (type)
        {
            case 0x90:
                if (d2 > 0)
                {
                    noteOn (d1, c, (float) d2 / 127.0f);
                    break;
                }
                noteOff (d1, c);
                break;

            case 0x80: noteOff (d1, c); break;
            case 0xa0: keyPressure (d1, c, (float) d2 / 127.0f); break;
            case 0xb0: controlChange (c, d1, d2); break;

            case 0xe0:
            {
                const float b = (float) (d2 * 128 + d1 - 8192) / 8192.0f;
                if (isMember (c))
                    channels[c].bend = b;
                else
                    globalBend = b;
                break;
            }

            default: break;
        }
    }

    void controlChange (int c, int number, int value)
    {
        auto& channel = channels[c];
        switch (number)
        {
            case 74: channel.slide = (float) value / 127.0f; break;
            case 101: channel.rpnMsb = value; break;
            case 100: channel.rpnLsb = value; break;

            case 6:
                // RPN 0/0, pitch bend sensitivity of the member channels.
                if (channel.rpnMsb == 0 && channel.rpnLsb == 0 && isMember (c))
                    mpeBendRange = (float) juce::jlimit (1, 96, value);
                break;

            case 1: modTarget = (float) value / 127.0f; break;

            case 64:
                sustainPedal = value >= 64;
                if (! sustainPedal)
                    for (auto& voice : voices)
                        if (voice.sustained)
                            voice.sustained = voice.gate = false;
                break;

            case 123:
            case 120: releaseNotes(); break;
            default: break;
        }
    }

    void keyPressure (int note, int c, float pressure)
    {
        for (auto& voice : voices)
            if (voice.gate && voice.note == note && (! mpe || voice.channel == c))
                voice.polyPressure = pressure;
    }

    void noteOn (int note, int c, float velocity)
    {
        if (voiceCount == 1)
            monoNoteOn (note, c, velocity);
        else
            polyNoteOn (note, c, velocity);
    }

    void polyNoteOn (int note, int c, float velocity)
    {
        int chosen = -1;
        for (int v = voiceCount; --v >= 0;)
            if (voices[v].gate && voices[v].note == note && (! mpe || voices[v].channel == c))
            {
                chosen = v;
                break;
            }
        if (chosen < 0)
            chosen = oldestVoice (true);
        if (chosen < 0)
            chosen = oldestVoice (false);

        auto& voice = voices[chosen];
        voice.note = note;
        voice.targetPitch = pitchOf (note);
        if (voice.gate)
            voice.retrigger = true;   // restruck or stolen: the pitch glides on from where it is
        else if (glideJumps)
            voice.pitch = voice.targetPitch;
        startVoice (voice, c, velocity);
    }

    // The voice with the smallest stamp, the lowest index on a tie; only free ones when asked.
    int oldestVoice (bool freeOnly) const
    {
        int oldest = -1;
        for (int v = 0; v < voiceCount; ++v)
            if (! (freeOnly && voices[v].gate) && (oldest < 0 || voices[v].stamp < voices[oldest].stamp))
                oldest = v;
        return oldest;
    }

    void monoNoteOn (int note, int c, float velocity)
    {
        const int heldBefore = heldCount;   // counted before a repeated key leaves the stack
        forgetHeldNote (note);
        if (heldCount < heldNoteCapacity)
            heldNotes[heldCount++] = note;

        auto& voice = voices[0];
        voice.note = note;
        voice.targetPitch = pitchOf (note);
        if (! legato)
        {
            if (voice.gate)
                voice.retrigger = true;
            else if (glideJumps)
                voice.pitch = voice.targetPitch;
        }
        else if (heldBefore == 0)
        {
            // A fresh phrase starts on its note, even with glide set.
            if (voice.gate)
                voice.retrigger = true;   // only the pedal held it
            voice.pitch = voice.targetPitch;
        }
        else if (! voice.gate && glideJumps)
        {
            voice.pitch = voice.targetPitch;
        }
        startVoice (voice, c, velocity);
    }

    void startVoice (Voice& voice, int c, float velocity)
    {
        const auto& channel = channels[c];
        voice.velocity = velocity;
        voice.gate = true;
        voice.sustained = false;
        voice.stamp = ++stampCounter;
        voice.channel = c;
        voice.bend = isMember (c) ? channel.bend * mpeBendRange / 12.0f : 0.0f;
        voice.polyPressure = 0.0f;
        voice.pressure = channel.pressure;
        voice.slide = channel.slide;
    }

    void noteOff (int note, int c)
    {
        if (voiceCount > 1)
        {
            for (int v = 0; v < voiceCount; ++v)
            {
                auto& voice = voices[v];
                if (! voice.gate || voice.note != note || voice.sustained || (mpe && voice.channel != c))
                    continue;
                if (sustainPedal)
                {
                    voice.sustained = true;
                    continue;
                }
                voice.gate = false;
                voice.stamp = ++stampCounter;
            }
            return;
        }

        forgetHeldNote (note);
        auto& voice = voices[0];
        if (voice.note != note || ! voice.gate)
            return;
        if (heldCount > 0)
        {
            // Back to the newest key still held, without a new gate.
            voice.note = heldNotes[heldCount - 1];
            voice.targetPitch = pitchOf (voice.note);
            if (glideJumps)
                voice.pitch = voice.targetPitch;
        }
        else if (sustainPedal)
        {
            voice.sustained = true;
        }
        else
        {
            voice.gate = false;
        }
    }

    void forgetHeldNote (int note)
    {
        heldCount = (int) (std::remove (heldNotes, heldNotes + heldCount, note) - heldNotes);
    }
};
} // namespace

std::unique_ptr<Module> makeMidiIn()
{
    return std::make_unique<MidiInModule>();
}
} // namespace vond
