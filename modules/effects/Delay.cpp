// DELAY: a stereo echo whose time is a note value of the host tempo (1/32 to 1/2, held at 4.5 s
// at slow tempos). Each repeat passes a one-pole low-pass (TONE) and a soft saturator on its way
// back into the line, so repeats darken and never run away: the fed-back part stays within
// +-5 V. PING PONG feeds the input in on the left and sends every repeat to the other side. A
// new time glides the read position like a tape delay. Audio in and out at +-5 V; every voice on
// a jack is summed, and an unpatched R follows L.

#include "modules/effects/StereoFx.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DelayRead.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/OnePole.h"
#include "engine/dsp/PadeTanh.h"

#include <algorithm>
#include <vector>

namespace vond
{
namespace
{
enum Param { timeParam, feedbackParam, dryWetParam, toneParam, pingPongParam, paramCount };
enum Input { leftIn, rightIn, inputCount };
enum Output { leftOut, rightOut, outputCount };

constexpr int timeChoices = 10;
} // namespace

const double delayBeats[timeChoices] = { 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0, 1.5, 2.0 };

const ModuleSpec& delaySpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::delay;
        s.title = "DELAY";
        s.subtitle = "TEMPO ECHO";
        s.category = "Effects";
        s.widthHp = 10;
        s.finish = Finish::green;
        s.accent = 0xffffb347;
        s.params = {
            switchControl (ControlKind::selector, "time", "TIME",
                           { "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2" }, 5, 25.4f, 24.0f),
            knob ("feedback", "FEEDBACK", { 0.0f, 0.95f }, 0.4f, Unit::percent, KnobSize::medium, 13.0f, 44.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 0.3f, Unit::percent, KnobSize::medium, 38.0f, 44.0f),
            knob ("tone", "TONE", expRange (500.0f, 20000.0f), 6000.0f, Unit::hertz, KnobSize::small, 13.0f, 65.0f),
            switchControl (ControlKind::toggle, "pingpong", "PING PONG", { "OFF", "ON" }, 1, 34.0f, 65.0f),
        };
        s.inputs = stereoInputs (13.0f, 38.0f, 88.0f);
        s.outputs = stereoOutputs (13.0f, 38.0f);
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class DelayModule final : public Module
{
public:
    DelayModule() : Module (delaySpec()) {}

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        const auto length = (size_t) (int) (newSampleRate * 4.5) + 4;   // 4.5 s and a guard
        bufferLeft.assign (length, 0.0f);
        bufferRight.assign (length, 0.0f);
        writePosition = 0;
        delaySamples = -1.0;
        feedbackToneLeft = feedbackToneRight = {};
    }

    void process (const ProcessContext& context) override
    {
        for (auto& out : outputs)
            out.channels = 1;
        if (bufferLeft.empty())
            return;

        const int n = std::clamp ((int) context.numSamples, 0, maxBlock);
        float dryLeft[maxBlock], dryRight[maxBlock];
        sumStereoInputs (inputs[leftIn], inputs[rightIn], dryLeft, dryRight, n);

        // The time in samples, glided towards in double precision: in single precision the
        // glide's last steps round away and it stops short of the new time.
        const int length = (int) bufferLeft.size();
        const int choice = std::clamp (juce::roundToInt (param (timeParam)), 0, timeChoices - 1);
        const double target = std::min (delayBeats[choice] * 60.0 / context.bpm * sampleRate, (double) (length - 3));
        if (delaySamples < 0.0)
            delaySamples = target;

        const float feedback = param (feedbackParam);
        const bool pingPong = param (pingPongParam) > 0.5f;
        mix.next (param (dryWetParam), n);
        const float tone = onePoleLowpassCoefficient (param (toneParam), (float) sampleRate);

        float* outLeft = outputs[leftOut].data[0];
        float* outRight = outputs[rightOut].data[0];
        for (int i = 0; i < n; ++i)
        {
            const int w = writePosition;
            delaySamples += (target - delaySamples) * 0.0004;
            double position = w - delaySamples;
            if (position < 0.0)
                position += length;
            const DelayTap tap (length, position);
            const float tapLeft = tap.read (bufferLeft.data());
            const float tapRight = tap.read (bufferRight.data());

            // The repeat fed back: darkened once more, then saturated to at most +-5 V.
            const float backLeft = 5.0f * padeTanh (feedbackToneLeft.process (tapLeft, tone) * feedback * 0.2f);
            const float backRight = 5.0f * padeTanh (feedbackToneRight.process (tapRight, tone) * feedback * 0.2f);
            if (pingPong)
            {
                bufferLeft[(size_t) w] = (dryLeft[i] + dryRight[i]) * 0.5f + backRight;
                bufferRight[(size_t) w] = backLeft;
            }
            else
            {
                bufferLeft[(size_t) w] = dryLeft[i] + backLeft;
                bufferRight[(size_t) w] = dryRight[i] + backRight;
            }
            writePosition = (w + 1) % length;

            // The wet signal is the tap itself: the first repeat is full-band.
            const float wet = mix.at (i);
            outLeft[i] = dryLeft[i] + (tapLeft - dryLeft[i]) * wet;
            outRight[i] = dryRight[i] + (tapRight - dryRight[i]) * wet;
        }
    }

private:
    // Delay lines, sized by prepare
    std::vector<float> bufferLeft;
    std::vector<float> bufferRight;

    // Feedback path
    OnePole feedbackToneLeft, feedbackToneRight;   // TONE low-pass memories

    // Time and mix
    int writePosition = 0;
    double delaySamples = -1.0;   // the gliding time in samples; negative until the first sub-block after prepare
    LinearRamp mix;
};
} // namespace

std::unique_ptr<Module> makeDelay()
{
    return std::make_unique<DelayModule>();
}
} // namespace vond
