// The two patches built into the program: the starter patch, a 25-module showcase (a stereo pad,
// a sequenced line through a ping-pong delay, reverb into the output), and the basic patch, the
// classic six-module voice. Each load empties the rack and builds its patch as one edit: the
// replaced patch becomes one undo step and one graph is published, with a faded swap so held
// notes sound again through the new patch.
//
// Modules are named by their place in the tables (1-based) and cables by port ids. A module
// type the registry does not know is skipped: its number maps to no id and its cables are left
// out, while every other module still gets the next id in turn and its own cables.

#include "engine/Rack.h"
#include "engine/Registry.h"

#include <vector>

namespace vond
{
namespace
{
struct ParamValue
{
    const char* id;
    float value;   // plain value, a choice index for selectors and toggles
};

struct ModuleEntry
{
    juce::String type;
    int row, hp;
    std::vector<ParamValue> params;
};

struct CableEntry
{
    int from;            // module number in the table, from 1
    const char* output;
    int to;
    const char* input;
    int colour;          // used by the starter patch only
};

struct BuiltinPatch
{
    std::vector<ModuleEntry> modules;
    std::vector<CableEntry> cables;
};

// The sequencer line of the starter patch: step values in semitones and a gate per step.
std::vector<ParamValue> sequencerParams()
{
    std::vector<ParamValue> params { { "rate", 3.0f }, { "scale", 7.0f }, { "gate", 0.4f } };

    static const char* const stepIds[] = { "step01", "step02", "step03", "step04", "step05", "step06", "step07", "step08",
                                           "step09", "step10", "step11", "step12", "step13", "step14", "step15", "step16" };
    static const char* const gateIds[] = { "gate01", "gate02", "gate03", "gate04", "gate05", "gate06", "gate07", "gate08",
                                           "gate09", "gate10", "gate11", "gate12", "gate13", "gate14", "gate15", "gate16" };
    const float steps[] = { 0, 7, 12, 3, 10, 15, 7, 19, 0, 12, 5, 10, 15, 24, 12, 7 };
    const char* gates = "x.xxx.xx.xxx.x.x";

    for (int s = 0; s < 16; ++s)
        params.push_back ({ stepIds[s], steps[s] });
    for (int s = 0; s < 16; ++s)
        params.push_back ({ gateIds[s], gates[s] == 'x' ? 1.0f : 0.0f });
    return params;
}

const BuiltinPatch& showcasePatch()
{
    static const BuiltinPatch patch = []
    {
        const std::vector<ParamValue> padFilter { { "type", 0 }, { "cutoff", 750 }, { "res", 0.3f }, { "drive", 0 },
                                                  { "cv", 0.4f }, { "keytrack", 0.4f }, { "slope", 1 } };
        const std::vector<ParamValue> sideMixer { { "level1", 0.8f }, { "level2", 0.5f } };
        const std::vector<ParamValue> returnMixer { { "level1", 0.9f }, { "level2", 0.45f } };

        BuiltinPatch p;
        p.modules = {
            // Row 0: the pad's sources and their mixers
            { ModuleType::midiIn, 0, 0, { { "voices", 5 } } },
            { ModuleType::tripleOsc, 0, 8, { { "wave1", 2 }, { "level1", 1 }, { "wave2", 2 }, { "tune2", 0.12f }, { "level2", 0.6f },
                              { "wave3", 0 }, { "oct3", 1 }, { "level3", 0 }, { "fm32", 0.28f }, { "unison", 0.5f },
                              { "detune", 22 }, { "spread", 1 }, { "drift", 0.35f } } },
            { ModuleType::wavetable, 0, 30, { { "table", 3 }, { "position", 0.35f }, { "poscv", 0.45f }, { "drift", 0.3f } } },
            { ModuleType::lfo, 0, 42, { { "rate", 0.11f } } },
            { ModuleType::lfo, 0, 50, { { "sync", 1 } } },
            { ModuleType::mixer, 0, 58, sideMixer },
            { ModuleType::mixer, 0, 68, sideMixer },
            // Row 1: the pad's filters, envelopes, amplifiers and chorus
            { ModuleType::vcf, 1, 0, padFilter },
            { ModuleType::vcf, 1, 10, padFilter },
            { ModuleType::adsr, 1, 20, { { "attack", 25 }, { "decay", 1800 }, { "sustain", 0.35f }, { "release", 1600 }, { "shape", 1 } } },
            { ModuleType::adsr, 1, 30, { { "attack", 18 }, { "decay", 900 }, { "sustain", 0.85f }, { "release", 1900 }, { "shape", 1 } } },
            { ModuleType::vca, 1, 40, {} },
            { ModuleType::vca, 1, 46, {} },
            { ModuleType::chorus, 1, 52, { { "rate", 0.35f }, { "depth", 0.45f }, { "mix", 0.35f } } },
            // Row 2: the sequenced line
            { ModuleType::midiIn, 2, 0, { { "voices", 0 } } },
            { ModuleType::seq16, 2, 8, sequencerParams() },
            { ModuleType::vco, 2, 40, { { "unison", 0.25f }, { "drift", 0.2f } } },
            { ModuleType::vcf, 2, 50, { { "type", 1 }, { "cutoff", 650 }, { "res", 0.62f }, { "drive", 0.3f }, { "cv", 0.45f }, { "keytrack", 0.5f } } },
            { ModuleType::adsr, 2, 60, { { "attack", 1 }, { "decay", 230 }, { "sustain", 0 }, { "release", 160 }, { "shape", 1 } } },
            { ModuleType::vca, 2, 70, {} },
            // Row 3: delay, the returns, reverb and the output
            { ModuleType::delay, 3, 0, { { "time", 5 }, { "feedback", 0.45f }, { "mix", 0.4f }, { "tone", 4500 }, { "pingpong", 1 } } },
            { ModuleType::mixer, 3, 10, returnMixer },
            { ModuleType::mixer, 3, 20, returnMixer },
            { ModuleType::reverb, 3, 30, { { "size", 0.82f }, { "damp", 0.45f }, { "width", 1 }, { "mix", 0.3f } } },
            { ModuleType::output, 3, 76, { { "level", -15 } } },
        };

        p.cables = {
            { 1, "voct", 2, "voct", 2 },   { 1, "voct", 3, "voct", 2 },    { 1, "voct", 8, "key", 2 },
            { 1, "voct", 9, "key", 2 },    { 1, "gate", 10, "gate", 1 },   { 1, "gate", 11, "gate", 1 },
            { 4, "sin", 2, "unison", 5 },  { 5, "tri", 3, "pos", 5 },      { 2, "left", 6, "in1", 0 },
            { 2, "right", 7, "in1", 7 },   { 3, "out", 6, "in2", 0 },      { 3, "out", 7, "in2", 7 },
            { 6, "out", 8, "in", 0 },      { 7, "out", 9, "in", 7 },       { 10, "env", 8, "cv", 4 },
            { 10, "env", 9, "cv", 4 },     { 8, "lp", 12, "in", 0 },       { 9, "lp", 13, "in", 7 },
            { 11, "env", 12, "cv", 4 },    { 11, "env", 13, "cv", 4 },     { 12, "out", 14, "left", 0 },
            { 13, "out", 14, "right", 7 }, { 15, "voct", 16, "transpose", 2 }, { 15, "gate", 16, "run", 1 },
            { 16, "voct", 17, "voct", 3 }, { 16, "voct", 18, "key", 3 },   { 16, "gate", 19, "gate", 1 },
            { 17, "saw", 18, "in", 0 },    { 18, "lp", 20, "in", 0 },      { 19, "env", 20, "cv", 4 },
            { 19, "env", 18, "cv", 4 },    { 20, "out", 21, "left", 6 },   { 14, "left", 22, "in1", 0 },
            { 14, "right", 23, "in1", 7 }, { 21, "left", 22, "in2", 6 },   { 21, "right", 23, "in2", 6 },
            { 22, "out", 24, "left", 0 },  { 23, "out", 24, "right", 7 },  { 24, "left", 25, "left", 0 },
            { 24, "right", 25, "right", 7 },
        };
        return p;
    }();
    return patch;
}

const BuiltinPatch& basicPatch()
{
    static const BuiltinPatch patch {
        {
            { ModuleType::midiIn, 0, 0, {} },
            { ModuleType::vco, 0, 8, { { "drift", 0.3f } } },
            { ModuleType::vcf, 0, 18, { { "cutoff", 420 }, { "res", 0.3f }, { "cv", 0.45f }, { "keytrack", 0.5f } } },
            { ModuleType::adsr, 0, 28, { { "attack", 6 }, { "decay", 600 }, { "sustain", 0.45f }, { "release", 700 } } },
            { ModuleType::vca, 0, 38, {} },
            { ModuleType::output, 0, 76, {} },
        },
        {
            { 1, "voct", 2, "voct", 0 }, { 1, "gate", 4, "gate", 0 }, { 2, "saw", 3, "in", 0 },
            { 3, "lp", 5, "in", 0 },     { 4, "env", 5, "cv", 0 },    { 4, "env", 3, "cv", 0 },
            { 1, "voct", 3, "key", 0 },  { 5, "out", 6, "left", 0 },
        }
    };
    return patch;
}

// Sets the listed parameters a module has; ids it does not have are passed over.
void setParams (Module& module, const std::vector<ParamValue>& params)
{
    for (const auto& p : params)
        if (const int index = indexOfId (module.spec.params, p.id); index >= 0)
            module.setParam (index, p.value);
}

enum class ParamTiming { afterEachModule, afterAllModules };
enum class CableColours { fromTable, fromCounter };

// Steps shared by both built-in patches; the caller holds the edit and the publish hold.
void buildPatch (Rack& rack, const BuiltinPatch& patch, ParamTiming timing, CableColours colours)
{
    rack.placements.clear();
    rack.cables.clear();
    rack.rows = 4;
    rack.width = 84;
    rack.nextCableColour = 0;
    rack.changed();   // held: the emptied rack is published with the rest, whatever gets added

    // Table number (from 1) -> the module made for it, or null when its type could not be added.
    std::vector<Module*> made (patch.modules.size() + 1, nullptr);
    for (size_t n = 0; n < patch.modules.size(); ++n)
    {
        const auto& entry = patch.modules[n];
        const int id = rack.addModule (entry.type, entry.row, entry.hp);
        if (id == 0)
            continue;

        made[n + 1] = rack.placements.back().module.get();
        if (timing == ParamTiming::afterEachModule)
            setParams (*made[n + 1], entry.params);
    }

    if (timing == ParamTiming::afterAllModules)
        for (size_t n = 0; n < patch.modules.size(); ++n)
            if (made[n + 1] != nullptr)
                setParams (*made[n + 1], patch.modules[n].params);

    for (const auto& c : patch.cables)
    {
        // The counter moves on for every cable of the table, so the colours of the cables that
        // exist do not depend on which module types are missing.
        int colour = c.colour;
        if (colours == CableColours::fromCounter)
            colour = rack.nextCableColour++ % 8;

        const auto* from = made[(size_t) c.from];
        const auto* to = made[(size_t) c.to];
        if (from == nullptr || to == nullptr)
            continue;

        const int output = indexOfId (from->spec.outputs, c.output);
        const int input = indexOfId (to->spec.inputs, c.input);
        if (output >= 0 && input >= 0)
            rack.connect (from->id, output, to->id, input, colour);
    }
}
} // namespace

void Rack::loadShowcasePatch()
{
    ScopedEdit edit (*this);
    HoldPublishing hold (*this);
    fadeOnNextPublish = true;

    buildPatch (*this, showcasePatch(), ParamTiming::afterEachModule, CableColours::fromTable);
    nextCableColour = 0;
}

void Rack::loadBasicPatch()
{
    ScopedEdit edit (*this);
    HoldPublishing hold (*this);
    fadeOnNextPublish = true;

    buildPatch (*this, basicPatch(), ParamTiming::afterAllModules, CableColours::fromCounter);
}
} // namespace vond
