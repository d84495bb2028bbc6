// OFFSET: two attenuverter rows. Each scales its input by AMOUNT (-100 % to 100 %, so it can
// invert) and adds OFFSET (-5 to 5 V); a row with nothing patched in is a constant voltage
// source. Polyphonic per row; knob moves glide across each sub-block, so they never step.

#include "engine/Registry.h"
#include "engine/dsp/LinearRamp.h"
#include "modules/sequencing/ToolSpec.h"

#include <algorithm>
#include <array>

namespace vond
{
namespace
{
// Each process call handles the two rows one after the other, with nothing shared between them.
// Within a row, the amount and offset ramps are fed their knob values first. Then the row either
// writes the offset ramp alone to a single voice, or applies gain and shift to every voice of its
// input. The ramps are members, so each call's glide carries on from their state after the
// previous call.
constexpr int rowCount = 2;

// Parameters come in rows: amount, then offset.
enum Param { amount1Param, offset1Param, amount2Param, offset2Param, paramCount };
enum Input { in1, in2, inputCount };
enum Output { out1, out2, outputCount };
// Ties the enums to rowCount, so the per-row index arithmetic (row, 2 * row) stays inside the
// parameter and input lists.
static_assert (inputCount == rowCount && paramCount == 2 * rowCount);
} // namespace

const ModuleSpec& offsetSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::offset.toRawUTF8(), "OFFSET", "ATTENUVERTER", "Utilities", 8, Finish::aluminium, 0xff6c63ff);
        for (int row = 0; row < rowCount; ++row)
        {
            const auto digit = juce::String (row + 1);
            const float y = row == 0 ? 29.0f : 73.0f;
            s.params.push_back (knob (("amount" + digit).toRawUTF8(), "AMOUNT", { -1.0f, 1.0f }, 1.0f, Unit::bipolarPercent,
                                      KnobSize::medium, 11.0f, y));
            s.params.push_back (knob (("offset" + digit).toRawUTF8(), "OFFSET", { -5.0f, 5.0f }, 0.0f, Unit::volts,
                                      KnobSize::medium, 29.6f, y));
            s.inputs.push_back ({ "in" + digit, "IN " + digit, 11.0f, y + 19.0f });
            s.outputs.push_back ({ "out" + digit, "OUT " + digit, 29.6f, y + 19.0f });
        }
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class OffsetModule final : public Module
{
public:
    OffsetModule() : Module (offsetSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        for (int row = 0; row < rowCount; ++row)
        {
            const auto& in = inputs[(size_t) row];
            auto& out = outputs[(size_t) row];
            // An unpatched row still reports one voice, which carries the offset alone.
            const int voices = std::max ((int) in.channels, 1);
            out.channels = voices;

            auto& amount = amountRamps[(size_t) row];
            auto& offset = offsetRamps[(size_t) row];
            // Fed before the n < 1 check, so both ramps see every call, even an empty one.
            amount.next (param (amount1Param + 2 * row), n);
            offset.next (param (offset1Param + 2 * row), n);
            if (n < 1)
                continue;

            if (in.channels == 0)
            {
                for (int i = 0; i < n; ++i)
                    out.data[0][i] = offset.at (i);
                continue;
            }

            // The ramp values are read out once per sample and reused for every voice. For
            // example, amount -1, offset 2 V and input 1 V give -1 + 2 = 1 V.
            float gain[maxBlock], shift[maxBlock];
            for (int i = 0; i < n; ++i)
            {
                gain[i] = amount.at (i);
                shift[i] = offset.at (i);
            }
            for (int v = 0; v < voices; ++v)
            {
                const float* x = inputRow (in, v);
                float* y = out.data[v];
                for (int i = 0; i < n; ++i)
                    y[i] = gain[i] * x[i] + shift[i];
            }
        }
    }

private:
    // Per row
    std::array<LinearRamp, rowCount> amountRamps, offsetRamps;
};
} // namespace

std::unique_ptr<Module> makeOffset()
{
    return std::make_unique<OffsetModule>();
}
} // namespace vond
