#pragma once
// The frame of the stereo effects (DRIVE, CRUSH, CHORUS, FLANGER, PHASER, RING MOD, STUTTER,
// GRAIN), private to modules/effects/. Every voice on the L jack is summed into one left signal
// and every voice on R into one right signal (an unpatched R follows L; an unpatched L is
// silence). The effect processes a copy of that pair in place; the frame delays the dry pair by
// the effect's latency and blends dry and wet by the effect's MIX, glided across each sub-block.
//
// Writing an effect: build the description from effectSpec, add its parameters and any inputs
// after L and R; derive from StereoFx, set mixParam (and latency, when the wet path lags) and
// implement processWet. DELAY and REVERB are not on the frame but share its jacks and dry sum.

#include "engine/Module.h"

#include <vector>

namespace vond
{
// The description head: category "Effects", inputs "left"/"right" ("L"/"R") at y 89 mm and
// outputs "left"/"right" at y 108 mm; an 8 HP panel puts its jacks at x 11 and 29.6 mm, any
// other width at 13 and 38 mm. The effect adds its parameters and further inputs (index 2 on).
ModuleSpec effectSpec (const juce::String& type, const char* title, const char* subtitle, int widthHp,
                       Finish finish, uint32_t accent);

// The jack pairs "left" ("L") and "right" ("R"): inputs at y, outputs at y 108 mm.
std::vector<PortSpec> stereoInputs (float xLeft, float xRight, float y);
std::vector<PortSpec> stereoOutputs (float xLeft, float xRight);

// The dry sum of a stereo effect, n samples per side: all voices of each input; the right side
// copies the left when nothing is patched into R.
void sumStereoInputs (const InputPort& left, const InputPort& right, float* dryLeft, float* dryRight, int n);

class StereoFx : public Module
{
public:
    using Module::Module;

    void process (const ProcessContext& context) override;

    // The effect, in place on the wet copies of the sub-block's first numSamples (1..32) samples.
    // It may read the context, its parameters and its inputs from index 2 on; it never writes
    // the output ports. Called once per process.
    virtual void processWet (const ProcessContext& context, float* left, float* right, int numSamples) = 0;

    static constexpr int ringLength = 256;   // the longest latency the dry path follows is 255 samples

    int latency = 0;                   // samples by which the wet path lags its input
    int mixParam = 0;                  // index of the effect's MIX parameter (0..1)

    // The dry/wet ramp: the mix reached at the end of the last sub-block and its per-sample step
    float mixCurrent = 0.0f;
    float mixStep = 0.0f;
    bool mixStarted = false;

    // Dry delay rings, written and read together
    float dryRingLeft[ringLength] {};
    float dryRingRight[ringLength] {};
    int ringPosition = 0;

    // The current sub-block: summed (and aligned) dry pair, and the copy the effect works on
    float dryLeft[maxBlock] {}, dryRight[maxBlock] {};
    float wetLeft[maxBlock] {}, wetRight[maxBlock] {};
};
} // namespace vond
