#pragma once
// Voices in SIMD lanes: the layout and the target-independent half of the shared SIMD layer.
//
// Polyphonic kernels compute several voices at once, one voice per lane of a vector, with
// Highway (hwy) choosing the widest instruction set the processor has when the program runs
// (AVX-512: 16 voices per vector, AVX2: 8, SSE4: 4; scalar code elsewhere). The per-target half
// is engine/dsp/Lanes-inl.h; a kernel file re-includes itself once per target through
// <hwy/foreach_target.h> and exports a plain function the module calls (see the README,
// "Writing a module").
//
// Data in lanes is held as frames: frame i of a block holds sample i of voices 0..15, so that
// one aligned load reads that sample of a whole group of voices. Ports hold rows (one per
// voice); a kernel's caller turns the rows it needs into frames and back.

#include "engine/Module.h"

#include <algorithm>
#include <cstdint>

namespace vond::lanes
{
// Samples of up to 16 voices in frames: at[i][v] is sample i of voice v.
template <int Length>
struct alignas (64) Frames
{
    float at[Length][maxChannels];
};

// Frames 0..n-1 of voices 0..voices-1 from rows (rows[v][i]); other voices are left as they are.
inline void rowsToFrames (const float* const* rows, int voices, int n, float (*frames)[maxChannels])
{
    for (int v = 0; v < voices; ++v)
    {
        const float* row = rows[v];
        for (int i = 0; i < n; ++i)
            frames[i][v] = row[i];
    }
}

// Rows of voices 0..voices-1, samples 0..n-1, from frames.
inline void framesToRows (const float (*frames)[maxChannels], int voices, int n, float* const* rows)
{
    for (int v = 0; v < voices; ++v)
    {
        float* row = rows[v];
        for (int i = 0; i < n; ++i)
            row[i] = frames[i][v];
    }
}

// y[i] = 2^x[i], the float nearest the exact value (as std::exp2 gives it), for i < count.
// Whole vectors are read and written: both arrays hold count rounded up to 16 values.
void exp2Block (const float* x, float* y, int count);

// Voices per vector on the processor the program runs on (1 when it runs the scalar code), and
// the name of the instruction set chosen ("AVX3" for AVX-512, "AVX2", "SSE4", "SCALAR").
int width();
const char* targetName();

// The voices 0..count-1 whose bit is set in mask, as a mask of those voices alone.
inline uint32_t voicesBelow (int count, uint32_t mask = ~0u)
{
    return count >= 32 ? mask : mask & ((1u << std::max (count, 0)) - 1u);
}
} // namespace vond::lanes
