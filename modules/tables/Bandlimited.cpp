/*
 * Gives out the two shared one-frame tables: each accessor copies its entry out of the built-in
 * data once, into a static that later calls reuse.
 */
#include "modules/tables/Bandlimited.h"
#include "modules/tables/BuiltInTables.h"

namespace vond::bandlimited
{
const Wavetable& ramp()
{
    static const std::unique_ptr<Wavetable> table = builtInTables::copy (builtInTables::ramp);
    return *table;
}

const Wavetable& triangle()
{
    static const std::unique_ptr<Wavetable> table = builtInTables::copy (builtInTables::triangle);
    return *table;
}
} // namespace vond::bandlimited
