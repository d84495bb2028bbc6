#include "app/PatchFile.h"
#include "app/FileWriting.h"

namespace vond::patch
{
juce::String fileText (const juce::ValueTree& patch, const juce::String& name, const juce::String& category)
{
    if (! patch.isValid())
        return {};

    auto named = patch.createCopy();
    named.setProperty ("name", name, nullptr);
    named.setProperty ("category", category, nullptr);

    const auto xml = named.createXml();
    if (xml == nullptr)
        return {};

    juce::MemoryOutputStream text;
    xml->writeTo (text);   // the default format: declaration, CR LF, wrapped at 60 columns
    return text.toUTF8();
}

bool writeFile (const juce::File& file, const juce::ValueTree& patch, const juce::String& name, const juce::String& category)
{
    const auto text = fileText (patch, name, category);
    return text.isNotEmpty() && files::replaceWith (file, text);
}
} // namespace vond::patch
