/*
 * Keeps the process-wide set of tables: the constructor copies the built-in ones, and `add` keeps
 * each user table once per content key. `user` and `known` are parallel vectors that change
 * together under `mutex`, and entry i of `known` describes `user[i]`. `share` hands out one
 * `shared_ptr` per table whose deleter calls `release`, which erases both entries. `stored` makes
 * a table's patch text on first use and caches it.
 */
#include "modules/tables/WavetableLibrary.h"
#include "modules/tables/BuiltInTables.h"
#include "modules/tables/TableData.h"

#include <cmath>

namespace vond
{
WavetableLibrary::WavetableLibrary()
{
    // Names and tables are pushed in the same order, so `builtIn[i]` is named `names[i]`.
    for (int i = 0; i < builtInTables::libraryCount; ++i)
    {
        names.add (builtInTables::entries[i].name);
        builtIn.push_back (builtInTables::copy (i));
    }
}

const juce::StringArray& WavetableLibrary::builtInNames()
{
    // Built from the entries alone, so reading the names never constructs the library or copies a
    // table.
    static const juce::StringArray names = []
    {
        juce::StringArray list;
        for (int i = 0; i < builtInTables::libraryCount; ++i)
            list.add (builtInTables::entries[i].name);
        return list;
    }();
    return names;
}

WavetableLibrary& WavetableLibrary::get()
{
    // A function-local static: built once, on the first call, with initialisation that C++ makes
    // thread-safe.
    static WavetableLibrary library;
    return library;
}

Wavetable* WavetableLibrary::add (std::unique_ptr<Wavetable> table, const juce::String& samplesKey,
                                  const juce::String& samplesText)
{
    if (table == nullptr)
        return nullptr;

    // Keyed outside the lock: it touches every preview sample.
    table->key = contentKey (*table);

    // Declared before the lock, so it is destroyed after the lock is released; a duplicate table
    // is never freed while `mutex` is held.
    std::unique_ptr<Wavetable> dropped;   // a table known already, freed once the lock is let go
    const juce::ScopedLock hold (mutex);
    int index = indexOf (table->key);
    if (index < 0)
    {
        const bool fromSamples = samplesKey.isNotEmpty();
        // `samplesKeys` starts empty. `stored` takes the samples' key and text when given;
        // otherwise it takes the content key with empty data, which `stored()` fills in later.
        known.push_back ({ {}, { fromSamples ? samplesKey : table->key, fromSamples ? samplesText : juce::String() }, {} });
        user.push_back (std::move (table));
        index = (int) user.size() - 1;
    }
    else
    {
        dropped = std::move (table);
    }

    // This also runs when the table was a duplicate, so a later `find` by these samples' key
    // reaches the table that was kept.
    if (samplesKey.isNotEmpty() && indexOf (samplesKey) < 0)
        known[(size_t) index].samplesKeys.add (samplesKey);
    return user[(size_t) index].get();
}

Wavetable* WavetableLibrary::find (const juce::String& key)
{
    const juce::ScopedLock hold (mutex);
    const int index = indexOf (key);
    return index >= 0 ? user[(size_t) index].get() : nullptr;
}

std::shared_ptr<const Wavetable> WavetableLibrary::share (Wavetable* table)
{
    const juce::ScopedLock hold (mutex);
    const int index = indexOf (table);
    if (index < 0)
        return nullptr;

    auto& holders = known[(size_t) index].holders;
    // While any holder lives, every caller gets the same control block, so exactly one count
    // decides when the table goes.
    if (auto held = holders.lock())
        return held;

    std::shared_ptr<const Wavetable> held (table, [library = std::weak_ptr<WavetableLibrary*> (self)] (const Wavetable* t)
    {
        // Once the library is destroyed, `self` is gone and `lock` fails, so the deleter does
        // nothing.
        if (const auto alive = library.lock())
            (*alive)->release (t);
    });
    holders = held;
    return held;
}

void WavetableLibrary::release (const Wavetable* table)
{
    std::unique_ptr<Wavetable> freed;   // freed once the lock is let go
    const juce::ScopedLock hold (mutex);
    const int index = indexOf (table);

    // Shared again (a new holding) since the last holder of the old one let go: it stays.
    if (index < 0 || ! known[(size_t) index].holders.expired())
        return;

    // Moved out so the table is destroyed after the lock is released; `freed` is declared first
    // for that reason.
    freed = std::move (user[(size_t) index]);
    user.erase (user.begin() + index);
    known.erase (known.begin() + index);
}

WavetableLibrary::Stored WavetableLibrary::stored (const Wavetable& table)
{
    const juce::ScopedLock hold (mutex);
    const int index = indexOf (&table);
    if (index < 0)
        return {};

    auto& stored = known[(size_t) index].stored;
    // Empty data means the text was never made. It is encoded once and then shared by every later
    // save.
    if (stored.data.isEmpty())
        stored.data = tableData::encode (previewSamples (table));
    return stored;
}

int WavetableLibrary::indexOf (const Wavetable* table) const
{
    for (size_t i = 0; i < user.size(); ++i)
        if (user[i].get() == table)
            return (int) i;
    return -1;
}

int WavetableLibrary::indexOf (const juce::String& key) const
{
    for (size_t i = 0; i < user.size(); ++i)
        if (user[i]->key == key || known[i].samplesKeys.contains (key))
            return (int) i;
    return -1;
}

std::vector<int16_t> previewSamples (const Wavetable& table)
{
    std::vector<int16_t> samples (table.preview.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // nearbyint rounds ties to even in the default rounding mode; NaN counts as silence.
        const float scaled = std::nearbyint (table.preview[i] * 32767.0f);
        // NaN never equals itself. The clamp keeps -32768 out, so e.g. -1.5 gives -32767.
        samples[i] = scaled == scaled ? (int16_t) std::clamp (scaled, -32767.0f, 32767.0f) : (int16_t) 0;
    }
    return samples;
}

juce::String contentKey (const Wavetable& table)
{
    return contentKey (previewSamples (table));
}

juce::String contentKey (const std::vector<int16_t>& samples)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    // The constants are FNV-1a's 64-bit offset basis and prime.
    const auto mix = [&hash] (uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
    for (const int16_t s : samples)
    {
        const auto bits = (uint16_t) s;
        // The low byte goes first, so the key is the same on any byte order.
        mix ((uint8_t) (bits & 0xff));
        mix ((uint8_t) (bits >> 8));
    }

    juce::String hex;
    // A do-while, so a zero hash still yields "0"; no leading zeros are written.
    do
    {
        hex = juce::String::charToString ("0123456789abcdef"[hash & 15]) + hex;
        hash >>= 4;
    } while (hash != 0);

    // Two bytes per sample: one frame's 2048 preview samples give "-4096".
    return hex + "-" + juce::String ((juce::int64) samples.size() * 2);
}
} // namespace vond
