// Opening a folder or a page that fails is told: the real launcher runs with a stand-in opener on
// PATH (none, or one that fails), and the alert names the folder or the address in a field the
// user can select and copy from, beside the alert's icon.

#include "app/Launcher.h"
#include "app/Presets.h"
#include "app/Updates.h"
#include "tests/support/StandInOpener.h"
#include "tests/ui/UiHarness.h"

namespace vond
{
namespace
{
using test::EditorWindow;

TEST (LaunchFailureTest, AFolderOrPageThatCouldNotBeOpenedIsToldWithItsPathToCopy)
{
    VOND_REQUIRE_DISPLAY();
    const juce::String page = "https://tamberlow.com/vondrel/1.1.0";
    const struct
    {
        const char* name;
        const char* opener;   // none: no opener on PATH
        std::function<bool (EditorWindow&)> open;
        std::function<juce::String()> target;
        const char* title;
    } cases[] = {
        { "preset menu, Show the patch folder, no opener", nullptr,
          [] (EditorWindow& w) { return w.openMenu (w.editor().presetBar) && test::chooseMenuItem ((int) test::menuLines().size()); },
          [] { return presets::patchFolder().getFullPathName(); }, "Couldn't open the folder" },
        { "RACK, the version line, an opener that fails", "exit 3\n",
          [] (EditorWindow& w) { return w.openMenu (w.editor().rackButton) && test::chooseMenuItem (9); },
          [] { return updates::siteAddress; }, "Couldn't open the page" },
        { "DOWNLOAD, an opener killed", "kill -9 $$\n",
          [page] (EditorWindow& w)
          {
              auto& notice = w.editor().updateNotice;
              notice.show ({ "1.1.0", page, {}, {} });
              w.click (w.centreOf (notice.downloadButton));
              return true;
          },
          [page] { return page; }, "Couldn't open the page" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorWindow window;
        launcher::openForTests = nullptr;   // the real launcher (the window puts the recorder back)
        test::StandInOpener opener (c.opener);

        ASSERT_TRUE (c.open (window));
        ASSERT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() != nullptr; }));
        auto& alert = *test::findAlertWindow();
        window.snapshot ("alert", &alert);
        EXPECT_TRUE (test::alertText (alert).startsWith (c.title)) << test::alertText (alert);

        auto* field = alert.getTextEditor ("target");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), c.target());
        EXPECT_EQ (field->getHighlightedText(), c.target());   // selected, ready to copy
        EXPECT_TRUE (field->isReadOnly());

        // The field stands beside the warning icon: none of the icon's pixels, as the alert's own
        // paint draws them without its children, lies under it.
        juce::Image face (juce::Image::RGB, alert.getWidth(), alert.getHeight(), true);
        {
            juce::Graphics g (face);
            static_cast<juce::Component&> (alert).paint (g);   // the look and feel's alert box
        }
        juce::Rectangle<int> icon;
        for (int y = 0; y < face.getHeight(); ++y)
            for (int x = 0; x < face.getWidth(); ++x)
                if (const auto p = face.getPixelAt (x, y); p.getRed() > p.getGreen() + 40 && p.getRed() > p.getBlue() + 40)
                    icon = icon.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
        EXPECT_GT (icon.getWidth(), 60) << "no icon found";
        EXPECT_FALSE (field->getBounds().intersects (icon)) << field->getBounds().toString() << " over " << icon.toString();
        EXPECT_GE (field->getWidth(), 300);

        test::pressKeyIn (alert, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (window.pumpUntil ([] { return test::findAlertWindow() == nullptr; }));
    }
}
} // namespace
} // namespace vond
