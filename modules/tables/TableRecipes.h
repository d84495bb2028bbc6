#pragma once
// How the compiled-in tables (BuiltInTables.h) are computed: the build runs these once
// (tools/tablegen) and links the result in; the program itself never needs to.

#include "modules/tables/Wavetable.h"

#include <functional>
#include <memory>
#include <vector>

namespace vond
{
// Entry `index` of builtInTables::entries computed from its recipe: named and framed as the
// entry says, the library's tables normalised, the one-frame tables not.
std::unique_ptr<Wavetable> computeBuiltInTable (int index);

// `frames` frames of 2048 samples: sample i of frame n is f (i / 2048, n / (frames - 1)), that is
// f (phase, position); a single frame has position 0. The recipes of the tables built from
// time-domain frames (SYNC, FM) use it.
std::vector<std::vector<float>> timeDomain (int frames, const std::function<float (float, float)>& f);
} // namespace vond
