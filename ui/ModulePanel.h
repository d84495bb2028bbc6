#pragma once
// The face of one placed module: a rectangle of the module's width in HP and one rack row high,
// showing its finish, title, subtitle and accent bar. The rack view creates, sizes, places and
// destroys panels (RackView::syncWithRack); the panel keeps its module alive through a shared
// reference, so a module removed from the rack lives until its panel is gone.
//
// The face is painted once per display scale into an image and blitted afterwards.

#include "engine/Module.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vond
{
class RackView;

class ModulePanel : public juce::Component
{
public:
    ModulePanel (RackView& owner, std::shared_ptr<Module> module);
    ~ModulePanel() override;

    void paint (juce::Graphics& g) override;

    RackView* owner;                  // the view that owns the panel; never null
    std::shared_ptr<Module> module;
    bool fileDragOver = false;        // a file the module accepts hovers over the panel
    juce::Image face;                 // the painted face at faceScale
    float faceScale = 0.0f;           // display scale face was rendered at; 0 before the first paint
    juce::Random random;              // the randomness of the module's dice actions

private:
    void renderFace (float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePanel)
};
} // namespace vond
