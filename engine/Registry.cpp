#include "engine/Registry.h"
#include "engine/ModuleTypes.h"

namespace vond
{
namespace
{
struct Entry
{
    const juce::String& type;
    const ModuleSpec& (*spec)();
    std::unique_ptr<Module> (*make)();
};

// Add-module menu order.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> list {
        { ModuleType::midiIn, &midiInSpec, &makeMidiIn },
        { ModuleType::seq16, &sequencerSpec, &makeSequencer },
        { ModuleType::vco, &vcoSpec, &makeVco },
        { ModuleType::tripleOsc, &tripleOscSpec, &makeTripleOsc },
        { ModuleType::wavetable, &wavetableSpec, &makeWavetable },
        { ModuleType::noise, &noiseSpec, &makeNoise },
        { ModuleType::vcf, &vcfSpec, &makeVcf },
        { ModuleType::adsr, &adsrSpec, &makeAdsr },
        { ModuleType::lfo, &lfoSpec, &makeLfo },
        { ModuleType::vca, &vcaSpec, &makeVca },
        { ModuleType::mixer, &mixerSpec, &makeMixer },
        { ModuleType::chorus, &chorusSpec, &makeChorus },
        { ModuleType::delay, &delaySpec, &makeDelay },
        { ModuleType::reverb, &reverbSpec, &makeReverb },
        { ModuleType::output, &outputSpec, &makeOutput },
    };
    return list;
}
} // namespace

const std::vector<const ModuleSpec*>& specList()
{
    static const std::vector<const ModuleSpec*> list = []
    {
        std::vector<const ModuleSpec*> specs;
        for (const auto& e : entries())
            specs.push_back (&e.spec());
        return specs;
    }();
    return list;
}

const ModuleSpec* findSpec (const juce::String& type)
{
    for (const auto* spec : specList())
        if (spec->type == type)
            return spec;
    return nullptr;
}

std::unique_ptr<Module> createModule (const juce::String& type)
{
    for (const auto& e : entries())
        if (e.type == type)
            return e.make();
    return nullptr;
}
} // namespace vond
