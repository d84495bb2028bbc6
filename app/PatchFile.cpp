#include "app/PatchFile.h"
#include "app/FileWriting.h"
#include "engine/TextReading.h"

namespace vond::patch
{
juce::String fileText (const juce::ValueTree& patch, const juce::String& name, const juce::String& category)
{
    if (! patch.isValid())
        return {};

    auto named = patch.createCopy();
    named.setProperty ("name", text::validUnicode (name), nullptr);
    named.setProperty ("category", text::validUnicode (category), nullptr);

    const auto xml = named.createXml();
    if (xml == nullptr)
        return {};

    juce::MemoryOutputStream text;
    xml->writeTo (text);   // the default format: declaration, CR LF, wrapped at 60 columns
    return text.toUTF8();
}

bool writeFile (const juce::File& file, const juce::ValueTree& patch, const juce::String& name, const juce::String& category)
{
    // A text our own reader would refuse never replaces the file.
    const auto written = fileText (patch, name, category);
    return written.isNotEmpty() && text::xmlPassesGuard (written.toRawUTF8(), written.getNumBytesAsUTF8())
        && files::replaceWith (file, written);
}
} // namespace vond::patch
