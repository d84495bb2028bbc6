// FOLDER: a polyphonic sine wavefolder. Each voice's input (+-5 V) is driven by a gain of 1 to
// 10 (FOLD, squared law, plus the FOLD CV input scaled by the CV knob, 10 V at 100 % adding the
// whole range), shifted by SYMMETRY and put through a sine, so a loud or folded signal wraps
// back on itself and gains harmonics. At FOLD 0 it only rounds off: a 5 V peak stays 5 V. The
// folding runs four times oversampled against aliasing, and a DC blocker removes the offset an
// asymmetric fold leaves. The oversampling filters delay the output by a few samples.

#include "engine/Registry.h"
#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/SineSeries.h"
#include "engine/dsp/Voices.h"
#include "modules/sequencing/ToolSpec.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vond
{
namespace
{
enum Param { foldParam, symmetryParam, cvParam, paramCount };
enum Input { audioIn, cvIn, inputCount };
enum Output { foldOut, outputCount };
} // namespace

const ModuleSpec& wavefolderSpec()
{
    static const ModuleSpec spec = []
    {
        auto s = toolSpec (ModuleType::wavefolder.toRawUTF8(), "FOLDER", "WAVEFOLDER", "Filters & shapers", 8, Finish::burgundy,
                           0xffffc94a);
        s.params = {
            knob ("fold", "FOLD", { 0.0f, 1.0f }, 0.3f, Unit::percent, KnobSize::large, 20.3f, 32.0f),
            knob ("symmetry", "SYMMETRY", { -1.0f, 1.0f }, 0.0f, Unit::bipolarPercent, KnobSize::medium, 11.0f, 56.0f),
            knob ("cv", "CV", { -1.0f, 1.0f }, 0.5f, Unit::bipolarPercent, KnobSize::small, 29.6f, 56.0f),
        };
        s.inputs = { { "in", "IN", 11.0f, 79.0f }, { "cv", "FOLD CV", 29.6f, 79.0f } };
        s.outputs = { { "out", "OUT", 20.3f, 104.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr int oversamplingStages = 2;   // two half-band stages: 4x
constexpr int factor = 1 << oversamplingStages;
constexpr float halfPi = 1.5707964f;
constexpr float dcPole = 0.999f;

class WavefolderModule final : public Module
{
public:
    using Oversampler = juce::dsp::Oversampling<float>;

    // One mono oversampler per voice: JUCE runs every stage after the first over all the channels
    // an oversampler has, so a shared 16-channel one would filter 16 voices for a single one.
    WavefolderModule() : Module (wavefolderSpec())
    {
        for (auto& o : oversamplers)
            o = std::make_unique<Oversampler> (1, oversamplingStages, Oversampler::filterHalfBandPolyphaseIIR, false, false);
    }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        for (auto& o : oversamplers)
            o->initProcessing ((size_t) maxBlock);   // resets the filters too
        for (auto& dc : blockers)
            dc.reset();
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = ctx.numSamples;
        const auto& in = inputs[audioIn];
        const auto& cv = inputs[cvIn];
        const int voices = std::max (takeVoicesFromInputs (*this), 1);
        auto& out = outputs[foldOut];

        // Voices above the highest sounding one are silent; those below it run, and the culled
        // among them are silenced after the fold, so that their filters keep running.
        const bool culling = ctx.voiceCulling && voices > 1;
        int running = voices;
        if (culling)
        {
            const uint32_t mask = ctx.activeVoices & ((1u << voices) - 1u);
            running = mask == 0 ? 0 : juce::findHighestSetBit (mask) + 1;
            for (int v = running; v < voices; ++v)
                std::fill (out.data[v], out.data[v] + std::max (n, 0), 0.0f);
            if (running == 0)
                return;
        }

        fold.next (param (foldParam), n);
        if (n < 1)
            return;

        const float cvScale = param (cvParam) * 0.1f;   // per volt
        const float shift = param (symmetryParam) * 0.5f * halfPi;
        const bool cvPatched = cv.channels >= 1;
        for (int v = 0; v < running; ++v)
        {
            float* y = out.data[v];
            const float* x = inputRow (in, v);
            const juce::dsp::AudioBlock<const float> inBlock (&x, 1, (size_t) n);
            auto up = oversamplers[(size_t) v]->processSamplesUp (inBlock);
            if (up.getNumSamples() < (size_t) (factor * n))   // never prepared
            {
                std::fill (y, y + n, 0.0f);
                continue;
            }

            float* u = up.getChannelPointer (0);
            const float* c = inputRow (cv, v);
            for (int k = 0; k < n; ++k)
            {
                const float f = std::clamp ((cvPatched ? c[k] * cvScale : 0.0f) + fold.at (k), 0.0f, 1.0f);
                const float drive = 0.2f * (1.0f + 9.0f * f * f) * halfPi;   // per volt, 1 V = 0.2 of full scale
                for (int j = factor * k; j < factor * (k + 1); ++j)
                    u[j] = fastSine (u[j] * drive + shift) * 5.0f;
            }

            juce::dsp::AudioBlock<float> outBlock (&y, 1, (size_t) n);
            oversamplers[(size_t) v]->processSamplesDown (outBlock);

            // A culled voice keeps its blocker where it was.
            auto& dc = blockers[(size_t) v];
            if (culling && ((ctx.activeVoices >> v) & 1u) == 0)
                std::fill (y, y + n, 0.0f);
            else
                for (int k = 0; k < n; ++k)
                    y[k] = dc.process (y[k], dcPole);
        }
    }

private:
    // Per voice
    std::array<std::unique_ptr<Oversampler>, maxChannels> oversamplers;
    std::array<DcBlocker, maxChannels> blockers;

    // Module-wide state
    LinearRamp fold;   // FOLD, 0..1, glided across each sub-block
};
} // namespace

std::unique_ptr<Module> makeWavefolder()
{
    return std::make_unique<WavefolderModule>();
}
} // namespace vond
