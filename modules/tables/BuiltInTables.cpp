#include "modules/tables/BuiltInTables.h"

#include <array>
#include <atomic>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

// The levels of every entry, entry after entry: totalSamples floats, linked in by
// BuiltInTableData.cpp (data of any other length fails the build).
extern "C" const float vondBuiltInTableData[];

namespace vond::builtInTables
{
namespace
{
std::array<std::atomic<int>, count> copiesMade {};

// Takes the pages that hold only the copied samples out of the process's resident memory: the
// program's own copy of them is clean and stays in the system's file cache, from where a later
// read (another library, a test) maps it again.
void letGo (const float* begin, const float* end)
{
    const auto page = (uintptr_t) ::sysconf (_SC_PAGESIZE);
    const auto from = ((uintptr_t) begin + page - 1) & ~(page - 1);
    const auto to = (uintptr_t) end & ~(page - 1);
    if (to > from)
        ::madvise (reinterpret_cast<void*> (from), to - from, MADV_DONTNEED);
}
} // namespace

std::unique_ptr<Wavetable> copy (int index)
{
    const auto& entry = entries[index];
    const auto frames = (size_t) entry.frames;
    auto table = std::make_unique<Wavetable>();
    table->name = entry.name;
    table->frames = entry.frames;

    size_t at = 0;
    for (int level = 0; level < Wavetable::levels; ++level)
    {
        table->mipOffset[(size_t) level] = at;
        at += frames * (size_t) Wavetable::levelSize (level);
    }

    // Each vector is sized by what it copies, in one pass: no zero-fill first (20.6 MB for the
    // library's eight).
    const float* levels = vondBuiltInTableData + offset (index);
    table->data.assign (levels, levels + at);
    letGo (levels, levels + at);

    // Every other sample of level 0, as fromSpectra takes it.
    table->preview.reserve (frames * Wavetable::previewSize);
    for (size_t n = 0; n < frames; ++n)
        for (size_t j = 0; j < (size_t) Wavetable::previewSize; ++j)
            table->preview.push_back (table->data[n * 4096 + 2 * j]);

    copiesMade[(size_t) index].fetch_add (1, std::memory_order_relaxed);
    return table;
}

int copies (int index)
{
    return copiesMade[(size_t) index].load (std::memory_order_relaxed);
}
} // namespace vond::builtInTables
