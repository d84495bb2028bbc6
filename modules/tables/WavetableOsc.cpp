// WAVETABLE: a polyphonic oscillator (up to 16 voices, one per channel of its inputs) that
// plays one table of the wavetable library, a built-in one picked on the selector or a WAV/AIFF
// the user loads. POS (and the POS input, scaled by POS CV: 10 V at full moves through the whole
// table) morphs through the table's frames, crossfading neighbours. Pitch is 1 V per octave
// with 0 V at middle C (261.6256 Hz) plus OCT, TUNE and FINE; FM is exponential (the knob is
// octaves per volt); DRIFT wanders up to 12 cents; SYNC restarts the cycle on a rise through
// 0 V; UNI adds six copies detuned by up to 25 cents. OUT is the table at +-5 V, SUB a sine one
// octave below at +-5 V. A loaded table is kept in patches as its key, name and 16-bit samples.

#include "engine/ModuleTypes.h"
#include "engine/PatchReading.h"
#include "engine/Registry.h"
#include "engine/TextReading.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/PitchDrift.h"
#include "engine/dsp/Voices.h"
#include "modules/tables/TableData.h"
#include "modules/tables/WavetableFile.h"
#include "modules/tables/WavetableLibrary.h"
#include "modules/tables/WavetableSource.h"

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace vond
{
namespace
{
enum Param { tableParam, positionParam, octaveParam, tuneParam, fineParam, posCvParam, fmParam, unisonParam, driftParam, paramCount };
enum Input { voctIn, posIn, fmIn, syncIn, inputCount };
enum Output { out, subOut, outputCount };

const juce::Identifier tableKeyAttribute { "tableKey" };
const juce::Identifier tableNameAttribute { "tableName" };
const juce::Identifier tableDataAttribute { "tableData" };
} // namespace

const ModuleSpec& wavetableSpec()
{
    static const ModuleSpec spec = []
    {
        // The selector's choices are the built-in tables' names, which are data: the description
        // makes no table.
        auto table = switchControl (ControlKind::selector, "table", "", WavetableLibrary::builtInNames(), 0, 30.48f, 44.0f);
        table.allowsUserFile = true;

        ModuleSpec s;
        s.type = ModuleType::wavetable;
        s.title = "WAVETABLE";
        s.subtitle = "MORPHING OSCILLATOR";
        s.category = "Sound sources";
        s.widthHp = 12;
        s.finish = Finish::black;
        s.accent = 0xff5ce1ff;
        s.params = {
            table,
            knob ("position", "POS", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::large, 15.0f, 62.0f),
            knob ("octave", "OCT", { -4.0f, 4.0f, 1.0f }, 0.0f, Unit::octaves, KnobSize::medium, 36.5f, 62.0f),
            knob ("tune", "TUNE", { -12.0f, 12.0f }, 0.0f, Unit::semitones, KnobSize::medium, 52.0f, 62.0f),
            knob ("fine", "FINE", { -50.0f, 50.0f }, 0.0f, Unit::cents, KnobSize::small, 8.5f, 80.0f),
            knob ("poscv", "POS CV", { -1.0f, 1.0f }, 0.0f, Unit::bipolarPercent, KnobSize::small, 19.5f, 80.0f),
            knob ("fm", "FM", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 30.5f, 80.0f),
            knob ("unison", "UNI", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 41.5f, 80.0f),
            knob ("drift", "DRIFT", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 52.5f, 80.0f),
        };
        s.inputs = { { "voct", "V/OCT", 9.0f, 96.0f },
                     { "pos", "POS", 23.0f, 96.0f },
                     { "fm", "FM", 37.0f, 96.0f },
                     { "sync", "SYNC", 51.0f, 96.0f } };
        s.outputs = { { "out", "OUT", 23.0f, 111.0f }, { "sub", "SUB", 38.0f, 111.0f } };
        s.displays = { { DisplayKind::wavetable, 5.0f, 15.5f, 50.96f, 21.5f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int unisonCount = 6;
// 2^(c / 1200) for c = -25, -16.67, -8.33, +8.33, +16.67 and +25 cents.
constexpr float unisonRatios[unisonCount] { 0.985663176f, 0.990419149f, 0.995198071f,
                                            1.00482512f, 1.00967348f, 1.01454532f };

constexpr float middleC = 261.6256f;   // Hz at 0 V
constexpr float maxIncrement = 0.45f;  // cycles per sample
constexpr float twoPi = 6.2831855f;

float advance (float phase, float increment)
{
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// Where a morph position falls among a table's frames: the two neighbours and the crossfade.
struct FramePair
{
    int f0 = 0, f1 = 0;
    float t = 0.0f;

    FramePair (float position, int frames)
    {
        const float x = position * (float) (frames - 1);
        f0 = std::min ((int) x, std::max (frames, 2) - 2);
        f1 = std::min (f0 + 1, frames - 1);
        t = x - (float) f0;
    }

    float read (const Wavetable& table, int level, float phase) const
    {
        const float a = table.read (f0, level, phase);
        if (f1 == f0 || t == 0.0f)
            return a;   // a + (b - a) * 0: the neighbour need not be read
        return a + (table.read (f1, level, phase) - a) * t;
    }
};

class WavetableModule final : public Module, public WavetableSource
{
public:
    WavetableModule() : Module (wavetableSpec()), random ((juce::int64) takeSeed())
    {
        // The library and all its built-in tables are made here (copied, the first time), on the
        // message thread, so the audio thread finds every table the selector can reach (also by
        // a macro) ready.
        WavetableLibrary::get();

        for (auto& voice : voices)
            for (auto& phase : voice.unisonPhases)
                phase = random.nextFloat();
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const int channels = takeVoicesFromInputs (*this);
        const int voiceCount = std::max (1, channels);

        const bool wantOut = outputs[out].connected;
        const bool wantSub = outputs[subOut].connected;
        const ProcessCall call (processCalls);   // before the table is read: see play()
        const Wavetable& table = *currentTable();
        const int frames = table.frames;

        position.next (param (positionParam), n);
        const float pitchOffset = param (octaveParam) + (param (fineParam) / 100.0f + param (tuneParam)) / 12.0f;
        const float posCvGain = param (posCvParam) * 0.1f;
        const float fmAmount = param (fmParam);
        const float unison = param (unisonParam);
        const bool unisonOn = unison > 0.001f;
        const float gain = 5.0f / std::sqrt (6.0f * unison * unison + 1.0f);
        const float drift = param (driftParam);
        const float rate = (float) sampleRate;
        const bool syncPatched = inputs[syncIn].channels > 0;

        float shownPosition = 0.0f;
        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[(size_t) v];

            // A voice no envelope holds open stands still and stays silent.
            if (culledVoice (*this, ctx, channels, v))
                continue;

            voice.drift.nextBlock (random.nextFloat(), drift, n);

            const float* voct = inputRow (inputs[voctIn], v);
            const float* posCv = inputRow (inputs[posIn], v);
            const float* fmCv = inputRow (inputs[fmIn], v);
            const float* sync = inputRow (inputs[syncIn], v);
            float* mainOut = outputs[out].data[v];
            float* sub = outputs[subOut].data[v];

            float pos = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const float octaves = voice.drift.next() + pitchOffset + voct[i] + fmCv[i] * fmAmount;
                pos = std::clamp (position.at (i) + posCv[i] * posCvGain, 0.0f, 1.0f);
                const FramePair pair (pos, frames);

                if (syncPatched)
                {
                    const float s = sync[i];
                    if (voice.lastSync <= 0.0f && s > 0.0f)
                    {
                        voice.phase = voice.subPhase = 0.0f;
                        voice.unisonPhases.fill (0.0f);
                    }
                    voice.lastSync = s;
                }

                const float inc = std::clamp (std::exp2 (octaves) * middleC / rate, 0.0f, maxIncrement);

                if (wantOut)
                {
                    float value = pair.read (table, Wavetable::levelFor (inc), voice.phase);
                    if (unisonOn)
                    {
                        for (int k = 0; k < unisonCount; ++k)
                        {
                            const float incK = std::min (unisonRatios[k] * inc, maxIncrement);
                            float& phaseK = voice.unisonPhases[(size_t) k];
                            value += unison * pair.read (table, Wavetable::levelFor (incK), phaseK);
                            phaseK = advance (phaseK, incK);
                        }
                    }
                    mainOut[i] = value * gain;
                }

                if (wantSub)
                    sub[i] = 5.0f * std::sin (twoPi * voice.subPhase);

                voice.phase = advance (voice.phase, inc);
                voice.subPhase = advance (voice.subPhase, inc * 0.5f);
            }

            if (v == 0)
                shownPosition = pos;
        }

        displayValues[WavetableDisplay::position].store (shownPosition, std::memory_order_relaxed);
    }

    // Undo steps keep the samples too: the table is freed once no module plays it, and undoing
    // back to it builds it again from them. The text is the table's one shared copy.
    void saveState (juce::ValueTree& tree, bool) const override
    {
        if (held == nullptr)
            return;
        const auto stored = WavetableLibrary::get().stored (*held);
        tree.setProperty (tableKeyAttribute, stored.key, nullptr);
        tree.setProperty (tableNameAttribute, held->name, nullptr);
        tree.setProperty (tableDataAttribute, stored.data, nullptr);
    }

    void loadState (const juce::ValueTree& tree) override { play (findOrRebuild (tree)); }

    juce::String getDisplayText (int paramIndex) const override
    {
        const auto* table = userTable.load();
        if (paramIndex != tableParam || table == nullptr)
            return {};
        return table->name.toUpperCase().substring (0, 12);
    }

    void paramEdited (int paramIndex) override
    {
        if (paramIndex == tableParam)
            play (nullptr);   // a built-in table picked on the panel
    }

    juce::String fileWildcard() const override { return "*.wav;*.aif;*.aiff"; }

    bool loadFile (const juce::File& file, juce::String& error) override
    {
        auto table = wavetableFile::read (file, error);
        if (table == nullptr)
            return false;
        auto& library = WavetableLibrary::get();
        play (library.share (library.add (std::move (table))));
        return true;
    }

    const Wavetable* currentTable() const override
    {
        if (const auto* table = userTable.load())
            return table;
        const auto& builtIn = WavetableLibrary::get().builtIn;
        const int index = std::clamp ((int) std::nearbyint (param (tableParam)), 0, (int) builtIn.size() - 1);
        return builtIn[(size_t) index].get();
    }

    float currentPosition() const override
    {
        return displayValues[WavetableDisplay::position].load (std::memory_order_relaxed);
    }

private:
    // Counts a module's process calls: odd while one runs.
    struct ProcessCall
    {
        explicit ProcessCall (std::atomic<uint32_t>& c) : count (c) { count.fetch_add (1); }
        ~ProcessCall() { count.fetch_add (1, std::memory_order_release); }
        std::atomic<uint32_t>& count;
    };

    // Plays `next` (null: the built-in table) from the next process call on. The audio thread may
    // be reading the table played so far: it is let go (and freed, when nothing else holds it)
    // only once the process call under way, if any, is over. A call that starts after the swap
    // reads the new table: it counts itself before it loads the pointer, this side stores the
    // pointer before it looks at the count (both sequentially consistent).
    void play (std::shared_ptr<const Wavetable> next)
    {
        userTable.store (next.get());
        if (const uint32_t seen = processCalls.load(); (seen & 1) != 0)
            while (processCalls.load (std::memory_order_acquire) == seen)
                std::this_thread::yield();
        held = std::move (next);
    }

    // The user table a patch element names: found by its key, else by the key of its samples,
    // else built from them; null (the built-in table plays) when it has none or they do not
    // make a frame.
    static std::shared_ptr<const Wavetable> findOrRebuild (const juce::ValueTree& tree)
    {
        const auto key = patch::readText (tree, tableKeyAttribute);
        if (key.isEmpty())
            return nullptr;

        auto& library = WavetableLibrary::get();
        if (auto* known = library.find (key))
            return library.share (known);

        if (! tree.hasProperty (tableDataAttribute))
            return nullptr;
        const auto text = patch::readText (tree, tableDataAttribute);
        const auto samples = tableData::decode (text);
        if (samples.empty())
            return nullptr;

        // What a patch stores under "tableKey" is the key of these samples, unless the text was
        // edited: a table built from the same samples before is taken as it is.
        const auto samplesKey = contentKey (samples);
        if (auto* known = library.find (samplesKey))
            return library.share (known);

        // Saved as these samples: the text as it is when it holds nothing more. The name is kept
        // as long as a name may be (a patch may hold one of any length).
        const bool exact = text.upToFirstOccurrenceOf (".", false, false) == juce::String (samples.size() * 2);
        return library.share (library.add (Wavetable::fromFrames (text::validName (patch::readText (tree, tableNameAttribute)),
                                                                  tableData::framesOf (samples)),
                                           samplesKey, exact ? text : tableData::encode (samples)));
    }

    // Per voice
    struct Voice
    {
        float phase = 0.0f;      // cycles, 0..1
        float subPhase = 0.0f;   // cycles of the SUB sine, 0..1
        PitchDrift drift;
        float lastSync = 0.0f;   // V
        std::array<float, unisonCount> unisonPhases {};
    };
    std::array<Voice, maxChannels> voices {};

    // Module-wide
    std::shared_ptr<const Wavetable> held;                 // message thread: the user table played, or null
    std::atomic<const Wavetable*> userTable { nullptr };   // what process reads: held's table, or null
    std::atomic<uint32_t> processCalls { 0 };              // see play()
    LinearRamp position;                                   // POS, 0..1
    juce::Random random;
};
} // namespace

std::unique_ptr<Module> makeWavetable()
{
    return std::make_unique<WavetableModule>();
}
} // namespace vond
