// OUTPUT: where the patch leaves the rack. Every voice on the L and R jacks is summed into one
// stereo pair; LEVEL sets the volume (5 V at 0 dB is full scale), a 5 Hz DC blocker keeps
// offsets out of the speakers and a soft knee above 0.8 keeps every sample inside +-1.0. The
// meter shows each side's peak and lights the clip lamp when a sample went over 1.0 before the
// knee caught it. With only L patched, both sides play it.

#include "engine/OutputModule.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DcBlocker.h"

#include <cmath>

namespace vond
{
namespace
{
enum Param { levelParam, paramCount };
enum Input { leftIn, rightIn, inputCount };
enum Output { outputCount };
} // namespace

const ModuleSpec& outputSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::output;
        s.title = "OUTPUT";
        s.subtitle = "TO LIVE";
        s.category = "In & out";
        s.widthHp = 8;
        s.finish = Finish::burgundy;
        s.accent = 0xffff7a59;
        s.params = {
            knob ("level", "LEVEL", { -60.0f, 6.0f }, -12.0f, Unit::decibels, KnobSize::large, 20.3f, 70.0f),
        };
        s.inputs = { { "left", "L", 11.0f, 98.0f }, { "right", "R", 29.6f, 98.0f } };
        s.displays = { { DisplayKind::meter, 8.0f, 17.0f, 24.6f, 34.0f } };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
constexpr float knee = 0.8f;          // full scale where the soft knee starts
constexpr float silenceDb = -59.9f;   // at or below: exact silence

// Sum of every voice an input carries; silence when nothing is patched in.
void sumVoices (const InputPort& in, float* out, int n)
{
    std::fill (out, out + n, 0.0f);
    const int channels = std::min (in.channels, maxChannels);
    for (int c = 0; c < channels; ++c)
        if (((in.silentRows >> c) & 1u) == 0)   // voices the engine knows to be silent add nothing
            for (int i = 0; i < n; ++i)
                out[i] += in.data[c][i];
}

// One side: DC blocker, gain, soft knee. Returns the side's peak.
float shape (float* samples, int n, float gainStart, float gainStep, float coefficient,
             float& lastIn, float& lastOut, bool& clipped)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float y = dcBlock (samples[i], lastIn, lastOut, coefficient);
        float s = y * (gainStart + (float) (i + 1) * gainStep);
        const float magnitude = std::abs (s);
        if (magnitude > knee)
        {
            if (magnitude > 1.0f)
                clipped = true;
            const float shaped = knee + 0.2f * std::tanh ((magnitude - knee) / 0.2f);
            s = s < 0.0f ? -shaped : shaped;
        }
        samples[i] = s;
        peak = std::max (peak, std::abs (s));
    }
    return peak;
}

// The meter takes these with an exchange to 0 when it polls: in between they only grow.
void raise (std::atomic<float>& display, float value)
{
    if (value > display.load (std::memory_order_relaxed))
        display.store (value, std::memory_order_relaxed);
}
} // namespace

OutputModule::OutputModule (const ModuleSpec& description)
    : Module (description)
{
}

void OutputModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    dcCoefficient = dcBlockerCoefficient (5.0, newSampleRate);
    dcLastInLeft = dcLastInRight = 0.0f;
    dcLastOutLeft = dcLastOutRight = 0.0f;
}

void OutputModule::process (const ProcessContext& context)
{
    const int n = std::clamp (context.numSamples, 0, maxBlock);

    const float levelDb = param (levelParam);
    const float target = levelDb <= silenceDb ? 0.0f : 0.2f * std::pow (10.0f, levelDb / 20.0f);

    // The first sub-block plays at the target at once; later ones glide from the last gain.
    const float start = gainStarted ? gain : target;
    gainStarted = true;
    gainStep = (target - start) / (float) std::max (n, 1);
    gain = start + (float) n * gainStep;

    sumVoices (inputs[leftIn], left, n);
    if (inputs[rightIn].channels < 1)
        std::copy (left, left + n, right);
    else
        sumVoices (inputs[rightIn], right, n);

    const float dcLastInLeftBefore = dcLastInLeft, dcLastOutLeftBefore = dcLastOutLeft;
    bool clipped = false;
    const float leftPeak = shape (left, n, start, gainStep, dcCoefficient, dcLastInLeft, dcLastOutLeft, clipped);
    float rightPeak;
    if (inputs[rightIn].channels < 1 && dcLastInRight == dcLastInLeftBefore && dcLastOutRight == dcLastOutLeftBefore)
    {
        // Mono, with both blockers where they were: the right side comes out as the left did.
        std::copy (left, left + n, right);
        dcLastInRight = dcLastInLeft;
        dcLastOutRight = dcLastOutLeft;
        rightPeak = leftPeak;
    }
    else
    {
        rightPeak = shape (right, n, start, gainStep, dcCoefficient, dcLastInRight, dcLastOutRight, clipped);
    }

    raise (displayValues[MeterDisplay::peakLeft], leftPeak);
    raise (displayValues[MeterDisplay::peakRight], rightPeak);
    if (clipped)
        displayValues[MeterDisplay::clip].store (1.0f, std::memory_order_relaxed);
}

std::unique_ptr<Module> makeOutput()
{
    return std::make_unique<OutputModule> (outputSpec());
}
} // namespace vond
