/*
 * Tests for where modules go in a Rack: drop plans, nearest free spots and resizing. planDrop only
 * computes a list of moves; applyMoves then applies that list all at once or refuses it.
 * addModuleAnywhere and setRackSize both search for the cheapest free spot. Each test builds a
 * fresh Rack and reads its placements through spots and ids, which keep list order. Checks on
 * revision, pending and editDepth show whether an edit was recorded and whether the graph was
 * published.
 */
#include "engine/Rack.h"
#include "engine/Registry.h"
#include "tests/support/RackBuilders.h"

#include <gtest/gtest.h>

#include <limits>

namespace vond
{
namespace
{
using test::fakeSpec;
using test::placeFake;

// A position given as row and left edge in HP. operator== and the printer below let gtest compare
// and print whole vectors of them.
struct Spot
{
    int row, hp;
    bool operator== (const Spot& o) const { return row == o.row && hp == o.hp; }
};

std::ostream& operator<< (std::ostream& os, const Spot& s)
{
    return os << "(" << s.row << ", " << s.hp << ")";
}

// Keeps placement list order, so tests can see where re-placed modules end up in the list, not
// just where they sit.
std::vector<Spot> spots (const Rack& rack)
{
    std::vector<Spot> result;
    for (const auto& p : rack.placements)
        result.push_back ({ p.row, p.hp });
    return result;
}

std::vector<int> ids (const Rack& rack)
{
    std::vector<int> result;
    for (const auto& p : rack.placements)
        result.push_back (p.module->id);
    return result;
}

// Every 8 HP spot of a row from 0, `count` of them.
void fillRow (Rack& rack, int row, int count)
{
    // A fatal assertion here returns only from this helper. Ten 8 HP modules leave 4 HP of an 84
    // HP row, too little for another one.
    for (int i = 0; i < count; ++i)
        ASSERT_NE (rack.addModule (ModuleType::output, row, i * 8), 0);
}

// The expected plans fit sorting by centre and then packing. In the first case, centres 4, 8 and
// 12 put the dragged module between modules 0 and 1. Module 0 ends at 8, so the dragged one lands
// at 8 and pushes module 1 to 16. Module 2 at 30 is not touched and is left out of the plan. In
// the overflow case, module 1 would end at 92, so the row is pulled back and ends at 84.
TEST (RackDropPlan, PlansFollowTheDropRules)
{
    // The target row is row 0 of an 84 HP rack. Its modules get ids 1..n in list order; a
    // dragged module from another row (dragged = -1) sits in row 1 and gets id n + 1.
    struct Module { int hp, width; };
    struct Case
    {
        const char* name;
        std::vector<Module> row0;
        int dragged;        // index into row0, or -1
        int draggedWidth;   // for dragged = -1
        int hp;             // wanted left edge
        // Holds the dragged module plus only the modules whose spot changes. A drop on its own
        // spot still yields one move.
        std::vector<std::pair<int, int>> plan;   // (index or -1, new hp)
    };
    const std::vector<Module> tenInARow { { 0, 8 }, { 8, 8 }, { 16, 8 }, { 24, 8 }, { 32, 8 },
                                          { 40, 8 }, { 48, 8 }, { 56, 8 }, { 64, 8 }, { 72, 8 } };
    // Nine modules leave exactly 12 HP free, so the 12 HP module in that case fills the row to 84.
    const std::vector<Module> nineInARow (tenInARow.begin(), tenInARow.end() - 1);
    const Case cases[] = {
        { "from another row, pushes the right-hand neighbours", { { 0, 8 }, { 8, 8 }, { 30, 8 } }, -1, 8, 4,
          { { -1, 8 }, { 1, 16 } } },
        { "overflow pulls the row back inside the rack", { { 68, 8 }, { 76, 8 } }, -1, 8, 70,
          { { -1, 68 }, { 0, 60 } } },
        { "row with too little free room", tenInARow, -1, 8, 40, {} },
        { "equal keys keep the dragged module first", nineInARow, -1, 12, 30,
          { { -1, 32 }, { 4, 44 }, { 5, 52 }, { 6, 60 }, { 7, 68 }, { 8, 76 } } },
        { "moving right within the row passes a neighbour", { { 0, 8 }, { 8, 8 }, { 16, 8 } }, 0, 0, 10,
          { { 0, 16 }, { 2, 24 } } },
        { "a small nudge right pushes the neighbour", { { 0, 8 }, { 8, 8 } }, 0, 0, 3, { { 0, 3 }, { 1, 11 } } },
        { "moving far right sorts it after the neighbour it reaches", { { 0, 8 }, { 8, 8 }, { 16, 8 } }, 0, 0, 13,
          { { 0, 24 } } },
        { "moving left within the row", { { 0, 8 }, { 8, 8 }, { 16, 8 } }, 2, 0, 6, { { 2, 8 }, { 1, 16 } } },
        { "moving left sorts it before the neighbour it reaches", { { 0, 8 }, { 8, 8 }, { 16, 8 } }, 2, 0, 3,
          { { 2, 3 }, { 0, 11 }, { 1, 19 } } },
        { "odd widths sort by their true centre", { { 10, 4 } }, -1, 5, 10, { { -1, 14 } } },
        { "dropped on its own spot", { { 0, 8 }, { 8, 8 }, { 16, 8 } }, 1, 0, 8, { { 1, 8 } } },
        { "clamped at the right end", {}, -1, 10, 200, { { -1, 74 } } },
        { "clamped at the left end", { { 20, 8 } }, -1, 8, -5, { { -1, 0 } } },
    };

    for (const auto& c : cases)
    {
        Rack rack;
        std::vector<int> idOf;
        for (const auto& m : c.row0)
            idOf.push_back (placeFake (rack, fakeSpec (m.width), 0, m.hp));
        // Placed at the left edge of row 1, away from the target row. Its id stays 0 when the drag
        // is within row 0, and resolve never asks for it then.
        const int fromOtherRow = c.dragged < 0 ? placeFake (rack, fakeSpec (c.draggedWidth), 1, 0) : 0;
        const auto resolve = [&] (int index) { return index < 0 ? fromOtherRow : idOf[(size_t) index]; };

        // planDrop must not count as an edit: the revision stays the same.
        const int revision = rack.revision.load();
        const auto plan = rack.planDrop (resolve (c.dragged), 0, c.hp);
        EXPECT_EQ (rack.revision.load(), revision) << c.name;

        ASSERT_EQ (plan.size(), c.plan.size()) << c.name;
        for (size_t i = 0; i < plan.size(); ++i)
        {
            EXPECT_EQ (plan[i].moduleId, resolve (c.plan[i].first)) << c.name << ", move " << i;
            EXPECT_EQ (plan[i].row, 0) << c.name << ", move " << i;
            EXPECT_EQ (plan[i].hp, c.plan[i].second) << c.name << ", move " << i;
        }
        // Nothing changed since planning, so the fresh plan must apply.
        if (! plan.empty())
            EXPECT_TRUE (rack.applyMoves (plan)) << c.name;
    }
}

// With the default four rows, row 4 and row -1 are out of range, an unknown id gives nothing, and
// the empty row 3 accepts a single move.
TEST (RackDropPlan, UnknownModuleOrRowGivesNoPlan)
{
    Rack rack;
    const int id = placeFake (rack, fakeSpec(), 0, 0);
    EXPECT_TRUE (rack.planDrop (id + 1, 0, 10).empty());
    EXPECT_TRUE (rack.planDrop (id, -1, 10).empty());
    EXPECT_TRUE (rack.planDrop (id, 4, 10).empty());
    EXPECT_EQ (rack.planDrop (id, 3, 10).size(), 1u);
}

TEST (RackDropPlan, StaleOrOutsidePlansAreRefusedAsAWhole)
{
    Rack rack;
    const int a = rack.addModule (ModuleType::output, 0, 0);
    const int b = rack.addModule (ModuleType::output, 1, 0);
    const auto plan = rack.planDrop (b, 0, 0);   // b to 0, a pushed to 8
    ASSERT_EQ (plan.size(), 2u);

    // The new module takes 12 to 20, so a pushed to 8 would overlap it. The whole plan must be
    // refused, including the move of b.
    ASSERT_NE (rack.addModule (ModuleType::output, 0, 12), 0);   // now a cannot go to 8
    const auto before = spots (rack);
    const int revision = rack.revision.load();
    EXPECT_FALSE (rack.applyMoves (plan));
    EXPECT_EQ (spots (rack), before);
    EXPECT_EQ (rack.revision.load(), revision);

    // In order: past the right edge (77 + 8 > 84), row 4, row -1, a negative hp, and two moves
    // that overlap each other by 1 HP.
    const std::vector<std::vector<Rack::Move>> outside {
        { { a, 0, 77 } }, { { a, 4, 0 } }, { { a, -1, 0 } }, { { a, 0, -1 } },
        { { a, 2, 30 }, { b, 2, 37 } },   // overlapping each other
    };
    for (const auto& moves : outside)
        EXPECT_FALSE (rack.applyMoves (moves)) << moves[0].row << "/" << moves[0].hp;
    EXPECT_EQ (spots (rack), before);
    // A refused apply must leave no edit open.
    EXPECT_EQ (rack.editDepth, 0);
}

// Moving a changes placements and revision at once. The published graph and its order stay until
// changed() publishes again; then b, now left of a, runs first.
TEST (RackDropPlan, AppliedMovesChangeTheProcessingOrderOnlyAtTheNextPublish)
{
    Rack rack;
    const int a = placeFake (rack, fakeSpec(), 0, 0);
    const int b = placeFake (rack, fakeSpec(), 0, 20);
    auto* graph = rack.pending.load();
    const int revision = rack.revision.load();

    ASSERT_TRUE (rack.applyMoves ({ { a, 0, 40 } }));
    EXPECT_EQ ((spots (rack)), (std::vector<Spot> { { 0, 40 }, { 0, 20 } }));
    EXPECT_EQ (rack.revision.load(), revision + 1);
    EXPECT_EQ (rack.pending.load(), graph);
    EXPECT_EQ (test::processingOrder (*graph), (std::vector<int> { a, b }));

    rack.changed();
    EXPECT_EQ (test::processingOrder (*rack.pending.load()), (std::vector<int> { b, a }));
}

TEST (RackNearestFree, CheapestFreeSpotWinsRowsCountAsAThousandHp)
{
    struct Case
    {
        const char* name;
        std::vector<Spot> taken;   // 8 HP modules
        Spot asked, chosen;
    };
    std::vector<Spot> row1Full;
    for (int h = 0; h < 80; h += 8)
        row1Full.push_back ({ 1, h });
    std::vector<Spot> row0Full = row1Full;
    for (auto& s : row0Full)
        s.row = 0;

    // Cost is the HP distance plus 1000 per row. In the first case, the free spot at 40 costs 30
    // and row 0 at hp 10 costs 1000. Out-of-range asks are clamped: row 100 becomes row 3, and hp
    // becomes 76, which is 84 minus 8.
    const Case cases[] = {
        { "same row further right beats another row", { { 1, 0 }, { 1, 8 }, { 1, 16 }, { 1, 24 }, { 1, 32 } },
          { 1, 10 }, { 1, 40 } },
        { "equal rows above and below: the upper wins", row1Full, { 1, 10 }, { 0, 10 } },
        { "equal distance left and right: the left wins", { { 0, 8 } }, { 0, 8 }, { 0, 0 } },
        { "full row sends it one row down", row0Full, { 0, 40 }, { 1, 40 } },
        { "far outside the rack", {}, { 100, std::numeric_limits<int>::max() }, { 3, 76 } },
        { "before the rack", {}, { -3, -50 }, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        Rack rack;
        for (const auto& s : c.taken)
            ASSERT_NE (rack.addModule (ModuleType::output, s.row, s.hp), 0) << c.name;

        // The new module is appended, so the last placement holds both the chosen spot and the
        // returned id.
        const int id = rack.addModuleAnywhere (ModuleType::output, c.asked.row, c.asked.hp);
        ASSERT_NE (id, 0) << c.name;
        EXPECT_EQ (spots (rack).back(), c.chosen) << c.name;
        EXPECT_EQ (rack.placements.back().module->id, id) << c.name;
    }
}

TEST (RackNearestFree, NoRoomGivesNothing)
{
    Rack full;
    for (int row = 0; row < 4; ++row)
        fillRow (full, row, 10);
    // A full rack and an unknown module type both give id 0.
    EXPECT_EQ (full.addModuleAnywhere (ModuleType::output, 0, 0), 0);
    EXPECT_EQ (full.addModuleAnywhere ("nonsense", 0, 0), 0);

    Rack narrow;
    ASSERT_TRUE (narrow.setRackSize (4, 7));   // an empty rack takes any size
    // A 7 HP wide row cannot hold an 8 HP module, and a rack with no rows has nowhere at all.
    EXPECT_EQ (narrow.addModuleAnywhere (ModuleType::output, 0, 0), 0);

    Rack none;
    ASSERT_TRUE (none.setRackSize (0, 84));
    EXPECT_EQ (none.addModuleAnywhere (ModuleType::output, 0, 0), 0);
    EXPECT_TRUE (none.placements.empty());
}

TEST (RackResize, ShrinkingReplacesTheOverflowNearItsOldSpot)
{
    Rack rack;
    const int m1 = rack.addModule (ModuleType::output, 0, 0);
    const int x = rack.addModule (ModuleType::output, 2, 10);
    const int m2 = rack.addModule (ModuleType::output, 1, 10);
    const int y = rack.addModule (ModuleType::output, 3, 12);
    const int m3 = rack.addModule (ModuleType::output, 0, 40);
    auto* graph = rack.pending.load();
    const int revision = rack.revision.load();

    ASSERT_TRUE (rack.setRackSize (2, 84));
    EXPECT_EQ (rack.rows, 2);
    // x: row 1 offers hp 2 and 18 at cost 8, the left one wins; y then finds hp 18 (cost 6).
    EXPECT_EQ (ids (rack), (std::vector<int> { m1, m2, m3, x, y }));
    // Modules that kept their spot keep their list order; the re-placed ones follow. The whole
    // resize counts as one revision, and no graph is published.
    EXPECT_EQ (spots (rack), (std::vector<Spot> { { 0, 0 }, { 1, 10 }, { 0, 40 }, { 1, 2 }, { 1, 18 } }));
    EXPECT_EQ (rack.revision.load(), revision + 1);
    EXPECT_EQ (rack.pending.load(), graph);
}

TEST (RackResize, NarrowingMovesWithinTheRowWhenThatIsCheapest)
{
    Rack rack;
    rack.addModule (ModuleType::output, 0, 30);
    rack.addModule (ModuleType::output, 0, 70);
    ASSERT_TRUE (rack.setRackSize (4, 40));
    // In 40 HP, the spot at 22 costs 48 in the same row, cheaper than any spot in another row.
    // Growing the rack afterwards moves nothing back.
    EXPECT_EQ (spots (rack), (std::vector<Spot> { { 0, 30 }, { 0, 22 } }));

    ASSERT_TRUE (rack.setRackSize (8, 200));
    EXPECT_EQ (spots (rack), (std::vector<Spot> { { 0, 30 }, { 0, 22 } }));
    EXPECT_EQ (rack.rows, 8);
    EXPECT_EQ (rack.width, 200);
}

TEST (RackResize, FailureRestoresSizeAndPlacementsExactly)
{
    struct Case { int rows, width; };
    // Each size fails. With one row, rows 0 to 3 hold twelve modules and row 0 alone holds at most
    // ten. Zero or negative rows hold none. 7 HP fits no module. Two rows of 30 HP hold six.
    const Case cases[] = { { 1, 84 }, { 0, 84 }, { -2, 84 }, { 4, 7 }, { 2, 30 } };
    for (const auto& c : cases)
    {
        Rack rack;
        // Added before the row 0 modules, so the placement list is not in row order. A restore
        // that re-sorted it would change ids.
        rack.addModule (ModuleType::output, 1, 5);
        fillRow (rack, 0, 10);
        rack.addModule (ModuleType::output, 3, 60);
        const auto before = spots (rack);
        const auto beforeIds = ids (rack);
        const int revision = rack.revision.load();

        EXPECT_FALSE (rack.setRackSize (c.rows, c.width)) << c.rows << " x " << c.width;
        EXPECT_EQ (rack.rows, 4);
        EXPECT_EQ (rack.width, 84);
        EXPECT_EQ (spots (rack), before);
        EXPECT_EQ (ids (rack), beforeIds);
        EXPECT_EQ (rack.revision.load(), revision);
        EXPECT_EQ (rack.editDepth, 0);
    }
}
} // namespace
} // namespace vond
