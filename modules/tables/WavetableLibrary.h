#pragma once
// The one process-wide store of the tables the wavetable oscillator plays: the eight built-in
// tables, compiled into the program (BuiltInTables.h) and copied from there when the library is
// first used, and the user tables added at run time from audio files and patch data. A user
// table is known by a key computed from its content, so the same table loaded twice (from a
// file, a patch, an undo step) is one table.
//
// Built-in tables never change after construction and are read without a lock, also by the
// audio thread. A user table stays while anything may play it: the modules that play one share
// it (share), and it is freed when the last of them lets go. Modules die on the message thread,
// after the last graph that ran them, so no table is freed under the audio thread; a module that
// swaps tables while it runs keeps the old one until its process call is over. A table added but
// never shared stays until exit. `add`, `find` and `share` hold `mutex` for the search and the
// change; call them, and let go of what share gives, on the message thread.

#include "modules/tables/TableRecipes.h"   // timeDomain, which the library's recipes build frames with
#include "modules/tables/Wavetable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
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

    // Gives the table its content key, then returns the user table known by that key (the new
    // one is dropped) or keeps the new one and returns it. Null gives null. `samplesKey` and
    // `samplesText`: the key and the patch text of the 16-bit samples the table was built from,
    // if it was (a patch's). The table is known by that key too, so the same samples are not
    // built again while it lives, and patches store it as those samples.
    Wavetable* add (std::unique_ptr<Wavetable> table, const juce::String& samplesKey = {},
                    const juce::String& samplesText = {});

    // The user table known by that key (its own, or that of samples it was built from), or null.
    Wavetable* find (const juce::String& key);

    // A holding of a user table that add or find returned, shared with every other holder of it:
    // the table is freed, and leaves `user`, when the last holder lets go. Null for null or for a
    // table that is not one of `user`.
    std::shared_ptr<const Wavetable> share (Wavetable* table);

    // What patches store for a user table: "tableKey" and "tableData". A table built from a
    // patch's samples is stored as those samples (the build removes DC and normalises, so its own
    // may differ): saved and opened again, it is the same table, not one a little further off
    // each time. The text is made once and shared by every save and undo step that stores the
    // table. Empty for a table that is not one of `user`.
    struct Stored
    {
        juce::String key, data;
    };
    Stored stored (const Wavetable& table);

    juce::StringArray names;                          // "BASIC" ... "SPECTRAL", the built-ins' order
    std::vector<std::unique_ptr<Wavetable>> builtIn;  // entry i is named names[i]; key stays empty
    std::vector<std::unique_ptr<Wavetable>> user;     // living user tables, in order of addition
    juce::CriticalSection mutex;                      // guards user and what is known of each

    // Copies the eight built-in tables. Only get() keeps one for the program; the benchmarks make
    // their own to time it.
    WavetableLibrary();

private:
    // What the library knows of user[i] besides the table, at known[i].
    struct Known
    {
        juce::StringArray samplesKeys;            // keys of samples it was built from
        Stored stored;                            // its data made on first use unless it came with it
        std::weak_ptr<const Wavetable> holders;   // the holding share() gives, while anyone holds it
    };

    // Under mutex: the index in `user` of the table, or of the table known by the key; -1 if none.
    int indexOf (const Wavetable* table) const;
    int indexOf (const juce::String& key) const;

    // What the last holder's letting go does.
    void release (const Wavetable* table);

    std::vector<Known> known;

    // The holders' deleters reach the library through this: one that outlives it (at exit)
    // frees nothing, the library having freed its tables already.
    const std::shared_ptr<WavetableLibrary*> self { std::make_shared<WavetableLibrary*> (this) };

    JUCE_DECLARE_NON_COPYABLE (WavetableLibrary)
};

// A table's preview as the 16-bit samples that key it and that patches store: x * 32767 rounded
// to the nearest integer (ties to even), clamped to -32767..32767.
std::vector<int16_t> previewSamples (const Wavetable& table);

// The content key of a table: 64-bit FNV-1a over its 16-bit preview samples (little-endian
// bytes) in lower-case hex, "-", and the byte count (frames * 4096).
juce::String contentKey (const Wavetable& table);

// The same key of 16-bit samples, e.g. a patch's, before any table is built from them.
juce::String contentKey (const std::vector<int16_t>& samples);
} // namespace vond
