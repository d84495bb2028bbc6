#pragma once
// The rack: the patch model (placements, cables, macro links, rack size) that the message
// thread edits under one recursive lock, and the processing graphs it compiles from that model
// and hands to the audio thread through atomic slots.
//
// Reading order: the model and its edits (Rack.cpp), drop plans and nearest free positions
// (RackPlacing.cpp), graph building and publication (RackGraph.cpp), the audio side that runs
// the graphs (RackProcess.cpp), the patch format (RackPatch.cpp, PatchReading.cpp), the undo
// history (RackUndo.cpp) and the built-in patches (BuiltinPatches.cpp).

#include "engine/Module.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vond
{
class OutputModule;

// One module in the rack. It covers HP positions hp .. hp + width - 1 of its row.
struct Placement
{
    std::shared_ptr<Module> module;   // published graphs hold further references
    int32_t row = 0;                  // 0-based
    int32_t hp = 0;                   // left edge, HP from the rack's left end
};

// A patch cable from an output to an input; ports are indices into the descriptions.
struct Cable
{
    int32_t fromModule = 0;
    int32_t fromPort = 0;
    int32_t toModule = 0;
    int32_t toPort = 0;
    int32_t colour = 0;   // 0..7
};

class Rack : public juce::Timer
{
public:
    // One entry of a drop plan: where a module goes.
    struct Move
    {
        int32_t moduleId = 0;
        int32_t row = 0;
        int32_t hp = 0;
    };

    // An immutable processing plan compiled from the model. The message thread builds and
    // frees it; in between the audio thread owns it and only follows its pointers.
    struct Graph
    {
        struct Binding
        {
            InputPort* input = nullptr;
            const OutputPort* source = nullptr;   // null: nothing patched in
        };

        struct OutputFlag
        {
            OutputPort* output = nullptr;
            bool connected = false;
        };

        struct MacroLink
        {
            Module* module = nullptr;
            int32_t param = 0;
            int32_t macro = 0;   // 0..63
        };

        // What the engine asks a module about active voices.
        enum Role : int32_t
        {
            other = 0,    // nothing
            midiIn = 1,   // its voices join the mask of the current sub-block
            adsr = 2      // its voices form the mask of the following sub-blocks
        };

        std::vector<std::shared_ptr<Module>> modules;   // processing order
        std::vector<Binding> bindings;                  // per module in order, per input index
        std::vector<OutputFlag> outputFlags;            // per module in order, per output index
        std::vector<MacroLink> macroLinks;              // per module in order, per parameter index
        std::vector<OutputModule*> outputs;             // OUTPUT modules in processing order
        std::vector<Role> roles;                        // one per entry of modules
        bool voiceCulling = false;
    };

    // While at least one guard is alive, changed() only notes that a graph is due; the
    // outermost guard publishes it when it ends. Message thread only; guards nest.
    class HoldPublishing
    {
    public:
        explicit HoldPublishing (Rack& rackToHold);
        ~HoldPublishing();

    private:
        Rack& rack;
        JUCE_DECLARE_NON_COPYABLE (HoldPublishing)
    };

    // One edit of the edit protocol: holds the lock and the edit depth for its lifetime and
    // takes the undo checkpoint when it is the outermost edit. For code that changes the
    // model directly, or wraps several operations into one undo step.
    class ScopedEdit
    {
    public:
        explicit ScopedEdit (Rack& rackToEdit);
        ~ScopedEdit();

    private:
        Rack& rack;
        juce::ScopedLock hold;
        JUCE_DECLARE_NON_COPYABLE (ScopedEdit)
    };

    Rack();
    ~Rack() override;

    // Frees retired graphs on the message thread, at 20 Hz while the audio thread may still hand
    // one back: from every publish until it holds the newest graph alone.
    void timerCallback() override;

    // Edits (message thread). Each is one edit; refusals change nothing and report by result.
    int addModule (const juce::String& type, int row, int hp);
    int addModuleAnywhere (const juce::String& type, int row, int hp);
    void connect (int fromModule, int fromPort, int toModule, int toPort, int colour);
    void removeCable (size_t index);
    void setMacro (int moduleId, int param, int macro);
    bool setRackSize (int newRows, int newWidth);
    std::vector<Move> planDrop (int moduleId, int row, int hp) const;
    bool applyMoves (const std::vector<Move>& plan);
    void removeModule (int moduleId);
    void setCableColour (size_t cableIndex, int colour);

    // The placement holding the module with this id, or null (read under the lock).
    const Placement* findPlacement (int moduleId) const;

    // The built-in patches: each empties the rack, sets it to 4 rows x 84 HP and builds its
    // patch as one edit that publishes one graph with a faded swap (BuiltinPatches.cpp).
    void loadShowcasePatch();
    void loadBasicPatch();

    // The patch as a "PATCH" tree (snapshot: leave out bulk module data), and the reader that
    // rebuilds the whole rack from one as a single faded edit, repairing what does not fit.
    juce::ValueTree toValueTree (bool snapshot) const;
    void fromValueTree (const juce::ValueTree& patch);

    // Undo history of whole-patch snapshots, at most 100 steps. checkpoint() records the
    // current patch before a change (not when it equals the newest step); checkpoint (snapshot)
    // records one taken before (toValueTree (true)), for a change known to have happened only
    // once it is over (a file load, which may fail and then changes nothing, the histories
    // included). Undo and redo restore a step, keeping every module whose id and type survive.
    void checkpoint();
    void checkpoint (juce::ValueTree snapshot);
    void undo();
    void redo();
    void clearHistory();

    // Builds a graph from the model and publishes it (or notes it is due while held).
    void changed();

    // Frees every graph the audio thread has handed back.
    void collectGarbage();

    // What the host hands the audio half for one block.
    struct HostBlock
    {
        float* const* channels = nullptr;   // output channels, cleared by the caller; 0 left, 1 right
        int32_t numChannels = 0;
        int32_t numSamples = 0;
        const juce::MidiBuffer* midi = nullptr;                    // null: no events
        const std::atomic<float>* const* macroValues = nullptr;    // 64 entries, 0..1; null reads 0
        double bpm = 120.0;                 // as the host reports them; process() checks them
        double ppq = 0.0;
        bool playing = false;
        bool positionValid = false;
    };

    // The audio half (audio thread only, RackProcess.cpp): runs one host block of the newest
    // graph into the host's output channels.
    void process (const HostBlock& block);
    void installGraph (Graph* graph);
    void trackHeldNotes (const juce::MidiBuffer& midi);

    // Undo history
    std::vector<juce::ValueTree> undoStack, redoStack;
    int32_t editDepth = 0;
    bool applying = false;

    // Goes up at every undo, redo and clearing of the histories (message thread): the controls
    // coalesce quick edits of one control only while it stays where it was.
    uint64_t historyMoves = 0;

    // The model, guarded by lock
    juce::CriticalSection lock;
    std::vector<Placement> placements;   // insertion or load order
    std::vector<Cable> cables;           // creation order
    int32_t rows = 4;
    int32_t width = 84;                  // HP per row
    int32_t lastId = 0;                  // the largest module id handed out
    int32_t nextCableColour = 0;
    double sampleRate = 48000.0;
    std::atomic<int32_t> revision { 0 };     // publishes, resizes, applied moves, recolours
    std::atomic<int32_t> valueEdits { 0 };   // parameter changes from the user interface

    // Graph hand-over between the threads
    static constexpr int retiredSlotCount = 8;
    std::atomic<Graph*> pending { nullptr };
    std::array<std::atomic<Graph*>, retiredSlotCount> retired {};
    int32_t liveGraphs = 0;   // published and not freed yet (message thread)

    // Audio-thread state
    Graph* current = nullptr;
    Graph* previous = nullptr;
    int32_t previousCountdown = 0;   // samples until previous may be retired
    float lastMacro[macroCount] {};
    uint32_t adsrMask = 0;
    uint32_t adsrMaskBefore = 0;

    bool cullingEnabled = true;
    bool macrosDirty = true;
    std::atomic<bool> resetRequested { false };

    // Publishing
    int32_t holdCount = 0;
    bool publishPending = false;
    bool fadeOnNextPublish = false;
    std::atomic<int32_t> fadeRequests { 0 };

    // Audio-thread fade and held notes
    int32_t fadeSeen = 0;
    int32_t fadeState = 0;   // 0 none, 1 fading out, 2 fading in
    float fadeGain = 1.0f;
    uint8_t heldNotes[16][128] {};   // velocity per MIDI channel and note; 0 = not held
    static constexpr int retriggerMidiBytes = 32768;   // reserved, and never filled beyond
    juce::MidiBuffer retriggerMidi;

private:
    // Whether (row, h, width w) overlaps no placed module other than one of id 0.
    bool isFree (int row, int h, int w) const;

    // The free left edge of width w nearest to (row, hp) under the cost |h - hp| + 1000 x
    // |r - row|, scanning rows and left edges upward; the first lowest cost wins.
    bool nearestFree (int row, int hp, int w, int& foundRow, int& foundHp) const;

    std::unique_ptr<Graph> buildGraph() const;

    // Restores an undo or redo snapshot in place (undo and redo only, lock held).
    void applySnapshot (const juce::ValueTree& snapshot);

    JUCE_DECLARE_NON_COPYABLE (Rack)
};
} // namespace vond
