// RANDOM: a clocked random voltage with a memory. Each tick (at RATE, or on rising edges at
// TRIG) samples IN, or a random level when IN is unpatched, onto S&H; steps through a loop of
// LENGTH stored random levels on STEP, each replaced by a fresh one unless LOCK keeps it (LOCK
// is the chance that it stays); starts a cosine glide on SMOOTH to a new random level, lasting
// one tick; and opens GATE for the first half of the tick with chance PROB. Outputs are
// +-5 V (GATE 0 or 10 V); IN's +-5 V come back on S&H as they went in. The lamp shows the loop level.

#include "engine/Registry.h"
#include "engine/dsp/GateDetector.h"
#include "engine/dsp/SineSeries.h"
#include "modules/sequencing/Sequencing.h"
#include "modules/sequencing/ToolSpec.h"

#include <algorithm>
#include <cstdint>

namespace vond
{
namespace
{
enum Param { rateParam, lockParam, lengthParam, probParam, paramCount };
enum Input { trigIn, sampleIn, inputCount };
enum Output { shOut, stepOut, smoothOut, gateOut, outputCount };
} // namespace

const ModuleSpec& randomSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::random.toRawUTF8(), "RANDOM", "CHANCE", "Modulation", 8, Finish::green, 0xff7df29b);
        s.params = {
            knob ("rate", "RATE", expRange (0.1f, 40.0f), 4.0f, Unit::hertz, KnobSize::medium, 11.0f, 31.0f),
            knob ("lock", "LOCK", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 29.6f, 31.0f),
            knob ("length", "LENGTH", { 2.0f, 16.0f, 1.0f }, 8.0f, Unit::plain, KnobSize::small, 11.0f, 51.0f),
            knob ("prob", "PROB", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::small, 29.6f, 51.0f),
        };
        s.inputs = { { "trig", "TRIG", 11.0f, 69.0f }, { "in", "IN", 29.6f, 69.0f } };
        s.outputs = { { "sh", "S&H", 11.0f, 88.0f }, { "step", "STEP", 29.6f, 88.0f },
                      { "smooth", "SMOOTH", 11.0f, 108.0f }, { "gate", "GATE", 29.6f, 108.0f } };
        s.displays = { { DisplayKind::lamp, 31.5f, 15.0f, 6.0f, 6.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int loopSize = 16;
constexpr int32_t longestCount = 1073741823;   // samples; an external clock's count stops here

// The glide's shape, 0.5 - 0.5 cos (pi f) for f in 0..1 (1 from 1 on), as 0.5 + 0.5 sin (pi (f - 0.5)).
inline float cosineGlide (float f)
{
    return f >= 1.0f ? 1.0f : 0.5f + 0.5f * sineSeries (3.14159265f * (f - 0.5f));
}

class RandomModule final : public Module
{
public:
    RandomModule() : Module (randomSpec()), random ((juce::int64) takeSeed())
    {
        for (auto& v : values)
            v = bipolar();
    }

    void process (const ProcessContext& ctx) override
    {
        for (auto& out : outputs)
            out.channels = 1;

        const float rate = param (rateParam);   // Hz
        const float lock = param (lockParam);
        const float prob = param (probParam);
        const int length = rounded (param (lengthParam), 2, loopSize);

        const bool external = inputs[trigIn].channels >= 1;
        const bool sampling = inputs[sampleIn].channels >= 1;
        const float* trig = inputRow (inputs[trigIn], 0);
        const float* in = inputRow (inputs[sampleIn], 0);
        const float increment = rate / (float) sampleRate;   // cycles per sample
        const int32_t internalPeriod = std::max ((int32_t) (sampleRate / (double) rate), 1);   // 1 below 2
        const bool smoothWanted = outputs[smoothOut].connected;

        float* sh = outputs[shOut].data[0];
        float* stepRow = outputs[stepOut].data[0];
        float* smooth = outputs[smoothOut].data[0];
        float* gate = outputs[gateOut].data[0];

        // The clock's state in locals for the loop (the output rows could alias the members).
        int32_t count = samplesSinceTick, ticks = period;
        float ph = phase, perTick = 1.0f / (float) ticks;

        for (int i = 0; i < ctx.numSamples; ++i)
        {
            bool tick = false;
            if (external)
            {
                count = std::min (count, longestCount) + 1;
                if (clock.rising (trig[i]))
                {
                    ticks = count < 2 ? 1 : count;
                    perTick = 1.0f / (float) ticks;
                    count = 0;
                    tick = true;
                }
            }
            else
            {
                const float t = increment + ph;
                if (ticks != internalPeriod)
                {
                    ticks = internalPeriod;
                    perTick = 1.0f / (float) ticks;
                }
                tick = t >= 1.0f;
                ph = tick ? t - 1.0f : t;
                count = (int32_t) ((float) ticks * ph);
            }

            if (tick)
            {
                held = sampling ? in[i] * 0.2f : bipolar();
                step = (step + 1) % length;
                if (random.nextFloat() >= lock)
                    values[(size_t) step] = bipolar();
                smoothFrom = smoothTo;
                smoothTo = bipolar();
                gateOn = random.nextFloat() < prob;
            }

            // How far through the tick, 0..1; it rests at 1 once an external clock stops.
            const float progress = std::clamp ((float) count * perTick, 0.0f, 1.0f);
            sh[i] = held * 5.0f;
            stepRow[i] = values[(size_t) step] * 5.0f;
            smooth[i] = smoothWanted ? (smoothFrom + (smoothTo - smoothFrom) * cosineGlide (progress)) * 5.0f
                                     : 0.0f;
            gate[i] = gateOn && progress < 0.5f ? 10.0f : 0.0f;
        }
        samplesSinceTick = count;
        period = ticks;
        phase = ph;

        displayValues[LampDisplay::value].store (values[(size_t) step]);
    }

private:
    float bipolar() { return random.nextFloat() * 2.0f - 1.0f; }

    // Module-wide state
    juce::Random random;          // every draw; seeded once from the shared counter
    float values[loopSize] {};    // the loop, each -1..1
    int32_t step = 0;             // the loop value playing
    int32_t samplesSinceTick = 0;
    int32_t period = 1;           // samples per tick
    float phase = 0.0f;           // of the internal clock, 0..1
    float held = 0.0f;            // the sampled level, -1..1 for +-5 V
    float smoothFrom = 0.0f, smoothTo = 0.0f;   // the glide of the current tick
    GateDetector clock;           // TRIG, high at the previous sample
    bool gateOn = false;          // the gate's coin for the current tick came up
};
} // namespace

std::unique_ptr<Module> makeRandom()
{
    return std::make_unique<RandomModule>();
}
} // namespace vond
