// The panel displays in the real editor window: the level meter's segments, fall and clip lamp,
// MIDI IN's voice lamps, a bipolar lamp, the envelope's widths and repaints, the wavetable view's
// stack and the scope's window. Pixels are checked at the places the drawing computes; display
// values are set as the audio thread would set them, or written by the modules themselves.

#include "engine/DisplayKinds.h"
#include "engine/Registry.h"
#include "modules/sequencing/ScopeSource.h"
#include "modules/tables/WavetableSource.h"
#include "tests/ui/FreeSequencer.h"
#include "tests/ui/UiHarness.h"
#include "ui/DisplayComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace vond
{
namespace
{
using test::EditorWindow;

// Builds an editor window on an empty rack holding the six modules whose displays these tests look
// at, at zoom 1 so panel and display sizes are the unscaled ones the pixel positions below assume.
struct Rig
{
    Rig()
        : window ([] (VondrelAudioProcessor& p)
                  {
                      p.loadEmptyRack();
                      p.uiState.setProperty ("zoom", 1.0, nullptr);
                      // Each type goes in with addModuleAnywhere; the tests find it again through
                      // its type, not through a slot.
                      for (const char* type : { "midi_in", "adsr", "output", "lfo", "wavetable", "scope" })
                          p.rack.addModuleAnywhere (type, 0, 0);
                      // Drops the history the setup edits made, so the rack starts the test with
                      // nothing to undo.
                      p.rack.clearHistory();
                  })
    {
    }

    ModulePanel& panel (const juce::String& type) { return test::panelOfType (window.editor().rackView, type); }

    // Each of these modules is expected to have its display first in its panel's list; front() on
    // a panel without one is undefined.
    DisplayComponent& display (const juce::String& type) { return *panel (type).displays.front(); }
    Module& module (const juce::String& type) { return *panel (type).module; }

    // A few blocks of the whole rack, with MIDI in the first.
    void play (int blocks, const juce::MidiBuffer& first = {})
    {
        // Runs the processor as a host would: 48 kHz, 512-sample stereo blocks, so the modules'
        // display values and the scope's history are written by the modules themselves.
        auto& processor = window.processor();
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            // Only block 0 gets a copy of the given MIDI; later blocks get an empty buffer, so
            // each note-on is sent once.
            juce::MidiBuffer midi (i == 0 ? first : juce::MidiBuffer());
            processor.processBlock (buffer, midi);
        }
    }

    EditorWindow window;
};

// Mean of the three channels, 0 to 255; the tests use it to tell a lit place from a dark one.
float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// The segments the louder bar of a meter lights.
float litSegmentsShown (const DisplayComponent& meter)
{
    // A meter shows as many segments as its louder bar, so the larger of the two held peaks
    // decides the count.
    return DisplayComponent::litSegments (std::max (meter.peaks[0], meter.peaks[1]));
}

// ---------------------------------------------------------------------------------------------
// Level meter

TEST (DisplayTest, MeterLightsSegmentsByLevelAndSilenceLightsNone)
{
    struct Case { float peak; float lit; };
    // The expected counts fit 14 × (1 + dB / 48), clamped to 0..14: 0.5 is −6.02 dB, so 14 × (1 −
    // 6.02 / 48) = 12.24; −48 dB and lower, zero, negative and above-full peaks clamp to 0 or 14.
    const Case cases[] = {
        { 1.0f, 14.0f },
        { 0.5f, 12.24f },       // -6.02 dB
        { 0.121f, 8.65f },      // -18.3 dB
        { 0.003981f, 0.0f },    // -48 dB
        { 0.001f, 0.0f },       // -60 dB
        { 1.0e-5f, 0.0f },      // -100 dB
        { 0.0f, 0.0f },
        { -1.0f, 0.0f },
        { 4.0f, 14.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DisplayComponent::litSegments (c.peak), c.lit, 0.02f) << c.peak;
}

TEST (DisplayTest, MeterPeakFallsPerTickAndItsClipLampFades)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& meter = rig.display ("output");
    auto& shown = rig.module ("output").displayValues;
    ASSERT_EQ (meter.kind, DisplayKind::meter);

    // Where segment i of a bar lies, as the meter draws it.
    const float iw = (float) meter.getWidth() - 14.4f;
    // The meter's drawing insets: bars start 7.2 px in and the segment column begins 19.8 px down;
    // the tests repeat that arithmetic to find pixels.
    const float mh = (float) meter.getHeight() - 33.6f;
    const auto segmentCentre = [&] (int side, int i)
    {
        // Bar centre: the left bar starts at 0.12 of the inner width and the right one at 0.58,
        // and each centre is 0.15 past its start.
        const float x = (side == 0 ? 0.12f : 0.58f) * iw + 7.2f + 0.15f * iw;
        // Segment 0 is the bottom one; each of the 14 takes mh / 14 of the height, and i + 0.5 is
        // its middle.
        return juce::Point<int> ((int) x, (int) (19.8f + mh - ((float) i + 0.5f) * mh / 14.0f));
    };
    // The clip lamp sits at the meter's horizontal middle, 11 px down.
    const auto lamp = juce::Point<int> ((int) (0.5f * iw + 7.2f), 11);

    shown[MeterDisplay::peakLeft].store (1.0f);
    shown[MeterDisplay::clip].store (1.0f);
    EXPECT_TRUE (meter.refresh());
    // refresh swaps the stored peak and clip out for zero, so a value the audio thread wrote is
    // shown once and a silent input then lets the held peak fall.
    EXPECT_EQ (shown[MeterDisplay::peakLeft].load(), 0.0f);   // taken, not copied
    EXPECT_EQ (shown[MeterDisplay::clip].load(), 0.0f);
    EXPECT_FLOAT_EQ (meter.peaks[0], 1.0f);
    EXPECT_EQ (meter.clipGlow, 1.0f);

    auto image = rig.window.snapshot ("full", &meter);
    EXPECT_GT (test::pixelAt (image, segmentCentre (0, 13)).getRed(), 200);     // the top, red segment
    EXPECT_GT (test::pixelAt (image, segmentCentre (0, 0)).getGreen(), 180);
    EXPECT_LT (brightness (test::pixelAt (image, segmentCentre (1, 0))), 40.0f);   // a silent side: dark
    EXPECT_GT (test::pixelAt (image, lamp).getRed(), 180);

    // 14 ticks later: 0.86^14 = 0.121, 8.65 segments.
    for (int t = 0; t < 14; ++t)
        meter.refresh();
    // Each refresh multiplies the held peak by 0.86; after the first tick's 1.0, fourteen more
    // leave 0.121, which litSegments turns into 8.65 segments.
    EXPECT_NEAR (meter.peaks[0], 0.121f, 0.001f);
    image = rig.window.snapshot ("falling", &meter);
    EXPECT_GT (test::pixelAt (image, segmentCentre (0, 7)).getGreen(), 180);
    const int partly = test::pixelAt (image, segmentCentre (0, 8)).getGreen();      // alpha 0.69
    EXPECT_GT (partly, 100);
    EXPECT_LT (partly, 180);
    EXPECT_LT (brightness (test::pixelAt (image, segmentCentre (0, 9))), 40.0f);

    // A peak jumps up at once.
    shown[MeterDisplay::peakLeft].store (0.5f);
    // A new peak above the falling one replaces it at once instead of decaying towards it.
    meter.refresh();
    EXPECT_FLOAT_EQ (meter.peaks[0], 0.5f);

    // The clip lamp is dark 34 ticks after the clip, and an idle meter stops repainting.
    for (int t = 16; t < 34; ++t)
        meter.refresh();
    // Refreshes so far: 1 + 14 + 1 + 18 = 34; the glow set at the first one is still above zero
    // after 33 further ticks.
    EXPECT_GT (meter.clipGlow, 0.0f);
    meter.refresh();
    // The 35th refresh, 34 ticks after the clip, brings the glow to zero.
    EXPECT_EQ (meter.clipGlow, 0.0f);
    for (int t = 0; t < 60; ++t)
        meter.refresh();
    // With the peak decayed away and no glow, refresh reports that nothing needs painting.
    EXPECT_FALSE (meter.refresh());
    image = rig.window.snapshot ("silent", &meter);
    EXPECT_LT (test::pixelAt (image, lamp).getRed(), 120);
    for (int i = 0; i < 14; ++i)
        EXPECT_LT (brightness (test::pixelAt (image, segmentCentre (0, i))), 40.0f) << i;
}

// The sound stops (OUTPUT's cables unplugged) while the starter patch's line plays: within
// about a second the meter on the screen shows no segment lit, however low its peak fell.
TEST (DisplayTest, MeterOnScreenGoesDarkWhenTheSoundStops)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window ([] (VondrelAudioProcessor& p) { test::unpatchSequencerRun (p.rack); });
    auto& editor = window.editor();
    auto& outputPanel = test::panelOfType (editor.rackView, "output");
    auto& meter = *outputPanel.displays.front();
    // Scrolls so the output panel sits 20 px below the viewport's top edge, putting its meter in
    // the window's visible image.
    editor.viewport.setViewPosition (editor.rackHolder.getLocalPoint (&outputPanel, juce::Point<int>()) - juce::Point<int> (0, 20));

    // Segment i of a bar, in the window.
    const float iw = (float) meter.getWidth() - 14.4f, mh = (float) meter.getHeight() - 33.6f;
    const auto segmentCentre = [&] (int side, int i)
    {
        // 0.27 and 0.73 are the same bar centres as above (0.12 + 0.15, 0.58 + 0.15), mapped into
        // editor coordinates to read from the on-screen image.
        const juce::Point<float> p ((side == 0 ? 0.27f : 0.73f) * iw + 7.2f, 19.8f + mh - ((float) i + 0.5f) * mh / 14.0f);
        return editor.getLocalPoint (&meter, p).toInt();
    };
    const auto litOnScreen = [&] (const juce::Image& shown)
    {
        int lit = 0;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 14; ++i)
                lit += brightness (test::pixelAt (shown, segmentCentre (side, i))) > 60.0f ? 1 : 0;
        return lit;
    };

    // Keeps the patch playing until the held peak lights at least four segments, so the later dark
    // reading starts from a lit meter.
    window.pumpUntil ([&] { window.play (100); return litSegmentsShown (meter) >= 4.0f; }, 10000);
    EXPECT_GE (litOnScreen (window.onScreen ("playing", editor)), 4);

    auto& rack = window.processor().rack;
    const int output = outputPanel.module->id;
    // Walks the cables from the end so removing index i leaves the indices still to visit
    // unchanged.
    for (size_t i = rack.cables.size(); i-- > 0;)
        if (rack.cables[i].toModule == output)
            rack.removeCable (i);

    // Long enough for the peak to decay below the lowest segment; the check counts pixels brighter
    // than 60 across all 28 segments.
    window.play (1500);
    EXPECT_EQ (litOnScreen (window.onScreen ("silent", editor)), 0);
}

// ---------------------------------------------------------------------------------------------
// Lamps

TEST (DisplayTest, VoiceLampsShowGatesVoicesInUseAndDots)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& midi = rig.module ("midi_in");
    // Two note-ons below take two of the four voices; the other 12 of the 16 lamps belong to no
    // voice.
    midi.setParam (indexOfId (midi.spec.params, "voices"), 3.0f);   // 4 voices

    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    rig.play (4, notes);

    auto& lamps = rig.display ("midi_in");
    lamps.refresh();
    const auto image = rig.window.snapshot ("four-voices", &lamps);

    const float iw = (float) lamps.getWidth() - 15.6f, ih = (float) lamps.getHeight() - 14.4f;
    int lit = 0, unlit = 0, dots = 0;
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        // Lamp values as the tests read them: above 0.5 a held gate, above 0 a voice that exists
        // but is silent, 0 a position with no voice.
        const float v = lamps.lastValues[(size_t) i];
        // Lamps 0 to 7 form the top row at 0.28 of the inner height and 8 to 15 the bottom one at
        // 0.78; i % 8 picks the column.
        const juce::Point<int> c ((int) (((float) (i % 8) + 0.5f) * iw / 8.0f + 7.8f), (int) ((i < 8 ? 0.28f : 0.78f) * ih + 7.2f));
        const auto pixel = test::pixelAt (image, c);
        if (v > 0.5f)
        {
            ++lit;
            EXPECT_GT (brightness (pixel), 120.0f);
        }
        else if (v > 0.0f)
        {
            ++unlit;
            EXPECT_LT (brightness (pixel), 110.0f) << pixel.toDisplayString (true);   // the lamp's dark lens
            EXPECT_GT (brightness (pixel), 55.0f) << pixel.toDisplayString (true);
        }
        else
        {
            ++dots;
            EXPECT_LT (brightness (pixel), 40.0f) << pixel.toDisplayString (true);   // a faint dot on the glass
        }
    }
    // Two notes give two lit lamps, the rest of the four voices two dark lenses, and the twelve
    // unused places dots.
    EXPECT_EQ (lit, 2);
    EXPECT_EQ (unlit, 2);
    EXPECT_EQ (dots, 12);
}

TEST (DisplayTest, BipolarLampIsRedBelowZeroAndAsBrightAsTheValue)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& lamp = rig.display ("lfo");
    auto& value = rig.module ("lfo").displayValues[LampDisplay::value];
    const auto centre = lamp.getLocalBounds().getCentre();
    const juce::Point<int> halo (centre.x, centre.y + 6);   // beyond the lens, inside the halo
    // The lamp paints no background: outside the lens a pixel's alpha is the halo's.

    struct Seen { juce::Colour lens, halo; };
    const auto look = [&] (float v)
    {
        value.store (v);
        lamp.refresh();
        const auto image = rig.window.snapshot ("lamp" + juce::String (v), &lamp);
        return Seen { test::pixelAt (image, centre), test::pixelAt (image, halo) };
    };

    // Sampled in order of falling magnitude: the halo's alpha is expected to grow with the value's
    // size, with red used for the negative ones.
    const auto full = look (-1.0f), half = look (-0.5f), dark = look (0.0f);
    EXPECT_GT (half.lens.getRed(), half.lens.getGreen() + 40);   // 0xFFFF5A5A
    EXPECT_GT (half.halo.getRed(), half.halo.getGreen() + 60);
    EXPECT_GT (full.halo.getAlpha(), half.halo.getAlpha() + 10);
    EXPECT_GT (half.halo.getAlpha(), dark.halo.getAlpha() + 10);
    EXPECT_LT (brightness (dark.lens), brightness (half.lens));

    // Positive values light it in the module's colour.
    const auto positive = look (0.5f);
    const juce::Colour k (rig.module ("lfo").spec.accent);
    EXPECT_NEAR (positive.lens.getHue(), k.getHue(), 0.08f);
}

// ---------------------------------------------------------------------------------------------
// Envelope

TEST (DisplayTest, EnvelopeSegmentsAreLogarithmicInTime)
{
    struct Case { float a, d, r; std::array<float, 4> widths; };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, { 0.15f, 0.15f, 0.45f, 0.15f } },
        { 0.1f, 0.0f, 0.5f, { 0.15f, 0.15f, 0.45f, 0.15f } },   // below 1 ms: as 1 ms
        { 10.0f, 100.0f, 1000.0f, { 0.4f, 0.65f, 0.45f, 0.9f } },
        { 10000.0f, 10000.0f, 10000.0f, { 1.15f, 1.15f, 0.45f, 1.15f } },
    };
    for (const auto& c : cases)
    {
        // The expected widths fit 0.15 + 0.25 × log10(ms) per timed segment, floored at 1 ms: 10
        // ms gives 0.4, 1000 ms 0.9; the sustain segment is always 0.45.
        const auto w = DisplayComponent::envelopeWidths (c.a, c.d, c.r);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (w[i], c.widths[i], 1.0e-5f) << c.a << " " << c.d << " " << c.r << " segment " << i;
    }
}

TEST (DisplayTest, EnvelopeRepaintsOnlyWhenAKnobMovesAndDrawsItsSustainLevel)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& envelope = rig.display ("adsr");
    auto& adsr = rig.module ("adsr");
    const auto& params = adsr.spec.params;
    adsr.setParam (indexOfId (params, "attack"), 1.0f);
    adsr.setParam (indexOfId (params, "decay"), 1.0f);
    adsr.setParam (indexOfId (params, "release"), 1.0f);
    adsr.setParam (indexOfId (params, "sustain"), 0.5f);
    // Waits until the display's copy of every parameter matches the module, so the refresh below
    // starts from a state it has already drawn.
    ASSERT_TRUE (rig.window.pumpUntil ([&]   // the view's next 30 Hz tick has seen the knobs
    {
        for (size_t j = 0; j < envelope.lastParams.size(); ++j)
            if (std::abs (envelope.lastParams[j] - adsr.param ((int) j)) > 1.0e-6f)
                return false;
        return true;
    }));

    // Idle and untouched: nothing to repaint.
    EXPECT_FALSE (envelope.refresh());
    adsr.setParam (indexOfId (params, "sustain"), 0.25f);
    // One changed knob makes the next refresh repaint; the one after sees no change again.
    EXPECT_TRUE (envelope.refresh());
    EXPECT_FALSE (envelope.refresh());

    // The sustain segment: 0.45 of 0.9 of the width, at a quarter of the height.
    const float iw = (float) envelope.getWidth() - 13.2f, ih = (float) envelope.getHeight() - 13.2f;
    // With 1 ms segments the widths sum to 0.15 + 0.15 + 0.45 + 0.15 = 0.9, so decay ends at 0.3 /
    // 0.9 of the inner width and sustain runs another 0.45 / 0.9.
    const float xD = 6.6f + 0.3f / 0.9f * iw, xS = xD + 0.45f / 0.9f * iw;
    const auto image = rig.window.snapshot ("sustain", &envelope);
    const int x = (int) ((xD + xS) / 2.0f);
    // Level 0.25 lies a quarter of the inner height above the bottom edge at ih + 6.6; subtracting
    // 0.5 lands on the pixel the line covers.
    const int y = juce::roundToInt (ih + 6.6f - 0.25f * ih - 0.5f);
    const juce::Colour light = juce::Colour (adsr.spec.accent).brighter (0.5f);
    EXPECT_TRUE (test::colourNear (test::pixelAt (image, { x, y }), light, 90)) << test::pixelAt (image, { x, y }).toDisplayString (true);
    EXPECT_LT (brightness (test::pixelAt (image, { x, y - 6 })), brightness (test::pixelAt (image, { x, y })) - 40.0f);
}

// ---------------------------------------------------------------------------------------------
// Wavetable view

juce::File writeTable (const juce::String& name, int frames)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    juce::WavAudioFormat wav;
    // A 16-bit mono WAV; the writer owns the output stream and closes the file when it goes out of
    // scope at return.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, frames * 2048);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.8f * std::sin (juce::MathConstants<float>::twoPi * (float) (i % 2048) / 2048.0f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

TEST (DisplayTest, WavetableStackShowsUpToTwentyEvenlySpacedFrames)
{
    struct Case { int j, frames, frame; };
    // For 256 frames the expected frame fits j × 255 / 19 rounded down (10 gives 134.2, so 134),
    // with j = 19 on the last frame; a three-frame table expects frame j itself.
    const Case cases[] = { { 0, 1, 0 }, { 0, 256, 0 }, { 1, 256, 13 }, { 10, 256, 134 }, { 19, 256, 255 }, { 2, 3, 2 }, { 1, 3, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (DisplayComponent::stackFrame (c.j, c.frames), c.frame) << c.j << " of " << c.frames;
}

TEST (DisplayTest, WavetableViewDrawsTheFrontFrameAndRendersItsStackOncePerTable)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& view = rig.display ("wavetable");
    auto& osc = rig.module ("wavetable");
    auto& source = dynamic_cast<WavetableSource&> (osc);

    for (const int frames : { 1, 256 })
    {
        SCOPED_TRACE (frames);
        juce::String error;
        ASSERT_TRUE (osc.loadFile (writeTable ("Table" + juce::String (frames) + ".wav", frames), error)) << error;
        const auto* table = source.currentTable();
        ASSERT_EQ (table->frames, frames);
        // A new table makes refresh report a repaint and records which table it last saw.
        EXPECT_TRUE (view.refresh());
        EXPECT_EQ (view.lastTable, table);

        // The sine's crest at a quarter of the front frame, drawn live at position 0.
        const auto image = rig.window.snapshot ("frames-" + juce::String (frames), &view);
        EXPECT_EQ (view.tableImageSource, table);
        const float iw = (float) view.getWidth() - 12.0f, ih = (float) view.getHeight() - 10.8f;
        const float v = table->read (0, 4, 0.25f);
        // The front frame is drawn across 0.78 of the inner width, so phase 0.25 is at 0.25 ×
        // 0.78; heights scale by 0.45 × 0.62 of the inner height around 0.69 of it.
        const juce::Point<int> crest ((int) (6.0f + 0.25f * 0.78f * iw), juce::roundToInt (0.69f * ih + 5.4f - 0.45f * 0.62f * ih * v - 0.5f));
        const auto k = juce::Colour (osc.spec.accent).brighter (0.4f);
        EXPECT_TRUE (test::colourNear (test::pixelAt (image, crest), k, 90)) << test::pixelAt (image, crest).toDisplayString (true);

        // Painting again reuses the stack.
        const auto rendered = view.tableImage;
        rig.window.snapshot ("again-" + juce::String (frames), &view);
        EXPECT_TRUE (view.tableImage == rendered);
    }
}

// ---------------------------------------------------------------------------------------------
// Scope

TEST (DisplayTest, ScopeWindowHasAtLeastSixteenSamplesAndFallsBackWhenUntriggered)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& scope = rig.module ("scope");
    const auto& source = dynamic_cast<const ScopeSource&> (scope);
    rig.play (8);   // silence into both inputs
    // Every window ends at the scope's write position; start is that end minus the length, wrapped
    // into the history by scopeHistoryMask.
    const int end = source.writePosition();
    const double rate = source.historyRate();

    struct Case { float ms; bool trigger; int length; };
    // Lengths are ms × rate / 1000, at least 16 samples and at most 131072; with silence a
    // triggered window finds no crossing and falls back to the untriggered one.
    const Case cases[] = {
        { 0.01f, false, 16 },
        { 0.01f, true, 16 },
        { 20.0f, true, (int) (20.0 * rate * 0.001) },   // silence: no crossing, untriggered
        { 500.0f, false, (int) (500.0 * rate * 0.001) },
        { 5000.0f, false, 131072 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ms) + (c.trigger ? " triggered" : ""));
        const auto w = DisplayComponent::scopeWindow (source, c.ms, c.trigger);
        EXPECT_EQ (w.length, c.length);
        EXPECT_EQ (w.start, (end - c.length) & scopeHistoryMask);
    }

    // A running scope repaints at every tick.
    auto& display = rig.display ("scope");
    display.refresh();
    // No new samples since the last refresh: nothing to repaint.
    EXPECT_FALSE (display.refresh());
    rig.play (1);
    // One more block moves the write position, which the display records and answers with a
    // repaint.
    EXPECT_TRUE (display.refresh());
    EXPECT_EQ (display.lastWritePosition, source.writePosition());
}

TEST (DisplayTest, TriggeredScopeStartsAtARisingZeroCrossing)
{
    VOND_REQUIRE_DISPLAY();
    Rig rig;
    auto& rack = rig.window.processor().rack;
    auto& scope = rig.module ("scope");
    const int lfo = rig.module ("lfo").id;
    rack.connect (lfo, 0, scope.id, 0, 0);
    auto& lfoModule = rig.module ("lfo");
    // A fast LFO into the scope's first input puts many rising crossings inside a 50 ms window
    // after 40 blocks.
    lfoModule.setParam (indexOfId (lfoModule.spec.params, "rate"), 40.0f);
    rig.play (40);

    const auto& source = dynamic_cast<const ScopeSource&> (scope);
    const auto w = DisplayComponent::scopeWindow (source, 50.0f, true);
    const float* a = source.history (0);
    // The sample before the window's start is at or below zero and the first one above it: the
    // window starts on a rising zero crossing.
    EXPECT_LE (scopeSample (a, w.start - 1), 0.0f);
    EXPECT_GT (scopeSample (a, w.start), 0.0f);
    // The distance from the window's end to the newest sample, wrapped by the mask; it stays under
    // one window length, so the crossing is looked for within the latest window's span.
    const int back = (source.writePosition() - w.length - w.start) & scopeHistoryMask;
    EXPECT_LT (back, w.length);

    auto& display = rig.display ("scope");
    display.refresh();
    rig.window.snapshot ("triggered", &display);
}
} // namespace
} // namespace vond
