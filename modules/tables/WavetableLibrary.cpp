#include "modules/tables/WavetableLibrary.h"
#include "modules/tables/BuiltInTables.h"

#include <cmath>

namespace vond
{
WavetableLibrary::WavetableLibrary()
{
    for (int i = 0; i < builtInTables::libraryCount; ++i)
    {
        names.add (builtInTables::entries[i].name);
        builtIn.push_back (builtInTables::copy (i));
    }
}

const juce::StringArray& WavetableLibrary::builtInNames()
{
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
    static WavetableLibrary library;
    return library;
}

Wavetable* WavetableLibrary::add (std::unique_ptr<Wavetable> table)
{
    if (table == nullptr)
        return nullptr;

    // Keyed outside the lock: it touches every preview sample.
    table->key = contentKey (*table);

    const juce::ScopedLock hold (mutex);
    for (const auto& existing : user)
        if (existing->key == table->key)
            return existing.get();
    user.push_back (std::move (table));
    return user.back().get();
}

Wavetable* WavetableLibrary::find (const juce::String& key)
{
    const juce::ScopedLock hold (mutex);
    for (const auto& existing : user)
        if (existing->key == key)
            return existing.get();
    return nullptr;
}

std::vector<int16_t> previewSamples (const Wavetable& table)
{
    std::vector<int16_t> samples (table.preview.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // nearbyint rounds ties to even in the default rounding mode; NaN counts as silence.
        const float scaled = std::nearbyint (table.preview[i] * 32767.0f);
        samples[i] = scaled == scaled ? (int16_t) std::clamp (scaled, -32767.0f, 32767.0f) : (int16_t) 0;
    }
    return samples;
}

juce::String contentKey (const Wavetable& table)
{
    const auto samples = previewSamples (table);
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash] (uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
    for (const int16_t s : samples)
    {
        const auto bits = (uint16_t) s;
        mix ((uint8_t) (bits & 0xff));
        mix ((uint8_t) (bits >> 8));
    }

    juce::String hex;
    do
    {
        hex = juce::String::charToString ("0123456789abcdef"[hash & 15]) + hex;
        hash >>= 4;
    } while (hash != 0);

    return hex + "-" + juce::String ((juce::int64) samples.size() * 2);
}
} // namespace vond
