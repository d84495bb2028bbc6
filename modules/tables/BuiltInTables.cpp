#include "modules/tables/BuiltInTables.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// The levels of every entry, entry after entry, linked in by BuiltInTableData.cpp.
extern "C" const float vondBuiltInTableData[];
extern "C" const char vondBuiltInTableDataEnd[];

namespace vond
{
namespace builtInTables
{
namespace
{
struct Made
{
    std::once_flag once;
    std::unique_ptr<Wavetable> table;
    std::atomic<bool> made { false };
};

std::array<Made, count>& made()
{
    static std::array<Made, count> tables;
    return tables;
}

// Entry `index` as a table that reads the linked-in levels where they lie.
std::unique_ptr<Wavetable> linkedIn (int index)
{
    const auto& entry = entries[index];
    auto table = std::make_unique<Wavetable>();
    table->name = entry.name;
    table->frames = entry.frames;
    table->compiledIn = data() + offset (index);

    size_t at = 0;
    for (int level = 0; level < Wavetable::levels; ++level)
    {
        table->mipOffset[(size_t) level] = at;
        at += (size_t) entry.frames * (size_t) Wavetable::levelSize (level);
    }
    return table;
}

// Where bringIn leaves what it read, so that the reads are made.
volatile float pageSink = 0.0f;

// Reads a sample of every 4 KB page of a table's levels, so that the system maps them now, on
// the caller's thread, and the audio thread never waits for one the first time it plays there.
void bringIn (const Wavetable& table)
{
    float sum = 0.0f;
    const size_t end = (size_t) table.frames * Wavetable::samplesPerFrame;
    for (size_t i = 0; i < end; i += 1024)
        sum += table.samples()[i];
    pageSink = sum;
}
} // namespace

const float* data()
{
    const auto bytes = (size_t) (vondBuiltInTableDataEnd - reinterpret_cast<const char*> (vondBuiltInTableData));
    return bytes == totalSamples * sizeof (float) ? vondBuiltInTableData : nullptr;
}

const Wavetable& table (int index)
{
    auto& entry = made()[(size_t) index];
    if (! entry.made.load (std::memory_order_acquire))
        std::call_once (entry.once, [&entry, index]
        {
            entry.table = linkedIn (index);
            bringIn (*entry.table);
            entry.made.store (true, std::memory_order_release);
        });
    return *entry.table;
}

bool isMade (int index)
{
    return made()[(size_t) index].made.load (std::memory_order_acquire);
}
} // namespace builtInTables

namespace bandlimited
{
const Wavetable& ramp()
{
    static const Wavetable& table = builtInTables::table (builtInTables::ramp);
    return table;
}

const Wavetable& triangle()
{
    static const Wavetable& table = builtInTables::table (builtInTables::triangle);
    return table;
}
} // namespace bandlimited
} // namespace vond
