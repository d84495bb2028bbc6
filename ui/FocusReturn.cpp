#include "ui/FocusReturn.h"

#include <algorithm>
#include <vector>

namespace vond::focus
{
namespace
{
// The homes alive, oldest first: the newest acts.
std::vector<KeyboardHome*>& homes()
{
    static std::vector<KeyboardHome*> alive;
    return alive;
}

// The topmost window shown modally, other than the one going (nor inside it).
juce::Component* frontWindowBesides (const juce::Component& going)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = modal.getModalComponent (i);
            c != nullptr && c != &going && ! going.isParentOf (c) && c->isOnDesktop() && c->isShowing())
            return c;
    return nullptr;
}
} // namespace

// Follows one window until it is deleted.
class KeyboardHome::Watch : private juce::ComponentListener
{
public:
    Watch (KeyboardHome& h, juce::Component& w) : home (h), window (w) { window.addComponentListener (this); }
    ~Watch() override { window.removeComponentListener (this); }

private:
    // Both come before the window's peer is hidden or destroyed, while the server still counts
    // it as the focus holder.
    void componentVisibilityChanged (juce::Component&) override
    {
        if (! window.isVisible())
            home.windowGoing (window);
    }

    void componentBeingDeleted (juce::Component&) override
    {
        home.windowGoing (window);
        home.windowDeleted (window);   // deletes this watch
    }

    KeyboardHome& home;
    juce::Component& window;
};

KeyboardHome::KeyboardHome (juce::Component& e) : editor (e)
{
    homes().push_back (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardHome::~KeyboardHome()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    auto& alive = homes();
    alive.erase (std::remove (alive.begin(), alive.end(), this), alive.end());
}

void KeyboardHome::globalFocusChanged (juce::Component* focused)
{
    if (homes().back() != this)
        return;

    // A window that takes the focus as it opens (an alert, a dialog, a chooser) is met here.
    watchShownWindows();

    if (focused == nullptr)
        return;
    if (focused == &editor || editor.isParentOf (focused))
        lastFocused = focused;
    else if (focused->getTopLevelComponent() == editor.getTopLevelComponent())
        comeHome();   // the shell's Options button or title bar, where no key reaches the editor
}

void KeyboardHome::watchShownWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
            watch (*window);
}

void KeyboardHome::watch (juce::Component& window)
{
    if (&window != editor.getTopLevelComponent() && watches.find (&window) == watches.end())
        watches.emplace (&window, std::make_unique<Watch> (*this, window));
}

void KeyboardHome::windowGoing (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || ! peer->isFocused())
        return;

    if (auto* front = frontWindowBesides (window))
    {
        if (auto* frontPeer = front->getPeer())
            frontPeer->grabFocus();
        return;
    }
    comeHome();
}

void KeyboardHome::windowDeleted (juce::Component& window)
{
    watches.erase (&window);
}

void KeyboardHome::comeHome()
{
    auto* home = lastFocused != nullptr && lastFocused->isShowing() ? lastFocused.getComponent() : &editor;
    if (! home->isShowing())
        return;

    // The window first: a component takes the keyboard focus only in the focused window.
    if (auto* peer = home->getPeer())
        peer->grabFocus();
    home->grabKeyboardFocus();
}

void watch (juce::Component& window)
{
    if (! homes().empty())
        homes().back()->watch (window);
}
} // namespace vond::focus
