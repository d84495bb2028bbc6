#pragma once
// What the preset bar and patch file tests share: a patch folder of their own making (the
// factory set kept out by its marker, so the library holds only what a test puts there), the
// screen's pixels where the bar is, and JUCE's own file chooser found among the desktop's windows
// and typed into through its peer, as a user types.

#include "app/Presets.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiHarness.h"

#include <FactoryPresetData.h>

namespace vond::test
{
// A patch folder in a temp folder, with the current factory marker, set as the program's patch
// folder for the object's life; the favourites file beside it.
struct LibraryFolder
{
    LibraryFolder()
    {
        presets::patchFolderForTests = folder;
        presets::favoritesFileForTests = juce::File();
        folder.getChildFile (".factory-presets-v" + juce::String (presets::factoryPresetVersion)).create();
    }

    ~LibraryFolder()
    {
        presets::patchFolderForTests = juce::File();
        presets::favoritesFileForTests = juce::File();
    }

    // A real patch (a factory patch's text) at a path relative to the folder; the file.
    juce::File add (const juce::String& relativePath, const char* resource = "Rubber_Ladder_vondpatch") const
    {
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource (resource, size);
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (data, (size_t) size)) << relativePath;
        return file;
    }

    TempFolder temp;
    const juce::File folder = temp / "Patches";
};

// What the screen shows where the preset bar is: what the bar last repainted, unlike a snapshot.
inline juce::Image presetBarOnScreen (EditorWindow& window)
{
    auto& editor = window.editor();
    const auto handle = (unsigned long) (juce::pointer_sized_uint) window.peer().getNativeHandle();
    return windowPixels (handle, editor.getLocalArea (&editor.presetBar, editor.presetBar.getLocalBounds()));
}

// The newest open file chooser dialog (JUCE's own), or null.
inline juce::FileChooserDialogBox* findFileChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}

inline juce::FileBrowserComponent* browserOf (juce::FileChooserDialogBox& box) { return findChild<juce::FileBrowserComponent> (box); }

// The file name box: the browser's own text editor (the path box is a combo box).
inline juce::TextEditor* fileNameBox (juce::FileChooserDialogBox& box)
{
    auto* browser = browserOf (box);
    if (browser == nullptr)
        return nullptr;
    for (auto* child : browser->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;
    return nullptr;
}

// Clicks the button of that text in another top-level window (a dialog) through its own peer.
inline bool clickButtonIn (juce::Component& window, const juce::String& text)
{
    juce::Button* button = nullptr;
    std::function<void (juce::Component&)> search = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                button = b;
            search (*child);
        }
    };
    search (window);
    auto* peer = window.getPeer();
    if (button == nullptr || peer == nullptr)
        return false;

    const auto at = window.getLocalPoint (button, button->getLocalBounds().toFloat().getCentre());
    const auto time = juce::Time::currentTimeMillis();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (const auto mods : { juce::ModifierKeys(), left, juce::ModifierKeys() })
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }
    return true;
}

// Replaces the file name box's text by typing: select all, then one key per character.
inline void typeFileName (juce::FileChooserDialogBox& box, const juce::String& text)
{
    auto* editor = fileNameBox (box);
    ASSERT_NE (editor, nullptr);
    editor->grabKeyboardFocus();
    pressKeyIn (box, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    pressKeyIn (box, juce::KeyPress (juce::KeyPress::deleteKey));
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        pressKeyIn (box, juce::KeyPress ((int) *c, {}, *c));
}
} // namespace vond::test
