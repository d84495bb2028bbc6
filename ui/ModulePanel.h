#pragma once
// The face of one placed module: a rectangle of the module's width in HP and one rack row high,
// showing its finish, screws, title, subtitle, accent bar and the printed labels and scales of its
// controls, dice and jacks. The live parts sit on it as children, bottom to top: displays,
// controls (one per parameter), dice, jacks (inputs, then outputs). The rack view creates, fills,
// places and destroys panels (RackView::syncWithRack); the panel keeps its module alive through a
// shared reference, so a module removed from the rack lives until its panel is gone.
//
// The panel adds three behaviours of its own: dragging the module to another place in the rack
// (through Rack::planDrop and Rack::applyMoves; neighbours slide aside live), the module's context
// menu on a pop-up click, and accepting files dropped from the desktop when the module loads files.
//
// The face is painted once per display scale into an image and blitted afterwards.

#include "engine/Module.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vond
{
class RackView;
class ControlComponent;
class DiceComponent;
class DisplayComponent;
class JackComponent;

class ModulePanel : public juce::Component,
                    public juce::FileDragAndDropTarget
{
public:
    ModulePanel (RackView& owner, std::shared_ptr<Module> module);

    // Destroys the children (displays, dice, jacks, then controls) before the face and the module
    // reference.
    ~ModulePanel() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    // Files: accepted when any file's name matches one of the module's fileWildcard() patterns
    // (";"-separated, case-insensitive); a drop loads the first file through the view.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Performs a die's action on the module as one undo step (the rack's edit held around it, so
    // an action that throws leaves the edit depth as it was), moves the host parameter of every
    // macro a parameter follows to the parameter's new value, counts a value edit and refreshes
    // the controls and displays.
    void runAction (int action, int option);

    // Where a panel whose top-left lies at (x, y) in the view lands: the row under its middle,
    // and the next HP line at or right of its left edge, both kept inside the rack.
    static int snapRow (int y, int rows);
    static int snapHp (int x, int rackWidth, int widthHp);

    // Whether a paint at this display scale must render the face first.
    bool needsFace (float scale) const { return face.isNull() || std::abs (scale - faceScale) > 0.01f; }

    // Renders the face at the display scale (PanelFace.cpp). It draws only into the panel's own
    // image, through a JobRenderer, and reads only the module's description, so the view may run
    // it as a job on another thread while the message thread waits (ui/RenderJobs.h).
    void renderFace (float scale);

    RackView* owner;                  // the view that owns the panel; never null
    std::shared_ptr<Module> module;
    bool fileDragOver = false;        // a file the module accepts hovers over the panel
    juce::Image face;                 // the painted face at faceScale
    float faceScale = 0.0f;           // display scale face was rendered at; 0 before the first paint
    std::vector<std::unique_ptr<ControlComponent>> controls;   // one per parameter, in order
    std::vector<std::unique_ptr<JackComponent>> jacks;         // inputs in order, then outputs
    std::vector<std::unique_ptr<DisplayComponent>> displays;   // one per display area, in order
    std::vector<std::unique_ptr<DiceComponent>> dice;          // one per action, in order
    juce::Random random;              // the randomness of the module's dice actions

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePanel)
};
} // namespace vond
