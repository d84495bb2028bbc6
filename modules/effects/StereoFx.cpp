// The stereo effect frame: description head, dry sum, latency alignment and the dry/wet ramp.

#include "modules/effects/StereoFx.h"
#include "engine/dsp/LinearRamp.h"

#include <algorithm>

namespace vond
{
ModuleSpec effectSpec (const juce::String& type, const char* title, const char* subtitle, int widthHp,
                       Finish finish, uint32_t accent)
{
    ModuleSpec s;
    s.type = type;
    s.title = title;
    s.subtitle = subtitle;
    s.category = "Effects";
    s.widthHp = widthHp;
    s.finish = finish;
    s.accent = accent;
    // Only a width of exactly 8 HP counts as narrow; every other width gets the 13 and 38 mm
    // columns.
    const bool narrow = widthHp == 8;
    const float xLeft = narrow ? 11.0f : 13.0f, xRight = narrow ? 29.6f : 38.0f;
    s.inputs = stereoInputs (xLeft, xRight, 89.0f);
    s.outputs = stereoOutputs (xLeft, xRight);
    return s;
}

std::vector<PortSpec> stereoInputs (float xLeft, float xRight, float y)
{
    return { { "left", "L", xLeft, y }, { "right", "R", xRight, y } };
}

std::vector<PortSpec> stereoOutputs (float xLeft, float xRight)
{
    // The outputs reuse the input pair's ids and labels, "left"/"right" and "L"/"R", one row
    // lower.
    return stereoInputs (xLeft, xRight, 108.0f);
}

namespace
{
void sumVoices (const InputPort& in, float* out, int n)
{
    // Cleared first, so a port with no channels leaves silence; the voice count is capped at
    // maxChannels.
    std::fill_n (out, n, 0.0f);
    const int voices = std::min ((int) in.channels, maxChannels);
    for (int v = 0; v < voices; ++v)
    {
        const float* row = inputRow (in, v);
        for (int i = 0; i < n; ++i)
            out[i] += row[i];
    }
}
} // namespace

void sumStereoInputs (const InputPort& left, const InputPort& right, float* dryLeft, float* dryRight, int n)
{
    sumVoices (left, dryLeft, n);
    // The left sum is already finished here, so an unpatched R can copy it.
    if (right.channels > 0)
        sumVoices (right, dryRight, n);
    else
        std::copy_n (dryLeft, n, dryRight);
}

void StereoFx::process (const ProcessContext& context)
{
    // Clamped so the maxBlock-long scratch arrays are never overrun; a negative count processes
    // nothing.
    const int n = std::clamp ((int) context.numSamples, 0, maxBlock);
    for (auto& out : outputs)
        out.channels = 1;

    sumStereoInputs (inputs[0], inputs[1], dryLeft, dryRight, n);
    // The wet pair starts as the dry pair, so an effect that leaves it alone outputs the dry
    // signal.
    std::copy_n (dryLeft, n, wetLeft);
    std::copy_n (dryRight, n, wetRight);
    processWet (context, wetLeft, wetRight, n);

    // The dry pair waits as long as the wet path lags: written before it is read, so a latency
    // of L samples delays it by exactly L.
    const int lag = std::clamp (latency, 0, ringLength - 1);
    if (lag > 0)
        for (int i = 0; i < n; ++i)
        {
            dryRingLeft[ringPosition] = dryLeft[i];
            dryRingRight[ringPosition] = dryRight[i];
            // Example: ringPosition 3 and lag 5 give (3 - 5 + 256) % 256 = 254, the slot written
            // five samples ago.
            const int read = (ringPosition - lag + ringLength) % ringLength;
            dryLeft[i] = dryRingLeft[read];
            dryRight[i] = dryRingRight[read];
            ringPosition = (ringPosition + 1) % ringLength;
        }

    const float start = startRamp (param (mixParam), n, mixCurrent, mixStep, mixStarted);
    float* left = outputs[0].data[0];
    float* right = outputs[1].data[0];
    for (int i = 0; i < n; ++i)
    {
        // Using i + 1 means the first sample is already one step past start, and the last is start
        // + n * mixStep.
        const float mix = start + (float) (i + 1) * mixStep;
        // This is a linear crossfade: mix 0 gives dry and mix 1 gives wet. For example, dry 2 and
        // wet -2 at mix 0.5 give 0.
        left[i] = dryLeft[i] + (wetLeft[i] - dryLeft[i]) * mix;
        right[i] = dryRight[i] + (wetRight[i] - dryRight[i]) * mix;
    }
}
} // namespace vond
