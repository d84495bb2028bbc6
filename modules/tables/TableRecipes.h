#pragma once
// How the compiled-in tables (BuiltInTables.h) are computed: the build runs these once
// (tools/tablegen) and links the result in; the program itself never needs to. The recipes'
// helper timeDomain is declared with the library (WavetableLibrary.h).

#include "modules/tables/Wavetable.h"
#include "modules/tables/WavetableLibrary.h"

#include <memory>

namespace vond
{
// Entry `index` of builtInTables::entries computed from its recipe: named and framed as the
// entry says, the library's tables normalised, the one-frame tables not.
std::unique_ptr<Wavetable> computeBuiltInTable (int index);
} // namespace vond
