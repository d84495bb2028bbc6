// The preset bar in the real window: the arrows step through the library and wrap, the star
// marks favourites, a change of the patch or of its edited state shows within one poll, and the
// patch menu loads library and built-in patches and runs its fixed items. The factory set is
// installed the first time the window opens.

#include "engine/Registry.h"
#include "engine/TextReading.h"
#include "tests/ui/LibraryHarness.h"
#include "ui/KnobComponent.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
using test::EditorWindow;

struct Preset
{
    juce::String category, name;
    bool operator== (const Preset& o) const { return category == o.category && name == o.name; }
};

std::ostream& operator<< (std::ostream& out, const Preset& p)
{
    return out << p.category.toStdString() << "/" << p.name.toStdString();
}

Preset current (EditorWindow& window)
{
    return { window.processor().uiState.getProperty ("presetCategory").toString(), window.processor().getPresetName() };
}

juce::Point<float> starOf (EditorWindow& window)
{
    auto& bar = window.editor().presetBar;
    return window.inPeer (bar, bar.starZone().getCentre());
}

// The bar's star centre in a snapshot of the bar.
juce::Colour starCentrePixel (EditorWindow& window, const juce::String& name)
{
    auto& bar = window.editor().presetBar;
    const auto image = window.snapshot (name, &bar);
    return test::pixelAt (image, bar.starZone().getCentre().roundToInt());
}

// The rightmost column of the name area holding text-coloured pixels (-1 when none).
int rightmostText (const juce::Image& image)
{
    for (int x = image.getWidth() - 51; x >= 50; --x)
        for (int y = 4; y < image.getHeight() - 4; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                return x;
    return -1;
}

// The texts of the newest open menu's lines.
juce::StringArray openMenuTexts()
{
    juce::StringArray texts;
    for (const auto& line : test::menuLines())
        texts.add (line.text);
    return texts;
}

bool openMenu (EditorWindow& window)
{
    return window.openMenu (window.editor().presetBar);
}

// ---------------------------------------------------------------------------------------------

TEST (PresetBarTest, FactorySetIsInstalledWhenTheWindowFirstOpens)
{
    VOND_REQUIRE_DISPLAY();
    EditorWindow window;

    const auto entries = presets::scan();
    ASSERT_EQ (entries.size(), 50u);
    EXPECT_EQ (entries.front().category, "Bass");
    EXPECT_EQ (entries.back().category, "Sequences");
    EXPECT_TRUE (presets::patchFolder().getChildFile (".factory-presets-v3").existsAsFile());

    // From the built-in starter patch the next arrow loads the library's first patch.
    auto& bar = window.editor().presetBar;
    window.click (window.inPeer (bar, { (float) bar.getWidth() - 10.0f, 16.0f }));
    EXPECT_EQ (current (window), (Preset { entries.front().category, entries.front().name }));
    window.pump (200);
    window.snapshot ("factory-patch");
}

TEST (PresetBarTest, ArrowsStepThroughTheLibraryAndWrap)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    for (const auto* path : { "Bass/A.vondpatch", "Bass/B.vondpatch", "Pads/C.vondpatch", "D.vondpatch" })
        library.add (path);

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    const auto previous = window.inPeer (bar, { 10.0f, 16.0f });
    const auto next = window.inPeer (bar, { (float) bar.getWidth() - 10.0f, 16.0f });

    const std::pair<juce::Point<float>, Preset> steps[] = {
        { next, { "Bass", "A" } },             // from a built-in patch: the first
        { previous, { "My Patches", "D" } },   // from the first: the last
        { next, { "Bass", "A" } },             // from the last: the first
        { next, { "Bass", "B" } },
        { next, { "Pads", "C" } },
        { previous, { "Bass", "B" } },
    };
    for (const auto& [where, expected] : steps)
    {
        window.click (where);
        EXPECT_EQ (current (window), expected);
        EXPECT_EQ (window.editor().rackView.panels.size(), window.processor().rack.placements.size());
    }

    // From a built-in patch the previous arrow loads the last entry.
    window.processor().loadStarterPatch();
    window.click (previous);
    EXPECT_EQ (current (window), (Preset { "My Patches", "D" }));
    window.pump (200);
    window.snapshot ("stepped");
}

TEST (PresetBarTest, ArrowsDoNothingInAnEmptyLibrary)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    EditorWindow window;
    auto& bar = window.editor().presetBar;
    const int revision = window.processor().rack.revision.load();

    window.click (window.inPeer (bar, { (float) bar.getWidth() - 10.0f, 16.0f }));
    window.click (window.inPeer (bar, { 10.0f, 16.0f }));
    EXPECT_EQ (current (window), (Preset { "", "Starter Patch" }));
    EXPECT_EQ (window.processor().rack.revision.load(), revision);
    EXPECT_EQ (test::findPopupMenu(), nullptr);
}

TEST (PresetBarTest, StarTogglesTheFavouriteAndIsInertWithoutCategory)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");
    library.add ("Bass/B.vondpatch");
    presets::saveFavorites ({ "Pads/Elsewhere" });

    EditorWindow window;
    auto& bar = window.editor().presetBar;

    // The starter patch has no category: the star neither marks it nor opens the menu.
    window.mouseMove (starOf (window));
    EXPECT_FALSE (bar.starHovered);
    EXPECT_EQ (bar.getTooltip(), "");
    window.click (starOf (window));
    window.pump (100);
    EXPECT_EQ (test::findPopupMenu(), nullptr);
    EXPECT_EQ (presets::loadFavorites(), juce::StringArray ("Pads/Elsewhere"));
    EXPECT_FALSE (test::colourNear (starCentrePixel (window, "built-in"), theme::accent, 40));

    bar.step (+1);
    ASSERT_TRUE (window.pumpUntil ([&] { return bar.lastKey == "Bass/A"; }));
    window.mouseMove (starOf (window));
    EXPECT_TRUE (bar.starHovered);
    EXPECT_EQ (bar.getTooltip(), "Add to favourites (listed under FAVORITES)");

    window.click (starOf (window));
    EXPECT_EQ (presets::loadFavorites(), juce::StringArray ({ "Pads/Elsewhere", "Bass/A" }));
    EXPECT_TRUE (test::colourNear (starCentrePixel (window, "favourite"), theme::accent, 40));

    // The poll finds the mark again when the patch comes back.
    bar.step (+1);
    ASSERT_TRUE (window.pumpUntil ([&] { return bar.lastKey == "Bass/B"; }));
    EXPECT_FALSE (bar.isFavourite);
    bar.step (-1);
    ASSERT_TRUE (window.pumpUntil ([&] { return bar.lastKey == "Bass/A"; }));
    EXPECT_TRUE (bar.isFavourite);
    window.mouseMove (starOf (window) + juce::Point<float> (0.0f, 30.0f));
    window.mouseMove (starOf (window));
    EXPECT_EQ (bar.getTooltip(), "Remove from favourites");

    window.click (starOf (window));
    EXPECT_EQ (presets::loadFavorites(), juce::StringArray ("Pads/Elsewhere"));
    EXPECT_FALSE (bar.isFavourite);
    EXPECT_FALSE (test::colourNear (starCentrePixel (window, "removed"), theme::accent, 40));
}

// A star whose list of favourites could not be saved is told in an alert and changes nothing:
// the list as long as the reader admits (as many favourites as a text may hold elements), then
// a favourites file that cannot be written. The star once wrote a list its reader refused, and
// the next star wrote one key over every favourite.
TEST (PresetBarTest, AStarThatCannotBeSavedIsToldAndChangesNothing)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");
    juce::StringArray full;
    for (int i = 0; i < text::maxXmlElements - 1; ++i)
        full.add ("Pads/Patch " + juce::String (i));
    ASSERT_EQ (presets::saveFavorites (full), presets::FavouritesSave::saved);

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    bar.step (+1);
    ASSERT_TRUE (window.pumpUntil ([&] { return bar.lastKey == "Bass/A"; }));

    window.click (starOf (window));
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    EXPECT_TRUE (window.editor().getScreenBounds().contains (test::findAlertWindow()->getScreenBounds()))
        << "the alert stands out of the window";   // as one centred on the bar at the window's top did
    EXPECT_EQ (window.answerAlert(), "Couldn't save the favourites. A was not added to the favourites. The list would be too long "
                                     "to read back (its file may hold up to 4 MB). Remove a few favourites first.");
    EXPECT_FALSE (bar.isFavourite);
    EXPECT_FALSE (test::colourNear (starCentrePixel (window, "not added"), theme::accent, 40));
    EXPECT_EQ (presets::loadFavorites(), full);

    const auto elsewhere = library.temp / "Favorites.xml";
    ASSERT_TRUE (elsewhere.replaceWithText ("a file where a folder should be"));
    presets::favoritesFileForTests = elsewhere.getChildFile ("Favorites.xml");
    window.click (starOf (window));
    EXPECT_TRUE (window.answerAlert().startsWith ("Couldn't save the favourites. A was not added to the favourites. "
                                                  "The favourites file could not be written"));
    EXPECT_FALSE (bar.isFavourite);
}

TEST (PresetBarTest, BarFollowsThePatchWithinOnePoll)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    bar.step (+1);   // an arrow repaints the bar itself
    const int clean = rightmostText (window.snapshot ("clean", &bar));
    ASSERT_GT (clean, 0);
    const auto onScreen = [&] { return rightmostText (test::presetBarOnScreen (window)); };   // the name's end there
    ASSERT_TRUE (window.pumpUntil ([&] { return std::abs (onScreen() - clean) <= 1; }));

    // A wheel step on the filter's first knob.
    KnobComponent* knob = nullptr;
    for (auto& panel : window.editor().rackView.panels)
        for (auto& control : panel->controls)
            if (knob == nullptr && panel->module->spec.type == ModuleType::vcf)
                knob = dynamic_cast<KnobComponent*> (control.get());
    ASSERT_NE (knob, nullptr);

    // Changes only the 8 Hz poll tells the bar of, each made as soon as the screen showed the one
    // before, that is just after a poll: the next comes a whole period later, 125 ms. Counted in
    // the display's blanks, which a busy machine delays as much as the poll: one period's worth,
    // and as many again for a paint the window holds back while the server still takes the last
    // one. A bar that polls at a third of its rate or slower fails this, one that stopped too.
    struct Change
    {
        const char* what;   // and the name of its picture
        std::function<void()> make;
        std::function<bool (int rightmost)> shown;
    };
    const Change changes[] = {
        // The name grew by "  *". A repaint held back from before the knob turned (the server
        // still taking the last picture) may show the mark first, and the save below takes the
        // mark back: the poll must have seen it, or it sees no change.
        { "edited", [&] { window.wheel (window.centreOf (*knob), 0.23f); },
          [&] (int rightmost) { return rightmost > clean + 6 && bar.lastEdited; } },
        { "saved", [&] { window.processor().setPresetInfo ("Bass", "A"); },
          [&] (int rightmost) { return std::abs (rightmost - clean) <= 1; } },   // as a save names it
        { "renamed", [&] { window.processor().setPresetInfo ("Bass", "A and a longer name"); },
          [&] (int rightmost) { return rightmost > clean + 30; } },
    };
    const double blanksPerPoll = test::blankRate (bar) / 8.0;
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        test::BlankCounter blanks (window.editor());
        c.make();
        ASSERT_TRUE (window.pumpUntil ([&] { return c.shown (onScreen()); }));
        EXPECT_LE (blanks.count, 2.0 * blanksPerPoll);
        window.onScreen (c.what, bar);
    }

    // Loading clears the mark: a knob turned, then the patch loaded again.
    window.processor().setPresetInfo ("Bass", "A");
    window.wheel (window.centreOf (*knob), 0.23f);
    ASSERT_TRUE (window.pumpUntil ([&]
    {
        const int rightmost = onScreen();
        return rightmost > clean + 6 && rightmost < clean + 30;   // "A  *", no longer the long name
    }));
    bar.step (+1);
    EXPECT_TRUE (window.pumpUntil ([&] { return std::abs (onScreen() - clean) <= 1; }));
    EXPECT_EQ (rightmostText (window.snapshot ("reloaded", &bar)), clean);
}

// A name given and taken back between two polls, with a paint between them (the bar repainted
// for anything else): the poll sees the name it saw before, yet the screen shows the passing one
// until the next poll puts the name back.
TEST (PresetBarTest, ANameShownBetweenTwoPollsGoesAtTheNextPoll)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");

    EditorWindow window;
    auto& bar = window.editor().presetBar;
    bar.step (+1);
    const int clean = rightmostText (window.snapshot ("clean", &bar));
    ASSERT_GT (clean, 0);
    const auto onScreen = [&] { return rightmostText (test::presetBarOnScreen (window)); };

    // The passing name must reach the screen within one period, unseen by the poll: tried again
    // when a poll came first.
    bool shownUnpolled = false;
    for (int attempt = 0; attempt < 20 && ! shownUnpolled; ++attempt)
    {
        window.processor().setPresetInfo ("Bass", "A");
        ASSERT_TRUE (window.pumpUntil ([&] { return bar.lastKey == "Bass/A" && std::abs (onScreen() - clean) <= 1; }));

        window.processor().setPresetInfo ("Bass", "A and a longer name");
        bar.repaint();
        window.pumpUntil ([&] { return onScreen() > clean + 30; }, 60);
        shownUnpolled = bar.lastKey == "Bass/A" && onScreen() > clean + 30;
    }
    ASSERT_TRUE (shownUnpolled);

    window.processor().setPresetInfo ("Bass", "A");
    EXPECT_TRUE (window.pumpUntil ([&] { return std::abs (onScreen() - clean) <= 1; }));
    window.onScreen ("name-back", bar);
}

TEST (PresetBarTest, MenuListsTheLibraryAndLoadsWhatIsChosen)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    library.add ("Bass/A.vondpatch");
    library.add ("Bass/B.vondpatch");
    library.add ("Pads/C.vondpatch");
    presets::saveFavorites ({ "Pads/C" });

    EditorWindow window;
    window.editor().presetBar.step (+1);   // Bass/A is current

    // Main menu: FAVORITES, Bass, Pads, then the fixed items.
    ASSERT_TRUE (openMenu (window));
    const juce::String star = juce::String::charToString ((juce::juce_wchar) 0x2605) + " ";
    EXPECT_EQ (openMenuTexts(),
               juce::StringArray (star + "FAVORITES", "Bass", "Pads", "Starter Patch", "Basic Polysynth", "Empty Rack",
                                  "Save patch...", "Open a patch file...", "Show the patch folder"));
    test::writeArtifact (test::findPopupMenu()->createComponentSnapshot (test::findPopupMenu()->getLocalBounds()), "menu");

    // The favourites submenu names the category; a category's items carry the star.
    ASSERT_TRUE (test::openSubmenu (1));
    window.pump (100);
    EXPECT_EQ (openMenuTexts(), juce::StringArray ("C   (Pads)"));
    test::pressKeyIn (*test::findPopupMenu(), juce::KeyPress (juce::KeyPress::leftKey));
    window.pump (100);
    ASSERT_TRUE (test::openSubmenu (2));   // FAVORITES stays highlighted: Pads is two lines down
    window.pump (100);
    EXPECT_EQ (openMenuTexts(), juce::StringArray (star + "C"));
    test::chooseMenuItem (1);
    ASSERT_TRUE (window.pumpUntil ([&] { return current (window) == Preset { "Pads", "C" }; }));
    window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });

    // Fixed items: the built-in patches.
    const std::pair<int, Preset> fixed[] = {
        { 5, { "", "Basic Polysynth" } }, { 6, { "", "Empty Rack" } }, { 4, { "", "Starter Patch" } },
    };
    for (const auto& [item, expected] : fixed)
    {
        ASSERT_TRUE (openMenu (window));
        test::chooseMenuItem (item);
        EXPECT_TRUE (window.pumpUntil ([&] { return current (window) == expected; })) << expected;
        window.pumpUntil ([] { return test::findPopupMenu() == nullptr; });
        EXPECT_EQ (window.editor().rackView.panels.size(), window.processor().rack.placements.size());
    }
    EXPECT_TRUE (window.processor().rack.placements.size() > 0);
}

TEST (PresetBarTest, MenuShowsThePatchFolderAndAsksForSaving)
{
    VOND_REQUIRE_DISPLAY();
    test::LibraryFolder library;
    EditorWindow window;

    // An empty library: FAVORITES with its hint, then the fixed items.
    ASSERT_TRUE (openMenu (window));
    EXPECT_EQ (openMenuTexts().size(), 7);
    test::chooseMenuItem (7);
    ASSERT_TRUE (window.pumpUntil ([&] { return ! window.opened().isEmpty(); }));
    EXPECT_EQ (window.opened(), juce::StringArray (library.folder.getFullPathName()));

    int saves = 0, opens = 0;
    window.editor().presetBar.onSaveRequested = [&] { ++saves; };
    window.editor().presetBar.onOpenRequested = [&] { ++opens; };
    for (int item : { 5, 6 })
    {
        ASSERT_TRUE (openMenu (window));
        test::chooseMenuItem (item);
        window.pumpUntil ([&] { return saves + opens == item - 4; });
    }
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (opens, 1);
}
} // namespace
} // namespace vond
