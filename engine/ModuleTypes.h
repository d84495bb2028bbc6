#pragma once
// The description functions and factories of the module types, each defined in its own file
// under modules/, and the tables of theirs that other code reads. The registry includes this
// header (tests too, for those tables).

#include "engine/Module.h"

#include <memory>

namespace vond
{
const ModuleSpec& vcoSpec();
std::unique_ptr<Module> makeVco();
const ModuleSpec& midiInSpec();
std::unique_ptr<Module> makeMidiIn();
const ModuleSpec& outputSpec();
std::unique_ptr<Module> makeOutput();
const ModuleSpec& noiseSpec();
std::unique_ptr<Module> makeNoise();

const ModuleSpec& adsrSpec();
std::unique_ptr<Module> makeAdsr();

const ModuleSpec& vcaSpec();
std::unique_ptr<Module> makeVca();
const ModuleSpec& vcfSpec();
std::unique_ptr<Module> makeVcf();

// modules/tables/
const ModuleSpec& tripleOscSpec();
std::unique_ptr<Module> makeTripleOsc();
const ModuleSpec& wavetableSpec();
std::unique_ptr<Module> makeWavetable();

// modules/sequencing/ (whose Sequencing.h adds the tables they share)
const ModuleSpec& sequencerSpec();
std::unique_ptr<Module> makeSequencer();
const ModuleSpec& lfoSpec();
std::unique_ptr<Module> makeLfo();
const ModuleSpec& mixerSpec();
std::unique_ptr<Module> makeMixer();

// modules/effects/
const ModuleSpec& chorusSpec();
std::unique_ptr<Module> makeChorus();
const ModuleSpec& delaySpec();
std::unique_ptr<Module> makeDelay();
// DELAY's TIME choices as note lengths in quarter-note beats, in choice order (1/32 to 1/2).
extern const double delayBeats[10];
const ModuleSpec& reverbSpec();
std::unique_ptr<Module> makeReverb();
} // namespace vond
