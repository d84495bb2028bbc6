// REVERB: the rack's stereo room, around JUCE's reverb (a comb and all-pass network with its own
// parameter smoothing). SIZE, DAMP and WIDTH shape the room, MIX crossfades dry and wet at equal
// power, FREEZE holds the tail and shuts the input out. Audio in and out at +-5 V, unscaled;
// every voice on a jack is summed, and an unpatched R follows L.

#include "modules/effects/ReverbParameters.h"
#include "modules/effects/StereoFx.h"
#include "engine/ModuleTypes.h"
#include "engine/Registry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vond
{
namespace
{
enum Param { sizeParam, dampParam, widthParam, dryWetParam, freezeParam, paramCount };
enum Input { leftIn, rightIn, inputCount };
enum Output { leftOut, rightOut, outputCount };
} // namespace

const ModuleSpec& reverbSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::reverb;
        s.title = "REVERB";
        s.subtitle = "SPACE";
        s.category = "Effects";
        s.widthHp = 10;
        s.finish = Finish::black;
        s.accent = 0xffa98bff;
        s.params = {
            knob ("size", "SIZE", { 0.0f, 1.0f }, 0.7f, Unit::percent, KnobSize::medium, 13.0f, 30.0f),
            knob ("damp", "DAMP", { 0.0f, 1.0f }, 0.4f, Unit::percent, KnobSize::medium, 38.0f, 30.0f),
            knob ("width", "WIDTH", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::medium, 13.0f, 52.0f),
            knob ("mix", "MIX", { 0.0f, 1.0f }, 0.3f, Unit::percent, KnobSize::medium, 38.0f, 52.0f),
            switchControl (ControlKind::toggle, "freeze", "FREEZE", { "OFF", "ON" }, 0, 25.4f, 70.0f),
        };
        s.inputs = stereoInputs (13.0f, 38.0f, 89.0f);
        s.outputs = stereoOutputs (13.0f, 38.0f);
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

juce::Reverb::Parameters reverbParameters (float size, float damp, float width, float mix, float freeze)
{
    juce::Reverb::Parameters p;
    p.roomSize = size * 0.69f + 0.3f;
    p.damping = damp;
    p.wetLevel = 0.9f * std::sin (mix * 1.5707964f);
    p.dryLevel = 0.5f * std::cos (mix * 1.5707964f);
    p.width = width;
    p.freezeMode = freeze > 0.5f ? 1.0f : 0.0f;
    return p;
}

bool ReverbParameterMemory::changed (const juce::Reverb::Parameters& next)
{
    const float incoming[] = { next.roomSize, next.damping, next.wetLevel, next.dryLevel, next.width, next.freezeMode };
    bool differs = false;
    for (size_t k = 0; k < std::size (incoming); ++k)
        differs = differs || ! (incoming[k] == values[k]);
    if (differs)
        std::copy (std::begin (incoming), std::end (incoming), values);
    return differs;
}

namespace
{
class ReverbModule final : public Module
{
public:
    ReverbModule() : Module (reverbSpec()) {}

    // The library sizes its lines here (it allocates): never on the audio thread.
    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        reverb.setSampleRate (newSampleRate);
        reverb.reset();
    }

    void process (const ProcessContext& context) override
    {
        const int n = std::clamp ((int) context.numSamples, 0, maxBlock);
        for (auto& out : outputs)
            out.channels = 1;
        float* left = outputs[leftOut].data[0];
        float* right = outputs[rightOut].data[0];
        sumStereoInputs (inputs[leftIn], inputs[rightIn], left, right, n);

        // Pushed only on a change: unchanged knobs cost nothing.
        const auto next = reverbParameters (param (sizeParam), param (dampParam), param (widthParam),
                                            param (dryWetParam), param (freezeParam));
        if (lastParameters.changed (next))
            reverb.setParameters (next);

        reverb.processStereo (left, right, n);
    }

private:
    juce::Reverb reverb;
    ReverbParameterMemory lastParameters;
};
} // namespace

std::unique_ptr<Module> makeReverb()
{
    return std::make_unique<ReverbModule>();
}
} // namespace vond
