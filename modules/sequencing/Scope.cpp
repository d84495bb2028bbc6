// SCOPE: a two-channel oscilloscope that sits in a signal path. A and B pass through unchanged,
// every voice; the sum of each input's voices is recorded into a history ring of 262144 samples
// (5.5 s at 48 kHz) that the panel's scope display draws. TIME, GAIN and LOCK only tell the
// display how to draw: the window length, the vertical scale (at 1, +-5 V fills the height) and
// whether to hold the trace on a rising zero crossing of A.

#include "engine/Registry.h"
#include "modules/sequencing/ScopeSource.h"
#include "modules/sequencing/ToolSpec.h"

#include <algorithm>
#include <vector>

namespace vond
{
namespace
{
enum Param { timeParam, gainParam, triggerParam, paramCount };
enum Input { aIn, bIn, inputCount };
enum Output { aOut, bOut, outputCount };
} // namespace

const ModuleSpec& scopeSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::scope.toRawUTF8(), "SCOPE", "OSCILLOSCOPE", "Utilities", 12, Finish::black, 0xff53e07a);
        s.params = {
            knob ("time", "TIME", expRange (1.0f, 500.0f), 20.0f, Unit::milliseconds, KnobSize::medium, 14.0f, 77.0f),
            knob ("gain", "GAIN", expRange (0.25f, 8.0f), 1.0f, Unit::plain, KnobSize::medium, 30.48f, 77.0f),
            switchControl (ControlKind::toggle, "trigger", "LOCK", { "OFF", "ON" }, 1, 47.0f, 77.0f),
        };
        s.inputs = { { "a", "A", 14.0f, 96.0f }, { "b", "B", 47.0f, 96.0f } };
        s.outputs = { { "a", "A", 14.0f, 112.0f }, { "b", "B", 47.0f, 112.0f } };
        s.displays = { { DisplayKind::scope, 4.5f, 15.5f, 51.96f, 50.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class ScopeModule final : public Module, public ScopeSource
{
public:
    // The rings are made here, once, never on the audio thread, and never move.
    ScopeModule()
        : Module (scopeSpec()), historyA ((size_t) scopeHistorySize, 0.0f), historyB ((size_t) scopeHistorySize, 0.0f)
    {
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        float sums[inputCount][maxBlock];
        for (int k = 0; k < inputCount; ++k)
            passAndSum (inputs[(size_t) k], outputs[(size_t) k], n, sums[k]);
        if (n < 1)
            return;

        int at = position;   // only this thread writes it
        for (int i = 0; i < n; ++i)
        {
            __atomic_store (&historyA[(size_t) at], &sums[aIn][i], __ATOMIC_RELAXED);
            __atomic_store (&historyB[(size_t) at], &sums[bIn][i], __ATOMIC_RELAXED);
            at = (at + 1) & scopeHistoryMask;
        }
        __atomic_store_n (&position, at, __ATOMIC_RELAXED);
    }

    const float* history (int channel) const override { return channel == 0 ? historyA.data() : historyB.data(); }
    int writePosition() const override { return __atomic_load_n (&position, __ATOMIC_RELAXED); }
    double historyRate() const override { return sampleRate; }

private:
    // Copies every voice of `in` to `out` (one silent voice when unpatched) and adds them up.
    static void passAndSum (const InputPort& in, OutputPort& out, int n, float* sum)
    {
        out.channels = std::max ((int) in.channels, 1);
        std::fill (sum, sum + std::max (n, 0), 0.0f);
        for (int v = 0; v < out.channels; ++v)
        {
            const float* x = inputRow (in, v);
            std::copy (x, x + std::max (n, 0), out.data[v]);
            if (v < in.channels)
                for (int i = 0; i < n; ++i)
                    sum[i] += x[i];
        }
    }

    // The rings, written by the audio thread and read by the display through relaxed atomics
    std::vector<float> historyA, historyB;
    int position = 0;   // the index of the next sample in both rings
};
} // namespace

std::unique_ptr<Module> makeScope()
{
    return std::make_unique<ScopeModule>();
}
} // namespace vond
