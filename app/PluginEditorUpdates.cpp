// The editor's side of the update check: the start-up step, the manual and automatic checks and
// what their result does. The answer is cached in the settings file even when the window closed
// meanwhile; offers go to the update notice, reports (manual checks only) to a message box.

#include "app/PluginEditor.h"
#include "app/Settings.h"
#include "app/Updates.h"

namespace
{
using vond::updates::Release;

constexpr juce::int64 day = 24 * 60 * 60 * 1000;   // ms
constexpr int automaticCheckDelayMs = 3000;

void tellAboutUpdates (const juce::String& message, juce::Component* editor)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Vondrel updates", message, "OK", editor);
}

void updateCheckDone (juce::Component::SafePointer<VondrelAudioProcessorEditor> editor, bool manual, bool reached,
                      const Release& latest)
{
    using namespace vond;
    if (reached)
        settings::set ({ { "lastUpdateCheck", juce::String (juce::Time::currentTimeMillis()) },
                         { "latestVersion", latest.version },
                         { "latestPage", latest.page },
                         { "latestMac", latest.mac },
                         { "latestWindows", latest.windows } });

    if (editor == nullptr)
        return;

    if (! reached)
    {
        if (manual)
            tellAboutUpdates ("Couldn't reach " + updates::siteHost() + ". Check your internet connection and try again.", editor);
        return;
    }

    // A manual check offers again what the user skipped.
    const auto skipped = manual ? juce::String() : settings::get ("skippedVersion", "");
    if (updates::shouldOffer (latest, updates::currentVersion(), skipped))
        editor->updateNotice.show (latest);
    else if (manual)
        tellAboutUpdates ("Vondrel " + updates::currentVersion() + " is the latest version.", editor);
}
} // namespace

void VondrelAudioProcessorEditor::checkForUpdates (bool manual)
{
    juce::Component::SafePointer<VondrelAudioProcessorEditor> safe (this);
    audioProcessor.updateChecker->check ([safe, manual] (bool reached, const Release& latest)
                                         { updateCheckDone (safe, manual, reached, latest); });
}

void VondrelAudioProcessorEditor::startAutomaticUpdateCheck()
{
    using namespace vond;
    Release offer;
    juce::String skipped;
    if (updates::testVersion.isNotEmpty())
        offer = { updates::testVersion, updates::siteAddress, {}, {} };
    else
    {
        offer = updates::checked ({ settings::get ("latestVersion", ""), settings::get ("latestPage", ""),
                                    settings::get ("latestMac", ""), settings::get ("latestWindows", "") });
        skipped = settings::get ("skippedVersion", "");
    }

    if (updates::shouldOffer (offer, updates::currentVersion(), skipped))
        updateNotice.show (offer);

    if (settings::get ("autoUpdateCheck", "1") == "0")
        return;

    if (updateCheckDue (settings::get ("lastUpdateCheck", ""), juce::Time::currentTimeMillis()))
    {
        juce::Component::SafePointer<VondrelAudioProcessorEditor> safe (this);
        juce::Timer::callAfterDelay (automaticCheckDelayMs, [safe]
                                     {
                                         if (safe != nullptr)
                                             safe->checkForUpdates (false);
                                     });
    }
}

bool VondrelAudioProcessorEditor::updateCheckDue (const juce::String& lastCheck, juce::int64 nowMs)
{
    // Anything but a plausible past time, a clock set back included, makes a check due.
    const auto text = lastCheck.trim();
    if (text.isEmpty() || text.length() > 15 || ! text.containsOnly ("0123456789"))
        return true;
    const auto last = text.getLargeIntValue();
    const auto age = nowMs - last;
    return ! (last > 0 && age >= 0 && age < day);
}
