// STUTTER: beat repeat. While GATE is high (from 1 V) or HOLD is on, a slice of the input, a note
// value of the host tempo long, plays again and again: the first pass is the live signal, and the
// repeats follow, transposed by PITCH (+-12 semitones) and each DECAY times quieter (at full
// DECAY half the level of the one before). The input is recorded all the time into 4.5 s lines,
// so a rising gate starts the slice at that very sample; 3 ms fades move between live and repeat,
// and 1.5 ms edges keep the slice's seam from clicking. Audio in and out at +-5 V.

#include "modules/effects/StereoFx.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DelayRead.h"
#include "engine/dsp/GateDetector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace vond
{
namespace
{
enum Param { sliceParam, pitchParam, decayParam, holdParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, gateIn, inputCount };
enum Output { leftOut, rightOut, outputCount };

constexpr int sliceChoices = 6;
} // namespace

const double sliceBeats[sliceChoices] = { 0.125, 0.25, 0.5, 1.0, 2.0, 1.0 / 3.0 };

const ModuleSpec& stutterSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::stutter, "STUTTER", "BEAT REPEAT", 8, Finish::black, 0xffff4fa3);
        s.params = {
            switchControl (ControlKind::selector, "slice", "", { "1/32", "1/16", "1/8", "1/4", "1/2", "1/8T" }, 1, 20.3f, 21.5f),
            knob ("pitch", "PITCH", { -12.0f, 12.0f }, 0.0f, Unit::semitones, KnobSize::medium, 11.0f, 38.0f),
            knob ("decay", "DECAY", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::medium, 29.6f, 38.0f),
            switchControl (ControlKind::toggle, "hold", "HOLD", { "OFF", "ON" }, 0, 20.3f, 57.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::small, 31.1f, 73.0f),
        };
        s.inputs.push_back ({ "gate", "GATE", 11.0f, 74.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
class StutterModule final : public StereoFx
{
public:
    StutterModule() : StereoFx (stutterSpec()) { mixParam = dryWetParam; }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        bufferSize = (int) std::ceil (newSampleRate * 4.5) + 4;
        bufferLeft.assign ((size_t) bufferSize, 0.0f);
        bufferRight.assign ((size_t) bufferSize, 0.0f);
        writePosition = 0;
        active = false;
        fade = 0.0f;
        // Forget the gate too: with HOLD on it never falls, and only a rising gate starts a slice.
        gate = {};
    }

    void processWet (const ProcessContext& context, float* left, float* right, int n) override
    {
        if (bufferSize < 5)
            return;

        const double fs = sampleRate;
        const int choice = std::clamp ((int) std::lround (param (sliceParam)), 0, sliceChoices - 1);
        double sliceLength = sliceBeats[choice] * 60.0 / context.bpm * fs;
        sliceLength = sliceLength >= 64.0 ? std::min (sliceLength, 0.45 * bufferSize) : 64.0;

        const double speed = std::pow (2.0, (double) param (pitchParam) / 12.0);
        const float keep = 1.0f - param (decayParam) * 0.5f;   // level of each repeat against the one before
        const bool hold = param (holdParam) > 0.5f;
        const bool gatePatched = inputs[gateIn].channels > 0;
        const float* gateRow = inputRow (inputs[gateIn], 0);
        const float fadeStep = 1.0f / (float) (fs * 0.003);
        const double edge = 0.0015 * fs;

        for (int i = 0; i < n; ++i)
        {
            const bool rising = gate.rising (hold ? 10.0f : (gatePatched ? gateRow[i] : 0.0f));

            const int w = writePosition;
            bufferLeft[(size_t) w] = left[i];
            bufferRight[(size_t) w] = right[i];
            writePosition = (w + 1) % bufferSize;

            if (rising)
            {
                active = true;
                sliceStart = w;
                slicePosition = 0.0;
                repeatCount = 0;
                repeatLevel = 1.0f;
            }

            fade = std::clamp (fade + (gate.high ? fadeStep : -fadeStep), 0.0f, 1.0f);
            if (fade <= 0.0f)
                active = false;
            if (! active)
                continue;

            const double reach = std::min (sliceLength - slicePosition, slicePosition) / edge;
            const float gain = (float) std::clamp (reach, 0.0, 1.0) * repeatLevel;
            double position = sliceStart + slicePosition;
            if (position >= bufferSize)
                position -= bufferSize;
            const DelayTap<double> tap (bufferSize, position);
            const float repeatLeft = tap.read (bufferLeft.data()) * gain;
            const float repeatRight = tap.read (bufferRight.data()) * gain;
            left[i] += (repeatLeft - left[i]) * fade;
            right[i] += (repeatRight - right[i]) * fade;

            // The first pass runs at the live speed: it reads the very samples being recorded.
            slicePosition += repeatCount == 0 ? 1.0 : speed;
            if (slicePosition >= sliceLength)
            {
                slicePosition = std::fmod (slicePosition - sliceLength, sliceLength);
                repeatCount = std::min (repeatCount, INT_MAX - 1) + 1;
                repeatLevel *= keep;
            }
        }
    }

private:
    // Recording lines, sized by prepare
    std::vector<float> bufferLeft;
    std::vector<float> bufferRight;
    int bufferSize = 1;
    int writePosition = 0;

    // The slice: where it starts in the lines, how far into it the read is (samples), the passes
    // over it since the trigger and the level of the current one
    double sliceStart = 0.0;
    double slicePosition = 0.0;
    float repeatLevel = 1.0f;
    int repeatCount = 0;

    // Live (0) to repeat (1), and the gate
    float fade = 0.0f;
    bool active = false;
    GateDetector gate;   // high from 1 V
};
} // namespace

std::unique_ptr<Module> makeStutter()
{
    return std::make_unique<StutterModule>();
}
} // namespace vond
