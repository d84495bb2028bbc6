/*
 * Paints a panel's face from a cached image and moves the module when its panel is dragged. The
 * drag's state lives in the rack view and is shared with these handlers. mouseDown claims the
 * gesture through dragPanel and the grab offset. Each mouseDrag asks the rack for a fresh drop
 * plan and places the neighbouring panels by it. mouseUp applies the plan only if it was valid,
 * then resets the state. File drops and dice actions also reach the module through the view.
 */
#include "ui/ModulePanel.h"
#include "ui/ControlComponent.h"
#include "ui/DiceComponent.h"
#include "ui/DisplayComponent.h"
#include "ui/JackComponent.h"
#include "ui/RackGeometry.h"
#include "ui/RackView.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
// Truncation goes toward zero, not down, so a point at -0.7 becomes 0 rather than -1.
juce::Point<int> truncated (juce::Point<float> p) { return { (int) p.x, (int) p.y }; }

// Clamped into 0 .. limit, except that a negative value becomes 0 even when limit is negative.
int pinned (int value, int limit) { return value < 0 ? 0 : std::min (value, limit); }

// The copy is taken under the rack's lock, so the loop below moves panels without holding that
// lock.
std::vector<Placement> copyPlacements (Rack& rack)
{
    const juce::ScopedLock hold (rack.lock);
    return rack.placements;
}
} // namespace

ModulePanel::ModulePanel (RackView& ownerView, std::shared_ptr<Module> shown)
    : owner (&ownerView), module (std::move (shown))
{
    // Each panel seeds its own generator, so two panels of the same module get different dice
    // results.
    random.setSeedRandomly();
}

ModulePanel::~ModulePanel()
{
    displays.clear();
    dice.clear();
    jacks.clear();
    controls.clear();
}

void ModulePanel::paint (juce::Graphics& g)
{
    // needsFace allows 0.01 of drift, so a move from scale 1.0 to 2.0 renders the face again but
    // 1.005 does not.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (needsFace (scale))
        renderFace (scale);

    if (! g.isClipEmpty())
        g.drawImageTransformed (face, juce::AffineTransform::scale (1.0f / faceScale));
}

void ModulePanel::paintOverChildren (juce::Graphics& g)
{
    if (! fileDragOver)
        return;

    const juce::Colour accent (module->spec.accent);
    // An alpha of 0x2E (46 of 255, about 18 %) tints the whole panel in its accent while a file
    // hovers.
    g.fillAll (accent.withAlpha ((juce::uint8) 0x2E));
    g.setColour (accent);
    g.drawRect (getLocalBounds().toFloat(), 3.0f);
}

//==============================================================================
int ModulePanel::snapRow (int y, int rows)
{
    // Adding half a row height picks the row under the panel's middle. The result is clamped to 0
    // .. rows - 1, or to 0 when rows is 0.
    const int row = (int) std::floor (((float) y + geometry::rowHeight / 2.0f - geometry::topMargin) / geometry::rowPitch);
    return juce::jlimit (0, std::max (0, rows - 1), row);
}

int ModulePanel::snapHp (int x, int rackWidth, int widthHp)
{
    // Half an HP is added before rounding: an edge between two HP lines lands on the right one.
    const int hp = juce::roundToInt (((float) x + geometry::hpPx / 2.0f - geometry::sideMargin) / geometry::hpPx);
    // The limit keeps the module's right edge inside the rack. For a module wider than the rack it
    // falls to 0.
    return pinned (hp, std::max (0, rackWidth - widthHp));
}

void ModulePanel::mouseDown (const juce::MouseEvent& e)
{
    auto& view = *owner;
    view.grabKeyboardFocus();

    // A press while a cable hangs from the mouse only drops the cable.
    if (view.dragging)
    {
        // A hanging cable and a panel move cannot overlap, because this press ends the handler.
        view.cancelCableDrag();
        return;
    }

    // A pop-up click opens the module's menu and never starts a move.
    if (e.mods.isPopupMenu())
    {
        view.showModuleMenu (*this);
        return;
    }

    view.dragPanel = this;
    // The grab offset is the press point relative to the panel's top-left in view pixels, so the
    // panel keeps that point under the mouse.
    view.grabOffset = truncated (view.getLocalPoint (this, e.position)) - getPosition();
    // -1 marks that no drop has been planned; mouseUp uses it to tell a plain click.
    view.dropRow = view.dropHp = -1;
    toFront (false);
    // The cable layer and both bubbles are raised after the panel, so they stay above it.
    view.cableLayer.toFront (false);
    view.valueBubble.toFront (false);
    view.helpBubble.toFront (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ModulePanel::mouseDrag (const juce::MouseEvent& e)
{
    auto& view = *owner;
    if (view.dragPanel != this)
        return;

    // The panel follows the mouse from the first event, pinned inside the view.
    const auto p = truncated (view.getLocalPoint (this, e.position)) - view.grabOffset;
    // For example, an 800 px view and a 200 px panel keep x within 0 .. 600.
    const int x = pinned (p.x, view.getWidth() - getWidth());
    const int y = pinned (p.y, view.getHeight() - getHeight());
    setTopLeftPosition (x, y);

    auto& rack = view.rack;
    const int row = snapRow (y, rack.rows);
    const int hp = snapHp (x, rack.width, module->spec.widthHp);
    view.moves = rack.planDrop (module->id, row, hp);
    // An empty plan means no valid drop. The snapped cell is then shown as the drop target
    // instead.
    view.dropValid = ! view.moves.empty();
    view.dropRow = view.dropValid ? view.moves.front().row : row;
    view.dropHp = view.dropValid ? view.moves.front().hp : hp;

    // Neighbours slide aside live to where the plan puts them.
    for (const auto& placement : copyPlacements (rack))
    {
        const int id = placement.module->id;
        const auto panel = std::find_if (view.panels.begin(), view.panels.end(),
                                         [id] (const std::unique_ptr<ModulePanel>& q) { return q->module->id == id; });
        // The dragged panel is skipped because it follows the mouse, not the plan.
        if (panel == view.panels.end() || panel->get() == this)
            continue;

        const auto move = std::find_if (view.moves.begin(), view.moves.end(), [id] (const Rack::Move& m) { return m.moduleId == id; });
        // Neighbours missing from the current plan go back to their stored placement, undoing a
        // slide from an earlier drag event.
        const bool planned = move != view.moves.end();
        (*panel)->setTopLeftPosition (geometry::panelTopLeft (planned ? move->row : placement.row, planned ? move->hp : placement.hp));
    }

    // Jacks moved with the panels, so the cables must be redrawn.
    view.invalidateCables();
    view.repaint();
}

void ModulePanel::mouseUp (const juce::MouseEvent&)
{
    auto& view = *owner;
    if (view.dragPanel != this)
        return;

    setMouseCursor (juce::MouseCursor::NormalCursor);

    // A press and release without movement leaves dropRow at -1 and changes nothing; applyMoves
    // checks the whole plan again, so a rack changed meanwhile stays as it is.
    if (view.dropRow >= 0 && view.dropValid)
        view.rack.applyMoves (view.moves);

    // The gesture state is cleared whether or not the plan was applied.
    view.dragPanel = nullptr;
    view.dropRow = view.dropHp = -1;
    view.moves.clear();
    view.layoutPanels();
}

//==============================================================================
bool ModulePanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto wildcard = module->fileWildcard();
    // An empty wildcard means the module takes no files.
    if (wildcard.isEmpty() || files.isEmpty())
        return false;

    const auto patterns = juce::StringArray::fromTokens (wildcard, ";", {});
    for (const auto& path : files)
    {
        // Only the name after the last separator is matched, so a pattern applies to the file
        // name, not its folders.
        const auto name = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
        for (const auto& pattern : patterns)
            if (name.matchesWildcard (pattern, true))
                return true;
    }
    return false;
}

void ModulePanel::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragOver = true;
    repaint();
}

void ModulePanel::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void ModulePanel::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragOver = false;
    repaint();
    // Only the first dropped file is loaded; any others are ignored.
    if (! files.isEmpty())
        owner->loadFileInto (module, juce::File (files[0]));
}

//==============================================================================
void ModulePanel::runAction (int action, int option)
{
    auto& view = *owner;
    {
        const Rack::ScopedEdit edit (view.rack);
        module->runAction (action, option, random);
    }

    // This runs after the edit's scope has closed, once the action has changed the parameters.
    view.moveFollowedMacros (*module);

    ++view.rack.valueEdits;
    for (auto& control : controls)
        control->refresh();
    for (auto& display : displays)
        display->refresh();
}
} // namespace vond
