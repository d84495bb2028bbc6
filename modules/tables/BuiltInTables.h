#pragma once
// The tables compiled into the program: the wavetable library's eight built-in tables and the
// oscillators' shared ramp and triangle. The build computes them once from their recipes
// (TableRecipes.cpp, run by tools/tablegen) and links their levels in as read-only data, so no
// process spends FFT work on them, nor keeps a copy: a table is made, a view of the linked-in
// levels, the first time a module asks for it, and kept until exit.

#include "modules/tables/Wavetable.h"

#include <cstddef>
#include <iterator>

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

// Entry `index` (0 .. count - 1), made on the first call from any thread (message thread: it
// maps the table's pages, some 2.4 MB for 64 frames) and kept until exit.
const Wavetable& table (int index);

// Whether entry `index` has been made in this process.
bool isMade (int index);

// The data as linked in: totalSamples floats, or null when the build linked in something else.
const float* data();
} // namespace vond::builtInTables
