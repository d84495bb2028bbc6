// NOISE: three noise colours from one white sequence, each on its own mono output at audio
// level: WHITE (flat, -5..5 V), PINK (equal energy per octave, -3 dB per octave) and RED (a
// steeper lowpass, -6 dB per octave above about 38 Hz at 48 kHz). Every module has its own seed.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"

namespace vond
{
namespace
{
enum Param { paramCount };
enum Input { inputCount };
enum Output { whiteOut, pinkOut, redOut, outputCount };
} // namespace

const ModuleSpec& noiseSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::noise;
        s.title = "NOISE";
        s.subtitle = "SOURCE";
        s.category = "Sound sources";
        s.widthHp = 4;
        s.finish = Finish::graphite;
        s.accent = 0xffe9e4da;
        s.outputs = { { "white", "WHITE", 10.16f, 56.0f }, { "pink", "PINK", 10.16f, 80.0f }, { "red", "RED", 10.16f, 104.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class NoiseModule final : public Module
{
public:
    NoiseModule() : Module (noiseSpec()), random ((juce::int64) takeSeed()) {}

    void process (const ProcessContext& ctx) override
    {
        float* whiteRow = outputs[whiteOut].data[0];
        float* pinkRow = outputs[pinkOut].data[0];
        float* redRow = outputs[redOut].data[0];
        for (auto& out : outputs)
            out.channels = 1;

        auto& b = pinkState;
        for (int i = 0; i < ctx.numSamples; ++i)
        {
            const float w = 2.0f * random.nextFloat() - 1.0f;   // -1 <= w < 1

            // Pink: six one-pole sections, a direct and a one-sample delayed term; fixed per
            // sample, so the colour scales with the sample rate.
            b[0] = 0.99886f * b[0] + 0.0555179f * w;
            b[1] = 0.99332f * b[1] + 0.0750759f * w;
            b[2] = 0.96900f * b[2] + 0.1538520f * w;
            b[3] = 0.86650f * b[3] + 0.3104856f * w;
            b[4] = 0.55000f * b[4] + 0.5329522f * w;
            b[5] = -0.7616f * b[5] - 0.0168980f * w;
            const float p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
            b[6] = 0.115926f * w;

            // Red: a one-pole lowpass with a DC gain of 10.
            red = 0.995f * red + 0.05f * w;

            whiteRow[i] = w * 5.0f;
            pinkRow[i] = p * 0.11f * 5.0f;
            redRow[i] = red * 3.5f * 5.0f;
        }
    }

private:
    // Module-wide state
    juce::Random random;        // seeded once, from the shared seed counter
    float pinkState[7] {};      // b0..b6
    float red = 0.0f;
};
} // namespace

std::unique_ptr<Module> makeNoise()
{
    return std::make_unique<NoiseModule>();
}
} // namespace vond
