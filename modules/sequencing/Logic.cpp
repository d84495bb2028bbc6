// LOGIC: combines two gates sample by sample. An input is high from 1.0 V up (no hysteresis);
// the outputs are AND, OR and XOR of A and B and the inverse of A, each 0 or 10 V. Polyphonic:
// a single-voice input meets every voice of the other. No controls, no state.

#include "engine/Registry.h"
#include "engine/dsp/Voices.h"
#include "modules/sequencing/ToolSpec.h"

#include <algorithm>

namespace vond
{
namespace
{
enum Param { paramCount };
enum Input { aIn, bIn, inputCount };
enum Output { andOut, orOut, xorOut, notOut, outputCount };
} // namespace

const ModuleSpec& logicSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::logic.toRawUTF8(), "LOGIC", "GATES", "Utilities", 6, Finish::black, 0xffff5fa2);
        s.inputs = { { "a", "A", 9.0f, 33.0f }, { "b", "B", 21.5f, 33.0f } };
        s.outputs = { { "and", "AND", 9.0f, 64.0f }, { "or", "OR", 21.5f, 64.0f },
                      { "xor", "XOR", 9.0f, 90.0f }, { "not", "NOT A", 21.5f, 90.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr float threshold = 1.0f;   // V
constexpr float high = 10.0f;       // V

class LogicModule final : public Module
{
public:
    LogicModule() : Module (logicSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        const int voices = std::max (takeVoicesFromInputs (*this), 1);

        for (int v = 0; v < voices; ++v)
        {
            const float* a = inputRow (inputs[aIn], v);
            const float* b = inputRow (inputs[bIn], v);
            float* both = outputs[andOut].data[v];
            float* either = outputs[orOut].data[v];
            float* one = outputs[xorOut].data[v];
            float* inverse = outputs[notOut].data[v];
            for (int i = 0; i < ctx.numSamples; ++i)
            {
                const bool ha = a[i] >= threshold, hb = b[i] >= threshold;
                both[i] = ha && hb ? high : 0.0f;
                either[i] = ha || hb ? high : 0.0f;
                one[i] = ha != hb ? high : 0.0f;
                inverse[i] = ha ? 0.0f : high;
            }
        }
    }
};
} // namespace

std::unique_ptr<Module> makeLogic()
{
    return std::make_unique<LogicModule>();
}
} // namespace vond
