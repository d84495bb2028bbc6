/*
 * Takes the name or folder out of a file's path by scanning the path's raw UTF-8 bytes for '/' and
 * '.', then turns the chosen byte range back into a JUCE string and passes it through
 * validUnicode. pathOf gives the bytes, nameIn the part after the last slash, and the public
 * functions build on these two.
 */
#include "engine/FileNames.h"
#include "engine/TextReading.h"

#include <string_view>

namespace vond::text
{
namespace
{
std::string_view pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();   // the bytes as they are: JUCE's own count decodes them
}

// Bytes as a JUCE string holds them, unchecked.
juce::String stringOf (std::string_view bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

std::string_view nameIn (std::string_view path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string_view::npos ? path : path.substr (slash + 1);
}
} // namespace

juce::String fileName (const juce::File& file)
{
    return validUnicode (stringOf (nameIn (pathOf (file))));
}

juce::String fileNameWithoutExtension (const juce::File& file)
{
    auto name = nameIn (pathOf (file));
    const auto dot = name.rfind ('.');
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr (0, dot);
    return validUnicode (stringOf (name));
}

juce::File parentFolder (const juce::File& file)
{
    const auto path = pathOf (file);
    const auto slash = path.rfind ('/');
    // A path with no slash at all is returned as its own parent.
    if (slash == std::string_view::npos)
        return file;
    return juce::File::createFileWithoutCheckingPath (slash == 0 ? juce::String ("/") : stringOf (path.substr (0, slash)));
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    const auto path = pathOf (file);
    auto parent = pathOf (folder);
    // Example: folder "/a" and file "/a/b" give sizes 2 and 4, matching prefix "/a" and a slash at
    // byte 2, so true; "/ab" and "/a/" are false. Root "/" trims to empty, so any "/x" is inside
    // it, while the empty check below still reads the untrimmed path.
    if (! parent.empty() && parent.back() == '/')
        parent.remove_suffix (1);   // the root
    return ! pathOf (folder).empty() && path.size() > parent.size() + 1 && path.substr (0, parent.size()) == parent
        && path[parent.size()] == '/';
}
} // namespace vond::text
