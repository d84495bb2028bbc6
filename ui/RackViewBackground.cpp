// The rack view's own surface: the case the modules sit in (dark interior, per row a back with a
// bus board and two mounting rails, wooden cheeks), the soft shadows under the panels, the drop
// target while a panel is moved, Escape, and a press on the empty rack.
//
// The case depends only on the rack's rows and width, the view's size and the display scale, so
// it is rendered into an image at physical resolution, a band of rows at a time as paints show
// them, and blitted afterwards.

#include "ui/RackView.h"
#include "ui/RackGeometry.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
const juce::Colour interior { 0xFF1A1A1D };
const juce::Colour rowBackTop { 0xFF070708 }, rowBackBottom { 0xFF141417 };
const juce::Colour busBoard { 0xFF0D1A14 }, busOutline { 0xCC1C3326 };
const juce::Colour connectorBody { 0xFF050505 }, connectorPin { 0x80B08D3C };
const juce::Colour busLegend { 0x593A6B4F };
const juce::Colour shadow { 0x21000000 };
const juce::Colour dropValidColour { 0xFF53E07A }, dropInvalidColour { 0xFFFF4A3D };

constexpr float railHeight = 19.2f;        // px, top and bottom of every row
constexpr float bottomRailTop = 366.3f;    // px below the row's top
constexpr float busBelowMiddle = 36.0f;    // px from the row's middle to the bus board's top
constexpr float busHeight = 42.0f;
constexpr float connectorPitch = 90.0f;    // px between bus connectors, the first at x 87

// A 2 x 8 pin header on a bus connector centred at x = c, on a board whose top is b.
void drawConnector (juce::Graphics& g, float c, float b)
{
    g.setColour (connectorBody);
    g.fillRect (c - 15.0f, b + 13.5f, 30.0f, 15.0f);
    g.setColour (connectorPin);
    for (const float y : { b + 18.3f, b + 23.7f })
        for (int k = 0; k < 8; ++k)
            g.fillRect (c - 12.0f + (float) k * 3.45f - 0.75f, y - 0.75f, 1.5f, 1.5f);
}
} // namespace

//==============================================================================
void RackView::paint (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::roundToInt ((float) getWidth() * s), ph = juce::roundToInt ((float) getHeight() * s);
    const auto& image = background.image();
    if (image.isNull() || std::abs (s - backgroundScale) > 0.01f || image.getWidth() != pw || image.getHeight() != ph)
    {
        background.reset (pw, ph);
        backgroundScale = s;
    }
    renderCaches (s, g.getClipBounds());

    if (! g.isClipEmpty())
        g.drawImageTransformed (background.image(), juce::AffineTransform::scale (1.0f / backgroundScale));

    // Four soft layers per panel; the panel covers most of them, leaving a fringe right and below.
    // The panels are opaque, so JUCE leaves every physical pixel inside one out of this paint's
    // clip; each panel's layers are filled within its outer ring only, which sets the same pixels
    // as filling them whole against that clip, at a fraction of the cost. The ring reaches at
    // least two physical pixels into the panel.
    g.setColour (shadow);
    const int ringDepth = 2 + (int) std::ceil (2.0f / std::max (s, 0.1f));
    for (const auto& panel : panels)
    {
        const auto bounds = panel->getBounds();
        juce::RectangleList<int> ring (bounds.withSize (bounds.getWidth() + 7, bounds.getHeight() + 6));
        ring.subtract (bounds.reduced (ringDepth));

        const juce::Graphics::ScopedSaveState saved (g);
        if (! g.reduceClipRegion (ring))
            continue;
        const auto r = bounds.toFloat();
        for (const auto offset : { juce::Point<float> (2.5f, 2.0f), { 3.5f, 2.8f }, { 4.5f, 3.6f }, { 5.5f, 4.4f } })
            g.fillRoundedRectangle (r + offset, 3.0f);
    }
}

void RackView::renderCaches (float scale, juce::Rectangle<int> area)
{
    std::vector<std::function<void()>> jobs, cheekJobs, afterwards;

    // The case's rows, its cheeks last, over them, once the wood of both is ready. The jobs draw
    // the rack's size as it is now, read here on the message thread.
    const int rows = rack.rows, widthHp = rack.width;
    const auto bands = background.takeMissing (render::ImageBands::rowsShowing (area, backgroundScale));
    if (! bands.empty())
    {
        theme::prepareWood (cheek (true), true, jobs);
        theme::prepareWood (cheek (false), false, jobs);
    }
    for (const auto band : bands)
    {
        jobs.push_back ([this, band, rows, widthHp]
                        { background.renderBand (band, backgroundScale, [&] (juce::Graphics& g) { paintCase (g, rows, widthHp); }); });
        cheekJobs.push_back ([this, band] { background.renderBand (band, backgroundScale, [this] (juce::Graphics& g) { paintCheeks (g); }); });
    }

    for (auto& panel : panels)
        if (panel->getBounds().intersects (area) && panel->needsFace (scale))
            jobs.push_back ([p = panel.get(), scale] { p->renderFace (scale); });

    cableLayer.prepare (scale, area, jobs, afterwards);

    render::runAll (jobs);
    render::runAll (cheekJobs);
    for (auto& finish : afterwards)
        finish();
}

juce::Rectangle<float> RackView::cheek (bool left) const
{
    const float x = left ? 0.0f : (float) getWidth() - geometry::sideMargin;
    return { x, 0.0f, geometry::sideMargin, (float) getHeight() };
}

void RackView::paintCase (juce::Graphics& g, int rows, int widthHp) const
{
    const float w = (float) widthHp * geometry::hpPx, h = (float) getHeight();
    const float left = geometry::sideMargin;
    g.fillAll (theme::background);
    g.setColour (interior);
    g.fillRect (left, 0.0f, w, h);

    // Rows the clip does not reach set none of its pixels: skipped.
    const auto shown = g.getClipBounds().toFloat().expanded (2.0f);
    const auto legendFont = theme::nexa (6.0f).withExtraKerningFactor (0.2f);
    for (int r = 0; r < rows; ++r)
    {
        const float y0 = (float) r * geometry::rowPitch + geometry::topMargin;
        const float y1 = y0 + geometry::rowHeight;
        if (y1 < shown.getY() || y0 > shown.getBottom())
            continue;

        g.setGradientFill (juce::ColourGradient (rowBackTop, 0.0f, y0, rowBackBottom, 0.0f, y1, false));
        g.fillRect (left, y0, w, geometry::rowHeight);

        const float b = y0 + geometry::rowHeight / 2.0f + busBelowMiddle;
        g.setColour (busBoard);
        g.fillRoundedRectangle (45.0f, b, w - 24.0f, busHeight, 3.0f);
        g.setColour (busOutline);
        g.drawRoundedRectangle (45.0f, b, w - 24.0f, busHeight, 3.0f, 1.0f);

        for (float c = 87.0f; c < w - 21.0f; c += connectorPitch)
            drawConnector (g, c, b);

        g.setColour (busLegend);
        g.setFont (legendFont);
        g.drawText ("VONDREL  BUS  -12V  +12V  +5V",
                    juce::Rectangle<float> (54.0f, b + 26.04f, std::max (0.0f, w - 42.0f), std::max (0.0f, busHeight - 26.04f)),
                    juce::Justification::centredLeft, false);

        theme::drawRail (g, { left, y0, w, railHeight });
        theme::drawRail (g, { left, y0 + bottomRailTop, w, std::max (0.0f, y1 - (y0 + bottomRailTop)) });
    }
}

void RackView::paintCheeks (juce::Graphics& g) const
{
    theme::drawWood (g, cheek (true), true);
    theme::drawWood (g, cheek (false), false);
}

void RackView::paintOverChildren (juce::Graphics& g)
{
    if (dragPanel == nullptr || dropRow < 0)
        return;

    // One pixel inside the slot on every side.
    const juce::Rectangle<float> target ((float) dropHp * geometry::hpPx + geometry::sideMargin + 1.0f,
                                         (float) dropRow * geometry::rowPitch + geometry::topMargin + 1.0f,
                                         std::max (0.0f, (float) dragPanel->module->spec.widthHp * geometry::hpMm * geometry::pxPerMm - 2.0f),
                                         geometry::rowHeight - 2.0f);
    const auto base = dropValid ? dropValidColour : dropInvalidColour;
    g.setColour (base.withAlpha ((juce::uint8) 0x1F));
    g.fillRoundedRectangle (target, 3.0f);
    g.setColour (base.withAlpha ((juce::uint8) 0xCC));
    g.drawRoundedRectangle (target, 3.0f, 2.0f);
}

void RackView::resized()
{
    cableLayer.setBounds (getLocalBounds());
}

//==============================================================================
bool RackView::keyPressed (const juce::KeyPress& key)
{
    // With a modifier held the key belongs to the editor (Ctrl+Escape and the like).
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        && dragging)
    {
        cancelCableDrag();
        return true;
    }
    return false;
}

void RackView::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();

    // A cable lifted off an input is thereby back where it was: it never left the rack.
    if (dragging)
    {
        cancelCableDrag();
        return;
    }

    if (e.mods.isPopupMenu())
        showAddModuleMenu ({ (int) e.position.x, (int) e.position.y }, true);
}

void RackView::mouseMove (const juce::MouseEvent&) {}
void RackView::mouseDrag (const juce::MouseEvent&) {}
void RackView::mouseUp (const juce::MouseEvent&) {}
} // namespace vond
