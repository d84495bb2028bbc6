#include "engine/PatchFileReading.h"
#include "engine/TextReading.h"

#include <cerrno>

#include <sys/stat.h>

namespace vond::patch
{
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
} // namespace vond::patch
