/*
 * Builds the plug-in window around the processor. The constructor reads the view settings from the
 * processor's UI tree, then wires the preset bar, the header buttons, the update notice and the
 * keyboard shortcuts to the editor's methods. resized lays out the header from its right edge
 * inward, writes the window size back to the UI tree and lets updateZoom scale the rack view
 * inside the viewport. Undo and Redo are enabled by polling, with a key over the rack's state
 * standing in for a whole-patch comparison. Saving and opening run through asynchronous file
 * choosers whose callbacks hold SafePointers, so a closed editor is skipped, and failures end in
 * alerts.
 */
#include "app/PluginEditor.h"
#include "app/PatchFile.h"
#include "app/Presets.h"
#include "app/Settings.h"
#include "engine/FileNames.h"
#include "ui/RackGeometry.h"
#include "ui/Theme.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int headerHeight = 58;
// Height of the update strip; the viewport moves down by it only while the strip is visible.
constexpr int noticeHeight = 34;

// A number of the UI tree: the default when the key is missing or the value is not a number.
double readNumber (const juce::ValueTree& state, const juce::Identifier& key, double fallback)
{
    if (! state.hasProperty (key))
        return fallback;
    const double value = state.getProperty (key);
    // The NaN check matters because jlimit would pass a NaN through unchanged, and zoom is not
    // limited at all when read.
    return std::isnan (value) ? fallback : value;
}
} // namespace

// The rack view gets a lookup from macro index to the host parameter, null for any index outside 0
// .. macroCount − 1.
VondrelAudioProcessorEditor::VondrelAudioProcessorEditor (VondrelAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      rackView (p.rack, [&p] (int macro) -> juce::RangedAudioParameter*
                { return macro >= 0 && macro < vond::macroCount ? p.parameters.getParameter (VondrelAudioProcessor::macroId (macro))
                                                                 : nullptr; }),
      presetBar (p)
{
    setLookAndFeel (&lookAndFeel);
    // Popups and alerts with no parent use this look too; the destructor resets the default before
    // the member lookAndFeel is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    logo = juce::ImageCache::getFromMemory (BinaryData::TamberlowLogo_png, BinaryData::TamberlowLogo_pngSize);

    // Read before any layout, so the first resized and updateZoom already use the stored zoom and
    // cable settings.
    const auto size = readViewState();

    rackHolder.addAndMakeVisible (rackView);
    // False: the viewport does not delete the holder, which is a member.
    viewport.setViewedComponent (&rackHolder, false);
    viewport.setScrollBarThickness (12);
    addAndMakeVisible (viewport);

    // A rack that grows or shrinks changes the view's natural size, so the scale is worked out
    // again.
    rackView.onSizeChanged = [this] { updateZoom(); };

    vond::presets::installFactoryPresets();

    addAndMakeVisible (presetBar);
    presetBar.onPatchLoaded = [this] { patchLoaded(); };
    presetBar.onSaveRequested = [this] { savePatch(); };
    presetBar.onOpenRequested = [this] { openPatch(); };
    presetBar.onOpenFailed = [this] (const juce::File& file, vond::patch::Problem problem) { patchNotOpened (file, problem); };

    saveButton.onClick = [this] { savePatch(); };
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    for (auto* b : { &undoButton, &redoButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }

    setWantsKeyboardFocus (true);

    addChildComponent (updateNotice);
    updateNotice.onSkip = [] (const juce::String& version) { vond::settings::set ({ { "skippedVersion", version } }); };
    // Showing or hiding the strip moves the viewport's top, which only resized places.
    updateNotice.onLayoutChanged = [this] { resized(); };

    addModuleButton.getProperties().set ("primary", true);
    for (auto* b : { &saveButton, &addModuleButton, &rackButton, &cablesButton, &zoomButton, &panicButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }
    addModuleButton.onClick = [this] { showAddModuleMenu(); };
    rackButton.onClick = [this] { showRackMenu(); };
    cablesButton.onClick = [this] { showCablesMenu(); };
    zoomButton.onClick = [this] { showZoomMenu(); };
    panicButton.onClick = [this] { panic(); };

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // setSize runs resized, which stores the size and calls updateZoom.
    setSize (size.x, size.y);

    refreshUndoRedo();   // Undo and Redo show their state from the first paint on
    startAutomaticUpdateCheck();
}

VondrelAudioProcessorEditor::~VondrelAudioProcessorEditor()
{
    // Reset before the member is destroyed, so no component goes on using a look-and-feel that no
    // longer exists.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

juce::Point<int> VondrelAudioProcessorEditor::readViewState()
{
    // A damaged or hostile state must not size the window or the cables arbitrarily: values are
    // limited to what the menus and the resize limits can produce, and non-numbers read as the
    // defaults. Sizes below the minimum stay as stored.
    const auto& state = audioProcessor.uiState;
    rackView.cableOpacity = (float) juce::jlimit (0.0, 1.0, readNumber (state, "cableOpacity", 0.9));
    rackView.cableSlack = (float) juce::jlimit (0.0, 2.0, readNumber (state, "cableSlack", 1.0));
    rackView.hoverHelp = (bool) state.getProperty ("hoverHelp", true);
    // Not limited here: updateZoom clamps it to 0.3 .. 2.0 when used, and any value at or below 0
    // means fit width.
    zoom = (float) readNumber (state, "zoom", 0.0);

    int width = (int) juce::jlimit (1.0, (double) maxWidth, readNumber (state, "width", 1400.0));
    if (width == 1200)
        width = 1400;   // the size of earlier versions' first window
    const int height = (int) juce::jlimit (1.0, (double) maxHeight, readNumber (state, "height", 860.0));
    return { width, height };
}

//==============================================================================
void VondrelAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // 32 px at full height (58 − 26); a window only 40 px high gives 14 px.
    const int inner = std::max (0, std::min (h, headerHeight) - 26);
    const int buttonHeight = std::max (0, inner - 2);

    // The header row, filled from its right end inward; each item takes what is left, at most.
    int right = w - 14;
    // left is the width still free between 14 px margins; take moves right inward by what it
    // grants and returns the item's x, so items that no longer fit get zero width at the left end.
    int left = std::max (0, w - 28);
    const auto take = [&] (int width)
    {
        const int taken = std::min (width, left);
        right -= taken;
        left -= taken;
        return right;
    };
    const auto placeText = [&] (juce::Component& c, int width)
    {
        const int taken = std::min (width, left);
        c.setBounds (take (width), 13, taken, buttonHeight);
    };
    const auto placeSquare = [&] (juce::Component& c)
    {
        const int taken = std::min (inner, left);
        const int x = take (inner);
        // When the slot is narrower than the square, x moves left by half the shortfall: a 20 px
        // slot for a 32 px square shifts it by 6 px.
        c.setBounds (x + (taken - inner) / 2, 12, inner, inner);   // centred in a narrower slot
    };

    placeText (panicButton, 78);
    take (8);
    placeText (zoomButton, 74);
    take (8);
    placeText (cablesButton, 86);
    take (8);
    placeText (rackButton, 70);
    take (8);
    placeText (addModuleButton, 136);
    take (18);
    placeSquare (redoButton);
    take (6);
    placeSquare (undoButton);
    take (12);
    placeText (saveButton, 64);
    take (8);

    // The preset bar reaches from x 280 to what is left, but is at least 160 px wide.
    const int rest = 14 + left;
    const int barLeft = std::min (rest, 440);
    presetBar.setBounds (barLeft - 160, 12, std::max (0, rest - barLeft + 160), 32);

    int top = headerHeight;
    if (updateNotice.isVisible())
    {
        updateNotice.setBounds (0, headerHeight, w, noticeHeight);
        top += noticeHeight;
    }
    viewport.setBounds (0, top, w, std::max (0, h - top));

    // Stored with no undo manager, so resizing never enters the undo history and is saved with the
    // plug-in state.
    audioProcessor.uiState.setProperty ("width", w, nullptr);
    audioProcessor.uiState.setProperty ("height", h, nullptr);
    updateZoom();
    repaint();
}

void VondrelAudioProcessorEditor::updateZoom()
{
    const int naturalWidth = vond::geometry::viewWidth (audioProcessor.rack.width);
    const int naturalHeight = vond::geometry::viewHeight (audioProcessor.rack.rows);
    rackView.setBounds (0, 0, naturalWidth, naturalHeight);

    // Fit width scrolls only vertically; a fixed zoom scrolls both ways.
    viewport.setScrollBarsShown (true, zoom > 0.0f);

    // The scroll bar's thickness is kept aside so a vertical bar never covers the rack.
    const float fit = (float) (viewport.getWidth() - viewport.getScrollBarThickness()) / (float) naturalWidth;
    const float wanted = zoom > 0.0f ? zoom : fit;
    // A narrow viewport can make fit smaller than 0.3, where the clamp takes over and horizontal
    // scrolling would be needed.
    const float scale = wanted < 0.3f ? 0.3f : std::min (wanted, 2.0f);

    rackView.setTransform (juce::AffineTransform::scale (scale));
    // The rack view keeps its natural bounds and is scaled by the transform; the holder is sized
    // to the scaled area, rounded up so the scroll range reaches the last partial pixel.
    rackHolder.setSize ((int) std::ceil ((float) naturalWidth * scale), (int) std::ceil ((float) naturalHeight * scale));
}

//==============================================================================
void VondrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    using namespace vond;
    const int w = getWidth();
    // A window shorter than the header draws a shortened band.
    const int hh = std::min (getHeight(), headerHeight);
    const float fw = (float) w, fh = (float) hh;

    g.fillAll (theme::background);

    // Header band: dark brushed metal with a hairline light edge and an amber line near the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2F2F35), 0.0f, 0.0f, juce::Colour (0xFF18181C), 0.0f, fh, false));
    g.fillRect (0, 0, w, hh);
    juce::Path band;
    band.addRectangle (0.0f, 0.0f, fw, fh);
    theme::fillTexture (g, band, theme::brushedTexture(), 0.7f);

    if (w > 0)
    {
        g.setColour (juce::Colour (0x1AFFFFFF));
        g.fillRect (0, 0, w, 1);
        g.setColour (juce::Colours::black);
        g.fillRect (0, 57, w, 1);
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0xA6));
        g.fillRect (0, hh - 3, w, 1);
    }

    // Logo badge: a white disc with a soft shadow, the logo inside.
    const float badgeWidth = std::min (fw - 28.0f, fh - 16.0f);
    const float badgeHeight = fh - 16.0f;
    g.setColour (juce::Colour (0x80000000));
    g.fillEllipse (15.0f, 10.5f, badgeWidth - 2.0f, badgeHeight - 2.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (16.0f, 10.0f, badgeWidth - 4.0f, badgeHeight - 4.0f);
    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (15.0f, 9.0f, badgeWidth - 2.0f, badgeHeight - 2.0f),
                     juce::RectanglePlacement::centred);

    // Title and maker, right of the badge.
    const float gap = std::min (fw - 28.0f - badgeWidth, 12.0f);
    const float x = 14.0f + badgeWidth + gap;
    const float textWidth = fw - 28.0f - badgeWidth - gap;
    g.setColour (theme::text);
    g.setFont (theme::nexa (25.0f).withExtraKerningFactor (0.12f));
    g.drawText ("VONDREL", juce::Rectangle<float> (x, 10.0f, textWidth, 0.68f * badgeHeight), juce::Justification::centredLeft, false);
    g.setColour (theme::accent);
    g.setFont (theme::nexa (10.5f).withExtraKerningFactor (0.3f));
    g.drawText ("BY TAMBERLOW", juce::Rectangle<float> (x, 0.66f * badgeHeight + 8.0f, textWidth, 0.34f * badgeHeight),
                juce::Justification::topLeft, false);
}

//==============================================================================
void VondrelAudioProcessorEditor::refreshUndoRedo()
{
    auto& rack = audioProcessor.rack;
    bool canUndo = false;
    {
        // A single entry equal to the patch as it stands is no step to take back.
        const juce::ScopedLock hold (rack.lock);
        // The lock is held around differsFromOnlyStep as well, which reads the front of the undo
        // stack.
        canUndo = rack.undoStack.size() >= 2 || (rack.undoStack.size() == 1 && differsFromOnlyStep());
    }
    undoButton.setEnabled (canUndo);

    bool canRedo = false;
    {
        const juce::ScopedLock hold (rack.lock);
        canRedo = ! rack.redoStack.empty();
    }
    redoButton.setEnabled (canRedo);
}

bool VondrelAudioProcessorEditor::differsFromOnlyStep()
{
    // The patch changes only through the rack's edits (revision, history) and its parameters
    // (the user interface's edits, and macros moved by the host).
    auto& rack = audioProcessor.rack;
    juce::uint64 key = 0xcbf29ce484222325ull;
    // Each value is xored into one 64-bit key and then multiplied, so a change in history moves,
    // revision, value edits or any parameter almost always changes the key.
    const auto mix = [&key] (juce::uint64 value) { key = (key ^ value) * 0x100000001b3ull; };
    mix (rack.historyMoves);
    mix ((juce::uint64) rack.revision.load());
    mix ((juce::uint64) rack.valueEdits.load());
    for (const auto& p : rack.placements)
        for (size_t i = 0; i < p.module->spec.params.size(); ++i)
        {
            const float v = p.module->param ((int) i);
            juce::uint32 bits;
            // Compared by bit pattern, copied without type punning, so that changes such as 0 to
            // −0 register as well.
            std::memcpy (&bits, &v, sizeof (bits));
            mix (bits);
        }

    // The whole tree is built and compared only when the key has moved; otherwise the last answer
    // stands.
    if (key != onlyStepKey)
    {
        onlyStepKey = key;
        const auto& entry = rack.undoStack.front();
        const auto now = rack.toValueTree (true);
        // == is true only for the same shared tree; isEquivalentTo then compares properties and
        // children deeply.
        onlyStepDiffers = ! (entry == now || entry.isEquivalentTo (now));
    }
    return onlyStepDiffers;
}

bool VondrelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // OR-ing 0x20 folds 'Z' (0x5A) onto 'z' (0x7A), since Shift may report the upper-case code;
    // command is Ctrl, or Cmd on macOS. Keys other than the shortcut are passed on with false.
    if (key.getModifiers().isCommandDown() && (key.getKeyCode() | 0x20) == 'z')
    {
        if (key.getModifiers().isShiftDown())
            redo();
        else
            undo();
        return true;
    }
    return false;
}

void VondrelAudioProcessorEditor::undo()
{
    // Any cable drag in progress ends before the rack changes under it; updateZoom follows because
    // a step back can change the rack's size.
    rackView.cancelCableDrag();
    audioProcessor.rack.undo();
    rackView.syncWithRack (true);
    updateZoom();
}

void VondrelAudioProcessorEditor::redo()
{
    rackView.cancelCableDrag();
    audioProcessor.rack.redo();
    rackView.syncWithRack (true);
    updateZoom();
}

void VondrelAudioProcessorEditor::patchLoaded()
{
    rackView.syncWithRack (true);
    updateZoom();
    presetBar.repaint();
}

void VondrelAudioProcessorEditor::patchNotOpened (const juce::File& file, vond::patch::Problem problem)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't open " + vond::patch::shownName (file),
                                            vond::patch::sentence (problem) + "\n\nThe patch in the rack is unchanged.", "OK", this);
}

//==============================================================================
void VondrelAudioProcessorEditor::savePatch()
{
    const auto folder = vond::presets::patchFolder();

    // The category and name may come from a patch file found anywhere: as path components they
    // must not lead out of the patch folder.
    const auto category = vond::presets::legalName (audioProcessor.uiState.getProperty ("presetCategory").toString());
    // Without a category folder that exists, the chooser starts at the top of the patch folder.
    auto start = category.isEmpty() ? folder : folder.getChildFile (category);
    if (! start.isDirectory())
        start = folder;
    const auto name = vond::presets::legalName (audioProcessor.getPresetName());
    // Without a name, the chooser opens on the folder with nothing proposed.
    const auto proposed = name.isEmpty() ? start : start.getChildFile (name + ".vondpatch");

    fileChooser = std::make_unique<juce::FileChooser> ("Save patch", proposed, "*.vondpatch");
    // The callback holds a SafePointer and the folder as it was at opening; a cancelled chooser
    // returns an empty File.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [editor = SafePointer<VondrelAudioProcessorEditor> (this), folder] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();
        if (editor == nullptr || chosen == juce::File())
            return;

        // The chooser asked about the name as typed; "Riff" is written as Riff.vondpatch, so a
        // file of that name is asked about again rather than silently replaced.
        const auto file = chosen.withFileExtension ("vondpatch");
        // A name typed with the extension gives file == chosen, which the chooser itself already
        // warned about.
        if (file == chosen || ! file.exists())
        {
            editor->writePatch (file, folder);
            return;
        }

        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                            "There's already a file called: " + file.getFullPathName()
                                                + "\n\nAre you sure you want to overwrite it?",
                                            "Overwrite", "Cancel", editor.getComponent(),
                                            juce::ModalCallbackFunction::create ([editor, file, folder] (int result)
        {
            // Result 0 is Cancel; the editor is checked again because the box is asynchronous too
            // and may outlive the editor.
            if (editor != nullptr && result != 0)
                editor->writePatch (file, folder);
        }));
    });
}

void VondrelAudioProcessorEditor::writePatch (const juce::File& file, const juce::File& folder)
{
    // Names from the path's bytes, made valid text: JUCE's own path functions misread names that
    // are no UTF-8.
    const auto parent = vond::text::parentFolder (file);
    // Compared without case; folder/Bass/Riff.vondpatch is saved as category "Bass", name "Riff",
    // and a file at the top of the folder as "My Patches".
    const auto category = parent.getFullPathName().equalsIgnoreCase (folder.getFullPathName()) ? juce::String ("My Patches")
                                                                                              : vond::text::fileName (parent);
    const auto name = vond::text::fileNameWithoutExtension (file);

    // The tree is taken now, so edits made while the dialog was open are saved too.
    if (vond::patch::writeFile (file, audioProcessor.rack.toValueTree (false), name, category))
    {
        // The patch is renamed only after a successful write, so a failed save leaves its name as
        // it was.
        audioProcessor.setPresetInfo (category, name);
        presetBar.repaint();
        return;
    }

    // Said, never silent: a user who believes the patch is saved quits and loses it.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't save " + vond::patch::shownName (file),
                                            "The patch could not be written to " + vond::text::fileName (parent)
                                                + " (the disk may be full, or the folder not writable). Any file of that name is unchanged."
                                                + "\n\nThe patch is still in the rack: save it somewhere else.",
                                            "OK", this);
}

void VondrelAudioProcessorEditor::openPatch()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Open patch", vond::presets::patchFolder(), "*.vondpatch");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [editor = SafePointer<VondrelAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();
        if (editor == nullptr || chosen == juce::File())
            return;

        // Filled in by loadPatchFile when it fails, then shown in the alert.
        auto problem = vond::patch::Problem::none;
        if (editor->audioProcessor.loadPatchFile (chosen, problem))
            editor->patchLoaded();
        else
            editor->patchNotOpened (chosen, problem);
    });
}
