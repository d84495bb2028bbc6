// CLOCK: tempo-synced gates. While the host plays it follows the host's song position; otherwise
// it runs on its own beat counter at the host tempo (always with "ALWAYS", and with "PLAY" only
// when the host gives no position at all). CLK ticks at RATE with SWING (the first step of each
// pair lengthened by up to half a step, the second shortened as much); x2, /2 and /4 run
// unswung at twice, half and a quarter of the rate; BAR gives a pulse over the first 3 % of every
// four beats; RESET gives one 2 ms pulse when the host starts. All gates are 0 or 10 V, high for
// WIDTH of their step. The lamp lights while CLK is high.

#include "engine/Registry.h"
#include "modules/sequencing/Sequencing.h"
#include "modules/sequencing/ToolSpec.h"

#include <cstdint>

namespace vond
{
namespace
{
enum Param { rateParam, widthParam, swingParam, runParam, paramCount };
enum Input { inputCount };
enum Output { clockOut, doubleOut, halfOut, quarterOut, barOut, resetOut, outputCount };
} // namespace

const ModuleSpec& clockSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::clock.toRawUTF8(), "CLOCK", "TEMPO SYNC", "Sequencers", 8, Finish::graphite, 0xffff9f43);
        s.params = {
            switchControl (ControlKind::selector, "rate", "",
                           { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T" }, 4, 20.3f, 22.0f),
            knob ("width", "WIDTH", { 0.05f, 0.95f }, 0.5f, Unit::percent, KnobSize::small, 11.0f, 40.0f),
            knob ("swing", "SWING", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::small, 29.6f, 40.0f),
            switchControl (ControlKind::toggle, "run", "RUN", { "PLAY", "ALWAYS" }, 0, 20.3f, 57.0f),
        };
        s.outputs = { { "clock", "CLK", 8.2f, 82.0f },   { "double", "x2", 20.3f, 82.0f }, { "half", "/2", 32.4f, 82.0f },
                      { "quarter", "/4", 8.2f, 105.0f }, { "bar", "BAR", 20.3f, 105.0f }, { "reset", "RESET", 32.4f, 105.0f } };
        s.displays = { { DisplayKind::lamp, 31.5f, 15.0f, 6.0f, 6.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr float high = 10.0f;   // V

// floor (x) without a library call: the cast truncates towards 0.
inline int64_t floorToInt (double x)
{
    const auto whole = (int64_t) x;
    return (double) whole > x ? whole - 1 : whole;
}

class ClockModule final : public Module
{
public:
    ClockModule() : Module (clockSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        for (auto& out : outputs)
            out.channels = 1;

        const double beats = clockBeats[rounded (param (rateParam), 0, (int) std::size (clockBeats) - 1)];
        const double width = param (widthParam);
        const double swing = param (swingParam);
        const bool always = param (runParam) > 0.5f;

        const int n = ctx.numSamples;
        if (n < 1)
        {
            displayValues[LampDisplay::value].store (0.0f);
            return;
        }

        // The host's play state holds for the whole call, so a start can only fall on its first sample.
        const bool synced = ctx.playing && ctx.hostPositionValid;
        bool active = true;
        if (synced)
        {
            if (! wasSynced)
                resetSamplesLeft = (int) std::nearbyint (sampleRate * 0.002);   // 2 ms
            wasSynced = true;
        }
        else
        {
            wasSynced = false;
            active = always || ! ctx.hostPositionValid;
        }

        const double beatsPerSample = ctx.bpm / (ctx.sampleRate * 60.0);
        const double perStep = 1.0 / beats;             // steps per beat
        const double firstStep = 1.0 + swing * 0.5;     // the swung pair's first step, in steps
        const double perFirst = 1.0 / firstStep, perSecond = 1.0 / (2.0 - firstStep);

        float* clk = outputs[clockOut].data[0];
        float* twice = outputs[doubleOut].data[0];
        float* half = outputs[halfOut].data[0];
        float* quarter = outputs[quarterOut].data[0];
        float* bar = outputs[barOut].data[0];
        float* reset = outputs[resetOut].data[0];

        // Counters and host position in locals for the loop (the output rows could alias them).
        double counter = beatPosition;
        int32_t resetLeft = resetSamplesLeft;
        const double hostPosition = ctx.ppq;
        const int32_t start = ctx.start;
        float lamp = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            counter += beatsPerSample;   // also while inactive: the free phase runs on
            if (active)
            {
                // Steps since beat 0: the whole part places the step in its pair (/2) and its
                // group of four (/4), the fraction is the phase within it.
                const double p = synced ? hostPosition + (double) (start + i) * beatsPerSample : counter;
                const double steps = p * perStep;
                const int64_t whole = floorToInt (steps);
                const double phase = steps - (double) whole;
                const double pairPhase = (phase + (double) (whole & 1)) * 0.5;
                double stepPhase = phase;
                if (swing > 0.0)
                {
                    const double u = 2.0 * pairPhase;
                    stepPhase = u < firstStep ? u * perFirst : (u - firstStep) * perSecond;
                }
                const double doublePhase = phase < 0.5 ? 2.0 * phase : 2.0 * phase - 1.0;
                const double bars = p * 0.25;
                clk[i] = stepPhase < width ? high : 0.0f;
                half[i] = pairPhase < width ? high : 0.0f;
                twice[i] = doublePhase < width ? high : 0.0f;
                quarter[i] = (phase + (double) (whole & 3)) * 0.25 < width ? high : 0.0f;
                bar[i] = bars - (double) floorToInt (bars) < 0.03 ? high : 0.0f;
            }
            else
            {
                clk[i] = twice[i] = half[i] = quarter[i] = bar[i] = 0.0f;
            }

            reset[i] = resetLeft > 0 ? high : 0.0f;
            if (resetLeft > 0)
                --resetLeft;
            lamp = std::max (lamp, clk[i] * 0.1f);
        }
        beatPosition = counter;
        resetSamplesLeft = resetLeft;
        displayValues[LampDisplay::value].store (lamp);
    }

private:
    // Module-wide state
    double beatPosition = 0.0;     // the own counter, quarter notes; runs for the module's life
    int32_t resetSamplesLeft = 0;  // of the RESET pulse
    bool wasSynced = false;        // the previous call followed the host position
};
} // namespace

std::unique_ptr<Module> makeClock()
{
    return std::make_unique<ClockModule>();
}
} // namespace vond
