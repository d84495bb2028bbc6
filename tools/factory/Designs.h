#pragma once
// The factory patches as the sound designer writes them: per patch its name and category, its
// modules in rack order with the parameters that differ from the defaults, and its cables by
// port id. The generator (Generate.cpp) builds each one in a rack and writes the patch file.
//
// Modules are numbered from 1 in the order listed; they are placed left to right from HP 0 of
// row 0 and continue on row 1 when a row is full. Parameter values are plain values (a choice
// index for selectors and toggles), as the panel shows them.

#include "engine/Registry.h"

#include <vector>

namespace vond::factory
{
struct Setting
{
    const char* id;
    float value;
};

struct Part
{
    juce::String type;
    std::vector<Setting> settings;
};

struct Wire
{
    int from;             // module number, from 1
    const char* output;
    int to;
    const char* input;
};

struct Design
{
    const char* name;
    const char* category;
    std::vector<Part> modules;
    std::vector<Wire> cables;
};

// MIDI IN's "voices" choices: index k plays k + 1 voices; 16 is one voice in legato.
namespace voices
{
constexpr float mono = 0.0f, legato = 16.0f, eight = 7.0f, six = 5.0f;
}

// The cables of the chains most patches are built on, by module number.

// MIDI IN (1) -> VCO (2, the given wave) -> VCF (3, tracking the keys) -> VCA (6) -> OUTPUT (7),
// with ADSR 4 on the filter and ADSR 5 on the amplifier, both keyed by the gate.
inline std::vector<Wire> twoEnvelopeVoice (const char* wave)
{
    return { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "key" }, { 1, "gate", 4, "gate" }, { 1, "gate", 5, "gate" },
             { 2, wave, 3, "in" },      { 4, "env", 3, "cv" },   { 3, "lp", 6, "in" },     { 5, "env", 6, "cv" },
             { 6, "out", 7, "left" } };
}

// MIDI IN (1) -> VCO (2) -> VCF (3) -> VCA (5) -> OUTPUT (6), one ADSR (4) on filter and amplifier.
inline std::vector<Wire> oneEnvelopeVoice (const char* wave)
{
    return { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "key" }, { 1, "gate", 4, "gate" }, { 2, wave, 3, "in" },
             { 3, "lp", 5, "in" },      { 4, "env", 5, "cv" },   { 4, "env", 3, "cv" },    { 5, "out", 6, "left" } };
}

// Two-operator FM: the sine of VCO 2, through VCA 4 under ADSR 3, into the FM input of VCO 5,
// whose given wave goes through VCA 7 under ADSR 6 to OUTPUT (8).
inline std::vector<Wire> fmVoice (const char* carrierWave)
{
    return { { 1, "voct", 2, "voct" }, { 1, "voct", 5, "voct" }, { 1, "gate", 3, "gate" }, { 1, "gate", 6, "gate" },
             { 2, "sin", 4, "in" },     { 3, "env", 4, "cv" },    { 4, "out", 5, "fm" },    { 5, carrierWave, 7, "in" },
             { 6, "env", 7, "cv" },     { 7, "out", 8, "left" } };
}

// Hard sync: VCO 4 synced to the pulse of VCO 2 and pushed up by ADSR 3 (into its FM and the
// filter's CV); its given wave through VCF 5 and VCA 7 under ADSR 6 to OUTPUT (8).
inline std::vector<Wire> syncVoice (const char* slaveWave)
{
    return { { 1, "voct", 2, "voct" }, { 1, "voct", 4, "voct" }, { 1, "voct", 5, "key" }, { 1, "gate", 3, "gate" },
             { 1, "gate", 6, "gate" }, { 2, "sqr", 4, "sync" },   { 3, "env", 4, "fm" },    { 4, slaveWave, 5, "in" },
             { 3, "env", 5, "cv" },     { 5, "lp", 7, "in" },     { 6, "env", 7, "cv" },    { 7, "out", 8, "left" } };
}

const std::vector<Design>& bassDesigns();
const std::vector<Design>& keysDesigns();
const std::vector<Design>& leadsDesigns();
const std::vector<Design>& padsDesigns();
const std::vector<Design>& sequencesDesigns();
} // namespace vond::factory
