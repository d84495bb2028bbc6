#pragma once
// The tables compiled into the program: the wavetable library's eight built-in tables and the
// oscillators' shared ramp and triangle. The build computes them once from their recipes
// (TableRecipes.cpp, run by tools/tablegen) and links their levels in as read-only data, so no
// process spends FFT work on them: the library and the ramp and triangle accessors copy a table
// out of that data, on the message thread, the first time a module needs it.

#include "modules/tables/Wavetable.h"

#include <cstddef>
#include <iterator>
#include <memory>

namespace vond::builtInTables
{
struct Entry
{
    const char* name;
    int frames;
};

// In the order the data holds them: the library's tables first, in its selector's order, then
// the one-frame tables.
inline constexpr Entry entries[] {
    { "BASIC", 64 }, { "PWM", 64 }, { "HARMONICS", 32 }, { "VOCAL", 64 }, { "SYNC", 64 },
    { "FM", 64 },    { "RESO", 64 }, { "SPECTRAL", 32 }, { "ramp", 1 },    { "triangle", 1 },
};
constexpr int count = (int) std::size (entries);
constexpr int libraryCount = 8;   // entries 0 .. 7
constexpr int ramp = 8, triangle = 9;

// Where entry `index` begins in the data, and the data's whole length (samples).
constexpr size_t offset (int index)
{
    size_t at = 0;
    for (int i = 0; i < index; ++i)
        at += (size_t) entries[i].frames * Wavetable::samplesPerFrame;
    return at;
}
constexpr size_t totalSamples = offset (count);

// Entry `index` (0 .. count - 1) as a table of its own, as Wavetable::fromSpectra makes one: its
// levels copied from the data, its preview taken from level 0 (some 2.9 MB for 64 frames: call it
// on the message thread).
std::unique_ptr<Wavetable> copy (int index);

// How many copies of entry `index` this process has made (each is meant to be made once).
int copies (int index);
} // namespace vond::builtInTables
