#pragma once
// Voices in SIMD lanes: the layout and the target-independent half of the shared SIMD layer.
//
// Polyphonic kernels compute several voices at once, one voice per lane of a vector, with
// Highway's (hwy) vector types, compiled once per instruction set; the layer picks the widest
// set the processor has when the program runs (AVX-512: 16 voices per vector, AVX2: 8, SSE4: 4;
// scalar code elsewhere). The per-target half is engine/dsp/Lanes-inl.h; a kernel file
// re-includes itself once per target through <hwy/foreach_target.h> and exports a plain
// function the module calls (see the README, "Writing a module").
//
// Data in lanes is held as frames: frame i of a block holds sample i of voices 0..15, so that
// one aligned load reads that sample of a whole group of voices. Ports hold rows (one per
// voice); a kernel's caller turns the rows it needs into frames and back.

#include "engine/Module.h"

#include <hwy/detect_targets.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// The instruction sets kernels are compiled for, in rising order; `baseline` is what the whole
// program is compiled for (the scalar code on plain x86-64).
enum Target : int { baseline, sse4, avx2, avx3, targetCount };

// The instruction set every kernel call runs: the best that both the processor and the build
// have, chosen once, unless a test has forced one.
Target target();
const char* targetName (Target t);

// The instruction sets this processor can run and the build carries, baseline first.
std::vector<Target> availableTargets();

// Tests: run every kernel on `t` (one of availableTargets()) until releaseTarget().
void forceTarget (Target t);
void releaseTarget();

// One kernel compiled for every instruction set (VOND_LANES_EXPORT): the one for target().
template <typename Function>
struct Kernels
{
    Function forTarget[targetCount];

    Function chosen() const
    {
        const Function f = forTarget[target()];
        return f != nullptr ? f : forTarget[baseline];
    }
};

// y[i] = 2^x[i], the float nearest the exact value (as std::exp2 gives it), for i < count.
// Whole vectors are read and written: both arrays hold count rounded up to 16 values.
void exp2Block (const float* x, float* y, int count);

// y[i] = base^x[i] for a positive base, the float nearest the exact value; arrays as exp2Block.
void powBlock (float base, const float* x, float* y, int count);

// Voices per vector of the instruction set chosen (1 when it runs the scalar code).
int width();

// The voices 0..count-1 whose bit is set in mask, as a mask of those voices alone.
inline uint32_t voicesBelow (int count, uint32_t mask = ~0u)
{
    return count >= 32 ? mask : mask & ((1u << std::max (count, 0)) - 1u);
}
} // namespace vond::lanes

// In a kernel file's HWY_ONCE part: the table of `name` (a function in vond::HWY_NAMESPACE) for
// every instruction set, and the call of the one chosen. Kernels are dispatched by the layer
// itself, so the program needs nothing of Highway but its headers.
#if HWY_TARGETS & HWY_SSE4
#define VOND_LANES_SSE4(name) &N_SSE4::name
#else
#define VOND_LANES_SSE4(name) nullptr
#endif
#if HWY_TARGETS & HWY_AVX2
#define VOND_LANES_AVX2(name) &N_AVX2::name
#else
#define VOND_LANES_AVX2(name) nullptr
#endif
#if HWY_TARGETS & HWY_AVX3
#define VOND_LANES_AVX3(name) &N_AVX3::name
#else
#define VOND_LANES_AVX3(name) nullptr
#endif

#define VOND_LANES_EXPORT(name)                                                                        \
    const ::vond::lanes::Kernels<decltype (&HWY_STATIC_DISPATCH (name))> name##Kernels                 \
    {                                                                                                  \
        { &HWY_STATIC_DISPATCH (name), VOND_LANES_SSE4 (name), VOND_LANES_AVX2 (name), VOND_LANES_AVX3 (name) } \
    }
#define VOND_LANES_DISPATCH(name) (name##Kernels.chosen())
