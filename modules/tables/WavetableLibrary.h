#pragma once
// The one process-wide store of the tables the wavetable oscillator plays: the eight built-in
// tables, compiled into the program (BuiltInTables.h) and copied from there when the library is
// first used, and the user tables added at run time from audio files and patch data. A user table is known
// by a key computed from its content, so the same table loaded twice (from a file, a patch, an
// undo step) is one table.
//
// Built-in tables never change after construction and are read without a lock, also by the
// audio thread. User tables are only ever appended and live until exit, so a pointer to one
// stays valid; `add` and `find` (message thread) hold `mutex` for the search and the append.

#include "modules/tables/Wavetable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vond
{
class WavetableLibrary
{
public:
    // The single library, made on the first call with its built-in tables (no FFT work: a copy
    // of 20.6 MB compiled into the program): the wavetable oscillator calls it when it is made,
    // on the message thread, before it runs.
    static WavetableLibrary& get();

    // The built-in tables' names, as `names` holds them: data, so the module description reads
    // them without making the library.
    static const juce::StringArray& builtInNames();

    // Gives the table its content key, then returns the user table that already has that key
    // (the new one is dropped) or keeps the new one and returns it. Null gives null.
    Wavetable* add (std::unique_ptr<Wavetable> table);

    // The user table with that key, or null.
    Wavetable* find (const juce::String& key);

    juce::StringArray names;                          // "BASIC" ... "SPECTRAL", the built-ins' order
    std::vector<std::unique_ptr<Wavetable>> builtIn;  // entry i is named names[i]; key stays empty
    std::vector<std::unique_ptr<Wavetable>> user;     // in order of addition, never removed
    juce::CriticalSection mutex;                      // guards user

    // Copies the eight built-in tables. Only get() keeps one for the program; the benchmarks make
    // their own to time it.
    WavetableLibrary();

    JUCE_DECLARE_NON_COPYABLE (WavetableLibrary)
};

// `frames` frames of 2048 samples: sample i of frame n is f (i / 2048, n / (frames - 1)), that is
// f (phase, position); a single frame has position 0. (The built-in tables' recipes use it:
// defined with them in TableRecipes.cpp.)
std::vector<std::vector<float>> timeDomain (int frames, const std::function<float (float, float)>& f);

// A table's preview as the 16-bit samples that key it and that patches store: x * 32767 rounded
// to the nearest integer (ties to even), clamped to -32767..32767.
std::vector<int16_t> previewSamples (const Wavetable& table);

// The content key of a table: 64-bit FNV-1a over its 16-bit preview samples (little-endian
// bytes) in lower-case hex, "-", and the byte count (frames * 4096).
juce::String contentKey (const Wavetable& table);
} // namespace vond
