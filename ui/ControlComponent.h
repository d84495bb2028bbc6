#pragma once
// The base of the four panel controls (knob, selector, toggle, step button) and the one path by
// which the user interface changes a parameter: the value goes into the module, the module is
// told, the macro the parameter follows is moved with it through its host parameter, the rack's
// value-edit count goes up, and an undo checkpoint is taken, coalesced so that a burst of edits
// of one control (each at most 800 ms after the last) is one undo step.
//
// A control reaches everything through its panel: the module, and through the panel's view the
// rack and the macros' host parameters. It holds no copy of the model: refresh() compares what
// it painted last with the module and repaints on a change. Message thread only.

#include "engine/Module.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vond
{
class ModulePanel;
class Rack;

class ControlComponent : public juce::Component
{
public:
    ControlComponent (ModulePanel& panel, int index);

    // Closes a host gesture a knob edit left open (a control removed during a drag).
    ~ControlComponent() override;

    // Repaints when the parameter's value moved by more than 1e-6 or its macro link changed since
    // the last paint or the last repaint it asked for. Called at 30 Hz by the rack view and after
    // every edit.
    virtual void refresh();

    // The single edit path; normalised is limited to 0..1. Outside a knob gesture it takes the
    // coalesced undo checkpoint first.
    void setNormalised (float normalised);

    // A plain value (a switch's choice index), snapped and limited by the parameter's range.
    void setValue (float value);

    // The knob's context menu: reset, follow a macro, stop following it.
    void showMenu();

    ModulePanel* panel;           // never null; the panel owns the control
    int index;                    // into the module's params, paramValues and macroForParam
    float lastValue = -1.0e9f;    // the plain value shown at the last paint or repaint request
    int lastMacro = -2;           // the macro link shown likewise; -2: none yet
    bool inGesture = false;       // a knob edit holds a host change gesture open

protected:
    Module& module() const;
    const ParamSpec& paramSpec() const;
    Rack& rack() const;
    float plainValue() const;

    // The host parameter of the macro the parameter follows, or null.
    juce::RangedAudioParameter* followedMacro() const;
    void beginGesture();
    void endGesture();

    // Back to the parameter's default as one undo step inside one host gesture.
    void resetToDefault();

private:
    void checkpoint();
    void menuChosen (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlComponent)
};
} // namespace vond
