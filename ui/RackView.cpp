/*
 * Keeps the rack view's panels in step with the rack model and drives its 30 Hz poll. syncWithRack
 * copies the placements under the rack's lock, drops the panels whose module object left, and adds
 * a panel through addPanel for each module id not yet shown. addPanel builds displays, controls
 * (from makeControl), dice and jacks in that order, which is also their stacking order. The sync
 * then resizes the view when the rack's dimensions changed, lays the panels out and invalidates
 * the cable cache. tick runs the sync, the delayed jack tip, each control and display refresh, the
 * hanging cable's loose end and the check for channel-count changes.
 */
#include "ui/RackView.h"
#include "ui/DiceComponent.h"
#include "ui/DisplayComponent.h"
#include "ui/JackComponent.h"
#include "ui/KnobComponent.h"
#include "ui/RackGeometry.h"
#include "ui/SwitchComponents.h"
#include "ui/Theme.h"

#include <algorithm>

namespace vond
{
namespace
{
// Checked only when tick runs, so the tip can appear up to one poll period (about 33 ms) after the
// delay.
constexpr double hoverDelayMs = 450.0;   // resting on a jack this long shows its tip

// Returns a copy so callers can build or delete components without holding the lock.
std::vector<Placement> copyPlacements (Rack& rack)
{
    const juce::ScopedLock hold (rack.lock);
    return rack.placements;
}

// The control of a parameter's kind, sized and centred on its position (mm) as the face prints it.
std::unique_ptr<ControlComponent> makeControl (ModulePanel& panel, int index)
{
    const auto& spec = panel.module->spec;
    const auto& p = spec.params[(size_t) index];
    // The parameter's centre in panel pixels at 3 px per mm: 10 mm gives 30 px.
    const float x = geometry::mm (p.x), y = geometry::mm (p.y);

    std::unique_ptr<ControlComponent> control;
    juce::Rectangle<float> area;
    switch (p.kind)
    {
        case ControlKind::knob:
        {
            // Diameters in panel pixels: large 52.8, small 29.4, any other size 39. The area is
            // centred on (x, y); a 39 px knob at x 30 starts at 10.5.
            const float d = p.size == KnobSize::large ? 52.8f : p.size == KnobSize::small ? 29.4f : 39.0f;
            control = std::make_unique<KnobComponent> (panel, index);
            area = { x - d / 2.0f, y - d / 2.0f, d, d };
            break;
        }
        case ControlKind::selector:
        {
            int longest = 0;   // characters (code points) of the longest choice
            for (const auto& choice : p.choices)
                longest = std::max (longest, choice.length());
            // Width in mm is 2.3 per character plus 9, capped at the panel width less 8 mm. Six
            // characters give 22.8 mm; a 4 HP panel caps it at 20.32 - 8 = 12.32 mm, which is
            // 36.96 px.
            const float w = geometry::mm (std::min ((float) longest * 2.3f + 9.0f, (float) spec.widthHp * geometry::hpMm - 8.0f));
            control = std::make_unique<SelectorComponent> (panel, index);
            area = { x - w / 2.0f, y - 9.0f, w, 18.0f };
            break;
        }
        case ControlKind::stepButton:
            control = std::make_unique<StepButtonComponent> (panel, index);
            area = { x - 12.9f, y - 8.4f, 25.8f, 16.8f };
            break;
        case ControlKind::toggle:
        // Any kind not listed above also gets a toggle.
        default:
            control = std::make_unique<ToggleComponent> (panel, index);
            area = { x - 12.0f, y - 9.6f, 24.0f, 19.2f };
            break;
    }

    // Each bound rounded on its own.
    control->setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                        juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    control->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return control;
}
} // namespace

RackView::RackView (Rack& rackToShow, std::function<juce::RangedAudioParameter* (int)> macroLookup)
    : rack (rackToShow), macroParameter (std::move (macroLookup))
{
    // The layer and both bubbles let clicks through to the panels and jacks beneath them.
    cableLayer.setInterceptsMouseClicks (false, false);
    valueBubble.setInterceptsMouseClicks (false, false);
    helpBubble.setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);

    // addChildComponent keeps the bubbles hidden until showValue or showJackHelp; the cable layer
    // is made visible first, so it shows at once.
    cableLayer.setVisible (true);
    addChildComponent (cableLayer);
    addChildComponent (valueBubble);
    addChildComponent (helpBubble);

    syncWithRack (true);   // lastRows and lastWidth are 0, so this also sizes the view
}

RackView::~RackView() = default;

//==============================================================================
void RackView::syncWithRack (bool force)
{
    const int revision = rack.revision.load();
    // lastRevision starts at -1, so the first unforced poll also syncs.
    if (! force && revision == lastRevision)
        return;
    lastRevision = revision;

    const auto placements = copyPlacements (rack);

    // Panels whose module object left the rack go; a module replaced by a new object under the
    // same id (undo can do that) thereby gets a fresh panel below.
    const auto gone = [&] (const std::unique_ptr<ModulePanel>& panel)
    {
        // Matches by object identity, not by id, so a module replaced under the same id counts as
        // gone.
        const bool placed = std::any_of (placements.begin(), placements.end(),
                                         [&] (const Placement& p) { return p.module == panel->module; });
        // Cleared before erase destroys the panel, so dragPanel is never left pointing at it.
        if (! placed && panel.get() == dragPanel)
            dragPanel = nullptr;
        return ! placed;
    };
    panels.erase (std::remove_if (panels.begin(), panels.end(), gone), panels.end());

    // Matched by id. A replaced module's old panel was erased above, so it gets a new one here.
    for (const auto& p : placements)
    {
        const bool shown = std::any_of (panels.begin(), panels.end(),
                                        [&] (const std::unique_ptr<ModulePanel>& panel) { return panel->module->id == p.module->id; });
        if (! shown)
            addPanel (p);
    }

    // addPanel appends panels above these children; raising them in this order keeps the cables
    // over every panel and the help bubble topmost.
    cableLayer.toFront (false);
    valueBubble.toFront (false);
    helpBubble.toFront (false);

    // Also true on the first sync, when both are 0. Two rows give 2 × 385.5 + 30 + 9 = 810 px. The
    // position is kept, and onSizeChanged lets the editor zoom again.
    if (rack.rows != lastRows || rack.width != lastWidth)
    {
        lastRows = rack.rows;
        lastWidth = rack.width;
        setBounds (getX(), getY(), geometry::viewWidth (lastWidth), geometry::viewHeight (lastRows));
        if (onSizeChanged)
            onSizeChanged();
    }

    layoutPanels();
    invalidateCables();

    // A gesture whose fixed end is on a module that no longer has a panel cannot continue.
    if (dragging && std::none_of (panels.begin(), panels.end(),
                                  [this] (const std::unique_ptr<ModulePanel>& panel) { return panel->module->id == anchorModule; }))
        cancelCableDrag();
}

void RackView::addPanel (const Placement& placement)
{
    const auto& spec = placement.module->spec;
    auto panel = std::make_unique<ModulePanel> (*this, placement.module);
    // 10 HP gives 10 × 5.08 × 3 = 152.4, rounded to 152 px.
    panel->setSize (geometry::panelWidth (spec.widthHp), geometry::panelHeight);
    // Lets JUCE skip painting what lies behind the panel.
    panel->setOpaque (true);

    // Children bottom to top: displays, controls, dice, jacks.
    for (const auto& d : spec.displays)
    {
        panel->displays.push_back (std::make_unique<DisplayComponent> (*panel, (int) d.kind));
        panel->displays.back()->setBounds (juce::roundToInt (geometry::mm (d.x)), juce::roundToInt (geometry::mm (d.y)),
                                           juce::roundToInt (geometry::mm (d.w)), juce::roundToInt (geometry::mm (d.h)));
        panel->addAndMakeVisible (*panel->displays.back());
    }

    for (int i = 0; i < (int) spec.params.size(); ++i)
    {
        panel->controls.push_back (makeControl (*panel, i));
        panel->addAndMakeVisible (*panel->controls.back());
    }

    for (int a = 0; a < (int) spec.actions.size(); ++a)
    {
        const auto& action = spec.actions[(size_t) a];
        auto die = std::make_unique<DiceComponent> (*panel, a);
        // The centre is rounded first, then the 24 x 24 die is placed around it.
        die->setBounds (juce::roundToInt (geometry::mm (action.x)) - 12, juce::roundToInt (geometry::mm (action.y)) - 12, 24, 24);
        die->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        die->setTitle (action.label);
        panel->addAndMakeVisible (*die);
        panel->dice.push_back (std::move (die));
    }

    // Inputs come first, then outputs, each indexed by its port number in the spec.
    for (int k = 0; k < (int) spec.inputs.size(); ++k)
        panel->jacks.push_back (std::make_unique<JackComponent> (*panel, false, k));
    for (int k = 0; k < (int) spec.outputs.size(); ++k)
        panel->jacks.push_back (std::make_unique<JackComponent> (*panel, true, k));
    // Added after the dice, so jacks sit on top of them.
    for (auto& jack : panel->jacks)
        panel->addAndMakeVisible (*jack);

    // Placed later by layoutPanels, which syncWithRack calls after adding.
    addAndMakeVisible (*panel);
    panels.push_back (std::move (panel));
}

void RackView::layoutPanels()
{
    for (const auto& p : copyPlacements (rack))
    {
        const auto found = std::find_if (panels.begin(), panels.end(),
                                         [&] (const std::unique_ptr<ModulePanel>& panel) { return panel->module->id == p.module->id; });
        // The panel being dragged follows the mouse, not its placement.
        if (found == panels.end() || found->get() == dragPanel)
            continue;
        (*found)->setTopLeftPosition (geometry::panelTopLeft (p.row, p.hp));
    }

    invalidateCables();
    repaint();
}

//==============================================================================
juce::String RackView::jackName (int moduleId, bool isOutput, int port) const
{
    // The returned pointer refers into the rack, hence the caller's lock.
    const auto* placement = rack.findPlacement (moduleId);
    if (placement == nullptr)
        return {};

    const auto& spec = placement->module->spec;
    const auto& ports = isOutput ? spec.outputs : spec.inputs;
    // An out-of-range port gives an empty name instead of indexing past the list.
    if (port < 0 || (size_t) port >= ports.size())
        return {};
    // Joins title and port label with a spaced middle dot, as in "VCO · SAW".
    return spec.title + juce::String::fromUTF8 (" \xc2\xb7 ") + ports[(size_t) port].label;
}

void RackView::cancelCableDrag()
{
    if (! dragging)
        return;

    // The cache and the layer are redrawn so the cable being drawn disappears.
    resetCableGesture();
    invalidateCables();
    repaint();
}

void RackView::resetCableGesture()
{
    dragging = false;
    anchorIsOutput = true;
    anchorModule = 0;
    anchorPort = 0;
    pickedIndex = -1;
    pickedModule = 0;
    pickedPort = 0;
    dragColour = 0;
    moved = false;
    clickMode = false;
    pendingEnd = {};
}

void RackView::invalidateCables()
{
    // Its next paint restarts the cache from the cables as they are then.
    cableLayer.cacheValid = false;
    cableLayer.repaint();
}

//==============================================================================
void RackView::tick()
{
    // Syncing first means removed panels are gone and new ones are included before the refresh
    // loop below.
    syncWithRack (false);

    // The tip of a jack that was deleted goes with it; one rested on long enough shows.
    if (hoverJack == nullptr && helpBubble.isVisible())
        helpBubble.setVisible (false);
    // The tip needs hover help enabled, a hovered jack, no cable or panel drag, the tip not
    // already shown and 450 ms of rest.
    if (hoverHelp && hoverJack != nullptr && ! dragging && dragPanel == nullptr && ! helpBubble.isVisible()
        && juce::Time::getMillisecondCounterHiRes() - hoverSince > hoverDelayMs)
        showJackHelp (*hoverJack);

    // Values moved by the audio thread, macros or automation; each repaints only on a change.
    for (auto& panel : panels)
    {
        for (auto& control : panel->controls)
            control->refresh();
        for (auto& display : panel->displays)
            display->refresh();
    }

    // With no button held no drag events arrive, so the poll moves the loose end.
    if (dragging && clickMode)
        followPointer();

    const int hash = hashCableChannels();
    if (hash != channelHash)
    {
        channelHash = hash;
        invalidateCables();   // a polyphonic cable is drawn thicker
    }
}

void RackView::followPointer()
{
    // Injected or real, the pointer's desktop position in whole pixels.
    const auto p = getLocalPoint (nullptr, juce::Desktop::getMousePosition()).toFloat();
    // A move of half a pixel or less repaints nothing.
    if (p.getDistanceFrom (pendingEnd) <= 0.5f)
        return;

    // Taken before pendingEnd changes, so the cable's old area is also repainted.
    const auto before = pendingBounds();
    pendingEnd = p;
    repaintPendingCable (before);
}

void RackView::repaintPendingCable (juce::Rectangle<int> before)
{
    const auto after = pendingBounds();
    // When one side is empty the other is used alone. The result is clipped to the layer.
    const auto area = (before.isEmpty() ? after : after.isEmpty() ? before : before.getUnion (after))
                          .getIntersection (cableLayer.getLocalBounds());
    if (! area.isEmpty())
        cableLayer.repaint (area);
}

int RackView::hashCableChannels() const
{
    const juce::ScopedLock hold (rack.lock);
    // Each cable multiplies the hash by 31 and adds its source's channel count: counts 1 then 2
    // give (0 × 31 + 1) × 31 + 2 = 33.
    uint32_t h = 0;   // wraps, as 32-bit integer arithmetic does
    for (const auto& cable : rack.cables)
        if (const auto* source = rack.findPlacement (cable.fromModule))
            h = h * 31u + (uint32_t) source->module->outputChannels[(size_t) cable.fromPort].load();
    return (int) h;
}
} // namespace vond
