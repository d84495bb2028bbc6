/*
 * Draws a die that turns a click into one of its module's actions and then rolls for show.
 * mouseDown either performs option 0 at once or opens a menu of the action's options; perform
 * hands the choice to the panel's runAction and starts the roll timer. timerCallback picks a
 * random face and tilt each tick until framesLeft runs out. paint draws the body, hover outline
 * and pips from face and angle alone, so the roll has no bearing on what the action did.
 */
#include "ui/DiceComponent.h"
#include "ui/ModulePanel.h"

namespace vond
{
namespace
{
constexpr float halfSide = 8.4f;    // px: the die is a 16.8 px rounded square
constexpr float pipOffset = 4.536f;
constexpr float pipDiameter = 3.192f;

// Pip positions: the corners, the middles of the left and right edges, and the centre.
const juce::Point<float> pipAt[] = { { -pipOffset, -pipOffset }, { pipOffset, -pipOffset }, { -pipOffset, 0.0f }, { 0.0f, 0.0f },
                                     { pipOffset, 0.0f },        { -pipOffset, pipOffset }, { pipOffset, pipOffset } };

// The positions each face uses (-1 ends a list).
constexpr int facePips[6][7] = {
    { 3, -1 },
    { 0, 6, -1 },
    { 0, 3, 6, -1 },
    { 0, 1, 5, 6, -1 },
    { 0, 1, 3, 5, 6, -1 },
    { 0, 1, 2, 4, 5, 6, -1 },
};
} // namespace

DiceComponent::DiceComponent (ModulePanel& owner, int actionIndex)
    : panel (&owner), action (actionIndex), face (actionIndex % 2 == 0 ? 5 : 3)
{
}

DiceComponent::~DiceComponent()
{
    stopTimer();
}

void DiceComponent::mouseEnter (const juce::MouseEvent&) { repaint(); }

void DiceComponent::mouseExit (const juce::MouseEvent&) { repaint(); }

void DiceComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        perform (0);
        return;
    }

    const auto& spec = panel->module->spec;
    const auto& a = spec.actions[(size_t) action];
    juce::PopupMenu menu;
    menu.addSectionHeader (spec.title + "  " + a.label + " DICE");
    // Item ids are the option index plus one, because a dismissed menu reports 0; the callback
    // subtracts the one again.
    for (int i = 0; i < a.options.size(); ++i)
        menu.addItem (i + 1, a.options[i]);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<DiceComponent> (this)] (int result)
                        {
                            if (safe != nullptr && result >= 1)
                                safe->perform (result - 1);
                        });
}

void DiceComponent::perform (int option)
{
    panel->runAction (action, option);
    framesLeft = rollFrames;
    // At 40 Hz the timer fires every 25 ms.
    startTimer (1000 / rollHz);   // restarts a roll under way
}

void DiceComponent::timerCallback()
{
    auto& random = juce::Random::getSystemRandom();
    face = random.nextInt (6) + 1;
    angle = (random.nextFloat() - 0.5f) * 0.6f;
    // framesLeft is tested before it is decremented. Starting from 8, the ticks see 8 down to 1,
    // and the tick that sees 1 stops the timer: eight frames in all, leaving framesLeft at 0.
    if (framesLeft-- < 2)
        stopTimer();
    repaint();
}

void DiceComponent::paint (juce::Graphics& g)
{
    const auto c = getLocalBounds().toFloat().getCentre();
    const auto tilt = juce::AffineTransform::rotation (angle, c.x, c.y);

    juce::Path body;
    body.addRoundedRectangle (c.x - halfSide, c.y - halfSide, 2.0f * halfSide, 2.0f * halfSide, 3.6f);
    body.applyTransform (tilt);

    g.setColour (juce::Colour (0x80000000));
    // The shadow is the same tilted body drawn 1.5 px lower, underneath the face.
    g.fillPath (body, juce::AffineTransform::translation (0.0f, 1.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF1EDE4), c.x - halfSide, c.y - halfSide,
                                             juce::Colour (0xFFBCB9B2), c.x + halfSide, c.y + halfSide, false));
    g.fillPath (body);

    if (isMouseOver (false))
    {
        g.setColour (juce::Colour (panel->module->spec.accent));
        g.strokePath (body, juce::PathStrokeType (1.6f));
    }

    g.setColour (juce::Colour (0xFF1C1C20));
    // face is limited to 1..6 so any value picks a row; the row's -1 ends the walk.
    for (const int* p = facePips[juce::jlimit (1, 6, face) - 1]; *p >= 0; ++p)
    {
        // Each pip is offset from the untilted centre and then rotated by the body's transform, so
        // the pips turn with the die.
        const auto centre = (c + pipAt[*p]).transformedBy (tilt);
        g.fillEllipse (centre.x - pipDiameter / 2.0f, centre.y - pipDiameter / 2.0f, pipDiameter, pipDiameter);
    }
}
} // namespace vond
