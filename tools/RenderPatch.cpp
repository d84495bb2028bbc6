// vondrel_render: renders a patch file to a WAV file without a sound card, the sound
// designer's loop and a user's way to hear a patch.
//
//   vondrel_render PATCH.vondpatch OUT.wav [--notes 48,55,60] [--velocity 100] [--hold 2]
//                  [--length 4] [--tempo 120] [--transport none|stopped|playing] [--rate 48000]
//
// The notes are pressed together at the start and released after --hold seconds (0 presses
// none); --length is the whole render in seconds. Prints the peak and RMS level of the result.

#include "app/PatchRender.h"
#include "engine/TextReading.h"

#include <cstdio>

namespace
{
int fail (const char* message)
{
    std::fprintf (stderr, "vondrel_render: %s\n", message);
    return 1;
}

double decibels (double gain)
{
    return juce::Decibels::gainToDecibels (gain, -150.0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: vondrel_render PATCH.vondpatch OUT.wav [--notes 60,64,67] [--velocity 100] [--hold 2] "
                     "[--length 4] [--tempo 120] [--transport none|stopped|playing] [--rate 48000]");

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File patchFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const juce::File wavFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    vond::render::Settings settings;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--notes")
        {
            settings.notes.clear();
            for (const auto& note : juce::StringArray::fromTokens (value, ",", {}))
                settings.notes.push_back (juce::jlimit (0, 127, note.getIntValue()));
        }
        else if (option == "--velocity")
            settings.velocity = juce::jlimit (1, 127, value.getIntValue());
        else if (option == "--hold")
            settings.holdSeconds = juce::jmax (0.0, value.getDoubleValue());
        else if (option == "--length")
            settings.lengthSeconds = juce::jlimit (0.0, 600.0, value.getDoubleValue());
        else if (option == "--tempo")
            settings.bpm = juce::jlimit (20.0, 999.0, value.getDoubleValue());
        else if (option == "--rate")
            settings.sampleRate = juce::jlimit (8000.0, 384000.0, value.getDoubleValue());
        else if (option == "--transport" && (value == "none" || value == "stopped" || value == "playing"))
            settings.transport = value == "none" ? vond::render::Transport::none
                               : value == "stopped" ? vond::render::Transport::stopped
                                                     : vond::render::Transport::playing;
        else
            return fail (("unknown option or value: " + option + " " + value).toRawUTF8());
    }

    const auto root = vond::text::parseXml (patchFile.loadFileAsString());
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PATCH"))
        return fail ("not a patch file");

    const auto audio = vond::render::renderPatch (juce::ValueTree::fromXml (*root), settings);
    if (! vond::render::writeWav (audio, settings.sampleRate, wavFile))
        return fail ("cannot write the WAV file");

    double sumSquares = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sumSquares += (double) audio.getSample (c, i) * audio.getSample (c, i);
    const double rms = std::sqrt (sumSquares / juce::jmax (1, audio.getNumChannels() * audio.getNumSamples()));

    std::printf ("%s: %.2f s, peak %.1f dBFS, RMS %.1f dBFS\n", wavFile.getFileName().toRawUTF8(),
                 audio.getNumSamples() / settings.sampleRate, decibels (audio.getMagnitude (0, audio.getNumSamples())),
                 decibels (rms));
    return 0;
}
