#include "engine/Rack.h"
#include "engine/Registry.h"
#include "modules/tables/BuiltInTables.h"
#include "modules/tables/TableRecipes.h"
#include "modules/tables/WavetableLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vond
{
namespace
{
// Entry `index` as the program has it: the library's table, or the oscillators' ramp or triangle.
const Wavetable& tableOfEntry (int index)
{
    if (index == builtInTables::ramp)
        return bandlimited::ramp();
    if (index == builtInTables::triangle)
        return bandlimited::triangle();
    return *WavetableLibrary::get().builtIn[(size_t) index];
}

double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i]));
    return worst;
}

TEST (BuiltInTablesTest, CompiledInTablesAreWhatTheirRecipesComputeNow)
{
    ASSERT_NE (builtInTables::data(), nullptr) << "the linked-in data is not as long as the entries say";
    for (int i = 0; i < builtInTables::count; ++i)
    {
        const auto& made = tableOfEntry (i);
        const auto computed = computeBuiltInTable (i);
        EXPECT_EQ (made.name, computed->name);
        EXPECT_EQ (made.frames, computed->frames) << made.name;
        EXPECT_EQ (made.mipOffset, computed->mipOffset) << made.name;
        EXPECT_TRUE (made.key.isEmpty()) << made.name;
        EXPECT_LE (largestDifference (made.data, computed->data), 1e-6) << made.name;
        EXPECT_LE (largestDifference (made.preview, computed->preview), 1e-6) << made.name;
        EXPECT_EQ (&tableOfEntry (i), &made) << made.name << " is made once";
    }
}

TEST (BuiltInTablesTest, TablesSoundAsEarlierBuildsMadeThem)
{
    // Taken from the tables as the program computed them when it started: the energy of all
    // levels and three samples: level 0 of the last frame, level 4 of the middle frame, level 10
    // of frame 0.
    struct Case { const char* name; double energy; float samples[3]; };
    const Case cases[] {
        { "BASIC", 193369.161, { 0.848746359f, 0.273102999f, 0.848190665f } },
        { "PWM", 92648.4417, { -0.0283426922f, -0.250724167f, 0.601143122f } },
        { "HARMONICS", 12706.7388, { 0.079893522f, 0.0335335471f, 0.166445494f } },
        { "VOCAL", 65976.1611, { -0.156221598f, -0.431104571f, 0.0166992005f } },
        { "SYNC", 88956.1899, { -0.426241815f, 0.0994939432f, 0.441057622f } },
        { "FM", 312008.927, { -0.990219712f, -0.509574831f, 0.999999702f } },
        { "RESO", 38942.2121, { 0.101446524f, 0.0483891331f, 0.548419833f } },
        { "SPECTRAL", 14756.3421, { 0.205234915f, 0.083250016f, 0.111562826f } },
        { "ramp", 3077.03019, { -0.397684872f, -0.216970712f, -0.636619747f } },
        { "triangle", 3154.63729, { -0.205078065f, -0.56249404f, 0.0f } },
    };
    ASSERT_EQ ((int) std::size (cases), builtInTables::count);
    for (int i = 0; i < builtInTables::count; ++i)
    {
        const auto& c = cases[i];
        const auto& table = tableOfEntry (i);
        ASSERT_EQ (table.name, c.name);
        const auto frames = (size_t) table.frames;
        const auto& levels = table.data;

        double energy = 0.0;
        for (const float x : levels)
            energy += (double) x * x;
        EXPECT_NEAR (energy, c.energy, c.energy * 1e-6) << c.name;

        const size_t at[] { (frames - 1) * 4096 + 1234, table.mipOffset[4] + frames / 2 * 256 + 100, table.mipOffset[10] + 64 };
        for (int s = 0; s < 3; ++s)
            EXPECT_NEAR (levels[at[s]], c.samples[s], 1e-6) << c.name << ", sample " << s;
    }
}

// Run in a process of its own, where no table exists yet; reports what went wrong on stderr.
void checkWhatIsMadeWhen()
{
    bool ok = true;
    const auto expect = [&ok] (bool holds, const char* what)
    {
        if (! holds)
            std::fprintf (stderr, "%s\n", what);
        ok = ok && holds;
    };
    // Whether every entry from first to last - 1 has been copied `times` times.
    const auto copied = [] (int first, int last, int times)
    {
        for (int i = first; i < last; ++i)
            if (builtInTables::copies (i) != times)
                return false;
        return true;
    };
    const int library = builtInTables::libraryCount;

    specList();
    expect (copied (0, builtInTables::count, 0), "the module list made a table");

    {
        Rack rack;
        rack.loadBasicPatch();
        expect (copied (0, library, 0), "the basic patch made a library table");
        expect (copied (library, builtInTables::count, 1), "the basic patch's VCO has no ramp or triangle");
    }

    // WAVETABLEs made on several threads at once (a render tool beside the app, tests side by
    // side) make the library once, with all eight tables, and every thread finds the same ones.
    std::array<std::vector<const Wavetable*>, 4> seen;
    std::vector<std::thread> threads;
    for (auto& tables : seen)
        threads.emplace_back ([&tables]
        {
            createModule (ModuleType::wavetable);
            for (const auto& table : WavetableLibrary::get().builtIn)
                tables.push_back (table.get());
        });
    for (auto& t : threads)
        t.join();
    expect (copied (0, library, 1), "WAVETABLEs made a library table other than once");
    for (const auto& tables : seen)
        expect (tables == seen[0] && tables.size() == (size_t) library, "threads found different tables");
    std::exit (ok ? 0 : 1);
}

TEST (BuiltInTablesTest, TablesAreMadeOnlyWhenAModuleNeedsThem)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");   // a fresh process: this one may hold every table
    EXPECT_EXIT (checkWhatIsMadeWhen(), testing::ExitedWithCode (0), "");
}
} // namespace
} // namespace vond
