// vondrel_factory_check: run by the build after the factory patches are embedded. Fails (and
// so fails the build) when an embedded text is not a patch file that loads exactly as written:
// XML whose root is "PATCH" with a name and a category, every module and cable loaded without
// repair, and the loaded rack saving back to the same text.

#include "app/PatchFile.h"
#include "engine/Rack.h"
#include "engine/TextReading.h"

#include <FactoryPresetData.h>

#include <cstdio>

namespace
{
juce::String problemWith (const char* resourceName)
{
    int size = 0;
    const char* data = FactoryPresetData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return "not found by its name";

    const auto text = juce::String::fromUTF8 (data, size);
    const auto root = vond::text::parseXml (text);
    if (root == nullptr || root->getTagName() != "PATCH")
        return "not a patch file";

    const auto name = root->getStringAttribute ("name");
    const auto category = root->getStringAttribute ("category");
    if (name.isEmpty() || category.isEmpty())
        return "no name or category";
    if (name.replaceCharacter (' ', '_') + "_vondpatch" != resourceName)
        return "its name does not give its resource name";

    vond::Rack rack;
    rack.fromValueTree (juce::ValueTree::fromXml (*root));
    if ((int) rack.placements.size() != root->getNumChildElements() - (int) rack.cables.size())
        return "a module or cable was dropped when loading";
    if (vond::patch::fileText (rack.toValueTree (false), name, category) != text)
        return "it does not save back to the same text";
    return {};
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    int failures = 0;
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        const auto problem = problemWith (FactoryPresetData::namedResourceList[i]);
        if (problem.isNotEmpty())
        {
            std::fprintf (stderr, "factory patch %s: %s\n", FactoryPresetData::namedResourceList[i], problem.toRawUTF8());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
