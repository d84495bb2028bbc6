#pragma once
// What the lane reference tests share: a module and a slow per-voice reference run side by side,
// block by block, on the same input rows, and every output sample of every voice is compared.

#include "engine/Module.h"
#include "support/ModuleRun.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vond::test
{
// A cable's rows as the reference holds them, one per channel.
using Rows = std::vector<std::vector<float>>;

// Sample i of voice v on a cable: nothing patched gives 0, one channel reaches every voice, more
// give each voice its own (0 above the cable's channels).
inline float readRow (const Rows& input, int v, int i)
{
    if (input.empty())
        return 0.0f;
    if (input.size() == 1)
        return input[0][(size_t) i];
    return v < (int) input.size() ? input[(size_t) v][(size_t) i] : 0.0f;
}

// The reference's rows for the block from sample `start`: channels[k] rows of sources[k].
template <size_t Inputs>
void fillRows (std::array<Rows, Inputs>& in, const int (&channels)[Inputs], const Source* const (&sources)[Inputs], size_t start)
{
    for (size_t k = 0; k < Inputs; ++k)
    {
        in[k].assign ((size_t) channels[k], std::vector<float> (maxBlock));
        for (int ch = 0; ch < channels[k]; ++ch)
            for (int i = 0; i < maxBlock; ++i)
                in[k][(size_t) ch][(size_t) i] = (*sources[k]) (ch, start + (size_t) i);
    }
}

// One block's outputs of the reference, per output, voice and sample.
template <size_t Outputs>
using ReferenceBlock = std::array<std::array<std::array<float, maxBlock>, maxChannels>, Outputs>;

// Compares the module's outputs ids[w] of voices 0..voices-1 over the block from `start` with the
// reference's; appends the module's samples to moduleOut[w * voices + v]. Returns the largest
// difference in volts, `worst` included.
template <size_t Outputs>
double compareBlock (const ModuleRun& run, const char* const (&ids)[Outputs], int voices, size_t start,
                     const ReferenceBlock<Outputs>& out, std::vector<std::vector<float>>& moduleOut, double worst)
{
    for (size_t w = 0; w < Outputs; ++w)
        for (int v = 0; v < voices; ++v)
            for (int i = 0; i < maxBlock; ++i)
            {
                const float got = run.out (ids[w], v)[start + (size_t) i];
                moduleOut[w * (size_t) voices + (size_t) v].push_back (got);
                worst = std::max (worst, (double) std::abs (got - out[w][(size_t) v][(size_t) i]));
            }
    return worst;
}
} // namespace vond::test
