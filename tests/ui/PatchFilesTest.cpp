// Saving and opening patch files through JUCE's own file chooser, typed into as a user types:
// where the save dialog starts and what it proposes, the name and category a saved file takes
// from its folder, the question before a file is replaced (asked about the file written, with
// its extension), a failed write that leaves the old file, and an open that the view follows or
// that an alert reports.

#include "tests/ui/LibraryHarness.h"
#include "ui/RackGeometry.h"

#include <FactoryPresetData.h>

#include <csignal>
#include <sys/resource.h>

namespace vond
{
namespace
{
using test::EditorWindow;

// Skips when a desktop dialog would replace JUCE's own FileChooserDialogBox, which the helpers
// below drive. The do-while(false) wrapper makes the macro behave as a single statement.
#define VOND_REQUIRE_OWN_CHOOSER()                                                    \
    do                                                                                \
    {                                                                                 \
        if (juce::FileChooser::isPlatformDialogAvailable())                           \
            GTEST_SKIP() << "a desktop file dialog (zenity, kdialog) would be used";  \
    } while (false)

// Opens the save or open dialog and returns it (null when none appeared).
juce::FileChooserDialogBox* openChooser (EditorWindow& window, const std::function<void()>& open)
{
    open();
    // If no chooser appears, pumpUntil gives up and the function returns null.
    window.pumpUntil ([] { return test::findFileChooser() != nullptr; });
    window.pump (50);
    return test::findFileChooser();
}

// Types a name and presses Return; a path (with "/") is typed and entered with Return, which
// takes the dialog to its folder, and then chosen with the dialog's button.
void typeAndChoose (EditorWindow& window, juce::FileChooserDialogBox& box, const juce::String& text)
{
    test::typeFileName (box, text);
    test::pressKeyIn (box, juce::KeyPress (juce::KeyPress::returnKey));
    window.pump (50);
    // For a path, Return only moves the browser to that folder, so the Save or Open button is
    // needed to choose the file. For a plain name, Return alone chooses it.
    if (text.containsChar ('/'))
    {
        const bool saving = test::browserOf (box)->isSaveMode();
        EXPECT_TRUE (test::clickButtonIn (box, saving ? "Save" : "Open"));
        window.pump (50);
    }
}

bool chooserClosed (EditorWindow& window)
{
    return window.pumpUntil ([] { return test::findFileChooser() == nullptr; });
}

void setPreset (VondrelAudioProcessor& p, const juce::String& category, const juce::String& name)
{
    p.setPresetInfo (category, name);
}

// The parsed XML, which is null when the text is not XML, is kept alongside the raw text for
// checks on the exact characters.
struct Root
{
    std::unique_ptr<juce::XmlElement> xml;
    juce::String text;
};

Root readPatch (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    return { juce::parseXML (text), text };
}

// A library holding the user's Riff.vondpatch, which is no patch the program wrote.
struct OldRiff
{
    OldRiff() { EXPECT_TRUE (riff.replaceWithText (text)); }

    test::LibraryFolder library;
    // Members are initialised in the order they are declared, so library exists before riff is
    // made from its folder. The text is written in the constructor body, which runs after all
    // members are initialised.
    const juce::File riff = library.folder.getChildFile ("Riff.vondpatch");
    const juce::String text = "my old riff";
};

// ---------------------------------------------------------------------------------------------

struct ProposalCase
{
    const char* what;
    const char* category;
    const char* name;
    bool bassFolder;           // the Bass folder exists
    const char* startFolder;   // relative to the patch folder; "" for the folder itself
    const char* proposed;
};

TEST (PatchFilesTest, SaveStartsInTheCategoryFolderProposingTheName)
{
    VOND_REQUIRE_DISPLAY();
    VOND_REQUIRE_OWN_CHOOSER();

    // An empty category starts the dialog in the patch folder. An existing Bass folder is used as
    // the start, and a missing one falls back to the patch folder. Slashes are removed from a
    // proposed name, so "../../x" becomes "....x" and the "../.." category does not leave the
    // folder.
    const ProposalCase cases[] = {
        { "the starter patch", "", "Starter Patch", true, "", "Starter Patch.vondpatch" },
        { "a Bass patch", "Bass", "Sub", true, "Bass", "Sub.vondpatch" },
        { "a Bass patch, its folder deleted", "Bass", "Sub", false, "", "Sub.vondpatch" },
        { "a foreign patch's category and name", "../..", "../../x", true, "", "....x.vondpatch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::LibraryFolder library;
        if (c.bassFolder)
            library.folder.getChildFile ("Bass").createDirectory();

        EditorWindow window ([&] (VondrelAudioProcessor& p) { setPreset (p, c.category, c.name); });
        auto* box = openChooser (window, [&] { window.click (window.centreOf (window.editor().saveButton)); });
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (test::browserOf (*box)->getRoot(), library.folder.getChildFile (c.startFolder));
        EXPECT_EQ (test::fileNameBox (*box)->getText(), c.proposed);
        window.snapshot ("save-dialog");
        test::writeArtifact (box->createComponentSnapshot (box->getLocalBounds()), "chooser");

        // Cancelled: nothing is written, nothing changes.
        EXPECT_TRUE (test::clickButtonIn (*box, "Cancel"));
        EXPECT_TRUE (chooserClosed (window));
        window.pump (50);
        // An empty scan means the cancel left nothing in the library.
        EXPECT_EQ (presets::scan().size(), 0u);
        EXPECT_EQ (window.processor().getPresetName(), c.name);
    }
}

struct SaveCase
{
    const char* what;
    const char* category;     // of the patch before saving
    juce::String typed;       // into the name box: a name, or a full path
    juce::String written;     // the file expected, relative to the temp folder
    const char* name;
    const char* savedCategory;
};

TEST (PatchFilesTest, SavedFileTakesItsNameAndCategoryFromWhereItIsWritten)
{
    VOND_REQUIRE_DISPLAY();
    VOND_REQUIRE_OWN_CHOOSER();

    test::TempFolder outside;
    outside.folder.getChildFile ("Desktop").createDirectory();

    // The written paths show that the library's patch folder is "Patches" under its temp folder.
    // An empty category is saved as "My Patches", and a file outside the library takes its
    // folder's name, "Desktop", as its category.
    const SaveCase cases[] = {
        { "into the category's folder", "Bass", "My Bass", "Patches/Bass/My Bass.vondpatch", "My Bass", "Bass" },
        { "into the patch folder", "", "Top", "Patches/Top.vondpatch", "Top", "My Patches" },
        { "another extension is replaced", "", "Riff.txt", "Patches/Riff.vondpatch", "Riff", "My Patches" },
        { "outside the library", "", outside.folder.getChildFile ("Desktop/Song").getFullPathName(), "Desktop/Song.vondpatch",
          "Song", "Desktop" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::LibraryFolder library;
        library.folder.getChildFile ("Bass").createDirectory();
        // Only the outside case resolves its path against the other temp folder.
        const auto expected = juce::String (c.what) == "outside the library" ? outside.folder.getChildFile (c.written)
                                                                              : library.temp.folder.getChildFile (c.written);

        EditorWindow window ([&] (VondrelAudioProcessor& p) { setPreset (p, c.category, "Old Name"); });
        window.processor().rack.valueEdits += 1;   // edited, so that saving visibly clears the mark

        auto* box = openChooser (window, [&] { window.click (window.centreOf (window.editor().saveButton)); });
        ASSERT_NE (box, nullptr);
        typeAndChoose (window, *box, c.typed);
        ASSERT_TRUE (chooserClosed (window));
        // The file may appear after the dialog has closed, so the test waits for it.
        ASSERT_TRUE (window.pumpUntil ([&] { return expected.existsAsFile(); })) << expected.getFullPathName();

        EXPECT_FALSE (expected.withFileExtension ("txt").exists());
        const auto saved = readPatch (expected);
        ASSERT_NE (saved.xml, nullptr);
        EXPECT_EQ (saved.xml->getStringAttribute ("name"), c.name);
        EXPECT_EQ (saved.xml->getStringAttribute ("category"), c.savedCategory);
        // The header is fixed down to its characters: the XML declaration, CRLF and a blank line,
        // then PATCH with its attributes in this order.
        EXPECT_TRUE (saved.text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PATCH version=\"1\" rows=\"4\" width=\"84\" name=\""))
            << saved.text.substring (0, 120);
        // With every CRLF removed, no bare newline may remain.
        EXPECT_FALSE (saved.text.replace ("\r\n", "").containsChar ('\n'));

        EXPECT_EQ (window.processor().uiState.getProperty ("presetCategory").toString(), c.savedCategory);
        EXPECT_EQ (window.processor().getPresetName(), c.name);
        EXPECT_EQ (window.processor().editCount(), window.processor().savedEditCount);
    }
}

TEST (PatchFilesTest, FactoryPatchOpenedAndSavedUnchangedKeepsItsBytes)
{
    VOND_REQUIRE_DISPLAY();
    VOND_REQUIRE_OWN_CHOOSER();
    test::LibraryFolder library;
    // The factory resource is copied into Bass, and its bytes are kept so they can be compared
    // after the save.
    const auto file = library.add ("Bass/Acid Line.vondpatch", "Acid_Line_vondpatch");
    juce::MemoryBlock factory;
    file.loadFileAsData (factory);

    EditorWindow window;
    ASSERT_TRUE (window.processor().loadPatchFile (file));

    // The dialog proposes the file itself; JUCE's chooser asks before replacing it.
    auto* box = openChooser (window, [&] { window.editor().savePatch(); });
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (test::fileNameBox (*box)->getText(), "Acid Line.vondpatch");
    EXPECT_TRUE (test::clickButtonIn (*box, "Save"));
    // JUCE's chooser asks before replacing the file, and Return confirms. The check below shows
    // that the program asks no second question.
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
    test::pressKeyIn (*test::findAlertWindow(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (chooserClosed (window));
    window.pump (200);
    EXPECT_EQ (test::findAlertWindow(), nullptr) << "asked once";

    juce::MemoryBlock saved;
    file.loadFileAsData (saved);
    EXPECT_EQ (saved, factory);
}

TEST (PatchFilesTest, ReplacingAFileIsAskedAboutTheFileWritten)
{
    VOND_REQUIRE_DISPLAY();
    VOND_REQUIRE_OWN_CHOOSER();
    const OldRiff old;
    EditorWindow window;

    // "Riff" is no file, so the chooser does not ask; the program asks about Riff.vondpatch.
    for (const bool replace : { false, true })
    {
        SCOPED_TRACE (replace ? "replaced" : "kept");
        auto* box = openChooser (window, [&] { window.editor().savePatch(); });
        ASSERT_NE (box, nullptr);
        typeAndChoose (window, *box, "Riff");
        ASSERT_TRUE (chooserClosed (window));
        ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
        auto* alert = test::findAlertWindow();
        EXPECT_TRUE (test::alertText (*alert).contains (old.riff.getFullPathName())) << test::alertText (*alert);
        test::writeArtifact (alert->createComponentSnapshot (alert->getLocalBounds()), "question");

        test::pressKeyIn (*alert, juce::KeyPress (replace ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        window.pumpUntil ([] { return test::findAlertWindow() == nullptr; });
        window.pump (100);

        if (replace)
        {
            EXPECT_EQ (readPatch (old.riff).xml->getStringAttribute ("name"), "Riff");
            EXPECT_EQ (window.processor().getPresetName(), "Riff");
        }
        else
        {
            EXPECT_EQ (old.riff.loadFileAsString(), old.text);
            EXPECT_EQ (window.processor().getPresetName(), "Starter Patch");
        }
    }
}

TEST (PatchFilesTest, FailedWriteKeepsTheOldFileAndTheName)
{
    VOND_REQUIRE_DISPLAY();
    VOND_REQUIRE_OWN_CHOOSER();
    const OldRiff old;
    EditorWindow window;
    auto* box = openChooser (window, [&] { window.editor().savePatch(); });
    ASSERT_NE (box, nullptr);
    typeAndChoose (window, *box, "Riff.vondpatch");
    ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));

    // A full disk, as the process sees it: no file may grow beyond 64 bytes while it writes.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit unlimited {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &unlimited), 0);
    rlimit small = unlimited;
    small.rlim_cur = 64;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    test::pressKeyIn (*test::findAlertWindow(), juce::KeyPress (juce::KeyPress::returnKey));
    const bool closed = chooserClosed (window);
    window.pump (200);

    ::setrlimit (RLIMIT_FSIZE, &unlimited);
    std::signal (SIGXFSZ, oldHandler);

    ASSERT_TRUE (closed);
    EXPECT_EQ (old.riff.loadFileAsString(), old.text);
    EXPECT_EQ (window.processor().getPresetName(), "Starter Patch");
    // Only Riff.vondpatch remains, so the failed write left no other patch file in the folder.
    EXPECT_EQ (old.library.folder.findChildFiles (juce::File::findFiles, false, "*.vondpatch").size(), 1) << "no temporary file left";
}

TEST (PatchFilesTest, OpenedPatchReplacesTheRackAndTheViewFollows)
{
    VOND_REQUIRE_DISPLAY();
    VOND_REQUIRE_OWN_CHOOSER();
    test::LibraryFolder library;
    test::TempFolder outside;

    // A patch of two rows, and a text file that is no patch.
    const auto small = outside / "Small.vondpatch";
    {
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource ("Rubber_Ladder_vondpatch", size);
        // A factory patch is turned into a two-row patch named "Tiny" by replacing text.
        const auto text = juce::String::fromUTF8 (data, size).replace ("rows=\"4\"", "rows=\"2\"").replace ("name=\"Rubber Ladder\"", "name=\"Tiny\"");
        ASSERT_TRUE (small.replaceWithText (text));
    }
    const auto notPatch = outside / "Notes.vondpatch";
    ASSERT_TRUE (notPatch.replaceWithText ("just some notes"));

    EditorWindow window;
    auto& e = window.editor();
    const int revision = window.processor().rack.revision.load();

    auto* box = openChooser (window, [&] { e.openPatch(); });
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (test::browserOf (*box)->getRoot(), library.folder);
    typeAndChoose (window, *box, notPatch.getFullPathName());
    ASSERT_TRUE (chooserClosed (window));
    EXPECT_EQ (window.answerAlert(), "Couldn't open Notes.vondpatch. This is not a Vondrel patch: its text is not XML that Vondrel reads."
                                     "\n\nThe patch in the rack is unchanged.");
    EXPECT_EQ (window.processor().getPresetName(), "Starter Patch");
    // An unchanged revision shows that the failed open left the rack alone.
    EXPECT_EQ (window.processor().rack.revision.load(), revision);

    box = openChooser (window, [&] { e.openPatch(); });
    ASSERT_NE (box, nullptr);
    typeAndChoose (window, *box, small.getFullPathName());
    ASSERT_TRUE (chooserClosed (window));
    // The open finishes later, so the test waits for the new name.
    ASSERT_TRUE (window.pumpUntil ([&] { return window.processor().getPresetName() == "Tiny"; }));

    EXPECT_EQ (window.processor().rack.rows, 2);
    EXPECT_EQ (e.rackView.panels.size(), window.processor().rack.placements.size());
    EXPECT_EQ (e.rackView.getHeight(), geometry::viewHeight (2));
    // mat00 is the view's horizontal scale. The holder's height rounds the scaled view height up;
    // for example, 301 px at 0.5 gives 150.5, so 151.
    const float scale = e.rackView.getTransform().mat00;
    EXPECT_EQ (e.rackHolder.getHeight(), (int) std::ceil ((float) geometry::viewHeight (2) * scale));
    window.pump (200);
    window.snapshot ("opened");
}
} // namespace
} // namespace vond
