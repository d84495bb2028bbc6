// The standalone application: JUCE's plug-in window (audio and MIDI devices, the processor and
// its editor) as JUCE's own standalone app runs it, except that the shell's settings file is
// checked before JUCE reads it and written by the program, whole or not at all
// (app/ShellSettings.h), and that every ordinary way to quit saves the state as the close
// button does: quit signals (app/QuitSignals.h) go through the system's quit request, and
// shutting down saves before the window goes. Compiled into the standalone executable only.

#include "app/QuitSignals.h"
#include "app/ShellSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace vond
{
namespace
{
class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // First, so that a signal while the window opens is answered too (once the loop runs).
        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

        // A file that could be neither read nor moved aside is left alone: this run keeps its
        // settings in memory only.
        const auto options = shell::settingsOptions();
        if (shell::setAsideIfUnreadable (options.getDefaultFile()))
            settingsFile = std::make_unique<shell::SettingsFile> (options);

        juce::PropertySet* settings = settingsFile != nullptr ? settingsFile.get() : &inMemory;
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // On disk before the window goes: closing the audio devices can take a while, and a
        // service manager that runs out of patience kills the process (SIGKILL) meanwhile.
        saveState();
        window = nullptr;   // records the window's place and the audio set-up
        if (settingsFile != nullptr)
            settingsFile->writeIfNeeded();

        // Signals that arrive later, while the process ends, change nothing worth saving.
        quitSignals = nullptr;
    }

    void systemRequestedQuit() override
    {
        saveState();

        // A modal dialog is dismissed first; the quit is asked again once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // The processor's state into the settings, and the settings onto the disk.
    void saveState()
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (settingsFile != nullptr)
            settingsFile->writeIfNeeded();
    }

    std::unique_ptr<shell::SettingsFile> settingsFile;
    juce::PropertySet inMemory;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace
} // namespace vond

START_JUCE_APPLICATION (vond::StandaloneApp)
