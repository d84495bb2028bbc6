// vondrel_factory: builds the factory patches from their designs and writes them as patch
// files, one folder per category, through the same writer the editor saves with.
//
//   vondrel_factory write DIR   writes DIR/<category>/<name>.vondpatch for every design
//   vondrel_factory check DIR   fails when a file differs from what its design gives
//
// A design whose module types the program does not have yet waits: it is listed and skipped,
// and so is the missing file of a design that could be written. A design that breaks the shape
// every factory patch keeps, or that would not read back unchanged, is an error, and so is a
// file that differs from its design.

#include "app/PatchFile.h"
#include "engine/Rack.h"
#include "engine/TextReading.h"
#include "tools/factory/Designs.h"

#include <cstdio>

namespace vond::factory
{
namespace
{
constexpr int rackRows = 4, rackWidth = 84;
const juce::String waiting = "waits for the module type ";

// Cable colours by what the cable carries: pitch, gates, envelopes, modulation, audio.
int colourFor (const Part& source, const juce::String& output, const juce::String& input)
{
    if (output == "voct")
        return 2;
    if (output == "gate" || output == "trig")
        return 1;
    if (source.type == ModuleType::adsr)
        return 4;
    if (source.type == ModuleType::lfo || source.type == ModuleType::midiIn)
        return 5;
    return input == "right" ? 7 : 0;
}

// Builds the design in the rack; an empty text when it cannot be built as written.
juce::String build (Rack& rack, const Design& design, juce::String& problem)
{
    const Rack::ScopedEdit edit (rack);
    rack.placements.clear();
    rack.cables.clear();
    rack.rows = rackRows;
    rack.width = rackWidth;
    rack.lastId = 0;
    rack.nextCableColour = 0;

    std::vector<Module*> made { nullptr };
    int row = 0, hp = 0;
    for (const auto& part : design.modules)
    {
        const auto* spec = findSpec (part.type);
        if (spec == nullptr)
        {
            problem = waiting + part.type;
            return {};
        }
        if (hp + spec->widthHp > rackWidth)
            row += 1, hp = 0;

        const int id = rack.addModule (part.type, row, hp);
        if (id == 0)
        {
            problem = "no room for " + part.type;
            return {};
        }
        hp += spec->widthHp;

        auto* module = rack.findPlacement (id)->module.get();
        for (const auto& s : part.settings)
        {
            const int index = indexOfId (module->spec.params, s.id);
            if (index < 0)
            {
                problem = part.type + " has no parameter " + s.id;
                return {};
            }
            module->setParam (index, s.value);
        }
        made.push_back (module);
    }

    for (const auto& w : design.cables)
    {
        if (w.from < 1 || w.to < 1 || (size_t) w.from >= made.size() || (size_t) w.to >= made.size())
        {
            problem = "a cable names no module";
            return {};
        }
        const auto* from = made[(size_t) w.from];
        const auto* to = made[(size_t) w.to];
        const int output = indexOfId (from->spec.outputs, w.output);
        const int input = indexOfId (to->spec.inputs, w.input);
        if (output < 0 || input < 0)
        {
            problem = juce::String ("no port ") + w.output + " -> " + w.input;
            return {};
        }
        const auto before = rack.cables.size();
        rack.connect (from->id, output, to->id, input, colourFor (design.modules[(size_t) w.from - 1], w.output, w.input));
        if (rack.cables.size() != before + 1)
        {
            problem = juce::String ("input patched twice: ") + w.input;
            return {};
        }
    }
    rack.nextCableColour = 0;

    return patch::fileText (rack.toValueTree (false), design.name, design.category);
}

// The shape every factory patch keeps, and a text that reads back into the same text.
juce::String checkShape (const Design& design, const juce::String& text)
{
    const auto n = design.modules.size();
    if (n < 6 || n > 13)
        return "6 to 13 modules";
    if (design.cables.size() < 8 || design.cables.size() > 21)
        return "8 to 21 cables";
    if (design.modules.front().type != ModuleType::midiIn || design.modules.back().type != ModuleType::output)
        return "MIDI IN first and OUTPUT last";
    if (juce::String (design.category) == "Sequences" && design.modules[1].type != ModuleType::seq16)
        return "SEQ 16 right after MIDI IN";

    const auto root = text::parseXml (text);
    if (root == nullptr)
        return "the text does not parse";
    Rack reread;
    reread.fromValueTree (juce::ValueTree::fromXml (*root));
    if (patch::fileText (reread.toValueTree (false), design.name, design.category) != text)
        return "the patch does not read back unchanged";
    return {};
}

std::vector<const Design*> allDesigns()
{
    std::vector<const Design*> all;
    for (const auto* list : { &bassDesigns(), &keysDesigns(), &leadsDesigns(), &padsDesigns(), &sequencesDesigns() })
        for (const auto& d : *list)
            all.push_back (&d);
    return all;
}

int run (bool write, const juce::File& folder)
{
    int failures = 0;
    Rack rack;
    for (const auto* design : allDesigns())
    {
        juce::String problem;
        const auto text = build (rack, *design, problem);
        if (problem.isEmpty())
            problem = checkShape (*design, text);

        const auto file = folder.getChildFile (design->category).getChildFile (juce::String (design->name) + ".vondpatch");
        if (problem.isEmpty() && write)
        {
            file.getParentDirectory().createDirectory();
            if (! file.replaceWithText (text, false, false, nullptr))
                problem = "cannot write " + file.getFullPathName();
        }
        else if (problem.isEmpty() && file.existsAsFile() && file.loadFileAsString() != text)
            problem = "differs from its design: " + file.getFullPathName();

        if (problem.isEmpty() && ! write && ! file.existsAsFile())
            problem = "not written yet: run vondrel_factory write";

        if (problem.startsWith (waiting) || problem.startsWith ("not written yet"))
            std::printf ("%s: %s\n", design->name, problem.toRawUTF8());
        else if (problem.isNotEmpty())
        {
            std::fprintf (stderr, "%s: %s\n", design->name, problem.toRawUTF8());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
} // namespace
} // namespace vond::factory

int main (int argc, char** argv)
{
    const juce::String mode (argc == 3 ? argv[1] : "");
    if (mode != "write" && mode != "check")
    {
        std::fprintf (stderr, "usage: vondrel_factory write|check DIR\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return vond::factory::run (mode == "write", juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
}
