// The editor's header menus: "+ ADD MODULE", ZOOM, CABLES, PANIC and RACK. Menu item ids are fixed per entry,
// with a range per family (zoom percentages, 100 + opacity percent, 300 + slack percent,
// 100 + rows, 200 + width); -1 marks the disabled information lines.

#include "app/Launcher.h"
#include "app/PluginEditor.h"
#include "app/Settings.h"
#include "app/Updates.h"
#include "engine/Registry.h"
#include "ui/RackGeometry.h"

#include <cmath>

namespace
{
// Menu item ids
constexpr int fitWidthId = 1000;
// The unplug-all id in the CABLES menu; it sits below both id families, so cablesChosen can test
// it first and tell the rest apart by range.
constexpr int unplugAllId = 1;
// Opacity ids run from 130 to 200 and slack ids from 340 to 470. Every opacity id stays under
// slackBase, which is the boundary cablesChosen uses to split the two families.
constexpr int opacityBase = 100, slackBase = 300;
// Row ids run from 101 to 108 and width ids from 242 to 368. rackChosen checks the row range first
// and treats any id above 200 as a width, so the two ranges must not overlap.
constexpr int rowsBase = 100, widthBase = 200;
// The fixed RACK entries all sit below 100, so they never fall into the row or width ranges that
// rackChosen checks first.
constexpr int starterId = 3, emptyId = 4, siteId = 5, basicId = 6, hoverTipsId = 7;
constexpr int checkNowId = 10, checkAutomaticallyId = 11;
// Every item with this id is added disabled, so it only displays text and is never handled as a
// choice.
constexpr int informationId = -1;

// Shows the menu under the button; the result reaches `chosen` only while the editor exists and
// when the menu was not dismissed.
void showUnder (juce::PopupMenu menu, juce::Button& button, VondrelAudioProcessorEditor& editor,
                void (VondrelAudioProcessorEditor::*chosen) (int))
{
    // The SafePointer becomes null if the editor is deleted while the menu is still open, so a
    // late result never reaches a destroyed editor.
    juce::Component::SafePointer<VondrelAudioProcessorEditor> safe (&editor);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        [safe, chosen] (int result)
                        {
                            // A result of 0 means the menu was dismissed, and the handlers are not
                            // called for it.
                            if (safe != nullptr && result != 0)
                                (safe.getComponent()->*chosen) (result);
                        });
}

juce::String peakText (float peak)
{
    // The negated test sends zero, negative and NaN peaks to "silent", none of which has a
    // logarithm in dBFS.
    if (! (peak > 0.0f))
        return "silent";
    // The level is floored at -100 dB and shown with one decimal. For example, a peak of 0.5 gives
    // "-6.0 dBFS", and a peak of 1e-7 (-140 dB) gives "-100.0 dBFS".
    return juce::String (std::max (20.0 * std::log10 ((double) peak), -100.0), 1) + " dBFS";
}

// The box is asynchronous, so the menu callback that calls this returns at once.
void tellModulesDontFit (const juce::String& whatWouldNotFit)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "The modules don't fit",
                                            "Remove a few modules first: they wouldn't fit in " + whatWouldNotFit + ".");
}
} // namespace

//==============================================================================
void VondrelAudioProcessorEditor::panic()
{
    // The keyboard state queues a note-off for every note it holds down; the next block merges
    // them. The reset flag makes the audio thread release every module's voices as well.
    audioProcessor.keyboardState.allNotesOff (0);
    // The flag is only set here; the audio thread acts on it.
    audioProcessor.rack.resetRequested.store (true);
}

int VondrelAudioProcessorEditor::addModuleRow() const
{
    using namespace vond::geometry;
    // The top of the visible area in unscaled rack-view pixels: the view sits scaled in the holder.
    const auto top = rackView.getLocalPoint (&rackHolder, viewport.getViewPosition().toFloat()).y;
    // Adding 0.3 of a row height counts the view's top as slightly lower. A row whose start lies
    // less than that below the top is therefore taken as the first visible row, and new modules
    // land there.
    const int row = (int) std::floor ((top + 0.3f * rowHeight - topMargin) / rowPitch);
    // The result is clamped to an existing row. With zero rows, std::max keeps the upper bound at
    // 0.
    return juce::jlimit (0, std::max (0, rackView.rack.rows - 1), row);
}

void VondrelAudioProcessorEditor::showAddModuleMenu()
{
    // Fixed now: scrolling while the menu is open does not move the target.
    const int row = addModuleRow();
    juce::Component::SafePointer<VondrelAudioProcessorEditor> safe (this);
    vond::RackView::addModuleMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addModuleButton),
                                                   [safe, row] (int result)
                                                   {
                                                       const auto& specs = vond::specList();
                                                       // Result 1 maps to specs[0]; ids outside the list
                                                       // are ignored, as are results after the editor has
                                                       // gone.
                                                       if (safe != nullptr && result >= 1 && (size_t) result <= specs.size())
                                                           safe->rackView.addModule (specs[(size_t) result - 1]->type, row, 0, false);
                                                   });
}

void VondrelAudioProcessorEditor::showZoomMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("ZOOM");
    // A zoom of zero or below means fit width, which is what zoomChosen stores for fitWidthId.
    menu.addItem (fitWidthId, "Fit the width of the window", true, zoom <= 0.0f);
    for (const int percent : { 50, 65, 80, 100, 125 })
        menu.addItem (percent, juce::String (percent) + " %", true, juce::roundToInt (zoom * 100.0f) == percent);
    showUnder (std::move (menu), zoomButton, *this, &VondrelAudioProcessorEditor::zoomChosen);
}

void VondrelAudioProcessorEditor::zoomChosen (int result)
{
    // For example, a result of 125 becomes a zoom of 1.25, and fitWidthId becomes 0.
    zoom = result == fitWidthId ? 0.0f : (float) result / 100.0f;
    // The zoom is written to uiState so it is kept with the processor's UI state.
    audioProcessor.uiState.setProperty ("zoom", (double) zoom, nullptr);
    updateZoom();
}

void VondrelAudioProcessorEditor::showCablesMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("CABLES");
    for (const int percent : { 100, 85, 70, 50, 30 })
        menu.addItem (opacityBase + percent, "Opacity " + juce::String (percent) + " %", true,
                      juce::roundToInt (rackView.cableOpacity * 100.0f) == percent);
    menu.addSeparator();
    // Each pair holds a slack percentage and its label; the percentage is added to slackBase to
    // form the id.
    const std::pair<int, const char*> slacks[] = { { 40, "Tight" }, { 100, "Hanging" }, { 170, "Loose" } };
    for (const auto& [percent, name] : slacks)
        menu.addItem (slackBase + percent, name, true, juce::roundToInt (rackView.cableSlack * 100.0f) == percent);
    menu.addSeparator();
    menu.addItem (unplugAllId, "Unplug every cable");
    showUnder (std::move (menu), cablesButton, *this, &VondrelAudioProcessorEditor::cablesChosen);
}

void VondrelAudioProcessorEditor::cablesChosen (int result)
{
    if (result == unplugAllId)
    {
        // Last cable first, each its own undo step; the lock keeps the whole sweep in one piece
        // for anyone reading the cables meanwhile.
        auto& rack = audioProcessor.rack;
        // The lock is held for the whole loop, so other users of the lock never see the cable list
        // half removed.
        const juce::ScopedLock hold (rack.lock);
        // The loop always removes the current last index until the list is empty.
        while (! rack.cables.empty())
            rack.removeCable (rack.cables.size() - 1);
    }
    else if (result >= opacityBase && result < slackBase)
    {
        // For example, a result of 170 gives an opacity of 0.70.
        rackView.cableOpacity = (float) (result - opacityBase) / 100.0f;
        audioProcessor.uiState.setProperty ("cableOpacity", (double) rackView.cableOpacity, nullptr);
    }
    else if (result >= slackBase)
    {
        rackView.cableSlack = (float) (result - slackBase) / 100.0f;
        audioProcessor.uiState.setProperty ("cableSlack", (double) rackView.cableSlack, nullptr);
    }

    // Every branch ends with a resync and repaint, including unplugging, which changed the rack
    // itself.
    rackView.syncWithRack (true);
    rackView.repaint();
}

//==============================================================================
juce::PopupMenu VondrelAudioProcessorEditor::rackMenu()
{
    auto& p = audioProcessor;
    const int rows = p.rack.rows, width = p.rack.width;

    juce::PopupMenu menu;
    menu.addSectionHeader ("RACK  " + juce::String (rows) + " ROWS x " + juce::String (width) + " HP");

    juce::PopupMenu rowsMenu;
    for (int r = 1; r <= 8; ++r)
        rowsMenu.addItem (rowsBase + r, juce::String (r) + (r == 1 ? " row" : " rows"), true, rows == r);
    menu.addSubMenu ("Rows", rowsMenu);

    juce::PopupMenu widthMenu;
    for (const int hp : { 42, 84, 104, 126, 168 })
        widthMenu.addItem (widthBase + hp, juce::String (hp) + " HP" + (hp == 84 ? "  (a standard case)" : ""), true, width == hp);
    menu.addSubMenu ("Width", widthMenu);

    menu.addSeparator();
    menu.addItem (starterId, "Starter patch (pad + arp showcase)");
    menu.addItem (basicId, "Basic polysynth (VCO, VCF, ADSR, VCA)");
    menu.addItem (emptyId, "Empty rack");
    menu.addSeparator();
    menu.addItem (hoverTipsId, "Patching tips when hovering over a jack", true, rackView.hoverHelp);
    menu.addSeparator();

    // Opening the menu takes the peak, so the next opening shows the peak since this one.
    const float peak = p.peakSinceLastLook.exchange (0.0f);
    menu.addSectionHeader ("ENGINE");
    menu.addItem (informationId, juce::String (p.lastSampleRate) + " Hz, " + juce::String (p.lastBlockSize) + " samples, "
                                     + juce::String (p.lastNumChannels.load()) + " output channels", false);
    menu.addItem (informationId, juce::String (p.blocksProcessed.load()) + " blocks played, "
                                     + juce::String (p.midiEventsReceived.load()) + " MIDI events", false);
    menu.addItem (informationId, "Output peak since last look: " + peakText (peak), false);
    menu.addSeparator();

    menu.addSectionHeader ("UPDATES");
    menu.addItem (checkNowId, "Check for updates now");
    menu.addItem (checkAutomaticallyId, "Check for updates automatically", true,
                  vond::settings::get ("autoUpdateCheck", "1") != "0");
    menu.addSeparator();
    menu.addItem (siteId, "Vondrel " + vond::updates::currentVersion() + "  " + juce::String::charToString (0x00B7) + "  "
                              + vond::updates::siteHost());
    return menu;
}

void VondrelAudioProcessorEditor::showRackMenu()
{
    showUnder (rackMenu(), rackButton, *this, &VondrelAudioProcessorEditor::rackChosen);
}

void VondrelAudioProcessorEditor::rackChosen (int result)
{
    auto& p = audioProcessor;

    // Only ids 101 to 108 are rows, which matches the 1 to 8 rows the submenu offers.
    if (result > rowsBase && result <= rowsBase + 8)
    {
        // When setRackSize returns false, the user is told the modules don't fit.
        if (! p.rack.setRackSize (result - rowsBase, p.rack.width))
            tellModulesDontFit ("a smaller rack");
    }
    else if (result > widthBase)
    {
        if (! p.rack.setRackSize (p.rack.rows, result - widthBase))
            tellModulesDontFit ("a narrower rack");
    }
    else if (result == starterId)
        p.loadStarterPatch();
    else if (result == basicId)
        p.loadBasicPatch();
    else if (result == emptyId)
        p.loadEmptyRack();
    else if (result == siteId)
        vond::launcher::openAddressOrTell (vond::updates::siteAddress);
    else if (result == hoverTipsId)
    {
        rackView.hoverHelp = ! rackView.hoverHelp;
        // The toggled value is stored in uiState alongside the zoom and cable settings.
        p.uiState.setProperty ("hoverHelp", rackView.hoverHelp, nullptr);
    }
    else if (result == checkNowId)
    {
        checkForUpdates (true);
        // The method returns here because the check leaves the rack untouched, so there is nothing
        // to resync.
        return;
    }
    else if (result == checkAutomaticallyId)
    {
        const bool on = vond::settings::get ("autoUpdateCheck", "1") != "0";
        // The stored flag is flipped, using the same default-on reading as the menu tick.
        vond::settings::set ({ { "autoUpdateCheck", on ? "0" : "1" } });
        return;
    }

    // Rack size, patch and hover-help changes all end here, where the view is resynced and the
    // zoom is updated.
    rackView.syncWithRack (true);
    updateZoom();
}
