// Patch cables in the rack view: where a cable's ends are, the end of a cable gesture (patch,
// re-patch or unplug), the area a cable being drawn may cover, and the cable layer that draws
// the settled cables from a cached image and the cable being drawn live over it.

#include "ui/RackView.h"
#include "ui/RackGeometry.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
constexpr float monoThickness = 5.4f;    // px: 1.8 mm
constexpr float polyThickness = 7.5f;    // px: 2.5 mm, an output carrying more than one voice
constexpr float liveCableOpacity = 0.85f;   // the cable in the hand is never fainter than this

// How far a cable may reach beyond the box of its curve: the plugs (9.75 px) and the jacket to
// the sides and above, the shadows (offset up to 9.6 px, 2 x thickness wide) below.
constexpr float cableMarginSides = 18.0f;   // px
constexpr float cableMarginBelow = 30.0f;   // px
} // namespace

juce::Point<float> RackView::jackCentre (int moduleId, bool isOutput, int port) const
{
    for (const auto& panel : panels)
    {
        if (panel->module->id != moduleId)
            continue;
        const auto& spec = panel->module->spec;
        const auto& ports = isOutput ? spec.outputs : spec.inputs;
        if (port < 0 || (size_t) port >= ports.size())
            return {};
        const auto& p = ports[(size_t) port];
        return panel->getPosition().toFloat() + juce::Point<float> (geometry::mm (p.x), geometry::mm (p.y));
    }
    return {};
}

int RackView::liftedCable() const
{
    if (! dragging || pickedIndex < 0)
        return -1;

    const juce::ScopedLock hold (rack.lock);
    const auto& cables = rack.cables;
    const auto found = std::find_if (cables.begin(), cables.end(), [this] (const Cable& c)
                                     { return c.toModule == pickedModule && c.toPort == pickedPort; });
    // Changed meanwhile (it no longer runs from the anchor): not ours to move or unplug.
    if (found == cables.end() || found->fromModule != anchorModule || found->fromPort != anchorPort)
        return -1;
    return (int) std::distance (cables.begin(), found);
}

void RackView::finishCable (JackComponent* target, bool unplugIfNone)
{
    const int k = liftedCable();
    const int module = anchorModule, port = anchorPort, picked = pickedIndex, colour = dragColour;
    const bool fromOutput = anchorIsOutput;
    resetCableGesture();

    if (target == nullptr || target->isOutput == fromOutput)
    {
        // Two outputs or two inputs patch nothing; a lifted cable dropped on nothing comes out.
        if (target == nullptr && unplugIfNone && picked >= 0 && k >= 0)
            rack.removeCable ((size_t) k);
    }
    else
    {
        const int t = target->panel->module->id;
        const int fromModule = fromOutput ? module : t, fromPort = fromOutput ? port : target->index;
        const int toModule = fromOutput ? t : module, toPort = fromOutput ? target->index : port;

        if (picked < 0)
        {
            int newColour = 0;
            {
                const juce::ScopedLock hold (rack.lock);
                newColour = rack.nextCableColour % 8;
                ++rack.nextCableColour;
            }
            rack.connect (fromModule, fromPort, toModule, toPort, newColour);
        }
        else
        {
            // Moving a lifted cable is one undo step, and it keeps its colour.
            const Rack::ScopedEdit edit (rack);
            if (k >= 0)
                rack.removeCable ((size_t) k);
            rack.connect (fromModule, fromPort, toModule, toPort, colour);
        }
    }

    syncWithRack (true);
    invalidateCables();
    repaint();
}

juce::Rectangle<int> RackView::pendingBounds() const
{
    if (! dragging)
        return {};

    // The curve drawCable draws; a Path's bounds hold its control points.
    const auto a = jackCentre (anchorModule, anchorIsOutput, anchorPort);
    const auto b = pendingEnd;
    const float sag = (a.getDistanceFrom (b) * 0.32f + 24.0f) * cableSlack;
    juce::Path path;
    path.startNewSubPath (a);
    path.cubicTo (a + (b - a) * 0.22f + juce::Point<float> (0.0f, sag), a + (b - a) * 0.78f + juce::Point<float> (0.0f, sag), b);

    const auto box = path.getBounds();
    return juce::Rectangle<float> (box.getX() - cableMarginSides, box.getY() - cableMarginSides,
                                   box.getWidth() + 2.0f * cableMarginSides, box.getHeight() + cableMarginSides + cableMarginBelow)
        .getSmallestIntegerContainer();
}

//==============================================================================
RackView::CableLayer::~CableLayer() = default;

void RackView::CableLayer::paint (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::roundToInt ((float) getWidth() * s), ph = juce::roundToInt ((float) getHeight() * s);

    if (! cacheValid || std::abs (s - cacheScale) > 0.01f || cache.getWidth() != pw || cache.getHeight() != ph)
    {
        cache = juce::Image (juce::Image::ARGB, std::max (1, pw), std::max (1, ph), true);
        cacheScale = s;
        cacheValid = true;

        juce::Graphics ig (cache);
        ig.addTransform (juce::AffineTransform::scale (s));

        auto& rack = view.rack;
        const juce::ScopedLock hold (rack.lock);
        const int lifted = view.liftedCable();   // drawn live by the gesture instead
        for (size_t i = 0; i < rack.cables.size(); ++i)
        {
            if ((int) i == lifted)
                continue;
            const auto& cable = rack.cables[i];

            float thickness = monoThickness;
            if (const auto* source = rack.findPlacement (cable.fromModule))
            {
                const auto module = source->module;
                if ((size_t) cable.fromPort < module->spec.outputs.size() && module->outputChannels[(size_t) cable.fromPort].load() > 1)
                    thickness = polyThickness;
            }

            theme::drawCable (ig, view.jackCentre (cable.fromModule, true, cable.fromPort),
                              view.jackCentre (cable.toModule, false, cable.toPort), theme::cableColour (cable.colour),
                              thickness, 1.0f, view.cableSlack);
        }
        findCoveredCells();
    }

    // One opacity for all settled cables, so that overlapping cables do not add up.
    if (! g.isClipEmpty() && cablesWithin (g.getClipBounds()))
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (view.cableOpacity);
        g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / cacheScale));
    }

    // A fresh press that has not moved yet and lifts no cable shows no cable.
    if (view.dragging && (view.moved || view.clickMode || view.pickedIndex >= 0))
        theme::drawCable (g, view.jackCentre (view.anchorModule, view.anchorIsOutput, view.anchorPort), view.pendingEnd,
                          theme::cableColour (view.dragColour), monoThickness, std::max (view.cableOpacity, liveCableOpacity),
                          view.cableSlack);
}
void RackView::CableLayer::findCoveredCells()
{
    const int columns = (getWidth() + cellSize - 1) / cellSize, rows = (getHeight() + cellSize - 1) / cellSize;
    covered.assign ((size_t) (columns * rows), false);
    coveredColumns = columns;

    const juce::Image::BitmapData pixels (cache, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pixels.height; ++y)
    {
        const int row = std::min (rows - 1, (int) ((float) y / cacheScale) / cellSize);
        const auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < pixels.width; ++x)
            if (reinterpret_cast<const juce::PixelARGB*> (line + x * pixels.pixelStride)->getAlpha() != 0)
                covered[(size_t) (row * columns + std::min (columns - 1, (int) ((float) x / cacheScale) / cellSize))] = true;
    }
}

bool RackView::CableLayer::cablesWithin (juce::Rectangle<int> area) const
{
    // A cache pixel may straddle two cells, and the scaled drawing spreads it by a pixel more.
    area = area.expanded (2).getIntersection (getLocalBounds());
    if (area.isEmpty() || coveredColumns == 0)
        return false;

    const int rows = (int) covered.size() / coveredColumns;
    for (int row = area.getY() / cellSize; row <= std::min (rows - 1, (area.getBottom() - 1) / cellSize); ++row)
        for (int column = area.getX() / cellSize; column <= std::min (coveredColumns - 1, (area.getRight() - 1) / cellSize); ++column)
            if (covered[(size_t) (row * coveredColumns + column)])
                return true;
    return false;
}
} // namespace vond
