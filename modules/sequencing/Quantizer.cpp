// QUANT: a polyphonic pitch quantiser. Each voice of the 1 V per octave input moves to the
// nearest note of SCALE on ROOT (of two equally near notes, the lower), then TRANSP shifts it by
// whole semitones. TRIG sends a 1 ms, 10 V trigger whenever a voice's note changes; transposing
// does not trigger. The input is read every sample, so a moving input steps through the scale.

#include "engine/Registry.h"
#include "engine/dsp/Voices.h"
#include "modules/sequencing/Sequencing.h"
#include "modules/sequencing/ToolSpec.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace vond
{
namespace
{
enum Param { scaleParam, rootParam, transposeParam, paramCount };
enum Input { pitchIn, inputCount };
enum Output { pitchOut, trigOut, outputCount };
} // namespace

const ModuleSpec& quantizerSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::quantizer.toRawUTF8(), "QUANT", "QUANTIZER", "Utilities", 6, Finish::cream, 0xff2f8f6f);
        s.params = {
            switchControl (ControlKind::selector, "scale", "SCALE", scaleNames(), 2, 15.24f, 26.0f),
            switchControl (ControlKind::selector, "root", "ROOT", rootNames(), 0, 15.24f, 41.0f),
            knob ("transpose", "TRANSP", { -12.0f, 12.0f, 1.0f }, 0.0f, Unit::semitones, KnobSize::medium, 15.24f, 60.0f),
        };
        s.inputs = { { "in", "IN", 15.24f, 80.0f } };
        s.outputs = { { "out", "OUT", 15.24f, 96.0f }, { "trig", "TRIG", 15.24f, 111.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int noNote = 1048576;
constexpr int farthest = 6;           // semitones searched below floor (y), and above floor (y) + 1
constexpr float highestSemitone = 12000.0f;   // 1000 V, the most a cable carries

// Per scale degree of floor (y) (0..11 above the root): how far down to the nearest scale note at
// or below it, and how far up from floor (y) + 1 to the nearest at or above that; -1 for none
// within `farthest`. Together they hold the only two candidates that can be nearest.
struct Neighbours
{
    std::array<int8_t, 12> below {}, above {};

    void build (uint32_t mask)
    {
        for (int degree = 0; degree < 12; ++degree)
        {
            below[(size_t) degree] = above[(size_t) degree] = -1;
            for (int d = farthest; d >= 0; --d)
            {
                if (noteInScale (degree - d, 0, mask))
                    below[(size_t) degree] = (int8_t) d;
                if (noteInScale (degree + 1 + d, 0, mask))
                    above[(size_t) degree] = (int8_t) d;
            }
        }
    }
};

class QuantizerModule final : public Module
{
public:
    QuantizerModule() : Module (quantizerSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const auto& in = inputs[pitchIn];
        const int voices = std::max (takeVoicesFromInputs (*this), 1);

        const uint32_t mask = scaleMasks[rounded (param (scaleParam), 0, (int) std::size (scaleMasks) - 1)];
        const int root = rounded (param (rootParam), 0, 11);
        const int transpose = (int) std::nearbyint (param (transposeParam));
        const int trigLength = (int) std::nearbyint (sampleRate * 0.001);   // 1 ms
        if (mask != builtMask)
        {
            neighbours.build (mask);
            builtMask = mask;
        }

        const int n = ctx.numSamples;
        for (int v = 0; v < voices; ++v)
        {
            const float* x = inputRow (in, v);
            float* out = outputs[pitchOut].data[v];
            float* trig = outputs[trigOut].data[v];
            auto& voice = voiceState[(size_t) v];

            // Three passes, so that the search and the division each run without waiting on the
            // triggers' state.
            int notes[maxBlock];
            for (int i = 0; i < n; ++i)
            {
                // Semitones, within the range a cable carries (NaN goes to the bottom).
                float y = x[i] * 12.0f;
                y = y > -highestSemitone ? y : -highestSemitone;
                y = y < highestSemitone ? y : highestSemitone;
                notes[i] = nearest (y, root);
            }
            for (int i = 0; i < n; ++i)
                out[i] = (float) (notes[i] + transpose) / 12.0f;
            for (int i = 0; i < n; ++i)
            {
                if (notes[i] != voice.lastNote)
                {
                    voice.lastNote = notes[i];
                    voice.trigSamplesLeft = trigLength;
                }
                trig[i] = voice.trigSamplesLeft > 0 ? 10.0f : 0.0f;
                if (voice.trigSamplesLeft > 0)
                    --voice.trigSamplesLeft;
            }
        }
    }

private:
    // The scale note nearest to y semitones; of two equally near notes, the lower.
    int nearest (float y, int root) const
    {
        int whole = (int) y;   // floor (y): the cast truncates towards 0
        if ((float) whole > y)
            --whole;
        const auto degree = (size_t) ((whole - root + 12 * 2000) % 12);   // whole >= -12000
        const int down = neighbours.below[degree], up = neighbours.above[degree];
        if (down < 0)
            return up < 0 ? whole : whole + 1 + up;
        const int lower = whole - down;
        if (up < 0)
            return lower;
        const int upper = whole + 1 + up;
        return (float) upper - y < y - (float) lower ? upper : lower;
    }

    // Per voice
    struct Voice
    {
        int32_t lastNote = noNote;       // semitones before TRANSP; none yet, so the first sample triggers
        int32_t trigSamplesLeft = 0;
    };
    std::array<Voice, maxChannels> voiceState;

    // Module-wide state
    Neighbours neighbours;
    uint32_t builtMask = 0;   // the scale `neighbours` was built for (0: none yet)
};
} // namespace

std::unique_ptr<Module> makeQuantizer()
{
    return std::make_unique<QuantizerModule>();
}
} // namespace vond
