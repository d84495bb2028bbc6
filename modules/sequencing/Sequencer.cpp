// SEQ 16: a 16-step pitch and gate sequencer. It walks the first LENGTH steps forwards,
// backwards, ping-pong or in a repeatable random order, locked to the host's song position, on
// its own beat counter at the host tempo, or one step per rising edge on CLOCK. Every step
// change sends a 2 ms trigger (10 V); an on step opens GATE (10 V) for the GATE share of the
// step and sets V/OCT (1 V per octave, 0 V = middle C) to its pitch quantised to SCALE and ROOT,
// plus the TRANSP input. RESET makes the next step step 1; RUN low silences the gate.

#include "engine/Registry.h"
#include "engine/dsp/GateDetector.h"
#include "modules/sequencing/SequencerLayout.h"
#include "modules/sequencing/Sequencing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vond
{
using namespace sequencer;

const juce::StringArray& scaleNames()
{
    static const juce::StringArray names { "CHROM", "MAJOR", "MINOR", "DORIAN", "PHRYG", "MIXO", "MAJ PENT", "MIN PENT", "BLUES" };
    return names;
}

const juce::StringArray& rootNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const ModuleSpec& sequencerSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::seq16;
        s.title = "SEQ 16";
        s.subtitle = "STEP SEQUENCER";
        s.category = "Sequencers";
        s.widthHp = 32;
        s.finish = Finish::black;
        s.accent = 0xff3fe0c5;
        s.params = {
            switchControl (ControlKind::selector, "rate", "RATE", { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" }, 3, 22.0f, 25.0f),
            switchControl (ControlKind::selector, "direction", "DIRECTION", { "FWD", "REV", "PING", "RAND" }, 0, 52.0f, 25.0f),
            switchControl (ControlKind::selector, "scale", "SCALE", scaleNames(), 0, 108.0f, 25.0f),
            switchControl (ControlKind::selector, "root", "ROOT", rootNames(), 0, 141.0f, 25.0f),
            knob ("length", "LENGTH", { 1.0f, 16.0f, 1.0f }, 16.0f, Unit::plain, KnobSize::medium, 20.0f, 101.0f),
            knob ("swing", "SWING", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::medium, 41.0f, 101.0f),
            knob ("gate", "GATE", { 0.05f, 1.0f }, 0.5f, Unit::percent, KnobSize::medium, 62.0f, 101.0f),
        };

        // Two rows of eight steps: a pitch knob above each step's button.
        for (int step = 0; step < stepCount; ++step)
        {
            const auto number = juce::String (step + 1);
            const auto twoDigits = number.paddedLeft ('0', 2);
            const float x = 19.0f + 17.8f * (float) (step % 8);
            const float y = 24.0f * (float) (step / 8);
            s.params.push_back (knob (("step" + twoDigits).toRawUTF8(), number.toRawUTF8(), { -12.0f, 24.0f, 1.0f }, 0.0f,
                                      Unit::semitones, KnobSize::small, x, 43.0f + y));
            s.params.push_back (switchControl (ControlKind::stepButton, ("gate" + twoDigits).toRawUTF8(), "", { "OFF", "ON" }, 1,
                                               x, 53.0f + y));
            s.params[(size_t) pitchParam (step)].stepIndex = step;
            s.params[(size_t) onParam (step)].stepIndex = step;
        }

        s.actions = {
            { "dice_notes", "NOTES", 73.0f, 25.0f,
              { "Random notes in one octave", "Random notes over two octaves", "Root, fifths and octaves (bass)", "Change a few notes" } },
            { "dice_steps", "STEPS", 87.0f, 25.0f,
              { "Random steps", "Random steps, sparse", "Random steps, busy", "Change a few steps", "All steps on" } },
        };
        s.inputs = { { "clock", "CLOCK", 92.0f, 92.0f }, { "reset", "RESET", 107.0f, 92.0f },
                     { "run", "RUN", 122.0f, 92.0f }, { "transpose", "TRANSP", 137.0f, 92.0f } };
        s.outputs = { { "trig", "TRIG", 107.0f, 111.0f }, { "gate", "GATE", 122.0f, 111.0f }, { "voct", "V/OCT", 137.0f, 111.0f } };
        jassert ((int) s.actions.size() == actionCount);
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
// The scale note nearest to `note`; of two equally near, the lower.
int nearestInScale (int note, int root, uint32_t mask)
{
    for (int distance = 0; distance < 12; ++distance)
    {
        if (noteInScale (note - distance, root, mask))
            return note - distance;
        if (noteInScale (note + distance, root, mask))
            return note + distance;
    }
    return note;
}

// The step a relative count lands on, 0..length - 1. Every direction is a function of the count
// alone, so a host loop replays the same steps, RAND included.
int stepAt (int64_t count, int length, int direction)
{
    const int64_t forwardStep = (count % length + length) % length;
    switch (direction)
    {
        case reverse:
            return length - 1 - (int) forwardStep;
        case pingPong:
        {
            // Up and back without repeating the ends: period 2 * length - 2 (1 for one step).
            const int64_t period = std::max (2 * length, 3) - 2;
            const int64_t m = (count % period + period) % period;
            return (int) (m < length ? m : period - m);
        }
        case randomOrder:
        {
            auto h = (uint32_t) (uint64_t) count * 0x9e3779b1u;
            h ^= h >> 15;
            h *= 0x2c1b3c6du;
            h ^= h >> 12;
            return (int) (h % (uint32_t) length);
        }
        default:
            return (int) forwardStep;
    }
}

class SequencerModule final : public Module
{
public:
    SequencerModule() : Module (sequencerSpec()) {}

    void process (const ProcessContext& ctx) override
    {
        for (auto& out : outputs)
            out.channels = 1;

        if (ctx.numSamples >= 1)
            run (ctx, readSettings());

        displayValues[StepDisplay::currentStep].store ((float) currentStep);
        displayValues[StepDisplay::playing].store (playing ? 1.0f : 0.0f);
    }

    void releaseNotes() override
    {
        beatPosition = 0.0;
        runGate.high = false;
    }

    void runAction (int action, int option, juce::Random& random) override
    {
        if (action == notesDice)
            rollNotes (*this, option, random);
        else
            rollSteps (*this, option, random);
    }

private:
    // The controls, read once per call (the steps' own knobs and buttons are read when needed).
    struct Settings
    {
        double stepBeats;   // quarter notes per step
        int direction;
        uint32_t mask;      // scale
        int root;
        int length;         // steps, 1..16
        double swing;       // 0..1
        float gateLength;   // share of the step, 0.05..1
    };

    Settings readSettings() const
    {
        return { rateBeats[rounded (param (rateParam), 0, 5)],
                 rounded (param (directionParam), 0, directionCount - 1),
                 scaleMasks[rounded (param (scaleParam), 0, 8)],
                 rounded (param (rootParam), 0, 11),
                 rounded (param (lengthParam), 1, stepCount),
                 param (swingParam),
                 param (gateParam) };
    }

    void run (const ProcessContext& ctx, const Settings& set)
    {
        const int n = ctx.numSamples;
        const double beatsPerSample = ctx.bpm / (ctx.sampleRate * 60.0);
        const double pairBeats = 2.0 * set.stepBeats;
        const double split = 1.0 + set.swing / 2.0;   // where the pair's second step starts, 1..1.5 of 2 steps
        const int trigSamples = (int) std::nearbyint (ctx.sampleRate * 0.002);   // 2 ms

        const bool clockPatched = inputs[clockIn].channels >= 1;
        const bool resetPatched = inputs[resetIn].channels >= 1;
        const bool runPatched = inputs[runIn].channels >= 1;
        const bool transposePatched = inputs[transposeIn].channels >= 1;
        const float* clock = inputRow (inputs[clockIn], 0);
        const float* reset = inputRow (inputs[resetIn], 0);
        const float* runLevel = inputRow (inputs[runIn], 0);
        const float* transpose = inputRow (inputs[transposeIn], 0);
        float* trig = outputs[trigOut].data[0];
        float* gate = outputs[gateOut].data[0];
        float* voct = outputs[voctOut].data[0];

        for (int i = 0; i < n; ++i)
        {
            // RUN restarts the own counter on a rising edge; while low the gate stays shut.
            if (runPatched)
            {
                if (runGate.rising (runLevel[i]))
                    beatPosition = 0.0;
            }
            else
            {
                runGate.high = false;
            }
            const bool runOpen = ! runPatched || runGate.high;

            if (resetPatched && resetGate.rising (reset[i]))
                resetPending = true;

            // The absolute step count, how far into its step this sample lies (0..1), and
            // whether the transport runs at all.
            int64_t count = 0;
            double phase = 0.0;
            bool running = true;
            if (clockPatched)
            {
                samplesSinceClock = std::min (samplesSinceClock, 1073741823) + 1;
                if (clockGate.rising (clock[i]))
                {
                    clockPeriod = std::max (samplesSinceClock, 1);
                    samplesSinceClock = 0;
                    ++clockCount;
                }
                phase = std::min ((double) samplesSinceClock / (double) clockPeriod, 0.999);
                count = clockCount - 1;
                running = clockCount > 0;
            }
            else
            {
                double position = beatPosition;
                if (ctx.hostPositionValid && ctx.playing)
                {
                    position = ctx.ppq + (double) (ctx.start + i) * beatsPerSample;
                }
                else if (ctx.hostPositionValid && ! runPatched)
                {
                    position = 0.0;   // a stopped host holds the sequencer at its start
                    running = false;
                }
                beatPosition += beatsPerSample;

                // Swing stretches the first step of each pair and shortens the second.
                const double u = position / pairBeats;
                const double pair = std::floor (u);
                const double x = 2.0 * (u - pair);
                if (x >= split)
                {
                    count = 2 * (int64_t) pair + 1;
                    phase = (x - split) / (2.0 - split);
                }
                else
                {
                    count = 2 * (int64_t) pair;
                    phase = x / split;
                }
            }

            // A started transport plays the step under its position as a new step, even when the
            // count did not move (a host started where it stopped).
            const bool changed = count != lastStepCount || (running && ! wasRunning);
            if (resetPending && changed)
            {
                resetOffset = count;
                resetPending = false;
            }
            lastStepCount = count;
            wasRunning = running;

            // The step moves only with the count; LENGTH and DIRECTION are read per call.
            if (changed || i == 0)
                currentStep = stepAt (count - resetOffset, set.length, set.direction);
            const bool stepOn = param (onParam (currentStep)) > 0.5f;

            if (changed)
            {
                trigRemaining = running ? trigSamples : 0;
                if (running && stepOn)
                {
                    const int note = (int) std::nearbyint (param (pitchParam (currentStep)));
                    pitch = (float) nearestInScale (note, set.root, set.mask) / 12.0f;
                }
            }

            const bool gateOpen = running && stepOn && (set.gateLength > 0.999f || (double) set.gateLength > phase) && runOpen;
            gate[i] = gateOpen ? 10.0f : 0.0f;
            trig[i] = trigRemaining > 0 ? 10.0f : 0.0f;
            if (trigRemaining > 0)
                --trigRemaining;
            voct[i] = transposePatched ? pitch + transpose[i] : pitch;
            playing = running && runOpen;
        }
    }

    // Position
    double beatPosition = 0.0;      // the own counter, quarter notes
    int64_t lastStepCount = -1;     // absolute step count at the previous sample; -1: none yet
    int64_t resetOffset = 0;        // the absolute count that plays as step 1
    bool wasRunning = false;        // the transport ran at the previous sample

    // CLOCK
    int64_t clockCount = 0;         // rising edges seen
    int32_t samplesSinceClock = 0;
    int32_t clockPeriod = 1;        // samples between the last two edges

    // Inputs, each remembering whether it was high at the previous sample
    GateDetector runGate, resetGate, clockGate;
    bool resetPending = false;      // a RESET edge waits for the next step change

    // What plays
    int32_t trigRemaining = 0;      // samples left of the trigger
    int32_t currentStep = 0;        // 0..15
    float pitch = 0.0f;             // V of the last played step, before TRANSP
    bool playing = false;           // running with RUN open, at the last sample
};
} // namespace

std::unique_ptr<Module> makeSequencer()
{
    return std::make_unique<SequencerModule>();
}
} // namespace vond
