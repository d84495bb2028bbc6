#include "engine/TextReading.h"
#include "engine/PatchReading.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vond::text
{
std::unique_ptr<juce::XmlElement> parseXml (const char* data, size_t size)
{
    if (data == nullptr || size > (size_t) std::numeric_limits<int>::max())
        return {};

    // A byte order mark is no part of the text.
    if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    return parseXml (juce::String::fromUTF8 (data, (int) size));
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    return patch::parseXmlText (text);
}

std::optional<juce::MemoryBlock> readFile (const juce::File& file, int64_t limit)
{
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> content;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= limit)
    {
        // Room for one byte beyond the size fstat gave, so that a file that grew since is refused.
        juce::MemoryBlock data ((size_t) info.st_size + 1);
        size_t got = 0;
        bool failed = false;
        while (got < data.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
            if (n > 0)
                got += (size_t) n;
            else if (n == 0)
                break;
            else if (errno != EINTR)
            {
                failed = true;
                break;
            }
        }

        if (! failed && (int64_t) got <= limit && got < data.getSize())
        {
            data.setSize (got);
            content = std::move (data);
        }
    }

    ::close (fd);
    return content;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t limit)
{
    const auto data = readFile (file, limit);
    if (! data)
        return {};
    return parseXml (static_cast<const char*> (data->getData()), data->getSize());
}
} // namespace vond::text
