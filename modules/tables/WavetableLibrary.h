#pragma once
// The one process-wide store of the tables the wavetable oscillator plays: eight built-in
// tables made from fixed recipes when the library is first used, and the user tables added at
// run time from audio files and patch data. A user table is known by a key computed from its
// content, so the same table loaded twice (from a file, a patch, an undo step) is one table.
//
// Built-in tables never change after construction and are read without a lock, also by the
// audio thread. User tables belong to the modules that play them: the library only knows them
// by key while they live, and a table goes when its last holder lets go. Modules die on the
// message thread, after the last graph that ran them, so no table is freed under the audio
// thread; a module that swaps tables while it runs keeps the old one until its process call is
// over. `add` and `find` hold `mutex` for the search and the append.

#include "modules/tables/Wavetable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vond
{
// A user table as the modules that play it share it, with what patches store for it: its key
// and its 16-bit samples. A table built from a patch's samples is stored as those samples (the
// build removes DC and normalises, so its own samples may differ): saved and opened again, it is
// the same table, not one a little further off each time.
class UserTable
{
public:
    // `samplesKey` and `samplesText`: the key and the patch text of the samples the table was
    // built from, if it was.
    explicit UserTable (std::unique_ptr<Wavetable> table, const juce::String& samplesKey = {},
                        const juce::String& samplesText = {});

    const Wavetable& table() const { return *wavetable; }

    // What patches store under "tableKey".
    const juce::String& key() const { return storedKey; }

    // What patches store under "tableData", encoded on first use unless the table came with it:
    // every patch and undo step that stores the table shares this one text.
    const juce::String& data() const;

private:
    const std::unique_ptr<const Wavetable> wavetable;
    const juce::String storedKey;
    mutable std::once_flag encodeOnce;
    mutable juce::String encoded;

    JUCE_DECLARE_NON_COPYABLE (UserTable)
};

class WavetableLibrary
{
public:
    // The single library, built on the first call (about 450 frames of FFT work: call it on the
    // message thread, before any audio runs).
    static WavetableLibrary& get();

    // Gives the table its content key, then returns the living user table that already has that
    // key (the new one is dropped) or the new one. `builtFrom` and `builtFromText` are the key
    // and the patch text of the 16-bit samples the table was built from, if it was: the table is
    // known by both keys, so the same samples are not built again while it lives, and patches
    // store it as those samples. Null gives null. The library keeps no table alive: hold what it
    // returns.
    std::shared_ptr<const UserTable> add (std::unique_ptr<Wavetable> table, const juce::String& builtFrom = {},
                                          const juce::String& builtFromText = {});

    // The living user table with that key, or built from samples of that key; or null.
    std::shared_ptr<const UserTable> find (const juce::String& key);

    // How many user tables are alive.
    size_t userCount();

    // A key a living user table is known by.
    struct UserKey
    {
        juce::String key;
        std::weak_ptr<const UserTable> table;
    };

    juce::StringArray names;                          // "BASIC" ... "SPECTRAL", the built-ins' order
    std::vector<std::unique_ptr<Wavetable>> builtIn;  // entry i is named names[i]; key stays empty
    std::vector<UserKey> user;                        // keys of freed tables go at the next add or find
    juce::CriticalSection mutex;                      // guards user

    // Builds the eight built-in tables. Only get() keeps one for the program; the benchmarks
    // build their own to time it.
    WavetableLibrary();

    JUCE_DECLARE_NON_COPYABLE (WavetableLibrary)
};

// `frames` frames of 2048 samples: sample i of frame n is f (i / 2048, n / (frames - 1)), that is
// f (phase, position); a single frame has position 0.
std::vector<std::vector<float>> timeDomain (int frames, const std::function<float (float, float)>& f);

// A table's preview as the 16-bit samples that key it and that patches store: x * 32767 rounded
// to the nearest integer (ties to even), clamped to -32767..32767.
std::vector<int16_t> previewSamples (const Wavetable& table);

// The content key of a table: 64-bit FNV-1a over its 16-bit preview samples (little-endian
// bytes) in lower-case hex, "-", and the byte count (frames * 4096).
juce::String contentKey (const Wavetable& table);

// The same key of 16-bit samples, e.g. a patch's, before any table is built from them.
juce::String contentKey (const std::vector<int16_t>& samples);
} // namespace vond
