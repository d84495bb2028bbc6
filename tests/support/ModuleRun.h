#pragma once
// Drives one module the way the engine does: whole signals cut into sub-blocks on its inputs,
// every sub-block's output rows collected back into whole signals.

#include "engine/Module.h"
#include "support/Signal.h"

#include <vector>

namespace vond::test
{
// One patched input: one signal per cable channel (all of the same length).
struct Feed
{
    int input = 0;
    std::vector<Signal> channels;
};

// What a run produced: per output port, per channel, one signal. A channel the port did not
// carry in some sub-block reads 0 there.
struct Recording
{
    std::vector<std::vector<Signal>> outputs;   // a channel never carried stays empty
    std::vector<int> channels;                  // per port, the channel count of the last sub-block
    Signal silence;

    const Signal& at (int port, int channel = 0) const
    {
        const auto& row = outputs[(size_t) port][(size_t) channel];
        return row.empty() ? silence : row;
    }
};

// Runs `length` samples in sub-blocks of `block` samples. Inputs not named by a feed keep
// whatever they carried before (a fresh module's are unpatched). `context` supplies the
// sample rate, culling flag and voice mask; its numSamples is set per sub-block.
Recording run (Module& module, size_t length, const std::vector<Feed>& feeds = {},
               ProcessContext context = {}, int block = maxBlock);

// The index of the parameter with that id (fails the test when there is none, and gives 0).
int paramIndex (const Module& module, const char* id);

// Sets the parameter with that id (fails the test when there is none).
void setParam (Module& module, const char* id, float value);

// A signal of `length` samples at `value`.
Signal constant (size_t length, float value);

// `parts` one after the other.
Signal concat (const std::vector<Signal>& parts);
} // namespace vond::test
