/*
 * Drives the real editor in a desktop window for UI tests. EditorWindow saves and redirects the
 * settings file, update service address and launcher hook, creates the processor and editor, shows
 * the editor, and waits until it holds the keyboard focus. Tests then send synthetic mouse, wheel,
 * key and file-drop events straight to the window's peer, or use the server helpers for real
 * pointer and key events, pumping the message loop between steps so queued work runs. Free
 * functions find the newest popup menu or alert on the desktop and walk menus with key presses,
 * reading items through their accessibility handlers. Snapshots and screen grabs are written as
 * PNG artifacts named after the running test.
 */
#include "tests/ui/UiHarness.h"
#include "app/Launcher.h"
#include "app/Settings.h"
#include "app/Updates.h"

namespace vond::test
{
namespace
{
// Where the window opens on the screen, and where the real X pointer is parked: outside every
// window the tests open, so the server never sends the window pointer events of its own that
// would interleave with the injected ones.
const juce::Point<int> windowPosition { 64, 64 };
const juce::Point<int> pointerPark { 0, 0 };

// Returns "Suite.Name" of the running googletest test, or "no-test" outside one. It is used as the
// prefix of artifact file names.
juce::String currentTestName()
{
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        return juce::String (info->test_suite_name()) + "." + info->name();
    return "no-test";
}

// Wall-clock milliseconds, used as the timestamp of every injected mouse event.
juce::int64 now() { return juce::Time::currentTimeMillis(); }
} // namespace

//==============================================================================
EditorWindow::Redirected::Redirected()
    : settingsFile (settings::fileForTests), serviceAddress (updates::serviceAddress), opener (launcher::openForTests)
{
}

// Restores the settings file, service address and launcher hook saved at construction, so code
// running afterwards sees the values that were there before.
EditorWindow::Redirected::~Redirected()
{
    settings::fileForTests = settingsFile;
    updates::serviceAddress = serviceAddress;
    launcher::openForTests = opener;
}

// The hooks are redirected before the processor exists. Anything the processor or editor reads or
// opens during creation therefore uses Settings.xml under home.home, an empty service address, and
// the openedTargets list.
EditorWindow::EditorWindow (const std::function<void (VondrelAudioProcessor&)>& setup)
{
    settings::fileForTests = home.home / "Settings.xml";
    updates::serviceAddress = {};
    // Targets are recorded in openedTargets instead of being opened. The lambda captures this and
    // stays installed until the saved hook is put back.
    launcher::openForTests = [this] (const juce::String& target) { openedTargets.add (target); };

    processorHolder = std::make_unique<VondrelAudioProcessor>();
    if (setup)
        setup (*processorHolder);

    auto* created = processorHolder->createEditorIfNeeded();
    // The result of createEditorIfNeeded is owned here. If it is not the expected editor type, it
    // is deleted and the test fails, leaving editorHolder null and no window shown.
    editorHolder.reset (dynamic_cast<VondrelAudioProcessorEditor*> (created));
    if (editorHolder == nullptr)
    {
        delete created;
        ADD_FAILURE() << "createEditor did not return the Vondrel editor";
        return;
    }

    // The real pointer is parked first, and the window is then placed at a spot that does not
    // cover it.
    juce::Desktop::setMousePosition (pointerPark);
    editorHolder->setTopLeftPosition (windowPosition);
    editorHolder->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editorHolder->setVisible (true);
    editorHolder->toFront (true);

    // The process must own the keyboard focus: JUCE dismisses popup menus of a process that
    // is not in the foreground.
    pumpUntil ([this] { return editorHolder->isShowing(); });
    peer().grabFocus();

    // Until JUCE has handled the server's FocusIn (it marks the process as the active one then):
    // a FocusIn handled later, mid-test, hands the keyboard focus to the editor and takes it from
    // whatever a gesture gave it to.
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer().getNativeHandle();
    // The native window handle is converted to an integer for wakeWindowOwner, which is called on
    // every poll so the server's focus events keep arriving.
    pumpUntil ([this, window]
    {
        wakeWindowOwner (window);
        return peer().isFocused() && juce::Process::isForegroundProcess() && editorHolder->hasKeyboardFocus (true);
    });
    wakeWindowOwner (window);   // anything the server sent before this is handled with it
    pump (20);
}

EditorWindow::~EditorWindow()
{
    // The editor is detached and deleted while the processor still exists; the processor is
    // destroyed only afterwards.
    closeEditor();
    processorHolder.reset();
}

void EditorWindow::closeEditor()
{
    // Open menus are dismissed before the editor goes. The processor is told of the deletion
    // before the editor is freed, and a short pump lets queued messages run.
    juce::PopupMenu::dismissAllActiveMenus();
    if (editorHolder != nullptr)
    {
        processorHolder->editorBeingDeleted (editorHolder.get());
        editorHolder.reset();
    }
    pump (10);
}

//==============================================================================
void EditorWindow::pump (int milliseconds)
{
    // Runs the JUCE message loop for the given time, so timers, asynchronous updates and repaints
    // happen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void EditorWindow::play (int milliseconds)
{
    // Each 33 ms slice at 48 kHz is 1584 samples, processed as 13 blocks of 128 (1664 samples),
    // before the loop is pumped for 33 ms. The count rounds up to whole slices: 100 ms gives 4
    // slices, at t = 0, 33, 66 and 99.
    constexpr int sliceMs = 33, blockSize = 128;
    // prepareToPlay runs only on the first play of a window; later calls continue without it.
    if (! prepared)
        processorHolder->prepareToPlay (48000.0, blockSize);
    prepared = true;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int t = 0; t < milliseconds; t += sliceMs)
    {
        for (int done = 0; done < 48 * sliceMs; done += blockSize)
            processorHolder->processBlock (buffer, midi);
        pump (sliceMs);
    }
}

bool EditorWindow::pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    // If the condition already holds, the function returns true without pumping. Otherwise it
    // pumps 5 ms at a time, and once past the deadline it checks the condition one last time, so a
    // condition met during the final pump still counts.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        pump (5);
    }
    return true;
}

juce::Point<float> EditorWindow::inPeer (const juce::Component& c, juce::Point<float> local) const
{
    // Converts to the editor's coordinates, which are the positions inside the peer that the
    // injected events use.
    return editorHolder->getLocalPoint (&c, local);
}

juce::Point<float> EditorWindow::centreOf (const juce::Component& c) const
{
    return inPeer (c, c.getLocalBounds().toFloat().getCentre());
}

//==============================================================================
juce::ModifierKeys EditorWindow::withButton (juce::ModifierKeys mods) const
{
    // The left button is added only when no button is given, so a right-button press from
    // rightClick stays right-only.
    return mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
}

void EditorWindow::inject (juce::Point<float> at, juce::ModifierKeys mods)
{
    // Components read the keyboard modifiers of a mouse event from the current modifier state.
    juce::ModifierKeys::currentModifiers = mods;
    // The event goes straight to the peer with the current time, as if it came from the window
    // system; the real pointer does not move.
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now());
}

void EditorWindow::mouseMove (juce::Point<float> at, juce::ModifierKeys mods)
{
    inject (at, mods.withoutMouseButtons());
}

void EditorWindow::mouseDown (juce::Point<float> at, juce::ModifierKeys mods)
{
    inject (at, mods.withoutMouseButtons());   // the pointer arrives before the press
    inject (at, withButton (mods));
}

void EditorWindow::mouseDrag (juce::Point<float> to, juce::ModifierKeys mods)
{
    inject (to, withButton (mods));
}

void EditorWindow::mouseUp (juce::Point<float> at, juce::ModifierKeys mods)
{
    // The release is sent at the end point, then the modifiers are cleared so later events see no
    // buttons or keys held.
    inject (at, mods.withoutMouseButtons());
    juce::ModifierKeys::currentModifiers = {};
}

void EditorWindow::click (juce::Point<float> at, juce::ModifierKeys mods)
{
    mouseDown (at, mods);
    mouseUp (at, mods);
}

void EditorWindow::rightClick (juce::Point<float> at)
{
    click (at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

// Intermediate points are evenly spaced and the last equals to. For example, 4 steps from (0, 0)
// to (40, 0) drag through x = 10, 20, 30 and 40. With 0 steps there is just a press and a release.
void EditorWindow::drag (juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys mods)
{
    mouseDown (from, mods);
    for (int i = 1; i <= steps; ++i)
        mouseDrag (from + (to - from) * ((float) i / (float) steps), mods);
    mouseUp (to, mods);
}

void EditorWindow::wheel (juce::Point<float> at, float deltaY, float deltaX, juce::ModifierKeys mods)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;

    inject (at, mods.withoutMouseButtons());
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, now(), details);
    juce::ModifierKeys::currentModifiers = {};
}

bool EditorWindow::key (const juce::KeyPress& keyPress)
{
    // Another window on the same server may have taken the focus meanwhile: take it back, so the
    // key reaches the component that had it (regaining the window's focus would otherwise hand
    // it to the editor).
    const juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());
    peer().grabFocus();
    peer().handleFocusGain();
    // The SafePointer is null if the component was deleted, so only a live component inside the
    // editor is refocused.
    if (focused != nullptr && editorHolder->isParentOf (focused))
        focused->grabKeyboardFocus();

    // The key's modifiers are in effect only while the key is dispatched. The result says whether
    // any component used the key.
    juce::ModifierKeys::currentModifiers = keyPress.getModifiers();
    const bool used = peer().handleKeyPress (keyPress);
    juce::ModifierKeys::currentModifiers = {};
    return used;
}

bool EditorWindow::typeKey (const juce::KeyPress& keyPress)
{
    const int code = keyPress.getKeyCode();
    unsigned long keysym = 0;
    // Only return, escape, tab and ASCII letters or digits are mapped. Letters are lowercased, so
    // 'A' and 'a' send the same keysym and shift comes from the modifiers. Any other key returns
    // false without sending anything.
    if (code == juce::KeyPress::returnKey)
        keysym = 0xff0d;   // XK_Return
    else if (code == juce::KeyPress::escapeKey)
        keysym = 0xff1b;   // XK_Escape
    else if (code == juce::KeyPress::tabKey)
        keysym = 0xff09;   // XK_Tab
    else if (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) code) && code < 128)
        keysym = (unsigned long) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);   // Latin-1 keysyms
    if (keysym == 0)
        return false;

    const auto mods = keyPress.getModifiers();
    return typeKeyOnServer (keysym, mods.isCtrlDown(), mods.isShiftDown());
}

bool EditorWindow::clickOnServer (juce::Component& target)
{
    // The real pointer goes to the target's centre in screen coordinates, and the function fails
    // early if the move fails.
    const auto at = target.getScreenBounds().getCentre();
    if (! movePointerOnServer (at.x, at.y))
        return false;
    pump (300);   // a menu highlights the item under the pointer, and takes no click in its first 250 ms
    pressLeftButtonOnServer (true);
    pump (60);
    pressLeftButtonOnServer (false);
    pump (60);
    // The pointer is parked again so the server sends the windows no pointer events of its own
    // after the click.
    movePointerOnServer (pointerPark.x, pointerPark.y);
    return true;
}

bool EditorWindow::dropFiles (juce::Point<float> at, const juce::StringArray& files)
{
    juce::ComponentPeer::DragInfo info;
    info.files = files;
    info.position = at.roundToInt();
    // A drag move at the same point comes before the drop, as in a system drag. The result is
    // whether a target accepted the drop.
    peer().handleDragMove (info);
    return peer().handleDragDrop (info);
}

bool EditorWindow::openMenu (juce::Component& button)
{
    click (centreOf (button));
    // True once any popup menu appears within pumpUntil's default timeout.
    return pumpUntil ([] { return findPopupMenu() != nullptr; });
}

juce::String EditorWindow::answerAlert (int withinMilliseconds)
{
    // Returns an empty string if no alert appears in time. Otherwise it reads the alert's text,
    // presses return inside it, and waits for it to close.
    if (! pumpUntil ([] { return findAlertWindow() != nullptr; }, withinMilliseconds))
        return {};
    auto* alert = findAlertWindow();
    const auto text = alertText (*alert);
    pressKeyIn (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([] { return findAlertWindow() == nullptr; });
    return text;
}

void EditorWindow::warpPointer (juce::Point<float> at)
{
    // Converts a point in the peer to screen coordinates and moves the real pointer there.
    juce::Desktop::setMousePosition (peer().localToGlobal (at).roundToInt());
}

juce::Image EditorWindow::screenshot (const juce::String& name)
{
    const auto area = peer().getBounds();
    const auto pixels = screenPixels (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    // The image is at least 1 x 1 and starts cleared. If the grab returns a different pixel count
    // from the area, it stays that way. Grabbed pixels are forced opaque.
    juce::Image image (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
    if (pixels.size() == (size_t) area.getWidth() * (size_t) area.getHeight())
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (0xFF000000u | pixels[(size_t) (y * area.getWidth() + x)]));
    writeArtifact (image, name);
    return image;
}

juce::Image EditorWindow::snapshot (const juce::String& name, juce::Component* component)
{
    // Renders the component through JUCE rather than reading the screen; with no component given,
    // it renders the whole editor.
    auto& c = component != nullptr ? *component : static_cast<juce::Component&> (*editorHolder);
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    writeArtifact (image, name);
    return image;
}

juce::Image EditorWindow::onScreen (const juce::String& name, const juce::Component& component)
{
    // The component's bounds in editor coordinates select the region read from the window's own
    // pixels. Only a valid result is written out.
    const auto area = editorHolder->getLocalArea (&component, component.getLocalBounds());
    auto image = windowPixels ((unsigned long) (juce::pointer_sized_uint) peer().getNativeHandle(), area);
    if (image.isValid())
        writeArtifact (image, name);
    return image;
}

//==============================================================================
namespace
{
template <typename Match>
juce::Component* newestDesktopWindow (Match&& match)
{
    auto& desktop = juce::Desktop::getInstance();
    // Walks the desktop components from the last added back to the first, so the newest visible
    // match is returned.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && match (*c))
            return c;
    return nullptr;
}
} // namespace

juce::Component* findPopupMenu()
{
    // Popup windows are recognised by the component name "menu".
    return newestDesktopWindow ([] (juce::Component& c) { return c.getName() == "menu"; });
}

juce::AlertWindow* findAlertWindow()
{
    return findDesktopWindow<juce::AlertWindow>();
}

bool pressKeyIn (juce::Component& window, const juce::KeyPress& keyPress)
{
    // Dispatches the key to that window's own peer regardless of focus, and returns false when the
    // window is not on the desktop.
    if (auto* p = window.getPeer())
        return p->handleKeyPress (keyPress);
    return false;
}

// Down n times in a menu window, then the key.
static void moveDownAndPress (juce::Component& menu, int n, int keyCode)
{
    for (int i = 0; i < n; ++i)
        pressKeyIn (menu, juce::KeyPress (juce::KeyPress::downKey));
    pressKeyIn (menu, juce::KeyPress (keyCode));
}

bool chooseMenuItem (int n)
{
    auto* menu = findPopupMenu();
    if (menu == nullptr)
        return false;

    // n Down presses from the top menu's unhighlighted start, then Return.
    moveDownAndPress (*menu, n, juce::KeyPress::returnKey);
    return true;
}

namespace
{
// The lines of the newest open menu with their item components, separators left out. JUCE 7
// describes each item to accessibility clients: its text, its tick, and whether it can be pressed
// or expanded.
std::vector<std::pair<MenuLine, juce::Component*>> menuItems()
{
    std::vector<std::pair<MenuLine, juce::Component*>> items;
    auto* menu = findPopupMenu();
    if (menu == nullptr)
        return items;

    for (auto* item : menu->getChildren())
        if (auto* handler = item->getAccessibilityHandler())
        {
            const auto text = handler->getTitle();
            if (text.isEmpty())
                continue;   // a separator
            const auto state = handler->getCurrentState();
            // An item counts as enabled if it offers a press action or can be expanded; its tick
            // comes from the checked state.
            const MenuLine line { text, handler->getActions().contains (juce::AccessibilityActionType::press) || state.isExpandable(),
                                  state.isChecked() };
            items.emplace_back (line, item);
        }
    return items;
}
} // namespace

std::vector<MenuLine> menuLines()
{
    std::vector<MenuLine> lines;
    for (const auto& [line, item] : menuItems())
        lines.push_back (line);
    return lines;
}

juce::Component* menuItem (int n)
{
    // Counts from 1 among enabled lines only. An n of 0 or less never reaches zero, so the result
    // is null.
    for (const auto& [line, item] : menuItems())
        if (line.enabled && --n == 0)
            return item;
    return nullptr;
}

juce::Component* menuItem (const juce::String& text)
{
    // Returns the first line whose text matches exactly, enabled or not.
    for (const auto& [line, item] : menuItems())
        if (line.text == text)
            return item;
    return nullptr;
}

juce::Button* buttonIn (juce::Component& window, const juce::String& text)
{
    // Depth-first search: each child is checked, then its descendants, before moving on to the
    // next child.
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* inside = buttonIn (*child, text))
            return inside;
    }
    return nullptr;
}

juce::StringArray tickedLines()
{
    juce::StringArray ticked;
    for (const auto& line : menuLines())
        if (line.ticked)
            ticked.add (line.text);
    return ticked;
}

bool openSubmenu (int n)
{
    auto* menu = findPopupMenu();
    if (menu == nullptr)
        return false;

    // No pump runs between the key press and the check, so the result is true only if a different
    // newest menu appears at once.
    moveDownAndPress (*menu, n, juce::KeyPress::rightKey);
    auto* submenu = findPopupMenu();
    return submenu != nullptr && submenu != menu;
}

bool chooseMenuPath (std::initializer_list<int> path)
{
    // For example, {2, 3} presses Down twice in the top menu, Right to open that item's submenu on
    // its first item, Down twice more to reach item 3, then Return. Any level that fails to open
    // returns false before Return.
    bool first = true;
    for (const int n : path)
    {
        if (! first)
        {
            // Right opens the submenu and highlights its first item.
            auto* parent = findPopupMenu();
            if (parent == nullptr || ! pressKeyIn (*parent, juce::KeyPress (juce::KeyPress::rightKey)))
                return false;
            // The submenu gets 30 ms to appear; if the newest menu is still the parent, nothing
            // opened.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            if (findPopupMenu() == parent)
                return false;
        }

        auto* menu = findPopupMenu();
        if (menu == nullptr)
            return false;
        // The top menu starts with nothing highlighted, a submenu on its first item.
        const int presses = first ? n : n - 1;
        for (int i = 0; i < presses; ++i)
            pressKeyIn (*menu, juce::KeyPress (juce::KeyPress::downKey));
        first = false;
    }

    auto* menu = findPopupMenu();
    return menu != nullptr && pressKeyIn (*menu, juce::KeyPress (juce::KeyPress::returnKey));
}

bool menuOpens (int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    // Pumps in 5 ms steps until a menu appears or the time runs out, then gives a final answer.
    while (findPopupMenu() == nullptr && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return findPopupMenu() != nullptr;
}

ModulePanel* panelOf (RackView& view, int moduleId)
{
    // A linear search by module id that returns null when no panel matches.
    for (auto& p : view.panels)
        if (p->module->id == moduleId)
            return p.get();
    return nullptr;
}

ModulePanel& panelOfType (RackView& view, const juce::String& type)
{
    for (auto& p : view.panels)
        if (p->module->spec.type == type)
            return *p;
    // Throwing instead of returning null makes a missing type fail the test at once; the first
    // matching panel wins.
    throw std::runtime_error ("no panel of type " + type.toStdString());
}

juce::File artifactFolder()
{
#ifdef VONDREL_UI_ARTIFACTS
    // The folder comes from the compile-time definition when it is set, otherwise from
    // "ui-artifacts" under the working directory. It is created on every call.
    const juce::File folder (VONDREL_UI_ARTIFACTS);
#else
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("ui-artifacts");
#endif
    folder.createDirectory();
    return folder;
}

juce::File writeArtifact (const juce::Image& image, const juce::String& name)
{
    const auto file = artifactFolder().getChildFile (juce::File::createLegalFileName (currentTestName() + "-" + name + ".png"));
    // The old file is deleted first, so a failed write leaves no stale image behind.
    file.deleteFile();
    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
    return file;
}

double blankRate (const juce::Component& c)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds());
    // The display's refresh rate, rounded. It falls back to 100 when no display covers the
    // component or the rate is unknown.
    const int hz = display != nullptr ? juce::roundToInt (display->verticalFrequencyHz.value_or (0.0)) : 0;
    return hz > 0 ? (double) hz : 100.0;
}

bool colourNear (juce::Colour a, juce::Colour b, int tolerance)
{
    // Each channel, alpha included, may differ by at most the tolerance. For example, tolerance 12
    // accepts (250, 250, 250) against opaque white.
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
           && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
} // namespace vond::test
