#pragma once
// The voices of a polyphonic module whose inputs all decide how many voices it runs.

#include "engine/Module.h"

#include <algorithm>

namespace vond
{
// The channel count of the widest input (0 when nothing is patched, at most 16). Every output
// then carries that many channels, and at least one: an unpatched module still plays a voice.
inline int takeVoicesFromInputs (Module& module)
{
    int channels = 0;
    for (const auto& in : module.inputs)
        channels = std::max (channels, (int) in.channels);
    channels = std::min (channels, maxChannels);
    for (auto& out : module.outputs)
        out.channels = std::max (channels, 1);
    return channels;
}

// Voice culling: with two or more voices (`channels` from takeVoicesFromInputs) and culling on,
// a voice whose bit is clear is skipped. Its samples of this sub-block are then 0 on every
// output, and the caller leaves its state as it stands.
inline bool culledVoice (Module& module, const ProcessContext& ctx, int channels, int voice)
{
    if (channels < 2 || ! ctx.voiceCulling || (ctx.activeVoices & (1u << voice)) != 0)
        return false;
    for (auto& out : module.outputs)
        std::fill (out.data[voice], out.data[voice] + ctx.numSamples, 0.0f);
    return true;
}
} // namespace vond
