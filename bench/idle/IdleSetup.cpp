// vondrel_idle_setup: the two halves of bench/idle-cost.sh that need the program itself.
//
//   vondrel_idle_setup state empty|starter|playing [WIDTH HEIGHT]
//       Writes, into $HOME, the standalone shell's settings file with a saved processor state
//       holding that patch (and the window size, when given), and the program's own settings
//       with automatic update checks off: the app started in that HOME opens on it.
//   vondrel_idle_setup offline empty|starter|playing SECONDS BLOCK
//       Renders that patch offline for SECONDS of audio at 48 kHz in host blocks of BLOCK
//       samples, no notes and no host transport (as the standalone app plays it), and prints
//       the render's CPU time as a percentage of one core in real time.
//   vondrel_idle_setup renders
//       Renders every factory patch (a chord held 2 s of 4 s, every module seeded alike) and
//       prints a checksum of each render's samples: two builds that sound the same print the
//       same lines.
//
// The patches: "empty" is the empty rack, "starter" the starter patch, "playing" the starter
// patch with its sequencer's RUN input unpatched, so that its line plays on its own clock with
// no key held (the app takes MIDI only from the ALSA sequencer, which a bench machine lacks).

#include "app/PatchRender.h"
#include "app/Settings.h"
#include "engine/PluginProcessor.h"
#include "engine/TextReading.h"
#include "tests/ui/FreeSequencer.h"

#include <FactoryPresetData.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
int fail (const char* message)
{
    std::fprintf (stderr, "vondrel_idle_setup: %s\n", message);
    return 1;
}

// The patch of a mode in the processor; false for an unknown mode.
bool loadMode (VondrelAudioProcessor& processor, const juce::String& mode)
{
    if (mode == "empty")
    {
        processor.loadEmptyRack();
    }
    else if (mode == "starter" || mode == "playing")
    {
        processor.loadStarterPatch();
        if (mode == "playing")
            vond::test::unpatchSequencerRun (processor.rack);
    }
    else
    {
        return false;
    }
    processor.rack.clearHistory();
    return true;
}

int writeState (const juce::String& mode, int width, int height)
{
    VondrelAudioProcessor processor;
    if (! loadMode (processor, mode))
        return fail ("unknown patch");
    processor.setPresetInfo ({}, mode);
    if (width > 0 && height > 0)
    {
        processor.uiState.setProperty ("width", width, nullptr);
        processor.uiState.setProperty ("height", height, nullptr);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    juce::XmlElement shell ("PROPERTIES");
    auto* value = shell.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", state.toBase64Encoding());

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Vondrel.settings");
    file.getParentDirectory().createDirectory();
    if (! shell.writeTo (file))
        return fail ("cannot write the shell's settings");

    vond::settings::set ({ { "autoUpdateCheck", "0" } });
    return 0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

int renderOffline (const juce::String& mode, double seconds, int block)
{
    VondrelAudioProcessor source;
    if (! loadMode (source, mode))
        return fail ("unknown patch");

    vond::render::Settings settings;
    settings.holdSeconds = 0.0;
    settings.blockSize = juce::jlimit (16, 4096, block);
    const int samples = (int) (seconds * settings.sampleRate);
    vond::render::Session session (source.rack.toValueTree (false), settings);

    // A second of audio first, so that the fade-in of the new patch and first touches of memory
    // are not counted; then the measured stretch into a buffer of one block.
    juce::AudioBuffer<float> audio (2, settings.blockSize);
    for (int done = 0; done < (int) settings.sampleRate; done += settings.blockSize)
        session.render (audio, 0, settings.blockSize);

    const double start = threadCpuSeconds();
    for (int done = 0; done < samples; done += settings.blockSize)
        session.render (audio, 0, settings.blockSize);
    const double cpu = threadCpuSeconds() - start;

    std::printf ("%.2f\n", 100.0 * cpu / seconds);
    return 0;
}
// FNV-1a over the bits of every sample of both channels.
juce::uint64 checksum (const juce::AudioBuffer<float>& audio)
{
    juce::uint64 h = 0xcbf29ce484222325ull;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float v = audio.getSample (c, i);
            juce::uint32 bits;
            std::memcpy (&bits, &v, sizeof (bits));
            h = (h ^ bits) * 0x100000001b3ull;
        }
    return h;
}

int printRenders()
{
    vond::render::Settings settings;
    settings.notes = { 48, 55, 60 };
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
        const auto root = vond::text::parseXml (juce::String::fromUTF8 (data, size));
        if (root == nullptr)
            return fail ("a factory patch does not parse");
        vond::seedCounter = 0x5eed;   // drift and noise draw the same numbers in every build
        const auto audio = vond::render::renderPatch (juce::ValueTree::fromXml (*root), settings);
        std::printf ("%-20s %016llx  peak %.6f\n", root->getStringAttribute ("name").toRawUTF8(),
                     (unsigned long long) checksum (audio), (double) audio.getMagnitude (0, audio.getNumSamples()));
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command (argc > 1 ? argv[1] : ""), mode (argc > 2 ? argv[2] : "");

    if (command == "state" && (argc == 3 || argc == 5))
        return writeState (mode, argc == 5 ? juce::String (argv[3]).getIntValue() : 0,
                           argc == 5 ? juce::String (argv[4]).getIntValue() : 0);
    if (command == "renders" && argc == 2)
        return printRenders();
    if (command == "offline" && argc == 5)
        return renderOffline (mode, juce::jlimit (1.0, 600.0, juce::String (argv[3]).getDoubleValue()),
                              juce::String (argv[4]).getIntValue());
    return fail ("usage: vondrel_idle_setup state empty|starter|playing [WIDTH HEIGHT] | "
                 "offline empty|starter|playing SECONDS BLOCK | renders");
}
