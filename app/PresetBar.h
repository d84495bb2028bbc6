#pragma once
// The strip in the editor's header that names the current patch: its library category as an
// amber tag and its name (with "  *" while it has unsaved edits) on a dark glass background, a
// favourite star and a previous and a next arrow. The arrows step through the patch library, the
// star adds the patch to or removes it from the favourites, and a click anywhere else opens the
// patch menu (favourites, one submenu per category, the built-in patches, saving, opening and
// showing the patch folder). The editor places the bar and sets its three callbacks.
//
// The bar keeps the scanned library and the favourites (LibraryCache) and looks at the disk
// again only when a folder or the favourites file changed: when the menu opens, an arrow is
// clicked, or (for the favourites) the current patch or its edited state changed, which its
// 8 Hz poll (clocked by the display, ui/FramePoll.h) watches.
//
// A change of the favourites that cannot be saved (a list too long to read back, a disk that
// refuses the file) leaves the star as it was and is told in an alert.
//
// A patch file that does not load is stepped over by the arrows, and the bar says so in a
// second line under the name ("Skipped Broken: not a Vondrel patch") until the patch changes;
// chosen from the menu, it is reported through onOpenFailed. Message thread only.

#include "app/LibraryCache.h"
#include "app/PatchFile.h"
#include "ui/FramePoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VondrelAudioProcessor;

class PresetBar : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit PresetBar (VondrelAudioProcessor& processor);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Loads the next (+1) or previous (-1) library patch, wrapping at the ends; from a patch
    // outside the library, the first (+1) or the last (-1). Files that do not load are stepped
    // over in the same direction, each at most once, never past the current patch: when none
    // loads the rack stays as it was. Either way the note tells what was skipped.
    void step (int direction);

    // Builds the patch menu and shows it asynchronously under the bar.
    void showMenu();

    // The patch menu over these entries (its library items are libraryItem + the index).
    juce::PopupMenu patchMenu (const std::vector<vond::presets::Entry>& entries);

    // What the last arrow click skipped, shown under the name while that click's patch is
    // current; empty when nothing was skipped.
    juce::String note() const;

    // Where the star and the arrows are, in the bar's coordinates: the star's zone, the last x
    // of the previous arrow's zone and the first x of the next arrow's zone (integer mouse x).
    juce::Rectangle<float> starZone() const;
    int previousArrowEnd() const { return 27; }
    int nextArrowStart() const { return getWidth() - 27; }

    std::function<void()> onPatchLoaded;     // after the bar loaded a patch
    std::function<void()> onSaveRequested;   // "Save patch..."
    std::function<void()> onOpenRequested;   // "Open a patch file..."
    std::function<void (const juce::File&, vond::patch::Problem)> onOpenFailed;   // a menu item's file did not load

    VondrelAudioProcessor& processor;
    vond::presets::LibraryCache library;
    juce::String lastKey;        // category + "/" + name at the last poll
    bool lastEdited = false;     // the edited state at the last poll
    bool isFavourite = false;
    bool starHovered = false;
    juce::String skipNote;      // what the last arrow click skipped
    juce::String skipNoteKey;   // the patch it is shown with

    // Menu item ids: the fixed items, and libraryItem + the entry's index in the scanned list.
    enum MenuItem
    {
        starterPatchItem = 1,
        emptyRackItem = 2,
        saveItem = 3,
        openItem = 4,
        showFolderItem = 5,
        basicPatchItem = 6,
        libraryItem = 1000
    };

private:
    // Each poll: compares the current patch and its edited state with the last poll's, and
    // repaints when either changed, or when a paint since showed a state the poll never saw.
    void timerCallback();

    // A paint between two polls shows the patch as it is then: a change and its reversal within
    // one period would leave that picture on screen while the poll sees nothing change.
    bool shownUnpolled = false;

    juce::String category() const;
    juce::String favouriteKey() const;
    bool edited() const;
    void patchLoaded (bool loaded);
    void toggleFavourite();

    // An alert saying why the star's change of the favourites was not saved.
    void tellFavouritesNotSaved (vond::presets::FavouritesSave why, bool adding);

    // 8 Hz, every 125 ms: how soon the bar follows the patch.
    vond::FramePoll poll { *this, 8.0, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
