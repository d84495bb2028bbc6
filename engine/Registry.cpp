/*
 * Keeps one table that pairs each module type id with its description getter and its factory, in
 * add-module menu order. specList turns that table into a list of description pointers once, on
 * first use. findSpec searches that list, and createModule searches the table itself. Both
 * searches compare type ids exactly and return the first match.
 */
#include "engine/Registry.h"
#include "engine/ModuleTypes.h"

namespace vond
{
namespace
{
struct Entry
{
    // A reference to one of the ModuleType strings, which live for the whole program, so no copy
    // is held.
    const juce::String& type;
    const ModuleSpec& (*spec)();
    std::unique_ptr<Module> (*make)();
};

// Add-module menu order.
const std::vector<Entry>& entries()
{
    // A function-local static, built on the first call; C++ makes that first initialization
    // thread-safe.
    static const std::vector<Entry> list {
        { ModuleType::midiIn, &midiInSpec, &makeMidiIn },
        { ModuleType::seq16, &sequencerSpec, &makeSequencer },
        { ModuleType::clock, &clockSpec, &makeClock },
        { ModuleType::vco, &vcoSpec, &makeVco },
        { ModuleType::tripleOsc, &tripleOscSpec, &makeTripleOsc },
        { ModuleType::wavetable, &wavetableSpec, &makeWavetable },
        { ModuleType::noise, &noiseSpec, &makeNoise },
        { ModuleType::vcf, &vcfSpec, &makeVcf },
        { ModuleType::wavefolder, &wavefolderSpec, &makeWavefolder },
        { ModuleType::adsr, &adsrSpec, &makeAdsr },
        { ModuleType::lfo, &lfoSpec, &makeLfo },
        { ModuleType::random, &randomSpec, &makeRandom },
        { ModuleType::vca, &vcaSpec, &makeVca },
        { ModuleType::mixer, &mixerSpec, &makeMixer },
        { ModuleType::offset, &offsetSpec, &makeOffset },
        { ModuleType::slew, &slewSpec, &makeSlew },
        { ModuleType::quantizer, &quantizerSpec, &makeQuantizer },
        { ModuleType::logic, &logicSpec, &makeLogic },
        { ModuleType::scope, &scopeSpec, &makeScope },
        { ModuleType::drive, &driveSpec, &makeDrive },
        { ModuleType::crush, &crushSpec, &makeCrush },
        { ModuleType::chorus, &chorusSpec, &makeChorus },
        { ModuleType::flanger, &flangerSpec, &makeFlanger },
        { ModuleType::phaser, &phaserSpec, &makePhaser },
        { ModuleType::ringMod, &ringModSpec, &makeRingMod },
        { ModuleType::delay, &delaySpec, &makeDelay },
        { ModuleType::reverb, &reverbSpec, &makeReverb },
        { ModuleType::stutter, &stutterSpec, &makeStutter },
        { ModuleType::grain, &grainSpec, &makeGrain },
        { ModuleType::output, &outputSpec, &makeOutput },
    };
    return list;
}
} // namespace

const std::vector<const ModuleSpec*>& specList()
{
    // Built once, holding the address each spec getter returns, so later calls share these
    // pointers and never call the getters again.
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
    // A linear search over about thirty entries; with an empty or unknown type it ends in null.
    for (const auto* spec : specList())
        if (spec->type == type)
            return spec;
    return nullptr;
}

std::unique_ptr<Module> createModule (const juce::String& type)
{
    // Each call makes a new, separately owned module from the matching factory.
    for (const auto& e : entries())
        if (e.type == type)
            return e.make();
    return nullptr;
}
} // namespace vond
