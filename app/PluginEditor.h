#pragma once
// The application's main window content: a 58 px header (logo badge and title, the preset bar,
// SAVE, Undo, Redo, "+ ADD MODULE", RACK, CABLES, ZOOM, PANIC), an update notice strip under it
// while a newer release is offered, and a viewport showing the rack view scaled by the zoom.
//
// View settings (zoom, window size, cable opacity and slack, hover help) live in the processor's
// "UI" tree, so they survive with the plug-in state: read once here, written back by the layout
// and the menus. Everything runs on the message thread.

#include "app/LookAndFeel.h"
#include "app/PresetBar.h"
#include "app/UndoArrowButton.h"
#include "app/UpdateNotice.h"
#include "engine/PluginProcessor.h"
#include "ui/FocusReturn.h"
#include "ui/RackView.h"
#include "ui/XQueueWake.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VondrelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VondrelAudioProcessorEditor (VondrelAudioProcessor& processor);
    ~VondrelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Sizes the rack view to the rack and scales it (and its holder) by the zoom: a fixed factor,
    // or with zoom 0 the factor that fits the rack's width; always within 0.3 .. 2.0.
    void updateZoom();

    // Steps back or forward through the rack's history and brings the view in step.
    void undo();
    void redo();

    // Save and open choosers, shown asynchronously (the one in flight is fileChooser). A save
    // starts in the current patch's category folder with its name proposed, writes the file as
    // "<name>.vondpatch" with the name and category (its folder, "My Patches" at the top of the
    // patch folder) and names the patch after it; a file that cannot be written is reported in
    // an alert, the file and the patch's name unchanged. An open loads the chosen patch file; a
    // file that does not load is reported in an alert, the rack unchanged.
    void savePatch();
    void openPatch();

    // The header's menus, shown asynchronously under their buttons. Each is built anew at every
    // opening, so its ticks show the settings as they stand.
    void showZoomMenu();
    void showCablesMenu();
    void showRackMenu();

    // "+ ADD MODULE": the menu of every module type; the chosen one goes to the free place nearest
    // the start of the row in view (addModuleRow, fixed when the menu opens).
    void showAddModuleMenu();

    // The row the add-module menu targets: the last row whose top edge lies at most 30 % of a row
    // (115.65 px unscaled) below the top of the visible part of the rack.
    int addModuleRow() const;

    // The RACK menu as it stands: rack size, built-in patches, hover tips, engine diagnostics
    // and update settings. Building it takes the processor's output peak (the next opening shows
    // the peak since this one) and reads the settings file.
    juce::PopupMenu rackMenu();

    // Asks the maker's service for the newest release. A manual check (the RACK menu) reports
    // every outcome and offers a release the user skipped; an automatic one shows only an offer.
    void checkForUpdates (bool manual);

    // The start-up step: offers the cached release when it is newer and not skipped, and, when
    // automatic checks are on and the last check that reached the service is not from the last
    // 24 hours, checks 3 s later.
    void startAutomaticUpdateCheck();

    // Whether an automatic check is due, given the stored "lastUpdateCheck" text and the time
    // now (ms since 1970): unless the text is a positive decimal number of at most 15 digits
    // at most 24 hours in the past, not in the future.
    static bool updateCheckDue (const juce::String& lastCheck, juce::int64 nowMs);

    // Limits of the window size (px)
    static constexpr int minWidth = 1000, minHeight = 560;
    static constexpr int maxWidth = 4000, maxHeight = 3000;

    VondrelAudioProcessor& audioProcessor;
    VondLookAndFeel lookAndFeel;
    vond::RackView rackView;
    juce::Component rackHolder;          // what the viewport scrolls; holds the scaled rack view
    juce::Viewport viewport;
    PresetBar presetBar;
    juce::TextButton saveButton { "SAVE" };
    UndoArrowButton undoButton { "Undo", false };
    UndoArrowButton redoButton { "Redo", true };
    juce::TextButton addModuleButton { "+ ADD MODULE" };
    juce::TextButton rackButton { "RACK" };
    juce::TextButton cablesButton { "CABLES" };
    juce::TextButton zoomButton { "ZOOM" };
    juce::TextButton panicButton { "PANIC" };
    UpdateNotice updateNotice;
    juce::Image logo;
    std::unique_ptr<juce::FileChooser> fileChooser;   // the save or open chooser in flight
    float zoom = 1.0f;                                // the rack's scale; 0 fits the window's width

private:
    // Enables Undo and Redo from the rack's histories (10 Hz, and once at construction).
    void refreshUndoRedo();

    // Whether the patch differs from the single entry of the undo history: a copy of the whole
    // patch compared, so worked out again only when the history, the rack or a parameter moved.
    bool differsFromOnlyStep();

    // After a patch load: the view follows the new rack, its size and its name.
    void patchLoaded();

    // An alert naming the file that did not open (the patch menu, "Open a patch file...") and why.
    void patchNotOpened (const juce::File& file, vond::patch::Problem problem);

    // Writes the patch to file and names it, or says in an alert that it could not; folder is
    // the patch folder when the chooser opened.
    void writePatch (const juce::File& file, const juce::File& folder);

    // PANIC: note-offs for every held note, and every module's voices released.
    void panic();

    // What the menus' choices do (result 0, a dismissed menu, never arrives here).
    void zoomChosen (int result);
    void cablesChosen (int result);
    void rackChosen (int result);

    // Reads the view settings of the UI tree into the rack view and the zoom; returns the window
    // size to open at.
    juce::Point<int> readViewState();

    // What differsFromOnlyStep last worked out, and of what.
    juce::uint64 onlyStepKey = 0;
    bool onlyStepDiffers = false;

    vond::FramePoll undoRedoPoll { *this, 10.0, [this] { refreshUndoRedo(); } };

    // Keys reach the editor again as soon as any other window of the program closes, and the
    // area it uncovered is painted again at once (events JUCE's loop left queued).
    vond::focus::KeyboardHome keyboardHome { *this };
    vond::XQueueWake xQueueWake { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VondrelAudioProcessorEditor)
};
