// The preset bar over a library that changes and holds files that do not load, in the real
// window: the next arrow click sees a file added, removed or renamed; while nothing changed
// neither the folders nor the favourites are read again; the arrows step past broken files and
// the bar says what they skipped; a broken file chosen from the menu is reported in an alert,
// the rack unchanged.

#include "tests/support/OpenWatch.h"
#include "tests/ui/LibraryHarness.h"
#include "ui/Theme.h"

#include <sys/stat.h>

namespace vond
{
namespace
{
using test::EditorWindow;

juce::String current (EditorWindow& window)
{
    return window.processor().uiState.getProperty ("presetCategory").toString() + "/" + window.processor().getPresetName();
}

juce::Point<float> previousArrow (EditorWindow& window)
{
    return window.inPeer (window.editor().presetBar, { 10.0f, 16.0f });
}

juce::Point<float> nextArrow (EditorWindow& window)
{
    auto& bar = window.editor().presetBar;
    return window.inPeer (bar, { (float) bar.getWidth() - 10.0f, 16.0f });
}

// Amber pixels in the bar's lower rows, between the arrows' zones: the note's line (the category
// tag, also amber, stays above it).
int notePixels (const juce::Image& bar)
{
    int count = 0;
    for (int y = 23; y < bar.getHeight() - 2; ++y)
        for (int x = 50; x < bar.getWidth() - 50; ++x)
            if (test::colourNear (bar.getPixelAt (x, y), theme::accent, 60))
                ++count;
    return count;
}

// The middle row of the name's text: pixels bright and grey, between the arrows' zones (the
// category tag and the note are amber); -1 without any.
float nameMiddle (const juce::Image& bar)
{
    int top = -1, bottom = -1;
    for (int y = 2; y < bar.getHeight() - 2; ++y)
        for (int x = 50; x < bar.getWidth() - 50; ++x)
            if (const auto p = bar.getPixelAt (x, y); p.getBrightness() > 0.6f && p.getSaturation() < 0.3f)
            {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? -1.0f : (float) (top + bottom) / 2.0f;
}

// A bar that shows a note: the note's line under the name, and the name moved up out of its way,
// centred in a row 19 px high instead of the bar's 31: 6 px above where it stands without a note
// (plainMiddle; -1 for a bar without a name).
void expectNoteUnderName (const juce::Image& bar, float plainMiddle)
{
    EXPECT_GT (notePixels (bar), 20) << "the note is drawn under the name";
    if (plainMiddle >= 0.0f)
        EXPECT_NEAR (nameMiddle (bar), plainMiddle - 6.0f, 1.5f) << "the name moved up";
}

void writeBroken (const test::LibraryFolder& library, const juce::String& path, const juce::String& text)
{
    const auto file = library.folder.getChildFile (path);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text)) << path;
}

// ---------------------------------------------------------------------------------------------

struct ChangeCase
{
    const char* what;
    std::function<void (const juce::File& folder)> change;
    const char* from;   // category/name of the current patch
    bool next;
    const char* expected;
};

TEST (PresetBarLibraryTest, NextArrowClickSeesEveryChangeOfTheLibrary)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    for (const auto* path : { "Bass/A.vondpatch", "Bass/C.vondpatch", "Pads/P.vondpatch" })
        library.add (path);

    const auto add = [&] (const char* path) { return [&library, path] (const juce::File&) { library.add (path); }; };
    const auto move = [] (const char* from, const char* to)
    {
        return [from, to] (const juce::File& folder) { ASSERT_TRUE (folder.getChildFile (from).moveFileTo (folder.getChildFile (to))); };
    };
    const ChangeCase cases[] = {
        { "a file added in a category folder", add ("Bass/B.vondpatch"), "Bass/A", true, "Bass/B" },
        { "that file removed", [] (const juce::File& f) { ASSERT_TRUE (f.getChildFile ("Bass/B.vondpatch").deleteFile()); },
          "Bass/A", true, "Bass/C" },
        { "a file renamed in a category folder", move ("Bass/C.vondpatch", "Bass/AA.vondpatch"), "Bass/A", true, "Bass/AA" },
        { "a file added at the top", add ("Top.vondpatch"), "Bass/A", false, "My Patches/Top" },
        { "a file renamed at the top", move ("Top.vondpatch", "Zed.vondpatch"), "Bass/A", false, "My Patches/Zed" },
        { "a category folder added", add ("Drums/Kick.vondpatch"), "Pads/P", true, "Drums/Kick" },
        { "a category folder renamed", move ("Drums", "Perc"), "Pads/P", true, "Perc/Kick" },
    };

    EditorWindow window;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window.click (nextArrow (window));   // the bar has looked at the library just now
        window.processor().setPresetInfo (juce::String (c.from).upToFirstOccurrenceOf ("/", false, false),
                                          juce::String (c.from).fromFirstOccurrenceOf ("/", false, false));
        c.change (library.folder);
        window.click (c.next ? nextArrow (window) : previousArrow (window));
        EXPECT_EQ (current (window), c.expected);
    }
}

TEST (PresetBarLibraryTest, NothingIsReadAgainWhileNothingChanged)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    for (const auto* path : { "Bass/A.vondpatch", "Bass/B.vondpatch", "Pads/C.vondpatch" })
        library.add (path);
    presets::saveFavorites ({ "Bass/A" });
    const auto favourites = presets::favoritesFile();

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    test::OpenWatch patches (library.folder), beside (favourites.getParentDirectory());
    ASSERT_TRUE (patches.isWatching());

    // Stamps taken within a clock tick of a change are not trusted; after that they are.
    const auto clickAndTick = [&] (juce::Point<float> arrow)
    {
        window.click (arrow);
        window.pumpUntil ([&] { return bar.lastKey == current (window); }, 1000);
    };
    for (int i = 0; i < 2; ++i)
    {
        window.pump (150);
        clickAndTick (nextArrow (window));
        ASSERT_TRUE (window.openMenu (bar));
        test::pressKeyIn (*test::findPopupMenu(), juce::KeyPress (juce::KeyPress::escapeKey));
        window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
    }
    patches.opens();
    beside.opens (favourites.getFileName());

    // Arrow clicks, each a change of patch the timer follows, and the menu.
    for (const auto arrow : { nextArrow (window), nextArrow (window), previousArrow (window), nextArrow (window) })
    {
        clickAndTick (arrow);
        EXPECT_EQ (bar.isFavourite, current (window) == "Bass/A") << current (window);
    }
    ASSERT_TRUE (window.openMenu (bar));
    test::pressKeyIn (*test::findPopupMenu(), juce::KeyPress (juce::KeyPress::escapeKey));
    window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });

    EXPECT_EQ (patches.opens(), 0) << "the patch folder was listed again";
    EXPECT_EQ (beside.opens (favourites.getFileName()), 0) << "the favourites were read again";

    // Another instance marks a favourite: the next change of patch shows it.
    presets::saveFavorites ({ "Bass/A", "Bass/B" });
    window.processor().setPresetInfo ("Bass", "A");
    clickAndTick (nextArrow (window));
    EXPECT_EQ (current (window), "Bass/B");
    EXPECT_TRUE (bar.isFavourite);
}

struct StepCase
{
    bool next;
    const char* expected;
    const char* note;
};

TEST (PresetBarLibraryTest, ArrowsStepPastFilesThatDoNotLoadAndSaySo)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");
    writeBroken (library, "Bass/Broken 2.vondpatch", "");
    writeBroken (library, "Bass/Broken.vondpatch", "not a patch at all");
    library.add ("Bass/C.vondpatch");
    library.add ("Pads/P.vondpatch");
    writeBroken (library, "Pads/Rack.vondpatch", "<RACK/>");

    const StepCase steps[] = {
        { true, "Bass/C", "Skipped Broken 2 and 1 more that don't load" },
        { true, "Pads/P", "" },
        { true, "Bass/A", "Skipped Rack: not a Vondrel patch" },   // and round to the first
        { false, "Pads/P", "Skipped Rack: not a Vondrel patch" },
        { false, "Bass/C", "" },
        { false, "Bass/A", "Skipped Broken and 1 more that don't load" },
    };

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    window.click (nextArrow (window));
    ASSERT_EQ (current (window), "Bass/A");
    const float plainMiddle = nameMiddle (window.snapshot ("no-note", &bar));
    ASSERT_GT (plainMiddle, 8.0f);

    int step = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.next ? "next" : "previous") + " to " + s.expected);
        window.click (s.next ? nextArrow (window) : previousArrow (window));
        EXPECT_EQ (current (window), s.expected);
        EXPECT_EQ (bar.note(), s.note);
        EXPECT_EQ (window.editor().rackView.panels.size(), window.processor().rack.placements.size());

        window.pump (150);
        const auto image = window.snapshot ("step-" + juce::String (++step), &bar);
        if (juce::String (s.note).isNotEmpty())
            expectNoteUnderName (image, plainMiddle);
        else
        {
            EXPECT_EQ (notePixels (image), 0);
            EXPECT_NEAR (nameMiddle (image), plainMiddle, 1.0f);
        }
    }

    // The note goes with the next change of patch, whatever made it: a load, or a new name,
    // which only the bar's poll tells it of (the screen shows the note until then).
    window.processor().loadBasicPatch();
    EXPECT_EQ (bar.note(), "");
    EXPECT_TRUE (window.pumpUntil ([&] { return notePixels (test::presetBarOnScreen (window)) == 0; }));

    window.click (previousArrow (window));   // from outside the library: the last, Rack, skipped
    window.mouseMove (window.inPeer (bar, { -20.0f, 16.0f }));   // off the bar, which repaints then
    EXPECT_EQ (bar.note(), "Skipped Rack: not a Vondrel patch");
    EXPECT_TRUE (window.pumpUntil ([&] { return notePixels (test::presetBarOnScreen (window)) > 20; }));
    window.onScreen ("skip-note", bar);
    window.processor().setPresetInfo ("Pads", "Renamed");
    EXPECT_EQ (bar.note(), "");
    EXPECT_TRUE (window.pumpUntil ([&] { return notePixels (test::presetBarOnScreen (window)) == 0; })) << "the note stayed";
    window.onScreen ("note-gone", bar);
}

struct BrokenLibraryCase
{
    const char* what;
    const char* current;   // category/name, or "" for the built-in patch
    const char* note;
};

TEST (PresetBarLibraryTest, LibraryOfBrokenFilesLeavesTheRackAsItWas)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    writeBroken (library, "Bass/X.vondpatch", "x");
    writeBroken (library, "Bass/Y.vondpatch", "<RACK/>");
    ASSERT_TRUE (library.folder.getChildFile ("Pads").createDirectory());
    ASSERT_EQ (::mkfifo (library.folder.getChildFile ("Pads/Z.vondpatch").getFullPathName().toRawUTF8(), 0600), 0);

    const BrokenLibraryCase cases[] = {
        { "from the built-in patch", "", "None of the 3 patches loads" },
        { "from a patch in the library", "Bass/X", "None of the 2 other patches loads" },
    };

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String key (c.current);
        window.processor().setPresetInfo (key.upToFirstOccurrenceOf ("/", false, false), key.fromFirstOccurrenceOf ("/", false, false));
        const auto before = current (window);
        const int revision = window.processor().rack.revision.load();
        const float plainMiddle = nameMiddle (window.snapshot ("before-" + juce::String (&c - cases), &bar));

        for (const auto arrow : { nextArrow (window), previousArrow (window) })
        {
            window.click (arrow);
            EXPECT_EQ (current (window), before);
            EXPECT_EQ (window.processor().rack.revision.load(), revision);
            EXPECT_EQ (bar.note(), c.note);
        }
        EXPECT_EQ (test::findAlertWindow(), nullptr);

        // The note under the name of the patch that stays.
        expectNoteUnderName (window.snapshot ("nothing-loads-" + juce::String (&c - cases), &bar), plainMiddle);
    }
}

TEST (PresetBarLibraryTest, MenuReportsAFileThatDoesNotLoad)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");
    writeBroken (library, "Bass/Broken.vondpatch", "not a patch at all");
    const auto gone = library.add ("Bass/Gone.vondpatch");

    const std::pair<int, const char*> choices[] = {
        { 2, "Couldn't open Broken.vondpatch. This is not a Vondrel patch: its text is not XML that Vondrel reads." },
        { 3, "Couldn't open Gone.vondpatch. The file is no longer there: it was moved, renamed or deleted." },
    };

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    window.click (nextArrow (window));
    ASSERT_EQ (current (window), "Bass/A");
    const int revision = window.processor().rack.revision.load();

    for (const auto& [item, expected] : choices)
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (window.openMenu (bar));
        if (item == 3)
            ASSERT_TRUE (gone.deleteFile());   // removed while the menu is open
        ASSERT_TRUE (test::chooseMenuPath ({ 2, item }));   // Bass, then the item

        ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
        auto* alert = test::findAlertWindow();
        test::writeArtifact (alert->createComponentSnapshot (alert->getLocalBounds()), "alert-" + juce::String (item));
        const auto text = test::alertText (*alert);
        EXPECT_TRUE (text.startsWith (expected)) << text;
        EXPECT_TRUE (text.contains ("The patch in the rack is unchanged.")) << text;
        EXPECT_EQ (window.answerAlert(), text);

        EXPECT_EQ (current (window), "Bass/A");
        EXPECT_EQ (window.processor().rack.revision.load(), revision);
    }
}
} // namespace
} // namespace vond
