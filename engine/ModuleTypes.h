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
const ModuleSpec& clockSpec();
std::unique_ptr<Module> makeClock();
const ModuleSpec& quantizerSpec();
std::unique_ptr<Module> makeQuantizer();
const ModuleSpec& randomSpec();
std::unique_ptr<Module> makeRandom();
const ModuleSpec& wavefolderSpec();
std::unique_ptr<Module> makeWavefolder();
const ModuleSpec& offsetSpec();
std::unique_ptr<Module> makeOffset();
const ModuleSpec& slewSpec();
std::unique_ptr<Module> makeSlew();
const ModuleSpec& logicSpec();
std::unique_ptr<Module> makeLogic();
const ModuleSpec& scopeSpec();
std::unique_ptr<Module> makeScope();

// modules/effects/
const ModuleSpec& chorusSpec();
std::unique_ptr<Module> makeChorus();
const ModuleSpec& delaySpec();
std::unique_ptr<Module> makeDelay();
// DELAY's TIME choices as note lengths in quarter-note beats, in choice order (1/32 to 1/2).
extern const double delayBeats[10];
const ModuleSpec& reverbSpec();
std::unique_ptr<Module> makeReverb();
const ModuleSpec& driveSpec();
std::unique_ptr<Module> makeDrive();
const ModuleSpec& crushSpec();
std::unique_ptr<Module> makeCrush();
const ModuleSpec& flangerSpec();
std::unique_ptr<Module> makeFlanger();
const ModuleSpec& phaserSpec();
std::unique_ptr<Module> makePhaser();
const ModuleSpec& ringModSpec();
std::unique_ptr<Module> makeRingMod();
const ModuleSpec& stutterSpec();
std::unique_ptr<Module> makeStutter();
// STUTTER's SLICE choices as lengths in quarter-note beats, in choice order (1/32 to 1/2, 1/8T).
extern const double sliceBeats[6];
const ModuleSpec& grainSpec();
std::unique_ptr<Module> makeGrain();
} // namespace vond
