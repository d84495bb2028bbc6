// Where modules go: the nearest free position (adding at a taken spot, re-placing what a
// smaller rack no longer holds), drop plans for dragged modules, and applying such a plan.

#include "engine/Rack.h"

#include <algorithm>
#include <cstdlib>

namespace vond
{
namespace
{
int widthOf (const Placement& p)
{
    return p.module->spec.widthHp;
}

// One module of the target row while a drop is planned.
struct DropItem
{
    int32_t id;
    int width;
    int leftEdge;
    float key;   // sort key: roughly the module's centre
    int position = 0;
};
} // namespace

bool Rack::nearestFree (int row, int hp, int w, int& foundRow, int& foundHp) const
{
    if (rows < 1 || width < w)
        return false;

    // A row counts as 1000 HP; only a strictly cheaper position replaces the best so far, so
    // among equal costs the upper row, then the left-most edge wins.
    bool found = false;
    int64_t bestCost = 0;
    for (int r = 0; r < rows; ++r)
    {
        for (int h = 0; h <= width - w; ++h)
        {
            if (! isFree (r, h, w))
                continue;

            const int64_t cost = std::llabs ((int64_t) hp - h) + 1000 * std::llabs ((int64_t) row - r);
            if (! found || cost < bestCost)
            {
                found = true;
                bestCost = cost;
                foundRow = r;
                foundHp = h;
            }
        }
    }
    return found;
}

bool Rack::setRackSize (int newRows, int newWidth)
{
    ScopedEdit edit (*this);

    const int oldRows = rows;
    const int oldWidth = width;
    const auto oldPlacements = placements;

    rows = newRows;
    width = newWidth;

    std::vector<Placement> takenOut;
    std::vector<Placement> kept;
    for (const auto& p : placements)
    {
        if (p.row >= newRows || p.hp > newWidth - widthOf (p))
            takenOut.push_back (p);
        else
            kept.push_back (p);
    }
    placements = std::move (kept);

    // Re-place in placement order, each one seeing those re-placed before it.
    for (auto& p : takenOut)
    {
        const int r0 = std::min (newRows - 1, p.row);
        int r = 0, h = 0;
        if (! nearestFree (r0, p.hp, widthOf (p), r, h))
        {
            rows = oldRows;
            width = oldWidth;
            placements = oldPlacements;
            return false;
        }
        p.row = r;
        p.hp = h;
        placements.push_back (p);
    }

    ++revision;
    return true;
}

std::vector<Rack::Move> Rack::planDrop (int moduleId, int row, int hp) const
{
    const juce::ScopedLock hold (lock);

    const Placement* dragged = findPlacement (moduleId);
    if (dragged == nullptr || row < 0 || row >= rows)
        return {};

    const int w = widthOf (*dragged);
    const int h = std::clamp (hp, 0, std::max (0, width - w));

    // The dragged module sorts just before or after its neighbours depending on which way it
    // moved within its own row; from another row it sorts by its centre like everyone else.
    float bias = (float) w / 2.0f;
    if (dragged->row == row && h < dragged->hp)
        bias = -0.01f;
    else if (dragged->row == row && h > dragged->hp)
        bias = (float) w + 0.01f;

    std::vector<DropItem> items;
    items.push_back ({ moduleId, w, h, (float) h + bias });
    for (const auto& q : placements)
        if (q.row == row && q.module->id != moduleId)
            items.push_back ({ q.module->id, widthOf (q), q.hp, (float) q.hp + (float) widthOf (q) / 2.0f });

    std::stable_sort (items.begin(), items.end(), [] (const DropItem& a, const DropItem& b) { return a.key < b.key; });

    // Push everything right of an overlap further right, then pull the row back inside the rack.
    int cursor = 0;
    for (auto& item : items)
    {
        item.position = std::max (item.leftEdge, cursor);
        cursor = item.position + item.width;
    }
    int limit = width;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        it->position = std::min (it->position, limit - it->width);
        limit = it->position;
    }

    if (items.front().position < 0)
        return {};

    std::vector<Move> plan;
    for (const auto& item : items)
        if (item.id == moduleId)
            plan.push_back ({ moduleId, row, item.position });
    for (const auto& item : items)
        if (item.id != moduleId && item.position != item.leftEdge)
            plan.push_back ({ item.id, row, item.position });
    return plan;
}

bool Rack::applyMoves (const std::vector<Move>& plan)
{
    ScopedEdit edit (*this);

    auto moved = placements;
    for (const auto& move : plan)
    {
        for (auto& p : moved)
        {
            if (p.module->id == move.moduleId)
            {
                p.row = move.row;
                p.hp = move.hp;
            }
        }
    }

    // A plan made before another edit may no longer fit: then nothing moves.
    for (const auto& p : moved)
        if (p.row < 0 || p.row >= rows || p.hp < 0 || p.hp > width - widthOf (p))
            return false;

    for (size_t i = 0; i < moved.size(); ++i)
    {
        for (size_t j = i + 1; j < moved.size(); ++j)
        {
            const auto& a = moved[i];
            const auto& b = moved[j];
            if (a.row == b.row && a.hp < b.hp + widthOf (b) && b.hp < a.hp + widthOf (a))
                return false;
        }
    }

    placements = std::move (moved);
    ++revision;
    return true;
}
} // namespace vond
