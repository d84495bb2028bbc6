#pragma once
// The description functions and factories of the module types, each defined in its own file
// under modules/. Only the registry includes this header.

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

// modules/sequencing/ (whose Sequencing.h adds the tables they share)
const ModuleSpec& sequencerSpec();
std::unique_ptr<Module> makeSequencer();
const ModuleSpec& lfoSpec();
std::unique_ptr<Module> makeLfo();
const ModuleSpec& mixerSpec();
std::unique_ptr<Module> makeMixer();
} // namespace vond
