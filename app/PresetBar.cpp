#include "app/PresetBar.h"
#include "app/Launcher.h"
#include "app/Presets.h"
#include "engine/PluginProcessor.h"
#include "ui/Theme.h"

namespace
{
const juce::String starMark = juce::String::charToString ((juce::juce_wchar) 0x2605) + " ";

// The two lines shown while a note is up (px): the name's row from the top, the note's below it.
constexpr float noteNameRow = 19.0f;
constexpr float noteTop = 17.5f;
constexpr float noteFontHeight = 11.0f;

juce::String keyOf (const juce::String& category, const juce::String& name) { return category + "/" + name; }

// What an arrow click that skipped `skipped` files says; `first` is the first of them, and
// `others` tells that the current patch was not among them.
juce::String skipText (const vond::presets::Entry& first, vond::patch::Problem problem, int skipped, bool loaded, bool others)
{
    if (skipped == 0)
        return {};
    if (! loaded)
        return skipped == 1 ? first.name + " doesn't load: " + vond::patch::phrase (problem)
                            : "None of the " + juce::String (skipped) + (others ? " other" : "") + " patches loads";
    return skipped == 1 ? "Skipped " + first.name + ": " + vond::patch::phrase (problem)
                        : "Skipped " + first.name + " and " + juce::String (skipped - 1) + " more that don't load";
}
} // namespace

PresetBar::PresetBar (VondrelAudioProcessor& p) : processor (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String PresetBar::category() const
{
    return processor.uiState.getProperty ("presetCategory").toString();
}

juce::String PresetBar::favouriteKey() const
{
    return keyOf (category(), processor.getPresetName());
}

bool PresetBar::edited() const
{
    return processor.editCount() != processor.savedEditCount;
}

juce::Rectangle<float> PresetBar::starZone() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return { w - 52.5f, h / 2.0f - 11.5f, 23.0f, 23.0f };
}

//==============================================================================
void PresetBar::paint (juce::Graphics& g)
{
    using namespace vond;
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));

    theme::drawGlass (g, area, 6.0f);

    // Category tag and name, centred as one block between the arrow zones.
    const auto tagText = category().toUpperCase();
    auto name = processor.getPresetName();
    const bool nowEdited = edited();
    if (nowEdited)
        name += "  *";
    shownUnpolled = nowEdited != lastEdited || favouriteKey() != lastKey;

    const auto tagFont = theme::nexa (10.0f).withExtraKerningFactor (0.2f);
    const auto nameFont = theme::nexa (15.0f);
    const float tag = tagText.isEmpty() ? 0.0f : tagFont.getStringWidthFloat (tagText) + 12.0f;
    const float available = std::max (0.0f, area.getWidth() - 100.0f);
    const float block = std::min (nameFont.getStringWidthFloat (name) + tag, available);
    const float x = 50.5f + (available - block) / 2.0f;
    const float tagShown = std::min (block, tag);

    // With a note the name moves up and the note takes a second line under it.
    const auto shownNote = note();
    const float rowHeight = shownNote.isEmpty() ? area.getHeight() : noteNameRow;

    if (tag > 0.0f)
    {
        g.setColour (theme::accent);
        g.setFont (tagFont);
        g.drawText (tagText, juce::Rectangle<float> (x, 1.5f, tagShown, rowHeight),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (theme::text);
    g.setFont (nameFont);
    g.drawText (name, juce::Rectangle<float> (x + tagShown, 1.5f, block - tagShown, rowHeight),
                juce::Justification::centredLeft, true);

    if (shownNote.isNotEmpty())
    {
        g.setColour (theme::accent);
        g.setFont (theme::nexa (noteFontHeight));
        g.drawText (shownNote, juce::Rectangle<float> (50.5f, noteTop, available, area.getBottom() - noteTop - 1.0f),
                    juce::Justification::centred, true);
    }

    // The favourite star: filled when the patch is a favourite, else an outline that lights up
    // under the mouse and stays faint for a patch outside the library.
    juce::Path star;
    star.addStar ({ w - 41.0f, h / 2.0f }, 5, 3.15f, 7.5f, -juce::MathConstants<float>::halfPi);
    if (isFavourite)
    {
        g.setColour (theme::accent);
        g.fillPath (star);
    }
    else
    {
        g.setColour (category().isEmpty() ? theme::dimText.withAlpha ((juce::uint8) 0x4C)
                                          : starHovered ? theme::accent : theme::dimText);
        g.strokePath (star, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Previous and next arrows.
    const float cy = area.getHeight() / 2.0f + 0.5f;
    const float xr = w - 14.8f;
    juce::Path arrows;
    arrows.addTriangle (17.5f, cy - 4.5f, 17.5f, cy + 4.5f, 11.65f, cy);
    arrows.addTriangle (xr - 2.7f, cy - 4.5f, xr - 2.7f, cy + 4.5f, xr + 3.15f, cy);
    g.setColour (theme::dimText);
    g.fillPath (arrows);
}

//==============================================================================
void PresetBar::mouseMove (const juce::MouseEvent& e)
{
    const bool hovered = category().isNotEmpty() && starZone().contains (e.position);
    if (hovered == starHovered)
        return;

    starHovered = hovered;
    setTooltip (! hovered ? juce::String()
                : isFavourite ? "Remove from favourites"
                              : "Add to favourites (listed under FAVORITES)");
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    starHovered = false;
    repaint();
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    if (starZone().contains (e.position))
        toggleFavourite();
    else if (e.x <= previousArrowEnd())
        step (-1);
    else if (e.x >= nextArrowStart())
        step (+1);
    else
        showMenu();
}

void PresetBar::toggleFavourite()
{
    // A built-in patch lives in no folder and cannot be a favourite.
    if (category().isEmpty())
        return;

    const auto key = favouriteKey();
    auto favourites = library.favourites().keys;
    const bool add = ! library.favourites().contains (key);
    if (add)
        favourites.add (key);
    else
        favourites.removeString (key);

    // A list that did not save leaves the star as it was, and the user is told: the favourites
    // file is as it was, and so is what the menu lists.
    const auto saved = library.saveFavourites (favourites);
    if (saved != vond::presets::FavouritesSave::saved)
    {
        tellFavouritesNotSaved (saved, add);
        return;
    }

    isFavourite = add;
    repaint();
}

void PresetBar::tellFavouritesNotSaved (vond::presets::FavouritesSave why, bool adding)
{
    const auto limitMb = juce::String (vond::presets::maxFavoritesFileBytes / (1024 * 1024));
    const auto what = processor.getPresetName() + (adding ? " was not added to" : " was not removed from") + " the favourites. ";
    const auto message = why == vond::presets::FavouritesSave::tooLong
                             ? what + "The list would be too long to read back (its file may hold up to " + limitMb
                                   + " MB). Remove a few favourites first."
                             : what + "The favourites file could not be written (the disk may be full, or the folder "
                                      "not writable). It is unchanged.";
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't save the favourites", message, "OK",
                                            getTopLevelComponent());   // centred on the window, not the bar at its top
}

juce::String PresetBar::note() const
{
    return skipNoteKey == favouriteKey() ? skipNote : juce::String();
}

//==============================================================================
void PresetBar::patchLoaded (bool loaded)
{
    if (loaded && onPatchLoaded)
        onPatchLoaded();
}

void PresetBar::step (int direction)
{
    const auto shared = library.entries();
    const auto& entries = *shared;
    const int n = (int) entries.size();
    if (n == 0)
        return;

    // The last entry of this category and name is the current one (two may match).
    const auto name = processor.getPresetName();
    const auto cat = category();
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (entries[(size_t) i].name == name && entries[(size_t) i].category == cat)
            current = i;

    // Past a file that does not load, on in the same direction: each file at most once, and
    // never round to the current patch again, so a library of broken files ends the walk.
    const int onward = direction < 1 ? -1 : 1;
    int target = current >= 0 ? ((current + direction) % n + n) % n
                               : direction < 1 ? n - 1 : 0;
    int skipped = 0, firstSkipped = 0;
    auto problem = vond::patch::Problem::none;
    bool loaded = false;
    for (int attempt = 0; attempt < n && ! (attempt > 0 && target == current); ++attempt)
    {
        auto why = vond::patch::Problem::none;
        loaded = processor.loadPatchFile (entries[(size_t) target].file, why);
        if (loaded)
            break;
        if (skipped++ == 0)
        {
            firstSkipped = target;
            problem = why;
        }
        target = ((target + onward) % n + n) % n;
    }

    skipNote = skipText (entries[(size_t) firstSkipped], problem, skipped, loaded, current >= 0);
    skipNoteKey = favouriteKey();
    repaint();
    patchLoaded (loaded);
}

void PresetBar::showMenu()
{
    auto entries = library.entries();
    auto menu = patchMenu (*entries);

    // The ids map into this list, held by the menu, so files added or removed meanwhile shift nothing.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [bar = juce::Component::SafePointer<PresetBar> (this), entries = std::move (entries)] (int result)
    {
        if (bar == nullptr || result == 0)
            return;

        auto& p = bar->processor;
        bar->skipNote.clear();   // the note answers an arrow click, not what comes after
        switch (result)
        {
            case starterPatchItem: p.loadStarterPatch(); bar->patchLoaded (true); return;
            case basicPatchItem:   p.loadBasicPatch();   bar->patchLoaded (true); return;
            case emptyRackItem:    p.loadEmptyRack();    bar->patchLoaded (true); return;
            case saveItem:         if (bar->onSaveRequested) bar->onSaveRequested(); return;
            case openItem:         if (bar->onOpenRequested) bar->onOpenRequested(); return;
            case showFolderItem:   vond::launcher::openFolderOrTell (vond::presets::patchFolder()); return;
            default: break;
        }

        const int index = result - libraryItem;
        if (index < 0 || index >= (int) entries->size())
            return;

        const auto& file = (*entries)[(size_t) index].file;
        auto problem = vond::patch::Problem::none;
        const bool loaded = p.loadPatchFile (file, problem);
        bar->patchLoaded (loaded);
        if (! loaded && bar->onOpenFailed)
            bar->onOpenFailed (file, problem);
    });
}

juce::PopupMenu PresetBar::patchMenu (const std::vector<vond::presets::Entry>& entries)
{
    const auto& favourites = library.favourites();
    const auto cat = category();
    const auto name = processor.getPresetName();
    const auto isCurrent = [&] (const vond::presets::Entry& e) { return e.category == cat && e.name == name; };

    std::vector<bool> favourite (entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        favourite[i] = favourites.contains (keyOf (entries[i].category, entries[i].name));

    juce::PopupMenu menu;

    juce::PopupMenu favouriteMenu;
    for (size_t i = 0; i < entries.size(); ++i)
        if (favourite[i])
            favouriteMenu.addItem (libraryItem + (int) i, entries[i].name + "   (" + entries[i].category + ")", true, isCurrent (entries[i]));
    if (favouriteMenu.getNumItems() == 0)
        favouriteMenu.addItem (-1, "Click the star next to a patch name to add it here", false, false);
    menu.addSubMenu (starMark + "FAVORITES", std::move (favouriteMenu));
    menu.addSeparator();

    // One submenu per run of entries of one category, in library order.
    juce::String pendingTitle;
    juce::PopupMenu pending;
    const auto closePending = [&]
    {
        if (pendingTitle.isNotEmpty())
            menu.addSubMenu (pendingTitle, std::move (pending), true, std::unique_ptr<juce::Drawable>(), pendingTitle == cat);
        pending = {};
    };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if (e.category != pendingTitle)
        {
            closePending();
            pendingTitle = e.category;
        }
        pending.addItem (libraryItem + (int) i, (favourite[i] ? starMark : juce::String()) + e.name, true, isCurrent (e));
    }
    closePending();
    menu.addSeparator();

    menu.addItem (starterPatchItem, "Starter Patch");
    menu.addItem (basicPatchItem, "Basic Polysynth");
    menu.addItem (emptyRackItem, "Empty Rack");
    menu.addSeparator();
    menu.addItem (saveItem, "Save patch...");
    menu.addItem (openItem, "Open a patch file...");
    menu.addItem (showFolderItem, "Show the patch folder");
    return menu;
}

//==============================================================================
void PresetBar::timerCallback()
{
    const auto key = favouriteKey();
    const bool nowEdited = edited();
    if (key == lastKey && nowEdited == lastEdited)
    {
        if (shownUnpolled)
            repaint();
        return;
    }

    lastKey = key;
    lastEdited = nowEdited;
    isFavourite = category().isNotEmpty() && library.favourites().contains (key);
    repaint();
}
