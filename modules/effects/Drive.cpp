// DRIVE: stereo distortion. Four shapes (SOFT clipping, HARD clipping, sine FOLD and an
// asymmetric TUBE curve) run at eight times the sample rate so their harmonics do not fold back;
// AMOUNT drives them with 0..36 dB of gain, AMT CV adds 3.6 dB per volt (0..48 dB in all), and
// a make-up gain holds loud settings near +-1.75 V. TONE is a one-pole low-pass from 1 kHz to
// 20 kHz (off at full). Audio in and out at +-5 V; the dry pair is delayed as long as the
// oversampler delays the wet one, so MIX blends them without a comb.

#include "modules/effects/FirOversampler.h"
#include "modules/effects/StereoFx.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { typeParam, amountParam, toneParam, dryWetParam, paramCount };
enum Input { leftIn, rightIn, cvIn, inputCount };
enum Output { leftOut, rightOut, outputCount };

enum Shape { softShape, hardShape, foldShape, tubeShape, shapeCount };

constexpr float tubeBias = 0.3f;
const float tubeRest = fastTanh (tubeBias);   // tanh 0.3 (0.2913126) as the curve gives it: silence stays silent
} // namespace

const ModuleSpec& driveSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s = effectSpec (ModuleType::drive, "DRIVE", "DISTORTION", 8, Finish::burgundy, 0xffff6a3d);
        s.params = {
            switchControl (ControlKind::selector, "type", "", { "SOFT", "HARD", "FOLD", "TUBE" }, 0, 20.3f, 21.5f),
            knob ("amount", "AMOUNT", { 0.0f, 1.0f }, 0.4f, Unit::percent, KnobSize::large, 20.3f, 40.0f),
            knob ("tone", "TONE", { 0.0f, 1.0f }, 0.8f, Unit::percent, KnobSize::small, 9.5f, 60.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::small, 31.1f, 60.0f),
        };
        s.inputs.push_back ({ "cv", "AMT CV", 20.3f, 74.0f });
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
// The make-up gain: 0.35 / tanh (0.35 g), about 1.04 at 0 dB falling to 0.35 at high gain.
float makeup (float gain)
{
    return 0.35f / fastTanh (0.35f * gain);
}

// Both channels of `count` (at most 8 x 32) up-sampled samples through one shape, the gain in
// dB gliding from `startDb` by `stepDb` per sample (the last sample at startDb + count stepDb).
// While it holds still, the gain and its make-up are worked out once for the block.
template <typename ShapeFn>
void shapeBlock (float* left, float* right, int count, float startDb, float stepDb, ShapeFn shape)
{
    if (stepDb == 0.0f)
    {
        const float g = std::pow (10.0f, startDb * 0.05f);
        const float m = makeup (g);
        for (float* x : { left, right })
            for (int j = 0; j < count; ++j)
                x[j] = shape (g * x[j]) * m;
        return;
    }

    float gains[FirOversampler::factor * maxBlock], makeups[FirOversampler::factor * maxBlock];
    for (int j = 0; j < count; ++j)
    {
        gains[j] = std::pow (10.0f, (startDb + (float) (j + 1) * stepDb) * 0.05f);
        makeups[j] = makeup (gains[j]);
    }
    for (float* x : { left, right })
        for (int j = 0; j < count; ++j)
            x[j] = shape (gains[j] * x[j]) * makeups[j];
}

class DriveModule final : public StereoFx
{
public:
    DriveModule() : StereoFx (driveSpec()), oversampler (std::make_unique<FirOversampler>()) { mixParam = dryWetParam; }

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        oversampler->prepare (maxBlock);
        prepared = true;
        latency = std::clamp ((int) std::lround (oversampler->latencySamples()), 0, ringLength - 1);
        toneLeft = toneRight = {};
        tubeLeft.reset();
        tubeRight.reset();
    }

    void processWet (const ProcessContext&, float* left, float* right, int n) override
    {
        if (! prepared || n <= 0)
            return;

        const int shape = std::clamp ((int) std::lround (param (typeParam)), 0, shapeCount - 1);
        for (int i = 0; i < n; ++i)
        {
            left[i] *= 0.2f;
            right[i] *= 0.2f;
        }

        // The gain in dB: AMOUNT and AMT CV (read once per sub-block), glided across the sub-block.
        float targetDb = param (amountParam) * 36.0f;
        if (inputs[cvIn].channels > 0)
            targetDb += 3.6f * inputRow (inputs[cvIn], 0)[0];
        targetDb = std::clamp (targetDb, 0.0f, 48.0f);
        const float startDb = startRamp (targetDb, n, gainDb, gainDbStep, gainRampStarted);

        float* rows[] = { left, right };
        oversampler->up (rows, n);
        const int count = FirOversampler::factor * n;
        const float stepDb = gainDbStep / (float) FirOversampler::factor;
        float* upLeft = oversampler->upsampled (0);
        float* upRight = oversampler->upsampled (1);
        switch (shape)
        {
            case softShape:
                shapeBlock (upLeft, upRight, count, startDb, stepDb, [] (float x) { return fastTanh (x); });
                break;
            case hardShape:
                shapeBlock (upLeft, upRight, count, startDb, stepDb, [] (float x) { return std::clamp (x, -1.0f, 1.0f); });
                break;
            case foldShape:
                shapeBlock (upLeft, upRight, count, startDb, stepDb, [] (float x) { return std::sin (x * 1.5707964f); });
                break;
            default:
                shapeBlock (upLeft, upRight, count, startDb, stepDb,
                            [] (float x) { return fastTanh (x + tubeBias) - tubeRest; });
                break;
        }
        oversampler->down (rows, n);

        // TONE: off (exactly) at the top of its range; the TUBE curve's offset is blocked first.
        const float tone = param (toneParam);
        const float a = tone > 0.995f ? 1.0f
                                      : onePoleLowpassCoefficient (1000.0f * std::pow (20.0f, tone), (float) sampleRate);
        const bool tube = shape == tubeShape;
        for (int i = 0; i < n; ++i)
        {
            const float l = tube ? tubeLeft.process (left[i], 0.995f) : left[i];
            const float r = tube ? tubeRight.process (right[i], 0.995f) : right[i];
            // At a = 1 the memory takes the sample as it is (y + (x - y) may round off x).
            toneLeft.y = a < 1.0f ? toneLeft.process (l, a) : l;
            toneRight.y = a < 1.0f ? toneRight.process (r, a) : r;
            left[i] = toneLeft.y * 5.0f;
            right[i] = toneRight.y * 5.0f;
        }
    }

private:
    // The 8x up- and down-sampler (three half-band stages), sized for 32-sample blocks by prepare
    std::unique_ptr<FirOversampler> oversampler;
    bool prepared = false;

    // TONE low-pass and TUBE DC blocker memories
    OnePole toneLeft, toneRight;
    DcBlocker tubeLeft, tubeRight;

    // Drive gain in dB: where the last sub-block ended and its per-sample step at the base rate
    float gainDb = 0.0f;
    float gainDbStep = 0.0f;
    bool gainRampStarted = false;
};
} // namespace

std::unique_ptr<Module> makeDrive()
{
    return std::make_unique<DriveModule>();
}
} // namespace vond
