#pragma once
// One display window on a module panel: MIDI IN's sixteen voice lamps, the ADSR's envelope curve,
// OUTPUT's stereo level meter, the single lamp of an LFO, CLOCK or RANDOM, the wavetable
// oscillator's stack of frames and SCOPE's two traces. The kind comes from the module's
// DisplaySpec (engine/DisplayKinds.h names the kinds and their display-value slots).
//
// A display never talks to the audio thread: the rack view's 30 Hz poll calls refresh(), which
// copies the atomics it shows and repaints only when something visible moved; paint() draws from
// those copies, from the module's parameters and from the read-only ScopeSource and
// WavetableSource interfaces. The wavetable view keeps its stack of back frames in an image per
// table and display scale. Message thread only; it ignores the mouse.

#include "engine/Module.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vond
{
class ModulePanel;
class ScopeSource;
struct Wavetable;

class DisplayComponent : public juce::Component
{
public:
    // Bounds and visibility are set by the panel builder (RackView::syncWithRack).
    DisplayComponent (ModulePanel& panel, int kind);
    ~DisplayComponent() override;

    void paint (juce::Graphics& g) override;

    // Polls the module; repaints the whole display, and answers true, when something visible
    // changed. The meter takes its module's peaks and clip flag (exchanged to 0).
    bool refresh();

    // The meter's lit segments (0..14) for a linear peak: 0 dB lights all 14, -48 dB none, and
    // silence (P <= 0, or at or below -60 dB) none.
    static float litSegments (float peak);

    // The envelope's relative segment widths (attack, decay, sustain, release): logarithmic in
    // time (ms), times below 1 ms drawn as 1 ms; the sustain segment is always 0.45.
    static std::array<float, 4> envelopeWidths (float attackMs, float decayMs, float releaseMs);

    // The samples the scope shows: `length` samples from ring index `start` (masked). A window
    // of timeMs at the source's rate, 16 .. 131072 samples, ending at the write position; with
    // trigger set it starts at the last rising zero crossing of input A found within one window
    // length before that, and stays where it was when there is none.
    struct ScopeWindow
    {
        int start = 0;
        int length = 0;
    };
    static ScopeWindow scopeWindow (const ScopeSource& source, float timeMs, bool trigger);

    // The frame drawn at slot j (0 front .. shown - 1 back) of a stack of min(20, frames) frames:
    // evenly spaced through the table.
    static int stackFrame (int j, int frames);

    ModulePanel& panel;
    int kind;                                                // a DisplayKind::Kind
    std::array<float, displayValueCount> lastValues {};      // display values as refresh last saw them
    std::array<float, 5> lastParams {};                      // the envelope's parameters 0..4
    std::array<float, 2> peaks {};                           // the meter's shown peaks, left and right (linear)
    float clipGlow = 0.0f;                                   // the clip lamp's brightness 0..1
    // A user table is freed once nothing plays it, and a later one may get its address: a table
    // is the same only when its pointer and its key are.
    const Wavetable* lastTable = nullptr;                    // the wavetable view's table
    juce::String lastTableKey;
    int lastWritePosition = -1;                              // the scope's write position
    juce::Image tableImage;                                  // the wavetable view's back stack
    const Wavetable* tableImageSource = nullptr;             // the table tableImage shows
    juce::String tableImageKey;
    float tableImageScale = 0.0f;                            // the display scale it was rendered at

private:
    Module& module() const;

    void paintVoiceLamps (juce::Graphics& g);
    void paintEnvelope (juce::Graphics& g);
    void paintMeter (juce::Graphics& g);
    void paintLamp (juce::Graphics& g);
    void paintWavetable (juce::Graphics& g);
    void paintScope (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayComponent)
};
} // namespace vond
