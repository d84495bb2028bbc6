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

const ModuleSpec& tripleOscSpec();
std::unique_ptr<Module> makeTripleOsc();
const ModuleSpec& wavetableSpec();
std::unique_ptr<Module> makeWavetable();
} // namespace vond
