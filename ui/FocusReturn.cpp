#include "ui/FocusReturn.h"

namespace vond::focus
{
namespace
{
// The focused component of the last watch that found one: the home of a submenu's focus.
juce::Component::SafePointer<juce::Component> lastHome;

// Deletes itself with the window it watches.
class Watch : private juce::ComponentListener
{
public:
    Watch (juce::Component& w, juce::Component* focused) : window (w), home (focused)
    {
        window.addComponentListener (this);
    }

private:
    void componentVisibilityChanged (juce::Component& c) override
    {
        if (! c.isVisible())
            giveBack();
    }

    void componentBeingDeleted (juce::Component&) override
    {
        giveBack();
        window.removeComponentListener (this);
        delete this;
    }

    // Called before the window's peer is hidden or destroyed, while the server still counts it
    // as the focus holder.
    void giveBack()
    {
        auto* peer = window.getPeer();
        if (peer == nullptr || ! peer->isFocused() || home == nullptr || ! home->isShowing())
            return;
        if (auto* homePeer = home->getPeer())
            homePeer->grabFocus();
        home->grabKeyboardFocus();
    }

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> home;
};
} // namespace

void returnWhenClosed (juce::Component& window, juce::Component* home)
{
    if (home == nullptr)
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && ! window.isParentOf (focused)
                                                                            && focused != &window)
            home = focused;
    if (home != nullptr)
        lastHome = home;
    new Watch (window, lastHome.getComponent());
}

void returnWhenChooserCloses (juce::Component& home)
{
    if (auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        returnWhenClosed (*chooser, &home);
}
} // namespace vond::focus
