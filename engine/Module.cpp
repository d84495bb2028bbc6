/*
 * Holds the shared seed counter, a block of silence and a module's construction and parameter
 * access. Each parameter lives in its own atomic, starting at its default and always stored as its
 * range's legal value. Each output starts with one channel.
 */
#include "engine/Module.h"

#include <chrono>
#include <cmath>

namespace vond
{
namespace
{
uint64_t wallClockMilliseconds()
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds> (system_clock::now().time_since_epoch()).count();
    // Example: 1,234,567,890 µs gives 1234 s × 1000 + 567 = 1,234,567 ms.
    return (uint64_t) (us / 1000000) * 1000u + (uint64_t) (us % 1000000) / 1000u;
}
} // namespace

std::atomic<uint64_t> seedCounter { wallClockMilliseconds() };

uint64_t takeSeed()
{
    // Each call hands out the counter and moves it on by 7919, so setting seedCounter first makes
    // the seeds of later calls repeat.
    return seedCounter.fetch_add (7919);
}

const float* silentBuffer()
{
    static const float zeros[maxBlock] {};
    return zeros;
}

Module::Module (const ModuleSpec& s)
    : spec (s),
      macroForParam (s.params.size(), -1),
      inputs (s.inputs.size()),
      outputs (s.outputs.size()),
      paramValues (new std::atomic<float>[s.params.size()]),
      outputChannels (new std::atomic<int32_t>[s.outputs.size()])
{
    for (size_t i = 0; i < s.outputs.size(); ++i)
    {
        outputs[i].channels = 1;
        outputChannels[i].store (1);
    }
    for (size_t i = 0; i < s.params.size(); ++i)
        paramValues[i].store (s.params[i].defaultValue);
    for (auto& d : displayValues)
        d.store (0.0f);
}

void Module::setParam (int index, float value)
{
    const auto& p = spec.params[(size_t) index];
    // A NaN falls back to the default before snapping.
    if (std::isnan (value))
        value = p.defaultValue;
    paramValues[(size_t) index].store (p.range.snapToLegalValue (value), std::memory_order_relaxed);
}

float Module::getParamNormalised (int index) const
{
    return spec.params[(size_t) index].range.convertTo0to1 (param (index));
}

void Module::setParamNormalised (int index, float normalised)
{
    const auto& range = spec.params[(size_t) index].range;
    // Clamped first, so normalised values outside 0..1 land on the range's ends.
    setParam (index, range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}
} // namespace vond
