/*
 * Builds a patch's file text from its value tree, with the given name and category set on a copy.
 * It writes that text through replaceWith only when the program's own reader guard accepts it. It
 * also turns a read Problem into a short phrase or a full sentence, and a file's name into a
 * display name with a capped length and no control characters.
 */
#include "app/PatchFile.h"
#include "app/FileWriting.h"
#include "engine/FileNames.h"
#include "engine/TextReading.h"
#include "engine/TextWriting.h"

namespace vond::patch
{
juce::String fileText (const juce::ValueTree& patch, const juce::String& name, const juce::String& category)
{
    // An invalid tree gives empty text, which writeFile treats as a failure.
    if (! patch.isValid())
        return {};

    // The name and category are set on a copy, so the caller's tree keeps its own.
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
    // These steps short-circuit in order: empty text, then the guard, then the write. The file on
    // disk is touched only if both checks pass.
    return written.isNotEmpty() && text::xmlPassesGuard (written.toRawUTF8(), written.getNumBytesAsUTF8())
        && files::replaceWith (file, written);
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
        // The two kinds share one phrase; sentence tells them apart.
        case Problem::notAPatch:  return "not a Vondrel patch";
    }
    return {};
}

juce::String sentence (Problem problem)
{
    // Integer division, so a limit of 5242880 bytes shows as "5". A limit that is not a whole
    // number of MiB is rounded down.
    const auto limitMb = juce::String (patch::maxFileBytes / (1024 * 1024));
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
        // The count rises before the check, so a name of exactly 80 characters is returned whole.
        // An 81st character cuts it to 80 characters followed by an ellipsis.
        if (++count > longest)
            return shown + juce::String::charToString ((juce::juce_wchar) 0x2026);
        const auto ch = *c;
        // C0 controls, DEL and the C1 range become U+FFFD, so no control character reaches the
        // text that is shown.
        shown += ch < 0x20 || (ch >= 0x7f && ch < 0xa0) ? (juce::juce_wchar) 0xfffd : ch;
    }
    return shown;
}
} // namespace vond::patch
