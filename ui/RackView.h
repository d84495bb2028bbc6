#pragma once
// The surface on which the user builds an instrument: it mirrors the rack model with one
// ModulePanel per placed module, laid out on the millimetre grid of RackGeometry.h, with a cable
// layer over all panels. It never edits the rack on its own; gestures on its children call rack
// operations, and the view catches up.
//
// Catching up is pull-based: every structural rack edit raises Rack::revision, and the view's
// 30 Hz poll (clocked by the display, ui/FramePoll.h) compares it with the revision it saw last;
// only then does it copy the placements and rebuild what changed. Code that has just edited the rack calls syncWithRack (true) to see
// the result at once. The poll also notices when a patched output changes between mono and
// polyphonic, which changes how its cables are drawn.
//
// The view has no zoom of its own: the editor scales it with a component transform. Message
// thread only; the rack's lock is held only to copy placements or scan cables, never while
// components are built or deleted.

#include "engine/Rack.h"
#include "ui/FramePoll.h"
#include "ui/JackComponent.h"
#include "ui/ModulePanel.h"
#include "ui/RenderJobs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vond
{
class RackView : public juce::Component
{
public:
    // The child that draws every cable over the panels. It keeps the settled cables in a cached
    // image at cacheScale, rendered band by band as paints show its rows; clearing cacheValid
    // (marking it stale) makes its next paint start it over with the cables as they are then.
    // A paint of a place no cable crosses (a lamp blinking between cables) draws nothing of it.
    class CableLayer : public juce::Component
    {
    public:
        explicit CableLayer (RackView& owner) : view (owner) {}
        ~CableLayer() override;

        // The cached settled cables, then the cable being drawn live on top.
        void paint (juce::Graphics& g) override;

        // Adds the jobs that render the cache's rows a paint of the area (layer coordinates) at
        // the scale shows, and what must follow them on the message thread (ui/RenderJobs.h).
        void prepare (float scale, juce::Rectangle<int> area, std::vector<std::function<void()>>& jobs,
                      std::vector<std::function<void()>>& afterwards);

        // Whether a settled cable covers any pixel of the area (layer coordinates) in the cache;
        // asks only about rows a paint has rendered.
        bool cablesWithin (juce::Rectangle<int> area) const;

        RackView& view;
        render::ImageBands cache;
        float cacheScale = 0.0f;
        bool cacheValid = false;

        // Which cells of cellSize x cellSize px (layer coordinates) the cache covers, row by row.
        static constexpr int cellSize = 16;
        std::vector<bool> covered;
        int coveredColumns = 0;

    private:
        // A settled cable as the cache draws it, with the area it may cover (view px).
        struct Settled
        {
            juce::Point<float> from, to;
            juce::Colour colour;
            float thickness;
            juce::Rectangle<float> area;
        };

        // Starts the cache over at the scale: no row rendered, the cables as the rack has them.
        void restart (float scale, int width, int height);
        void renderBand (juce::Rectangle<int> band) const;
        void findCoveredCells (juce::Rectangle<int> band);

        std::vector<Settled> settled;
        float slack = 1.0f;
    };

    // The pill above a knob that shows "LABEL  value" while the mouse is over the knob and while
    // it turns. Hidden until showValue; whoever hides it calls setVisible (false).
    class ValueBubble : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        juce::String text;
    };

    // The patching tip of a jack: a headline, what the jack does, where it usually goes and what
    // it is patched to now, and a reminder that a right-click patches it. Hidden until
    // showJackHelp, which rebuilds all three fields each time; it keeps them while hidden.
    class HelpBubble : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        juce::TextLayout layout;   // the body, laid out 172.8 px wide
        juce::String title;        // "VCO  ·  SAW  (output)"
        juce::String footer;
    };

    // macroParameter: the host parameter that macro 0..63 drives, or null.
    RackView (Rack& rack, std::function<juce::RangedAudioParameter* (int)> macroParameter);
    ~RackView() override;

    // The empty rack (RackViewBackground.cpp): the cached case background with the panels'
    // shadows, the drop target over the children, Escape and a press on the empty rack.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Brings the panels in step with the rack; unless force is set, only when Rack::revision moved.
    void syncWithRack (bool force);

    // Moves every panel (except one being dragged) to its placement's position.
    void layoutPanels();

    // "VCO · SAW" for a jack; empty when no module of that id is placed. The caller holds the
    // rack's lock.
    juce::String jackName (int moduleId, bool isOutput, int port) const;

    // Ends a cable gesture without patching; nothing happens when none is in progress.
    void cancelCableDrag();

    // Ends the cable gesture on a jack (null: none): patches it when the jack takes the cable,
    // unplugs a lifted cable dropped on nothing when unplugIfNone is set (RackViewCables.cpp).
    void finishCable (JackComponent* target, bool unplugIfNone);

    // The area of the cable layer the cable being drawn may cover; empty without a gesture.
    juce::Rectangle<int> pendingBounds() const;

    // Repaints the cable layer where the cable being drawn was (before) and is now.
    void repaintPendingCable (juce::Rectangle<int> before);

    // The centre of a jack in view coordinates (the port's position, unrounded), taken on the
    // first panel of that module id; (0, 0) when no panel shows the module.
    juce::Point<float> jackCentre (int moduleId, bool isOutput, int port) const;

    // The menu of every module type: a header, then per category (in order of first appearance in
    // specList) a header and one item per type, "TITLE   10 HP", whose id is its index + 1.
    static juce::PopupMenu addModuleMenu();

    // The menu of all module types at the mouse (RackViewAddModule.cpp); with atPosition the
    // chosen module goes to the slot at position (view coordinates) or the nearest free one.
    void showAddModuleMenu (juce::Point<int> position, bool atPosition);

    // Adds a module of the type at (row, hp) when atPosition is set and the slot is free, else
    // at the free slot nearest to it; tells the user when the rack is full. One undo step.
    void addModule (const juce::String& type, int row, int hp, bool atPosition);

    // Shows text in the value bubble centred 18 px above anchor (any component inside the
    // view), pushed back inside the view at its edges.
    void showValue (juce::Component& anchor, const juce::String& text);

    // Fills, sizes, places and shows the help bubble of a jack: above it, or below it when there
    // is no room, pushed back inside the view. A jack without a help entry changes nothing.
    void showJackHelp (JackComponent& jack);

    // The description of the panel's module in an information alert; nothing when it has none.
    // Returns at once.
    void showModuleHelp (ModulePanel& panel);

    // The context menu of a jack, built from the rack as it is now and shown asynchronously at
    // the jack: its cables, the ports its help suggests, cable colour, unplugging and the module's
    // description. Returns at once; the choice is carried out later on the message thread.
    void showJackMenu (JackComponent& jack);

    // The context menu of a module, shown asynchronously at its panel: its description, loading
    // a file (for modules that load files), duplicating it, resetting all its controls and
    // removing it. Returns at once; the choice is carried out later on the message thread.
    void showModuleMenu (ModulePanel& panel);

    // Sets the host parameter of every macro one of the module's parameters follows to that
    // parameter's value, after an edit outside the controls (a die, "Reset all knobs"): else the
    // next graph change would put the parameters back where the macros stand.
    void moveFollowedMacros (const Module& module);

    // Opens a file chooser (the module's patterns, in upper case too) and loads the chosen file
    // into the module. Returns at once; a cancelled chooser changes nothing.
    void chooseFileFor (std::shared_ptr<Module> module);

    // Loads a file into a module as one undo step (a file dropped on its panel or chosen), or
    // tells the user why it could not. Only existing regular files are opened: a FIFO or a device
    // would block the message thread.
    void loadFileInto (std::shared_ptr<Module> module, const juce::File& file);

    // Makes the cable layer redraw every cable at its next paint, and repaints it.
    void invalidateCables();

    // Puts the eleven gesture members back to their idle values (nothing else).
    void resetCableGesture();

    // View settings, set by the editor
    std::function<void()> onSizeChanged;   // after syncWithRack changed the view's size
    float cableOpacity = 0.9f;
    float cableSlack = 1.0f;               // sag factor of every cable
    bool hoverHelp = true;                 // show a jack's help after hovering over it

    Rack& rack;
    std::function<juce::RangedAudioParameter* (int)> macroParameter;
    std::unique_ptr<juce::FileChooser> fileChooser;   // kept alive while a chooser is open

    // Children: one panel per placement (kept panels keep their order, new ones are appended),
    // and above them the cable layer, the value bubble and, topmost, the help bubble.
    std::vector<std::unique_ptr<ModulePanel>> panels;
    CableLayer cableLayer { *this };
    ValueBubble valueBubble;
    HelpBubble helpBubble;
    juce::Component::SafePointer<JackComponent> hoverJack;   // the jack under the mouse, if any
    double hoverSince = 0.0;               // ms (Time::getMillisecondCounterHiRes) a jack hover began

    // The cable gesture: a cable dragged with a button held, or hanging from the mouse after a
    // click. cancelCableDrag and the end of every gesture put all eleven back to these values.
    bool dragging = false;
    bool anchorIsOutput = true;            // the fixed end is an output
    int anchorModule = 0;                  // module id of the fixed end
    int anchorPort = 0;
    int pickedIndex = -1;                  // index in Rack::cables of a cable lifted off an input, or -1
    int pickedModule = 0;
    int pickedPort = 0;
    int dragColour = 0;                    // 0..7
    bool moved = false;                    // moved far enough from the press to count as a drag
    bool clickMode = false;                // the cable hangs from the mouse, no button held
    juce::Point<float> pendingEnd;         // the loose end, in view coordinates

    // The cached rack background (rendered band by band as paints show its rows) and the display
    // scale it was rendered at
    render::ImageBands background;
    float backgroundScale = 0.0f;

    // What the view last synced to
    int lastRevision = -1;
    int lastRows = 0;
    int lastWidth = 0;
    int channelHash = 0;                   // of the channel counts of all patched outputs

    // Moving a panel with the mouse: the panel, where it was grabbed, and the drop plan
    ModulePanel* dragPanel = nullptr;
    juce::Point<int> grabOffset;
    int dropRow = -1;
    int dropHp = -1;
    bool dropValid = false;
    std::vector<Rack::Move> moves;

private:
    // The 30 Hz poll: sync, hover tip, controls and displays, hanging cable, channel counts.
    void tick();

    // Builds, fills, places and adds the panel of one placement.
    void addPanel (const Placement& placement);

    // Renders what this paint and the children's after it draw from caches not yet rendered: the
    // background's rows under area (view px), the faces of the panels there and the cables' rows,
    // as jobs on several cores (ui/RenderJobs.h).
    void renderCaches (float scale, juce::Rectangle<int> area);

    // The case of a rack of rows x widthHp at the display scale, in view pixels: interior, row
    // backs, bus boards and rails of the rows the clip reaches; then the wooden cheeks, drawn over
    // it. Run as jobs (ui/RenderJobs.h): they read nothing of the rack.
    void paintCase (juce::Graphics& g, int rows, int widthHp) const;
    void paintCheeks (juce::Graphics& g) const;
    juce::Rectangle<float> cheek (bool left) const;

    // The index in Rack::cables of the cable lifted off an input at the press, while it still
    // runs from the anchor to that input; -1 otherwise. Takes the rack's lock.
    int liftedCable() const;

    // Moves the loose end of a hanging cable to the pointer, repainting only what it covered.
    void followPointer();

    // A hash of the channel counts of the outputs that feed cables.
    int hashCableChannels() const;

    FramePoll poll { *this, 30.0, [this] { tick(); } };   // last: gone before the rest

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackView)
};
} // namespace vond
