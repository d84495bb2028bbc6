#include "app/PatchFile.h"
#include "app/FileWriting.h"
#include "engine/FileNames.h"
#include "engine/PluginProcessor.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

#include <cerrno>

#include <sys/stat.h>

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

    return text::xmlText (*xml);   // the default format: declaration, CR LF, wrapped at 60 columns
}

bool writeFile (const juce::File& file, const juce::ValueTree& patch, const juce::String& name, const juce::String& category)
{
    // A text our own reader would refuse never replaces the file.
    const auto written = fileText (patch, name, category);
    return written.isNotEmpty() && text::xmlPassesGuard (written.toRawUTF8(), written.getNumBytesAsUTF8())
        && files::replaceWith (file, written);
}

namespace
{
// Why a file that text::readFile refused could not be read. Asked after the fact, only to say
// it: the read itself made its checks on the descriptor it read from.
Problem whyUnreadable (const juce::File& file, int64_t limit)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == EACCES ? Problem::unreadable : Problem::missing;
    if (! S_ISREG (info.st_mode))
        return Problem::notAFile;
    if (info.st_size > limit)
        return Problem::tooLarge;
    return Problem::unreadable;
}
} // namespace

std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file, int64_t limit, Problem& problem)
{
    auto data = text::readFile (file, limit);
    if (! data)
    {
        problem = whyUnreadable (file, limit);
        return {};
    }
    if (data->isEmpty())
    {
        problem = Problem::empty;
        return {};
    }

    auto root = text::parseXml (std::move (*data));
    if (root == nullptr)
        problem = Problem::notXml;
    else if (! root->getTagName().equalsIgnoreCase ("PATCH"))
        problem = Problem::notAPatch;
    else
        problem = Problem::none;

    return problem == Problem::none ? std::move (root) : nullptr;
}

juce::String phrase (Problem problem)
{
    switch (problem)
    {
        case Problem::none:       return {};
        case Problem::missing:    return "the file is gone";
        case Problem::notAFile:   return "not a file";
        case Problem::tooLarge:   return "too large for a patch";
        case Problem::unreadable: return "the file can't be read";
        case Problem::empty:      return "the file is empty";
        case Problem::notXml:
        case Problem::notAPatch:  return "not a Vondrel patch";
    }
    return {};
}

juce::String sentence (Problem problem)
{
    const auto limitMb = juce::String (VondrelAudioProcessor::maxPatchFileBytes / (1024 * 1024));
    switch (problem)
    {
        case Problem::none:       return {};
        case Problem::missing:    return "The file is no longer there: it was moved, renamed or deleted.";
        case Problem::notAFile:   return "This is not a file but a folder, a device or a pipe.";
        case Problem::tooLarge:   return "The file is larger than " + limitMb + " MB, more than any patch holds.";
        case Problem::unreadable: return "The file can't be read: check that you may open it.";
        case Problem::empty:      return "The file is empty.";
        case Problem::notXml:     return "This is not a Vondrel patch: its text is not XML that Vondrel reads.";
        case Problem::notAPatch:  return "This is not a Vondrel patch: it holds XML of another kind.";
    }
    return {};
}

juce::String shownName (const juce::File& file)
{
    constexpr int longest = 80;
    const auto name = text::fileName (file);   // JUCE's own cuts names that are no UTF-8 wrongly
    juce::String shown;
    int count = 0;
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (++count > longest)
            return shown + juce::String::charToString ((juce::juce_wchar) 0x2026);
        const auto ch = *c;
        shown += ch < 0x20 || (ch >= 0x7f && ch < 0xa0) ? (juce::juce_wchar) 0xfffd : ch;
    }
    return shown;
}
} // namespace vond::patch
