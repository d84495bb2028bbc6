// GRAIN: a granular cloud. The input is recorded all the time into 4 s lines, and up to 48
// grains play out of them at once: each a Hann-windowed slice SIZE ms long (10..500), read
// forwards, backwards (REV) or either way at random (BOTH), transposed by PITCH and the PITCH
// input (1 V/oct, +-36 semitones in all), started up to SPRAY x 1.5 s in the past and panned at
// random. About DENSITY grains start per second, each start 0.75 to 1.25 mean intervals after the
// one before. FREEZE stops the recording and lets the grains scan what the lines hold. The sum is
// scaled down by the square root of the expected overlap. Audio in and out at +-5 V.

#include "modules/effects/StereoFx.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DelayRead.h"
#include "engine/dsp/RandomBits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vond
{
namespace
{
enum Param { modeParam, sizeParam, densityParam, pitchParam, sprayParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, pitchIn, inputCount };
enum Output { leftOut, rightOut, outputCount };

enum Mode { forwardMode, reverseMode, bothMode, freezeMode, modeCount };

constexpr int grainCount = 48;
constexpr int64_t preparedSeed = 0x5eed;   // every GRAIN replays the same draws after prepare
constexpr double closest = 64.0;           // samples a grain keeps behind the newest recorded one
} // namespace

const ModuleSpec& grainSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::grain, "GRAIN", "GRANULAR CLOUD", 10, Finish::purple, 0xff59f0d2);
        s.params = {
            switchControl (ControlKind::selector, "mode", "", { "FWD", "REV", "BOTH", "FREEZE" }, 0, 25.4f, 21.5f),
            knob ("size", "SIZE", expRange (10.0f, 500.0f), 90.0f, Unit::milliseconds, KnobSize::medium, 13.0f, 38.0f),
            knob ("density", "DENSITY", expRange (1.0f, 80.0f), 20.0f, Unit::plain, KnobSize::medium, 38.0f, 38.0f),
            knob ("pitch", "PITCH", { -24.0f, 24.0f }, 0.0f, Unit::semitones, KnobSize::medium, 13.0f, 58.0f),
            knob ("spray", "SPRAY", { 0.0f, 1.0f }, 0.3f, Unit::percent, KnobSize::medium, 38.0f, 58.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 0.5f, Unit::percent, KnobSize::small, 25.4f, 74.0f),
        };
        s.inputs.push_back ({ "pitch", "PITCH", 25.4f, 89.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
struct Grain
{
    bool grainActive = false;
    double grainPosition = 0.0;    // read position in line samples, kept within the line
    double grainIncrement = 1.0;   // line samples per output sample, negative when reversed
    double grainAge = 0.0;         // samples played
    double grainLength = 1.0;      // samples in all
    float grainGainLeft = 1.0f, grainGainRight = 1.0f;

    // The Hann window's cosine at the current age, turned on by one age step per sample
    // (a rotation in double precision: no cosine call per grain and sample)
    double windowCos = 1.0, windowSin = 0.0;
    double turnCos = 1.0, turnSin = 0.0;
};

class GrainModule final : public StereoFx
{
public:
    GrainModule() : StereoFx (grainSpec()), randomState ((int64_t) takeSeed()) { mixParam = dryWetParam; }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        bufferSize = (int) std::ceil (newSampleRate * 4.0) + 4;
        bufferLeft.assign ((size_t) bufferSize, 0.0f);
        bufferRight.assign ((size_t) bufferSize, 0.0f);
        writePosition = 0;
        for (auto& g : grains)
            g.grainActive = false;
        grainsInUse = 0;
        randomState = preparedSeed;
        spawnCountdown = 0.0;
    }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        if (bufferSize < 5)
            return;

        const double fs = sampleRate;
        Settings s;
        s.mode = std::clamp ((int) std::lround (param (modeParam)), 0, modeCount - 1);
        s.length = std::max ((double) param (sizeParam) * 0.001 * fs, 64.0);
        s.interval = fs / (double) param (densityParam);
        s.spray = (double) param (sprayParam);
        s.pitch = param (pitchParam);
        const float norm = (float) (1.0 / std::sqrt (std::max (s.length / s.interval, 1.0)));
        const bool frozen = s.mode == freezeMode;
        const bool pitchPatched = inputs[pitchIn].channels > 0;
        const float* pitchRow = inputRow (inputs[pitchIn], 0);

        for (int i = 0; i < n; ++i)
        {
            if (! frozen)
            {
                bufferLeft[(size_t) writePosition] = left[i];
                bufferRight[(size_t) writePosition] = right[i];
                nowPosition = writePosition;
                writePosition = (writePosition + 1) % bufferSize;
            }

            spawnCountdown -= 1.0;
            if (spawnCountdown <= 0.0)
            {
                spawnCountdown += (draw() * 0.5 + 0.75) * s.interval;
                spawn (s, pitchPatched ? pitchRow[i] : 0.0f);
            }

            float sumLeft = 0.0f, sumRight = 0.0f;
            for (int k = 0; k < grainsInUse; ++k)
            {
                auto& g = grains[k];
                if (! g.grainActive)
                    continue;
                const auto window = (float) (0.5 - 0.5 * g.windowCos);
                const DelayTap<double> tap (bufferSize, g.grainPosition);
                sumLeft += window * tap.read (bufferLeft.data()) * g.grainGainLeft;
                sumRight += window * tap.read (bufferRight.data()) * g.grainGainRight;

                g.grainPosition = wrap (g.grainPosition + g.grainIncrement);
                g.grainAge += 1.0;
                const double turned = g.windowCos * g.turnCos - g.windowSin * g.turnSin;
                g.windowSin = g.windowSin * g.turnCos + g.windowCos * g.turnSin;
                g.windowCos = turned;
                if (g.grainAge >= g.grainLength)
                    g.grainActive = false;
            }
            while (grainsInUse > 0 && ! grains[grainsInUse - 1].grainActive)
                --grainsInUse;
            left[i] = sumLeft * norm;
            right[i] = sumRight * norm;
        }
    }

private:
    // What a sub-block's grains start with.
    struct Settings
    {
        int mode;
        double length;     // samples
        double interval;   // mean samples between starts
        double spray;      // 0..1
        float pitch;       // semitones
    };

    // A uniform draw in [0, 1).
    double draw() { return (double) nextRandomBits (randomState) * (1.0 / 4294967296.0); }

    double wrap (double position) const
    {
        if (position < 0.0)
            return position + bufferSize;
        return position >= bufferSize ? position - bufferSize : position;
    }

    void spawn (const Settings& s, float pitchVolts)
    {
        const double semitones = std::clamp (12.0 * (double) pitchVolts + (double) s.pitch, -36.0, 36.0);
        const double ratio = std::exp2 (semitones / 12.0);

        const auto free = std::find_if (std::begin (grains), std::end (grains), [] (const Grain& g) { return ! g.grainActive; });
        if (free == std::end (grains))
            return;

        const bool frozen = s.mode == freezeMode;
        bool reversed = s.mode == reverseMode;
        if (s.mode == bothMode)
        {
            nextRandomBits (randomState);
            reversed = ((randomState >> 46) & 1) != 0;
        }

        // A forward grain starts far enough back that it never overtakes the recording.
        const double headRoom = reversed || frozen ? ratio * s.length : std::max (0.0, (ratio - 1.0) * s.length);
        double offset = draw() * s.spray * 1.5 * sampleRate + (reversed ? 0.0 : headRoom) + closest;

        // Every sample the grain reads must still be in the line when it reads it. Against the
        // newest recorded sample (which moves on by one per sample unless frozen), the read
        // drifts by `drift` per sample: towards it when positive, into the past when negative.
        // A grain whose drift over its life outruns the line is shortened to fit; the start
        // offset is then held where the grain's oldest read is still recorded.
        const double oldest = bufferSize - 4.0;
        const double head = frozen ? 0.0 : 1.0;
        const double drift = reversed ? -(ratio + head) : ratio - head;
        double length = s.length;
        if (std::abs (drift) * length > oldest - closest)
            length = (oldest - closest) / std::abs (drift);
        offset = std::min (offset, drift >= 0.0 ? oldest : oldest - std::abs (drift) * length);

        const double u = std::min (draw(), 0.9999999);
        const double pan = (2.0 * u - 1.0) * 0.6;

        auto& g = *free;
        g.grainActive = true;
        g.grainPosition = wrap ((double) nowPosition - offset);
        g.grainIncrement = reversed ? -ratio : ratio;
        g.grainAge = 0.0;
        g.grainLength = length;
        g.grainGainLeft = (float) std::sqrt ((1.0 - pan) * 0.5) * 1.4142135f;
        g.grainGainRight = (float) std::sqrt ((1.0 + pan) * 0.5) * 1.4142135f;
        g.windowCos = 1.0;
        g.windowSin = 0.0;
        g.turnCos = std::cos (2.0 * juce::MathConstants<double>::pi / length);
        g.turnSin = std::sin (2.0 * juce::MathConstants<double>::pi / length);
        grainsInUse = std::max (grainsInUse, (int) (free - std::begin (grains)) + 1);
    }

    // Recording lines, sized by prepare
    std::vector<float> bufferLeft;
    std::vector<float> bufferRight;
    int bufferSize = 1;
    int writePosition = 0;

    // The cloud
    Grain grains[grainCount];
    int grainsInUse = 0;   // past the last active grain
    int64_t randomState;
    double spawnCountdown = 0.0;   // samples until the next start
    int nowPosition = 0;           // line index of the newest recorded sample (held while frozen)
};
} // namespace

std::unique_ptr<Module> makeGrain()
{
    return std::make_unique<GrainModule>();
}
} // namespace vond
