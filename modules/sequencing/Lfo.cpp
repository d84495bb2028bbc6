// LFO: the slow modulation source. One phase drives five waves at once: sine, triangle, rising
// ramp, square and a sample-and-hold level drawn anew at each cycle. It runs free at RATE
// (0.02..40 Hz, the RATE input adding 1 V per octave) or locked to the host's tempo and song
// position at one of ten note lengths. RESET restarts a free cycle. RANGE puts every output at
// -5..5 V (BI) or 0..10 V (UNI). The lamp follows the sine.

#include "engine/Registry.h"
#include "engine/dsp/GateDetector.h"
#include "modules/sequencing/Sequencing.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { rateParam, syncParam, rangeParam, paramCount };
enum Input { rateIn, resetIn, inputCount };
enum Output { sinOut, triOut, sawOut, sqrOut, shOut, outputCount };
} // namespace

const ModuleSpec& lfoSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::lfo;
        s.title = "LFO";
        s.subtitle = "MODULATION";
        s.category = "Modulation";
        s.widthHp = 8;
        s.finish = Finish::purple;
        s.accent = 0xffc58bff;
        s.params = {
            knob ("rate", "RATE", expRange (0.02f, 40.0f), 1.0f, Unit::hertz, KnobSize::large, 20.3f, 32.0f),
            switchControl (ControlKind::selector, "sync", "SYNC",
                           { "FREE", "4 BARS", "2 BARS", "1 BAR", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T" }, 0, 20.3f, 51.0f),
            switchControl (ControlKind::toggle, "range", "RANGE", { "BI", "UNI" }, 0, 20.3f, 65.0f),
        };
        s.inputs = { { "rate", "RATE", 11.0f, 81.0f }, { "reset", "RESET", 29.6f, 81.0f } };
        s.outputs = { { "sin", "SIN", 8.2f, 97.5f }, { "tri", "TRI", 20.3f, 97.5f }, { "saw", "SAW", 32.4f, 97.5f },
                      { "sqr", "SQR", 14.2f, 111.5f }, { "sh", "S&H", 26.4f, 111.5f } };
        s.displays = { { DisplayKind::lamp, 31.5f, 15.0f, 6.0f, 6.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int lastSync = (int) std::size (lfoSyncBeats) - 1;
constexpr float twoPi = 6.2831855f;

class LfoModule final : public Module
{
public:
    LfoModule() : Module (lfoSpec()), random ((juce::int64) takeSeed()) {}

    void process (const ProcessContext& ctx) override
    {
        for (auto& out : outputs)
            out.channels = 1;

        const float rate = param (rateParam);                                          // Hz
        const int sync = std::min ((int) std::nearbyint (param (syncParam)), lastSync);   // 0 or less: free
        const float offset = param (rangeParam) > 0.5f ? 1.0f : 0.0f;                  // UNI lifts -1..1 to 0..2

        const int n = ctx.numSamples;
        float sine = std::sin (twoPi * (float) phase);
        if (n >= 1)
            sine = run (ctx, n, rate, sync, offset);

        displayValues[LampDisplay::value].store (sine);
    }

private:
    // Plays n samples; returns the sine of the last one.
    float run (const ProcessContext& ctx, int n, float rate, int sync, float offset)
    {
        const float inverse = 1.0f / (float) ctx.sampleRate;
        const double beatsPerSample = ctx.bpm / (ctx.sampleRate * 60.0);
        const bool hostClock = ctx.hostPositionValid && ctx.playing;
        const bool ratePatched = inputs[rateIn].channels >= 1;
        const bool resetPatched = inputs[resetIn].channels >= 1;
        const float* rateCv = inputRow (inputs[rateIn], 0);
        const float* reset = inputRow (inputs[resetIn], 0);
        float* sinRow = outputs[sinOut].data[0];
        float* triRow = outputs[triOut].data[0];
        float* sawRow = outputs[sawOut].data[0];
        float* sqrRow = outputs[sqrOut].data[0];
        float* shRow = outputs[shOut].data[0];

        float sine = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            if (resetPatched && resetGate.rising (reset[i]))
                phase = 0.0;

            const double previous = phase;
            if (sync > 0)
            {
                // The phase follows the position, so a 1-bar LFO starts its cycle on every bar line.
                beatPosition += beatsPerSample;
                const double position = hostClock ? ctx.ppq + (double) (ctx.start + i) * beatsPerSample : beatPosition;
                const double cycles = position / lfoSyncBeats[sync];
                phase = cycles - std::floor (cycles);
            }
            else
            {
                const float factor = ratePatched ? std::exp2 (rateCv[i]) : 1.0f;
                const float increment = std::clamp (factor * rate * inverse, 0.0f, 0.5f);   // at least 2 samples a cycle
                phase = previous + increment;
                if (phase >= 1.0)
                    phase -= 1.0;
            }

            // A new level at every wrap, and when a synced position jumps back.
            if (previous > phase)
                heldValue = 2.0f * random.nextFloat() - 1.0f;

            const float p = (float) phase;
            sine = std::sin (twoPi * p);
            sinRow[i] = (sine + offset) * 5.0f;
            triRow[i] = (4.0f * std::abs (p - 0.5f) - 1.0f + offset) * 5.0f;
            sawRow[i] = (2.0f * p - 1.0f + offset) * 5.0f;
            sqrRow[i] = ((p < 0.5f ? 1.0f : -1.0f) + offset) * 5.0f;
            shRow[i] = (heldValue + offset) * 5.0f;
        }
        return sine;
    }

    // Module-wide state
    double phase = 0.0;          // 0 up to below 1
    double beatPosition = 0.0;   // own beat counter for synced rates, quarter notes
    float heldValue = 0.0f;      // the sample-and-hold level, -1 up to below 1
    GateDetector resetGate;      // RESET was high at the previous sample
    juce::Random random;         // the sample-and-hold draws, seeded once from the shared counter
};
} // namespace

std::unique_ptr<Module> makeLfo()
{
    return std::make_unique<LfoModule>();
}
} // namespace vond
